// Painting a control by its look-and-feel through the skin registry.
#include "Framework/controls/skins/LookAndFeel.h"

#include "platform/ui/Skins.h"

void PintaLookAndFeel(QWidget* widget, const TLookAndFeel& lookAndFeel)
{
    if (!widget || lookAndFeel.NativeStyle || lookAndFeel.SkinName.isEmpty())
        return;
    TSkinRegistry::Apply(lookAndFeel.SkinName, widget);
}

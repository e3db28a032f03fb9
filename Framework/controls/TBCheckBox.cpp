// The classic check box.
#include "Framework/controls/TBCheckBox.h"

#include "Framework/functions/FuncoesGlobais.h"

// The base gets the widget twice, once for each of its two parameters, as both roles are played by
// this object.
TTBCheckBox::TTBCheckBox(QWidget* parent) : TDBCheckBox(parent), TTBClassico(this, this)
{
    SetValueChecked(QStringLiteral("1"));
    SetValueUnchecked(QStringLiteral("0"));
}

void TTBCheckBox::Loaded()
{
    SetParentFont(true);
    SetFontColor(XCorFonteEstilo);
    // Each shift puts 233 in one byte, so the three channels are equal and a light grey replaces
    // black.
    if (Color() == clBlack)
        SetColor(233 | (233 << 8) | (233 << 16));
}

// Loading steps of the skinned controls.
#include "Framework/controls/skins/QORcxControles.h"

#include "Framework/controls/skins/EstiloSkin.h"
#include "Framework/functions/FuncoesGlobais.h"

#include <QCoreApplication>
#include <QEvent>

// Gives the skinned controls their look once loaded: the usual path is AplicaSkinControle, the
// button reads the global XNomeSkin itself, and the date edit puts its skin off to an event.
void TQORSkinBase::Loaded()
{
    AplicaSkinControle(self_);
}

// The style's skin is applied last, over the control's own.
void TQORSkinEditBase::LookAndFeelChanged()
{
    TQORSkinBase::LookAndFeelChanged();
    PintaLookAndFeel(self_, styleLookAndFeel_);
}

void TQORcxButton::Loaded()
{
    // Without a global skin the button keeps the look it has.
    if (XNomeSkin.isEmpty())
        return;
    LookAndFeel().SkinName = XNomeSkin == QLatin1String("Blue") ? QStringLiteral("Office2010Blue") : XNomeSkin;
    LookAndFeel().NativeStyle = false;
    LookAndFeelChanged();
}

void TQORcxLabel::Loaded()
{
    TQORSkinBase::Loaded();
    SetTransparent(true);
}

void TQORcxLabel::SetTransparent(bool value)
{
    transparent_ = value;
    if (value)
        setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground, value);
}

void TQORcxDBDateEdit::Loaded()
{
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(QEvent::User + WM_SKIN_DATA)));
}

bool TQORcxDBDateEdit::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + WM_SKIN_DATA)) {
        // The skin name is read when the event arrives, not when it was posted.
        if (!XNomeSkin.isEmpty())
            AplicaSkinEdit(this);
        return true;
    }
    return TDBDateEdit::event(e);
}

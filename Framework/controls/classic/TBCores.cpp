// The colour change on entry and exit of the classic data controls.
#include "Framework/controls/classic/TBCores.h"

#include "Framework/controls/fields/QORControleCores.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/binding/DBControl.h"

#include <QFocusEvent>
#include <QWidget>
#include <exception>

// Recolours one control as the focus enters and leaves it. The event filter turns focus changes
// into Entrada and Saida, which can also be called directly; each needs a dataset behind the
// control and the consent of its callback, when one is set, before it colours. The object is a
// child of the editor and is destroyed with it.
TTBCores::TTBCores(QWidget* editor, TDBControl* controle) : QObject(editor), editor_(editor), controle_(controle)
{
    editor->installEventFilter(this);
}

template <class F>
void TTBCores::Protegido(F&& f)
{
    if (!IgnoraErros) {
        f();
        return;
    }
    // Only exceptions derived from std::exception are swallowed.
    try {
        f();
    } catch (const std::exception&) {
    }
}

void TTBCores::Entrada()
{
    const TDataSet* ds = controle_->DataSource() ? controle_->DataSource()->DataSet() : nullptr;
    if (!ds || (PermiteEntrada && !PermiteEntrada()))
        return;
    Protegido([&] { ApplyEnterColours(editor_, ds, EsquemaCoresEdicao()); });
}

void TTBCores::Saida()
{
    const TDataSet* ds = controle_->DataSource() ? controle_->DataSource()->DataSet() : nullptr;
    if (!ds || (PermiteSaida && !PermiteSaida()))
        return;
    Protegido([&] { ApplyExitColours(editor_, ds, controle_->ReadOnly(), EsquemaCoresEdicao()); });
}

bool TTBCores::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        if (IsControlFocusChange(static_cast<QFocusEvent*>(event)->reason())) {
            if (event->type() == QEvent::FocusIn)
                Entrada();
            else
                Saida();
        }
    }
    // The event is never consumed, so the control still handles its own focus change.
    return false;
}

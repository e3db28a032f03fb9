// The classic data controls' colour change on entry and exit.
#pragma once
#include "platform/ui/binding/EditColours.h"

#include <QObject>
#include <functional>

class QWidget;
class TDBControl;

// Watches one control's focus: on entry the hint colours, on exit the read-only or typing
// background, only with MudaCor on and the control bound to a dataset that is not browsing.
class TTBCores : public QObject
{
public:
    TTBCores(QWidget* editor, TDBControl* controle);

    // Each control's own exceptions; both allow by default.
    std::function<bool()> PermiteEntrada;
    std::function<bool()> PermiteSaida;
    // Colouring errors are swallowed (the lookup combo's rule).
    bool IgnoraErros = false;

    void Entrada();
    void Saida();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <class F>
    void Protegido(F&& f);

    QWidget* editor_;
    TDBControl* controle_;
};

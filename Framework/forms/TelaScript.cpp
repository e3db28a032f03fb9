// The screen's watch over its scripts' runs, and the stop of every screen's scripts.
#include "Framework/forms/Tela.h"
#include "Framework/forms/VigiaScript.h"
#include "platform/script/Engine.h"

#include <QApplication>

QString TTTela::TextoErroScript(const zeq::script::TRunResult& r) const
{
    const QString onde = !r.callStack.isEmpty()
                             ? r.callStack.first()
                             : QStringLiteral("(programa principal) (%1:%2)").arg(r.line).arg(r.col);
    return QStringLiteral("Erro no script da tela %1, em %2: %3").arg(Name(), onde, r.message);
}

void TTTela::VigiaScript(zeq::script::TScriptEngine& engine)
{
    for (const auto& v : vigias_)
        if (v->Engine() == &engine)
            return;
    vigias_.push_back(std::make_unique<TVigiaScript>(engine, [this] { return tempoLimiteScript_; }));
    // An error of a handler the screen's controls or tables raised names its place too.
    engine.SetHostErrorText([this](const zeq::script::TRunResult& r) { return TextoErroScript(r); });
}

void TTTela::SetTempoLimiteScript(int milliseconds)
{
    tempoLimiteScript_ = std::max(milliseconds, 0);
}

void TTTela::CancelaScripts()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* tela = qobject_cast<TTTela*>(w))
            for (const auto& v : tela->vigias_)
                v->Encerra();
}

void TTTela::EncerraScripts()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* tela = qobject_cast<TTTela*>(w))
            for (const auto& v : tela->vigias_)
                v->Desliga();
}

// The screen's bound on its scripts' running time, and the stop of every screen's scripts.
#include "Framework/forms/Tela.h"
#include "Framework/forms/VigiaScript.h"
#include "platform/script/Engine.h"

#include <QApplication>

void TTTela::VigiaScript(zeq::script::TScriptEngine& engine)
{
    for (const auto& v : vigias_)
        if (v->Engine() == &engine)
            return;
    vigias_.push_back(std::make_unique<TVigiaScript>(engine, [this] { return tempoLimiteScript_; }));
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

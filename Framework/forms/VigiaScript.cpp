/*
 * Hooks into an engine's runs at three points: the start makes a fresh clock, each look compares
 * that clock with the limit and feeds the wait window, and the end drops both. Passing the limit
 * and clicking Cancel meet in one stop routine, which marks the run as stopped before telling the
 * engine, so later looks do nothing. The engine is held weakly and tested before use, because it
 * may be destroyed first.
 */
#include "Framework/forms/VigiaScript.h"

#include "platform/script/Engine.h"
#include "platform/ui/ActiveTimer.h"
#include "platform/ui/CancelableWait.h"

using zeq::script::TScriptEngine;

namespace {

const QString kErroScript = QStringLiteral("EScriptError");

} // namespace

TVigiaScript::TVigiaScript(TScriptEngine& engine, std::function<int()> limiteMs)
    : engine_(&engine), limiteMs_(std::move(limiteMs))
{
    engine.SetRunHooks({[this] { Inicio(); }, [this] { Tick(); }, [this] { Fim(); }});
}

TVigiaScript::~TVigiaScript()
{
    if (engine_) {
        // The hooks capture this object, so an engine that outlives the watch must lose them here
        // or it would call into freed memory.
        engine_->SetRunHooks({});
        engine_->SetHostErrorText({}); // the screen's, set beside the watch
    }
}

TScriptEngine* TVigiaScript::Engine() const
{
    return engine_.data();
}

QString TVigiaScript::TextoTempoLimite(int limiteMs)
{
    // "10 segundos", "1 segundo", "0,3 segundo"
    QString n = QString::number(limiteMs / 1000.0, 'f', 3);
    // 300 ms gives "0.300", then "0.3"; 10000 gives "10.000", then "10." and "10". The point stops
    // the loop before it eats the zero of 10.
    while (n.endsWith(u'0'))
        n.chop(1);
    if (n.endsWith(u'.'))
        n.chop(1);
    n.replace(u'.', u',');
    return QStringLiteral("O script excedeu o tempo limite de %1 %2")
        .arg(n, limiteMs < 2000 ? QStringLiteral("segundo") : QStringLiteral("segundos"));
}

void TVigiaScript::Encerra()
{
    if (engine_ && engine_->IsRunning())
        Para(QStringLiteral("EAbort"), QStringLiteral("Script interrompido: o programa está sendo encerrado"));
}

void TVigiaScript::Desliga()
{
    parado_ = true;
    if (engine_)
        engine_->Shutdown(QStringLiteral("Script interrompido: o programa está sendo encerrado"));
}

void TVigiaScript::Inicio()
{
    parado_ = false;
    tempo_ = std::make_unique<TActiveTimer>();
}

void TVigiaScript::Tick()
{
    if (!tempo_ || parado_)
        return;
    const qint64 ms = tempo_->Elapsed();
    const int limite = limiteMs_ ? limiteMs_() : 0;
    if (limite > 0 && ms > limite) {
        Para(kErroScript, TextoTempoLimite(limite));
        return;
    }
    if (!espera_) {
        espera_ = std::make_unique<TCancelableWait>(
            QStringLiteral("Executando o script da tela. Aguarde ou clique em \"Cancelar\" para interrompê-lo."));
        espera_->SetOnCancel([this] { Para(kErroScript, QStringLiteral("Script interrompido pelo usuário")); });
    }
    espera_->Tick(ms);
}

void TVigiaScript::Fim()
{
    espera_.reset();
    tempo_.reset();
}

void TVigiaScript::Para(const QString& classe, const QString& mensagem)
{
    parado_ = true;
    if (engine_)
        engine_->Stop(classe, mensagem);
}

// The watch over the runs of one script engine of a screen.
#pragma once
#include <QPointer>
#include <functional>
#include <memory>

class TActiveTimer;
class TCancelableWait;

namespace zeq::script {
class TScriptEngine;
}

// Once a run the engine starts has worked a second, a wait window lets the user stop it.
// With a limit (none by default), once it has worked past it (its waits for the user left
// out) it stops with an error. The limit is read at every look, so a change applies to the
// run going on.
class TVigiaScript
{
public:
    TVigiaScript(zeq::script::TScriptEngine& engine, std::function<int()> limiteMs);
    ~TVigiaScript();
    TVigiaScript(const TVigiaScript&) = delete;
    TVigiaScript& operator=(const TVigiaScript&) = delete;

    zeq::script::TScriptEngine* Engine() const;
    // Stops the run going on without a message.
    void Encerra();
    // The program is ending: the run going on stops without a message before its next
    // statement, and the engine runs nothing more.
    void Desliga();

    // "O script excedeu o tempo limite de 10 segundos".
    static QString TextoTempoLimite(int limiteMs);

private:
    void Inicio();
    void Tick();
    void Fim();
    void Para(const QString& classe, const QString& mensagem);

    QPointer<zeq::script::TScriptEngine> engine_;
    std::function<int()> limiteMs_;
    std::unique_ptr<TActiveTimer> tempo_;     // of the run going on
    std::unique_ptr<TCancelableWait> espera_; // made at its first look
    bool parado_ = false;                     // a stop is asked: the run ends at its next statement
};

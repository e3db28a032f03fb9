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

// Every run the engine starts is bounded: once it has worked past the limit (its waits
// for the user left out) it stops with an error; once it has worked a second, a wait
// window lets the user stop it. The limit is read at every look, so a change applies
// to the run going on.
class TVigiaScript
{
public:
    TVigiaScript(zeq::script::TScriptEngine& engine, std::function<int()> limiteMs);
    ~TVigiaScript();
    TVigiaScript(const TVigiaScript&) = delete;
    TVigiaScript& operator=(const TVigiaScript&) = delete;

    zeq::script::TScriptEngine* Engine() const;
    // Stops the run going on without a message (the program is ending).
    void Encerra();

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

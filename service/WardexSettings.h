// The watchdog's intervals and the settings that live outside its ini file.
#pragma once
#include <QString>

// The watchdog's intervals. The defaults are the service's; ZEQ_WARDEX_TIME_SCALE (a
// factor, e.g. 0.05) shortens all of them together, for tests only.
struct TWardexTimings
{
    int PingTimerMs = 10000;  // ping timer
    int FailureMs = 30000;    // an unanswered ping this old restarts the services
    int ReconnectMs = 60000;  // a ping request this old builds a fresh client
    int ResetWaitMs = 500;    // between the kill and the start batch
    int StatusTimerMs = 2000; // the window's status panel
    int MessageMs = 3000;     // how long the window shows "Configuração salva."

    TWardexTimings Scaled(double factor) const;
};

// Settings of the watchdog that do not belong in code or in its ini file, read once from
// the environment:
//   ZEQ_WARDEX_SENHA       the broker password of user "zeq_mensageria" (a secret: never
//                          logged or shown; the service unit loads it from its 0600
//                          environment file). Empty when unset.
//   ZEQ_WARDEX_WEB_PAGE    the makers' web page the window's second image opens (http or
//                          https; empty = the click does nothing).
//   ZEQ_WARDEX_TIME_SCALE  factor in (0, 1] applied to every interval above; anything
//                          else = 1.
struct TWardexSettings
{
    QString Senha;
    QString PaginaWeb;
    TWardexTimings Timings;

    static TWardexSettings FromEnvironment();
};

// The product title, shown as the window's caption and sent as the client's version.
inline QString TituloProduto()
{
    return QStringLiteral("ZEQ Wardex Svc ( v 0.5 )");
}

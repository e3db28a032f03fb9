// Reading the watchdog's settings from the environment; scaling its intervals for tests.
#include "service/WardexSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// The floor of 1 ms keeps a tiny factor from producing a zero interval: 500 ms at 0.05 gives 25,
// while at 0.0001 it rounds to 0 and becomes 1.
int Scale(int ms, double factor)
{
    return std::max(1, static_cast<int>(std::lround(ms * factor)));
}

} // namespace

TWardexTimings TWardexTimings::Scaled(double factor) const
{
    // An interval added to the struct needs its own line below, or it keeps its full length.
    TWardexTimings t = *this;
    t.PingTimerMs = Scale(PingTimerMs, factor);
    t.FailureMs = Scale(FailureMs, factor);
    t.ReconnectMs = Scale(ReconnectMs, factor);
    t.ResetWaitMs = Scale(ResetWaitMs, factor);
    t.StatusTimerMs = Scale(StatusTimerMs, factor);
    t.MessageMs = Scale(MessageMs, factor);
    return t;
}

TWardexSettings TWardexSettings::FromEnvironment()
{
    TWardexSettings s;
    s.Senha = qEnvironmentVariable("ZEQ_WARDEX_SENHA");
    s.PaginaWeb = qEnvironmentVariable("ZEQ_WARDEX_WEB_PAGE").trimmed();
    bool ok = false;
    const double factor = qEnvironmentVariable("ZEQ_WARDEX_TIME_SCALE").trimmed().toDouble(&ok);
    if (ok && std::isfinite(factor) && factor > 0 && factor < 1)
        s.Timings = s.Timings.Scaled(factor);
    return s;
}

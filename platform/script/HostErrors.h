// Script exceptions that leave the script as the host's own.
#pragma once
#include <QString>
#include <functional>

namespace zeq::script {

// How a script exception of the class leaves a routine the host called (an event handler
// the host raised): raise throws the host's own exception in its place, so the host's
// handling of it applies (a silent abort stays silent). The class name is compared without
// case. Process-wide; register before scripts run.
void RegisterHostException(const QString& className, std::function<void(const QString& message)> raise);

} // namespace zeq::script

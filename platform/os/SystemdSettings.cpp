// systemd settings from the environment.
#include "platform/os/SystemdSettings.h"

#include <QtGlobal>

// Starts from the in-class defaults and replaces each one only when its environment variable is
// not empty; the rest of the code holds the rules for unit names. The two name functions do not
// call each other: ServiceUnitName appends the suffix without validating, so a caller that needs a
// valid name has to ask IsValidUnitName as well.
TSystemdSettings TSystemdSettings::FromEnvironment()
{
    TSystemdSettings s;
    const QString dir = qEnvironmentVariable("ZEQ_SYSTEMD_UNIT_DIR");
    if (!dir.isEmpty())
        s.unitDir = dir;
    const QString ctl = qEnvironmentVariable("ZEQ_SYSTEMCTL");
    if (!ctl.isEmpty())
        s.systemctl = ctl;
    const QString install = qEnvironmentVariable("ZEQ_INSTALL_DIR");
    if (!install.isEmpty())
        s.installDir = install;
    return s;
}

bool IsValidUnitName(const QString& name)
{
    if (name.isEmpty() || name.size() > 255 || name.startsWith(u'-') || name.startsWith(u'.'))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || u == ':' || u == '-' || u == '_' || u == '.' || u == '\\' || u == '@';
        if (!ok)
            return false;
    }
    return true;
}

QString ServiceUnitName(const QString& name)
{
    // The comparison is case-sensitive and knows no other suffix: "a.timer" becomes
    // "a.timer.service".
    return name.endsWith(QLatin1String(".service")) ? name : name + QLatin1String(".service");
}

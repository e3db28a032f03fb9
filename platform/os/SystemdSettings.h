// Where unit files and installed programs go and which systemctl runs; settings so tests can
// redirect them.
#pragma once
#include <QString>

// Where the systemd layer writes unit files, which program it calls for systemctl, and the
// folder under which an installed service's program gets a folder of its own. Defaults suit
// a real machine; tests point them at temp folders and a recording script.
struct TSystemdSettings
{
    QString unitDir = QStringLiteral("/etc/systemd/system");
    QString systemctl = QStringLiteral("systemctl");
    QString installDir = QStringLiteral("/opt/zeq");

    // The defaults, overridden by ZEQ_SYSTEMD_UNIT_DIR, ZEQ_SYSTEMCTL and ZEQ_INSTALL_DIR
    // when those are set and not empty.
    static TSystemdSettings FromEnvironment();
};

// A unit name systemd accepts and no command line can take for an option: letters,
// digits and ":-_.\@", at most 255 characters, not starting with "-" or ".".
bool IsValidUnitName(const QString& name);

// name with ".service" appended unless it already carries a unit suffix of that kind.
QString ServiceUnitName(const QString& name);

// Where unit files go and which systemctl runs; both settings so tests can redirect them.
#pragma once
#include <QString>

// Where the systemd layer writes unit files and which program it calls for systemctl.
// Defaults suit a real machine; tests point both at a temp folder and a recording script.
struct TSystemdSettings
{
    QString unitDir = QStringLiteral("/etc/systemd/system");
    QString systemctl = QStringLiteral("systemctl");

    // The defaults, overridden by ZEQ_SYSTEMD_UNIT_DIR and ZEQ_SYSTEMCTL when those are set
    // and not empty.
    static TSystemdSettings FromEnvironment();
};

// A unit name systemd accepts and no command line can take for an option: letters,
// digits and ":-_.\@", at most 255 characters, not starting with "-" or ".".
bool IsValidUnitName(const QString& name);

// name with ".service" appended unless it already carries a unit suffix of that kind.
QString ServiceUnitName(const QString& name);

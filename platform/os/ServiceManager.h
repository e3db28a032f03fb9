// The service manager: systemd units written, enabled, started, stopped and removed.
#pragma once
#include <QString>
#include <QStringList>
#include "platform/os/SystemdSettings.h"

// What a service unit runs.
struct TServiceDefinition
{
    QString name;            // unit name, ".service" added when missing (e.g. "ZEQWardexSvc")
    QString description;     // one line (e.g. "ZEQ Wardex Svc")
    QString executable;      // absolute path of the program; systemd refuses paths holding
                             // " ' \ (and "$" or a trailing blank are refused here too)
    QStringList arguments;   // its arguments in service mode (often none)
    QString environmentFile; // optional absolute path of a mode-0600 KEY=value file for secrets;
                             // a missing file is not an error for systemd
};

// Registers and removes services as systemd units. Every failure throws EOSError with a
// message naming the step, the unit and, for systemctl, its exit code and output.
class TServiceManager
{
public:
    explicit TServiceManager(TSystemdSettings settings = TSystemdSettings::FromEnvironment());

    const TSystemdSettings& Settings() const { return settings_; }
    QString UnitFilePath(const QString& name) const;

    // The unit file text for definition (throws EOSError on an unusable definition).
    static QString UnitFileText(const TServiceDefinition& definition);

    // Writes the unit file (mode 0644, replacing an older one), then runs
    // "systemctl daemon-reload" and "systemctl enable <unit>".
    void Install(const TServiceDefinition& definition) const;

    // Runs "systemctl disable <unit>" and "systemctl stop <unit>", removes the unit file,
    // then runs "systemctl daemon-reload". Throws when the unit file does not exist.
    void Uninstall(const QString& name) const;

private:
    void Systemctl(const QStringList& args, const QString& unit) const;

    TSystemdSettings settings_;
};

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
                             // the unit requires it: systemd refuses to start without it
    QStringList writablePaths; // absolute folders the service writes in (the rest of /usr,
                               // /boot and /etc is read-only to it)
};

// Registers and removes services as systemd units, and puts their programs in a folder of
// their own. Every failure throws EOSError with a message naming the step, the unit or file
// and, for systemctl, its exit code and output.
class TServiceManager
{
public:
    explicit TServiceManager(TSystemdSettings settings = TSystemdSettings::FromEnvironment());

    const TSystemdSettings& Settings() const { return settings_; }
    QString UnitFilePath(const QString& name) const;

    // The unit file text for definition (throws EOSError on an unusable definition). The
    // service runs with the sandboxing that leaves it its network, its processes, the
    // processes and services it restarts, and its writable folders.
    static QString UnitFileText(const TServiceDefinition& definition);

    // The folder an installed service's program lives in: <installDir>/<name> (without
    // ".service").
    QString ProgramFolder(const QString& name) const;
    // Creates folder (mode 0755, with its parents) when missing; refuses one that is not a
    // folder, belongs to another user or that group or others may write in.
    static void PrepareProgramFolder(const QString& folder);
    // Copies program into folder under its own file name, replacing an older copy in one
    // step (a copy that is running keeps running), mode 0755; returns the copy's path. A
    // program already in folder is left as it is.
    static QString InstallProgram(const QString& program, const QString& folder);
    // A file for secrets: made with text, mode 0600, when missing; an existing one is kept
    // untouched, but refused unless it is a regular file (not a link) of this process's user
    // that neither group nor others may read or write. Returns whether it was made.
    static bool EnsureSecretFile(const QString& path, const QByteArray& text);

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

// The watchdog's helper scripts (kill, start, install, uninstall) as /bin/sh command lines.
#pragma once
#include "platform/os/Processes.h"
#include "platform/os/SystemdSettings.h"

#include <QString>
#include <QStringList>

// The watchdog's helper scripts. They keep their names ("KillService.bat", ...) and roles;
// their lines are /bin/sh commands, one a line, LF-ended, UTF-8 (the file-name encoding).

// Single-quoted for /bin/sh: nothing in text is expanded.
QString ShellQuote(const QString& text);

// End every process whose executable's file name begins with prefix (letter case ignored),
// in any folder, with SIGKILL; a folder's name never counts.
QString KillLine(const QString& prefix);
// Start the systemd service name through the configured systemctl.
QString StartLine(const QString& service, const TSystemdSettings& settings = TSystemdSettings::FromEnvironment());

QStringList KillServiceLines();
// Starts both services; the script ends with a failing start's status (0 when both started).
QStringList StartServiceLines(const TSystemdSettings& settings = TSystemdSettings::FromEnvironment());
// Runs the program with "/install" (or "/uninstall"), then deletes the script (deleteName:
// its full path or, as the script runs in its own folder, its bare name).
QStringList ServiceSwitchLines(const QString& executable, const QString& sw, const QString& deleteName);

// Writes lines to fileName in the private temp folder (replacing it) and makes the program's
// own executable owner-writable. Returns the script's path; throws EInOutError on failure.
QString EscreverBat(const QString& fileName, const QStringList& lines, const QString& executable);
// Writes lines to fileName in the private temp folder (replacing it), makes the program's
// own executable owner-writable, and runs the script detached with /bin/sh in that folder,
// without waiting. Returns the script's path; throws (EOSError, EInOutError) on failure.
QString ExecutarBat(const QString& fileName, const QStringList& lines, const QString& executable);
// The same, collecting the script's output: done gets its outcome when it ends, on context's
// thread (RunScript).
QString ExecutarBat(const QString& fileName, const QStringList& lines, const QString& executable, QObject* context,
                    std::function<void(const TProcessResult&)> done);

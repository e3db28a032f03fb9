// Running programs (argument vectors, never a shell), the process list and killing by name prefix.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include "platform/os/SystemdSettings.h"

// Outcome of a program run to its end (or until its time ran out).
struct TProcessResult
{
    bool started = false;   // the program could be started at all
    bool timedOut = false;  // it was killed because it ran past the time limit
    int exitCode = -1;      // -1 when it did not start, crashed or timed out
    QByteArray output;      // standard output and standard error, merged
    QString errorText;      // why it did not start or finish, empty otherwise

    bool Ok() const { return started && !timedOut && exitCode == 0; }
    // One line for messages: the error text, else the exit code and the output.
    QString Describe() const;
};

// Runs program with an argument vector (no shell) and waits for it; the program is
// looked up on PATH when it has no slash. Never throws.
TProcessResult RunProcess(const QString& program, const QStringList& args, int timeoutMs = 30000);

// Sends SIGKILL to every process whose executable name begins with prefix, compared
// without letter case (the executable's base name, else argv[0]'s, else the kernel's
// short name). Never the current process; an empty prefix kills nothing. Returns how
// many processes were signalled.
int KillProcessesByPrefix(const QString& prefix);

// The executable name KillProcessesByPrefix compares for pid; empty when the process is gone.
QString ProcessExecutableName(qint64 pid);

// Starts the systemd service name: "<systemctl> start <name>" with the systemctl command
// of settings (the one-argument form reads them from the environment). A name that is not a
// valid unit name is refused without running anything (errorText says so).
TProcessResult StartService(const QString& name, const TSystemdSettings& settings, int timeoutMs = 120000);
TProcessResult StartService(const QString& name);

// Runs "/bin/sh <path>" in a new session without waiting for it and collects its standard
// output and error (merged, the first 64 KiB); when the shell ends, done runs on context's
// thread with the outcome (started, exitCode, output; errorText when it crashed). The run
// belongs to context: freeing context kills a shell still running, and done is not called.
// workingDir empty = the script's folder. Throws EOSError when the script is missing or the
// shell cannot be started.
void RunScript(const QString& path, const QString& workingDir, QObject* context,
               std::function<void(const TProcessResult&)> done);

// Runs "/bin/sh <path>" in a new session, detached: returns as soon as the shell is
// started and never waits for it. Its standard streams are /dev/null and it inherits
// no other descriptor. workingDir empty = the script's folder. Returns the shell's pid;
// throws EOSError when the script is missing or the shell cannot be started.
qint64 RunDetachedScript(const QString& path, const QString& workingDir = QString());

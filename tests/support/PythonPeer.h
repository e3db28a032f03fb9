// Test support: running one of the Python peers and reading its output.
#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace testsupport {

// One of the Python stand-ins under tests/peers/, run with Debian's /usr/bin/python3.
// Its stdout lines are collected; stderr is kept for failure messages. The process is
// terminated (then killed) when this object goes.
class TPythonPeer
{
public:
    TPythonPeer(const QString& script, const QStringList& args);
    ~TPythonPeer();
    TPythonPeer(const TPythonPeer&) = delete;
    TPythonPeer& operator=(const TPythonPeer&) = delete;

    // Waits, running the event loop, for a stdout line equal to or starting with `line`.
    bool WaitForLine(const QString& line, int timeoutMs = 10000);
    bool WaitReady(int timeoutMs = 10000) { return WaitForLine(QStringLiteral("READY"), timeoutMs); }
    // One JSON command on stdin; waits for its "OK <cmd>" answer.
    bool Command(const QString& json, int timeoutMs = 5000);
    QStringList Lines() const { return lines_; }
    QString Errors() const { return errors_; }
    void Stop();
    // Ends the process at once (SIGKILL), as a crash or a power cut would, and waits for it.
    void Kill();
    qint64 ProcessId() const { return process_->processId(); }

private:
    void Drain();

    std::unique_ptr<QProcess> process_;
    QByteArray pending_;
    QStringList lines_;
    QString errors_;
    qsizetype searched_ = 0;
};

// tests/peers/<name>
QString PeerScript(const QString& name);

} // namespace testsupport

// Starting, reading and stopping a Python peer process.
#include "tests/support/PythonPeer.h"
#include "tests/support/EventLoop.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace testsupport {

// Runs a Python script as a child process and talks to it by lines: commands go to its stdin,
// answers come from its stdout. Drain turns the raw output into whole lines, and WaitForLine calls
// it while the event loop runs, moving searched_ past each match so that one line answers one
// wait. Stop and Kill drain once more after the end, so the last output is kept.
QString PeerScript(const QString& name)
{
    return QStringLiteral(ZEQ_SOURCE_DIR "/tests/peers/") + name;
}

TPythonPeer::TPythonPeer(const QString& script, const QStringList& args) : process_(std::make_unique<QProcess>())
{
    process_->setProgram(QStringLiteral("/usr/bin/python3"));
    // -u turns off Python's output buffering; on a pipe, a READY line could otherwise sit in the
    // script's buffer.
    process_->setArguments(QStringList{QStringLiteral("-u"), script} + args);
    process_->start();
    process_->waitForStarted(5000);
}

TPythonPeer::~TPythonPeer()
{
    Stop();
}

void TPythonPeer::Stop()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    process_->terminate();
    if (!process_->waitForFinished(3000)) {
        process_->kill();
        process_->waitForFinished(3000);
    }
    Drain();
}

void TPythonPeer::Kill()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    process_->kill();
    process_->waitForFinished(5000);
    Drain();
}

// Cuts at newlines and keeps the rest for the next call: "READY\nOK st" gives the line READY and
// leaves "OK st" in pending_. Decoding whole lines also keeps a split UTF-8 character intact.
void TPythonPeer::Drain()
{
    pending_ += process_->readAllStandardOutput();
    errors_ += QString::fromUtf8(process_->readAllStandardError());
    qsizetype nl;
    while ((nl = pending_.indexOf('\n')) >= 0) {
        lines_ << QString::fromUtf8(pending_.left(nl)).trimmed();
        pending_.remove(0, nl + 1);
    }
}

bool TPythonPeer::WaitForLine(const QString& line, int timeoutMs)
{
    // Lines before this were passed over by an earlier match. After a match at index 4 the next
    // search begins at 5; a timeout leaves the position alone.
    const qsizetype from = searched_;
    const bool found = ProcessEventsUntil(
        [&] {
            Drain();
            for (qsizetype i = from; i < lines_.size(); ++i)
                if (lines_[i] == line || lines_[i].startsWith(line)) {
                    searched_ = i + 1;
                    return true;
                }
            return process_->state() == QProcess::NotRunning && !process_->bytesAvailable() && false;
        },
        timeoutMs);
    return found;
}

bool TPythonPeer::Command(const QString& json, int timeoutMs)
{
    // {"cmd":"stop"} waits for a line that begins with "OK stop".
    const QString cmd = QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("cmd")).toString();
    process_->write(json.toUtf8() + '\n');
    process_->waitForBytesWritten(1000);
    return WaitForLine(QStringLiteral("OK ") + cmd, timeoutMs);
}

} // namespace testsupport

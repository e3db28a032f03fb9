// Programs run with an argument vector and a time limit, /proc walked for names, a detached sh runner.
#include "platform/os/Processes.h"

#include "platform/os/OSError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
// This glibc's header lacks the C linkage block.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <vector>

// Runs programs in three ways and finds processes to kill by name. RunProcess blocks until the
// program ends or its time runs out, and StartService builds on it. RunScript returns once the
// shell has started and reports later through signals on the context's thread, so that thread
// needs an event loop. RunDetachedScript forks twice and learns through a pipe whether the shell
// started, then keeps no tie to it. Failures of the blocking runs come back in TProcessResult,
// while the two script runners throw EOSError.
QString TProcessResult::Describe() const
{
    if (!errorText.isEmpty())
        return errorText;
    QString text = QStringLiteral("exit code %1").arg(exitCode);
    const QString out = QString::fromLocal8Bit(output).trimmed();
    if (!out.isEmpty())
        text += QLatin1String(": ") + out;
    return text;
}

// The time limit applies separately to starting and to finishing. With 30000 ms a call can block
// for about 30 s, another 30 s, and 5 s more after the kill.
TProcessResult RunProcess(const QString& program, const QStringList& args, int timeoutMs)
{
    TProcessResult r;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A program that reads its input sees end of file at once instead of waiting until the time
    // limit.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args, QIODevice::ReadOnly);
    if (!p.waitForStarted(timeoutMs)) {
        r.errorText = QStringLiteral("cannot start \"%1\": %2").arg(program, p.errorString());
        return r;
    }
    r.started = true;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waiting after the kill lets QProcess reap the child and collect what it had already
        // written.
        p.waitForFinished(5000);
        r.timedOut = true;
        r.output = p.readAll();
        r.errorText = QStringLiteral("\"%1\" did not finish within %2 ms").arg(program).arg(timeoutMs);
        return r;
    }
    r.output = p.readAll();
    // A crash leaves exitCode at -1, because the code QProcess holds has no meaning then.
    if (p.exitStatus() == QProcess::CrashExit) {
        r.errorText = QStringLiteral("\"%1\" crashed").arg(program);
        return r;
    }
    r.exitCode = p.exitCode();
    return r;
}

namespace {

QByteArray ReadSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096);
}

QString BaseName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// State letter of /proc/PID/stat, after the parenthesised name (which may hold blanks).
char ProcessState(qint64 pid)
{
    // For "12 (a b) S 1" the last ")" is at 7, so the state is at 9. Searching from the end
    // matters because the name may itself contain ")".
    const QByteArray stat = ReadSmallFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() ? stat.at(close + 2) : '\0';
}

} // namespace

QString ProcessExecutableName(qint64 pid)
{
    const QString dir = QStringLiteral("/proc/%1/").arg(pid);
    char buf[4096];
    const ssize_t n = readlink(QFile::encodeName(dir + QLatin1String("exe")).constData(), buf, sizeof buf);
    // readlink neither terminates the text nor reports truncation. A completely filled buffer may
    // hold a cut path, so it is treated like an unreadable link.
    if (n > 0 && n < static_cast<ssize_t>(sizeof buf)) {
        QString exe = QFile::decodeName(QByteArray(buf, n));
        // The kernel adds this suffix when the file of a running program was removed or replaced.
        // Without the cut, the suffix would become part of the returned name.
        static const QLatin1String deleted(" (deleted)");
        if (exe.endsWith(deleted))
            exe.chop(deleted.size());
        return BaseName(exe);
    }
    // The link is unreadable for other users' processes: argv[0], then the short name.
    const QByteArray cmdline = ReadSmallFile(dir + QLatin1String("cmdline"));
    // Arguments in cmdline are separated by NUL bytes; without one, the whole text is argv[0].
    const QByteArray argv0 = cmdline.left(cmdline.indexOf('\0') < 0 ? cmdline.size() : cmdline.indexOf('\0'));
    if (!argv0.isEmpty())
        return BaseName(QString::fromLocal8Bit(argv0));
    return QString::fromLocal8Bit(ReadSmallFile(dir + QLatin1String("comm"))).trimmed();
}

int KillProcessesByPrefix(const QString& prefix)
{
    if (prefix.isEmpty())
        return 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    const pid_t self = getpid();
    int count = 0;
    while (dirent* e = readdir(proc)) {
        char* end = nullptr;
        // Only entries that are a number to the last character are processes; "self" gives 0 and
        // "12ab" stops at "a", so both are skipped.
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        // The descriptor pins this very process: a pid reused after the name check is
        // not signalled by mistake.
        const int pidfd = pidfd_open(static_cast<pid_t>(pid), 0);
        // ENOSYS means the kernel has no pidfd_open, and plain kill is used below. Other failures,
        // such as a process that has just ended, skip the entry.
        if (pidfd < 0 && errno != ENOSYS)
            continue;
        const QString name = ProcessExecutableName(pid);
        // A zombie still accepts signals, so without the state test it would be counted although
        // nothing is left to kill.
        if (name.startsWith(prefix, Qt::CaseInsensitive) && ProcessState(pid) != 'Z') {
            const int rc = pidfd >= 0 ? pidfd_send_signal(pidfd, SIGKILL, nullptr, 0)
                                      : kill(static_cast<pid_t>(pid), SIGKILL);
            if (rc == 0)
                ++count;
        }
        if (pidfd >= 0)
            close(pidfd);
    }
    closedir(proc);
    return count;
}

TProcessResult StartService(const QString& name, const TSystemdSettings& settings, int timeoutMs)
{
    if (!IsValidUnitName(name)) {
        TProcessResult r;
        r.errorText = QStringLiteral("invalid service name \"%1\"").arg(name);
        return r;
    }
    return RunProcess(settings.systemctl, {QStringLiteral("start"), name}, timeoutMs);
}

TProcessResult StartService(const QString& name)
{
    return StartService(name, TSystemdSettings::FromEnvironment());
}

void RunScript(const QString& path, const QString& workingDir, QObject* context,
               std::function<void(const TProcessResult&)> done)
{
    const QFileInfo script(path);
    if (!script.isFile())
        throw EOSError(QStringLiteral("Script \"%1\" not found").arg(path));
    constexpr qint64 kMaxOutput = 64 * 1024;
    auto* p = new QProcess(context);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setWorkingDirectory(workingDir.isEmpty() ? script.absolutePath() : QDir(workingDir).absolutePath());
    // Its own session, so a signal meant for this program's process group does not reach it;
    // and none of our descriptors (a broker's socket would outlive our close in the script).
    p->setChildProcessModifier([] {
        ::setsid();
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    });
    // Ended quietly with its owner, before the owner's children go.
    QObject::connect(context, &QObject::destroyed, p, [p] {
        // Silencing the process first keeps the finished handler from calling done while its
        // context is being destroyed.
        p->blockSignals(true);
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    });
    // Both handlers share this buffer, which lives as long as their connections do.
    auto output = std::make_shared<QByteArray>();
    QObject::connect(p, &QProcess::readyRead, p, [p, output] {
        const QByteArray chunk = p->readAll();
        // Output past the limit is still read, then dropped, so it does not pile up in QProcess.
        // With 65000 bytes held and 1000 arriving, 536 are kept.
        if (output->size() < kMaxOutput)
            output->append(chunk.left(kMaxOutput - output->size()));
    });
    QObject::connect(p, &QProcess::finished, p,
                     [p, output, done = std::move(done)](int exitCode, QProcess::ExitStatus status) {
                         // Bytes may still be unread when the shell ends, so they are collected
                         // under the same limit before the result is built.
                         const QByteArray rest = p->readAll();
                         if (output->size() < kMaxOutput)
                             output->append(rest.left(kMaxOutput - output->size()));
                         TProcessResult r;
                         r.started = true;
                         r.output = *output;
                         if (status == QProcess::CrashExit)
                             r.errorText = QStringLiteral("\"/bin/sh\" crashed");
                         else
                             r.exitCode = exitCode;
                         // This code runs inside a signal of p, so p can only be deleted later,
                         // from the event loop.
                         p->deleteLater();
                         if (done)
                             done(r);
                     });
    // An absolute path never reads as an option of sh.
    p->start(QStringLiteral("/bin/sh"), {script.absoluteFilePath()}, QIODevice::ReadOnly);
    if (!p->waitForStarted(30000)) {
        const QString why = p->errorString();
        // Deleting p also drops its handlers, so a failed start is reported by the exception
        // alone.
        delete p;
        throw EOSError(QStringLiteral("Cannot run \"%1\": %2").arg(path, why));
    }
}

namespace {

// Messages from the two children to the parent, each one atomic pipe write.
struct SpawnMessage
{
    int kind; // 1: pid of the shell, 2: exec failed, 3: second fork failed
    int value;
};

void SendMessage(int fd, int kind, int value)
{
    const SpawnMessage m{kind, value};
    [[maybe_unused]] ssize_t n = write(fd, &m, sizeof m);
}

} // namespace

qint64 RunDetachedScript(const QString& path, const QString& workingDir)
{
    const QFileInfo script(path);
    if (!script.isFile())
        throw EOSError(QStringLiteral("Script \"%1\" not found").arg(path));
    // An absolute path never reads as an option of sh.
    const std::string scriptPath = QFile::encodeName(script.absoluteFilePath()).toStdString();
    // Both paths are converted before the fork because allocating memory in the child could
    // deadlock on a lock held by another thread.
    const std::string cwd =
        QFile::encodeName(workingDir.isEmpty() ? script.absolutePath() : QDir(workingDir).absolutePath()).toStdString();
    static const char shell[] = "/bin/sh";
    // The vector points into scriptPath, which must stay unchanged until execv.
    std::vector<char*> argv{const_cast<char*>(shell), const_cast<char*>(scriptPath.c_str()), nullptr};

    int fds[2];
    // Close-on-exec is what signals success: when execv works, the shell's write end vanishes and
    // the parent reads end of file.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw EOSError(QStringLiteral("Cannot run \"%1\": %2").arg(path, QString::fromLocal8Bit(strerror(errno))));

    // Only async-signal-safe calls between fork and exec: the process may have threads.
    const pid_t child = fork();
    if (child < 0) {
        const int err = errno;
        close(fds[0]);
        close(fds[1]);
        throw EOSError(QStringLiteral("Cannot run \"%1\": %2").arg(path, QString::fromLocal8Bit(strerror(err))));
    }
    if (child == 0) {
        close(fds[0]);
        // The session is created before the second fork, so the shell is a member and not its
        // leader, and cannot gain a controlling terminal by opening one.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild < 0) {
            SendMessage(fds[1], 3, errno);
            _exit(1);
        }
        // The middle process exits at once, which orphans the shell. The system adopts it, and the
        // caller never has to reap it.
        if (grandchild > 0) {
            SendMessage(fds[1], 1, grandchild);
            _exit(0);
        }
        struct sigaction dfl;
        std::memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        // Ignored signals and the signal mask survive exec, so both are reset for the shell. The
        // calls for SIGKILL and SIGSTOP fail harmlessly.
        for (int s = 1; s < NSIG; ++s)
            sigaction(s, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
            // If the descriptor is itself 0, 1 or 2 it is one of the standard streams and must
            // stay open.
            if (devnull > 2)
                close(devnull);
        }
        // Descriptors are only marked here, not closed, so the pipe can still carry a chdir or
        // execv error.
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (chdir(cwd.c_str()) != 0) {
            SendMessage(fds[1], 2, errno);
            _exit(127);
        }
        execv(shell, argv.data());
        SendMessage(fds[1], 2, errno);
        _exit(127);
    }

    // The parent's own write end must go first, or the read loop would never see end of file.
    close(fds[1]);
    int status = 0;
    // This reaps the middle process, which exits right after its second fork. The messages are
    // small enough to wait in the pipe meanwhile.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Read until every writer is gone: the shell's copy closes on a successful exec.
    qint64 pid = 0;
    int failure = 0;
    SpawnMessage m;
    for (;;) {
        const ssize_t n = read(fds[0], &m, sizeof m);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(sizeof m))
            break;
        // The two children may write in either order, so both values are gathered before judging.
        // A failure outweighs a pid that was also received.
        if (m.kind == 1)
            pid = m.value;
        else
            failure = m.value;
    }
    close(fds[0]);
    // With neither an error nor a pid, the middle process ended without reporting, and ECHILD
    // supplies the message text.
    if (failure != 0 || pid == 0)
        throw EOSError(QStringLiteral("Cannot run \"%1\": %2")
                           .arg(path, QString::fromLocal8Bit(strerror(failure != 0 ? failure : ECHILD))));
    return pid;
}

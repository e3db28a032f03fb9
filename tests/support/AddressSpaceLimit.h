#pragma once
// Runs a piece of work in a child process whose address space may grow only so far past
// what it holds when it starts: what a file costs in memory shows as a clear outcome, not
// as a machine swapping or a process killed.
#include "platform/rtl/Exception.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

struct TLimitedRun
{
    enum TOutcome { Done, Raised, OtherError, Died, Skipped } Outcome = Died;
    QByteArray Output; // what the work returned, or the exception's message
    int Status = 0;    // waitpid's status, for the failure message
};

namespace detail {

// The address space in use, from /proc (the sanitizers' reservations included).
inline rlim_t AddressSpaceInUse()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return static_cast<rlim_t>(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
    return 0;
}

inline void WriteAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace detail

// work runs in a forked child after setup (in the child) made its conditions; setup
// returning false ends the child as Skipped. Exception (the system's own errors) is told
// apart from anything else that stops the work. The child's error output comes back too:
// a sanitizer that runs out of memory while reporting it may hang instead of exiting, so
// its report is taken as the end of the child.
inline TLimitedRun RunInChild(const std::function<bool()>& setup, const std::function<QByteArray()>& work)
{
    TLimitedRun run;
    int out[2], err[2];
    // Close-on-exec: a program the child starts (a symbolizer) must not hold the pipes open.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return run;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the test
        ::close(out[0]);
        ::close(err[0]);
        ::dup2(err[1], STDERR_FILENO);
        if (!setup())
            ::_exit(4);
        int code = 0;
        QByteArray result;
        try {
            result = work();
        } catch (const Exception& e) {
            code = 2;
            result = e.Message().toUtf8();
        } catch (const std::exception& e) {
            code = 3;
            result = e.what();
        }
        detail::WriteAll(out[1], result);
        ::_exit(code); // no exit handlers: they belong to the parent
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }
    QByteArray errors;
    bool outOpen = true, errOpen = true, killed = false;
    while (outOpen || errOpen) {
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0)
                (i == 0 ? run.Output : errors).append(buf, n);
            else if (n == 0 || errno != EINTR)
                (i == 0 ? outOpen : errOpen) = false;
        }
        if (!killed && errors.contains("ERROR: AddressSanitizer")) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    while (::waitpid(pid, &run.Status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(run.Status) && !killed)
        run.Outcome = WEXITSTATUS(run.Status) == 0   ? TLimitedRun::Done
                      : WEXITSTATUS(run.Status) == 2 ? TLimitedRun::Raised
                      : WEXITSTATUS(run.Status) == 3 ? TLimitedRun::OtherError
                      : WEXITSTATUS(run.Status) == 4 ? TLimitedRun::Skipped
                                                     : TLimitedRun::Died;
    if (run.Outcome != TLimitedRun::Done)
        run.Output += errors.left(2000);
    return run;
}

// work runs in a forked child whose address space may grow by extraBytes.
inline TLimitedRun RunWithAddressSpaceLimit(qint64 extraBytes, const std::function<QByteArray()>& work)
{
    return RunInChild(
        [extraBytes] {
            rlimit lim{};
            ::getrlimit(RLIMIT_AS, &lim);
            lim.rlim_cur = detail::AddressSpaceInUse() + static_cast<rlim_t>(extraBytes);
            return lim.rlim_cur != static_cast<rlim_t>(extraBytes) && ::setrlimit(RLIMIT_AS, &lim) == 0;
        },
        work);
}

} // namespace testsupport

// Starting and stopping a private Mosquitto on a free loopback port, its files in a temporary folder.
#include "tests/support/MosquittoBroker.h"

#include <QFile>

#include <arpa/inet.h>
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace testsupport {

namespace {

// Runs a private broker as a plain child process made with fork and exec, without QProcess. Start
// makes the password file once, then tries Launch up to five times; Launch writes the
// configuration, spawns the broker and waits until its log and its port both show that it is up.
// The port is remembered after the first success, so clients can reconnect after Stop and a new
// Start. pid_ is positive only between a successful Launch and the next Stop, and it decides what
// both of them do. The log grows over all starts, so each launch looks only at its own part.
const char* const kBroker = "/usr/sbin/mosquitto";
const char* const kPasswd = "/usr/bin/mosquitto_passwd";

// fork + exec with stdin from /dev/null and stdout/stderr appended to outPath.
// The child gets no descriptor of ours (a client socket kept open by the broker
// would hide its closing) and is killed if this thread ends first.
pid_t Spawn(const std::vector<std::string>& args, const std::string& outPath)
{
    // Built before the fork, because allocating memory in the child could deadlock on a lock held
    // by another thread. The pointers lead into args, which outlives the execv; the null entry
    // ends the list as execv requires.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;

    // Child: async-signal-safe calls only.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal is set only after the fork; a parent that ended before that would leave the
    // child running, so a changed parent pid means exit.
    if (::getppid() != parent)
        ::_exit(127);
    // A signal mask survives exec. With SIGTERM blocked by the calling thread, the broker would
    // not react to Stop until SIGKILL.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = ::open("/dev/null", O_RDONLY);
    // Append mode keeps the output of earlier runs, on which the log offset in Launch relies.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in < 0 || out < 0)
        ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // Closes everything from 3 up, including in and out, which live on as 0, 1 and 2. Where the
    // kernel has no close_range, the loop closes the numbers one by one.
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
        for (int fd = 3; fd < 65536; ++fd)
            ::close(fd);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Blocks until the child has ended and reaps it; a signal that interrupts the wait just repeats
// it. The result is the raw wait status, which is 0 for a normal exit with code 0.
int WaitExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool PortAccepts(quint16 port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

} // namespace

// Port 0 in bind lets the kernel choose, and getsockname tells what it chose. Closing the socket
// frees the port again, so another process may take it before the broker does; Start allows for
// that. Returns 0 on failure.
quint16 FreeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    quint16 port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

TMosquittoBroker::TMosquittoBroker() : TMosquittoBroker(Options{}) {}

TMosquittoBroker::TMosquittoBroker(Options options) : options_(std::move(options)) {}

TMosquittoBroker::~TMosquittoBroker()
{
    // Has to happen while dir_ still exists, since the broker's configuration and log lie in it.
    Stop();
}

QString TMosquittoBroker::Log() const
{
    QFile f(dir_.filePath(QStringLiteral("broker.log")));
    // Before the first launch there is no file and the result is empty, so the offset taken in
    // Launch is then 0.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Password file, once: mosquitto_passwd writes the broker's own hash format.
bool TMosquittoBroker::Prepare()
{
    // Set only at the very end, so a failure part way is tried again from the first user by the
    // next Start.
    if (prepared_)
        return true;
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder: ") + dir_.errorString();
        return false;
    }
    const std::string passwd = dir_.filePath(QStringLiteral("passwd")).toStdString();
    const std::string log = dir_.filePath(QStringLiteral("passwd.log")).toStdString();
    bool first = true;
    for (const auto& [user, password] : options_.users) {
        std::vector<std::string> args{kPasswd, "-b"};
        // -c creates the file anew and would wipe the users already in it. For users a and b the
        // first call has -b -c and the second only -b, which adds b.
        if (first)
            args.push_back("-c");
        args.insert(args.end(), {passwd, user.toStdString(), password.toStdString()});
        const pid_t pid = Spawn(args, log);
        if (pid < 0 || WaitExit(pid) != 0) {
            error_ = QStringLiteral("mosquitto_passwd failed for ") + user;
            return false;
        }
        first = false;
    }
    prepared_ = true;
    return true;
}

// Makes one attempt on the given port. On failure the child has ended and been reaped, error_
// holds the reason, and pid_ and port_ are unchanged.
bool TMosquittoBroker::Launch(quint16 port)
{
    const QString listener = QStringLiteral("listener %1 127.0.0.1").arg(port);
    QStringList conf;
    if (options_.configFile.isEmpty()) {
        conf << listener << QStringLiteral("allow_anonymous %1").arg(options_.allowAnonymous ? "true" : "false");
    } else {
        QFile in(options_.configFile);
        if (!in.open(QIODevice::ReadOnly)) {
            error_ = QStringLiteral("cannot read ") + options_.configFile;
            return false;
        }
        bool listening = false;
        for (const QString& line : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))) {
            // Only the first word counts, after trimming, so an indented setting is recognised
            // while "# listener 1883" has the key "#" and is copied as it is.
            const QString key = line.trimmed().section(QLatin1Char(' '), 0, 0);
            if (key == QLatin1String("listener")) {
                if (!listening)
                    conf << listener;
                listening = true;
            } else if (key != QLatin1String("password_file")) {
                conf << line;
            }
        }
        if (!listening)
            conf << listener;
    }
    conf << QStringList{
        QStringLiteral("persistence false"),
        QStringLiteral("log_dest stderr"),
        QStringLiteral("log_type error"),
        QStringLiteral("log_type warning"),
        QStringLiteral("log_type notice"),
        QStringLiteral("log_type information"),
        QStringLiteral("connection_messages true"),
    };
    // As root the broker would switch to its own account and lose our folder.
    if (::geteuid() == 0)
        conf << QStringLiteral("user root");
    if (!options_.users.empty())
        conf << QStringLiteral("password_file ") + dir_.filePath(QStringLiteral("passwd"));
    conf << options_.extraConfig;

    const QString confPath = dir_.filePath(QStringLiteral("mosquitto.conf"));
    QFile f(confPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = QStringLiteral("cannot write ") + confPath;
        return false;
    }
    f.write(conf.join(QLatin1Char('\n')).toUtf8() + '\n');
    f.close();

    // Length of the log before this run, in characters as mid() counts them. Without it the
    // "running" line of an earlier start would pass for this one's.
    const qsizetype logStart = Log().size();
    const pid_t pid = Spawn({kBroker, "-c", confPath.toStdString()},
                            dir_.filePath(QStringLiteral("broker.log")).toStdString());
    if (pid < 0) {
        error_ = QStringLiteral("fork failed");
        return false;
    }
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(10);
    while (clock::now() < deadline) {
        int status = 0;
        // Seeing the exit here also reaps the child, so no kill is needed; the usual cause to look
        // for in the log is a refused configuration or a taken port.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            error_ = QStringLiteral("broker exited at start: ") + Log().mid(logStart);
            return false;
        }
        // Our own port is open once the broker logs that it runs.
        if (Log().mid(logStart).contains(QStringLiteral(" running")) && PortAccepts(port)) {
            // Stored only once the broker is ready, so IsRunning stays false during the start.
            pid_ = pid;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    WaitExit(pid);
    error_ = QStringLiteral("broker did not open its port: ") + Log().mid(logStart);
    return false;
}

bool TMosquittoBroker::Start()
{
    if (IsRunning())
        return true;
    if (!Prepare())
        return false;
    // The first start may lose a race for its port; a restart keeps the port
    // (clients reconnect to it) and retries while the old socket lingers.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // port_ is 0 until a launch has succeeded, so each failed first start tries a fresh port;
        // afterwards each attempt uses the known one.
        const quint16 port = port_ ? port_ : FreeLoopbackPort();
        if (port == 0)
            continue;
        if (Launch(port)) {
            port_ = port;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void TMosquittoBroker::Stop()
{
    if (pid_ <= 0)
        return;
    const pid_t pid = pid_;
    // Cleared before the wait, so a second Stop, such as the destructor's, returns at once and
    // does not signal a pid that may have been reused.
    pid_ = -1;
    ::kill(pid, SIGTERM);
    // 300 rounds of 10 ms give the broker about 3 s to end by itself before SIGKILL.
    for (int i = 0; i < 300; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    WaitExit(pid);
}

} // namespace testsupport

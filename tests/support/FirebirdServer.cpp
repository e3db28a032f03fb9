// The test's own Firebird server: configuration, security database, start and stop.
#include "tests/support/FirebirdServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Lays out a temporary server root, makes a security database in it and runs the installed server
// on a free loopback port. The constructor runs Prepare once and then Start up to three times,
// since the chosen port can be lost before the server binds it. Each Start rewrites the
// configuration for its port, makes the security database if it is missing, launches the process
// and polls until a connection succeeds. A failed step leaves its reason in error_, and an empty
// error_ is what marks the object as valid. Stop ends the whole process group before the folder
// goes.
const char kServer[] = "/usr/sbin/firebird";
const char kShare[] = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

QString MakePassword()
{
    static const char letters[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString p;
    // The -1 leaves out the terminating NUL: 56 characters make sizeof 57, and bounded(56) gives 0
    // to 55. None of them is a quote, so the password fits into the SQL text below unchanged.
    for (int i = 0; i < 20; ++i)
        p += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
    return p;
}

// A loopback port nobody listens on now; the server may still lose it to another process,
// which Start answers by trying again.
sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Binds to port 0 so that the kernel picks a free port, then reads the choice back with
// getsockname. The socket is closed again, so the port is not reserved. Any failure gives 0, which
// Start takes as no port.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a = Loopback(0);
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Tells readiness by a real connect, dropped at once; a loopback port without a listener refuses
// immediately, so the polling in Start does not hang here.
bool Listening(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const sockaddr_in a = Loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Compares the count written with the size, so an empty text succeeds with 0 == 0; Prepare makes
// its empty databases.conf that way.
bool WriteFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

FirebirdTestServer::FirebirdTestServer()
{
    address_.Host = QStringLiteral("127.0.0.1");
    address_.Password = MakePassword();
    if (!Prepare())
        return;
    // A failed Prepare is not retried, a failed Start is: every attempt asks for a new port. If
    // all three fail, error_ keeps the reason of the last one.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (Start())
            return;
}

// The body runs before the members are destroyed, so the server has been stopped by the time dir_
// deletes the files it had open.
FirebirdTestServer::~FirebirdTestServer() { Stop(); }

bool FirebirdTestServer::Prepare()
{
    if (!QFileInfo(QString::fromLatin1(kServer)).isExecutable()) {
        error_ = QStringLiteral("%1 is missing: the package firebird3.0-server is not installed").arg(kServer);
        return false;
    }
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder: ") + dir_.errorString();
        return false;
    }
    const QDir root(dir_.path());
    root.mkpath(QStringLiteral("lock"));
    root.mkpath(QStringLiteral("data"));
    // The engine reads its configuration and messages from the root it is given; plugins
    // and character sets come from the installed folders.
    const QString share = QString::fromLatin1(kShare);
    // link and copy both fail when the target already exists, so this layout works once per
    // folder; that is why Prepare stays outside the retry loop.
    if (!QFile::link(share + QStringLiteral("/firebird.msg"), root.filePath(QStringLiteral("firebird.msg")))
        || !QFile::copy(share + QStringLiteral("/plugins.conf"), root.filePath(QStringLiteral("plugins.conf")))
        || !WriteFile(root.filePath(QStringLiteral("databases.conf")), {})) {
        error_ = QStringLiteral("cannot lay out the server folder %1").arg(root.path());
        return false;
    }
    // The port is written by Start.
    return true;
}

// The order matters: the configuration has to be on disk before isql-fb runs, because it names the
// security database, and the user has to exist before the server takes its first login.
bool FirebirdTestServer::Start()
{
    const QDir root(dir_.path());
    address_.Port = FreePort();
    if (address_.Port == 0) {
        error_ = QStringLiteral("no free loopback port");
        return false;
    }
    const QString security = root.filePath(QStringLiteral("security3.fdb"));
    const QByteArray conf = QStringLiteral("RemoteServicePort = %1\n"
                                           "RemoteBindAddress = 127.0.0.1\n"
                                           "SecurityDatabase = %2\n"
                                           "UdfAccess = None\n"
                                           "ServerMode = Super\n")
                                .arg(address_.Port)
                                .arg(security)
                                .toUtf8();
    if (!WriteFile(root.filePath(QStringLiteral("firebird.conf")), conf)) {
        error_ = QStringLiteral("cannot write %1").arg(root.filePath(QStringLiteral("firebird.conf")));
        return false;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root.filePath(QStringLiteral("lock")));
    // Firebird tools take these two variables as default credentials; left in place, the
    // developer's own settings could decide who isql-fb connects as.
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));

    // Only the first attempt to get this far makes the database. A retry finds the file and goes
    // straight to the server, with the same password still valid.
    if (!QFileInfo::exists(security)) {
        // Made by the embedded engine under the server's configuration, so the user lands
        // in this security database and nowhere else.
        QString s = security, p = address_.Password;
        // A quote inside an SQL literal is written twice: a folder /tmp/a'b becomes /tmp/a''b.
        s.replace(u'\'', QLatin1String("''"));
        p.replace(u'\'', QLatin1String("''"));
        QProcess isql;
        isql.setProcessEnvironment(env);
        isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q")});
        if (!isql.waitForStarted(10000)) {
            error_ = QStringLiteral("cannot start isql-fb: ") + isql.errorString();
            return false;
        }
        // The two-argument arg() fills both places in one pass, so a percent sign in the path is
        // not taken for a placeholder.
        isql.write(QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA';\nCREATE USER SYSDBA PASSWORD '%2';\nCOMMIT;\n")
                       .arg(s, p)
                       .toUtf8());
        // End of input is what makes isql-fb finish; with the channel open it would wait for more
        // statements until the 30 s below ran out.
        isql.closeWriteChannel();
        if (!isql.waitForFinished(30000)) {
            isql.kill();
            isql.waitForFinished(5000);
            error_ = QStringLiteral("isql-fb did not finish the security database");
            return false;
        }
        if (isql.exitCode() != 0 || !QFileInfo::exists(security)) {
            error_ = QStringLiteral("isql-fb could not make the security database: ")
                     + QString::fromLocal8Bit(isql.readAllStandardError() + isql.readAllStandardOutput()).trimmed();
            return false;
        }
    }

    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(root.path());
    process_.setStandardInputFile(QProcess::nullDevice());
    // Both streams append to one file, so neither overwrites the other and the output of an
    // earlier attempt is kept.
    process_.setStandardOutputFile(root.filePath(QStringLiteral("server.log")), QIODevice::Append);
    process_.setStandardErrorFile(root.filePath(QStringLiteral("server.log")), QIODevice::Append);
    // Read before the fork, so the child can compare its parent with the process that meant to
    // start it.
    const pid_t parent = ::getpid();
    process_.setChildProcessModifier([parent] {
        // A group of its own for the kill, and gone when the test process is, however it ends.
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal will come; the child then
        // has another parent and ends itself.
        if (::getppid() != parent)
            ::_exit(1);
    });
    process_.start(QString::fromLatin1(kServer), {});
    if (!process_.waitForStarted(10000)) {
        error_ = QStringLiteral("cannot start %1: %2").arg(kServer, process_.errorString());
        return false;
    }

    // Ready when it takes a connection; gone when it lost the port or refused the configuration.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // waitForFinished(0) lets QProcess notice an exit although no event loop runs here;
        // state() alone would go on saying Running.
        if (process_.state() != QProcess::Running || process_.waitForFinished(0)) {
            error_ = QStringLiteral("%1 ended at start: %2").arg(kServer, Log());
            process_.close();
            return false;
        }
        if (Listening(address_.Port)) {
            // A previous attempt may have left its message, and IsValid looks only at whether
            // error_ is empty.
            error_.clear();
            return true;
        }
        QThread::msleep(20);
    }
    error_ = QStringLiteral("%1 did not listen on port %2 in 30 s: %3").arg(kServer).arg(address_.Port).arg(Log());
    // QProcess refuses to start while its process runs, so the hung server has to go before the
    // next attempt.
    Stop();
    return false;
}

void FirebirdTestServer::Stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // setsid made the server's pid its group id too, so the negative pid reaches its children as
    // well. The id is taken before waiting, because processId() is 0 after the end and a signal to
    // 0 would hit the test's own group.
    const auto group = pid_t(process_.processId());
    ::kill(-group, SIGTERM);
    // SIGTERM gives the server up to 15 s to close its databases; SIGKILL follows only if it is
    // still there.
    if (!process_.waitForFinished(15000)) {
        ::kill(-group, SIGKILL);
        process_.waitForFinished(5000);
    }
}

// Joins the last 2000 characters of each log, so an error message stays readable. A file that
// cannot be opened is skipped, and with no text at all a fixed phrase is returned so the message
// does not end in nothing.
QString FirebirdTestServer::Log() const
{
    QString text;
    for (const char* name : {"server.log", "firebird.log"}) {
        QFile f(QDir(dir_.path()).filePath(QString::fromLatin1(name)));
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromLocal8Bit(f.readAll()).trimmed().right(2000);
    }
    return text.isEmpty() ? QStringLiteral("(nothing logged)") : text;
}

} // namespace testsupport

// The watchdog told a bad setting, a broker it cannot reach or a restart that fails: what it
// says and how it ends; its login and address as separate values against a real broker.
#include "messaging/ClientProtocol.h"
#include "service/UDM.h"
#include "service/uRegisterLog.h"
#include "tests/service/WardexTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MosquittoBroker.h"
#include "tests/support/QtPrinters.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace wardextest;
using testsupport::ProcessEventsFor;
using testsupport::ProcessEventsUntil;
using testsupport::TMosquittoBroker;

namespace {

// Checks what the watchdog logs, and how it ends, when a setting is bad, a broker refuses or
// ignores it, or a restart command fails. ModuleTest runs the module in this process, where its
// timer fires only while the test processes events. BadSettingsProgramTest copies the built
// program to a temp folder and runs it as a child, judged by its log, standard error and exit
// code. Both use the real clock, so they wait for a log line or an exit with kWaitMs as the upper
// bound, and a passing test rarely takes that long.
constexpr int kWaitMs = 20000;

// A loopback socket that listens and never accepts nor answers: connections wait in its backlog.
class SilentListener
{
public:
    // Port 0 lets the system pick a free port, which getsockname then reads back. The kernel
    // completes a client's connection without an accept, so the client connects and then waits for
    // an answer that never comes. If any step fails the port stays 0, which the test checks for.
    SilentListener()
    {
        // Close-on-exec keeps the socket out of child processes such as the broker, which could
        // otherwise hold the port open.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 16) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentListener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    quint16 Port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

// The module in this process beside a fake program, on the real clock, with short ticks.
class ModuleTest : public ::testing::Test
{
protected:
    // No port is set here, so each test names one in the address or in ZEQ_MQTT_PORT, and TearDown
    // clears the variable.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        exe_ = dir_.filePath(QStringLiteral("ZEQWardexSvc"));
        logFolder_ = dir_.filePath(QStringLiteral("Log"));
        TRegisterLog::i().SetProperties(nullptr, logFolder_, QStringLiteral("ZEQWardexSvc"), 30);
        settings_.Senha = QStringLiteral("s3gr3d0X9");
        // Must stay above ReconnectMs below: with ticks 200 ms apart and a limit of 150 ms, an
        // unanswered connection is replaced at the next tick.
        settings_.Timings.PingTimerMs = 200;
        settings_.Timings.ReconnectMs = 150; // never pinged: a fresh client every tick
    }
    // The module ends first, as it still uses the log and the environment that are taken away
    // after it.
    void TearDown() override
    {
        dm_.reset();
        TRegisterLog::myFree();
        qunsetenv("ZEQ_MQTT_PORT");
        qunsetenv("ZEQ_SYSTEMCTL");
        // Null means that the test never replaced the variable, so there is nothing to put back.
        if (!savedPath_.isNull())
            qputenv("PATH", savedPath_);
        if (!savedTmp_.isNull())
            qputenv("TMPDIR", savedTmp_);
    }
    // The assertion ends only this helper when it fails, not the test that called it.
    void Ini(const QString& endereco, const QString& chave = QStringLiteral("1"))
    {
        ASSERT_TRUE(WriteText(exe_ + QStringLiteral(".ini"),
                              QStringLiteral("[ZEQWARDEX]\r\nENDERECO=%1\r\nCHAVE=%2\r\n").arg(endereco, chave).toUtf8()));
    }
    // Started, with the ping request old enough for the next tick to connect.
    void Start()
    {
        // Starts the case with an empty log, so lines counted later belong to it alone. The name
        // follows today's date, as this fixture runs on the real clock.
        QFile::remove(QDir(logFolder_).filePath(QStringLiteral("ZEQWardexSvc_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log")));
        dm_ = std::make_unique<Tdm>(nullptr, exe_, settings_);
        ASSERT_TRUE(dm_->IniciarModulo()) << Dump();
        // Comes after IniciarModulo, which sets both times to now. The two are equal, so no ping
        // is outstanding and the tick connects instead of restarting.
        const TDateTime old = Now() - 3600000 / MSecsPerDay;
        dm_->SetPingTimes(old, old);
    }
    QStringList Log() const { return FolderLogTexts(logFolder_); }
    std::string Dump() const { return Log().join(u'\n').toStdString(); }
    // Counts whole lines equal to the text, not lines that contain it, and returns false when the
    // time runs out.
    bool WaitCount(const QString& line, int count)
    {
        return ProcessEventsUntil([&] { return Log().count(line) >= count; }, kWaitMs);
    }

    QTemporaryDir dir_;
    QString exe_, logFolder_;
    QByteArray savedPath_, savedTmp_;
    TWardexSettings settings_;
    std::unique_ptr<Tdm> dm_;
};

// After "Não conectado!" (or the rejection) one line says why, and only when the reason changes.
TEST_F(ModuleTest, AFailedConnectionSaysWhyOnceUntilTheReasonChanges)
{
    SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    // The broker knows the module's user but with another password, so the login fails on the
    // password alone.
    TMosquittoBroker::Options locked;
    locked.allowAnonymous = false;
    locked.users = {{QStringLiteral("zeq_mensageria"), QStringLiteral("outra-senha")}};
    TMosquittoBroker broker(locked);
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    // Nothing listens on this port, so a connection is refused at once, unlike the silent
    // listener's.
    const quint16 refused = testsupport::FreeLoopbackPort();

    struct Case
    {
        const char* name;
        QString endereco;
        QString failure; // the status line
        // Only a prefix, because the rest can vary, such as the time after "não respondeu em".
        QString reason;  // a prefix of the reason line
    };
    // One case for each way to fail: refused, connected but silent, name not found, login
    // rejected. Names under .invalid are reserved never to resolve, so that case needs no network.
    const Case cases[] = {
        {"refused", QStringLiteral("127.0.0.1:%1").arg(refused), QStringLiteral("Não conectado!"),
         QStringLiteral("Motivo: conexão recusada por 127.0.0.1:%1").arg(refused)},
        {"no answer", QStringLiteral("127.0.0.1:%1").arg(silent.Port()), QStringLiteral("Não conectado!"),
         QStringLiteral("Motivo: 127.0.0.1:%1 não respondeu em ").arg(silent.Port())},
        {"not resolved", QStringLiteral("nao-existe.invalid"), QStringLiteral("Não conectado!"),
         QStringLiteral("Motivo: endereço \"nao-existe.invalid\" não encontrado")},
        {"login refused", QStringLiteral("127.0.0.1:%1").arg(broker.Port()), QStringLiteral("Rejeitado: ClientNotAuthorized!"),
         QStringLiteral("Motivo: login recusado por 127.0.0.1:%1").arg(broker.Port())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ini(c.endereco);
        Start();
        // Three failures come from repeated attempts with the same cause. Waiting for them is what
        // gives the single reason line below its meaning.
        ASSERT_TRUE(WaitCount(c.failure, 3)) << Dump();
        const QStringList log = Log();
        const QStringList reasons = log.filter(QRegularExpression(QStringLiteral("^Motivo: ")));
        ASSERT_EQ(reasons.size(), 1) << Dump();
        EXPECT_TRUE(reasons.first().startsWith(c.reason)) << reasons.first().toStdString();
        EXPECT_TRUE(InOrder(log, {QStringLiteral("Conectando..."), c.failure, QStringLiteral("Motivo: ")})) << Dump();
        // indexOf finds the first occurrence, so the reason must follow the very first failure and
        // not a later one.
        EXPECT_EQ(log.indexOf(c.failure) + 1, log.indexOf(reasons.first())) << "right after the failure";
        EXPECT_FALSE(log.join(u'\n').contains(settings_.Senha));
        // Stops the ticks before the next case rewrites the ini and removes the log.
        dm_.reset();
    }
}

// Password, user and address travel apart: a password with ":" and an address with its own
// port (which wins over ZEQ_MQTT_PORT), over IPv4 and IPv6.
TEST_F(ModuleTest, APasswordWithAColonAndAnAddressWithItsPortReachTheBroker)
{
    // In a joined address:user:password text this colon would split the password in two. It must
    // be set before Start(), which passes settings_ on.
    settings_.Senha = QStringLiteral("abc:12345");
    const quint16 port6 = testsupport::FreeLoopbackPort();
    TMosquittoBroker::Options o;
    o.allowAnonymous = false;
    o.users = {{QStringLiteral("zeq_mensageria"), settings_.Senha}};
    // A second listener for IPv6, with the same login rules as the main one.
    o.extraConfig = {QStringLiteral("listener %1 ::1").arg(port6)};
    TMosquittoBroker broker(o);
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();

    // In the first case the environment names a port where nobody listens, so only the address's
    // own port can connect. The second needs brackets to tell the port from the IPv6 address and
    // has no variable set. In the third the bare ::1 carries no port, so the variable must supply
    // it.
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("127.0.0.1:%1").arg(broker.Port()), QByteArray::number(testsupport::FreeLoopbackPort())},
        {QStringLiteral("[::1]:%1").arg(port6), QByteArray()},
        {QStringLiteral("::1"), QByteArray::number(port6)},
    };
    for (const auto& [endereco, envPort] : cases) {
        SCOPED_TRACE(endereco.toStdString());
        // A null value removes the variable, so the port of the previous case cannot help this
        // one.
        if (envPort.isNull())
            qunsetenv("ZEQ_MQTT_PORT");
        else
            qputenv("ZEQ_MQTT_PORT", envPort);
        Ini(endereco);
        Start();
        // The broker's own log goes into the failure text, since a refused login is explained
        // there.
        ASSERT_TRUE(WaitCount(QStringLiteral("Conectado!"), 1)) << Dump() << broker.Log().toStdString();
        EXPECT_FALSE(Log().join(u'\n').contains(QStringLiteral("Rejeitado")));
        dm_.reset();
    }
}

// A systemctl that fails during a restart: its status and message reach the log. A stand-in
// perl on PATH keeps the kill batch from touching any process.
TEST_F(ModuleTest, AFailingSystemctlDuringARestartIsLoggedWithItsStatusAndMessage)
{
    const QString bin = dir_.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString calls = dir_.filePath(QStringLiteral("perl.log"));
    ASSERT_TRUE(WriteText(bin + QStringLiteral("/perl"), QStringLiteral("#!/bin/sh\necho called >> '%1'\n").arg(calls).toUtf8()));
    const QString systemctl = bin + QStringLiteral("/systemctl");
    // The second argument is the service's name. Only ZEQRouterSvc fails, with a message on
    // standard error and status 5; for any other service the script falls through and ends with 0.
    ASSERT_TRUE(WriteText(systemctl, "#!/bin/sh\n"
                                     "if [ \"$2\" = ZEQRouterSvc ]; then\n"
                                     "  echo \"Failed to start $2.service: Unit $2.service not found.\" >&2; exit 5\n"
                                     "fi\n"));
    // Both scripts need the execute permission to be run as commands.
    for (const QString& f : {bin + QStringLiteral("/perl"), systemctl})
        QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    savedPath_ = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + savedPath_);
    savedTmp_ = qgetenv("TMPDIR");
    QDir().mkpath(dir_.filePath(QStringLiteral("tmp")));
    // A real, writable folder, because this test needs the batch files to be written and run.
    qputenv("TMPDIR", dir_.filePath(QStringLiteral("tmp")).toUtf8());
    qputenv("ZEQ_SYSTEMCTL", systemctl.toUtf8());
    qputenv("ZEQ_MQTT_PORT", QByteArray::number(testsupport::FreeLoopbackPort()));
    // An hour keeps the module from building clients during the test, so the log holds little
    // besides the restart. The failure limit below, 100 ms, is shorter than the 200 ms tick, so
    // the first tick already finds the ping late.
    settings_.Timings.ReconnectMs = 3600000;
    settings_.Timings.FailureMs = 100;
    Ini(QStringLiteral("127.0.0.1"));
    dm_ = std::make_unique<Tdm>(nullptr, exe_, settings_);
    ASSERT_TRUE(dm_->IniciarModulo());
    // Has to follow the start, which would otherwise set both times to now and leave no ping
    // outstanding.
    dm_->SetPingTimes(Now(), Now() - 1000 / MSecsPerDay); // a ping outstanding

    const QString expected = QStringLiteral("Erro: \"StartService.bat\" terminou com status 5: Failed to start "
                                            "ZEQRouterSvc.service: Unit ZEQRouterSvc.service not found.");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().contains(expected); }, kWaitMs)) << Dump();
    EXPECT_TRUE(InOrder(Log(), {QStringLiteral("Ping Failed..."), QStringLiteral("Resetando serviços..."), expected}));
    // The kill leaves a file and not a log line, so it gets a wait of its own.
    EXPECT_TRUE(ProcessEventsUntil([&] { return QFileInfo::exists(calls); }, kWaitMs)) << "the kill ran, as the stand-in";
    // Stops the ticks, so no restart can begin while the script is being replaced and the errors
    // are counted.
    dm_->PararModulo();

    // Both starting: nothing more is said once the start batch has ended.
    ASSERT_TRUE(WriteText(systemctl, "#!/bin/sh\nexit 0\n"));
    // The log is not cleared between the two restarts, so the second is judged by this number
    // staying the same.
    const qsizetype errors = Log().filter(QStringLiteral("Erro")).size();
    ASSERT_TRUE(dm_->IniciarModulo());
    dm_->SetPingTimes(Now(), Now() - 1000 / MSecsPerDay);
    // The first restart's line is still in the log, so the second one brings the count to two.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().count(QStringLiteral("Resetando serviços...")) >= 2; }, kWaitMs));
    // The batches run as child processes of the module. An error would be logged only once one has
    // ended, so the count is compared after all have stopped. An empty list also passes, for
    // processes already removed.
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            const auto runs = dm_->findChildren<QProcess*>();
            return std::all_of(runs.begin(), runs.end(), [](QProcess* p) { return p->state() == QProcess::NotRunning; });
        },
        kWaitMs));
    EXPECT_EQ(Log().filter(QStringLiteral("Erro")).size(), errors) << Dump();
}

// The real program in service mode, told each bad setting: it says why, in the log and on its
// standard error (the journal), and ends with a failure.
class BadSettingsProgramTest : public ::testing::Test
{
protected:
    // The program looks for its ini and log beside itself, so a copy in the temp folder keeps the
    // test's files out of the build folder.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        const QString built = QStringLiteral(ZEQ_BINARY_DIR "/service/ZEQWardexSvc");
        ASSERT_TRUE(QFileInfo::exists(built)) << built.toStdString();
        QDir().mkpath(dir_.filePath(QStringLiteral("bin")));
        QDir().mkpath(dir_.filePath(QStringLiteral("tmp")));
        exe_ = dir_.filePath(QStringLiteral("bin/ZEQWardexSvc"));
        ASSERT_TRUE(QFile::copy(built, exe_));
        logFolder_ = dir_.filePath(QStringLiteral("bin/Log"));
    }
    // Reached with a live process only when a test stopped early. The wait lets it end before its
    // folder is removed.
    void TearDown() override
    {
        if (program_ && program_->state() != QProcess::NotRunning) {
            program_->kill();
            program_->waitForFinished(5000);
        }
    }
    // The child gets a copy of this process's environment with the changes below, and the test's
    // own environment stays as it is.
    void Start(const QString& senha, const QString& port)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEQ_MQTT_PORT"), port);
        env.insert(QStringLiteral("ZEQ_WARDEX_SENHA"), senha);
        // Unscaled, the first client comes a minute after the start, which is longer than kWaitMs.
        // The shorter times let the program connect within the wait.
        env.insert(QStringLiteral("ZEQ_WARDEX_TIME_SCALE"), QStringLiteral("0.05"));
        // A command that does nothing and fails, so a restart cannot touch the machine's real
        // services.
        env.insert(QStringLiteral("ZEQ_SYSTEMCTL"), QStringLiteral("/bin/false"));
        env.insert(QStringLiteral("TMPDIR"), dir_.filePath(QStringLiteral("tmp")));
        // Without these two the program starts as it would under a service manager with no desktop
        // session. The tests then check that no warning about XDG_RUNTIME_DIR appears.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        program_ = std::make_unique<QProcess>();
        program_->setProcessEnvironment(env);
        program_->start(exe_, {});
        ASSERT_TRUE(program_->waitForStarted(5000));
    }
    // The exit status once it ended by itself, -1 when it did not.
    int Finished()
    {
        if (!program_->waitForFinished(kWaitMs))
            return -1;
        // Standard error is collected only here, so checks on stderr_ must come after this call,
        // and an earlier Dump() shows it empty.
        stderr_ += QString::fromUtf8(program_->readAllStandardError());
        // A process ended by a signal gives -2, so a crash cannot pass for an ordinary exit code.
        return program_->exitStatus() == QProcess::NormalExit ? program_->exitCode() : -2;
    }
    QStringList Log() const { return FolderLogTexts(logFolder_); }
    std::string Dump() { return Log().join(u'\n').toStdString() + "\n--- stderr:\n" + stderr_.toStdString(); }

    QTemporaryDir dir_;
    QString exe_, logFolder_, stderr_;
    std::unique_ptr<QProcess> program_;
};

TEST_F(BadSettingsProgramTest, EachBadSettingIsSaidAndTheServiceEndsWithAFailure)
{
    const QString ini = exe_ + QStringLiteral(".ini");
    const QString secao = QStringLiteral(" na seção [ZEQWARDEX] de \"%1\"").arg(ini);
    struct Case
    {
        const char* name;
        QByteArray ini; // null: none; "DIR": a folder in its place
        QString port;
        QString line;
    };
    // Each case has one fault and is otherwise valid, so the expected line can have no other
    // cause. The port out of range comes from the environment, which is why its line names
    // ZEQ_MQTT_PORT and not the ini.
    const Case cases[] = {
        {"no ini", QByteArray(), QStringLiteral("1883"),
         QStringLiteral("Erro de configuração: arquivo de configuração \"%1\": arquivo não encontrado").arg(ini)},
        {"unreadable ini", QByteArray("DIR"), QStringLiteral("1883"),
         QStringLiteral("Erro de configuração: arquivo de configuração \"%1\": é uma pasta, não um arquivo").arg(ini)},
        {"empty address", QByteArray("[ZEQWARDEX]\r\nENDERECO=\r\nCHAVE=1\r\n"), QStringLiteral("1883"),
         QStringLiteral("Erro de configuração: \"ENDERECO\" vazio") + secao},
        {"no key", QByteArray("[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\n"), QStringLiteral("1883"),
         QStringLiteral("Erro de configuração: \"CHAVE\" ausente") + secao},
        {"port out of range", QByteArray("[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\nCHAVE=1\r\n"), QStringLiteral("70000"),
         QStringLiteral("Erro de configuração: ZEQ_MQTT_PORT: porta \"70000\" inválida: deve ser um número de 1 a 65535")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(logFolder_).removeRecursively();
        // The previous case may have left a file or a folder here. The first call removes only a
        // file and the second only an empty folder, so one of them may fail and neither result is
        // checked.
        QFile::remove(ini);
        QDir().rmdir(ini);
        // Finished() appends, so text from the previous case would otherwise satisfy this one.
        stderr_.clear();
        if (c.ini == "DIR") {
            ASSERT_TRUE(QDir().mkdir(ini));
        } else if (!c.ini.isNull()) {
            ASSERT_TRUE(WriteText(ini, c.ini));
        }
        Start(QStringLiteral("s3gr3d0X9"), c.port);
        // The program must end by itself with 1. A timeout gives -1 and a crash -2, so neither is
        // mistaken for the refusal.
        EXPECT_EQ(Finished(), 1) << Dump();
        EXPECT_TRUE(Log().contains(c.line)) << Dump();
        EXPECT_FALSE(Log().contains(QStringLiteral("Iniciado com sucesso!"))) << Dump();
        // Standard error carries the same line as the log, behind the program's name. The newline
        // at the end makes sure that nothing follows the message.
        EXPECT_TRUE(stderr_.contains(QStringLiteral("ZEQWardexSvc: ") + c.line + u'\n')) << Dump();
        EXPECT_FALSE(stderr_.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << "no Qt warning at start";
        EXPECT_EQ(c.ini.isNull(), !QFileInfo::exists(ini)) << "the service writes no ini of its own";
    }
}

TEST_F(BadSettingsProgramTest, WithoutAPasswordItWarnsAndAnOpenBrokerTakesIt)
{
    TMosquittoBroker broker; // anonymous clients welcome
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    ASSERT_TRUE(WriteText(exe_ + QStringLiteral(".ini"), "[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\nCHAVE=1\r\n"));
    // The password variable is set but empty, and the warning expected below treats that as not
    // defined.
    Start(QString(), QString::number(broker.Port()));
    const QString warning = QStringLiteral("Aviso: ZEQ_WARDEX_SENHA não definida: o broker será acessado sem usuário e senha");
    // Waits for the last line of the sequence, so the order check after it sees the complete log.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().contains(QStringLiteral("Conectado!")); }, kWaitMs)) << Dump();
    EXPECT_TRUE(InOrder(Log(), {QStringLiteral("Iniciando serviço..."), warning, QStringLiteral("Iniciado com sucesso!"),
                                QStringLiteral("Conectando..."), QStringLiteral("Conectado!")}))
        << Dump();
    // Sends SIGTERM, which the program must handle: ending in an orderly way gives 0, while being
    // killed by the signal would give -2.
    program_->terminate();
    EXPECT_EQ(Finished(), 0) << Dump();
    // The warning reaches standard error even though the start succeeded. It is checked here
    // because Finished() has just collected that output.
    EXPECT_TRUE(stderr_.contains(QStringLiteral("ZEQWardexSvc: ") + warning)) << Dump();
    EXPECT_FALSE(stderr_.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << Dump();
}

} // namespace

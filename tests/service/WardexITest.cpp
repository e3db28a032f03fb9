#include "messaging/ClientProtocol.h"
#include "service/UDM.h"
#include "service/uRegisterLog.h"
#include "tests/service/WardexTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MosquittoBroker.h"
#include "tests/support/PythonPeer.h"
#include "tests/support/QtPrinters.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>

using namespace wardextest;
using testsupport::MosquittoBroker;
using testsupport::PeerScript;
using testsupport::ProcessEventsFor;
using testsupport::ProcessEventsUntil;
using testsupport::PythonPeer;

namespace {

const QString kSenha = QStringLiteral("Wd7!kq2#Z");

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The router's client table and counters, asked for on its stdin.
QJsonObject RouterState(PythonPeer& router)
{
    if (!router.Command(QStringLiteral("{\"cmd\":\"state\"}")))
        return {};
    const QStringList lines = router.Lines();
    for (qsizetype k = lines.size() - 1; k >= 0; --k)
        if (lines[k].startsWith(QLatin1String("STATE ")))
            return QJsonDocument::fromJson(lines[k].mid(6).toUtf8()).object();
    return {};
}

bool RouterLists(const QJsonObject& state, const QString& nome)
{
    for (const QJsonValue& c : state.value(QStringLiteral("clients")).toArray())
        if (c.toObject().value(QStringLiteral("description")).toObject().value(QStringLiteral("Nome")).toString() == nome)
            return true;
    return false;
}

// A broker that wants the messaging user's password, with the router and a connect server
// for instance, all logged in as that user.
class PeersFixture : public ::testing::Test
{
protected:
    void StartPeers(const QString& instance)
    {
        MosquittoBroker::Options o;
        o.allowAnonymous = false;
        o.users = {{QStringLiteral("zeq_mensageria"), kSenha}};
        broker_ = std::make_unique<MosquittoBroker>(o);
        ASSERT_TRUE(broker_->Start()) << broker_->Error().toStdString();
        const QStringList login{QStringLiteral("--port"), QString::number(broker_->Port()), QStringLiteral("--user"),
                                QStringLiteral("zeq_mensageria"), QStringLiteral("--password"), kSenha};
        router_ = std::make_unique<PythonPeer>(PeerScript(QStringLiteral("router.py")), login);
        ASSERT_TRUE(router_->WaitReady()) << router_->Errors().toStdString();
        connectServer_ = std::make_unique<PythonPeer>(PeerScript(QStringLiteral("connect_server.py")),
                                                      login + QStringList{QStringLiteral("--instance"), instance});
        ASSERT_TRUE(connectServer_->WaitReady()) << connectServer_->Errors().toStdString();
    }
    void TearDown() override
    {
        connectServer_.reset();
        router_.reset();
        broker_.reset();
    }

    std::unique_ptr<MosquittoBroker> broker_;
    std::unique_ptr<PythonPeer> router_;
    std::unique_ptr<PythonPeer> connectServer_;
};

// The module in this process, for the road with an empty access key.
class ModuleRoadTest : public PeersFixture
{
protected:
    void TearDown() override
    {
        dm_.reset();
        TRegisterLog::myFree();
        qunsetenv("ZEQ_MQTT_PORT");
        PeersFixture::TearDown();
    }
    QTemporaryDir dir_;
    std::unique_ptr<Tdm> dm_;
};

TEST_F(ModuleRoadTest, AnEmptyKeyPingsTheInstanceNamedServerqorAndTheAnswerEndsTheClient)
{
    StartPeers(QStringLiteral("_serverqor"));
    qputenv("ZEQ_MQTT_PORT", QByteArray::number(broker_->Port()));
    const QString exe = dir_.filePath(QStringLiteral("ZEQWardexSvc"));
    ASSERT_TRUE(WriteText(exe + QStringLiteral(".ini"), "[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\n"));
    const QString logFolder = dir_.filePath(QStringLiteral("Log"));
    TRegisterLog::i().SetProperties(nullptr, logFolder, QStringLiteral("ZEQWardexSvc"), 30);
    TWardexSettings s;
    s.Senha = kSenha;
    s.Timings = TWardexTimings{}.Scaled(0.05);
    dm_ = std::make_unique<Tdm>(nullptr, exe, s);
    dm_->IniciarModulo();

    ASSERT_TRUE(ProcessEventsUntil([&] { return FolderLogTexts(logFolder).contains(QStringLiteral("Desconectado!")); }, 20000))
        << FolderLogTexts(logFolder).join(u'\n').toStdString() << connectServer_->Errors().toStdString();
    EXPECT_TRUE(InOrder(FolderLogTexts(logFolder),
                        {QStringLiteral("Iniciado com sucesso!"), QStringLiteral("Conectando..."), QStringLiteral("Conectado!"),
                         QStringLiteral("Solicitando Ping..."), QStringLiteral("Ping concluido em: "),
                         QStringLiteral("Desconectado!")}))
        << FolderLogTexts(logFolder).join(u'\n').toStdString();
    EXPECT_TRUE(connectServer_->WaitForLine(QStringLiteral("PING "), 1000));
    EXPECT_GE(dm_->PingResponse(), dm_->PingRequest());
    EXPECT_FALSE(dm_->Client()->Connected());
    EXPECT_FALSE(FolderLogTexts(logFolder).join(u'\n').contains(kSenha));
}

// The real program in service mode, in a folder of its own.
class ProgramTest : public PeersFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        const QString built = QStringLiteral(ZEQ_BINARY_DIR "/service/ZEQWardexSvc");
        ASSERT_TRUE(QFileInfo::exists(built)) << built.toStdString();
        QDir().mkpath(dir_.filePath(QStringLiteral("bin")));
        QDir().mkpath(dir_.filePath(QStringLiteral("tmp")));
        QDir().mkpath(dir_.filePath(QStringLiteral("units")));
        exe_ = dir_.filePath(QStringLiteral("bin/ZEQWardexSvc"));
        ASSERT_TRUE(QFile::copy(built, exe_));
        logFolder_ = dir_.filePath(QStringLiteral("bin/Log"));
        calls_ = dir_.filePath(QStringLiteral("systemctl.log"));
        systemctl_ = dir_.filePath(QStringLiteral("systemctl"));
        ASSERT_TRUE(WriteText(systemctl_, QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n").arg(calls_).toUtf8()));
        QFile::setPermissions(systemctl_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void TearDown() override
    {
        if (program_ && program_->state() != QProcess::NotRunning) {
            program_->kill();
            program_->waitForFinished(5000);
        }
        if (dummy_) {
            dummy_->kill();
            dummy_->waitForFinished(5000);
        }
        PeersFixture::TearDown();
    }
    void Start(const QStringList& args, const QString& senha, double scale, quint16 port)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEQ_MQTT_PORT"), QString::number(port));
        env.insert(QStringLiteral("ZEQ_WARDEX_SENHA"), senha);
        env.insert(QStringLiteral("ZEQ_WARDEX_TIME_SCALE"), QString::number(scale));
        env.insert(QStringLiteral("ZEQ_SYSTEMCTL"), systemctl_);
        env.insert(QStringLiteral("ZEQ_SYSTEMD_UNIT_DIR"), dir_.filePath(QStringLiteral("units")));
        env.insert(QStringLiteral("TMPDIR"), dir_.filePath(QStringLiteral("tmp")));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program_ = std::make_unique<QProcess>();
        program_->setProcessEnvironment(env);
        program_->setProcessChannelMode(QProcess::MergedChannels);
        program_->start(exe_, args);
        ASSERT_TRUE(program_->waitForStarted(5000));
    }
    QStringList Log() const { return FolderLogTexts(logFolder_); }
    bool WaitLog(const QString& text, int ms)
    {
        return ProcessEventsUntil(
            [&] {
                for (const QString& l : Log())
                    if (l.startsWith(text))
                        return true;
                return false;
            },
            ms);
    }
    int Stop()
    {
        program_->terminate();
        if (!program_->waitForFinished(15000))
            return -1;
        return program_->exitStatus() == QProcess::NormalExit ? program_->exitCode() : -2;
    }
    std::string Output() const { return program_ ? program_->readAll().toStdString() : std::string(); }
    std::string Dump() { return Log().join(u'\n').toStdString() + "\n--- output:\n" + Output(); }

    QTemporaryDir dir_;
    QString exe_, logFolder_, calls_, systemctl_;
    std::unique_ptr<QProcess> program_;
    std::unique_ptr<QProcess> dummy_;
};

TEST_F(ProgramTest, PingsThenRestartsTheServicesWhenTheConnectServerDiesAndStopsOnSigterm)
{
    StartPeers(QStringLiteral("123.456.789_serverqor"));
    ASSERT_TRUE(WriteText(exe_ + QStringLiteral(".ini"), "[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\nCHAVE=123.456.789\r\n"));
    const QString dummyPath = dir_.filePath(QStringLiteral("ZEQConnectServerDummy"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), dummyPath));
    dummy_ = std::make_unique<QProcess>();
    dummy_->start(dummyPath, {QStringLiteral("120")});
    ASSERT_TRUE(dummy_->waitForStarted(5000));

    Start({}, kSenha, 0.1, broker_->Port());
    ASSERT_TRUE(WaitLog(QStringLiteral("Desconectado!"), 20000)) << Dump();
    EXPECT_TRUE(InOrder(Log(), {QStringLiteral("Iniciando serviço..."), QStringLiteral("Iniciado com sucesso!"),
                                QStringLiteral("Conectado!"), QStringLiteral("Solicitando Ping..."),
                                QStringLiteral("Ping concluido em: "), QStringLiteral("Desconectado!")}))
        << Dump();
    EXPECT_TRUE(connectServer_->WaitForLine(QStringLiteral("PONG "), 1000));
    // The client closed its connection without DISCONNECT: the router got its will.
    const QJsonObject state = RouterState(*router_);
    EXPECT_GE(state.value(QStringLiteral("counts")).toObject().value(QStringLiteral("del")).toInt(), 1);
    EXPECT_FALSE(RouterLists(state, QStringLiteral("ZEQWARDEX")));
    EXPECT_EQ(dummy_->state(), QProcess::Running);

    // The connect server leaves without a will: the router still routes to it, nobody answers.
    connectServer_->Stop();
    ASSERT_TRUE(WaitLog(QStringLiteral("Ping Failed..."), 20000)) << Dump();
    EXPECT_TRUE(InOrder(Log(), {QStringLiteral("Ping concluido em: "), QStringLiteral("Solicitando Ping..."),
                                QStringLiteral("Ping Failed..."), QStringLiteral("Resetando serviços...")}))
        << Dump();
    EXPECT_TRUE(dummy_->waitForFinished(10000)) << "the kill batch ended the ZEQConnectServer* process";
    EXPECT_TRUE(ProcessEventsUntil([&] { return ReadText(calls_).count(u'\n') >= 2; }, 10000));
    EXPECT_EQ(ReadText(calls_), QStringLiteral("start ZEQConnectServerSvc\nstart ZEQRouterSvc\n"));
    EXPECT_EQ(router_->Lines().filter(QStringLiteral("READY")).size(), 1) << "the router itself was left alone";

    EXPECT_EQ(Stop(), 0) << Dump();
    EXPECT_EQ(Log().last(), QStringLiteral("Parando serviço...")) << Dump();
    const QString all = Log().join(u'\n') + QString::fromStdString(Output());
    EXPECT_FALSE(all.contains(kSenha)) << "the password never reaches the log or the output";
    EXPECT_FALSE(all.contains(QStringLiteral("Erro"))) << Dump();
}

// This broker (Mosquitto 2.0 under MQTT 3.1.1) refuses a wrong password with CONNACK 5,
// "not authorized", rather than 4, "bad user name or password".
TEST_F(ProgramTest, AWrongPasswordIsRejectedAndRetriedWithAFreshClient)
{
    StartPeers(QStringLiteral("000.000.000_serverqor"));
    ASSERT_TRUE(WriteText(exe_ + QStringLiteral(".ini"), "[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\n"));
    Start({}, QStringLiteral("errada123"), 0.05, broker_->Port());
    ASSERT_TRUE(WaitLog(QStringLiteral("Rejeitado: "), 20000)) << Dump();
    const QStringList rejected = Log().filter(QStringLiteral("Rejeitado: "));
    EXPECT_EQ(rejected.first(), QStringLiteral("Rejeitado: ClientNotAuthorized!")) << Dump();
    EXPECT_TRUE(ProcessEventsUntil([&] { return Log().filter(QStringLiteral("Rejeitado: ")).size() >= 2; }, 10000));
    EXPECT_FALSE(Log().contains(QStringLiteral("Conectado!")));
    EXPECT_EQ(Stop(), 0) << Dump();
    EXPECT_FALSE(Log().join(u'\n').contains(QStringLiteral("errada123")));
}

TEST_F(ProgramTest, WithoutIniOrBrokerItKeepsTryingAndSigintEndsIt)
{
    Start({}, QString(), 0.05, testsupport::FreeLoopbackPort());
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().filter(QStringLiteral("Não conectado!")).size() >= 2; }, 20000))
        << Dump();
    EXPECT_FALSE(Log().contains(QStringLiteral("Ping Failed...")));
    ::kill(static_cast<pid_t>(program_->processId()), SIGINT);
    ASSERT_TRUE(program_->waitForFinished(15000));
    EXPECT_EQ(program_->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_->exitCode(), 0);
    EXPECT_EQ(Log().last(), QStringLiteral("Parando serviço...")) << Dump();
    EXPECT_FALSE(QFileInfo::exists(exe_ + QStringLiteral(".ini"))) << "the service writes no ini of its own";
}

TEST_F(ProgramTest, TheWindowWithoutADisplaySaysSoAndEnds)
{
    Start({QStringLiteral("logtela"), QStringLiteral("CFG")}, QString(), 1, 1883);
    ASSERT_TRUE(program_->waitForFinished(15000));
    EXPECT_EQ(program_->exitCode(), 1);
    EXPECT_NE(Output().find("needs a display"), std::string::npos);
}

TEST_F(ProgramTest, InstallAndUninstallRegisterTheSystemdUnit)
{
    Start({QStringLiteral("/install")}, QString(), 1, 1883);
    ASSERT_TRUE(program_->waitForFinished(15000));
    EXPECT_EQ(program_->exitCode(), 0) << Output();
    const QString unit = ReadText(dir_.filePath(QStringLiteral("units/ZEQWardexSvc.service")));
    EXPECT_TRUE(unit.contains(QStringLiteral("\nDescription=ZEQ Wardex Svc\n"))) << unit.toStdString();
    EXPECT_TRUE(unit.contains(QStringLiteral("\nExecStart=\"") + exe_ + QStringLiteral("\"\n"))) << unit.toStdString();
    EXPECT_TRUE(unit.contains(QStringLiteral("\nEnvironmentFile=-") + exe_ + QStringLiteral(".env\n")))
        << unit.toStdString();
    EXPECT_EQ(ReadText(calls_), QStringLiteral("daemon-reload\nenable ZEQWardexSvc.service\n"));
    EXPECT_TRUE(Log().isEmpty()) << "installing does not start the watchdog";

    Start({QStringLiteral("/uninstall")}, QString(), 1, 1883);
    ASSERT_TRUE(program_->waitForFinished(15000));
    EXPECT_EQ(program_->exitCode(), 0) << Output();
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("units/ZEQWardexSvc.service"))));
    EXPECT_TRUE(ReadText(calls_).endsWith(
        QStringLiteral("disable ZEQWardexSvc.service\nstop ZEQWardexSvc.service\ndaemon-reload\n")));

    // Removing what is not there fails with a message.
    Start({QStringLiteral("/uninstall")}, QString(), 1, 1883);
    ASSERT_TRUE(program_->waitForFinished(15000));
    EXPECT_EQ(program_->exitCode(), 1);
    EXPECT_NE(Output().find("not installed"), std::string::npos);
}

} // namespace

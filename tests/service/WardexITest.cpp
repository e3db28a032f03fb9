// The watchdog against a real broker, the stand-in router and connect server: the module
// in this process and the program itself, with the broker run from the deployment config.
#include "messaging/ClientProtocol.h"
#include "service/UDM.h"
#include "service/uRegisterLog.h"
#include "tests/service/WardexTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MosquittoBroker.h"
#include "tests/support/PythonPeer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RawPublisher.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>

using namespace wardextest;
using testsupport::TMosquittoBroker;
using testsupport::PeerScript;
using testsupport::ProcessEventsFor;
using testsupport::ProcessEventsUntil;
using testsupport::TPythonPeer;
using testsupport::TRawPublisher;

namespace {

// Puts the watchdog on a live messaging road and follows one ping from request to answer, failure
// or restart. PeersFixture starts the broker, the router and the connect server in that order,
// since the later ones log in to the broker. ModuleRoadTest runs Tdm in this process, where its
// times, ping ID and client can be read and influenced; ProgramTest runs a copy of the built
// program and sees only its log, output, exit code and the calls to a recording systemctl. Ini
// files give address and key, while environment variables give port, password and paths. Waiting
// goes through ProcessEventsUntil, so the in-process module keeps working meanwhile.
const QString kSenha = QStringLiteral("Wd7!kq2#Z");
const QString kDeployConfig = QStringLiteral(ZEQ_SOURCE_DIR "/service/deploy/mosquitto-zeq.conf");
// Bounds for what a loaded machine does slowly (Python peers starting, a ping's round trip).
constexpr int kPeerStartMs = 30000;
// An upper bound, not a delay: the waits end as soon as their condition holds, so a generous value
// costs time only when something fails.
constexpr int kRoadMs = 40000;

// Gives an empty text when the file does not exist, which is how the record of systemctl calls
// looks before the first call.
QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The router's client table and counters, asked for on its stdin.
QJsonObject RouterState(TPythonPeer& router)
{
    if (!router.Command(QStringLiteral("{\"cmd\":\"state\"}")))
        return {};
    const QStringList lines = router.Lines();
    // Goes from the newest line back, because earlier queries have left their own STATE lines in
    // the output.
    for (qsizetype k = lines.size() - 1; k >= 0; --k)
        if (lines[k].startsWith(QLatin1String("STATE ")))
            return QJsonDocument::fromJson(lines[k].mid(6).toUtf8()).object();
    // An empty object reads as zero counts and no clients, so a caller that polls simply asks
    // again.
    return {};
}

// Looks for a client by description.Nome. Missing fields turn into empty values on the way, so an
// incomplete entry just does not match.
bool RouterLists(const QJsonObject& state, const QString& nome)
{
    for (const QJsonValue& c : state.value(QStringLiteral("clients")).toArray())
        if (c.toObject().value(QStringLiteral("description")).toObject().value(QStringLiteral("Nome")).toString() == nome)
            return true;
    return false;
}

// Has the router publish msg on the topic its messages to session go out on.
bool RouterSends(TPythonPeer& router, const QString& session, TProtMsg msg)
{
    // msg is a copy, so the caller's message keeps its own Controle and can be reused for another
    // send.
    msg.Controle = QStringLiteral("SFIM:0");
    const QJsonObject cmd{{QStringLiteral("cmd"), QStringLiteral("publish")},
                          {QStringLiteral("topic"), QStringLiteral("/MSG/ROUTER/") + session},
                          {QStringLiteral("payload"), msg.ToText()}};
    // Compact JSON has no line breaks, which keeps the command on a single line of the router's
    // stdin.
    return router.Command(QString::fromUtf8(QJsonDocument(cmd).toJson(QJsonDocument::Compact)));
}

// A broker run from the deployment config (on a free loopback port, with a password file
// for the messaging user made here), with the router and a connect server for instance,
// all logged in as that user.
class PeersFixture : public ::testing::Test
{
protected:
    // Called by the tests rather than from SetUp, because the instance name differs between them
    // and some tests run without peers.
    void StartPeers(const QString& instance, const QStringList& connectServerArgs = {})
    {
        TMosquittoBroker::Options o;
        o.configFile = kDeployConfig;
        o.users = {{QStringLiteral("zeq_mensageria"), kSenha}};
        broker_ = std::make_unique<TMosquittoBroker>(o);
        ASSERT_TRUE(broker_->Start()) << broker_->Error().toStdString();
        // Built after the broker has started, when its port is known.
        const QStringList login{QStringLiteral("--port"), QString::number(broker_->Port()), QStringLiteral("--user"),
                                QStringLiteral("zeq_mensageria"), QStringLiteral("--password"), kSenha};
        router_ = std::make_unique<TPythonPeer>(PeerScript(QStringLiteral("router.py")), login);
        // The connect server is started only once the router reports ready, so there is somebody
        // to register it.
        ASSERT_TRUE(router_->WaitReady(kPeerStartMs)) << router_->Errors().toStdString();
        connectServer_ = std::make_unique<TPythonPeer>(
            PeerScript(QStringLiteral("connect_server.py")),
            login + QStringList{QStringLiteral("--instance"), instance} + connectServerArgs);
        ASSERT_TRUE(connectServer_->WaitReady(kPeerStartMs)) << connectServer_->Errors().toStdString();
    }
    // Takes things down in the reverse of the starting order, so the peers are gone before the
    // broker they are connected to.
    void TearDown() override
    {
        connectServer_.reset();
        router_.reset();
        broker_.reset();
    }

    std::unique_ptr<TMosquittoBroker> broker_;
    std::unique_ptr<TPythonPeer> router_;
    std::unique_ptr<TPythonPeer> connectServer_;
};

// mosquitto_pub's exit status for one message: 0 when the broker took the login.
int PublishAs(quint16 port, const QStringList& login)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/mosquitto_pub"),
            QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                        QStringLiteral("-t"), QStringLiteral("/TEST/door"), QStringLiteral("-m"), QStringLiteral("x")}
                + login);
    // A publisher that hangs or cannot be started gives -1 and a crashed one -2. Both are below
    // zero, so the test for a refusal, which asks for more than 0, does not take them for one.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

TEST(DeploymentConfig, KeepsTheDoorShutToAnyoneWithoutTheLogin)
{
    // As written: no anonymous clients, a password file, every listener on one address.
    const QStringList lines = ReadText(kDeployConfig).split(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("allow_anonymous false")));
    // Exactly one password file, given by an absolute path, so it does not depend on the folder
    // the broker is started in.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^password_file /\\S+$"))).size(), 1);
    const QStringList listeners = lines.filter(QRegularExpression(QStringLiteral("^listener ")));
    EXPECT_FALSE(listeners.isEmpty());
    for (const QString& l : listeners)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^listener \\d+ \\S+$")).match(l).hasMatch()) << l.toStdString();

    // As run: only the login gets in.
    TMosquittoBroker::Options o;
    o.configFile = kDeployConfig;
    o.users = {{QStringLiteral("zeq_mensageria"), kSenha}};
    TMosquittoBroker broker(o);
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    const QString user = QStringLiteral("zeq_mensageria");
    // The wrong password differs from the right one only in the case of its last letter, so a
    // comparison that ignored case would be noticed.
    const std::pair<const char*, QStringList> refused[] = {
        {"anonymous", {}},
        {"wrong password", {QStringLiteral("-u"), user, QStringLiteral("-P"), QStringLiteral("Wd7!kq2#z")}},
        {"no password", {QStringLiteral("-u"), user}},
        {"unknown user", {QStringLiteral("-u"), QStringLiteral("zeq_outro"), QStringLiteral("-P"), kSenha}},
    };
    for (const auto& [name, login] : refused)
        EXPECT_GT(PublishAs(broker.Port(), login), 0) << name;
    // The counterpart to the refusals: without it a broker that turned everybody away would pass
    // the test too.
    EXPECT_EQ(PublishAs(broker.Port(), {QStringLiteral("-u"), user, QStringLiteral("-P"), kSenha}), 0)
        << broker.Log().toStdString();
}

// Real time moved forward on demand, for the client's once-a-minute self-ping.
class ShiftedClock
{
public:
    // base_ is read from the real clock before SetClock replaces it. The new clock then adds the
    // time run since, from a monotonic timer; calling Now() inside the function would end up in
    // the function itself.
    ShiftedClock() : base_(Now())
    {
        elapsed_.start();
        SetClock([this] { return base_ + elapsed_.elapsed() / MSecsPerDay + offset_.load(); });
    }
    // The installed function holds a pointer to this object, so it has to be taken out before the
    // object is gone.
    ~ShiftedClock() { SetClock(nullptr); }
    // Times are counted in days, so milliseconds are divided by MSecsPerDay: a jump of 61000 adds
    // about 0.0007. Reading and writing are two separate steps, which suits a single thread doing
    // the jumping.
    void Jump(double ms) { offset_ = offset_ + ms / MSecsPerDay; }

private:
    const TDateTime base_;
    QElapsedTimer elapsed_;
    std::atomic<TDateTime> offset_{0};
};

// The module in this process, on the road to the connect server.
class ModuleRoadTest : public PeersFixture
{
protected:
    // The module goes before the clock it reads and before the broker it talks to. The variables
    // are cleared because they belong to the process and would otherwise reach the next test.
    void TearDown() override
    {
        dm_.reset();
        clock_.reset();
        TRegisterLog::myFree();
        qunsetenv("ZEQ_MQTT_PORT");
        qunsetenv("ZEQ_SYSTEMCTL");
        PeersFixture::TearDown();
    }
    QTemporaryDir dir_;
    std::optional<ShiftedClock> clock_; // outlives the module
    std::unique_ptr<Tdm> dm_;
};

TEST_F(ModuleRoadTest, TheKeyNamesTheInstancePingedAndTheAnswerEndsTheClient)
{
    // The instance is the ini's key followed by "_serverqor", so CHAVE=5 has to lead the ping to
    // this server.
    StartPeers(QStringLiteral("5_serverqor"));
    // The broker runs on a free port, and the ini below holds only the address; this variable
    // supplies the port before the module is built.
    qputenv("ZEQ_MQTT_PORT", QByteArray::number(broker_->Port()));
    const QString exe = dir_.filePath(QStringLiteral("ZEQWardexSvc"));
    ASSERT_TRUE(WriteText(exe + QStringLiteral(".ini"), "[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\nCHAVE=5\r\n"));
    const QString logFolder = dir_.filePath(QStringLiteral("Log"));
    TRegisterLog::i().SetProperties(nullptr, logFolder, QStringLiteral("ZEQWardexSvc"), 30);
    TWardexSettings s;
    s.Senha = kSenha;
    s.Timings = TWardexTimings{}.Scaled(0.05);
    dm_ = std::make_unique<Tdm>(nullptr, exe, s);
    dm_->IniciarModulo();

    // "Desconectado!" is the last line of a successful round, so once it is in the file the lines
    // checked next are there as well.
    ASSERT_TRUE(ProcessEventsUntil([&] { return FolderLogTexts(logFolder).contains(QStringLiteral("Desconectado!")); }, kRoadMs))
        << FolderLogTexts(logFolder).join(u'\n').toStdString() << connectServer_->Errors().toStdString();
    EXPECT_TRUE(InOrder(FolderLogTexts(logFolder),
                        {QStringLiteral("Iniciado com sucesso!"), QStringLiteral("Conectando..."), QStringLiteral("Conectado!"),
                         QStringLiteral("Solicitando Ping..."), QStringLiteral("Ping concluido em: "),
                         QStringLiteral("Desconectado!")}))
        << FolderLogTexts(logFolder).join(u'\n').toStdString();
    // The server prints the ID it received; finding the module's own ID there shows that the ping
    // reached this instance.
    EXPECT_TRUE(connectServer_->WaitForLine(QStringLiteral("PING ") + dm_->PingId(), kRoadMs));
    EXPECT_GE(dm_->PingResponse(), dm_->PingRequest());
    EXPECT_FALSE(dm_->Client()->Connected());
    EXPECT_FALSE(FolderLogTexts(logFolder).join(u'\n').contains(kSenha));
}

// With the connect server silent, neither the client's own self-ping answer nor another
// client's "ping.result" may pass for its answer: only the one carrying the ping's ID does.
TEST_F(ModuleRoadTest, OnlyTheAnswerCarryingItsPingsIdCounts)
{
    // With this option the server prints the pings it gets but does not answer them, so an answer
    // seen by the module must have come from elsewhere.
    StartPeers(QStringLiteral("7_serverqor"), {QStringLiteral("--no-answer")});
    qputenv("ZEQ_MQTT_PORT", QByteArray::number(broker_->Port()));
    const QString exe = dir_.filePath(QStringLiteral("ZEQWardexSvc"));
    ASSERT_TRUE(WriteText(exe + QStringLiteral(".ini"), "[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\nCHAVE=7\r\n"));
    const QString logFolder = dir_.filePath(QStringLiteral("Log"));
    TRegisterLog::i().SetProperties(nullptr, logFolder, QStringLiteral("ZEQWardexSvc"), 30);
    auto log = [&] { return FolderLogTexts(logFolder); };
    // Installed before the module is built, so the module sees one continuous time and the jump
    // further down is the only step in it.
    clock_.emplace();
    TWardexSettings s;
    s.Senha = kSenha;
    s.Timings.PingTimerMs = 100;
    s.Timings.FailureMs = s.Timings.ReconnectMs = 3600000; // one client, no restart: the module only listens
    dm_ = std::make_unique<Tdm>(nullptr, exe, s);
    dm_->IniciarModulo();
    // 7200000 ms is two hours, twice the one hour set for reconnecting above, so the first
    // connection is already due instead of an hour away.
    dm_->SetPingTimes(Now() - 7200000 / MSecsPerDay, Now() - 7200000 / MSecsPerDay); // the next tick connects

    ASSERT_TRUE(ProcessEventsUntil([&] { return !dm_->PingId().isEmpty(); }, kRoadMs)) << log().join(u'\n').toStdString();
    const QString ping = dm_->PingId();
    // Shows that the ping was delivered and is really waiting for an answer, not still under way.
    ASSERT_TRUE(connectServer_->WaitForLine(QStringLiteral("PING ") + ping, kRoadMs)) << "the connect server got it";
    TClientProtocol* client = dm_->Client();
    const QString session = client->SessionID();
    std::vector<TProtMsg> arrived; // OnReciveMsg2 runs right after the module's handler
    client->SetOnReciveMsg2([&](TClientProtocol*, const TProtMsg& m) { arrived.push_back(m); });
    // Waits until some message received so far meets the condition. Earlier ones stay in the list,
    // so conditions have to be narrow enough not to match them.
    auto arrivedWith = [&](auto pred) {
        return ProcessEventsUntil([&] { return std::any_of(arrived.begin(), arrived.end(), pred); }, kRoadMs);
    };
    const TDateTime response = dm_->PingResponse();
    // Four signs that the ping is still open: the answer time has not moved, no success is logged,
    // and the client is connected and would reconnect by itself.
    auto untouched = [&] {
        EXPECT_EQ(dm_->PingResponse(), response);
        EXPECT_FALSE(log().join(u'\n').contains(QStringLiteral("Ping concluido"))) << log().join(u'\n').toStdString();
        EXPECT_TRUE(client->AutoReconnect());
        EXPECT_TRUE(client->Connected());
    };

    TProtMsg other = TProtMsg::New();
    // A fresh ID as the sender, so the message comes from neither this session nor the connect
    // server.
    other.IDOrigem = TProtMsg::New().ID;
    other.IDDestino = session;
    other.Tipo = QStringLiteral("sys.router");
    other.Acao = QStringLiteral("ping.result");
    ASSERT_TRUE(RouterSends(*router_, session, other));
    // The message must have arrived before the state is checked; otherwise untouched() would pass
    // merely because nothing had come yet.
    ASSERT_TRUE(arrivedWith([&](const TProtMsg& m) { return m.ID == other.ID; }));
    {
        SCOPED_TRACE("another client's ping.result");
        untouched();
    }

    // A minute later, on its next ping tick, the client pings itself and answers itself.
    clock_->Jump(61000);
    ASSERT_TRUE(arrivedWith([&](const TProtMsg& m) {
        return m.Acao == QLatin1String("ping.result") && m.IDOrigem == session && m.ID != other.ID;
    }));
    {
        SCOPED_TRACE("the client's own self-ping answered");
        untouched();
    }

    // The same message as the refused one apart from its ID, so a different outcome can come only
    // from the ID.
    TProtMsg answer = other;
    answer.ID = ping;
    ASSERT_TRUE(RouterSends(*router_, session, answer));
    ASSERT_TRUE(ProcessEventsUntil([&] { return log().contains(QStringLiteral("Desconectado!")); }, kRoadMs))
        << log().join(u'\n').toStdString();
    EXPECT_TRUE(InOrder(log(), {QStringLiteral("Solicitando Ping..."), QStringLiteral("Ping concluido em: "),
                                QStringLiteral("Desconectado!")}));
    EXPECT_GT(dm_->PingResponse(), response);
    // Automatic reconnecting is switched off, which tells an intended end from a lost connection.
    EXPECT_FALSE(client->AutoReconnect());
}

// An unfriendly client floods the watchdog's session with small whole texts between its ping
// and the connect server's answer, which comes behind all of them and must still be handled
// inside the 30 s the module gives a ping. The flood keeps at most 5,000 texts ahead of what
// the watchdog has handled: past its queue bound the broker drops what waits for a slow
// subscriber, and every text is to reach the watchdog.
TEST_F(ModuleRoadTest, APingAnswerBehindFiftyThousandOtherTextsIsHandledInTime)
{
    constexpr int kFlood = 50000;
    StartPeers(QStringLiteral("9_serverqor"), {QStringLiteral("--no-answer")});
    qputenv("ZEQ_MQTT_PORT", QByteArray::number(broker_->Port()));
    qputenv("ZEQ_SYSTEMCTL", "/bin/true"); // should the ping fail after all, the restart starts nothing
    const QString exe = dir_.filePath(QStringLiteral("ZEQWardexSvc"));
    ASSERT_TRUE(WriteText(exe + QStringLiteral(".ini"), "[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\nCHAVE=9\r\n"));
    const QString logFolder = dir_.filePath(QStringLiteral("Log"));
    TRegisterLog::i().SetProperties(nullptr, logFolder, QStringLiteral("ZEQWardexSvc"), 30);
    auto log = [&] { return FolderLogTexts(logFolder); };
    TWardexSettings s;
    s.Senha = kSenha;
    s.Timings.PingTimerMs = 100;     // the failure check every 100 ms, with the service's 30 s
    s.Timings.ReconnectMs = 3600000; // one client
    // The test's claim depends on this default; if the default changed, the test would stop here
    // instead of checking another limit.
    ASSERT_EQ(s.Timings.FailureMs, 30000);
    dm_ = std::make_unique<Tdm>(nullptr, exe, s);
    dm_->IniciarModulo();
    dm_->SetPingTimes(Now() - 7200000 / MSecsPerDay, Now() - 7200000 / MSecsPerDay); // the next tick connects

    ASSERT_TRUE(ProcessEventsUntil([&] { return !dm_->PingId().isEmpty(); }, kRoadMs)) << log().join(u'\n').toStdString();
    const QString ping = dm_->PingId();
    ASSERT_TRUE(connectServer_->WaitForLine(QStringLiteral("PING ") + ping, kRoadMs));
    TClientProtocol* client = dm_->Client();
    const QString session = client->SessionID();
    // Also the flood's brake: TRawPublisher reads it through o.handled to see how far the watchdog
    // has come.
    std::atomic<int> texts{0};
    // -1 means that the answer has not come; later it holds the number of texts handled before it,
    // which may rightly be 0.
    int textsBeforeAnswer = -1;
    // Counts the flood and, when the answer with this ping's ID arrives, notes the count at that
    // moment. A ping.result with another ID is passed over.
    client->SetOnReciveMsg2([&](TClientProtocol*, const TProtMsg& m) {
        if (m.Tipo == QLatin1String("texto"))
            ++texts;
        else if (m.Acao == QLatin1String("ping.result") && m.ID == ping)
            textsBeforeAnswer = texts;
    });

    const QString flooder = QStringLiteral("FLOOD0000000001");
    std::vector<QByteArray> payloads;
    // The texts are prepared before sending starts, so formatting them does not slow the flood.
    payloads.reserve(kFlood);
    TProtMsg m;
    m.Versao = QStringLiteral("1");
    m.IDOrigem = flooder;
    m.IDDestino = session;
    m.Tipo = QStringLiteral("texto");
    m.Acao = QStringLiteral("aviso");
    for (int i = 0; i < kFlood; ++i) {
        // The number is padded to ten digits, so i = 42 gives TEXTO0000000042 and the IDs differ
        // while having one length.
        m.ID = QStringLiteral("TEXTO%1").arg(i, 10, 10, QLatin1Char('0'));
        m.Mensagem = QStringLiteral("aviso %1").arg(i);
        // The number after SFIM: is the length of the text less one: "aviso 42" has 8 characters
        // and gives SFIM:7.
        m.Controle = QStringLiteral("SFIM:%1").arg(m.Mensagem.size() - 1);
        payloads.push_back(m.ToText().toUtf8());
    }
    {
        TRawPublisher::Options o;
        o.port = broker_->Port();
        o.user = QStringLiteral("zeq_mensageria");
        o.password = kSenha;
        o.handled = &texts;
        o.ahead = 5000;
        o.timeoutMs = kRoadMs;
        // The topic names sender and receiver, matching IDOrigem and IDDestino in the texts. The
        // payloads are moved in and must not be used here afterwards.
        TRawPublisher flood(o, QStringLiteral("/MSG/") + flooder + u'/' + session, std::move(payloads));
        // Processing events is what lets the module handle the texts; without it the count would
        // stand still and the publisher, at most 5,000 ahead, would stop.
        ASSERT_TRUE(ProcessEventsUntil([&] { return flood.Done(); }, kRoadMs)) << texts << " texts handled";
        ASSERT_TRUE(flood.Ok()) << texts << " texts handled";
    }
    // Sent only after the whole flood has been published, so the server's answer joins the queue
    // behind the texts.
    ASSERT_TRUE(connectServer_->Command(QStringLiteral("{\"cmd\":\"answer_held\"}")));

    const TDateTime request = dm_->PingRequest(); // a restart sets it anew
    // Either the answer or a new request ends the wait, so a ping that failed and led to a restart
    // shows up at once rather than after the full bound.
    ASSERT_TRUE(ProcessEventsUntil([&] { return textsBeforeAnswer >= 0 || dm_->PingRequest() != request; }, kRoadMs))
        << texts << " texts handled";
    EXPECT_EQ(textsBeforeAnswer, kFlood) << "every text ahead of the answer was handled, none lost";
    const QStringList lines = log();
    EXPECT_FALSE(lines.contains(QStringLiteral("Ping Failed..."))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(InOrder(lines, {QStringLiteral("Solicitando Ping..."), QStringLiteral("Ping concluido em: ")}))
        << lines.join(u'\n').toStdString();
    // The difference is in days, so it is multiplied back to milliseconds before being compared
    // with the limit.
    EXPECT_LT((dm_->PingResponse() - dm_->PingRequest()) * MSecsPerDay, s.Timings.FailureMs);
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
        // Run as a copy, so that the ini and the Log folder beside it belong to this test and not
        // to the build folder.
        ASSERT_TRUE(QFile::copy(built, exe_));
        logFolder_ = dir_.filePath(QStringLiteral("bin/Log"));
        calls_ = dir_.filePath(QStringLiteral("systemctl.log"));
        systemctl_ = dir_.filePath(QStringLiteral("systemctl"));
        // Stands in for systemctl: it changes no service and writes its arguments as one line per
        // call, which the tests compare.
        ASSERT_TRUE(WriteText(systemctl_, QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n").arg(calls_).toUtf8()));
        QFile::setPermissions(systemctl_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void TearDown() override
    {
        // program_ may be null when a test ended before Start, and may already have finished; only
        // a running one is killed, before the broker goes.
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
    // The variables are set for the child alone, so unlike ModuleRoadTest nothing has to be
    // cleared in this process. A later call replaces the previous QProcess, which should have
    // finished by then.
    void Start(const QStringList& args, const QString& senha, double scale, quint16 port)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEQ_MQTT_PORT"), QString::number(port));
        env.insert(QStringLiteral("ZEQ_WARDEX_SENHA"), senha);
        env.insert(QStringLiteral("ZEQ_WARDEX_TIME_SCALE"), QString::number(scale));
        env.insert(QStringLiteral("ZEQ_SYSTEMCTL"), systemctl_);
        env.insert(QStringLiteral("ZEQ_SYSTEMD_UNIT_DIR"), dir_.filePath(QStringLiteral("units")));
        env.insert(QStringLiteral("ZEQ_INSTALL_DIR"), dir_.filePath(QStringLiteral("opt")));
        env.insert(QStringLiteral("TMPDIR"), dir_.filePath(QStringLiteral("tmp")));
        // The tests may themselves run under a display or an offscreen platform. Removing these
        // lets the program start as it would as a service, and the test without a display depends
        // on it.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program_ = std::make_unique<QProcess>();
        program_->setProcessEnvironment(env);
        // Error output joins standard output, so Output() also finds messages written to stderr.
        program_->setProcessChannelMode(QProcess::MergedChannels);
        program_->start(exe_, args);
        ASSERT_TRUE(program_->waitForStarted(5000));
    }
    QStringList Log() const { return FolderLogTexts(logFolder_); }
    // Reads the log files again at each try and accepts a line from any earlier moment, so the
    // text should be one that has not been logged yet.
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
    // Asks the program to end with SIGTERM. 0 means that it handled the signal and left normally,
    // -1 that it was still running after 15 s, -2 that it crashed or the signal killed it.
    int Stop()
    {
        program_->terminate();
        if (!program_->waitForFinished(15000))
            return -1;
        return program_->exitStatus() == QProcess::NormalExit ? program_->exitCode() : -2;
    }
    // Reading empties the buffer: a second call returns only what came since. Dump() goes through
    // here too, but gtest evaluates a streamed message only when the check fails.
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
    // A copy of sleep whose name begins with ZEQConnectServer, which is what the kill batch looks
    // for. It gives the batch a real process to end without touching anything else.
    const QString dummyPath = dir_.filePath(QStringLiteral("ZEQConnectServerDummy"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), dummyPath));
    dummy_ = std::make_unique<QProcess>();
    dummy_->start(dummyPath, {QStringLiteral("600")});
    ASSERT_TRUE(dummy_->waitForStarted(5000));

    // Scaled to a fifth: a ping has 6 s for its two hops through the Python peers.
    Start({}, kSenha, 0.2, broker_->Port());
    ASSERT_TRUE(WaitLog(QStringLiteral("Desconectado!"), kRoadMs)) << Dump();
    EXPECT_TRUE(InOrder(Log(), {QStringLiteral("Iniciando serviço..."), QStringLiteral("Iniciado com sucesso!"),
                                QStringLiteral("Conectado!"), QStringLiteral("Solicitando Ping..."),
                                QStringLiteral("Ping concluido em: "), QStringLiteral("Desconectado!")}))
        << Dump();
    EXPECT_TRUE(connectServer_->WaitForLine(QStringLiteral("PONG "), kRoadMs));
    // The client closed its connection without DISCONNECT: the router gets its will.
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            // Asks the router anew at each try and needs both signs: a removal has been counted
            // and the watchdog's entry is gone from the table.
            const QJsonObject state = RouterState(*router_);
            return state.value(QStringLiteral("counts")).toObject().value(QStringLiteral("del")).toInt() >= 1
                && !RouterLists(state, QStringLiteral("ZEQWARDEX"));
        },
        kRoadMs));
    EXPECT_FALSE(Log().contains(QStringLiteral("Ping Failed..."))) << Dump();
    EXPECT_EQ(ReadText(calls_), QString()) << "a healthy ping restarts nothing";

    // The connect server leaves without a will: the router still routes to it, nobody answers.
    connectServer_->Stop();
    // The restart's line follows the failure's: wait for the later one.
    ASSERT_TRUE(WaitLog(QStringLiteral("Resetando serviços..."), kRoadMs)) << Dump();
    EXPECT_TRUE(InOrder(Log(), {QStringLiteral("Ping concluido em: "), QStringLiteral("Solicitando Ping..."),
                                QStringLiteral("Ping Failed..."), QStringLiteral("Resetando serviços...")}))
        << Dump();
    EXPECT_TRUE(dummy_->waitForFinished(kRoadMs)) << "the kill batch ended the ZEQConnectServer* process";
    // Two line ends mean that both start calls were written completely.
    EXPECT_TRUE(ProcessEventsUntil([&] { return ReadText(calls_).count(u'\n') >= 2; }, kRoadMs));
    // Only the beginning is compared, because a further failed ping may already have added another
    // round of calls.
    EXPECT_TRUE(ReadText(calls_).startsWith(QStringLiteral("start ZEQConnectServerSvc\nstart ZEQRouterSvc\n")))
        << ReadText(calls_).toStdString();
    // A restarted router would have printed READY a second time.
    EXPECT_EQ(router_->Lines().filter(QStringLiteral("READY")).size(), 1) << "the router itself was left alone";

    EXPECT_EQ(Stop(), 0) << Dump();
    EXPECT_EQ(Log().last(), QStringLiteral("Parando serviço...")) << Dump();
    // Nothing has read the output so far unless a check failed, so this is the program's whole
    // output along with its log.
    const QString all = Log().join(u'\n') + QString::fromStdString(Output());
    EXPECT_FALSE(all.contains(kSenha)) << "the password never reaches the log or the output";
    EXPECT_FALSE(all.contains(QStringLiteral("Erro"))) << Dump();
}

// This broker (Mosquitto 2.0 under MQTT 3.1.1) refuses a wrong password with CONNACK 5,
// "not authorized", rather than 4, "bad user name or password".
TEST_F(ProgramTest, AWrongPasswordIsRejectedAndRetriedWithAFreshClient)
{
    StartPeers(QStringLiteral("000.000.000_serverqor"));
    ASSERT_TRUE(WriteText(exe_ + QStringLiteral(".ini"), "[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\nCHAVE=000.000.000\r\n"));
    // The wrong password reaches only the program; the peers are logged in with the right one, so
    // the refusal concerns this client alone.
    Start({}, QStringLiteral("errada123"), 0.05, broker_->Port());
    ASSERT_TRUE(WaitLog(QStringLiteral("Rejeitado: "), kRoadMs)) << Dump();
    const QStringList rejected = Log().filter(QStringLiteral("Rejeitado: "));
    EXPECT_EQ(rejected.first(), QStringLiteral("Rejeitado: ClientNotAuthorized!")) << Dump();
    // A second refusal shows that the program tried again after the first instead of giving up.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Log().filter(QStringLiteral("Rejeitado: ")).size() >= 2; }, kRoadMs));
    EXPECT_FALSE(Log().contains(QStringLiteral("Conectado!")));
    EXPECT_EQ(Stop(), 0) << Dump();
    EXPECT_FALSE(Log().join(u'\n').contains(QStringLiteral("errada123")));
}

TEST_F(ProgramTest, WithoutABrokerItKeepsTryingSaysWhyOnceAndSigintEndsIt)
{
    ASSERT_TRUE(WriteText(exe_ + QStringLiteral(".ini"), "[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\nCHAVE=1\r\n"));
    // A port on which nothing listens, so each attempt is refused at once instead of running into
    // a timeout.
    const quint16 port = testsupport::FreeLoopbackPort();
    Start({}, kSenha, 0.05, port);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().filter(QStringLiteral("Não conectado!")).size() >= 3; }, kRoadMs))
        << Dump();
    EXPECT_FALSE(Log().contains(QStringLiteral("Ping Failed...")));
    // Comparing the whole list checks text and number together: three or more failed attempts, yet
    // one line with the reason.
    EXPECT_EQ(Log().filter(QStringLiteral("Motivo: ")),
              QStringList{QStringLiteral("Motivo: conexão recusada por 127.0.0.1:%1").arg(port)})
        << Dump();
    ::kill(static_cast<pid_t>(program_->processId()), SIGINT);
    // Stop() would send SIGTERM, so for SIGINT the wait and the exit checks are written out here.
    ASSERT_TRUE(program_->waitForFinished(15000));
    EXPECT_EQ(program_->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_->exitCode(), 0);
    EXPECT_EQ(Log().last(), QStringLiteral("Parando serviço...")) << Dump();
}

TEST_F(ProgramTest, TheWindowWithoutADisplaySaysSoAndEnds)
{
    // CFG comes second and in capitals, and still selects the window. No broker is running; the
    // port is just filled in.
    Start({QStringLiteral("logtela"), QStringLiteral("CFG")}, QString(), 1, 1883);
    ASSERT_TRUE(program_->waitForFinished(15000));
    EXPECT_EQ(program_->exitCode(), 1);
    EXPECT_NE(Output().find("needs a display"), std::string::npos);
}

TEST_F(ProgramTest, InstallAndUninstallRegisterTheSystemdUnit)
{
    Start({QStringLiteral("/install")}, QString(), 1, 1883);
    ASSERT_TRUE(program_->waitForFinished(60000));
    // Kept in a variable because it is used in several checks and a second read would come back
    // empty.
    const std::string output = Output();
    EXPECT_EQ(program_->exitCode(), 0) << output;
    const QString installed = dir_.filePath(QStringLiteral("opt/ZEQWardexSvc/ZEQWardexSvc"));
    EXPECT_NE(output.find(QStringLiteral("instalado e habilitado: %1").arg(installed).toStdString()), std::string::npos)
        << output;
    const QString unit = ReadText(dir_.filePath(QStringLiteral("units/ZEQWardexSvc.service")));
    // The line break in front makes sure that the key starts a line, so the same words inside
    // another entry do not count.
    EXPECT_TRUE(unit.contains(QStringLiteral("\nDescription=ZEQ Wardex Svc\n"))) << unit.toStdString();
    EXPECT_TRUE(unit.contains(QStringLiteral("\nExecStart=\"") + installed + QStringLiteral("\"\n"))) << unit.toStdString();
    EXPECT_TRUE(unit.contains(QStringLiteral("\nEnvironmentFile=") + installed + QStringLiteral(".env\n")))
        << unit.toStdString();
    EXPECT_TRUE(QFileInfo(installed).isExecutable());
    // Qt reports the current user's rights beside the owner's, so those are masked out. What
    // remains must be read and write for the owner and nothing for group or others.
    EXPECT_EQ(QFileInfo(installed + QStringLiteral(".env")).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // systemd has to reload before it knows the new unit, so the order counts. Comparing the full
    // text also shows that no start was requested.
    EXPECT_EQ(ReadText(calls_), QStringLiteral("daemon-reload\nenable ZEQWardexSvc.service\n"));
    EXPECT_TRUE(Log().isEmpty()) << "installing does not start the watchdog";

    Start({QStringLiteral("/uninstall")}, QString(), 1, 1883);
    ASSERT_TRUE(program_->waitForFinished(15000));
    EXPECT_EQ(program_->exitCode(), 0) << Output();
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("units/ZEQWardexSvc.service"))));
    // The record still begins with the install calls, so its end is compared. The final reload
    // comes after the stop, so systemd forgets the removed unit.
    EXPECT_TRUE(ReadText(calls_).endsWith(
        QStringLiteral("disable ZEQWardexSvc.service\nstop ZEQWardexSvc.service\ndaemon-reload\n")));

    // Removing what is not there fails with a message.
    Start({QStringLiteral("/uninstall")}, QString(), 1, 1883);
    ASSERT_TRUE(program_->waitForFinished(15000));
    EXPECT_EQ(program_->exitCode(), 1);
    EXPECT_NE(Output().find("não está instalado"), std::string::npos);
}

} // namespace

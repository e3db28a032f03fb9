// The messaging client against a real broker, the stand-in router and raw MQTT peers.
#include "messaging/ClientProtocol.h"
#include "platform/dataset/DataSet.h"
#include "platform/rtl/AnsiCodec.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MosquittoBroker.h"
#include "tests/support/PythonPeer.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

using namespace testsupport;
using S = TMQTTConnectionStatus;

namespace {

// Replaces what the file held. The file is closed when f goes out of scope, so the whole content
// is there for the client once this returns. A failed ASSERT leaves just this helper; the calling
// test goes on without the file.
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Bound of every wait for something that should happen soon; generous for loaded machines.
constexpr int kSoon = 30000;

TClientProtocolTimings Fast()
{
    TClientProtocolTimings t;
    t.ConnectTickMs = 200;
    t.PingTickMs = 200;
    t.PingPeriodSecs = 3600; // no self-ping unless a test asks for it
    t.PingTimeoutSecs = 3600;
    t.QueueTimeoutSecs = 30;    // tests of the timeouts shorten them
    t.TransferTimeoutSecs = 30;
    t.InstanceConnectWaitMs = 5000;
    return t;
}

// Collects what a client reports, from any thread.
struct Recorder
{
    mutable std::mutex m;
    QStringList logs;
    std::vector<TProtMsg> received;
    std::vector<TProtMsg> sent;
    std::vector<TProtMsg> aborted;
    std::vector<TProtMsg> concluded;
    std::vector<S> statuses;

    void Attach(TClientProtocol& c)
    {
        c.SetOnLog([this](TLogType, const QString& l) { std::lock_guard g(m); logs << l; });
        c.SetOnReciveMsg([this](const TProtMsg& msg) { std::lock_guard g(m); received.push_back(msg); });
        c.SetOnSendMsg([this](const TProtMsg& msg) { std::lock_guard g(m); sent.push_back(msg); });
        c.SetAoAbortarEnvioArquivo([this](const TProtMsg& msg) { std::lock_guard g(m); aborted.push_back(msg); });
        c.SetAoConcluirEnvioArquivo([this](const TProtMsg& msg) { std::lock_guard g(m); concluded.push_back(msg); });
        c.SetOnStatusChanged([this](S s) { std::lock_guard g(m); statuses.push_back(s); });
    }
    // The pattern is searched for within the line, so it can match anywhere unless it has anchors.
    // " PING$" finds a line that ends in PING and passes over "PING - Response", which the
    // plain-text overload could not tell apart.
    bool HasLog(const QRegularExpression& re) const
    {
        std::lock_guard g(m);
        return std::any_of(logs.begin(), logs.end(), [&](const QString& l) { return re.match(l).hasMatch(); });
    }
    bool HasLog(const QString& part) const
    {
        std::lock_guard g(m);
        for (const auto& l : logs)
            if (l.contains(part))
                return true;
        return false;
    }
    // Counts log entries, not occurrences: an entry that holds the text twice adds one. Tests take
    // the count before an action and wait for it to grow, since the log is not emptied between
    // steps.
    int CountLog(const QString& part) const
    {
        std::lock_guard g(m);
        int n = 0;
        for (const auto& l : logs)
            n += l.contains(part) ? 1 : 0;
        return n;
    }
    std::vector<TProtMsg> Received() const { std::lock_guard g(m); return received; }
    std::vector<TProtMsg> Sent() const { std::lock_guard g(m); return sent; }
    std::vector<TProtMsg> Aborted() const { std::lock_guard g(m); return aborted; }
    std::vector<TProtMsg> Concluded() const { std::lock_guard g(m); return concluded; }
    int Count(S s) const { std::lock_guard g(m); return static_cast<int>(std::count(statuses.begin(), statuses.end(), s)); }
    // The comparison is exact and case-sensitive, so "GET.result" and "get.result" are counted
    // apart.
    int ReceivedWith(const QString& acao) const
    {
        std::lock_guard g(m);
        return static_cast<int>(std::count_if(received.begin(), received.end(), [&](const TProtMsg& x) { return x.Acao == acao; }));
    }
};

// A raw MQTT peer that sees every topic, to check where the client publishes.
struct Spy
{
    TMQTTClient client;
    // Kept in order of arrival, which lets a test check the order in which a client published to
    // several topics.
    std::vector<std::pair<QString, QByteArray>> seen;
    explicit Spy(quint16 port, const QString& filter = QStringLiteral("/MSG/#"))
    {
        client.SetClientID(QStringLiteral("SPY") + NovoCodigoID());
        client.SetBrokerHostName(QStringLiteral("127.0.0.1"));
        client.SetBrokerPort(port);
        // Subscribing from the status callback, not after Connect, covers a later reconnect as
        // well. The filter is captured by value because the callback outlives the constructor's
        // parameter.
        client.SetOnStatusChanged([this, filter](S s) {
            if (s == S::csConnected)
                client.Subscribe(filter);
        });
        client.SetOnPublishReceived([this](const QString& t, const QByteArray& p) { seen.emplace_back(t, p); });
        client.Connect();
        ProcessEventsUntil([this] { return client.IsConnected(); }, kSoon);
        // Subscribed once its own probe comes back.
        const QString probe = QStringLiteral("/MSG/SPY/") + client.ClientID();
        ProcessEventsUntil(
            [&] {
                // Being connected does not mean that the subscription is in force, and a probe
                // published too early does not come back, so one goes out in each round until one
                // returns. The probe's topic lies under /MSG/: a filter that does not cover it
                // would use up the full five seconds.
                client.Publish(probe, "probe");
                ProcessEventsUntil([&] { return !seen.empty(); }, 100);
                return !seen.empty();
            },
            5000);
        // Removes the probes. One that is still under way can arrive later, but its topic starts
        // with /MSG/SPY, so tests that look for a client's session ID pass over it.
        seen.clear();
    }
    // Matches any part of the topic, so a search that ends in "/ID1" would also find "/ID10". Each
    // matching payload is parsed again into a message, so tests can look at its fields.
    std::vector<TProtMsg> On(const QString& topicPart) const
    {
        std::vector<TProtMsg> r;
        for (const auto& [t, p] : seen)
            if (t.contains(topicPart)) {
                TProtMsg m;
                m.FromText(QString::fromUtf8(p));
                r.push_back(m);
            }
        return r;
    }
    QStringList Topics() const
    {
        QStringList r;
        for (const auto& [t, p] : seen)
            r << t;
        return r;
    }
};

// Lives in the unnamed namespace and is a type of its own beside
// messagingtest::ClientProtocolTest: a change to one fixture does not reach the other.
class ClientProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TMosquittoBroker::Options o;
        // In mosquitto 0 lifts the limit on queued messages per client. With a limit, the broker
        // could drop part of a burst, and a test would blame the client for the loss.
        o.extraConfig << QStringLiteral("max_queued_messages 0");
        broker_ = std::make_unique<TMosquittoBroker>(o);
        ASSERT_TRUE(broker_->Start()) << broker_->Error().toStdString();
        StartRouter();
    }
    void TearDown() override
    {
        clients_.clear();
        recorders_.clear();
        router_.reset();
        broker_.reset();
    }
    // Also called by tests that restart the broker. The port is read anew, and the new peer is
    // built before the old one is destroyed. When called from a test body, a failed ASSERT leaves
    // just this method, not the test.
    void StartRouter()
    {
        router_ = std::make_unique<TPythonPeer>(PeerScript("router.py"),
                                                QStringList{"--port", QString::number(broker_->Port())});
        ASSERT_TRUE(router_->WaitReady()) << router_->Errors().toStdString();
    }
    // The external values form two credential sets: u1 with p1, and c2 serving as both user name
    // and password. The rotation test tells by the user name which set is in use.
    TMessagingSettings Settings(const QStringList& externalHosts = {}) const
    {
        TMessagingSettings s;
        s.BrokerPort = broker_->Port();
        s.ExternalHosts = externalHosts;
        s.ExternalUser = "u1";
        s.ExternalPassword = "p1";
        s.ExternalCredential2 = "c2";
        return s;
    }
    // Recorders live as long as the fixture's clients: send tasks may report until the
    // clients are destroyed in TearDown.
    Recorder& NewRecorder() { return recorders_.emplace_back(); }
    TClientProtocol& NewClient(const QString& instance, Recorder& rec, TClientProtocolTimings t = Fast(),
                               bool connect = true, quint16 port = 0,
                               const std::function<void(TMessagingSettings&)>& adjust = {})
    {
        TMessagingSettings settings = Settings();
        if (port)
            settings.BrokerPort = port;
        if (adjust)
            adjust(settings);
        auto c = std::make_unique<TClientProtocol>(nullptr, t, settings);
        c->SetNome(instance);
        c->SetNomeInstancia(instance);
        c->SetGrupo("ZEQ");
        c->SetSubGrupo("TESTE");
        c->SetVersao("teste 1");
        c->SetConexaoExterna(false);
        // The text before the first colon is the host, and the two fields after it are empty here.
        // The port is not part of the entry but comes from the settings, so a test can send a
        // client through a proxy by port alone.
        c->SetListaConexao({QStringLiteral("127.0.0.1::")});
        rec.Attach(*c);
        TClientProtocol& ref = *c;
        clients_.push_back(std::move(c));
        if (connect) {
            ref.Connect();
            EXPECT_TRUE(ProcessEventsUntil([&] { return ref.Connected(); }, kSoon)) << instance.toStdString();
            EXPECT_TRUE(RouterKnows(ref.SessionID())) << instance.toStdString() << Dump();
            EXPECT_TRUE(Acquainted(ref)) << instance.toStdString() << Dump();
        }
        return ref;
    }
    // Asks the router for its table until it lists the session (its "add" may still be on the way).
    bool RouterKnows(const QString& session, int timeoutMs = 10000)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            if (!router_->Command(R"({"cmd":"state"})"))
                return false;
            if (router_->Lines().filter("STATE").last().contains(session))
                return true;
            // A predicate that stays false makes this a 50 ms pause that still runs the event
            // loop, so a client can go on with its announcement between two questions to the
            // router.
            ProcessEventsUntil([] { return false; }, 50);
        }
        return false;
    }
    // A bare MQTT session on the broker, to send what no client of ours would.
    bool ConnectRaw(TMQTTClient& raw, const QString& idPrefix)
    {
        // An MQTT broker closes the older of two sessions with the same client ID, so the suffix
        // keeps raw sessions of one prefix from cutting each other off.
        raw.SetClientID(idPrefix + NovoCodigoID());
        raw.SetBrokerHostName("127.0.0.1");
        raw.SetBrokerPort(broker_->Port());
        raw.Connect();
        return ProcessEventsUntil([&] { return raw.IsConnected(); }, kSoon);
    }
    // The clients' routes and the router's log, for a failure message.
    std::string Dump() const
    {
        QString r;
        for (const auto& c : clients_) {
            r += QStringLiteral("\n%1 %2 connected=%3 routes:").arg(c->NomeInstancia(), c->SessionID()).arg(c->Connected());
            for (const auto& x : c->Rotas())
                r += u' ' + x.NomeInstancia + u'/' + x.ID;
        }
        return (r + u'\n' + router_->Errors()).toStdString();
    }
    // Waits until the new client and the fixture's other connected clients (of other instance
    // names) have each other's routes from the router's announcements: before that, a message
    // between them waits for a route search.
    bool Acquainted(const TClientProtocol& fresh)
    {
        const auto knows = [](const TClientProtocol& c, const QString& id) {
            for (const auto& r : c.Rotas())
                if (r.ID == id)
                    return true;
            return false;
        };
        return ProcessEventsUntil(
            [&] {
                for (const auto& other : clients_) {
                    if (other.get() == &fresh || !other->Connected() || other->NomeInstancia() == fresh.NomeInstancia())
                        continue;
                    // Both directions count. With two clients connected, a third needs four
                    // routes: its own at both of them, and each of theirs in its own table.
                    if (!knows(*other, fresh.SessionID()) || !knows(fresh, other->SessionID()))
                        return false;
                }
                return true;
            },
            kSoon);
    }
    static QString Route(const QString& instance, const QString& id, const QString& routerId = {}, int disp = 50)
    {
        TProClienteDescricao d;
        d.Nome = d.NomeInstancia = instance;
        d.ID = id;
        d.RouterID = routerId;
        d.Disponibilidade = disp;
        return d.ToText();
    }

    // Members are destroyed in reverse order of declaration, which gives the same order as
    // TearDown: clients, recorders, router, broker. Keep the two in step.
    std::unique_ptr<TMosquittoBroker> broker_;
    std::unique_ptr<TPythonPeer> router_;
    std::deque<Recorder> recorders_;
    std::vector<std::unique_ptr<TClientProtocol>> clients_;
};

} // namespace

TEST_F(ClientProtocolTest, RequiredValuesAndNoEntry)
{
    TClientProtocol c(nullptr, Fast(), TMessagingSettings{});
    c.SetConexaoExterna(false);
    EXPECT_THROW(
        {
            try {
                // EXPECT_THROW checks just the type. The inner try compares the message and throws
                // the exception on, so that the outer check still sees it.
                c.Connect();
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Nenhuma conexão definida");
                throw;
            }
        },
        Exception);
    c.SetListaConexao({"127.0.0.1::"});
    // Connect reports the first value that is missing, so the order of this table matters. Each
    // round expects one error and then sets that value, which lets the next Connect get as far as
    // the following one. After the last round Connect is not called again, so no connection is
    // attempted.
    const struct { const char* field; const char* message; } order[] = {
        {"Nome", "Nome Obrigatorio"}, {"NomeInstancia", "NomeInstancia Obrigatorio"},
        {"Grupo", "Grupo Obrigatorio"}, {"SubGrupo", "SubGrupo Obrigatorio"}};
    for (const auto& o : order) {
        try {
            c.Connect();
            ADD_FAILURE() << "no error for " << o.field;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(o.message));
        }
        const QString f = QString::fromLatin1(o.field);
        if (f == "Nome") c.SetNome("x");
        if (f == "NomeInstancia") c.SetNomeInstancia("x");
        if (f == "Grupo") c.SetGrupo("x");
        if (f == "SubGrupo") c.SetSubGrupo("x");
    }
    EXPECT_EQ(TClientProtocol::GetStatusMessage(S::csConnectionLost), "Conexão perdida.");
    EXPECT_EQ(TClientProtocol::GetStatusMessage(S::csConnectionRejected_InvalidCredentials),
              "Conexão rejeitada: Credenciais inválidas.");
}

TEST_F(ClientProtocolTest, ConnectsAnnouncesAndAnswersItsOwnPing)
{
    Recorder& rec = NewRecorder();
    TClientProtocolTimings t = Fast();
    // The answer may take ten ping periods before the client gives up, so a slow machine does not
    // turn this test into one of the forced disconnect.
    t.PingPeriodSecs = 0.5;
    t.PingTimeoutSecs = 5;
    TClientProtocol& c = NewClient("PINGADOR", rec, t);
    EXPECT_EQ(c.SessionID().size(), 15);
    EXPECT_EQ(c.BrokerHostNameConnected(), "127.0.0.1");
    EXPECT_TRUE(RouterKnows(c.SessionID()));
    EXPECT_TRUE(ProcessEventsUntil([&] { return rec.HasLog("PING - Response"); }, kSoon));
    EXPECT_TRUE(rec.HasLog(QRegularExpression(" PING$")));
    // The client's own ping comes back to it through the broker. It is answered inside the client
    // and does not reach OnReciveMsg, while the answer does.
    EXPECT_EQ(rec.ReceivedWith("ping"), 0);     // answered, not delivered
    EXPECT_GE(rec.ReceivedWith("ping.result"), 1);
    EXPECT_FALSE(rec.HasLog("Sem resposta do ping"));
}

TEST_F(ClientProtocolTest, RotationThroughOwnAndExternalEntries)
{
    // Every entry but the broker's own address refuses at once.
    Recorder rec;
    // Built by hand because NewClient would wait for a connection that must not come about here.
    // The list holds one own entry and three external ones.
    TClientProtocol c(nullptr, Fast(), Settings({"127.0.0.3", "127.0.0.4", "127.0.0.5"}));
    c.SetNome("ROT");
    c.SetNomeInstancia("ROT");
    c.SetGrupo("ZEQ");
    c.SetSubGrupo("TESTE");
    c.SetListaConexao({"127.0.0.2:a:b"});
    rec.Attach(c);
    QStringList hosts;
    // Takes the place of the recorder's status callback, so rec.statuses gets no more entries. The
    // host is read at csConnecting, when the entry of the new attempt is already set.
    c.SetOnStatusChanged([&](S s) {
        if (s == S::csConnecting)
            hosts << c.MQTTClient()->BrokerHostName();
    });
    c.Connect();
    ASSERT_TRUE(ProcessEventsUntil([&] { return hosts.size() >= 6; }, kSoon)) << hosts.join(",").toStdString();
    EXPECT_EQ(hosts.mid(0, 6), (QStringList{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.2", "127.0.0.3"}));
    EXPECT_EQ(c.MQTTClient()->UserName(), "u1"); // first credential pair on external entries

    // Without external entries the one own entry is retried.
    c.SetConexaoExterna(false);
    // No events run between the switch and this clear, so the list starts with the first attempt
    // made under the new setting.
    hosts.clear();
    ASSERT_TRUE(ProcessEventsUntil([&] { return hosts.size() >= 3; }, kSoon));
    EXPECT_EQ(hosts.mid(0, 3), (QStringList{"127.0.0.2", "127.0.0.2", "127.0.0.2"}));
    c.SetConexaoExterna(true);
    hosts.clear();
    // Waits for the host to turn up anywhere in the list, because the rotation may go through the
    // own entry first.
    ASSERT_TRUE(ProcessEventsUntil([&] { return hosts.contains("127.0.0.3"); }, kSoon));
    EXPECT_EQ(c.MQTTClient()->UserName(), "c2"); // refilled with the second pair
    EXPECT_EQ(c.MQTTClient()->Password(), "c2");
}

TEST_F(ClientProtocolTest, ReconnectsWithANewGreaterSessionAfterTheBrokerReturns)
{
    Recorder& rec = NewRecorder();
    TClientProtocol& c = NewClient("VOLTA", rec);
    const QString first = c.SessionID();
    // The client keeps the port it was built with, so the broker has to come back on the same one
    // for the reconnect to work.
    broker_->Stop();
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Count(S::csConnectionLost) > 0; }, kSoon));
    // The ID has changed by the time the loss is seen here, before any reconnect. QString compares
    // as text, and the fixed length of 15 characters is what makes "greater" meaningful for a
    // sequence of IDs.
    EXPECT_GT(c.SessionID(), first);
    EXPECT_TRUE(rec.HasLog("[StatusChanged] Conexão perdida, trocando ID: " + first));
    ASSERT_TRUE(broker_->Start());
    StartRouter();
    ASSERT_TRUE(ProcessEventsUntil([&] { return c.Connected(); }, kSoon));
    EXPECT_GT(c.SessionID(), first);
    EXPECT_TRUE(rec.HasLog("Resetando componente fTTMSMQTTClient..."));
    // A fresh "add" under the new session. It may reach the broker before the new router
    // listens; the router's "credencial" then brings another one, as a starting router's does.
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            // The first connection's "add" is in the record too. The sender's ID must therefore be
            // compared with the present session, or the old announcement would satisfy the wait.
            for (const TProtMsg& m : rec.Sent())
                if (m.Acao == "add" && m.IDOrigem == c.SessionID())
                    return true;
            return false;
        },
        kSoon));
    ASSERT_TRUE(router_->Command(R"({"cmd":"credencial"})"));
    EXPECT_TRUE(RouterKnows(c.SessionID()));
}

TEST_F(ClientProtocolTest, UnansweredSelfPingForcesADisconnectAndAReconnect)
{
    Recorder& rec = NewRecorder();
    TClientProtocolTimings t = Fast();
    // The two seconds before a ping leave NewClient time to see the client connected and listed.
    // With a much shorter period the forced disconnect could fall within those checks.
    t.PingPeriodSecs = 2;
    t.PingTimeoutSecs = 0.5;
    ASSERT_TRUE(router_->Command(R"({"cmd":"answer_pesq","on":false})")); // the ping never finds its route
    TClientProtocol& c = NewClient("SEMPING", rec, t);
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.HasLog("[PingStrategy] Sem resposta do ping, forçando desconexão..."); }, kSoon));
    EXPECT_TRUE(rec.HasLog("[PingStrategy] Sem resposta do ping, desconexão forçada com sucesso!"));
    // The first csConnected comes from NewClient, so a second one proves that the client came back
    // by itself after the forced disconnect.
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Count(S::csConnected) >= 2; }, kSoon));
    EXPECT_TRUE(c.Connected() || rec.Count(S::csConnected) >= 2);
}

TEST_F(ClientProtocolTest, ReconnectsWithinTwoConnectTicksBehindASlowConnack)
{
    // Connect and ping ticks equal, so a ping tick can fall inside every connect attempt.
    const struct { int delayMs; int tickMs; } cases[] = {{50, 300}, {500, 1000}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.delayMs);
        // Sits between this client and the broker and holds back the broker's reply to a connect.
        // The router keeps its direct connection. In both cases the delay is shorter than the
        // tick, so an attempt has time to finish before the next tick.
        TPythonPeer proxy(PeerScript("delay_proxy.py"), {"--broker-port", QString::number(broker_->Port()),
                                                         "--connack-delay-ms", QString::number(cs.delayMs)});
        ASSERT_TRUE(proxy.WaitReady()) << proxy.Errors().toStdString();
        // mid(5) cuts off "PORT " with its space: "PORT 41883" becomes 41883. first() needs such a
        // line to exist, so it has to come after WaitReady.
        const quint16 port = proxy.Lines().filter(QRegularExpression("^PORT ")).first().mid(5).toUShort();
        TClientProtocolTimings t = Fast();
        t.ConnectTickMs = t.PingTickMs = cs.tickMs;
        Recorder& rec = NewRecorder();
        // The delay is part of the name because the client of the first case stays in clients_
        // until TearDown, and two clients of one instance name would drop each other.
        TClientProtocol& c = NewClient(QStringLiteral("LENTO%1").arg(cs.delayMs), rec, t, true, port);
        ASSERT_TRUE(c.Connected());
        for (int cycle = 0; cycle < 20; ++cycle) {
            SCOPED_TRACE(cycle);
            // The counts cover the client's whole life, so they are taken before the disconnect
            // and compared as differences.
            const int attempts = rec.Count(S::csConnecting);
            const int refused = rec.Count(S::csNotConnected);
            const int connected = rec.Count(S::csConnected);
            c.MQTTClient()->Disconnect(); // what an unanswered self-ping does; the ping timer runs on
            // The time limit is loose, 20 ticks or 6 and 20 seconds in the two cases. The strict
            // limit below is on the number of attempts, which a slow machine does not change.
            ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Count(S::csConnected) > connected; }, 20 * cs.tickMs));
            // Each connect tick makes one attempt: connected by the second, none cut short.
            EXPECT_LE(rec.Count(S::csConnecting) - attempts, 2);
            // An attempt cut short by a ping tick would add a second csNotConnected here, even if
            // a later attempt then succeeded.
            EXPECT_EQ(rec.Count(S::csNotConnected) - refused, 1); // the forced disconnect itself
        }
        EXPECT_FALSE(rec.HasLog("[Try Connect] Erro"));
    }
}

TEST_F(ClientProtocolTest, RefusedPublishIsLoggedAndNotReportedAsSent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("recusado.bin");
    WriteFile(path, QByteArray(3000, 'r'));
    Recorder& rec = NewRecorder();
    TClientProtocol& c = NewClient("RECUSA", rec);
    c.AdicionarRota(Route("CURINGA", "IDC", "R#")); // a wildcard topic, which the MQTT layer refuses
    // The announcement is a publish too and would move DtUltimaMsg. Waiting for it first makes the
    // value taken next a fixed one for the comparison at the end.
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Sent().size() >= 1; }, kSoon)); // the announcement
    const TDateTime lastPublish = c.GetInformacoesCliente().DtUltimaMsg;
    const struct { const char* acao; const char* controle; const char* body; } cases[] = {
        {"texto", "", "corpo"},
        {"arquivo", "B", nullptr},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.acao);
        // The first case leaves an entry with this same text, so the second must wait for one
        // more, not for any.
        const int before = rec.CountLog("[SendMessageLocal] [trace: publish] Parametros: (SessionID: " + c.SessionID()
                                        + ") (pDestino: R#) Erro: ");
        // A null body stands for the file case: the path goes in the place of the text, and the
        // control "B" makes the client send the file's content.
        c.SendMessage("CURINGA", "", "app.teste", cs.acao, cs.controle, cs.body ? QString(cs.body) : path);
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                return rec.CountLog("[SendMessageLocal] [trace: publish] Parametros: (SessionID: " + c.SessionID()
                                    + ") (pDestino: R#) Erro: ")
                       > before;
            },
            kSoon));
        // A refused chunk must end the transfer at once, since no acknowledgement can come for
        // something that was not sent.
        EXPECT_TRUE(ProcessEventsUntil([&] { return c.TransferenciasEmCurso() == 0; }, kSoon));
        for (const auto& m : rec.Sent())
            EXPECT_NE(m.Acao, cs.acao);
    }
    EXPECT_TRUE(rec.HasLog("\r\nmsg: 1|"));
    // A refused publish must leave no trace in what the client reports about itself: no sent
    // message, no newer time of the last message and no concluded transfer.
    EXPECT_EQ(c.GetInformacoesCliente().DtUltimaMsg, lastPublish);
    EXPECT_TRUE(rec.Concluded().empty());
}

TEST_F(ClientProtocolTest, MessageToAnUnknownInstanceWaitsForItsRouteOrIsDropped)
{
    TClientProtocolTimings t = Fast();
    t.QueueTimeoutSecs = 3; // a loaded router still answers in time
    Recorder& ra = NewRecorder();
    Recorder& rb = NewRecorder();
    TClientProtocol& a = NewClient("EMISSOR", ra, t);
    TClientProtocol& b = NewClient("RECEPTOR", rb);
    // A heard of B from the router; a "credencial" empties A's table, so the route must be searched.
    ASSERT_TRUE(ProcessEventsUntil([&] { return a.Rotas().size() == 1; }, kSoon));
    // The session limits the command to A, so B keeps its table. The empty table is awaited before
    // sending; otherwise the old route could still serve and no search would take place.
    ASSERT_TRUE(router_->Command(QStringLiteral(R"({"cmd":"credencial","session":"%1"})").arg(a.SessionID())));
    ASSERT_TRUE(ProcessEventsUntil([&] { return a.Rotas().empty(); }, kSoon));
    a.SendMessage("RECEPTOR", "app.teste", "ola", "corpo");
    ASSERT_TRUE(ProcessEventsUntil([&] { return rb.ReceivedWith("ola") == 1; }, kSoon));
    EXPECT_EQ(rb.Received().back().Mensagem, "corpo");
    EXPECT_EQ(rb.Received().back().IDOrigem, a.SessionID());
    // The search put the route back, and just once, though the table was emptied in between.
    ASSERT_EQ(a.Rotas().size(), 1u);
    EXPECT_EQ(a.Rotas()[0].ID, b.SessionID());

    QElapsedTimer queued;
    // Started before the send, so the time it shows is never less than the message's age. A
    // reading under 2500 ms proves the message is within its three seconds, and a drop at the
    // right age cannot show less than 3000.
    queued.start();
    a.SendMessage("NINGUEM", "app.teste", "ola", "perdido");
    ASSERT_TRUE(ProcessEventsUntil([&] { return a.MensagensSemRota() == 1; }, kSoon));
    // Router traffic retries the queue: a retry within the timeout keeps the message.
    const int answers = ra.ReceivedWith("pesq.result");
    // The route is known already; the call serves to bring an answer from the router, since such
    // traffic is what makes the client go through its queue.
    a.PesquisaRota("RECEPTOR");
    ASSERT_TRUE(ProcessEventsUntil([&] { return ra.ReceivedWith("pesq.result") > answers; }, kSoon));
    // Ends early if the message disappears; otherwise it gives the retry 200 ms to run. The check
    // after it is left out when the machine was so slow that the timeout may be near.
    ProcessEventsUntil([&] { return a.MensagensSemRota() == 0; }, 200); // let the retry run
    if (queued.elapsed() < 2500) {
        EXPECT_EQ(a.MensagensSemRota(), 1);
    }
    // Once older than the timeout, the next retry drops it.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            // Waits 100 ms beyond the timeout before it provokes retries, and repeats the search
            // on each poll, since one answer may come before the message is due to be dropped.
            if (queued.elapsed() > 3100)
                a.PesquisaRota("RECEPTOR");
            return a.MensagensSemRota() == 0;
        },
        kSoon));
    EXPECT_GE(queued.elapsed(), 3000);
    EXPECT_EQ(rb.ReceivedWith("ola"), 1);
}

TEST_F(ClientProtocolTest, RoutesOfOneNameUnderEachCommunicationType)
{
    Spy spy(broker_->Port());
    // Two routes share a name with the same availability of 50. Point to point refuses to choose,
    // the highest-availability type takes ID2, the one added last, and the type for everyone sends
    // to both, ID2 before ID1.
    const struct { TComunicationType type; QStringList topics; bool fails; } cases[] = {
        {ctApenasPontoAPonto, {}, true},
        {ctMaiorDisponibilidade, {"/ID2"}, false},
        {ctParaTodos, {"/ID2", "/ID1"}, false},
    };
    for (const auto& cs : cases) {
        Recorder& rec = NewRecorder();
        TClientProtocol& c = NewClient(QStringLiteral("TIPO%1").arg(int(cs.type)), rec);
        c.SetTipoComunicacao(cs.type);
        c.AdicionarRota(Route("DUPLO", "ID1"));
        c.AdicionarRota(Route("DUPLO", "ID2"));
        c.AdicionarRota(Route("DUPLO", "ID2")); // same ID: not added twice
        // At least two, not exactly two: the table can also hold routes to the clients of earlier
        // rounds, which stay connected.
        EXPECT_EQ(c.Rotas().size() >= 2, true);
        spy.seen.clear();
        c.SendMessage("DUPLO", "app.teste", "x", "corpo");
        QStringList got;
        ProcessEventsUntil(
            [&] {
                // Topics returns the full list on each poll, so the result is built anew. The cut
                // removes "/MSG/" and the session ID, 5 + 15 = 20 characters, and leaves "/ID2".
                got.clear();
                for (const QString& t : spy.Topics())
                    if (t.startsWith("/MSG/" + c.SessionID() + "/ID"))
                        got << t.mid(QStringLiteral("/MSG/").size() + c.SessionID().size());
                return cs.fails ? rec.HasLog("apenas para um único destinatário") : got.size() >= cs.topics.size();
            },
            5000);
        // Comparing the full list also catches a copy sent to a route that should have been left
        // out, which the wait by size would let pass.
        EXPECT_EQ(got, cs.topics) << int(cs.type);
        EXPECT_EQ(rec.HasLog("apenas para um único destinatário"), cs.fails) << int(cs.type);
    }
}

TEST_F(ClientProtocolTest, RouterIdChoosesTheTopic)
{
    Spy spy(broker_->Port());
    Recorder& rec = NewRecorder();
    TClientProtocol& c = NewClient("ROTEADOR", rec);
    c.SetTipoComunicacao(ctParaTodos);
    // An empty RouterID and "LOCAL" both mean that the client is reached directly, so its ID ends
    // the topic. With another RouterID the router's name takes that place, and the final receiver
    // is found in IDDestino.
    c.AdicionarRota(Route("LOCALR", "IDL", "LOCAL"));
    c.AdicionarRota(Route("VAZIO", "IDV", ""));
    c.AdicionarRota(Route("OUTRO", "IDO", "ROUTER2"));
    for (const char* n : {"LOCALR", "VAZIO", "OUTRO"})
        c.SendMessage(n, "app.teste", "x", "");
    const QString base = "/MSG/" + c.SessionID() + "/";
    ProcessEventsUntil(
        [&] { return !spy.On(base + "IDL").empty() && !spy.On(base + "IDV").empty() && !spy.On(base + "ROUTER2").empty(); },
        5000);
    ASSERT_EQ(spy.On(base + "IDL").size(), 1u);
    ASSERT_EQ(spy.On(base + "IDV").size(), 1u);
    const auto viaRouter = spy.On(base + "ROUTER2");
    ASSERT_EQ(viaRouter.size(), 1u);
    EXPECT_EQ(viaRouter[0].IDDestino, "IDO");
    const QString listing = c.RetornarRotas();
    // Route sets no group, so the heading of the first group has nothing after its colon.
    EXPECT_TRUE(listing.startsWith("\r\n   Grupo: \r\n"));
    EXPECT_TRUE(listing.contains("   RouterID: ROUTER2\r\n"));
}

TEST_F(ClientProtocolTest, TextBodiesAreChunkedAndReassembled)
{
    Recorder& ra = NewRecorder();
    Recorder& rb = NewRecorder();
    TClientProtocol& a = NewClient("TEXTOA", ra);
    NewClient("TEXTOB", rb);
    // Five characters repeat: two plain letters, the separator of the message fields, and two that
    // take two and three bytes in UTF-8. A body split at a separator, or counted in bytes on one
    // side and in characters on the other, would not come back equal.
    QString big;
    big.reserve(3000000);
    for (int i = 0; i < 3000000; ++i)
        big += QChar(u"aé|\u20ACz"[i % 5]);
    a.SendMessage("TEXTOB", "app.teste", "vazio", "");
    a.SendMessage("TEXTOB", "app.teste", "grande", big);
    ASSERT_TRUE(ProcessEventsUntil([&] { return rb.ReceivedWith("grande") == 1 && rb.ReceivedWith("vazio") == 1; }, kSoon));
    for (const auto& m : rb.Received()) {
        if (m.Acao == "grande") {
            // Compared inside EXPECT_TRUE so that a failure does not print two texts of three
            // million characters.
            EXPECT_TRUE(m.Mensagem == big);
        } else if (m.Acao == "vazio") {
            EXPECT_TRUE(m.Mensagem.isEmpty());
        }
    }
    QStringList controls;
    for (const auto& m : ra.Sent())
        if (m.Acao == "grande" || m.Acao == "vazio")
            controls << m.Controle;
    // Positions in text chunks count characters: one cycle of five takes 8 bytes, so the body is
    // 4.8 million bytes, yet the last chunk says 2999999, the index of its last character. An
    // empty text still goes out, as a single final chunk at 0.
    EXPECT_TRUE(controls.contains("SFIM:0"));
    EXPECT_TRUE(controls.contains("S1:2048000"));
    EXPECT_TRUE(controls.contains("SFIM:2999999"));
}

TEST_F(ClientProtocolTest, FloodsOfUnfinishedTextsStayWithinTheBoundsWhilePingsAreAnswered)
{
    constexpr qint64 kBytesCap = 4 << 20;
    constexpr int kCountCap = 200;
    constexpr qint64 kQueueCap = 2 << 20;
    // Each flood breaks one bound. The first brings 40 times 512 KiB, 20 MiB against a cap of 4
    // MiB, in one text. The second brings just 200000 bytes, but in 20000 open texts against a cap
    // of 200.
    const struct { const char* name; bool oneId; int chunks; int chunkBytes; } floods[] = {
        {"one ID, chunks without an end", true, 40, 512 * 1024},
        {"distinct IDs, first chunks only", false, 20000, 10},
    };
    for (const auto& fl : floods) {
        SCOPED_TRACE(fl.name);
        Recorder& rec = NewRecorder();
        TClientProtocol& c = NewClient(QStringLiteral("ALVO%1").arg(fl.oneId), rec, Fast(), true, 0, [&](TMessagingSettings& s) {
            s.MaxAssemblies = kCountCap;
            s.MaxAssemblyBytes = kBytesCap;
            s.MaxReceiveQueueBytes = kQueueCap;
        });
        Recorder& other = NewRecorder();
        // A second client with default limits asks for the pings, so the flood and the question
        // reach the target from different connections.
        TClientProtocol& pinger = NewClient(QStringLiteral("PINGA%1").arg(fl.oneId), other);
        TMQTTClient raw;
        ASSERT_TRUE(ConnectRaw(raw, "FLOOD"));
        const QString topic = "/MSG/FLOOD/" + c.SessionID();
        const QByteArray body(fl.chunkBytes, 'f');
        const auto chunk = [&](const QString& id, const QString& controle, const QByteArray& bytes) {
            return ("1|" + id + "|FLOOD|" + c.SessionID() + "|" + controle + "|0|app.flood|parte||||||").toUtf8() + bytes;
        };
        for (int i = 0; i < fl.chunks; ++i) {
            const QString id = fl.oneId ? QStringLiteral("FLOODID") : QStringLiteral("F%1").arg(i);
            // With one ID the chunk numbers go up, S1, S2 and so on, with growing end positions,
            // as in a real long text. With distinct IDs each chunk is the first of its text.
            const QString controle = QStringLiteral("S%1:%2").arg(fl.oneId ? i + 1 : 1).arg(qint64(i + 1) * fl.chunkBytes);
            ASSERT_TRUE(raw.Publish(topic, chunk(id, controle, body)));
            if (i == fl.chunks / 2)
                pinger.SendMessage(c.SessionID(), "sys.router", "ping", ""); // in the middle of the flood
        }
        // The last chunk of the flooded text, then a whole message: everything before it was handled.
        const QString given = fl.oneId ? QStringLiteral("FLOODID") : QStringLiteral("F%1").arg(fl.chunks - 300);
        raw.Publish(topic, chunk(given, "SFIM:1", "ab"));
        raw.Publish(topic, chunk("MARCA", "SFIM:0", "m"));
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                const auto got = rec.Received();
                return std::any_of(got.begin(), got.end(), [](const TProtMsg& m) { return m.ID == "MARCA"; });
            },
            kSoon));
        EXPECT_TRUE(ProcessEventsUntil([&] { return other.ReceivedWith("ping.result") >= 1; }, kSoon));

        EXPECT_LE(c.PicoBytesEmMontagem(), kBytesCap);
        EXPECT_LE(c.MontagensAbertas(), kCountCap);
        // The queue may go over its bound by the message that crosses it, so one chunk is added,
        // with 1024 bytes for topic and header.
        EXPECT_LE(c.MQTTClient()->PeakPendingReceiveBytes(), kQueueCap + fl.chunkBytes + 1024);
        EXPECT_TRUE(rec.HasLog("[TClientProtocol.ClientePublishReceived] Mensagem em partes descartada (ID: "));
        for (const auto& m : rec.Received())
            if (m.ID != "MARCA") {
                EXPECT_NE(m.Acao, "parte") << "a text given up must not be delivered cut short";
            }
        // A second ping after the flood shows that the client works on normally, and not just that
        // it answered while its queue was filling.
        pinger.SendMessage(c.SessionID(), "sys.router", "ping", "");
        EXPECT_TRUE(ProcessEventsUntil([&] { return other.ReceivedWith("ping.result") >= 2; }, kSoon));
    }
}

TEST_F(ClientProtocolTest, TextsWithinTheBoundsStillArriveWhole)
{
    // Two texts of three chunks each, interleaved, under a bound that holds both.
    Recorder& rec = NewRecorder();
    TClientProtocol& c = NewClient("INTEIRO", rec, Fast(), true, 0, [](TMessagingSettings& s) {
        // A and B come to 11 + 10 + 11 = 32 bytes each, 64 together, so even both in full fit the
        // byte bound. Two open texts are just what the count bound allows.
        s.MaxAssemblies = 2;
        s.MaxAssemblyBytes = 64;
    });
    TMQTTClient raw;
    ASSERT_TRUE(ConnectRaw(raw, "RAW"));
    const QString topic = "/MSG/RAW/" + c.SessionID();
    // The receiver field holds X, not the client's session, and the message still arrives: the
    // topic decides who gets it.
    const auto send = [&](const char* id, const char* controle, const QByteArray& bytes) {
        raw.Publish(topic, (QStringLiteral("1|%1|RAW|X|%2|0|app.teste|texto||||||").arg(id, controle)).toUtf8() + bytes);
    };
    send("A", "S1:10", QByteArray(11, 'a'));
    send("B", "S1:10", QByteArray(11, 'b'));
    send("A", "S2:20", QByteArray(10, 'a'));
    send("B", "S2:20", QByteArray(10, 'b'));
    send("A", "SFIM:31", QByteArray(11, 'a'));
    send("B", "SFIM:31", QByteArray(11, 'b'));
    // A third text opens while two are open: the least recently fed gives way.
    send("C", "S1:10", QByteArray(11, 'c'));
    send("D", "S1:10", QByteArray(11, 'd'));
    send("E", "S1:10", QByteArray(11, 'e'));
    send("C", "SFIM:21", QByteArray(10, 'c'));
    send("E", "SFIM:21", QByteArray(10, 'e'));
    send("FIM", "SFIM:0", "x");
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            const auto got = rec.Received();
            return std::any_of(got.begin(), got.end(), [](const TProtMsg& m) { return m.ID == "FIM"; });
        },
        kSoon));
    QStringList got;
    for (const auto& m : rec.Received())
        if (m.Acao == "texto" && m.ID != "FIM")
            got << m.ID + u'=' + QString::number(m.Mensagem.size());
    EXPECT_EQ(got, (QStringList{"A=32", "B=32", "E=21"}));
    EXPECT_TRUE(rec.HasLog("Mensagem em partes descartada (ID: C, 11 bytes): limite de 2 mensagens em montagem atingido"));
    EXPECT_EQ(c.MontagensAbertas(), 1); // D waits for its end
}

TEST_F(ClientProtocolTest, FileTransferWithAcknowledgements)
{
    QTemporaryDir dir;
    QByteArray data(5000000, '\0');
    // Multiplying by 131 runs through the byte values, zero included, and i / 7 shifts the pattern
    // along the file, so a chunk put in the wrong place would show. The largest product, about 655
    // million, fits an int.
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    const QString path = dir.filePath("arquivo.bin");
    WriteFile(path, data);

    Recorder& ra = NewRecorder();

    Recorder& rb = NewRecorder();
    TClientProtocol& a = NewClient("ARQA", ra);
    NewClient("ARQB", rb);
    QByteArray rebuilt;
    QStringList received;
    // Takes the place of the callback set by Attach, so rb.received stays empty from here on. The
    // client just created is the last one in clients_.
    clients_.back()->SetOnReciveMsg([&](const TProtMsg& m) {
        if (m.Tipo == "app.arquivo") {
            received << m.Controle;
            // The file's bytes travel as characters of the message text; AnsiFromString turns them
            // back into bytes. Appending works because the chunks arrive in order.
            rebuilt += AnsiFromString(m.Mensagem);
        }
    });
    a.SendMessage("ARQB", "", "app.arquivo", "envio", "B", path);
    // Both sides are awaited: the sender reports the end after the acknowledgements, and the
    // receiver must have passed on three chunks.
    ASSERT_TRUE(ProcessEventsUntil([&] { return ra.Concluded().size() == 1 && received.size() == 3; }, kSoon))
        << received.join(",").toStdString();
    // In a file transfer the position is the number of bytes sent so far, so the last chunk
    // carries the file size and holds 5000000 - 4096000 = 904000 bytes.
    EXPECT_EQ(received, (QStringList{"B1:2048000", "B2:4096000", "BFIM:5000000"}));
    EXPECT_TRUE(rebuilt == data);
    EXPECT_TRUE(ra.Concluded()[0].Mensagem.isEmpty());
    EXPECT_EQ(a.TransferenciasEmCurso(), 0);
    EXPECT_TRUE(ra.Aborted().empty());

    // An empty file is one chunk of no bytes.
    const QString empty = dir.filePath("vazio.bin");
    WriteFile(empty, QByteArray());
    received.clear();
    a.SendMessage("ARQB", "", "app.arquivo", "envio", "B", empty);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ra.Concluded().size() == 2 && !received.isEmpty(); }, kSoon));
    EXPECT_EQ(received, QStringList{"BFIM:0"});
}

TEST_F(ClientProtocolTest, FileTransferTimesOutOrIsCancelled)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("grande.bin");
    // Worth three chunks, 4096010 bytes, so the first chunk alone cannot complete the transfer.
    WriteFile(path, QByteArray(2048000 * 2 + 10, 'x'));
    TClientProtocolTimings t = Fast();
    t.TransferTimeoutSecs = 2;
    Recorder& rec = NewRecorder();
    TClientProtocol& c = NewClient("SEMACK", rec, t);
    // The route is needed for the transfer to start at all: without one the message would wait in
    // the queue, and another timeout would apply.
    c.AdicionarRota(Route("MUDO", "IDMUDO")); // nobody acknowledges
    c.SendMessage("MUDO", "", "app.arquivo", "envio", "B", path);
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Aborted().size() == 1; }, kSoon));
    EXPECT_EQ(rec.Aborted()[0].Mensagem, "Timeout na checagem do envio por pacotes.");
    EXPECT_TRUE(ProcessEventsUntil([&] { return c.TransferenciasEmCurso() == 0; }, kSoon));

    // The returned ID is the handle for cancelling, and it comes back in the report of the abort.
    // The cancel has to arrive within the two seconds of the transfer timeout, or the other
    // message would be reported.
    const QString id = c.SendMessage("MUDO", "", "app.arquivo", "envio", "B", path);
    ASSERT_TRUE(ProcessEventsUntil([&] { return c.TransferenciasEmCurso() == 1; }, kSoon));
    c.AbortarEnvioArquivo(id);
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Aborted().size() == 2; }, kSoon));
    EXPECT_EQ(rec.Aborted()[1].Mensagem, "Cancelado o envio do arquivo.");
    EXPECT_EQ(rec.Aborted()[1].ID, id);

    // A destination without a route at the start aborts after the first block.
    QFile::remove(path);
    // The file no longer exists at this point. SendMessage does not throw for that; the error
    // turns up in the log of the sending step.
    c.SendMessage("MUDO", "", "app.arquivo", "envio", "B", path);
    EXPECT_TRUE(ProcessEventsUntil([&] { return rec.HasLog("[SendMessageProc-xArquivo] Erro: "); }, kSoon));
}

TEST_F(ClientProtocolTest, IsLiveGetIsAnsweredWithPresence)
{
    Recorder& ra = NewRecorder();
    Recorder& rb = NewRecorder();
    TClientProtocol& a = NewClient("VIVOA", ra);
    TClientProtocol& b = NewClient("VIVOB", rb);
    a.SendMessage("VIVOB", "", "IsLive", "GET", "", "");
    ASSERT_TRUE(ProcessEventsUntil([&] { return ra.ReceivedWith("GET.result") == 1; }, kSoon));
    // Gives the first matching message, or an empty one if there is none, so a missing answer
    // fails the checks below instead of crashing.
    const TProtMsg r = [&] { for (auto m : ra.Received()) if (m.Acao == "GET.result") return m; return TProtMsg(); }();
    EXPECT_EQ(r.Parametro1, "True");
    EXPECT_EQ(r.IDOrigem, b.SessionID());
    const QJsonObject o = QJsonDocument::fromJson(r.Parametro2.toUtf8()).object();
    EXPECT_EQ(o.keys().size(), 4);
    // Checked on the text because QJsonObject sorts its keys and so cannot show which one was
    // written first.
    EXPECT_TRUE(r.Parametro2.startsWith("{\"Usuario\":"));
    EXPECT_TRUE(r.Parametro2.contains("\"MacAddress\":"));
    // The client answers the request by itself, so B's own callback does not see it.
    EXPECT_EQ(rb.ReceivedWith("GET"), 0);

    // The handler's text goes into Mensagem and its flag into Parametro1, as "True" or "False".
    b.SetOnIsLiveRequest([](QString& texto, bool& vivo) { texto = "ocupado"; vivo = false; });
    // Type and action are accepted in lower case too. The answer repeats the action as it was
    // written, so it is counted apart from the earlier "GET.result".
    a.SendMessage("VIVOB", "", "islive", "get", "", "");
    ASSERT_TRUE(ProcessEventsUntil([&] { return ra.ReceivedWith("get.result") == 1; }, kSoon));
    for (const auto& m : ra.Received())
        if (m.Acao == "get.result") {
            EXPECT_EQ(m.Parametro1, "False");
            EXPECT_EQ(m.Mensagem, "ocupado");
        }
}

TEST_F(ClientProtocolTest, UniqueInstanceNameDropsTheOlderClient)
{
    Recorder& r1 = NewRecorder();
    Recorder& r2 = NewRecorder();
    TClientProtocol& first = NewClient("UNICO", r1);
    TClientProtocol& second = NewClient("UNICO", r2);
    ASSERT_TRUE(ProcessEventsUntil([&] { return r1.HasLog("Outra aplicação se conectou com o mesmo nome instância"); }, kSoon))
        << r1.logs.join("\n").toStdString() << Dump();
    // The router's notice about the dropped route reaches both clients. What sets the older one
    // apart is the second log line, which says that another application has taken its name.
    EXPECT_TRUE(r1.HasLog("Você ocasionou a derrubada de uma rota"));
    // Without this the older client would connect again and oust the newer one, and the two would
    // go on taking turns.
    EXPECT_FALSE(first.AutoReconnect());
    EXPECT_TRUE(ProcessEventsUntil([&] { return !first.Connected(); }, kSoon));
    EXPECT_TRUE(second.Connected());
    EXPECT_TRUE(ProcessEventsUntil([&] { return r2.HasLog("Você ocasionou a derrubada de uma rota"); }, kSoon));
    EXPECT_FALSE(r2.HasLog("Outra aplicação se conectou"));
}

TEST_F(ClientProtocolTest, ExisteNomeInstanciaAsksTheRouter)
{
    Recorder& ra = NewRecorder();
    Recorder& rb = NewRecorder();
    TClientProtocol& a = NewClient("PROCURA", ra);
    NewClient("PRESENTE", rb);
    // The call waits for the router's answer itself, so no event loop is needed around it.
    // NewClient has already made sure that the router lists PRESENTE.
    EXPECT_TRUE(a.ExisteNomeInstancia("PRESENTE"));
    EXPECT_FALSE(a.ExisteNomeInstancia("AUSENTE"));
}

TEST_F(ClientProtocolTest, PesqResultForAPointToPointClient)
{
    Recorder& rec = NewRecorder();
    TClientProtocol& c = NewClient("PESQ", rec);
    // Builds a router's answer by hand: one row for each route, with the route's text in the field
    // DESCRICAO, and the whole table turned into text for the message body.
    TMemTable t;
    t.FieldDefs().Add("DESCRICAO", ftWideMemo);
    t.CreateDataSet();
    t.AppendRecord({Variant(Route("R1", "IDR1"))});
    t.AppendRecord({Variant(Route("R2", "IDR2"))});
    TProtMsg m = TProtMsg::New();
    m.IDOrigem = "ROUTER";
    m.IDDestino = c.SessionID();
    m.Tipo = "sys.router";
    m.Acao = "pesq.result";
    m.Controle = "SFIM:0";
    m.Mensagem = TZEQFDTransport::ConvertToString(&t);
    TMQTTClient raw;
    ASSERT_TRUE(ConnectRaw(raw, "RAW"));
    const auto before = c.Rotas().size();
    raw.Publish("/MSG/ROUTER/" + c.SessionID(), m.ToText().toUtf8());
    // A client of the default type does not take up an answer with two routes. It logs the reason,
    // and its table keeps its size.
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.HasLog("[TClientProtocol.ClientePublishReceived] O seu tipo"); }, kSoon));
    EXPECT_EQ(c.Rotas().size(), before);

    c.SetTipoComunicacao(ctParaTodos);
    t.AppendRecord({Variant(Route("R3", "IDR3", "", 0))}); // not available: not a route
    m.Mensagem = TZEQFDTransport::ConvertToString(&t);
    raw.Publish("/MSG/ROUTER/" + c.SessionID(), m.ToText().toUtf8());
    // R1 and R2 are taken up and R3 is left out for its availability of 0, so three rows add two
    // routes.
    ASSERT_TRUE(ProcessEventsUntil([&] { return c.Rotas().size() == before + 2; }, kSoon));
    // Both answers reached OnReciveMsg, also the one whose routes were not taken up.
    EXPECT_EQ(rec.ReceivedWith("pesq.result"), 2);
}

TEST_F(ClientProtocolTest, ListenersGetEveryMessageWithoutOnReciveMsg)
{
    struct Listener : IZEQMensageriaListenerNewMsg
    {
        std::mutex m;
        QStringList acoes;
        void NovaMensagem(QObject* sender, const TProtMsg& msg) override
        {
            EXPECT_EQ(sender, nullptr);
            std::lock_guard g(m);
            // Router traffic reaches listeners as well, so the type is checked to keep it out of
            // the count.
            if (msg.Tipo == "app.teste")
                acoes << msg.Acao;
        }
    };
    struct Raising : IZEQMensageriaListenerNewMsg
    {
        void NovaMensagem(QObject*, const TProtMsg&) override { throw Exception("falha do ouvinte"); }
    };
    auto listener = std::make_shared<Listener>();
    Recorder& ra = NewRecorder();
    Recorder& rb = NewRecorder();
    TClientProtocol& a = NewClient("OUVA", ra);
    TClientProtocol& b = NewClient("OUVB", rb);
    b.SetOnReciveMsg(nullptr);
    // Registered before the recording listener, so its exception must not keep the message from
    // those that come after it.
    b.RegisterListener(std::make_shared<Raising>());
    b.RegisterListener(listener);
    b.RegisterListener(listener); // no duplicates
    for (int i = 0; i < 5; ++i)
        a.SendMessage("OUVB", "app.teste", QStringLiteral("m%1").arg(i), "x");
    ASSERT_TRUE(ProcessEventsUntil([&] { std::lock_guard g(listener->m); return listener->acoes.size() >= 5; }, kSoon));
    // A last message shows whether any of the five came twice.
    a.SendMessage("OUVB", "app.teste", "fim", "x");
    ASSERT_TRUE(ProcessEventsUntil([&] { std::lock_guard g(listener->m); return listener->acoes.contains("fim"); }, kSoon));
    std::lock_guard g(listener->m);
    // Five messages and "fim" make six. A listener entered twice would have seen more. The loop
    // below checks that each came, not in which order.
    EXPECT_EQ(listener->acoes.size(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(listener->acoes.contains(QStringLiteral("m%1").arg(i)));
}

TEST_F(ClientProtocolTest, BadPayloadsAreSurvived)
{
    Recorder& rec = NewRecorder();
    TClientProtocol& c = NewClient("ROBUSTO", rec);
    TMQTTClient raw;
    ASSERT_TRUE(ConnectRaw(raw, "RAW"));
    const QString topic = "/MSG/X/" + c.SessionID();
    // Covers bytes that are not UTF-8, an empty payload, missing separators, chunks without a
    // beginning, router messages with senseless bodies and 100000 empty fields. The length of 4 in
    // the first is needed: without it the array would end at the zero byte after two.
    const QByteArray bad[] = {
        QByteArray("\xff\xfe\x00\x01", 4), QByteArray(), QByteArray("sem separadores"),
        QByteArray("1|ID|O|D|S3:99|0|tipo.desconhecido|acao|||||"), QByteArray("1|ID2|O|D|SFIM:9|0|app|x|||||corpo"),
        QByteArray("1|ID3|ROUTER|D||0|sys.router|pesq.result|||||nao e transporte"),
        QByteArray("1|ID4|ROUTER|D||0|sys.router|acao.nova|||||"), QByteArray("1|ID5|O|D|B7:1|0|app|x|||||\x01"),
        QByteArray("1|ID6|ROUTER|D||0|sys.router|del|permanente||||lixo"),
        QByteArray(100000, '|'),
    };
    for (int round = 0; round < 20; ++round)
        for (const QByteArray& b : bad)
            raw.Publish(topic, b);
    // Waits for 20 log lines of the receiving method out of 200 payloads, since not each of them
    // has to be logged.
    EXPECT_TRUE(ProcessEventsUntil([&] { return rec.CountLog("[TClientProtocol.ClientePublishReceived]") >= 20; }, kSoon));
    EXPECT_TRUE(c.Connected());

    // Still answers a ping afterwards.
    Recorder& other = NewRecorder();
    TClientProtocol& p = NewClient("PERGUNTA", other);
    p.SendMessage(c.SessionID(), "sys.router", "ping", "");
    EXPECT_TRUE(ProcessEventsUntil([&] { return other.ReceivedWith("ping.result") == 1; }, kSoon));
}

TEST_F(ClientProtocolTest, DestroyingWithPendingWorkIsClean)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.bin");
    WriteFile(path, QByteArray(2048000 * 3, 'y'));
    for (int round = 0; round < 3; ++round) {
        // Declared before the client, so it is still there if a failed ASSERT leaves the test and
        // the client is destroyed on the way out.
        Recorder rec;
        auto c = std::make_unique<TClientProtocol>(nullptr, Fast(), Settings());
        c->SetNome("BREVE");
        c->SetNomeInstancia("BREVE");
        c->SetGrupo("ZEQ");
        c->SetSubGrupo("T");
        c->SetListaConexao({"127.0.0.1::"});
        rec.Attach(*c);
        c->Connect();
        ASSERT_TRUE(ProcessEventsUntil([&] { return c->Connected(); }, kSoon));
        c->AdicionarRota(Route("MUDO", "IDMUDO"));
        c->SendMessage("MUDO", "", "app.arquivo", "envio", "B", path); // waits for an acknowledgement
        for (int i = 0; i < 50; ++i)
            c->SendMessage("NINGUEM", "app", "x", QString(1000, 'z'));
        // Destroyed at once, with the transfer under way, or with the whole queue waiting.
        if (round == 1) {
            ASSERT_TRUE(ProcessEventsUntil([&] { return c->TransferenciasEmCurso() == 1; }, kSoon));
        } else if (round == 2) {
            // The file message is not among the 50, because its destination has a route.
            ASSERT_TRUE(ProcessEventsUntil([&] { return c->MensagensSemRota() == 50; }, kSoon));
        }
        c.reset();
        // Objects handed to deleteLater go when the event loop next runs. Deleting them now makes
        // any trouble show up in this round and not in a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ClientProtocolTest, FileThatShrinksWhileSentEndsTheTransfer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("encolhe.bin");
    WriteFile(path, QByteArray(2048000 * 2 + 500, 'q'));
    TClientProtocolTimings t = Fast();
    t.TransferTimeoutSecs = 60; // only the shrinking may end this transfer
    Recorder& ra = NewRecorder();
    Recorder& rb = NewRecorder();
    TClientProtocol& a = NewClient("ENCOLHEA", ra, t);
    NewClient("ENCOLHEB", rb);
    // Takes the place of the callback set by Attach, so ra.sent stays empty in this test.
    a.SetOnSendMsg([&](const TProtMsg& m) {
        // Cut to 2048010 bytes when the first chunk is reported as sent. The second chunk should
        // bring another 2048000 bytes, but 10 are left, so the sender finds out on its next read.
        if (m.Controle == "B1:2048000")
            QFile::resize(path, 2048000 + 10); // while the first chunk waits for its acknowledgement
    });
    a.SendMessage("ENCOLHEB", "", "app.arquivo", "envio", "B", path);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ra.Aborted().size() == 1; }, 30000))
        << ra.logs.join("\n").toStdString() << "\n----\n" << rb.logs.join("\n").toStdString();
    EXPECT_EQ(ra.Aborted()[0].Mensagem, "O arquivo diminuiu durante o envio.");
    EXPECT_TRUE(ra.HasLog("[SendMessageProc-xArquivo] Erro: "));
    // The shortened file must end in an abort alone. Reporting it as concluded as well would tell
    // the caller that the receiver has the whole file.
    EXPECT_TRUE(ra.Concluded().empty());
    EXPECT_TRUE(ProcessEventsUntil([&] { return a.TransferenciasEmCurso() == 0; }, kSoon));
}

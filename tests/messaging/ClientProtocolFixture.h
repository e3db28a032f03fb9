// The messaging client's integration fixture: a private broker, the stand-in router, and
// recorders of what each client reports.
#pragma once
#include "messaging/ClientProtocol.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MosquittoBroker.h"
#include "tests/support/PythonPeer.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>

namespace messagingtest {

using namespace testsupport;
using S = TMQTTConnectionStatus;

// Bound of every wait for something that should happen soon; generous for loaded machines.
inline constexpr int kSoon = 30000;

// Short ticks let a test go through several connect and ping rounds in about a second, while the
// 3600-second ping period keeps self-pings out of its logs and counts. The struct comes back by
// value, so a test can change its own copy before handing it to NewClient.
inline TClientProtocolTimings Fast()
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
    // Held by the callbacks set in Attach and by the query methods; mutable because those methods
    // are const. It is not recursive, so one query method must not call another while holding it.
    mutable std::mutex m;
    QStringList logs;
    std::vector<TProtMsg> received;
    std::vector<TProtMsg> sent;
    std::vector<TProtMsg> aborted;
    std::vector<TProtMsg> concluded;
    std::vector<S> statuses;

    // The callbacks keep this recorder's address, so it must not move and must outlive the client.
    // Attach before Connect, or the first statuses and log lines are lost.
    void Attach(TClientProtocol& c)
    {
        c.SetOnLog([this](TLogType, const QString& l) { std::lock_guard g(m); logs << l; });
        c.SetOnReciveMsg([this](const TProtMsg& msg) { std::lock_guard g(m); received.push_back(msg); });
        c.SetOnSendMsg([this](const TProtMsg& msg) { std::lock_guard g(m); sent.push_back(msg); });
        c.SetAoAbortarEnvioArquivo([this](const TProtMsg& msg) { std::lock_guard g(m); aborted.push_back(msg); });
        c.SetAoConcluirEnvioArquivo([this](const TProtMsg& msg) { std::lock_guard g(m); concluded.push_back(msg); });
        c.SetOnStatusChanged([this](S s) { std::lock_guard g(m); statuses.push_back(s); });
    }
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
    int CountLog(const QString& part) const
    {
        std::lock_guard g(m);
        int n = 0;
        for (const auto& l : logs)
            n += l.contains(part) ? 1 : 0;
        return n;
    }
    // The copy is made before the lock is released, so a caller can loop over it while callbacks
    // go on appending.
    std::vector<TProtMsg> Received() const { std::lock_guard g(m); return received; }
    std::vector<TProtMsg> Sent() const { std::lock_guard g(m); return sent; }
    std::vector<TProtMsg> Aborted() const { std::lock_guard g(m); return aborted; }
    std::vector<TProtMsg> Concluded() const { std::lock_guard g(m); return concluded; }
    // Counts the whole history, not the present state. A test that waits for one more reconnect
    // takes the count first and waits for it to grow.
    int Count(S s) const { std::lock_guard g(m); return static_cast<int>(std::count(statuses.begin(), statuses.end(), s)); }
    int ReceivedWith(const QString& acao) const
    {
        std::lock_guard g(m);
        return static_cast<int>(std::count_if(received.begin(), received.end(), [&](const TProtMsg& x) { return x.Acao == acao; }));
    }
};

class ClientProtocolTest : public ::testing::Test
{
protected:
    // The broker must be up first because the router is started with its port. A failed ASSERT in
    // here makes googletest skip the test body but still run TearDown, where resetting a null
    // pointer does nothing.
    void SetUp() override
    {
        TMosquittoBroker::Options o;
        o.extraConfig << QStringLiteral("max_queued_messages 0");
        broker_ = std::make_unique<TMosquittoBroker>(o);
        ASSERT_TRUE(broker_->Start()) << broker_->Error().toStdString();
        StartRouter();
    }
    // Clients go first because their callbacks write to the recorders. The broker goes last, so
    // that clients and router still have their server while they shut down.
    void TearDown() override
    {
        clients_.clear();
        recorders_.clear();
        router_.reset();
        broker_.reset();
    }
    void StartRouter()
    {
        router_ = std::make_unique<TPythonPeer>(PeerScript("router.py"),
                                                QStringList{"--port", QString::number(broker_->Port())});
        ASSERT_TRUE(router_->WaitReady()) << router_->Errors().toStdString();
    }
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
    // Returns a reference, so a failed wait is recorded with EXPECT and the test goes on, perhaps
    // with an unconnected client. A port of 0 keeps the fixture broker's own; adjust runs last and
    // can override any setting, the port included.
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
        c->SetListaConexao({QStringLiteral("127.0.0.1::")});
        rec.Attach(*c);
        TClientProtocol& ref = *c;
        // The client joins clients_ before it connects, so that Dump can list it if a wait fails.
        // ref is bound before the move empties c, and stays good when the vector grows, since just
        // the pointers move.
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
            // Lines keeps the replies of earlier calls too, so the newest STATE line is the one to
            // look at. last() needs a non-empty list: a successful Command must have left at least
            // one such line.
            if (router_->Lines().filter("STATE").last().contains(session))
                return true;
            ProcessEventsUntil([] { return false; }, 50);
        }
        return false;
    }
    // A bare MQTT session on the broker, to send what no client of ours would.
    bool ConnectRaw(TMQTTClient& raw, const QString& idPrefix)
    {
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
                    // Clients of one instance name are skipped because the newer ousts the older,
                    // and the pair may never share routes. For a first client nothing is left to
                    // check.
                    if (other.get() == &fresh || !other->Connected() || other->NomeInstancia() == fresh.NomeInstancia())
                        continue;
                    if (!knows(*other, fresh.SessionID()) || !knows(fresh, other->SessionID()))
                        return false;
                }
                return true;
            },
            kSoon);
    }
    // Builds a route in the text form that AdicionarRota takes. Name and instance name are the
    // same here, and group fields stay unset. The default availability of 50 makes it a usable
    // route.
    static QString Route(const QString& instance, const QString& id, const QString& routerId = {}, int disp = 50)
    {
        TProClienteDescricao d;
        d.Nome = d.NomeInstancia = instance;
        d.ID = id;
        d.RouterID = routerId;
        d.Disponibilidade = disp;
        return d.ToText();
    }

    std::unique_ptr<TMosquittoBroker> broker_;
    std::unique_ptr<TPythonPeer> router_;
    // A deque keeps earlier elements in place when one is added at the end, which the references
    // from NewRecorder and the pointers held by the callbacks depend on.
    std::deque<Recorder> recorders_;
    std::vector<std::unique_ptr<TClientProtocol>> clients_;
};

} // namespace messagingtest

// TMQTTClient against a private Mosquitto: statuses, wills, refusals, large and concurrent publishes.
#include "tests/platform/mqtt/MQTTProbe.h"
#include "tests/support/MosquittoBroker.h"
#include "tests/support/RawPublisher.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

using mqtttest::Probe;
using mqtttest::S;
using testsupport::TMosquittoBroker;
using testsupport::ProcessEventsFor;
using testsupport::ProcessEventsUntil;
using testsupport::TRawPublisher;

namespace {

std::unique_ptr<TMQTTClient> NewClient(const TMosquittoBroker& broker, const QString& id)
{
    auto c = std::make_unique<TMQTTClient>();
    c->SetClientID(id);
    c->SetBrokerHostName(broker.Host());
    c->SetBrokerPort(broker.Port());
    return c;
}

bool ConnectAndWait(TMQTTClient& c)
{
    c.Connect();
    return ProcessEventsUntil([&] { return c.IsConnected(); }, 4000);
}

// Subscribes and waits until the broker applies it: our own message on a
// matching topic comes back only after the SUBSCRIBE that preceded it.
bool SubscribeAndWait(TMQTTClient& c, Probe& probe, const QString& filter, const QString& markerTopic)
{
    if (!c.Subscribe(filter) || !c.Publish(markerTopic, "marker"))
        return false;
    const bool ok = ProcessEventsUntil(
        [&] {
            for (const auto& m : probe.messages)
                if (m.first == markerTopic)
                    return true;
            return false;
        },
        4000);
    probe.messages.clear();
    return ok;
}

QByteArray Pattern(int size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed) & 0xFF);
    return b;
}

} // namespace

TEST(MQTTClientIntegration, RoundTripBetweenTwoClients)
{
    TMosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    auto a = NewClient(broker, QStringLiteral("zeq-a"));
    auto b = NewClient(broker, QStringLiteral("zeq-b"));
    Probe pa(*a), pb(*b);
    ASSERT_TRUE(ConnectAndWait(*a));
    ASSERT_TRUE(ConnectAndWait(*b));
    ASSERT_TRUE(SubscribeAndWait(*a, pa, QStringLiteral("/MSG/+/zeq-a"), QStringLiteral("/MSG/self/zeq-a")));

    const QByteArray binary("\0\x01\xFF\xFE text \r\n", 13);
    const QByteArray utf8 = QStringLiteral("Não conectado.").toUtf8();
    for (const QByteArray& payload : {QByteArray("hello"), binary, utf8, QByteArray()})
        ASSERT_TRUE(b->Publish(QStringLiteral("/MSG/zeq-b/zeq-a"), payload));
    ASSERT_TRUE(pa.WaitMessages(4));
    ASSERT_EQ(pa.messages.size(), 4u);
    EXPECT_EQ(pa.messages[0].second, "hello");
    EXPECT_EQ(pa.messages[1].second, binary);
    EXPECT_EQ(pa.messages[2].second, utf8);
    EXPECT_TRUE(pa.messages[3].second.isEmpty());
    for (const auto& m : pa.messages)
        EXPECT_EQ(m.first, QStringLiteral("/MSG/zeq-b/zeq-a"));

    EXPECT_EQ(pa.statuses, (std::vector<S>{S::csConnecting, S::csConnected}));
    EXPECT_FALSE(pa.offMainThread);

    // Not retained: a later subscriber gets nothing of it.
    auto late = NewClient(broker, QStringLiteral("zeq-late"));
    Probe pl(*late);
    ASSERT_TRUE(ConnectAndWait(*late));
    ASSERT_TRUE(SubscribeAndWait(*late, pl, QStringLiteral("/MSG/#"), QStringLiteral("/MSG/late")));
    ProcessEventsFor(200);
    EXPECT_TRUE(pl.messages.empty());
}

TEST(MQTTClientIntegration, SessionSettingsReachTheBroker)
{
    TMosquittoBroker::Options o;
    o.users = {{QStringLiteral("alice"), QStringLiteral("s3cret")}};
    TMosquittoBroker broker(o);
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    struct Case
    {
        const char* id;
        bool keepAlive;
        int interval;
        const char* user;
        const char* expected; // protocol 3.1.1, clean session, keep-alive, user
    };
    const Case cases[] = {
        {"zeq-k0", false, 30, "", "as zeq-k0 (p2, c1, k0)"},
        {"zeq-k30", true, 30, "", "as zeq-k30 (p2, c1, k30)"},
        {"zeq-k5", true, 1, "alice", "as zeq-k5 (p2, c1, k5, u'alice')"},
    };
    for (const Case& k : cases) {
        auto c = NewClient(broker, QString::fromLatin1(k.id));
        c->SetKeepConnectionAlive(k.keepAlive);
        c->SetKeepAliveInterval(k.interval);
        c->SetUserName(QString::fromLatin1(k.user));
        c->SetPassword(QStringLiteral("s3cret"));
        ASSERT_TRUE(ConnectAndWait(*c)) << k.id;
        EXPECT_EQ(c->ClientID(), QString::fromLatin1(k.id));
        EXPECT_TRUE(ProcessEventsUntil([&] { return broker.Log().contains(QLatin1String(k.expected)); }, 2000))
            << k.expected << "\n" << broker.Log().toStdString();
    }
    EXPECT_FALSE(broker.Log().contains(QLatin1String("s3cret")));
}

TEST(MQTTClientIntegration, BrokerRefusalsReportTheirStatusAndAreNotRetried)
{
    // Mosquitto answers every refused login, bad password included, with
    // "not authorised"; it rejects an identifier only when it is empty.
    TMosquittoBroker::Options locked;
    locked.allowAnonymous = false;
    locked.users = {{QStringLiteral("alice"), QStringLiteral("s3cret")}};
    locked.extraConfig = {QStringLiteral("allow_zero_length_clientid false")};
    TMosquittoBroker lockedBroker(locked);
    ASSERT_TRUE(lockedBroker.Start()) << lockedBroker.Error().toStdString();
    TMosquittoBroker::Options prefixed;
    prefixed.extraConfig = {QStringLiteral("clientid_prefixes zeq-")};
    TMosquittoBroker prefixedBroker(prefixed);
    ASSERT_TRUE(prefixedBroker.Start()) << prefixedBroker.Error().toStdString();

    struct Case
    {
        TMosquittoBroker* broker;
        const char* id;
        const char* user;
        const char* password;
        S expected;
    };
    const Case cases[] = {
        {&lockedBroker, "zeq-1", "alice", "wrong", S::csConnectionRejected_ClientNotAuthorized},
        {&lockedBroker, "zeq-2", "mallory", "s3cret", S::csConnectionRejected_ClientNotAuthorized},
        {&lockedBroker, "zeq-3", "", "", S::csConnectionRejected_ClientNotAuthorized},
        {&lockedBroker, "", "alice", "s3cret", S::csConnectionRejected_InvalidIdentifier},
        {&lockedBroker, "zeq-4", "alice", "s3cret", S::csConnected},
        {&prefixedBroker, "other-5", "", "", S::csConnectionRejected_ClientNotAuthorized},
        {&prefixedBroker, "zeq-6", "", "", S::csConnected},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        auto c = NewClient(*k.broker, QString::fromLatin1(k.id));
        c->SetUserName(QString::fromLatin1(k.user));
        c->SetPassword(QString::fromLatin1(k.password));
        Probe p(*c);
        c->Connect();
        ASSERT_TRUE(p.WaitStatuses(2));
        ProcessEventsFor(150);
        EXPECT_EQ(p.statuses, (std::vector<S>{S::csConnecting, k.expected}));
        EXPECT_EQ(c->ConnectionStatus(), k.expected);
        if (k.expected != S::csConnected) {
            // Only a new Connect tries again.
            c->Connect();
            ASSERT_TRUE(p.WaitStatuses(4));
            EXPECT_EQ(p.statuses[3], k.expected);
        }
    }
}

namespace {

// Answers one CONNECT with a CONNACK carrying the given return code.
class FakeConnackServer
{
public:
    explicit FakeConnackServer(unsigned char code) : code_(code)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeConnackServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    quint16 Port() const { return port_; }

private:
    void Serve()
    {
        const int s = ::accept(listener_, nullptr, nullptr);
        if (s < 0)
            return;
        char buf[512];
        if (::recv(s, buf, sizeof buf, 0) > 0) {
            const unsigned char connack[] = {0x20, 0x02, 0x00, code_};
            ::send(s, connack, sizeof connack, MSG_NOSIGNAL);
        }
        while (::recv(s, buf, sizeof buf, 0) > 0) {
        }
        ::close(s);
    }

    unsigned char code_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
};

} // namespace

TEST(MQTTClientIntegration, EveryConnackRefusalHasItsStatus)
{
    for (int code = 1; code <= 5; ++code) {
        SCOPED_TRACE(code);
        FakeConnackServer server(static_cast<unsigned char>(code));
        TMQTTClient c;
        c.SetClientID(QStringLiteral("zeq-fake"));
        c.SetBrokerHostName(QStringLiteral("127.0.0.1"));
        c.SetBrokerPort(server.Port());
        Probe p(c);
        c.Connect();
        ASSERT_TRUE(p.WaitStatuses(2));
        ProcessEventsFor(50);
        EXPECT_EQ(p.statuses, (std::vector<S>{S::csConnecting, MQTTStatusFromConnack(code)}));
    }
}

TEST(MQTTClientIntegration, UnreachableBrokerReportsNotConnectedEachTry)
{
    TMQTTClient c;
    c.SetBrokerHostName(QStringLiteral("127.0.0.1"));
    c.SetBrokerPort(testsupport::FreeLoopbackPort());
    Probe p(c);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        c.Connect();
        ASSERT_TRUE(p.WaitStatuses(2 * attempt));
    }
    ProcessEventsFor(100);
    EXPECT_EQ(p.statuses, (std::vector<S>{S::csConnecting, S::csNotConnected, S::csConnecting, S::csNotConnected}));
}

TEST(MQTTClientIntegration, SilentServerEndsInConnectTimeout)
{
    // Accepts TCP (the kernel's backlog) but never answers CONNECT.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(s, 4), 0);
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);

    TMQTTClient c;
    c.SetBrokerHostName(QStringLiteral("127.0.0.1"));
    c.SetBrokerPort(ntohs(a.sin_port));
    c.SetConnectTimeout(300);
    Probe p(c);
    QElapsedTimer t;
    t.start();
    c.Connect();
    ASSERT_TRUE(p.WaitStatuses(2));
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_EQ(p.statuses, (std::vector<S>{S::csConnecting, S::csNotConnected}));
    ::close(s);
}

// Inside the status handler the client tells why the attempt that status ends failed.
TEST(MQTTClientIntegration, EachFailedAttemptSaysWhy)
{
    TMosquittoBroker::Options locked;
    locked.allowAnonymous = false;
    locked.users = {{QStringLiteral("alice"), QStringLiteral("s3cret")}};
    TMosquittoBroker broker(locked);
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    // Accepts TCP (the kernel's backlog) but never answers CONNECT.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len), 0);

    struct Case
    {
        const char* name;
        QString host;
        quint16 port;
        const char* password;
        S status;
        TMQTTFailure::TKind kind;
        int code;
    };
    const Case cases[] = {
        {"refused", QStringLiteral("127.0.0.1"), testsupport::FreeLoopbackPort(), nullptr, S::csNotConnected,
         TMQTTFailure::Refused, ECONNREFUSED},
        {"silent", QStringLiteral("127.0.0.1"), ntohs(a.sin_port), nullptr, S::csNotConnected, TMQTTFailure::TimedOut, 0},
        {"not resolved", QStringLiteral("nao-existe.invalid"), 1883, nullptr, S::csNotConnected,
         TMQTTFailure::HostNotFound, -1},
        {"no host", QString(), 1883, nullptr, S::csNotConnected, TMQTTFailure::NoHost, 0},
        {"login refused", broker.Host(), broker.Port(), "errada", S::csConnectionRejected_ClientNotAuthorized,
         TMQTTFailure::Rejected, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMQTTClient client;
        client.SetBrokerHostName(c.host);
        client.SetBrokerPort(c.port);
        client.SetConnectTimeout(300);
        if (c.password) {
            client.SetUserName(QStringLiteral("alice"));
            client.SetPassword(QString::fromUtf8(c.password));
        }
        std::vector<std::pair<S, TMQTTFailure>> seen;
        client.SetOnStatusChanged([&](S s) { seen.emplace_back(s, client.LastFailure()); });
        client.Connect();
        ASSERT_TRUE(ProcessEventsUntil([&] { return seen.size() >= 2; }, 10000));
        ProcessEventsFor(50);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].first, S::csConnecting);
        EXPECT_EQ(seen[0].second.kind, TMQTTFailure::None);
        EXPECT_EQ(seen[1].first, c.status);
        const TMQTTFailure& f = seen[1].second;
        EXPECT_EQ(f.kind, c.kind);
        if (c.code >= 0) {
            EXPECT_EQ(f.code, c.code);
        }
        EXPECT_EQ(f.host, c.host);
        EXPECT_EQ(f.port, c.port);
        EXPECT_EQ(f.timeoutMs, 300);
    }
    ::close(silent);

    // A session ended on purpose failed in nothing.
    TMQTTClient ok;
    ok.SetBrokerHostName(broker.Host());
    ok.SetBrokerPort(broker.Port());
    ok.SetUserName(QStringLiteral("alice"));
    ok.SetPassword(QStringLiteral("s3cret"));
    std::vector<std::pair<S, TMQTTFailure::TKind>> seen;
    ok.SetOnStatusChanged([&](S s) { seen.emplace_back(s, ok.LastFailure().kind); });
    ok.Connect();
    ASSERT_TRUE(ProcessEventsUntil([&] { return ok.IsConnected(); }, 4000));
    ok.Disconnect();
    ASSERT_TRUE(ProcessEventsUntil([&] { return seen.size() >= 3; }, 4000));
    EXPECT_EQ(seen.back(), std::make_pair(S::csNotConnected, TMQTTFailure::None));
}

TEST(MQTTClientIntegration, BrokerStopIsConnectionLostWithoutReconnect)
{
    TMosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    auto c = NewClient(broker, QStringLiteral("zeq-lost"));
    Probe p(*c);
    ASSERT_TRUE(ConnectAndWait(*c));

    broker.Stop();
    // Writing into the dead socket before the loop notices must not raise SIGPIPE.
    c->Publish(QStringLiteral("t"), Pattern(3000000, 1));
    ASSERT_TRUE(p.WaitStatuses(3));
    ProcessEventsFor(1500);
    EXPECT_EQ(p.statuses, (std::vector<S>{S::csConnecting, S::csConnected, S::csConnectionLost}));
    EXPECT_FALSE(c->Publish(QStringLiteral("t"), "x"));
    EXPECT_FALSE(c->HasUnsentPackets());

    // Back on the same port, a new Connect works again.
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    ASSERT_TRUE(ConnectAndWait(*c));
    ASSERT_TRUE(SubscribeAndWait(*c, p, QStringLiteral("t/#"), QStringLiteral("t/marker")));
    EXPECT_EQ(p.statuses.back(), S::csConnected);
}

TEST(MQTTClientIntegration, WillOnlyWhenClosedWithoutDisconnect)
{
    TMosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    auto watcher = NewClient(broker, QStringLiteral("zeq-watcher"));
    Probe pw(*watcher);
    ASSERT_TRUE(ConnectAndWait(*watcher));
    ASSERT_TRUE(SubscribeAndWait(*watcher, pw, QStringLiteral("/MSG/#"), QStringLiteral("/MSG/marker")));

    auto withWill = [&](const char* id) {
        auto c = NewClient(broker, QString::fromLatin1(id));
        c->SetLastWill(QStringLiteral("/MSG/%1/ROUTER").arg(QLatin1String(id)), QByteArray(id) + " gone");
        return c;
    };

    auto polite = withWill("zeq-polite");
    Probe pp(*polite);
    ASSERT_TRUE(ConnectAndWait(*polite));
    polite->Disconnect();
    EXPECT_EQ(polite->ConnectionStatus(), S::csNotConnected);
    ASSERT_TRUE(pp.WaitStatuses(3));
    EXPECT_EQ(pp.statuses[2], S::csNotConnected);

    auto dropped = withWill("zeq-dropped");
    Probe pd(*dropped);
    ASSERT_TRUE(ConnectAndWait(*dropped));
    dropped->CloseConnection();
    EXPECT_EQ(dropped->ConnectionStatus(), S::csConnectionLost);
    ASSERT_TRUE(pd.WaitStatuses(3));
    EXPECT_EQ(pd.statuses[2], S::csConnectionLost);
    EXPECT_FALSE(dropped->Publish(QStringLiteral("/MSG/x"), "late"));

    auto destroyed = withWill("zeq-destroyed");
    ASSERT_TRUE(ConnectAndWait(*destroyed));
    destroyed.reset();

    ASSERT_TRUE(pw.WaitMessages(2));
    ProcessEventsFor(300);
    ASSERT_EQ(pw.messages.size(), 2u) << pw.messages.back().first.toStdString();
    EXPECT_EQ(pw.messages[0].first, QStringLiteral("/MSG/zeq-dropped/ROUTER"));
    EXPECT_EQ(pw.messages[0].second, "zeq-dropped gone");
    EXPECT_EQ(pw.messages[1].first, QStringLiteral("/MSG/zeq-destroyed/ROUTER"));
    ASSERT_TRUE(broker.Log().contains(QStringLiteral("Client zeq-polite disconnected.")));

    // Wills are not retained either.
    auto late = NewClient(broker, QStringLiteral("zeq-late"));
    Probe pl(*late);
    ASSERT_TRUE(ConnectAndWait(*late));
    ASSERT_TRUE(SubscribeAndWait(*late, pl, QStringLiteral("/MSG/#"), QStringLiteral("/MSG/late")));
    ProcessEventsFor(200);
    EXPECT_TRUE(pl.messages.empty());
}

TEST(MQTTClientIntegration, InvalidTopicsAndUnsubscribe)
{
    TMosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    auto c = NewClient(broker, QStringLiteral("zeq-topics"));
    Probe p(*c);
    ASSERT_TRUE(ConnectAndWait(*c));
    EXPECT_FALSE(c->Publish(QStringLiteral("a/#"), "x"));
    EXPECT_FALSE(c->Publish(QStringLiteral("a/+/b"), "x"));
    EXPECT_FALSE(c->Publish(QString(), "x"));
    EXPECT_FALSE(c->Subscribe(QStringLiteral("a/#/b")));
    EXPECT_TRUE(c->IsConnected());

    ASSERT_TRUE(SubscribeAndWait(*c, p, QStringLiteral("a/#"), QStringLiteral("a/marker")));
    ASSERT_TRUE(c->Unsubscribe(QStringLiteral("a/#")));
    ASSERT_TRUE(SubscribeAndWait(*c, p, QStringLiteral("b/#"), QStringLiteral("b/marker")));
    ASSERT_TRUE(c->Publish(QStringLiteral("a/1"), "dropped"));
    ASSERT_TRUE(c->Publish(QStringLiteral("b/1"), "kept"));
    ASSERT_TRUE(p.WaitMessages(1));
    ProcessEventsFor(100);
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].first, QStringLiteral("b/1"));
}

TEST(MQTTClientIntegration, ThreeMillionBytesGoOutAndComeIn)
{
    TMosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    auto a = NewClient(broker, QStringLiteral("zeq-big-a"));
    auto b = NewClient(broker, QStringLiteral("zeq-big-b"));
    Probe pa(*a), pb(*b);
    ASSERT_TRUE(ConnectAndWait(*a));
    ASSERT_TRUE(ConnectAndWait(*b));
    ASSERT_TRUE(SubscribeAndWait(*a, pa, QStringLiteral("big/#"), QStringLiteral("big/marker")));

    const QByteArray first = Pattern(3000000, 7);
    const QByteArray second = Pattern(3000000, 11);
    ASSERT_TRUE(b->Publish(QStringLiteral("big/1"), first));
    ASSERT_TRUE(b->Publish(QStringLiteral("big/2"), second));
    ASSERT_TRUE(pa.WaitMessages(2, 5000));
    EXPECT_TRUE(pa.messages[0].second == first);
    EXPECT_TRUE(pa.messages[1].second == second);
    EXPECT_FALSE(b->HasUnsentPackets());
}

// Large payloads a handler lets go are copied into a kept buffer: each still reads whole,
// larger or smaller than the one before, and one the handler keeps stays as it came.
TEST(MQTTClientIntegration, LargePayloadsInARowEachReadWhole)
{
    TMosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    auto a = NewClient(broker, QStringLiteral("zeq-row-a"));
    auto b = NewClient(broker, QStringLiteral("zeq-row-b"));
    Probe pa(*a);
    ASSERT_TRUE(ConnectAndWait(*a));
    ASSERT_TRUE(ConnectAndWait(*b));
    ASSERT_TRUE(SubscribeAndWait(*a, pa, QStringLiteral("row/#"), QStringLiteral("row/marker")));
    std::vector<QByteArray> copies, kept;
    a->SetOnPublishReceived([&](const QString& topic, const QByteArray& payload) {
        copies.emplace_back(payload.constData(), payload.size()); // a deep copy: the buffer goes back
        if (topic == QLatin1String("row/keep"))
            kept.push_back(payload);
    });
    const int sizes[] = {3000000, 1000000, 2500000, 70000, 3000000};
    std::vector<QByteArray> sent;
    for (int i = 0; i < 5; ++i) {
        sent.push_back(Pattern(sizes[i], 20 + i));
        ASSERT_TRUE(b->Publish(i == 1 ? QStringLiteral("row/keep") : QStringLiteral("row/%1").arg(i), sent.back()));
    }
    ASSERT_TRUE(ProcessEventsUntil([&] { return copies.size() == 5; }, 10000));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(copies[i] == sent[i]) << i;
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0] == sent[1]);
}

TEST(MQTTClientIntegration, PublishFromAnotherThreadIsWrittenByTheLoop)
{
    TMosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    auto c = NewClient(broker, QStringLiteral("zeq-pool"));
    Probe p(*c);
    ASSERT_TRUE(ConnectAndWait(*c));
    ASSERT_TRUE(SubscribeAndWait(*c, p, QStringLiteral("pool/#"), QStringLiteral("pool/marker")));

    const QByteArray payload = Pattern(3000000, 3);
    bool published = false, pendingAfterPublish = false;
    // The main thread is blocked in join, so nothing can have been written yet.
    std::thread worker([&] {
        published = c->Publish(QStringLiteral("pool/1"), payload);
        pendingAfterPublish = c->HasUnsentPackets();
    });
    worker.join();
    EXPECT_TRUE(published);
    EXPECT_TRUE(pendingAfterPublish);
    EXPECT_TRUE(ProcessEventsUntil([&] { return !c->HasUnsentPackets(); }, 5000));
    ASSERT_TRUE(p.WaitMessages(1, 5000));
    EXPECT_TRUE(p.messages[0].second == payload);
}

TEST(MQTTClientIntegration, ManyPublishesFromFourThreadsAllArriveInOrder)
{
    // The broker's default cap on a subscriber's queue would drop QoS 0 messages
    // while our receiver, on the same busy loop, lags behind.
    TMosquittoBroker::Options o;
    o.extraConfig = {QStringLiteral("max_queued_messages 0")};
    TMosquittoBroker broker(o);
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    auto sender = NewClient(broker, QStringLiteral("zeq-sender"));
    auto receiver = NewClient(broker, QStringLiteral("zeq-receiver"));
    Probe ps(*sender), pr(*receiver);
    ASSERT_TRUE(ConnectAndWait(*sender));
    ASSERT_TRUE(ConnectAndWait(*receiver));
    ASSERT_TRUE(SubscribeAndWait(*receiver, pr, QStringLiteral("many/#"), QStringLiteral("many/marker")));

    constexpr int kThreads = 4, kEach = 250;
    std::atomic<int> failures{0}, finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < kEach; ++n) {
                QByteArray body = QByteArray::number(t) + ':' + QByteArray::number(n) + ':';
                body.append(2000, char('a' + t));
                if (!sender->Publish(QStringLiteral("many/%1").arg(t), body))
                    ++failures;
            }
            ++finished;
        });
    const bool all = ProcessEventsUntil(
        [&] { return finished == kThreads && pr.messages.size() >= size_t(kThreads * kEach); }, 10000);
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(all) << pr.messages.size();

    int next[kThreads] = {};
    for (const auto& [topic, body] : pr.messages) {
        const QList<QByteArray> parts = body.split(':');
        const int t = parts[0].toInt();
        ASSERT_EQ(topic, QStringLiteral("many/%1").arg(t));
        EXPECT_EQ(parts[1].toInt(), next[t]++) << "thread " << t;
        EXPECT_EQ(parts[2], QByteArray(2000, char('a' + t)));
    }
}

TEST(MQTTClientIntegration, BurstFromTheMainThreadIsNotLost)
{
    TMosquittoBroker::Options o;
    o.extraConfig = {QStringLiteral("max_queued_messages 0")};
    TMosquittoBroker broker(o);
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    auto sender = NewClient(broker, QStringLiteral("zeq-burst"));
    auto receiver = NewClient(broker, QStringLiteral("zeq-burst-rx"));
    Probe ps(*sender), pr(*receiver);
    ASSERT_TRUE(ConnectAndWait(*sender));
    ASSERT_TRUE(ConnectAndWait(*receiver));
    ASSERT_TRUE(SubscribeAndWait(*receiver, pr, QStringLiteral("burst"), QStringLiteral("burst")));

    // Far more than the socket takes at once: the rest waits for the write notifier.
    constexpr int kCount = 1500;
    for (int n = 0; n < kCount; ++n) {
        QByteArray body = QByteArray::number(n) + ':';
        body.append(10000, 'z');
        ASSERT_TRUE(sender->Publish(QStringLiteral("burst"), body));
    }
    ASSERT_TRUE(pr.WaitMessages(kCount, 10000)) << pr.messages.size();
    for (int n = 0; n < kCount; ++n)
        ASSERT_EQ(pr.messages[n].second.split(':')[0].toInt(), n);
    EXPECT_FALSE(sender->HasUnsentPackets());
}

// Twenty messages already waiting in the socket when the client first reads: they reach the
// handler in order, also through an event loop the first handler runs, and a handler that
// frees the client ends their delivery.
TEST(MQTTClientIntegration, MessagesReadTogetherReachTheHandlerOneByOne)
{
    TMosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    constexpr int kCount = 20;
    std::vector<QByteArray> payloads;
    for (int n = 0; n < kCount; ++n)
        payloads.push_back(QByteArray::number(n));
    // The loop runs no events until the broker has passed every message on: the client
    // reads nothing before they all wait.
    TRawPublisher::Options sender;
    sender.port = broker.Port();
    auto waitingFor = [&](TMQTTClient& c, Probe& p, const QString& topic) {
        return SubscribeAndWait(c, p, topic, topic) && TRawPublisher(sender, topic, payloads).Wait(10000);
    };

    auto c = NewClient(broker, QStringLiteral("zeq-nested"));
    Probe probe(*c);
    ASSERT_TRUE(ConnectAndWait(*c));
    ASSERT_TRUE(waitingFor(*c, probe, QStringLiteral("together")));
    std::vector<QByteArray> got;
    bool nested = false;
    c->SetOnPublishReceived([&](const QString&, const QByteArray& payload) {
        got.push_back(payload);
        if (got.size() == 1)
            nested = ProcessEventsUntil([&] { return got.size() == kCount; }, 4000);
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return got.size() >= kCount; }, 4000)) << got.size();
    EXPECT_TRUE(nested) << "the rest arrived inside the first handler's loop";
    EXPECT_EQ(got, payloads);

    auto selfFreeing = NewClient(broker, QStringLiteral("zeq-freed"));
    Probe p2(*selfFreeing);
    ASSERT_TRUE(ConnectAndWait(*selfFreeing));
    ASSERT_TRUE(waitingFor(*selfFreeing, p2, QStringLiteral("freed")));
    int calls = 0;
    bool later = false;
    selfFreeing->SetOnPublishReceived([&](const QString&, const QByteArray&) {
        ++calls;
        selfFreeing.reset();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { later = true; }, Qt::QueuedConnection);
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return later; }, 4000));
    EXPECT_EQ(calls, 1);
}

TEST(MQTTClientIntegration, DestroyingABusyClientIsClean)
{
    TMosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    auto feeder = NewClient(broker, QStringLiteral("zeq-feeder"));
    Probe pf(*feeder);
    ASSERT_TRUE(ConnectAndWait(*feeder));

    {
        // Incoming traffic queued for a client that goes away, and 3 MB it never wrote.
        auto c = NewClient(broker, QStringLiteral("zeq-busy"));
        Probe p(*c);
        ASSERT_TRUE(ConnectAndWait(*c));
        ASSERT_TRUE(SubscribeAndWait(*c, p, QStringLiteral("busy/#"), QStringLiteral("busy/marker")));
        for (int n = 0; n < 50; ++n)
            feeder->Publish(QStringLiteral("busy/in"), Pattern(20000, n));
        ProcessEventsFor(20);
        std::thread([&] { c->Publish(QStringLiteral("busy/out"), Pattern(3000000, 1)); }).join();
        c.reset();
        ProcessEventsFor(200);
    }
    {
        // Freed from inside its own status handler.
        std::unique_ptr<TMQTTClient> c = NewClient(broker, QStringLiteral("zeq-selfdelete"));
        bool deleted = false;
        c->SetOnStatusChanged([&](S s) {
            if (s == S::csConnected) {
                c.reset();
                deleted = true;
            }
        });
        c->Connect();
        EXPECT_TRUE(ProcessEventsUntil([&] { return deleted; }, 4000));
        ProcessEventsFor(100);
    }
    EXPECT_TRUE(feeder->IsConnected());
}

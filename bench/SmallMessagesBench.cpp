// A flood of small one-chunk texts: how fast the messaging client handles them (each one
// read, parsed and delivered to OnReciveMsg) against how fast a raw libmosquitto subscriber
// receives the same payloads. The whole flood is first queued at the broker for a receiver
// that does not read yet, then the clock runs while the receiver works through it, so the
// figure is the receiver's own rate, not the sender's. Every run on a broker of its own, the
// two sides interleaved.
//
//   ./build/bench/bench_small_messages [rounds=3] [messages=50000]
#include "bench/BenchBroker.h"
#include "bench/BenchTiming.h"
#include "messaging/ClientProtocol.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MosquittoBroker.h"

#include <QCoreApplication>
#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

using namespace testsupport;
using bench::Clock;
using bench::FreshBroker;
using bench::Median;

namespace {

// CPU time of the calling thread, in microseconds.
double ThreadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

struct Run
{
    double perSec = 0; // messages per second; 0 when not all arrived
    double cpuUs = 0;  // CPU of the receiving thread per message
};


// What an unfriendly client sends: whole texts of about 100 bytes, each with an ID of its own.
std::vector<QByteArray> Payloads(int n, const QString& destino)
{
    std::vector<QByteArray> out;
    out.reserve(n);
    TProtMsg m = TProtMsg::New();
    m.IDOrigem = QStringLiteral("FLOOD0000000001");
    m.IDDestino = destino;
    m.Tipo = QStringLiteral("texto");
    m.Acao = QStringLiteral("aviso");
    for (int i = 0; i < n; ++i) {
        m.ID = QStringLiteral("TEXTO%1").arg(i, 10, 10, QLatin1Char('0'));
        m.Mensagem = QStringLiteral("mensagem pequena numero %1").arg(i, 6, 10, QLatin1Char('0'));
        m.Controle = QStringLiteral("SFIM:%1").arg(m.Mensagem.size() - 1);
        out.push_back(m.ToText().toUtf8());
    }
    return out;
}

// The sender: a session without a network thread, driven by the calling thread. Publish
// returns once the broker has passed every payload on: a message of its own sent after them
// has come back.
class Publisher
{
public:
    explicit Publisher(int port)
    {
        m_ = mosquitto_new(nullptr, true, this);
        mosquitto_connect_callback_set(m_, [](mosquitto*, void* self, int) { static_cast<Publisher*>(self)->connected_ = true; });
        mosquitto_subscribe_callback_set(
            m_, [](mosquitto*, void* self, int, int, const int*) { static_cast<Publisher*>(self)->subscribed_ = true; });
        mosquitto_message_callback_set(
            m_, [](mosquitto*, void* self, const mosquitto_message*) { static_cast<Publisher*>(self)->back_ = true; });
        mosquitto_connect(m_, "127.0.0.1", port, 60);
        Until(connected_);
        mosquitto_subscribe(m_, nullptr, kMarker, 0);
        Until(subscribed_);
    }
    ~Publisher()
    {
        mosquitto_disconnect(m_);
        mosquitto_loop(m_, 100, 1);
        mosquitto_destroy(m_);
    }
    void Send(const QByteArray& payload, const std::string& topic)
    {
        mosquitto_publish(m_, nullptr, topic.c_str(), int(payload.size()), payload.constData(), 0, false);
        while (mosquitto_want_write(m_) && mosquitto_loop(m_, 100, 1) == MOSQ_ERR_SUCCESS) {
        }
    }
    bool Publish(const std::vector<QByteArray>& payloads, const std::string& topic)
    {
        for (const QByteArray& p : payloads)
            Send(p, topic);
        back_ = false;
        Send("x", kMarker);
        return Until(back_);
    }

private:
    static constexpr const char* kMarker = "/BENCH/MARKER";

    bool Until(const bool& flag)
    {
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (!flag && Clock::now() < end && mosquitto_loop(m_, 100, 1) == MOSQ_ERR_SUCCESS) {
        }
        return flag;
    }

    mosquitto* m_ = nullptr;
    bool connected_ = false;
    bool subscribed_ = false;
    bool back_ = false;
};

// A raw libmosquitto subscriber on the library's own network thread, started only once the
// flood waits for it; it counts what arrives.
struct RawSubscriber
{
    mosquitto* m = nullptr;
    std::mutex mu;
    std::condition_variable cv;
    int count = 0;
    int target = 0;
    double cpuStart = -1, cpuEnd = 0;
    bool subscribed = false;

    RawSubscriber(int port, const char* sub)
    {
        m = mosquitto_new("sink", true, this);
        mosquitto_subscribe_callback_set(m, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<RawSubscriber*>(self)->subscribed = true;
        });
        mosquitto_message_callback_set(m, [](mosquitto*, void* self, const mosquitto_message*) {
            auto* r = static_cast<RawSubscriber*>(self);
            std::lock_guard l(r->mu);
            if (r->cpuStart < 0)
                r->cpuStart = ThreadCpuUs();
            if (++r->count == r->target) {
                r->cpuEnd = ThreadCpuUs();
                r->cv.notify_all();
            }
        });
        mosquitto_connect(m, "127.0.0.1", port, 60);
        mosquitto_subscribe(m, nullptr, sub, 0);
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (!subscribed && Clock::now() < end && mosquitto_loop(m, 100, 1) == MOSQ_ERR_SUCCESS) {
        }
    }
    ~RawSubscriber()
    {
        mosquitto_disconnect(m);
        mosquitto_loop_stop(m, true);
        mosquitto_destroy(m);
    }
    bool WaitCount(int timeoutSecs)
    {
        std::unique_lock l(mu);
        return cv.wait_for(l, std::chrono::seconds(timeoutSecs), [&] { return count >= target; });
    }
};

Run RawRate(int n)
{
    auto broker = FreshBroker();
    const auto payloads = Payloads(n, QStringLiteral("SINK"));
    RawSubscriber sink(broker->Port(), "/MSG/+/SINK");
    sink.target = n;
    Publisher source(broker->Port());
    if (!sink.subscribed || !source.Publish(payloads, "/MSG/FLOOD0000000001/SINK"))
        return {};
    const auto t0 = Clock::now();
    mosquitto_loop_start(sink.m);
    const bool all = sink.WaitCount(120);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!all)
        return {};
    std::lock_guard l(sink.mu);
    // The thread's CPU before its first message (starting up) is left out.
    return Run{n / secs, (sink.cpuEnd - sink.cpuStart) / (n - 1)};
}

Run OurRate(int n)
{
    auto broker = FreshBroker();
    TMessagingSettings s;
    s.BrokerPort = broker->Port();
    TClientProtocol c(nullptr, TClientProtocolTimings{}, s);
    c.SetNome("BENCH");
    c.SetNomeInstancia("BENCH");
    c.SetGrupo("BENCH");
    c.SetSubGrupo("BENCH");
    c.SetConexaoExterna(false);
    c.SetListaConexao({"127.0.0.1::"});
    bool subscribed = false;
    c.SetOnStatusChanged([&](TMQTTConnectionStatus st) { subscribed = st == TMQTTConnectionStatus::csConnected; });
    int handled = 0;
    bool probed = false;
    c.SetOnReciveMsg([&](const TProtMsg& m) {
        if (m.Tipo == QLatin1String("texto"))
            ++handled;
        else
            probed = true;
    });
    c.Connect();
    if (!ProcessEventsUntil([&] { return subscribed; }, 10000)) {
        std::fprintf(stderr, "our client did not connect\n");
        return {};
    }
    const QString sid = c.SessionID();
    const std::string topic = ("/MSG/FLOOD0000000001/" + sid).toStdString();
    const auto payloads = Payloads(n, sid);
    Publisher source(broker->Port());
    // The subscription is asked for at connection: a probe that arrives shows it in place.
    const QByteArray probe = QByteArray("1|PROBE|FLOOD0000000001|") + sid.toUtf8() + "|SFIM:0|0|sonda|||||||x";
    for (int i = 0; i < 200 && !probed; ++i) {
        source.Send(probe, topic);
        ProcessEventsUntil([&] { return probed; }, 50);
    }
    // The main thread runs no events meanwhile: the client reads nothing of the flood yet.
    if (!probed || !source.Publish(payloads, topic))
        return {};
    const auto t0 = Clock::now();
    const double cpu0 = ThreadCpuUs();
    const auto end = t0 + std::chrono::seconds(300);
    while (handled < n && Clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = ThreadCpuUs() - cpu0;
    if (handled < n)
        return {};
    return Run{n / secs, cpu / n};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    mosquitto_lib_init();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int n = argc > 2 ? std::max(1000, std::atoi(argv[2])) : 50000;

    std::vector<double> ours, raw, ourCpu, rawCpu;
    bool allOk = true;
    for (int i = 0; i < rounds; ++i) {
        const bool oursFirst = i % 2 == 0;
        Run o, r;
        if (oursFirst)
            o = OurRate(n);
        r = RawRate(n);
        if (!oursFirst)
            o = OurRate(n);
        allOk = allOk && o.perSec > 0 && r.perSec > 0;
        std::printf("  round %d: ours %.0f msg/s (%.1f us CPU each), raw %.0f msg/s (%.1f us CPU each), ours/raw %.2f\n",
                    i + 1, o.perSec, o.cpuUs, r.perSec, r.cpuUs, r.perSec > 0 ? o.perSec / r.perSec : 0.0);
        ours.push_back(o.perSec);
        raw.push_back(r.perSec);
        ourCpu.push_back(o.cpuUs);
        rawCpu.push_back(r.cpuUs);
    }
    const double o = Median(ours), r = Median(raw);
    std::printf("%d one-chunk texts of %d bytes waiting at the broker, median of %d rounds: ours %.0f msg/s, raw "
                "subscriber %.0f msg/s, ours/raw %.2f (target >= 0.5)%s\n",
                n, int(Payloads(1, QStringLiteral("SINK")).front().size()), rounds, o, r, r > 0 ? o / r : 0.0,
                allOk ? "" : "  (NOT ALL RECEIVED)");
    std::printf("  receiving thread's CPU per message: ours %.1f us (main thread: read, parse, deliver), raw %.1f us "
                "(network thread: read, count)\n",
                Median(ourCpu), Median(rawCpu));
    mosquitto_lib_cleanup();
    return 0;
}

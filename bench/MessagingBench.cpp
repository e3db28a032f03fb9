// Round trip, text throughput and file mode of the messaging client, each against raw
// libmosquitto doing the same work; every run on a broker of its own, the two sides interleaved.
#include "bench/BenchBroker.h"
#include "bench/BenchTiming.h"
#include "messaging/ClientProtocol.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MosquittoBroker.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;
using bench::Clock;
using bench::ResetPeak;
using bench::FreshBroker;
using bench::Median;

namespace {

// Runs the event loop until pred() holds, without sleeping between events.
bool Await(const std::function<bool()>& pred, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

long StatusKb(const char* key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return 0;
}

// Raw libmosquitto with the library's own network threads.
struct Raw
{
    mosquitto* m = nullptr;
    std::mutex mu;
    std::condition_variable cv;
    std::atomic<long long> bytes{0};
    std::atomic<int> count{0};
    std::string echoTo;
    Raw(const char* id, int port, const char* sub, std::string echo = {}) : echoTo(std::move(echo))
    {
        m = mosquitto_new(id, true, this);
        mosquitto_message_callback_set(m, [](mosquitto* mm, void* self, const mosquitto_message* msg) {
            auto* r = static_cast<Raw*>(self);
            if (!r->echoTo.empty())
                mosquitto_publish(mm, nullptr, r->echoTo.c_str(), msg->payloadlen, msg->payload, 0, false);
            r->bytes += msg->payloadlen;
            ++r->count;
            r->cv.notify_all();
        });
        mosquitto_connect(m, "127.0.0.1", port, 60);
        if (sub)
            mosquitto_subscribe(m, nullptr, sub, 0);
        mosquitto_loop_start(m);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ~Raw()
    {
        mosquitto_disconnect(m);
        mosquitto_loop_stop(m, true);
        mosquitto_destroy(m);
    }
    void WaitCount(int n)
    {
        std::unique_lock l(mu);
        cv.wait_for(l, std::chrono::seconds(60), [&] { return count >= n; });
    }
};

std::unique_ptr<TClientProtocol> NewClient(const QString& name, quint16 port)
{
    TMessagingSettings s;
    s.BrokerPort = port;
    auto c = std::make_unique<TClientProtocol>(nullptr, TClientProtocolTimings{}, s);
    c->SetNome(name);
    c->SetNomeInstancia(name);
    c->SetGrupo("BENCH");
    c->SetSubGrupo("BENCH");
    c->SetConexaoExterna(false);
    c->SetListaConexao({"127.0.0.1::"});
    c->Connect();
    ProcessEventsUntil([&] { return c->Connected(); }, 5000);
    return c;
}


constexpr int kPings = 200;
constexpr int kText = 100 * 1000 * 1000;
constexpr int kRawChunk = 2048000;

// Median round trip in microseconds.
double RawPing()
{
    auto broker = FreshBroker();
    Raw echo("echo", broker->Port(), "raw/ping", "raw/pong");
    Raw pinger("pinger", broker->Port(), "raw/pong");
    std::vector<double> t;
    for (int i = 0; i < kPings; ++i) {
        const int before = pinger.count;
        const auto t0 = Clock::now();
        mosquitto_publish(pinger.m, nullptr, "raw/ping", 4, "ping", 0, false);
        pinger.WaitCount(before + 1);
        t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return Median(t);
}

double OurPing()
{
    auto broker = FreshBroker();
    auto a = NewClient("BENCHA", broker->Port());
    auto b = NewClient("BENCHB", broker->Port());
    a->AdicionarRota(b->GetInformacoesCliente().ToText());
    b->AdicionarRota(a->GetInformacoesCliente().ToText());
    std::atomic<int> answers{0};
    a->SetOnReciveMsg([&](const TProtMsg& m) {
        if (m.Acao == "ping.result")
            ++answers;
    });
    std::vector<double> t;
    for (int i = 0; i < kPings; ++i) {
        const int before = answers;
        const auto t0 = Clock::now();
        a->SendMessage(b->SessionID(), "sys.router", "ping", "");
        Await([&] { return answers > before; }, 5000);
        t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return Median(t);
}

struct Run
{
    double mbPerSec = 0;
    double peakMb = 0; // above the process with the body already built
    bool ok = false;
};

// The same bytes in messages of the protocol's chunk size, received and counted.
Run RawText()
{
    auto broker = FreshBroker();
    Run r;
    std::vector<char> body(kText, 'x');
    Raw sink("sink", broker->Port(), "raw/bulk");
    Raw source("source", broker->Port(), nullptr);
    const long before = StatusKb("VmRSS:");
    ResetPeak();
    const auto t0 = Clock::now();
    int sent = 0;
    for (long long off = 0; off < kText; off += kRawChunk, ++sent)
        mosquitto_publish(source.m, nullptr, "raw/bulk", static_cast<int>(std::min<long long>(kRawChunk, kText - off)),
                          body.data() + off, 0, false);
    sink.WaitCount(sent);
    r.mbPerSec = 100 / std::chrono::duration<double>(Clock::now() - t0).count();
    r.peakMb = (StatusKb("VmHWM:") - before) / 1024.0;
    r.ok = sink.bytes == kText;
    return r;
}

Run OurText()
{
    auto broker = FreshBroker();
    Run r;
    auto a = NewClient("BENCHA", broker->Port());
    auto b = NewClient("BENCHB", broker->Port());
    a->AdicionarRota(b->GetInformacoesCliente().ToText());
    std::atomic<bool> got{false};
    b->SetOnReciveMsg([&](const TProtMsg& m) {
        if (m.Acao == "texto")
            got = m.Mensagem.size() == kText;
    });
    QString body(kText, u'x');
    const long before = StatusKb("VmRSS:");
    ResetPeak();
    const auto t0 = Clock::now();
    a->SendMessage(b->SessionID(), "bench", "texto", body);
    Await([&] { return got.load(); }, 120000);
    r.mbPerSec = 100 / std::chrono::duration<double>(Clock::now() - t0).count();
    r.peakMb = (StatusKb("VmHWM:") - before) / 1024.0;
    r.ok = got;
    return r;
}

// As OurText, with the sender in a thread of its own, as the raw source has: two clients on
// one event loop would also make the receiver wait on the sender's socket writes.
Run OurTextApart()
{
    auto broker = FreshBroker();
    Run r;
    auto b = NewClient("BENCHB", broker->Port());
    std::atomic<bool> got{false}, ready{false}, go{false};
    b->SetOnReciveMsg([&](const TProtMsg& m) {
        if (m.Acao == "texto")
            got = m.Mensagem.size() == kText;
    });
    const QString destino = b->SessionID();
    const QString rota = b->GetInformacoesCliente().ToText();
    QString body(kText, u'x');
    std::unique_ptr<QThread> sender(QThread::create([&] {
        auto a = NewClient("BENCHA", broker->Port());
        a->AdicionarRota(rota);
        ready = true;
        while (!go)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        a->SendMessage(destino, "bench", "texto", body);
        const auto end = Clock::now() + std::chrono::seconds(120);
        while (!got && Clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }));
    sender->start();
    Await([&] { return ready.load(); }, 10000);
    const long before = StatusKb("VmRSS:");
    ResetPeak();
    const auto t0 = Clock::now();
    go = true;
    Await([&] { return got.load(); }, 120000);
    r.mbPerSec = 100 / std::chrono::duration<double>(Clock::now() - t0).count();
    r.peakMb = (StatusKb("VmHWM:") - before) / 1024.0;
    r.ok = got;
    sender->wait();
    return r;
}

// What the client must do that the raw baseline never does: turn the body into UTF-8 for the
// wire and back into a text of its own in memory never touched before. Milliseconds, one thread.
double ConversionMs()
{
    const QString body(kText, u'x');
    const auto t0 = Clock::now();
    const QByteArray wire = body.toUtf8();
    const QString back = QString::fromUtf8(wire);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return back.size() == body.size() ? ms : -1;
}

void FileMode()
{
    auto broker = FreshBroker();
    auto a = NewClient("BENCHA", broker->Port());
    auto b = NewClient("BENCHB", broker->Port());
    a->AdicionarRota(b->GetInformacoesCliente().ToText());
    b->AdicionarRota(a->GetInformacoesCliente().ToText());
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.bin");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, 'z');
        for (int i = 0; i < 200; ++i)
            f.write(block);
    }
    std::atomic<long long> fileBytes{0};
    std::atomic<bool> done{false};
    b->SetOnReciveMsg([&](const TProtMsg& m) {
        if (m.Tipo == "bench.arquivo")
            fileBytes += m.Mensagem.size();
    });
    a->SetAoConcluirEnvioArquivo([&](const TProtMsg&) { done = true; });
    ProcessEventsFor(500);
    const long idle = StatusKb("VmRSS:");
    ResetPeak();
    const auto t0 = Clock::now();
    a->SendMessage(b->SessionID(), "", "bench.arquivo", "envio", "B", path);
    Await([&] { return done.load() && fileBytes >= 200LL * (1 << 20); }, 300000);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("200 MiB file with acknowledgements (no raw baseline): %.1f MB/s; peak %.1f MB above the idle %.1f MB "
                "(sender and receiver in one process)%s\n",
                209.7152 / secs, (StatusKb("VmHWM:") - idle) / 1024.0, idle / 1024.0, done ? "" : "  (NOT DONE)");
}

} // namespace

// Every figure: ours and raw libmosquitto run alternately, each on a fresh broker, and
// the ratio printed as ours/raw (time for the round trip, MB/s for throughput).
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    mosquitto_lib_init();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // A second argument runs one figure only ("ping", "text" or "file"), for profiling;
    // "text-ours" runs only the client's side of the text figure.
    const std::string only = argc > 2 ? argv[2] : "";
    if (only == "text-ours") {
        for (int i = 0; i < rounds; ++i) {
            const Run o = OurTextApart();
            std::printf("  text round %d: ours %.1f MB/s peak %.0f MB%s\n", i + 1, o.mbPerSec, o.peakMb,
                        o.ok ? "" : "  (NOT RECEIVED)");
        }
        mosquitto_lib_cleanup();
        return 0;
    }
    const auto wanted = [&](const char* what) { return only.empty() || only == what; };

    std::vector<double> ourPing, rawPing;
    for (int i = 0; i < rounds && wanted("ping"); ++i) {
        const bool oursFirst = i % 2 == 0;
        if (oursFirst)
            ourPing.push_back(OurPing());
        rawPing.push_back(RawPing());
        if (!oursFirst)
            ourPing.push_back(OurPing());
    }
    if (wanted("ping"))
        std::printf("ping round trip, median of %d rounds x %d pings: ours %.0f us, raw %.0f us, ours/raw %.2f "
                    "(target <= 1.2)\n",
                    rounds, kPings, Median(ourPing), Median(rawPing), Median(ourPing) / Median(rawPing));

    // The raw source and sink each have a network thread of their own; so has our sender in
    // the "apart" figure, which the target is read on. The one-loop figure keeps both clients
    // on the main thread's event loop, the receiver waiting on the sender's socket writes.
    std::vector<double> ourRate, oneRate, rawRate, ourPeak, rawPeak;
    bool allOk = true;
    for (int i = 0; i < rounds && wanted("text"); ++i) {
        Run o, one, r;
        const std::function<void()> steps[] = {[&] { o = OurTextApart(); }, [&] { one = OurText(); },
                                               [&] { r = RawText(); }};
        for (int k = 0; k < 3; ++k)
            steps[(i + k) % 3]();
        allOk = allOk && o.ok && one.ok && r.ok;
        std::printf("  text round %d: ours %.1f MB/s peak %.0f MB (one loop %.1f MB/s), raw %.1f MB/s peak %.0f MB\n",
                    i + 1, o.mbPerSec, o.peakMb, one.mbPerSec, r.mbPerSec, r.peakMb);
        ourRate.push_back(o.mbPerSec);
        oneRate.push_back(one.mbPerSec);
        rawRate.push_back(r.mbPerSec);
        ourPeak.push_back(o.peakMb);
        rawPeak.push_back(r.peakMb);
    }
    if (wanted("text")) {
        std::printf("100 MB text body, median of %d rounds: ours %.1f MB/s, raw (2 MB messages) %.1f MB/s, ours/raw %.2f "
                    "(target >= 0.9); both clients on one loop %.1f MB/s, %.2f%s\n",
                    rounds, Median(ourRate), Median(rawRate), Median(ourRate) / Median(rawRate), Median(oneRate),
                    Median(oneRate) / Median(rawRate), allOk ? "" : "  (NOT ALL RECEIVED)");
        const double conversion = ConversionMs();
        std::printf("100 MB text body, the conversions alone (UTF-16 to UTF-8 and back into fresh memory, one "
                    "thread): %.0f ms, %.2f x the raw transfer's %.0f ms\n",
                    conversion, conversion / (100000 / Median(rawRate)), 100000 / Median(rawRate));
        // The receiver's QString alone is 200 MB (two bytes a character): 2.00 x is the floor.
        std::printf("100 MB text body, peak memory above the built body: ours %.0f MB (%.2f x body, target <= 1.5; "
                    "the received QString alone is 2.00 x), raw %.0f MB, ours/raw %.2f\n",
                    Median(ourPeak), Median(ourPeak) / 100, Median(rawPeak), Median(ourPeak) / std::max(1.0, Median(rawPeak)));
    }
    if (wanted("file"))
        FileMode();
    mosquitto_lib_cleanup();
    return 0;
}

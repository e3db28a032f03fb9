// Round trip, text throughput and file mode of the messaging client, each against raw
// libmosquitto doing the same work through the same private broker.
#include "bench/BenchTiming.h"
#include "messaging/ClientProtocol.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MosquittoBroker.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;
using bench::Clock;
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

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    mosquitto_lib_init();
    MosquittoBroker::Options o;
    o.extraConfig << QStringLiteral("max_queued_messages 0");
    MosquittoBroker broker(o);
    if (!broker.Start()) {
        std::fprintf(stderr, "broker: %s\n", qPrintable(broker.Error()));
        return 1;
    }
    const int port = broker.Port();
    constexpr int kRounds = 200;

    // 1. Round trip.
    std::vector<double> raw;
    {
        Raw echo("echo", port, "raw/ping", "raw/pong");
        Raw pinger("pinger", port, "raw/pong");
        for (int i = 0; i < kRounds; ++i) {
            const int before = pinger.count;
            const auto t0 = Clock::now();
            mosquitto_publish(pinger.m, nullptr, "raw/ping", 4, "ping", 0, false);
            pinger.WaitCount(before + 1);
            raw.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    }
    auto a = NewClient("BENCHA", port);
    auto b = NewClient("BENCHB", port);
    TProClienteDescricao db = b->GetInformacoesCliente();
    a->AdicionarRota(db.ToText());
    TProClienteDescricao da = a->GetInformacoesCliente();
    b->AdicionarRota(da.ToText());
    std::vector<double> client;
    std::atomic<int> answers{0};
    a->SetOnReciveMsg([&](const TProtMsg& m) {
        if (m.Acao == "ping.result")
            ++answers;
    });
    for (int i = 0; i < kRounds; ++i) {
        const int before = answers;
        const auto t0 = Clock::now();
        a->SendMessage(b->SessionID(), "sys.router", "ping", "");
        Await([&] { return answers > before; }, 5000);
        client.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::printf("ping round trip, median of %d: client %.0f us, raw libmosquitto %.0f us, ratio %.2f\n", kRounds,
                Median(client), Median(raw), Median(client) / Median(raw));

    // 2. File mode, 200 MB, with acknowledgements; peak memory above the idle client.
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
    auto t0 = Clock::now();
    a->SendMessage(b->SessionID(), "", "bench.arquivo", "envio", "B", path);
    Await([&] { return done.load() && fileBytes >= 200LL * (1 << 20); }, 300000);
    const double fileSecs = std::chrono::duration<double>(Clock::now() - t0).count();
    const long peak = StatusKb("VmHWM:");
    std::printf("200 MiB file with acknowledgements: %.1f MB/s; peak memory %.1f MB above the idle %.1f MB "
                "(sender and receiver in one process)%s\n",
                209.7152 / fileSecs, (peak - idle) / 1024.0, idle / 1024.0, done ? "" : "  (NOT DONE)");
    // 3. 100 MB text body.
    constexpr int kText = 100 * 1000 * 1000;
    double rawSecs = 0;
    {
        Raw sink("sink", port, "raw/bulk");
        Raw source("source", port, nullptr);
        std::vector<char> chunk(2048000, 'x');
        const auto t0 = Clock::now();
        int sent = 0;
        for (long long off = 0; off < kText; off += 2048000, ++sent)
            mosquitto_publish(source.m, nullptr, "raw/bulk", static_cast<int>(std::min<long long>(2048000, kText - off)),
                              chunk.data(), 0, false);
        sink.WaitCount(sent);
        rawSecs = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    std::atomic<bool> gotText{false};
    b->SetOnReciveMsg([&](const TProtMsg& m) {
        if (m.Acao == "texto")
            gotText = m.Mensagem.size() == kText;
    });
    QString body(kText, u'x');
    t0 = Clock::now();
    a->SendMessage(b->SessionID(), "bench", "texto", body);
    Await([&] { return gotText.load(); }, 120000);
    const double textSecs = std::chrono::duration<double>(Clock::now() - t0).count();
    body.clear();
    std::printf("100 MB text body: client %.1f MB/s, raw libmosquitto (2 MB messages) %.1f MB/s, ratio %.2f%s\n",
                100 / textSecs, 100 / rawSecs, rawSecs / textSecs, gotText ? "" : "  (NOT RECEIVED)");

    a.reset();
    b.reset();
    mosquitto_lib_cleanup();
    return 0;
}

// Which thread a send publishes on: a text of one chunk sent from the client's own thread goes
// out within the call, everything that may have to wait still goes by way of a pool task.
#include "tests/messaging/ClientProtocolFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace messagingtest;

namespace {

// What was published, and whether on the thread the client lives on.
struct ThreadsOfSends
{
    struct Sent
    {
        QString acao, controle;
        bool home = false; // on the client's thread
    };
    std::mutex m;
    std::vector<Sent> sent;

    void Attach(TClientProtocol& c, const QString& onlyTipo)
    {
        QThread* const home = c.thread();
        c.SetOnSendMsg([this, home, onlyTipo](const TProtMsg& msg) {
            if (msg.Tipo != onlyTipo)
                return;
            std::lock_guard g(m);
            sent.push_back({msg.Acao, msg.Controle, QThread::currentThread() == home});
        });
    }
    std::vector<Sent> Taken()
    {
        std::lock_guard g(m);
        return sent;
    }
    void Clear()
    {
        std::lock_guard g(m);
        sent.clear();
    }
};

} // namespace

TEST_F(ClientProtocolTest, OneChunkTextsLeaveOnTheCallersThreadTheRestOnPoolTasks)
{
    TClientProtocolTimings t = Fast();
    t.ChunkSize = 1000;
    Recorder& ra = NewRecorder();
    Recorder& rb = NewRecorder();
    TClientProtocol& a = NewClient("FIOA", ra, t);
    TClientProtocol& b = NewClient("FIOB", rb);
    QTemporaryDir dir;
    const QString file = dir.filePath("pequeno.bin");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(10, 'f'));
    }

    struct Case
    {
        const char* name;
        QString controle;
        QString body;
        QStringList published; // controls of the chunks, in order
        bool onCallersThread;
    };
    const Case cases[] = {
        {"empty text", "", "", {"SFIM:0"}, true},
        {"short text", "", "curto", {"SFIM:4"}, true},
        {"a whole chunk", "", QString(1000, u'w'), {"SFIM:999"}, true},
        {"text of two chunks", "", QString(1500, u'd'), {"S1:1000", "SFIM:1499"}, false},
        {"file", "B", file, {"BFIM:10"}, false},
    };
    ThreadsOfSends threads;
    threads.Attach(a, "app.fio");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        threads.Clear();
        const size_t before = rb.Received().size();
        a.SendMessage("FIOB", "", "app.fio", "envio", c.controle, c.body);
        ASSERT_TRUE(ProcessEventsUntil([&] { return threads.Taken().size() == size_t(c.published.size()); }, kSoon));
        ASSERT_TRUE(ProcessEventsUntil([&] { return rb.Received().size() > before; }, kSoon));
        QStringList controls;
        for (const auto& sent : threads.Taken()) {
            controls << sent.controle;
            EXPECT_EQ(sent.home, c.onCallersThread) << sent.controle.toStdString();
        }
        EXPECT_EQ(controls, c.published);
        if (c.controle.isEmpty()) {
            EXPECT_EQ(rb.Received().back().Mensagem, c.body);
        }
        // A file's last chunk is delivered as it comes; wait for the transfer's end before the next case.
        ASSERT_TRUE(ProcessEventsUntil([&] { return a.TransferenciasEmCurso() == 0; }, kSoon));
    }

    // The receive handler answers a ping from the main thread, without a task in between.
    ThreadsOfSends answers;
    answers.Attach(b, "sys.router");
    a.SendMessage(b.SessionID(), "sys.router", "ping", "");
    ASSERT_TRUE(ProcessEventsUntil([&] { return ra.ReceivedWith("ping.result") == 1; }, kSoon));
    const auto sent = answers.Taken();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].acao, "ping.result");
    EXPECT_TRUE(sent[0].home);
}

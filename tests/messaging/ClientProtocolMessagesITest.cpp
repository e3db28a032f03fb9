// The messaging client's traffic through a real broker: routes, texts, files, listeners, and
// what survives bad payloads or a client destroyed mid-transfer.
#include "tests/messaging/ClientProtocolFixture.h"
#include "platform/dataset/DataSet.h"
#include "platform/rtl/AnsiCodec.h"

#include <QFile>
#include <QTemporaryDir>

using namespace messagingtest;

namespace {

// The assertion returns from this helper alone, so a caller carries on after a failed open
// although the test is already marked as failed. The file is closed when `f` goes out of scope,
// which makes the data readable by the time the caller sends it.
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A raw MQTT peer that sees every topic, to check where the client publishes.
struct Spy
{
    TMQTTClient client;
    std::vector<std::pair<QString, QByteArray>> seen;
    // A custom filter must also cover the probe topic under /MSG/SPY/. Otherwise the probe does
    // not come back and, without other matching traffic, the constructor spends its full 5 seconds
    // waiting.
    explicit Spy(quint16 port, const QString& filter = QStringLiteral("/MSG/#"))
    {
        // A broker drops an existing session when a second client connects with the same ID, so a
        // fresh suffix keeps several spies apart.
        client.SetClientID(QStringLiteral("SPY") + NovoCodigoID());
        client.SetBrokerHostName(QStringLiteral("127.0.0.1"));
        client.SetBrokerPort(port);
        // Both handlers are set before Connect, so neither the connected status nor an early
        // message can be missed. Subscribing from the status handler is needed because a
        // subscription requires an established session.
        client.SetOnStatusChanged([this, filter](S s) {
            if (s == S::csConnected)
                client.Subscribe(filter);
        });
        client.SetOnPublishReceived([this](const QString& t, const QByteArray& p) { seen.emplace_back(t, p); });
        client.Connect();
        ProcessEventsUntil([this] { return client.IsConnected(); }, kSoon);
        // Subscribed once its own probe comes back.
        const QString probe = QStringLiteral("/MSG/SPY/") + client.ClientID();
        // Being connected does not mean the subscription is active yet, and a message published
        // before that is lost to this client. The probe is therefore sent again about every 100 ms
        // until something arrives.
        ProcessEventsUntil(
            [&] {
                client.Publish(probe, "probe");
                ProcessEventsUntil([&] { return !seen.empty(); }, 100);
                return !seen.empty();
            },
            5000);
        // Drops the probe so that tests start from an empty list. Several probes may have been
        // sent and one can still arrive later, so tests pick out messages by topic instead of
        // counting everything in `seen`.
        seen.clear();
    }
    // Matches by substring, not by whole topic, so the caller should pass a part long enough to be
    // unique, such as the session ID plus the last topic level. Payloads are parsed on each call
    // and returned in arrival order.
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

} // namespace

// Sends a text and then a file over a route whose topic cannot be published. Both must end with a
// logged error, while the sent events, the time of the last message and the list of concluded
// transfers show no trace of them.
TEST_F(ClientProtocolTest, RefusedPublishIsLoggedAndNotReportedAsSent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("recusado.bin");
    WriteFile(path, QByteArray(3000, 'r'));
    Recorder& rec = NewRecorder();
    TClientProtocol& c = NewClient("RECUSA", rec);
    c.AdicionarRota(Route("CURINGA", "IDC", "R#")); // a wildcard topic, which the MQTT layer refuses
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Sent().size() >= 1; }, kSoon)); // the announcement
    // Taken after the announcement has gone out, because that successful publish may itself move
    // the time. Any later change would then come from a refused message.
    const TDateTime lastPublish = c.GetInformacoesCliente().DtUltimaMsg;
    // A null body stands for the file case: the path is passed as the body, and the control "B"
    // marks the message as a file transfer.
    const struct { const char* acao; const char* controle; const char* body; } cases[] = {
        {"texto", "", "corpo"},
        {"arquivo", "B", nullptr},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.acao);
        // Both cases log the same text, so the count is taken before each send and must grow.
        // Merely looking for the line would let the second case pass on the first one's entry.
        const int before = rec.CountLog("[SendMessageLocal] [trace: publish] Parametros: (SessionID: " + c.SessionID()
                                        + ") (pDestino: R#) Erro: ");
        c.SendMessage("CURINGA", "", "app.teste", cs.acao, cs.controle, cs.body ? QString(cs.body) : path);
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                return rec.CountLog("[SendMessageLocal] [trace: publish] Parametros: (SessionID: " + c.SessionID()
                                    + ") (pDestino: R#) Erro: ")
                       > before;
            },
            kSoon));
        // A refused publish must also release the transfer. One left open would go on waiting for
        // an acknowledgement of a chunk that did not leave the client.
        EXPECT_TRUE(ProcessEventsUntil([&] { return c.TransferenciasEmCurso() == 0; }, kSoon));
        for (const auto& m : rec.Sent())
            EXPECT_NE(m.Acao, cs.acao);
    }
    EXPECT_TRUE(rec.HasLog("\r\nmsg: 1|"));
    EXPECT_EQ(c.GetInformacoesCliente().DtUltimaMsg, lastPublish);
    EXPECT_TRUE(rec.Concluded().empty());
}

TEST_F(ClientProtocolTest, MessageToAnUnknownInstanceWaitsForItsRouteOrIsDropped)
{
    // The timeout has to be long enough for a route search to be answered and short enough for the
    // test to wait it out. The checks at 2500, 3000 and 3100 ms below depend on this value of 3
    // seconds.
    TClientProtocolTimings t = Fast();
    t.QueueTimeoutSecs = 3; // a loaded router still answers in time
    Recorder& ra = NewRecorder();
    Recorder& rb = NewRecorder();
    TClientProtocol& a = NewClient("EMISSOR", ra, t);
    TClientProtocol& b = NewClient("RECEPTOR", rb);
    // A heard of B from the router; a "credencial" empties A's table, so the route must be searched.
    ASSERT_TRUE(ProcessEventsUntil([&] { return a.Rotas().size() == 1; }, kSoon));
    ASSERT_TRUE(router_->Command(QStringLiteral(R"({"cmd":"credencial","session":"%1"})").arg(a.SessionID())));
    ASSERT_TRUE(ProcessEventsUntil([&] { return a.Rotas().empty(); }, kSoon));
    // With an empty table the message is held, the router is asked for the route, and its answer
    // both fills the table and releases the message. That is why exactly one route is expected
    // afterwards.
    a.SendMessage("RECEPTOR", "app.teste", "ola", "corpo");
    ASSERT_TRUE(ProcessEventsUntil([&] { return rb.ReceivedWith("ola") == 1; }, kSoon));
    EXPECT_EQ(rb.Received().back().Mensagem, "corpo");
    EXPECT_EQ(rb.Received().back().IDOrigem, a.SessionID());
    ASSERT_EQ(a.Rotas().size(), 1u);
    EXPECT_EQ(a.Rotas()[0].ID, b.SessionID());

    // Started before the send, so the timer reads at least the age of the queued message. Under
    // 2500 ms on the timer means the message is certainly younger than 3 seconds, and a drop
    // cannot happen before the timer shows 3000.
    QElapsedTimer queued;
    queued.start();
    a.SendMessage("NINGUEM", "app.teste", "ola", "perdido");
    ASSERT_TRUE(ProcessEventsUntil([&] { return a.MensagensSemRota() == 1; }, kSoon));
    // Router traffic retries the queue: a retry within the timeout keeps the message.
    const int answers = ra.ReceivedWith("pesq.result");
    a.PesquisaRota("RECEPTOR");
    ASSERT_TRUE(ProcessEventsUntil([&] { return ra.ReceivedWith("pesq.result") > answers; }, kSoon));
    // The result is ignored on purpose. The wait gives the retry up to 200 ms to act and ends
    // early if it wrongly empties the queue, which the next check then reports.
    ProcessEventsUntil([&] { return a.MensagensSemRota() == 0; }, 200); // let the retry run
    // On a slow machine the message may already be near its timeout here, and whether it is still
    // queued would then be a matter of chance, so the check is skipped.
    if (queued.elapsed() < 2500) {
        EXPECT_EQ(a.MensagensSemRota(), 1);
    }
    // Once older than the timeout, the next retry drops it.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            // Time alone is not relied on to empty the queue: a router answer triggers the retry
            // that notices the age. The search is repeated on each poll once 100 ms of margin have
            // passed beyond the timeout.
            if (queued.elapsed() > 3100)
                a.PesquisaRota("RECEPTOR");
            return a.MensagensSemRota() == 0;
        },
        kSoon));
    EXPECT_GE(queued.elapsed(), 3000);
    EXPECT_EQ(rb.ReceivedWith("ola"), 1);
}

// Gives one name two routes and checks what each communication type does with them. The first type
// refuses to send, the second publishes to ID2 alone, and the third publishes to both, with ID2,
// the later addition, going first.
TEST_F(ClientProtocolTest, RoutesOfOneNameUnderEachCommunicationType)
{
    Spy spy(broker_->Port());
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
        // A lower bound, because the router can add routes to other clients on its own. That the
        // repeated ID2 was ignored shows in the topics instead, where it must appear once.
        EXPECT_EQ(c.Rotas().size() >= 2, true);
        spy.seen.clear();
        c.SendMessage("DUPLO", "app.teste", "x", "corpo");
        QStringList got;
        ProcessEventsUntil(
            [&] {
                got.clear();
                // Other traffic of the client is filtered out and the common prefix cut off. For a
                // session "S", the topic "/MSG/S/ID2" loses 5 + 1 characters and leaves "/ID2",
                // the form used in the case table.
                for (const QString& t : spy.Topics())
                    if (t.startsWith("/MSG/" + c.SessionID() + "/ID"))
                        got << t.mid(QStringLiteral("/MSG/").size() + c.SessionID().size());
                return cs.fails ? rec.HasLog("apenas para um único destinatário") : got.size() >= cs.topics.size();
            },
            5000);
        EXPECT_EQ(got, cs.topics) << int(cs.type);
        EXPECT_EQ(rec.HasLog("apenas para um único destinatário"), cs.fails) << int(cs.type);
    }
}

// The last topic level is the destination's own ID when the route's router is "LOCAL" or empty.
// With any other router it is that router's ID, and the real destination travels inside the
// message, as the check on IDDestino shows.
TEST_F(ClientProtocolTest, RouterIdChoosesTheTopic)
{
    Spy spy(broker_->Port());
    Recorder& rec = NewRecorder();
    TClientProtocol& c = NewClient("ROTEADOR", rec);
    c.SetTipoComunicacao(ctParaTodos);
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
    EXPECT_TRUE(listing.startsWith("\r\n   Grupo: \r\n"));
    EXPECT_TRUE(listing.contains("   RouterID: ROUTER2\r\n"));
}

TEST_F(ClientProtocolTest, TextBodiesAreChunkedAndReassembled)
{
    Recorder& ra = NewRecorder();
    Recorder& rb = NewRecorder();
    TClientProtocol& a = NewClient("TEXTOA", ra);
    NewClient("TEXTOB", rb);
    // The pattern mixes characters of one, two and three UTF-8 bytes, so counting bytes instead of
    // characters would give different controls. It also contains the field separator '|', which
    // must not split the body.
    QString big;
    big.reserve(3000000);
    for (int i = 0; i < 3000000; ++i)
        big += QChar(u"aé|\u20ACz"[i % 5]);
    a.SendMessage("TEXTOB", "app.teste", "vazio", "");
    a.SendMessage("TEXTOB", "app.teste", "grande", big);
    ASSERT_TRUE(ProcessEventsUntil([&] { return rb.ReceivedWith("grande") == 1 && rb.ReceivedWith("vazio") == 1; }, kSoon));
    for (const auto& m : rb.Received()) {
        if (m.Acao == "grande") {
            EXPECT_TRUE(m.Mensagem == big);
        } else if (m.Acao == "vazio") {
            EXPECT_TRUE(m.Mensagem.isEmpty());
        }
    }
    QStringList controls;
    for (const auto& m : ra.Sent())
        if (m.Acao == "grande" || m.Acao == "vazio")
            controls << m.Controle;
    // The number is the zero-based index of the chunk's last character: 3000000 characters end at
    // 2999999, although they take 4800000 bytes in UTF-8. An empty text is still sent, as a single
    // final chunk with index 0.
    EXPECT_TRUE(controls.contains("SFIM:0"));
    EXPECT_TRUE(controls.contains("S1:2048000"));
    EXPECT_TRUE(controls.contains("SFIM:2999999"));
}

// Floods a client with texts that do not end, through a raw connection, and checks that memory use
// stays bounded, that discarded texts are not delivered in part, and that pings are answered both
// during and after the flood.
TEST_F(ClientProtocolTest, FloodsOfUnfinishedTextsStayWithinTheBoundsWhilePingsAreAnswered)
{
    constexpr qint64 kBytesCap = 4 << 20;
    constexpr int kCountCap = 200;
    constexpr qint64 kQueueCap = 2 << 20;
    // Each flood strains a different limit. 40 chunks of 512 KiB make 20 MiB against a 4 MiB byte
    // cap, while 20000 chunks of 10 bytes are just 200000 body bytes but open far more than 200
    // texts.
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
            // The control carries the chunk number and a running size. With one ID it goes
            // "S1:524288", "S2:1048576" and so on; with distinct IDs the number stays 1, so each
            // message opens a text of its own.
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
        // The peak may exceed the cap by one message, since the limit can be crossed by the chunk
        // that is just arriving. The 1024 bytes leave room for its topic and header fields.
        EXPECT_LE(c.MQTTClient()->PeakPendingReceiveBytes(), kQueueCap + fl.chunkBytes + 1024);
        EXPECT_TRUE(rec.HasLog("[TClientProtocol.ClientePublishReceived] Mensagem em partes descartada (ID: "));
        // The marker is excluded because it uses the same action as the flood's chunks. Any other
        // message with that action would be a fragment passed off as a whole text.
        for (const auto& m : rec.Received())
            if (m.ID != "MARCA") {
                EXPECT_NE(m.Acao, "parte") << "a text given up must not be delivered cut short";
            }
        pinger.SendMessage(c.SessionID(), "sys.router", "ping", "");
        EXPECT_TRUE(ProcessEventsUntil([&] { return other.ReceivedWith("ping.result") >= 2; }, kSoon));
    }
}

TEST_F(ClientProtocolTest, TextsWithinTheBoundsStillArriveWhole)
{
    // Two texts of three chunks each, interleaved, under a bound that holds both.
    Recorder& rec = NewRecorder();
    // The byte bound equals the full size of A and B together, 32 + 32 = 64. Their chunks must
    // therefore fit without either text being discarded, even though both are open at once.
    TClientProtocol& c = NewClient("INTEIRO", rec, Fast(), true, 0, [](TMessagingSettings& s) {
        s.MaxAssemblies = 2;
        s.MaxAssemblyBytes = 64;
    });
    TMQTTClient raw;
    ASSERT_TRUE(ConnectRaw(raw, "RAW"));
    const QString topic = "/MSG/RAW/" + c.SessionID();
    // The destination field holds "X" rather than the session ID, so delivery here depends on the
    // topic alone.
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
    // C and D fill both places, so E pushes out C, the one fed longest ago, with its 11 bytes. C's
    // later end must neither be delivered nor displace D or E, and E completes with 11 + 10 = 21
    // bytes.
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
    // The term i / 7 matters: i * 131 alone repeats every 256 bytes, and the chunk size of 2048000
    // is a multiple of 256. All chunks would then start alike, and a swapped or repeated one could
    // go unnoticed.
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
    // Addresses the receiver, the client created last, and rebuilds the file from its chunks. The
    // message text has to be converted back to bytes before it is appended, because file content
    // travels as a string.
    clients_.back()->SetOnReciveMsg([&](const TProtMsg& m) {
        if (m.Tipo == "app.arquivo") {
            received << m.Controle;
            rebuilt += AnsiFromString(m.Mensagem);
        }
    });
    a.SendMessage("ARQB", "", "app.arquivo", "envio", "B", path);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ra.Concluded().size() == 1 && received.size() == 3; }, kSoon))
        << received.join(",").toStdString();
    // For files the number is the count of bytes sent so far, not an index as with texts. 5000000
    // bytes give two full chunks of 2048000 and a last one of 904000.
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
    // 4096010 bytes need three chunks, so the transfer cannot finish with its first one and must
    // wait for an acknowledgement that does not come.
    WriteFile(path, QByteArray(2048000 * 2 + 10, 'x'));
    TClientProtocolTimings t = Fast();
    t.TransferTimeoutSecs = 2;
    Recorder& rec = NewRecorder();
    TClientProtocol& c = NewClient("SEMACK", rec, t);
    c.AdicionarRota(Route("MUDO", "IDMUDO")); // nobody acknowledges
    c.SendMessage("MUDO", "", "app.arquivo", "envio", "B", path);
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Aborted().size() == 1; }, kSoon));
    EXPECT_EQ(rec.Aborted()[0].Mensagem, "Timeout na checagem do envio por pacotes.");
    EXPECT_TRUE(ProcessEventsUntil([&] { return c.TransferenciasEmCurso() == 0; }, kSoon));

    const QString id = c.SendMessage("MUDO", "", "app.arquivo", "envio", "B", path);
    // The cancel is issued once the transfer is counted as under way, so that it hits a running
    // transfer and not one that has yet to start. The returned ID ties the abort event to this
    // send.
    ASSERT_TRUE(ProcessEventsUntil([&] { return c.TransferenciasEmCurso() == 1; }, kSoon));
    c.AbortarEnvioArquivo(id);
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Aborted().size() == 2; }, kSoon));
    EXPECT_EQ(rec.Aborted()[1].Mensagem, "Cancelado o envio do arquivo.");
    EXPECT_EQ(rec.Aborted()[1].ID, id);

    // A destination without a route at the start aborts after the first block.
    QFile::remove(path);
    // The file has just been deleted, so the send has nothing to read. The failure must surface as
    // a logged error from the sending procedure.
    c.SendMessage("MUDO", "", "app.arquivo", "envio", "B", path);
    EXPECT_TRUE(ProcessEventsUntil([&] { return rec.HasLog("[SendMessageProc-xArquivo] Erro: "); }, kSoon));
}

TEST_F(ClientProtocolTest, PesqResultForAPointToPointClient)
{
    Recorder& rec = NewRecorder();
    TClientProtocol& c = NewClient("PESQ", rec);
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
    // The result carries two routes, which this client's type does not accept, so the table must
    // keep its size. Comparing with the earlier size, not with zero, allows for routes learned
    // from the router.
    const auto before = c.Rotas().size();
    raw.Publish("/MSG/ROUTER/" + c.SessionID(), m.ToText().toUtf8());
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.HasLog("[TClientProtocol.ClientePublishReceived] O seu tipo"); }, kSoon));
    EXPECT_EQ(c.Rotas().size(), before);

    c.SetTipoComunicacao(ctParaTodos);
    t.AppendRecord({Variant(Route("R3", "IDR3", "", 0))}); // not available: not a route
    m.Mensagem = TZEQFDTransport::ConvertToString(&t);
    raw.Publish("/MSG/ROUTER/" + c.SessionID(), m.ToText().toUtf8());
    // R1 and R2 are added and R3 is left out, hence two more and not three. The refused first
    // result still reached the receive event, which is why two are counted below.
    ASSERT_TRUE(ProcessEventsUntil([&] { return c.Rotas().size() == before + 2; }, kSoon));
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
    // Registered ahead of the recording listener, so its exception is thrown while the other one
    // is still due. The messages must get through regardless.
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
    // Five messages plus the closing one. The listener was registered twice, so a missing
    // duplicate check would push the count above six by the time the last message is seen. The
    // order of arrival is not checked.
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
    // The payloads cover bytes that are not valid text, an empty message, missing fields, chunks
    // that start in the middle of a sequence, router commands with unusable bodies, and a message
    // made of separators alone. The first needs an explicit length because it contains a zero
    // byte.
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
    // 200 payloads are published, and 20 log entries are enough to show that the client is
    // rejecting them while still running. The ping below then proves that it also handles good
    // messages.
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
        // Declared before the client and so destroyed after it, even when an assertion leaves the
        // loop early. Events raised while the client shuts down still find a live recorder.
        Recorder rec;
        // Created directly instead of through the fixture, because the test itself must decide the
        // moment of destruction.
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
            ASSERT_TRUE(ProcessEventsUntil([&] { return c->MensagensSemRota() == 50; }, kSoon));
        }
        c.reset();
        // Objects released with deleteLater would otherwise linger until a later event loop pass.
        // Flushing them here keeps the cleanup of one round from running into the next.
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
    a.SetOnSendMsg([&](const TProtMsg& m) {
        // The second chunk should cover bytes 2048000 to 4096000, but after the cut just 10 bytes
        // remain there. The sender has to notice the short read and abort instead of sending a
        // truncated file as complete.
        if (m.Controle == "B1:2048000")
            QFile::resize(path, 2048000 + 10); // while the first chunk waits for its acknowledgement
    });
    a.SendMessage("ENCOLHEB", "", "app.arquivo", "envio", "B", path);
    // The wait of 30 seconds is half the transfer timeout, so an abort seen within it cannot come
    // from a missing acknowledgement.
    ASSERT_TRUE(ProcessEventsUntil([&] { return ra.Aborted().size() == 1; }, 30000))
        << ra.logs.join("\n").toStdString() << "\n----\n" << rb.logs.join("\n").toStdString();
    EXPECT_EQ(ra.Aborted()[0].Mensagem, "O arquivo diminuiu durante o envio.");
    EXPECT_TRUE(ra.HasLog("[SendMessageProc-xArquivo] Erro: "));
    EXPECT_TRUE(ra.Concluded().empty());
    EXPECT_TRUE(ProcessEventsUntil([&] { return a.TransferenciasEmCurso() == 0; }, kSoon));
}

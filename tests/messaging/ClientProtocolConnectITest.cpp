// The messaging client's connection against a real broker: required values, entries, reconnection,
// the self-ping, presence and unique instance names.
#include "tests/messaging/ClientProtocolFixture.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace messagingtest;

// Drives messaging clients through connecting, moving between broker entries, losing and regaining
// the connection, pinging themselves, answering presence queries and clashing over a name. Most
// tests take a client from NewClient with a Recorder that gathers its status changes, logs and
// messages, then run the event loop with ProcessEventsUntil until the expected fact is recorded.
// The broker and router belong to the fixture, and a router command can change how it answers.
// Recorded counts keep growing during a test, so repeated steps compare against a count taken
// beforehand.
TEST_F(ClientProtocolTest, RequiredValuesAndNoEntry)
{
    // Built directly, without NewClient, so that no name, group or entry is set yet. With external
    // connections off and no own entries, Connect has nothing to try.
    TClientProtocol c(nullptr, Fast(), TMessagingSettings{});
    c.SetConexaoExterna(false);
    EXPECT_THROW(
        {
            try {
                c.Connect();
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Nenhuma conexão definida");
                // Rethrown so that EXPECT_THROW still sees the exception after its message has
                // been checked.
                throw;
            }
        },
        Exception);
    // One entry, with empty user and password, takes Connect past the "no connection" error and on
    // to the required fields.
    c.SetListaConexao({"127.0.0.1::"});
    const struct { const char* field; const char* message; } order[] = {
        {"Nome", "Nome Obrigatorio"}, {"NomeInstancia", "NomeInstancia Obrigatorio"},
        {"Grupo", "Grupo Obrigatorio"}, {"SubGrupo", "SubGrupo Obrigatorio"}};
    // Each pass fills only the field just reported, so the next Connect must complain about the
    // following one. This fixes the order of the checks, and the loop ends before a Connect with
    // all four set.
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
    // The period is far shorter than the timeout, so a ping goes out soon while a slow answer is
    // still not taken for a lost one.
    t.PingPeriodSecs = 0.5;
    t.PingTimeoutSecs = 5;
    TClientProtocol& c = NewClient("PINGADOR", rec, t);
    EXPECT_EQ(c.SessionID().size(), 15);
    EXPECT_EQ(c.BrokerHostNameConnected(), "127.0.0.1");
    EXPECT_TRUE(RouterKnows(c.SessionID()));
    EXPECT_TRUE(ProcessEventsUntil([&] { return rec.HasLog("PING - Response"); }, kSoon));
    EXPECT_TRUE(rec.HasLog(QRegularExpression(" PING$")));
    EXPECT_EQ(rec.ReceivedWith("ping"), 0);     // answered, not delivered
    EXPECT_GE(rec.ReceivedWith("ping.result"), 1);
    EXPECT_FALSE(rec.HasLog("Sem resposta do ping"));
}

TEST_F(ClientProtocolTest, RotationThroughOwnAndExternalEntries)
{
    // Every entry but the broker's own address refuses at once.
    Recorder rec;
    // Three external hosts come from the settings and one own entry is added below. The expected
    // round is the own entry, the three external ones, then the own one again.
    TClientProtocol c(nullptr, Fast(), Settings({"127.0.0.3", "127.0.0.4", "127.0.0.5"}));
    c.SetNome("ROT");
    c.SetNomeInstancia("ROT");
    c.SetGrupo("ZEQ");
    c.SetSubGrupo("TESTE");
    c.SetListaConexao({"127.0.0.2:a:b"});
    rec.Attach(c);
    QStringList hosts;
    c.SetOnStatusChanged([&](S s) {
        // The host is read when an attempt starts, so the list holds one item per attempt,
        // including repeats of the same host.
        if (s == S::csConnecting)
            hosts << c.MQTTClient()->BrokerHostName();
    });
    c.Connect();
    ASSERT_TRUE(ProcessEventsUntil([&] { return hosts.size() >= 6; }, kSoon)) << hosts.join(",").toStdString();
    EXPECT_EQ(hosts.mid(0, 6), (QStringList{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.2", "127.0.0.3"}));
    EXPECT_EQ(c.MQTTClient()->UserName(), "u1"); // first credential pair on external entries

    // Without external entries the one own entry is retried.
    c.SetConexaoExterna(false);
    // Cleared after the switch so that attempts made with the external entries are not counted.
    hosts.clear();
    ASSERT_TRUE(ProcessEventsUntil([&] { return hosts.size() >= 3; }, kSoon));
    EXPECT_EQ(hosts.mid(0, 3), (QStringList{"127.0.0.2", "127.0.0.2", "127.0.0.2"}));
    c.SetConexaoExterna(true);
    hosts.clear();
    ASSERT_TRUE(ProcessEventsUntil([&] { return hosts.contains("127.0.0.3"); }, kSoon));
    EXPECT_EQ(c.MQTTClient()->UserName(), "c2"); // refilled with the second pair
    EXPECT_EQ(c.MQTTClient()->Password(), "c2");
}

TEST_F(ClientProtocolTest, ReconnectsWithANewGreaterSessionAfterTheBrokerReturns)
{
    Recorder& rec = NewRecorder();
    TClientProtocol& c = NewClient("VOLTA", rec);
    const QString first = c.SessionID();
    broker_->Stop();
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Count(S::csConnectionLost) > 0; }, kSoon));
    // The session ID has already changed by the time the loss is recorded, before any
    // reconnection. IDs compare as text, and the new one must sort after the old.
    EXPECT_GT(c.SessionID(), first);
    EXPECT_TRUE(rec.HasLog("[StatusChanged] Conexão perdida, trocando ID: " + first));
    ASSERT_TRUE(broker_->Start());
    // The router is itself a client of the broker, so it can only start once the broker is back.
    StartRouter();
    ASSERT_TRUE(ProcessEventsUntil([&] { return c.Connected(); }, kSoon));
    EXPECT_GT(c.SessionID(), first);
    EXPECT_TRUE(rec.HasLog("Resetando componente fTTMSMQTTClient..."));
    // A fresh "add" under the new session. It may reach the broker before the new router
    // listens; the router's "credencial" then brings another one, as a starting router's does.
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            // Matching the current session leaves out the "add" sent under the first one.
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
    // The timeout is shorter than the period, so a ping is given up before the next one is due.
    t.PingPeriodSecs = 2;
    t.PingTimeoutSecs = 0.5;
    // Switched off before the client exists, so that even its first ping goes unanswered.
    ASSERT_TRUE(router_->Command(R"({"cmd":"answer_pesq","on":false})")); // the ping never finds its route
    TClientProtocol& c = NewClient("SEMPING", rec, t);
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.HasLog("[PingStrategy] Sem resposta do ping, forçando desconexão..."); }, kSoon));
    EXPECT_TRUE(rec.HasLog("[PingStrategy] Sem resposta do ping, desconexão forçada com sucesso!"));
    // The first connection counts as one, so a second proves that the client came back after the
    // forced disconnect.
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Count(S::csConnected) >= 2; }, kSoon));
    EXPECT_TRUE(c.Connected() || rec.Count(S::csConnected) >= 2);
}

TEST_F(ClientProtocolTest, ReconnectsWithinTwoConnectTicksBehindASlowConnack)
{
    // Connect and ping ticks equal, so a ping tick can fall inside every connect attempt.
    const struct { int delayMs; int tickMs; } cases[] = {{50, 300}, {500, 1000}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.delayMs);
        TPythonPeer proxy(PeerScript("delay_proxy.py"), {"--broker-port", QString::number(broker_->Port()),
                                                         "--connack-delay-ms", QString::number(cs.delayMs)});
        ASSERT_TRUE(proxy.WaitReady()) << proxy.Errors().toStdString();
        // The proxy reports its port in a "PORT n" line; mid(5) skips the word and the space.
        const quint16 port = proxy.Lines().filter(QRegularExpression("^PORT ")).first().mid(5).toUShort();
        TClientProtocolTimings t = Fast();
        t.ConnectTickMs = t.PingTickMs = cs.tickMs;
        Recorder& rec = NewRecorder();
        TClientProtocol& c = NewClient(QStringLiteral("LENTO%1").arg(cs.delayMs), rec, t, true, port);
        ASSERT_TRUE(c.Connected());
        for (int cycle = 0; cycle < 20; ++cycle) {
            SCOPED_TRACE(cycle);
            // Baselines for this cycle, taken before the disconnect so that its own status change
            // is counted.
            const int attempts = rec.Count(S::csConnecting);
            const int refused = rec.Count(S::csNotConnected);
            const int connected = rec.Count(S::csConnected);
            c.MQTTClient()->Disconnect(); // what an unanswered self-ping does; the ping timer runs on
            // The wait is generous, 6 s for a 300 ms tick and 20 s for 1000 ms, so that a slow
            // reconnection fails on the attempt count below rather than here.
            ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Count(S::csConnected) > connected; }, 20 * cs.tickMs));
            // Each connect tick makes one attempt: connected by the second, none cut short.
            EXPECT_LE(rec.Count(S::csConnecting) - attempts, 2);
            EXPECT_EQ(rec.Count(S::csNotConnected) - refused, 1); // the forced disconnect itself
        }
        EXPECT_FALSE(rec.HasLog("[Try Connect] Erro"));
    }
}

TEST_F(ClientProtocolTest, IsLiveGetIsAnsweredWithPresence)
{
    Recorder& ra = NewRecorder();
    Recorder& rb = NewRecorder();
    TClientProtocol& a = NewClient("VIVOA", ra);
    TClientProtocol& b = NewClient("VIVOB", rb);
    a.SendMessage("VIVOB", "", "IsLive", "GET", "", "");
    ASSERT_TRUE(ProcessEventsUntil([&] { return ra.ReceivedWith("GET.result") == 1; }, kSoon));
    // Returns the first match; the wait above guarantees there is one.
    const TProtMsg r = [&] { for (auto m : ra.Received()) if (m.Acao == "GET.result") return m; return TProtMsg(); }();
    EXPECT_EQ(r.Parametro1, "True");
    EXPECT_EQ(r.IDOrigem, b.SessionID());
    const QJsonObject o = QJsonDocument::fromJson(r.Parametro2.toUtf8()).object();
    EXPECT_EQ(o.keys().size(), 4);
    // Checked on the raw text because a parsed QJsonObject sorts its keys and loses the order in
    // which they were written.
    EXPECT_TRUE(r.Parametro2.startsWith("{\"Usuario\":"));
    EXPECT_TRUE(r.Parametro2.contains("\"MacAddress\":"));
    // The request is answered inside the client and must not reach the application as a message.
    EXPECT_EQ(rb.ReceivedWith("GET"), 0);

    // The handler's values replace the default answer: vivo comes back in Parametro1 and texto in
    // Mensagem.
    b.SetOnIsLiveRequest([](QString& texto, bool& vivo) { texto = "ocupado"; vivo = false; });
    // Lower case is accepted as well, and the reply keeps the case of the request, so "get.result"
    // cannot be confused with the earlier "GET.result".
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
    EXPECT_TRUE(r1.HasLog("Você ocasionou a derrubada de uma rota"));
    // Reconnection must be off on the older client, or it would return under the same name and
    // drop the newer one in turn.
    EXPECT_FALSE(first.AutoReconnect());
    EXPECT_TRUE(ProcessEventsUntil([&] { return !first.Connected(); }, kSoon));
    EXPECT_TRUE(second.Connected());
    // Both clients log that a route was dropped, but only the older one may log that another
    // application took its name.
    EXPECT_TRUE(ProcessEventsUntil([&] { return r2.HasLog("Você ocasionou a derrubada de uma rota"); }, kSoon));
    EXPECT_FALSE(r2.HasLog("Outra aplicação se conectou"));
}

TEST_F(ClientProtocolTest, ExisteNomeInstanciaAsksTheRouter)
{
    Recorder& ra = NewRecorder();
    Recorder& rb = NewRecorder();
    TClientProtocol& a = NewClient("PROCURA", ra);
    NewClient("PRESENTE", rb);
    // The answer comes back as a plain return value, so no wait is needed here. PRESENTE is a live
    // client, while this test creates none called AUSENTE.
    EXPECT_TRUE(a.ExisteNomeInstancia("PRESENTE"));
    EXPECT_FALSE(a.ExisteNomeInstancia("AUSENTE"));
}

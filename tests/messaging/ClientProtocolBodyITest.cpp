// Bodies from a peer that is not one of ours: read the same whether they come whole or in
// chunks, whatever their first bytes are.
#include "tests/messaging/ClientProtocolFixture.h"

#include <map>

using namespace messagingtest;

TEST_F(ClientProtocolTest, BodiesFromTheWireReadAsTheWholeMessageWould)
{
    Recorder& rec = NewRecorder();
    TClientProtocol& c = NewClient("CORPOS", rec);
    TMQTTClient raw;
    ASSERT_TRUE(ConnectRaw(raw, "RAW"));
    const QString topic = "/MSG/RAW/" + c.SessionID();
    const auto send = [&](const QString& id, const QString& controle, const QByteArray& body) {
        ASSERT_TRUE(raw.Publish(topic, (QStringLiteral("1|%1|RAW|X|%2|0|app.teste|corpo||||||").arg(id, controle)).toUtf8() + body));
    };
    const QByteArray bom("\xEF\xBB\xBF");
    // Whole: nothing passes through the code page, a BOM at the body's start is a character.
    send("INTEIRO", "SFIM:9", bom + "com|barra \xE4\xB8\xAD");
    // In chunks: each passes through the code page, so the BOM and the CJK become '?'.
    send("PARTES", "S1:4", bom + "um|");
    send("PARTES", "S2:9", "dois \xE2\x82\xAC");
    send("PARTES", "SFIM:14", bom + "tr\xC3\xAAs");
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.ReceivedWith("corpo") == 2; }, kSoon));
    const auto got = rec.Received();
    std::map<QString, QString> bodies;
    for (const auto& m : got)
        if (m.Acao == "corpo")
            bodies[m.ID] = m.Mensagem;
    EXPECT_EQ(bodies["INTEIRO"], QChar(0xFEFF) + QString::fromUtf8("com|barra \u4E2D"));
    EXPECT_EQ(bodies["PARTES"], QString::fromUtf8("?um|dois \u20AC?três"));
    EXPECT_TRUE(c.UltimaMensagem().Mensagem.isEmpty());
}

TEST_F(ClientProtocolTest, ChunksReportedAsSentOutliveTheTextTheyWereCutFrom)
{
    TClientProtocolTimings t = Fast();
    t.ChunkSize = 1000;
    Recorder& ra = NewRecorder();
    Recorder& rb = NewRecorder();
    TClientProtocol& a = NewClient("PEDACOA", ra, t);
    NewClient("PEDACOB", rb);
    const auto text = [](int i) { return QChar(u'a' + i % 26); };
    {
        QString body(2500, u' ');
        for (int i = 0; i < body.size(); ++i)
            body[i] = text(i);
        a.SendMessage("PEDACOB", "", "app.pedaco", "envio", "", body);
    } // the only other holder of the text is the send task, gone once the last chunk is out
    std::vector<QString> pieces;
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            pieces.clear();
            for (const auto& m : ra.Sent())
                if (m.Acao == "envio")
                    pieces.push_back(m.Mensagem);
            return pieces.size() == 3; // 1001, 1000 and 499 characters
        },
        kSoon));
    ASSERT_TRUE(ProcessEventsUntil([&] { return rb.ReceivedWith("envio") == 1; }, kSoon));
    int at = 0;
    for (const QString& p : pieces)
        for (const QChar c : p)
            ASSERT_EQ(c, text(at++));
    EXPECT_EQ(at, 2500);
}

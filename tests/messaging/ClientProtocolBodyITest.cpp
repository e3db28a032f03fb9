// Bodies from a peer that is not one of ours: read the same whether they come whole or in
// chunks, whatever their first bytes are.
#include "tests/messaging/ClientProtocolFixture.h"
#include "platform/rtl/AnsiCodec.h"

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

// Where chunks end is counted in code-page bytes (a surrogate pair is one byte), whether the
// text is plain from the start, turns non-plain after the first chunk, or cuts a pair.
TEST_F(ClientProtocolTest, ChunkEndsAreCountedInCodePageBytes)
{
    TClientProtocolTimings t = Fast();
    t.ChunkSize = 1000;
    Recorder& ra = NewRecorder();
    Recorder& rb = NewRecorder();
    TClientProtocol& a = NewClient("LIMITEA", ra, t);
    NewClient("LIMITEB", rb);
    const QString pair = QString::fromUtf16(u"\U0001F600");
    const struct { const char* name; QString body; } cases[] = {
        {"plain, 1001 + 1000 + 499", QString(2500, u'p')},
        {"plain, ends on a chunk", QString(2001, u'q')},
        {"one character", QStringLiteral("x")},
        {"a pair after the first chunk", QString(1500, u'r') + pair + QString(800, u's')},
        {"a pair across the first end", QString(1000, u't') + pair + QString(1200, u'u')},
        {"not plain from the start", QStringLiteral("\u20AC\u4E2D") + QString(2000, u'v') + pair},
        {"plain again after a pair", pair + QString(3000, u'w')},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString acao = QStringLiteral("limite%1").arg(n++);
        a.SendMessage("LIMITEB", "app.limite", acao, c.body);
        ASSERT_TRUE(ProcessEventsUntil([&] { return rb.ReceivedWith(acao) == 1; }, kSoon));
        const QByteArray ansi = AnsiFromString(c.body);
        QStringList expected;
        const qint64 last = ansi.size() - 1;
        for (qint64 j = std::min<qint64>(1000, last), k = 1;; j = std::min<qint64>(j + 1000, last), ++k) {
            expected << (j == last ? QStringLiteral("SFIM:%1").arg(j) : QStringLiteral("S%1:%2").arg(k).arg(j));
            if (j == last)
                break;
        }
        QStringList controls;
        QString sent;
        for (const auto& m : ra.Sent())
            if (m.Acao == acao) {
                controls << m.Controle;
                sent += m.Mensagem;
            }
        EXPECT_EQ(controls, expected);
        EXPECT_EQ(sent, AnsiToString(ansi));
        for (const auto& m : rb.Received()) {
            if (m.Acao == acao) {
                EXPECT_EQ(m.Mensagem, AnsiToString(ansi));
            }
        }
    }
}

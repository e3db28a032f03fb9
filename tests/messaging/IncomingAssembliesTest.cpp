// The incoming-assembly bookkeeping and the message text's fast paths, without a broker.
#include "messaging/AnsiText.h"
#include "messaging/IncomingAssemblies.h"
#include "messaging/UProtMsg.h"
#include "platform/rtl/AnsiCodec.h"

#include <gtest/gtest.h>

namespace {

using Dropped = std::vector<TIncomingAssemblies::Dropped>;

// The limits are the number of texts held, their total bytes and the seconds a text may go unfed.
TIncomingAssemblies Make(int count, qint64 bytes, double idleSecs = 240)
{
    return TIncomingAssemblies(TIncomingAssemblies::Limits{count, bytes, idleSecs});
}

} // namespace

TEST(IncomingAssemblies, TextsArePutTogetherByIdInAnyInterleaving)
{
    auto a = Make(10, 1000);
    Dropped d;
    for (const char* id : {"A", "B", "A", "B", "A"}) {
        // Each chunk takes two calls: Feed marks the id as fed at the given time, then Append adds
        // the text. Both can report texts dropped to make room.
        a.Feed(id, 1, d);
        a.Append(id, QString::fromLatin1(id).repeated(3), d);
    }
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(a.Count(), 2);
    // A has three chunks of 3 bytes and B has two, so 9 + 6 = 15. Taking A removes its entry and
    // leaves 6.
    EXPECT_EQ(a.Bytes(), 15);
    EXPECT_EQ(a.Take("A"), "AAAAAAAAA");
    EXPECT_EQ(a.Bytes(), 6);
    EXPECT_FALSE(a.Contains("A"));
    EXPECT_EQ(a.Take("B"), "BBBBBB");
    EXPECT_EQ(a.Take("nenhum"), QString());
}

TEST(IncomingAssemblies, BoundsGiveWayLeastRecentlyFedFirst)
{
    // In the count case C would be a third text, so B goes. In the bytes case A and B hold 8; A's
    // second chunk would make 12, over the limit of 10, so B goes and A holds 8. C's 4 bytes would
    // again make 12, so A goes too.
    const struct { const char* name; int count; qint64 bytes; std::vector<const char*> dropped; bool byCount; } cases[] = {
        // A and B fed 4 bytes each, A again, then C: B is the least recently fed.
        {"count", 2, 1000, {"B"}, true},
        {"bytes", 10, 10, {"B", "A"}, false},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        auto a = Make(cs.count, cs.bytes);
        Dropped d;
        for (const char* id : {"A", "B", "A", "C"}) {
            a.Feed(id, 1, d);
            a.Append(id, "xxxx", d);
        }
        std::vector<QString> ids;
        for (const auto& x : d) {
            ids.push_back(x.id);
            EXPECT_EQ(x.byCount, cs.byCount);
        }
        EXPECT_EQ(ids, std::vector<QString>(cs.dropped.begin(), cs.dropped.end()));
        // A dropped id stays known, so later chunks of that text can be told from the start of a
        // new one.
        for (const char* id : cs.dropped)
            EXPECT_TRUE(a.WasDropped(id));
        EXPECT_LE(a.Bytes(), cs.bytes);
        // The peak must stay within the limit as well, so room has to be made before the new text
        // is counted.
        EXPECT_LE(a.PeakBytes(), cs.bytes);
        EXPECT_LE(a.Count(), cs.count);
    }
}

TEST(IncomingAssemblies, ATextLargerThanTheBoundGivesItselfUp)
{
    auto a = Make(10, 8);
    Dropped d;
    a.Feed("OUTRO", 1, d);
    a.Append("OUTRO", "ab", d);
    a.Feed("GRANDE", 1, d);
    // OUTRO's 2 bytes go first, but 9 bytes still exceed the limit of 8, so GRANDE is dropped as
    // well. Its reported size includes the chunk that did not fit.
    a.Append("GRANDE", "123456789", d);
    ASSERT_EQ(d.size(), 2u); // the other one first, then itself
    EXPECT_EQ(d[1].id, "GRANDE");
    EXPECT_EQ(d[1].bytes, 9);
    EXPECT_TRUE(a.WasDropped("GRANDE"));
    EXPECT_EQ(a.Bytes(), 0);
    a.ForgetDropped("GRANDE");
    EXPECT_FALSE(a.WasDropped("GRANDE"));
}

TEST(IncomingAssemblies, IdleEntriesExpireSilently)
{
    auto a = Make(10, 100, 10);
    Dropped d;
    a.Feed("VELHO", 1.0, d);
    a.Append("VELHO", "v", d);
    // Times are in days, hence the division. At second 12 VELHO has been idle for 12 seconds, over
    // the limit of 10, and NOVO for only 4.
    a.Feed("NOVO", 1.0 + 8.0 / SecsPerDay, d);
    a.Expire(1.0 + 12.0 / SecsPerDay);
    EXPECT_FALSE(a.Contains("VELHO"));
    EXPECT_TRUE(a.Contains("NOVO"));
    EXPECT_FALSE(a.WasDropped("VELHO"));
    // NOVO was fed but never given text, so it is still held while the byte total is zero.
    EXPECT_EQ(a.Bytes(), 0);
    EXPECT_TRUE(d.empty());
}

TEST(MessageText, WireFormAndMovedReadAgreeWithTheTextForms)
{
    // The first text has bars inside its body, and the last mixes characters of two, three and
    // four UTF-8 bytes.
    const QString texts[] = {
        "1|ID|O|D|S1:3|1|t|a|p1|p2|p3|p4|p5|corpo|com|barras",
        "1|ID|O|D|SFIM:0|0|t|a|||||",
        "1|ID|O|D|SFIM:0|0|t|a||||",      // one separator short: no body
        "sem separadores",
        QString::fromUtf8("1|ID|Ó|D|S|0|t|a|||||é€\U0001F600"),
    };
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        TProtMsg byRef, byMove;
        byRef.FromText(t);
        // The temporary copy selects the overload that may consume its argument, and leaves t
        // intact for the other one.
        byMove.FromText(QString(t));
        byMove.ID = byRef.ID; // a missing field keeps a fresh identifier
        EXPECT_EQ(byMove.ToText(), byRef.ToText());
        // ToUtf8 has to replace what the buffer holds; appending, or leaving a longer old tail,
        // would fail the comparison.
        QByteArray wire("left over from an earlier, longer message");
        byRef.ToUtf8(wire);
        EXPECT_EQ(wire, byRef.ToText().toUtf8());
    }
}

TEST(AnsiText, FastPathsAgreeWithTheCodec)
{
    // The texts range from plain ASCII to characters the code page lacks, a surrogate pair and
    // half a pair on its own.
    const QString texts[] = {
        QString(), "plain ascii", QString::fromUtf8("latin-1 áé ÿ"), QString::fromUtf8("euro € and ‰"),
        QString::fromUtf8("outside: \u4E2D and \U0001F600 pair"), QString(QChar(0xD800)) + "lone",
        QString(QChar(0x81)) + QChar(0x9D) + QChar(0x85),
    };
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        const QByteArray bytes = AnsiFromString(t);
        EXPECT_EQ(AnsiLength(t), bytes.size());
        // Normalizing must equal a trip through the bytes and back, including whatever replaces
        // characters the code page lacks.
        EXPECT_EQ(AnsiNormalized(t), AnsiToString(bytes));
        // Cutting the text at every byte count gives back the same bytes.
        for (qsizetype n = 1; n <= bytes.size(); ++n) {
            QByteArray joined;
            for (qsizetype from = 0; from < t.size();) {
                const qsizetype to = AnsiAdvance(t, from, n);
                // Every step has to move forward, even with n at 1 and a surrogate pair next, or
                // this loop would never end. Cutting between the halves of a pair would convert
                // each alone and could change the joined bytes.
                ASSERT_GT(to, from);
                joined += AnsiFromString(t.mid(from, to - from));
                from = to;
            }
            EXPECT_EQ(joined, bytes) << n;
        }
    }
}

// Chunks appended as UTF-8 read exactly as the same chunks read as text first.
#include "messaging/AnsiText.h"
#include "messaging/IncomingAssemblies.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

namespace {

// The body as the receive handler reads it from the whole message: a leading BOM stays.
QString AsText(QByteArrayView utf8)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return d.decode(utf8);
}

} // namespace

TEST(IncomingAssemblies, Utf8ChunksReadAsTheirTextWould)
{
    const QByteArray chunks[] = {
        "plain ascii",
        "latin-1 \xC3\xA1\xC3\xA9 \xC3\xBF",
        "euro \xE2\x82\xAC and per mille \xE2\x80\xB0",            // in the code page, not Latin-1
        "outside \xE4\xB8\xAD and a pair \xF0\x9F\x98\x80",         // become '?'
        "\xEF\xBB\xBF" "after a BOM",
        "bad \xFF byte, cut sequence \xC3",
        "\xC2\x81\xC2\x9D",                                         // the code page's undefined bytes
    };
    for (const QByteArray& first : chunks) {
        for (const QByteArray& second : chunks) {
            SCOPED_TRACE(first.toStdString() + " + " + second.toStdString());
            TIncomingAssemblies byText(TIncomingAssemblies::Limits{});
            TIncomingAssemblies byUtf8(TIncomingAssemblies::Limits{});
            std::vector<TIncomingAssemblies::Dropped> d;
            for (auto* a : {&byText, &byUtf8})
                a->Feed("ID", 1, d);
            for (const QByteArray& chunk : {first, second}) {
                byText.Append("ID", AnsiNormalized(AsText(chunk)), d);
                byUtf8.AppendUtf8("ID", chunk, d);
            }
            EXPECT_EQ(byUtf8.Bytes(), byText.Bytes());
            EXPECT_EQ(byUtf8.Take("ID"), byText.Take("ID"));
            EXPECT_TRUE(d.empty());
        }
    }
}

TEST(IncomingAssemblies, Utf8ChunksKeepToTheBounds)
{
    TIncomingAssemblies a(TIncomingAssemblies::Limits{10, 8, 240});
    std::vector<TIncomingAssemblies::Dropped> d;
    a.Feed("OUTRO", 1, d);
    a.AppendUtf8("OUTRO", "ab", d);
    a.Feed("GRANDE", 1, d);
    a.AppendUtf8("GRANDE", "1234", d);
    a.AppendUtf8("NENHUM", "ignored", d);
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(a.Bytes(), 6);
    a.AppendUtf8("GRANDE", "56789", d); // the other one goes first, then this one
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].id, "OUTRO");
    EXPECT_EQ(d[1].id, "GRANDE");
    EXPECT_EQ(d[1].bytes, 9);
    EXPECT_EQ(a.Bytes(), 0);
    EXPECT_EQ(a.PeakBytes(), 6);
}

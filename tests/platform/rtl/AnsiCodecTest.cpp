// Windows-1252 round trips.
#include "platform/rtl/AnsiCodec.h"

#include <gtest/gtest.h>

namespace {

// Checks AnsiToString and AnsiFromString against each other and then against fixed pairs, because
// a round trip alone would also pass for a table that is wrong in both directions. The later tests
// cover characters that have no byte and the form taking a pointer and a length. The tests share
// no state and can run in any order.
TEST(AnsiCodecTest, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const QString text = AnsiToString(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(AnsiFromString(text), all);
    // Each byte is one distinct character.
    for (int b = 0; b < 256; ++b) {
        // Starting at b + 1 compares each pair once: 256 * 255 / 2 = 32640 comparisons.
        for (int c = b + 1; c < 256; ++c)
            ASSERT_NE(text.at(b), text.at(c)) << b << " " << c;
    }
}

TEST(AnsiCodecTest, KnownCharacters)
{
    struct Case
    {
        // Unsigned, so that values from 0x80 up fit the braces without narrowing.
        unsigned char byte;
        char16_t unicode;
    };
    const Case cases[] = {
        {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160},
        {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x93, 0x201C}, {0x96, 0x2013}, {0x99, 0x2122},
        {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xC7, 0x00C7}, {0xE3, 0x00E3}, {0xFF, 0x00FF},
    };
    for (const auto& c : cases) {
        const char byte = static_cast<char>(c.byte);
        EXPECT_EQ(AnsiToString(QByteArray(1, byte)), QString(QChar(c.unicode))) << int(c.byte);
        EXPECT_EQ(AnsiFromString(QString(QChar(c.unicode))), QByteArray(1, byte)) << int(c.byte);
    }
    // A hex escape swallows every hex digit after it, so the character following each one here
    // must not be 0-9 or a-f.
    EXPECT_EQ(AnsiToString(QByteArray("Ol\xE1, a\xE7\xE3o \x80")), QString::fromUtf8("Olá, ação €"));
    EXPECT_EQ(AnsiFromString(QString::fromUtf8("São Paulo – “ok”")), QByteArray("S\xE3o Paulo \x96 \x93ok\x94"));
}

TEST(AnsiCodecTest, UnrepresentableCharactersBecomeQuestionMarks)
{
    // C1 controls that Windows-1252 fills with other characters have no byte of their own.
    EXPECT_EQ(AnsiFromString(QString(QChar(0x0080))), "?");
    EXPECT_EQ(AnsiFromString(QString(QChar(0x009F))), "?");
    EXPECT_EQ(AnsiFromString(QString::fromUtf8("a\u4E2Db\u0101")), "a?b?");
    // One character outside the BMP is one '?', a lone surrogate too.
    EXPECT_EQ(AnsiFromString(QString::fromUtf8("x\U0001F600y")), "x?y");
    // The z must survive: a lone high surrogate may not take the next character as its other half.
    EXPECT_EQ(AnsiFromString(QString(QChar(0xD800)) + u'z'), "?z");
}

TEST(AnsiCodecTest, RawPointerForm)
{
    // There is no terminator, and the zero in the middle counts as data, so only the length ends
    // the text.
    const char data[] = {'a', '\0', '\xE9'};
    EXPECT_EQ(AnsiToString(data, 3), QString(u'a') + QChar(0) + QChar(0xE9));
    EXPECT_EQ(AnsiToString(nullptr, 0), QString());
    EXPECT_EQ(AnsiToString(data, -1), QString());
    EXPECT_TRUE(AnsiFromString(QString()).isEmpty());
}

} // namespace

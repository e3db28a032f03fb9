// Edit masks as Qt input masks, and the picture-mask matcher.
#include "platform/ui/binding/Masks.h"

#include <gtest/gtest.h>

// Two table-driven tests, one for each kind of mask. Each row of the first is parsed afresh and
// checked for the Qt mask it turns into and the value it takes from a shown text; each row of the
// second is typed text that the matcher judges and may rewrite.
TEST(EditMask, ConvertsToQtMaskAndStripsLiteralsWhenNotKept)
{
    const struct
    {
        const char* mask;
        const char* qt;
        const char* shown;
        const char* value;
    } cases[] = {
        {"!99/99/9999;1;_", "00/00/0000;_", "01/02/2024", "01/02/2024"},
        {"!99/99/9999;1;_", "00/00/0000;_", "__/__/____", ""},
        {"000.000.000-00;0;_", "999.999.999-99;_", "123.456.789-01", "12345678901"},
        {"\\(00\\)0000-0000;0; ", "(99)9999-9999; ", "(11)2345-6789", "1123456789"},
        {">LL;1;_", ">AA;_", "SP", "SP"},
        {"", "", "free", "free"},
    };
    for (const auto& c : cases) {
        const TEditMask m = TEditMask::Parse(QString::fromUtf8(c.mask));
        EXPECT_EQ(m.QtMask, QString::fromUtf8(c.qt)) << c.mask;
        // The middle part of the mask decides what the value keeps. With 1, 01/02/2024 keeps its
        // slashes; with 0, 123.456.789-01 gives 12345678901. A text of nothing but blanks and
        // literals, __/__/____, gives an empty value even with 1.
        EXPECT_EQ(m.Value(QString::fromUtf8(c.shown)), QString::fromUtf8(c.value)) << c.mask << " " << c.shown;
    }
}

TEST(PictureMask, MatchesConvertsAndFillsLiterals)
{
    const struct
    {
        const char* mask;
        const char* typed;
        QValidator::State state;
        const char* result;
    } cases[] = {
        {"*!", "abc", QValidator::Acceptable, "ABC"},
        {"*!", "", QValidator::Acceptable, ""},
        {"###.###.###-##", "123.456.789-01", QValidator::Acceptable, "123.456.789-01"},
        {"###.###.###-##", "12345678901", QValidator::Acceptable, "123.456.789-01"},
        {"###.###.###-##", "1234", QValidator::Intermediate, "123.4"},
        {"###.###.###-##", "12a", QValidator::Invalid, "12a"},
        {"&&-####", "ab-1234", QValidator::Acceptable, "AB-1234"},
        {"*3#", "123", QValidator::Acceptable, "123"},
        {"*3#", "1234", QValidator::Invalid, "1234"},
        {"##[-#]", "12", QValidator::Acceptable, "12"},
        {"##[-#]", "12-3", QValidator::Acceptable, "12-3"},
        {"{A,B}#", "b1", QValidator::Acceptable, "B1"},
        {"{A,B}#", "c1", QValidator::Invalid, "c1"},
        {"#;*#", "1*2", QValidator::Acceptable, "1*2"},
    };
    for (const auto& c : cases) {
        TPictureMask m(QString::fromUtf8(c.mask));
        // Check changes the string it is given, so it gets a copy for each row: 12345678901 comes
        // back as 123.456.789-01, and the unfinished 1234 as 123.4.
        QString text = QString::fromUtf8(c.typed);
        EXPECT_EQ(m.Check(text), c.state) << c.mask << " " << c.typed;
        if (c.state != QValidator::Invalid) {
            EXPECT_EQ(text, QString::fromUtf8(c.result)) << c.mask << " " << c.typed;
        }
    }
}

// Edit masks for line edits, the stored text they leave, and calculator expressions.
#include "platform/ui/grid/GridDelegate.h"
#include "platform/ui/grid/GridEditMask.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase
{
    const char* mask;
    const char* inputMask;
    bool saveLiterals;
    const char* displayed;
    const char* stored;
};

TEST(GridEditMask, MasksBecomeInputMasksAndStoredTexts)
{
    const MaskCase cases[] = {
        {"000.000.000-00;0;_", "999.999.999-99;_", false, "123.456.789-01", "12345678901"},
        {"000.000.000-00;1;_", "999.999.999-99;_", true, "123.456.789-01", "123.456.789-01"},
        {"00/00/0000", "99/99/9999;_", true, "01/02/2024", "01/02/2024"},
        {"!99999-999;0; ", "00000-000; ", false, "01310-100", "01310100"},
        {">LL;0;_", ">AA;_", false, "SP", "SP"},
        {"(99) 9999-9999;0;_", "(00) 0000-0000;_", false, "(__) ____-____", ""},
        {"\\A-000;1;_", "\\A-999;_", true, "A-123", "A-123"},
        {"ccc;1;*", "xxx;*", true, "ab*", "ab"},
    };
    for (const MaskCase& c : cases) {
        const TGridEditMask m = ParseEditMask(QString::fromUtf8(c.mask));
        EXPECT_EQ(m.InputMask, QString::fromUtf8(c.inputMask)) << c.mask;
        EXPECT_EQ(m.SaveLiterals, c.saveLiterals) << c.mask;
        EXPECT_EQ(MaskedValue(QString::fromUtf8(c.mask), QString::fromUtf8(c.displayed)), QString::fromUtf8(c.stored)) << c.mask;
    }
    EXPECT_EQ(ParseEditMask(QString()).InputMask, QString());
}

TEST(GridEditMask, CalcTextsAreArithmeticOrNothing)
{
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"10*3+2", true, 32}, {"(1,5 + 2) * 4", true, 14}, {"-2--3", true, 1}, {"7/2", true, 3.5},
        {"1.25", true, 1.25}, {"1/0", false, 0},           {"2+", false, 0},  {"abc", false, 0},
        {"", false, 0},       {"(1", false, 0},
    };
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(EvaluateCalcText(QString::fromUtf8(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

} // namespace

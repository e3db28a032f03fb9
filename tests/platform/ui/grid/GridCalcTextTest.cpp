// Calculator expressions of number cells.
#include "platform/ui/grid/GridDelegate.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(GridCalcText, ArithmeticOrNothing)
{
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    // A comma is a decimal mark like the point, so "(1,5 + 2) * 4" is 14. In "-2--3" the second
    // minus subtracts and the third is a sign, giving 1.
    const Case cases[] = {
        {"10*3+2", true, 32}, {"(1,5 + 2) * 4", true, 14}, {"-2--3", true, 1}, {"7/2", true, 3.5},
        {"1.25", true, 1.25}, {"1/0", false, 0},           {"2+", false, 0},  {"abc", false, 0},
        {"", false, 0},       {"(1", false, 0},
    };
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(EvaluateCalcText(QString::fromUtf8(c.text), v), c.ok) << c.text;
        // After a failure v is not checked.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

} // namespace

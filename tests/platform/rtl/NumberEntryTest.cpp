// Numbers typed as their display shows them, with the Brazilian separators.
#include "platform/rtl/NumberEntry.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using S = TNumberEntryState;

// The value column is compared when the expected and the returned state are both Acceptable and
// the entry is not blank, so the 0 in the other rows is filler and pins nothing.
struct Case
{
    const char* text;
    S state;
    double value; // for Acceptable
};

// Takes a half-open range of rows, so tables of different lengths share one loop. Expectations are
// used rather than assertions: a failing row is reported with its text in quotes and the rows
// after it still run.
void Check(const TNumberEntry& entry, const Case* begin, const Case* end)
{
    for (const Case* c = begin; c != end; ++c) {
        const TNumberEntryResult r = CheckNumberEntry(QString::fromUtf8(c->text), entry);
        EXPECT_EQ(static_cast<int>(r.State), static_cast<int>(c->state)) << '"' << c->text << '"';
        if (c->state == S::Acceptable && r.State == S::Acceptable && !r.Empty) {
            EXPECT_DOUBLE_EQ(r.Value, c->value) << c->text;
        }
    }
}

TEST(NumberEntry, DecimalNumbersAsTheDisplayShowsThem)
{
    // The comma starts the decimals and a dot must be followed by a full group of three digits.
    // "2.500,50" reads as 2500.5 with or without its dot, while "1.5" has a one-digit group and
    // stays Intermediate, since "1.500" may still be typed.
    const Case cases[] = {
        {"2.500,50", S::Acceptable, 2500.5},
        {"2500,50", S::Acceptable, 2500.5},
        {"-3,5", S::Acceptable, -3.5},
        {"+3", S::Acceptable, 3},
        {"  1.234.567,891 ", S::Acceptable, 1234567.891},
        {",5", S::Acceptable, 0.5},
        {"7,", S::Acceptable, 7},
        {"0", S::Acceptable, 0},
        // On the way to a number: typing goes on, leaving refuses it.
        {"-", S::Intermediate, 0},
        {"1.5", S::Intermediate, 0},      // not 15, not 1,5
        {"1.", S::Intermediate, 0},
        {".500", S::Intermediate, 0},
        {"1.5000", S::Intermediate, 0},
        {"12.34,5", S::Intermediate, 0},
        {"1,500.25", S::Intermediate, 0}, // a thousand separator among the decimals
        // A first group that begins with a zero is no thousands group: not 250, 1, -250.
        {"0.250", S::Intermediate, 0},
        {"0.001", S::Intermediate, 0},
        {"-0.250", S::Intermediate, 0},
        {"00.250", S::Intermediate, 0},
        {"01.000,5", S::Intermediate, 0},
        {"0,250", S::Acceptable, 0.25},
        {"10.250", S::Acceptable, 10250},
        // Never a number, whatever follows.
        {"abc", S::Invalid, 0},
        {"12a", S::Invalid, 0},
        {"1,5,0", S::Invalid, 0},
        {"--1", S::Invalid, 0},
        {"1-", S::Invalid, 0},
        {"1e5", S::Invalid, 0},
        {"R$ 10", S::Invalid, 0},        // no currency on this display
    };
    // A default entry takes decimals and no currency symbol, which is why "R$ 10" is refused in
    // this table and accepted in the money one.
    Check(TNumberEntry(), std::begin(cases), std::end(cases));
}

TEST(NumberEntry, BlankIsNoValue)
{
    // A blank field may be left, hence Acceptable, but Empty tells it from a typed zero. The
    // conversion answers false for it, so a caller that ignores that result would take a missing
    // value for a number.
    for (const char* blank : {"", "   "}) {
        const TNumberEntryResult r = CheckNumberEntry(QString::fromUtf8(blank));
        EXPECT_EQ(r.State, S::Acceptable);
        EXPECT_TRUE(r.Empty);
        double v = 1;
        EXPECT_FALSE(TryNumberEntryToFloat(QString::fromUtf8(blank), v));
    }
}

TEST(NumberEntry, WholeNumbersTakeNoDecimalSeparator)
{
    TNumberEntry whole;
    whole.Integer = true;
    // The comma gives Intermediate here and not Invalid, so the user can still delete it. What
    // could not be right even with decimals, a second comma or a letter, stays Invalid: compare
    // "1,5" with "1,5,0" and "1,5x".
    const Case cases[] = {
        {"1.000", S::Acceptable, 1000},
        {"-42", S::Acceptable, -42},
        {"1.000.000", S::Acceptable, 1000000},
        // A decimal comma stays in sight to be refused, never dropped into 15.
        {"1,5", S::Intermediate, 0},
        {"3,", S::Intermediate, 0},
        {"1,5,0", S::Invalid, 0},
        {"1.00", S::Intermediate, 0},
        {"0.250", S::Intermediate, 0},
        {"x", S::Invalid, 0},
        {"1,5x", S::Invalid, 0},
    };
    Check(whole, std::begin(cases), std::end(cases));
}

TEST(NumberEntry, CurrencyDisplaysTakeTheirSymbol)
{
    // The second argument turns the currency on although this format holds no symbol.
    const TNumberEntry money = TNumberEntry::ForDisplay(QStringLiteral("#,##0.00"), true, false);
    // The symbol is optional and stands before the digits, with the sign on either side of it. It
    // may appear once, and a part of it counts as typing under way.
    const Case cases[] = {
        {"R$ 1.234,00", S::Acceptable, 1234},
        {"R$1.234,00", S::Acceptable, 1234},
        {"-R$ 2,50", S::Acceptable, -2.5},
        {"R$ -2,50", S::Acceptable, -2.5},
        {"1.234,00", S::Acceptable, 1234},
        {"R", S::Intermediate, 0},   // the symbol half typed
        {"R$", S::Intermediate, 0},
        {"R$ R$ 1", S::Invalid, 0},
        {"1,00 R$", S::Invalid, 0},
        {"US$ 1", S::Invalid, 0},
    };
    Check(money, std::begin(cases), std::end(cases));

    // A changed symbol replaces the default one instead of joining it, so "R$ 1" becomes Invalid
    // for this entry.
    TNumberEntry dollars = money;
    dollars.CurrencySymbol = QStringLiteral("US$");
    const Case own[] = {{"US$ 1.000", S::Acceptable, 1000}, {"R$ 1", S::Invalid, 0}};
    Check(dollars, std::begin(own), std::end(own));
}

TEST(NumberEntry, TheDisplayFormatSaysWhetherASymbolBelongs)
{
    // A symbol inside the format is enough, even with the currency flag off.
    EXPECT_TRUE(TNumberEntry::ForDisplay(QStringLiteral("R$ #,##0.00"), false, false).Currency);
    EXPECT_FALSE(TNumberEntry::ForDisplay(QStringLiteral("#,##0.00"), false, false).Currency);
    EXPECT_TRUE(TNumberEntry::ForDisplay(QString(), false, true).Integer);
}

TEST(NumberEntry, TheMessageNamesTheValueInPortuguese)
{
    TNumberEntry whole;
    whole.Integer = true;
    // The text is quoted without its outer blanks: " 1.5 " is shown as "1.5".
    EXPECT_EQ(NumberEntryError(QStringLiteral(" 1.5 ")), QStringLiteral("\"1.5\" não é um número válido."));
    EXPECT_EQ(NumberEntryError(QStringLiteral("1.00"), whole), QStringLiteral("\"1.00\" não é um número inteiro válido."));
}

} // namespace

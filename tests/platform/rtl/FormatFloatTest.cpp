// Writing and reading numbers.
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

// Checks number formatting and parsing in both directions: doubles to text through a format string
// or the general format, and text back to doubles, ints and 64-bit integers. Most checks are table
// rows that pair an input with its expected result, and a failing row prints its input. The tests
// share a fixture whose settings write ',' for decimals and '.' for thousands; gtest builds a new
// fixture for each test, so one may change the settings without disturbing the others. Bad text
// shows up as false, as a caller's default or as EConvertError, depending on the function called.
struct FloatCase
{
    // Left empty in the FloatToStr table, whose loop does not read it.
    const char* format;
    double value;
    const char* expected;
};

class FormatFloatTest : public ::testing::Test
{
protected:
    TFormatSettings fs = TFormatSettings::BrazilianPortuguese();
};

// '0' forces a digit and '#' shows one only when it is significant, so 0.5 is ",5" under "#.##". A
// '0' further out makes the places before it mandatory: "0.0#0" turns 1.5 into "1,500".
TEST_F(FormatFloatTest, DelphiFormatStrings)
{
    // Rounding comes before grouping: 999.999 becomes 1000.00 and then "1.000,00". The section is
    // chosen from the unrounded value, so -0.4 under ";(0)" gives "(0)", while -0.001 under "0.00"
    // loses its sign. In "##0.0E+0" three integer places are filled: 12345 is 123.45 with exponent
    // 2, hence "123,5E+2". The row 2.5 giving "3" separates half away from zero from half to even,
    // which would give "2".
    const FloatCase cases[] = {
        {"0", 0, "0"},
        {"0", 12.4, "12"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 0.5, "1"},
        {"0", 0.49, "0"},
        {"000", 7, "007"},
        {"0.00", 1234.567, "1234,57"},
        {"0.00", 0.125, "0,13"},
        {"0.00", -0.125, "-0,13"},
        {"0.00", 5, "5,00"},
        {"0.00", -0.001, "0,00"}, // rounds to zero: no sign
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"#,##0.00", 0, "0,00"},
        {"#,##0.00", -1234.5, "-1.234,50"},
        {"#,##0.00", 999.999, "1.000,00"},
        {"#,##0", 1234567, "1.234.567"},
        {"#,##0", 123, "123"},
        {"#,##0", 999.5, "1.000"},
        {"0,000", 1234, "1.234"},
        {"#,##0.00", 1e6, "1.000.000,00"},
        {"0.###", 1.5, "1,5"},
        {"0.###", 2, "2"},
        {"0.###", 1.23456, "1,235"},
        {"0.0#0", 1.5, "1,500"},
        {"#0.#", 0, "0"},
        {"#", 0, ""},
        {"#", 12, "12"},
        {"#.##", 0.5, ",5"},
        {".00", 12.5, "12,50"},
        {"00-00", 1234, "12-34"},
        {"x0x", 5, "x5x"},
        {"abc", 5, "abc"},
        // Quoted literals, including format characters inside them.
        {"\"R$ \"#,##0.00", 1234.5, "R$ 1.234,50"},
        {"\"R$ \"#,##0.00", -5, "-R$ 5,00"},
        {"0 'kg #.0'", 5, "5 kg #.0"},
        // Sections: positive; negative (written without a sign); zero.
        {"0.00;(0.00)", 5, "5,00"},
        {"0.00;(0.00)", -5, "(5,00)"},
        {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;;'zero'", -5, "-5,00"}, // empty negative section: the first, with a sign
        {"#,##0.00;-#,##0.00;\"-\"", 0, "-"},
        {"0.00;'a;b'", -1, "a;b"},
        // An empty first section: whatever falls back to it takes the general format.
        {";(0)", 1.5, "1,5"},
        {";(0)", -1.5, "(2)"},
        {";(0)", 0, "0"},
        {";(0)", -0.4, "(0)"},
        {";(#,##0.00)", 1234.5, "1234,5"},
        {";(#,##0.00)", -1234.5, "(1.234,50)"},
        {";", -1.5, "-1,5"},
        {";;'z'", 0, "z"},
        {";;'z'", -2.5, "-2,5"},
        {";(0);", 0.001, "0,001"},
        {";", 123456789012345678.0, "1,23456789012346E17"},
        // Exponents.
        {"0.00E+00", 12345, "1,23E+04"},
        {"0.00E+00", -12345, "-1,23E+04"},
        {"0.00E-00", 0.000123, "1,23E-04"},
        {"0.00E-00", 12345, "1,23E04"},
        {"0.00e+0", 12345, "1,23e+4"},
        {"0E+0", 0, "0E+0"},
        {"0.00E+00", 0, "0,00E+00"},
        {"#.##E+00", 0, "0E+00"},
        {"#.##E+00", 1.5, "1,5E+00"},
        {"00.0E+0", 1, "10,0E-1"},
        {"##0.0E+0", 12345, "123,5E+2"},
        {"0.0E+0000", 1.5e-300, "1,5E-0300"},
        // Past 18 integer digits the general format takes over.
        {"0.00", 1e20, "1E20"},
        {"", 1.5, "1,5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value, fs), QString::fromUtf8(c.expected))
            << c.format << " with " << c.value;
}

// Rounding the exact binary value would give 1,00 and 2,67 here, so the rounding has to work on
// the short decimal digits of the number.
TEST_F(FormatFloatTest, RoundsTheShownDecimalHalfAwayFromZero)
{
    // 1.005 and 2.675 are stored a hair below the half; they round as the decimal the user typed.
    EXPECT_EQ(FormatFloat("0.00", 1.005, fs), "1,01");
    EXPECT_EQ(FormatFloat("0.00", 2.675, fs), "2,68");
    // The sign must not change the size of the result: rounding halves upwards would give -2,67.
    EXPECT_EQ(FormatFloat("0.00", -2.675, fs), "-2,68");
    EXPECT_EQ(FormatFloat("0.0", 0.05, fs), "0,1");
    EXPECT_EQ(FormatFloat("#,##0.00", 0.1 + 0.2, fs), "0,30");
    EXPECT_EQ(FormatFloat("0", 1.5, fs), "2");
    EXPECT_EQ(FormatFloat("0", 3.5, fs), "4"); // not banker's
}

// In the format string ',' and '.' stay fixed placeholders; the settings change only the
// characters written out.
TEST_F(FormatFloatTest, SeparatorsComeFromTheSettings)
{
    fs.DecimalSeparator = u'.';
    fs.ThousandSeparator = u',';
    EXPECT_EQ(FormatFloat("#,##0.00", 1234567.891, fs), "1,234,567.89");
    EXPECT_EQ(FloatToStr(1.5, fs), "1.5");
    double v = 0;
    EXPECT_TRUE(TryStrToFloat("1.5", v, fs));
    EXPECT_EQ(v, 1.5);
    // ',' is now the thousand separator, and reading refuses grouping characters instead of
    // skipping them.
    EXPECT_FALSE(TryStrToFloat("1,5", v, fs));
}

// NaN and the infinities bypass the format string, so "0.00" adds no decimals to them.
TEST_F(FormatFloatTest, NonFiniteValues)
{
    EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::quiet_NaN(), fs), "NAN");
    EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::infinity(), fs), "INF");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity(), fs), "-INF");
}

// Fifteen digits hide binary noise: 0.1 + 0.2 prints as "0,3". Plain notation holds up to
// 999999999999999 and down to 0.0001; 1e15 and 0.00001 switch to an exponent. Negative zero prints
// without a sign.
TEST_F(FormatFloatTest, FloatToStrUsesFifteenSignificantDigits)
{
    const FloatCase cases[] = {
        {"", 0, "0"},
        {"", -0.0, "0"},
        {"", 1.5, "1,5"},
        {"", -1.5, "-1,5"},
        {"", 100, "100"},
        {"", 1.0 / 3, "0,333333333333333"},
        {"", 2.0 / 3, "0,666666666666667"},
        {"", 0.1 + 0.2, "0,3"},
        {"", 999999999999999, "999999999999999"},
        {"", 1e15, "1E15"},
        {"", 123456789012345678.0, "1,23456789012346E17"},
        {"", 1e20, "1E20"},
        {"", 0.0001, "0,0001"},
        {"", 0.00001, "1E-5"},
        {"", -1.5e-7, "-1,5E-7"},
        {"", 1234.5678, "1234,5678"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value, fs), QString::fromUtf8(c.expected)) << c.value;
}

struct TextCase
{
    const char* text;
    bool ok;
    // Compared only when ok is true; the 0 in refused rows is a filler.
    double expected;
};

// Blanks around the number are allowed, but the rest must be consumed whole and hold at least one
// mantissa digit, so ",5" and "5," pass while "," fails. Out of range is not symmetric: 1e-400
// reads as 0, 1e400 is refused.
TEST_F(FormatFloatTest, StrToFloatReadsTheSettingsDecimalSeparator)
{
    const TextCase cases[] = {
        {"1,5", true, 1.5},
        {"  1,5  ", true, 1.5},
        {"-1,5e3", true, -1500},
        {"+3", true, 3},
        {"2E-2", true, 0.02},
        {",5", true, 0.5},
        {"5,", true, 5},
        {"0", true, 0},
        {"1e-400", true, 0},
        {"0,333333333333333", true, 0.333333333333333},
        {"1.5", false, 0},
        {"1.000,5", false, 0},
        {"1 000", false, 0},
        {"1,5e", false, 0},
        {"e5", false, 0},
        {",", false, 0},
        {"-", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"1,5x", false, 0},
        {"1e400", false, 0},
        {"1,5,5", false, 0},
    };
    for (const auto& c : cases) {
        // No row expects -7, so finding it afterwards proves that a refused text leaves the
        // caller's variable untouched.
        double v = -7;
        EXPECT_EQ(TryStrToFloat(QString::fromUtf8(c.text), v, fs), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.expected) << c.text;
        } else {
            EXPECT_EQ(v, -7) << c.text;
        }
    }
    // FAIL() returns from the test rather than throwing, so the catch sees only what StrToFloat
    // throws.
    try {
        StrToFloat("1.5", fs);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("'1.5' não é um número válido"));
    }
    // What FloatToStr writes reads back.
    for (const double value : {1.0 / 3, -1234.5678, 1e-10, 6.02214076e23, 0.0})
        EXPECT_NEAR(StrToFloat(FloatToStr(value, fs), fs), value, std::fabs(value) * 1e-14);
}

struct IntCase
{
    const char* text;
    bool ok;
    qint64 expected;
};

// Leading blanks are accepted but trailing ones are not, unlike in StrToFloat. Hex is taken as a
// 32-bit pattern, so $FFFFFFFF is -1 and $100000000, which needs 33 bits, is refused. Decimal text
// must fit the signed range instead, and a sign may precede the hex prefix: "-$10" is -16.
TEST_F(FormatFloatTest, IntegerTextDelphiStyle)
{
    const IntCase cases[] = {
        {"12", true, 12},
        {"  12", true, 12},
        {"+12", true, 12},
        {"-12", true, -12},
        {"007", true, 7},
        {"$FF", true, 255},
        {"$ff", true, 255},
        {"0x1F", true, 31},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"$80000000", true, INT32_MIN},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"12 ", false, 0},
        {"1 2", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$100000000", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"1.5", false, 0},
        {"1e3", false, 0},
        {"$G", false, 0},
        {"abc", false, 0},
    };
    for (const auto& c : cases) {
        int v = -7;
        EXPECT_EQ(TryStrToInt(QString::fromUtf8(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.expected) << c.text;
        }
        // -99 is no row's expected value, so a returned default cannot be mistaken for a parsed
        // number.
        EXPECT_EQ(StrToIntDef(QString::fromUtf8(c.text), -99), c.ok ? c.expected : -99) << c.text;
    }
    qint64 w = 0;
    EXPECT_TRUE(TryStrToInt64("9223372036854775807", w));
    EXPECT_EQ(w, INT64_MAX);
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", w));
    EXPECT_EQ(w, INT64_MIN);
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", w));
    // The bit-pattern rule again, now 64 bits wide: sixteen F digits are -1.
    EXPECT_TRUE(TryStrToInt64("$FFFFFFFFFFFFFFFF", w));
    EXPECT_EQ(w, -1);
    EXPECT_TRUE(TryStrToInt64("2147483648", w));
    EXPECT_EQ(w, 2147483648LL);

    EXPECT_EQ(IntToStr(-42), "-42");
    // INT64_MIN has no positive counterpart, so a conversion that negated first would overflow.
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(StrToInt(" -5"), -5);
    try {
        StrToInt("abc");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("'abc' não é um número inteiro válido"));
    }
}

} // namespace

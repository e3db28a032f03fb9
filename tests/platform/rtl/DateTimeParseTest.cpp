// Reading dates and times with the format settings.
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// Checks the functions that read dates and times from text, both the Try forms that return false
// and the forms that throw. Each test starts with Brazilian settings and a clock fixed at 1 June
// 2024, because missing and two-digit years are completed from the clock. A test may change its
// own fs freely, but the clock is shared by the whole program, so TearDown must put the system
// clock back.
class DateTimeParseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetClock([] { return EncodeDateTime(2024, 6, 1, 10, 0, 0, 0); });
    }
    void TearDown() override { SetClock(nullptr); }

    TFormatSettings fs = TFormatSettings::BrazilianPortuguese();
};

// One row of the table; expected is read only when ok is true, so refused rows simply hold 0.
struct ParseCase
{
    const char* text;
    bool ok;
    TDateTime expected;
};

// Parts left out are zero, giving midnight. An impossible date in a table throws EConvertError
// from EncodeDateTime instead of becoming a wrong expectation.
TDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

// A TDateTime counts days, so this is half a millisecond, about 5.8e-9. Rounding noise passes,
// while a result one whole millisecond off fails.
constexpr double kHalfMilli = 0.5 / MSecsPerDay;

TEST_F(DateTimeParseTest, ReadsDatesTimesAndBoth)
{
    // Digits after the seconds are a decimal fraction: .5 is 500 ms and .045 is 45 ms. With the
    // clock in 2024 the window starts at 2024 - 50 = 1974, so 74 stays 1974 and 73 moves on to
    // 2073. Only two-digit years use the window: 024 is the year 24.
    const ParseCase cases[] = {
        {"05/03/2024", true, DT(2024, 3, 5)},
        {"5/3/2024", true, DT(2024, 3, 5)},
        {"  05/03/2024  ", true, DT(2024, 3, 5)},
        {"05 / 03 / 2024", true, DT(2024, 3, 5)},
        {"05/03/2024 14:07", true, DT(2024, 3, 5, 14, 7)},
        {"05/03/2024 14:07:09", true, DT(2024, 3, 5, 14, 7, 9)},
        {"05/03/2024 14:07:09.045", true, DT(2024, 3, 5, 14, 7, 9, 45)},
        {"05/03/2024 14:07:09,045", true, DT(2024, 3, 5, 14, 7, 9, 45)},
        {"05/03/2024 14:07:09.5", true, DT(2024, 3, 5, 14, 7, 9, 500)},
        {"05/03/2024 2:07 PM", true, DT(2024, 3, 5, 14, 7)},
        {"05/03/2024 12:00 am", true, DT(2024, 3, 5, 0, 0)},
        {"05/03/2024 14", true, DT(2024, 3, 5, 14)},
        {"14:07", true, EncodeTime(14, 7, 0, 0)},
        {"14:07:09", true, EncodeTime(14, 7, 9, 0)},
        {"05/03", true, DT(2024, 3, 5)}, // the current year
        {"29/02/2024", true, DT(2024, 2, 29)},
        {"01/01/0001", true, DT(1, 1, 1)},
        {"31/12/9999 23:59:59.999", true, DT(9999, 12, 31, 23, 59, 59, 999)},
        // Two-digit years: the century window is 50 years back from the clock's year (2024).
        {"05/03/24", true, DT(2024, 3, 5)},
        {"05/03/74", true, DT(1974, 3, 5)},
        {"05/03/73", true, DT(2073, 3, 5)},
        {"05/03/00", true, DT(2000, 3, 5)},
        {"05/03/024", true, DT(24, 3, 5)},
        // Refused.
        {"", false, 0},
        {"   ", false, 0},
        {"abc", false, 0},
        {"31/02/2024", false, 0},
        {"29/02/2023", false, 0},
        {"00/03/2024", false, 0},
        {"05/13/2024", false, 0},
        {"05/03/20245", false, 0},
        {"05/03/2024 25:00", false, 0},
        {"05/03/2024 14:60", false, 0},
        {"05/03/2024 14:07:09.1234", false, 0},
        {"05/03/2024 14:07 x", false, 0},
        {"05/03/2024x", false, 0},
        {"05-03-2024", false, 0},
        {"2024-03-05", false, 0},
        {"05/03/", false, 0},
        {"14:", false, 0},
        {"13:00 PM", false, 0},
        {"0:30 AM", false, 0},
    };
    for (const auto& c : cases) {
        // Set again for each row to a number that no row expects, so a write made before a refusal
        // shows up.
        TDateTime v = -12345;
        const bool ok = TryStrToDateTime(QString::fromUtf8(c.text), v, fs);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok && ok) {
            EXPECT_NEAR(v, c.expected, kHalfMilli) << c.text;
        }
        if (!c.ok) {
            EXPECT_EQ(v, -12345) << "failed parse must leave the value: " << c.text;
        }
    }
}

TEST_F(DateTimeParseTest, DateAndTimeAloneRefuseTheOtherPart)
{
    TDateTime v = 0;
    EXPECT_TRUE(TryStrToDate("05/03/2024", v, fs));
    // A date alone is a whole number, which a double holds exactly, so plain equality works; times
    // are fractions and need the tolerance.
    EXPECT_EQ(v, DT(2024, 3, 5));
    // The time is not silently cut off: the whole text has to be a date.
    EXPECT_FALSE(TryStrToDate("05/03/2024 14:07", v, fs));
    EXPECT_FALSE(TryStrToDate("14:07", v, fs));
    EXPECT_TRUE(TryStrToTime("14:07:09", v, fs));
    EXPECT_NEAR(v, EncodeTime(14, 7, 9, 0), kHalfMilli);
    EXPECT_FALSE(TryStrToTime("05/03/2024", v, fs));
    EXPECT_FALSE(TryStrToTime("05/03/2024 14:07", v, fs));
}

TEST_F(DateTimeParseTest, DateOrderFollowsTheShortDateFormat)
{
    TDateTime v = 0;
    // Under the fixture's dd/mm/yyyy the same text would be 3 May.
    fs.ShortDateFormat = "mm/dd/yyyy";
    EXPECT_TRUE(TryStrToDate("03/05/2024", v, fs));
    EXPECT_EQ(v, DT(2024, 3, 5));
    EXPECT_TRUE(TryStrToDate("03/05", v, fs));
    EXPECT_EQ(v, DT(2024, 3, 5));

    fs.ShortDateFormat = "yyyy/mm/dd";
    EXPECT_TRUE(TryStrToDate("2024/03/05", v, fs));
    EXPECT_EQ(v, DT(2024, 3, 5));

    // A format with its own literal separator reads back what it writes.
    fs.ShortDateFormat = "yyyy-mm-dd";
    // DateSeparator is still a slash, so the dash comes from the format alone. With dd/mm/yyyy a
    // dashed date is refused, as the table above shows.
    EXPECT_TRUE(TryStrToDate(DateToStr(DT(2024, 3, 5), fs), v, fs));
    EXPECT_EQ(v, DT(2024, 3, 5));

    // Starts again from fresh settings, or the yyyy-mm-dd order would still apply to the next
    // text.
    fs = TFormatSettings::BrazilianPortuguese();
    fs.DateSeparator = u'.';
    fs.TimeSeparator = u'h';
    EXPECT_TRUE(TryStrToDateTime("05.03.2024 14h07", v, fs));
    EXPECT_NEAR(v, DT(2024, 3, 5, 14, 7), kHalfMilli);
}

TEST_F(DateTimeParseTest, ReadsBackWhatDateTimeToStrWrites)
{
    // No value has milliseconds, since hh:nn:ss would not write them and they could not come back.
    // Before day 0 the time is subtracted from the day: 29 December 1899 06:30 is -1 - 0.2708 =
    // -1.2708.
    const TDateTime values[] = {
        DT(2024, 3, 5),
        DT(2024, 3, 5, 14, 7, 9),
        DT(2024, 12, 31, 23, 59, 59),
        DT(2000, 2, 29, 0, 0, 1),
        DT(1899, 12, 30, 12, 0, 0),
        DT(1899, 12, 29, 6, 30, 0), // negative serial
        DT(1850, 7, 14, 18, 45, 30),
        DT(1, 1, 1),
        DT(9999, 12, 31, 23, 59, 59),
    };
    TFormatSettings mdy = fs;
    mdy.ShortDateFormat = "m/d/yy";
    mdy.LongTimeFormat = "h:nn:ss";
    for (const TDateTime value : values) {
        const QString text = DateTimeToStr(value, fs);
        TDateTime back = 0;
        ASSERT_TRUE(TryStrToDateTime(text, back, fs)) << text.toStdString();
        EXPECT_NEAR(back, value, kHalfMilli) << text.toStdString();
        EXPECT_NEAR(StrToDateTime(text, fs), value, kHalfMilli);
    }
    // Two-digit years round-trip inside the window.
    const TDateTime recent = DT(2023, 11, 9, 8, 5, 0);
    // The text holds only 23 for the year, which the window turns back into 2023. The 1850 value
    // above would not survive this format: 50 would come back as 2050.
    EXPECT_NEAR(StrToDateTime(DateTimeToStr(recent, mdy), mdy), recent, kHalfMilli);
}

TEST_F(DateTimeParseTest, ThrowingFormsCarryTheText)
{
    // Returns the text of the EConvertError, or a marker when f returns normally. An exception of
    // another type is not caught here and fails the test.
    auto message = [](auto&& f) {
        try {
            f();
        } catch (const EConvertError& e) {
            return e.Message();
        }
        return QStringLiteral("no exception");
    };
    // Each function has its own wording. A well-formed text with an impossible value, such as
    // 25:00, gets the same kind of message as plain nonsense.
    EXPECT_EQ(message([&] { StrToDateTime("31/02/2024", fs); }), QString::fromUtf8("'31/02/2024' não é uma data e hora válida"));
    EXPECT_EQ(message([&] { StrToDate("x", fs); }), QString::fromUtf8("'x' não é uma data válida"));
    EXPECT_EQ(message([&] { StrToTime("25:00", fs); }), QString::fromUtf8("'25:00' não é uma hora válida"));
    EXPECT_EQ(StrToDate("05/03/2024", fs), DT(2024, 3, 5));
}

TEST_F(DateTimeParseTest, NeverCrashesOnAnyInput)
{
    // Every prefix of valid texts, and random texts over the characters the scanner cares about.
    const QString valid = QStringLiteral("05/03/2024 14:07:09.045 PM");
    TDateTime v = 0;
    // Runs from 0 up to and including the size, so both the empty text and the complete one are
    // tried.
    for (qsizetype n = 0; n <= valid.size(); ++n) {
        const QString prefix = valid.left(n);
        TryStrToDateTime(prefix, v, fs);
        TryStrToDate(prefix, v, fs);
        TryStrToTime(prefix, v, fs);
    }
    // The extra nines make out-of-range numbers more frequent. The zero, U+FFFF and lone surrogate
    // are characters that a scanner might mistake for an end mark or half a pair.
    const QString alphabet = QStringLiteral("0123456789999/:., aApPmM-\t") + QChar(0) + QChar(0xFFFF) + QChar(0xD800);
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator rng(20240305);
    for (int i = 0; i < 20000; ++i) {
        QString s;
        // bounded(24) yields 0 to 23, so empty texts occur as well.
        const int len = static_cast<int>(rng.bounded(24));
        for (int j = 0; j < len; ++j)
            s += alphabet.at(static_cast<qsizetype>(rng.bounded(static_cast<quint32>(alphabet.size()))));
        if (TryStrToDateTime(s, v, fs)) {
            EXPECT_TRUE(std::isfinite(v)) << s.toStdString();
        }
        TryStrToDate(s, v, fs);
        TryStrToTime(s, v, fs);
    }
    // Long digit runs do not overflow.
    EXPECT_FALSE(TryStrToDateTime(QString(5000, u'9') + "/1/1", v, fs));
    // Here the long run stands in the minutes, after a valid hour, instead of at the start.
    EXPECT_FALSE(TryStrToTime("1:" + QString(5000, u'9'), v, fs));
}

} // namespace

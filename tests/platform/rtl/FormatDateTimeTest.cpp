// Writing dates and times with format codes.
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

// Compares FormatDateTime, and the shorter DateTimeToStr, DateToStr and TimeToStr, with exact
// expected texts. Tables of format and result run over two fixed moments, one in the afternoon and
// one in the morning, and later tests change the settings to see separators, nested formats and
// missing names take effect. Formats and results are UTF-8 and must go through QString::fromUtf8
// where they hold accents.
struct FormatCase
{
    const char* format;
    const char* expected;
};

// Googletest builds a new fixture for each test, so changes to fs do not leak into the next one.
// The two moments differ on purpose in what they can show: hour 14 tells the 12-hour clock from
// the 24-hour one, while hour 9 and millisecond 7 show padding.
class FormatDateTimeTest : public ::testing::Test
{
protected:
    TFormatSettings fs = TFormatSettings::BrazilianPortuguese();
    // Tuesday, 5 March 2024, 14:07:09.045
    TDateTime afternoon = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    // Wednesday, 25 December 2024, 09:05:03.007
    TDateTime morning = EncodeDateTime(2024, 12, 25, 9, 5, 3, 7);
};

TEST_F(FormatDateTimeTest, EveryCodeOfAFixedAfternoon)
{
    // In mm:ss no hour code comes first, so mm is the month and gives 03, not minute 07. A blank
    // keeps the link to the hour, as in hh mm, but a day code between them breaks it: hh dd mm
    // ends in 03. An empty format acts like c.
    const FormatCase cases[] = {
        {"d", "5"},
        {"dd", "05"},
        {"ddd", "ter"},
        {"dddd", "terça-feira"},
        {"ddddd", "05/03/2024"},
        {"dddddd", "terça-feira, 5 de março de 2024"},
        {"m", "3"},
        {"mm", "03"},
        {"mmm", "mar"},
        {"mmmm", "março"},
        {"y", "24"},
        {"yy", "24"},
        {"yyy", "2024"},
        {"yyyy", "2024"},
        {"h", "14"},
        {"hh", "14"},
        {"n", "7"},
        {"nn", "07"},
        {"s", "9"},
        {"ss", "09"},
        {"z", "45"},
        {"zz", "45"},
        {"zzz", "045"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"c", "05/03/2024 14:07:09"},
        {"", "05/03/2024 14:07:09"},
        {"aaa", "ter"},
        {"aaaa", "terça-feira"},
        {"dd/mm/yyyy hh:nn:ss.zzz", "05/03/2024 14:07:09.045"},
        {"ss.zzz", "09.045"},
        {"yyyymmdd", "20240305"},
        {"yyyymmddhhnnsszzz", "20240305140709045"},
        {"dd/mm HH:nn:ss", "05/03 14:07:09"},
        // m right after an hour code is minutes; after anything else, the month.
        {"hh:mm", "14:07"},
        {"h:m", "14:7"},
        {"hh mm", "14 07"},
        {"hh dd mm", "14 05 03"},
        {"mm:ss", "03:09"},
        // Codes are case-insensitive.
        {"DD/MM/YYYY", "05/03/2024"},
        {"HH:NN:SS.ZZZ", "14:07:09.045"},
        {"DDDD", "terça-feira"},
        // 12-hour clock; am/pm and a/p copy the case written in the format.
        {"h:nn am/pm", "2:07 pm"},
        {"h:nn AM/PM", "2:07 PM"},
        {"hh:nn am/PM", "02:07 PM"},
        {"h:nn a/p", "2:07 p"},
        {"h:nn A/P", "2:07 P"},
        {"hh:nn ampm", "02:07 PM"},
        // Quoted literals are copied; letters outside codes are copied.
        {"'hoje é' dddd", "hoje é terça-feira"},
        {"\"dia\" d", "dia 5"},
        {"'dd/mm' dd", "dd/mm 05"},
        {"yyyy-mm-dd'T'hh:nn:ss", "2024-03-05T14:07:09"},
        {"'unclosed", "unclosed"},
        {"x", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), afternoon, fs), QString::fromUtf8(c.expected)) << c.format;
}

TEST_F(FormatDateTimeTest, MorningValuesAndPadding)
{
    // With am/PM each half keeps its own case, so the morning gives am where the afternoon gave
    // PM. The word de is quoted because its d would otherwise be read as the day code.
    const FormatCase cases[] = {
        {"h:n:s.z", "9:5:3.7"},
        {"hh:nn:ss.zzz", "09:05:03.007"},
        {"h am/pm", "9 am"},
        {"hh:nn am/PM", "09:05 am"},
        {"hh:nn ampm", "09:05 AM"},
        {"dddd, d 'de' mmmm", "quarta-feira, 25 de dezembro"},
        {"ddd mmm", "qua dez"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), morning, fs), QString::fromUtf8(c.expected)) << c.format;
}

TEST_F(FormatDateTimeTest, TwelveHourClockAtMidnightAndNoon)
{
    // On the 12-hour clock hour 0 is written as 12 am and hour 12 as 12 pm; without a marker hour
    // 0 stays 00.
    EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(0, 30, 0, 0), fs), "12:30 am");
    EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(12, 0, 0, 0), fs), "12:00 pm");
    EXPECT_EQ(FormatDateTime("hh:nn", EncodeTime(0, 30, 0, 0), fs), "00:30");
    // The am/pm lookahead stops at the next hour code and skips quoted text.
    EXPECT_EQ(FormatDateTime("hh 'am/pm' hh", EncodeTime(14, 0, 0, 0), fs), "14 am/pm 14");
}

TEST_F(FormatDateTimeTest, SeparatorsComeFromTheSettings)
{
    fs.DateSeparator = u'-';
    fs.TimeSeparator = u'.';
    // Slash and colon in a format are placeholders for the separators in the settings; quoting the
    // slash, as in the next check, keeps it as written.
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", afternoon, fs), "05-03-2024 14.07");
    EXPECT_EQ(FormatDateTime("dd'/'mm", afternoon, fs), "05/03");
    EXPECT_EQ(DateTimeToStr(afternoon, fs), "05-03-2024 14.07.09");
}

TEST_F(FormatDateTimeTest, NestedFormatsStopAfterOneLevel)
{
    fs.ShortDateFormat = "c";
    // The short date names "c", which names the short date again: only one level of
    // nesting is expanded, so the inner formats are dropped instead of recursing.
    EXPECT_EQ(FormatDateTime("ddddd", afternoon, fs), " ");
    // The outer c writes the short date, a blank and the time. That short date is itself c, whose
    // own parts are dropped, leaving just its blank: hence two blanks before 14:07:09.
    EXPECT_EQ(FormatDateTime("c", afternoon, fs), "  14:07:09");
}

TEST_F(FormatDateTimeTest, DateTimeToStrShowsTheTimeOnlyWhenThereIsOne)
{
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), fs), "05/03/2024");
    EXPECT_EQ(DateTimeToStr(afternoon, fs), "05/03/2024 14:07:09");
    // A single millisecond counts as a time, even though hh:nn:ss can only show it as zeros.
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 3, 5, 0, 0, 0, 1), fs), "05/03/2024 00:00:00");
    EXPECT_EQ(DateToStr(afternoon, fs), "05/03/2024");
    EXPECT_EQ(TimeToStr(afternoon, fs), "14:07:09");
    // Serial 0 is midnight of 30 December 1899, so it is written as a date without a time.
    EXPECT_EQ(DateTimeToStr(0, fs), "30/12/1899");
}

TEST_F(FormatDateTimeTest, DefaultSettingsAreBrazilianPortuguese)
{
    const TFormatSettings& g = FormatSettings();
    EXPECT_EQ(g.DecimalSeparator, u',');
    EXPECT_EQ(g.ThousandSeparator, u'.');
    EXPECT_EQ(g.DateSeparator, u'/');
    EXPECT_EQ(g.TimeSeparator, u':');
    EXPECT_EQ(g.ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(g.LongTimeFormat, "hh:nn:ss");
    // The sizes are asserted first because front() and back() on an empty list are undefined; a
    // failed ASSERT leaves the test before reaching them.
    ASSERT_EQ(g.LongMonthNames.size(), 12);
    ASSERT_EQ(g.ShortMonthNames.size(), 12);
    ASSERT_EQ(g.LongDayNames.size(), 7);
    ASSERT_EQ(g.ShortDayNames.size(), 7);
    EXPECT_EQ(g.LongMonthNames.front(), "janeiro");
    EXPECT_EQ(g.LongMonthNames.back(), "dezembro");
    EXPECT_EQ(g.ShortMonthNames.back(), "dez");
    // The list starts on Sunday, in step with DayOfWeek, where Sunday is 1.
    EXPECT_EQ(g.LongDayNames.front(), "domingo");
    EXPECT_EQ(g.LongDayNames.back(), QString::fromUtf8("sábado"));
    EXPECT_EQ(g.ShortDayNames.back(), QString::fromUtf8("sáb"));
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)), "05/03/2024 14:07:09");
}

TEST_F(FormatDateTimeTest, SettingsWithoutNamesDoNotCrash)
{
    const TFormatSettings empty; // no month or day names
    // The missing names are written as nothing, so only the blank and the bar remain.
    EXPECT_EQ(FormatDateTime("mmmm dddd|", afternoon, empty), " |");
    // Values outside the calendar must not index the name lists out of range.
    EXPECT_NO_THROW(FormatDateTime("dddddd mmmm c", 1e300, fs));
}

} // namespace

// Day numbers: encoding, decoding, conversions and the clock.
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include <QThread>
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

struct DateCase
{
    int y, m, d;
    double serial;
    int dayOfWeek;
};

TEST(DateTimeTest, EncodeAndDecodeKnownDates)
{
    const DateCase cases[] = {
        {1899, 12, 30, 0, 7},       // Saturday
        {1899, 12, 31, 1, 1},       // Sunday
        {1899, 12, 29, -1, 6},      // Friday
        {1900, 1, 1, 2, 2},
        {1900, 3, 1, 61, 5},        // no 29 February 1900
        {2000, 2, 29, 36585, 3},
        {2024, 3, 5, 45356, 3},     // Tuesday
        {1, 1, 1, -693593, 2},
        {9999, 12, 31, 2958465, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(DayOfWeek(c.serial), c.dayOfWeek) << c.serial;
    }
}

TEST(DateTimeTest, InvalidPartsAreRefused)
{
    TDateTime v = 42;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, v));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1, v));
    EXPECT_FALSE(TryEncodeDate(2024, 4, 31, v));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, v));
    EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, v));
    EXPECT_EQ(v, 42);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(25, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeDateTime(2024, 1, 1, 0, 0, 0, 1000), EConvertError);
}

TEST(DateTimeTest, TimeOfDayAndNegativeSerials)
{
    const TDateTime t = EncodeTime(18, 30, 15, 250);
    EXPECT_DOUBLE_EQ(t, (18 * 3600 + 30 * 60 + 15.25) / SecsPerDay);
    int h, n, s, ms;
    DecodeTime(t, h, n, s, ms);
    EXPECT_EQ(h, 18);
    EXPECT_EQ(n, 30);
    EXPECT_EQ(s, 15);
    EXPECT_EQ(ms, 250);

    // Before 1899 the fraction is the time of day without its sign: -1.25 is 29 December 06:00.
    const TDateTime before = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    EXPECT_DOUBLE_EQ(before, -1.25);
    int y, m, d;
    DecodeDate(before, y, m, d);
    DecodeTime(before, h, n, s, ms);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(DateOf(before), -1);
    EXPECT_DOUBLE_EQ(TimeOf(before), 0.25);

    // Rounding to the millisecond may carry into the next day.
    const TDateTime almost = EncodeDate(2024, 3, 5) + (MSecsPerDay - 0.2) / MSecsPerDay;
    DecodeDate(almost, y, m, d);
    DecodeTime(almost, h, n, s, ms);
    EXPECT_EQ(d, 6);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(ms, 0);
    EXPECT_EQ(DateOf(almost), EncodeDate(2024, 3, 6));

    // Values no clock can hold decode as the zero date instead of failing.
    for (const double odd : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
        DecodeDate(odd, y, m, d);
        DecodeTime(odd, h, n, s, ms);
        EXPECT_EQ(y * 10000 + m * 100 + d, 18991230) << odd;
        EXPECT_EQ(h + n + s + ms, 0) << odd;
    }
}

TEST(DateTimeTest, CalendarHelpers)
{
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(2023, 2), 28);
    EXPECT_EQ(DaysInAMonth(2023, 12), 31);
    EXPECT_EQ(DaysInAMonth(2023, 0), 0);
    EXPECT_EQ(DaysInAMonth(2023, 13), 0);
}

TEST(DateTimeTest, QtAndStdConversionsRoundTrip)
{
    const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    const QDateTime q = DateTimeToQDateTime(v);
    EXPECT_EQ(q.date(), QDate(2024, 3, 5));
    EXPECT_EQ(q.time(), QTime(14, 7, 9, 45));
    EXPECT_NEAR(QDateTimeToDateTime(q), v, 0.5 / MSecsPerDay);
    EXPECT_NEAR(TimePointToDateTime(DateTimeToTimePoint(v)), v, 0.5 / MSecsPerDay);

    const TDateTime old = EncodeDateTime(1850, 7, 14, 18, 45, 30, 0);
    EXPECT_EQ(DateTimeToQDateTime(old).date(), QDate(1850, 7, 14));
    EXPECT_NEAR(QDateTimeToDateTime(DateTimeToQDateTime(old)), old, 0.5 / MSecsPerDay);

    // An invalid QDateTime has no Julian day to subtract from.
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0);
}

TEST(DateTimeTest, ClockCanBeReplaced)
{
    const TDateTime fixed = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
    SetClock([fixed] { return fixed; });
    EXPECT_EQ(Now(), fixed);
    EXPECT_EQ(Date(), EncodeDate(2024, 3, 5));
    EXPECT_NEAR(Time(), EncodeTime(14, 7, 9, 0), 0.5 / MSecsPerDay);
    // A clock that replaces the clock while answering does not deadlock: a one-shot clock.
    SetClock([fixed] {
        SetClock(nullptr);
        return fixed + 1;
    });
    EXPECT_EQ(Now(), fixed + 1);
    const TDateTime system = QDateTimeToDateTime(QDateTime::currentDateTime());
    EXPECT_NEAR(Now(), system, 60.0 / SecsPerDay);
}

// The system clock in the zone TZ names, restored afterwards.
class ZoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hadZone_ = std::getenv("TZ") != nullptr;
        if (hadZone_)
            oldZone_ = std::getenv("TZ");
    }
    void TearDown() override
    {
        if (hadZone_)
            ::setenv("TZ", oldZone_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Whether Now() comes to read UTC moved by offsetSecs within three seconds. Nothing here
    // asks for the zone to be read again (Qt's local time would): the clock must do it.
    static bool ReadsOffset(int offsetSecs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            const QDateTime utc = QDateTime::currentDateTimeUtc();
            const TDateTime utcNow = utc.date().toJulianDay() - 2415019 + utc.time().msecsSinceStartOfDay() / MSecsPerDay;
            if (std::abs((Now() - utcNow) * SecsPerDay - offsetSecs) < 2)
                return true;
            QThread::msleep(5);
        }
        return false;
    }

private:
    bool hadZone_ = false;
    std::string oldZone_;
};

TEST_F(ZoneTest, TheSystemClockReadsLocalTimeAndFollowsANewZone)
{
    const std::pair<const char*, int> zones[] = {{"BRT+3", -3 * 3600}, {"XYZ-5:30", 5 * 3600 + 1800}};
    for (const auto& [zone, offset] : zones) {
        ::setenv("TZ", zone, 1);
        ASSERT_TRUE(ReadsOffset(offset)) << zone;
    }
    // And it agrees with Qt's local time to the millisecond.
    const TDateTime before = QDateTimeToDateTime(QDateTime::currentDateTime());
    const TDateTime now = Now();
    const TDateTime after = QDateTimeToDateTime(QDateTime::currentDateTime());
    EXPECT_GE(now, before - 1 / MSecsPerDay);
    EXPECT_LE(now, after + 1 / MSecsPerDay);
}

} // namespace

// Encoding, decoding and conversions of day numbers, and the replaceable process clock.
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <mutex>

namespace {

constexpr qint64 kJulianDayOfZero = 2415019; // 30 December 1899
constexpr qint64 kMSecsPerDay = 86400000;

// Splits a value into whole days and milliseconds of the day, the way the
// original runtime does: round to the millisecond first, the time of day is
// taken without sign for dates before 1899.
void Split(TDateTime value, qint64& days, qint64& msec)
{
    const double scaled = std::round(value * MSecsPerDay);
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e18) {
        days = 0;
        msec = 0;
        return;
    }
    const qint64 total = static_cast<qint64>(scaled);
    days = total / kMSecsPerDay;
    msec = (total < 0 ? -total : total) % kMSecsPerDay;
}

std::mutex g_clockMutex;
ClockFunction g_clock;

// The system clock as local time. QDateTime::currentDateTime() reads the zone again (tzset,
// which stats /etc/localtime) on every call, a cost that showed on every received message;
// here that is done when the second changes, so a new zone is still followed within a second.
TDateTime SystemNow()
{
    static std::atomic<time_t> zoneRead{-1};
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    if (zoneRead.exchange(ts.tv_sec, std::memory_order_relaxed) != ts.tv_sec)
        ::tzset();
    tm local{};
    if (!::localtime_r(&ts.tv_sec, &local))
        return QDateTimeToDateTime(QDateTime::currentDateTime());
    const qint64 days = QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).toJulianDay() - kJulianDayOfZero;
    const qint64 msec = ((local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * qint64(1000)
                        + ts.tv_nsec / 1000000;
    const double t = msec / MSecsPerDay;
    return days < 0 ? days - t : days + t;
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0));
}

int DaysInAMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return (month == 2 && IsLeapYear(year)) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    result = static_cast<double>(QDate(year, month, day).toJulianDay() - kJulianDayOfZero);
    return true;
}

bool TryEncodeTime(int hour, int minute, int sec, int msec, TDateTime& result)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    result = (((hour * 60.0 + minute) * 60.0 + sec) * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r = 0;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(QStringLiteral("Data inválida"));
    return r;
}

TDateTime EncodeTime(int hour, int minute, int sec, int msec)
{
    TDateTime r = 0;
    if (!TryEncodeTime(hour, minute, sec, msec, r))
        throw EConvertError(QStringLiteral("Hora inválida"));
    return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int sec, int msec)
{
    const TDateTime d = EncodeDate(year, month, day);
    const TDateTime t = EncodeTime(hour, minute, sec, msec);
    return d < 0 ? d - t : d + t;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    qint64 days, msec;
    Split(value, days, msec);
    const QDate d = QDate::fromJulianDay(days + kJulianDayOfZero);
    if (!d.isValid()) {
        year = month = day = 0;
        return;
    }
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& sec, int& msec)
{
    qint64 days, ms;
    Split(value, days, ms);
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime value)
{
    qint64 days, ms;
    Split(value, days, ms);
    // 30 December 1899 was a Saturday (7).
    qint64 r = (days + 6) % 7;
    if (r < 0)
        r += 7;
    return static_cast<int>(r) + 1;
}

TDateTime DateOf(TDateTime value)
{
    qint64 days, ms;
    Split(value, days, ms);
    return static_cast<double>(days);
}

TDateTime TimeOf(TDateTime value)
{
    qint64 days, ms;
    Split(value, days, ms);
    return static_cast<double>(ms) / MSecsPerDay;
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    qint64 days, ms;
    Split(value, days, ms);
    return QDateTime(QDate::fromJulianDay(days + kJulianDayOfZero),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::LocalTime);
}

TDateTime QDateTimeToDateTime(const QDateTime& value)
{
    // An invalid date has no Julian day (Qt answers INT64_MIN): it reads as 0.
    if (!value.isValid())
        return 0;
    const QDateTime local = value.toLocalTime();
    const double days = static_cast<double>(local.date().toJulianDay() - kJulianDayOfZero);
    const double t = local.time().msecsSinceStartOfDay() / MSecsPerDay;
    return days < 0 ? days - t : days + t;
}

std::chrono::system_clock::time_point DateTimeToTimePoint(TDateTime value)
{
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(DateTimeToQDateTime(value).toMSecsSinceEpoch()));
}

TDateTime TimePointToDateTime(std::chrono::system_clock::time_point tp)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
    return QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(ms));
}

void SetClock(ClockFunction clock)
{
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

TDateTime Now()
{
    ClockFunction clock;
    {
        std::lock_guard lock(g_clockMutex);
        clock = g_clock;
    }
    // Called outside the lock: a test clock may itself read or replace the clock.
    if (clock)
        return clock();
    return SystemNow();
}

TDateTime Date()
{
    return DateOf(Now());
}

TDateTime Time()
{
    return TimeOf(Now());
}

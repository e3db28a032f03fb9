// Dates and times as day numbers since 30 December 1899, and the process clock tests replace.
#pragma once
#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <functional>

// Days since 30 December 1899 (local time); the fraction is the time of day.
using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr double SecsPerDay = 86400.0;

// Encoding and decoding. Encode* throw EConvertError on invalid parts; TryEncode* return false.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int sec, int msec, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int sec, int msec);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& sec, int& msec);
int DayOfWeek(TDateTime value); // 1 = Sunday .. 7 = Saturday
bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// Conversions to and from Qt and std time (local time zone).
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
std::chrono::system_clock::time_point DateTimeToTimePoint(TDateTime value);
TDateTime TimePointToDateTime(std::chrono::system_clock::time_point tp);

// The process clock. Tests replace it; nullptr restores the system clock.
using ClockFunction = std::function<TDateTime()>;
void SetClock(ClockFunction clock);
TDateTime Now();
TDateTime Date();
TDateTime Time();

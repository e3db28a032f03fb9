// Locale conventions, and the date and number routines that follow them.
#pragma once
#include "platform/rtl/DateTime.h"
#include <QString>
#include <QStringList>

// Locale conventions used by every formatting and parsing routine. The process-wide
// instance defaults to Brazilian Portuguese, never to the C locale.
struct TFormatSettings
{
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QChar DecimalSeparator = u',';
    QChar ThousandSeparator = u'.';
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongDateFormat;
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString;
    QString TimePMString;
    QString CurrencyString = QStringLiteral("R$");
    QStringList ShortMonthNames; // 12 entries
    QStringList LongMonthNames;  // 12 entries
    QStringList ShortDayNames;   // 7 entries, Sunday first
    QStringList LongDayNames;    // 7 entries, Sunday first
    // Two-digit years read as the century whose years run from (current year - window).
    int TwoDigitYearCenturyWindow = 50;

    static TFormatSettings BrazilianPortuguese();
};

// The process-wide settings.
TFormatSettings& FormatSettings();

// Date and time text with the format codes of the original runtime.
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs = FormatSettings());
QString DateTimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings()); // short date [+ " " + long time]
QString DateToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
QString TimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& fs = FormatSettings());
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& fs = FormatSettings());
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& fs = FormatSettings());
TDateTime StrToDateTime(const QString& text, const TFormatSettings& fs = FormatSettings()); // EConvertError
TDateTime StrToDate(const QString& text, const TFormatSettings& fs = FormatSettings());
TDateTime StrToTime(const QString& text, const TFormatSettings& fs = FormatSettings());

// Numbers.
QString FormatFloat(const QString& format, double value, const TFormatSettings& fs = FormatSettings());
QString FloatToStr(double value, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs = FormatSettings());
double StrToFloat(const QString& text, const TFormatSettings& fs = FormatSettings()); // EConvertError
QString IntToStr(qint64 value);
bool TryStrToInt(const QString& text, int& value);
bool TryStrToInt64(const QString& text, qint64& value);
int StrToInt(const QString& text);                   // EConvertError
int StrToIntDef(const QString& text, int fallback);

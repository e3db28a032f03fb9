// Date and time read in the order and with the separators of the settings' formats;
// a two-digit year falls in the settings' century window.
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatChars.h"
#include "platform/rtl/FormatSettings.h"

using namespace formatchars;

namespace {

// Turns text into day numbers by walking it once, left to right, with a cursor that passes over
// blanks. The TryStrTo* functions each start a cursor, hand it to the date scan, the time scan or
// both, and require the whole text to be used up before they set the caller's value. Field order
// and an extra separator come from the settings' formats, while range checks are left to
// TryEncodeDate and TryEncodeTime. The StrTo* forms only add an EConvertError that quotes the
// text.
enum class DateOrder { MDY, DMY, YMD };

// The first y, m or d in the format decides, in either case: "dd/mm/yyyy" gives DMY. A format
// without these letters reads as MDY.
DateOrder OrderOf(const QString& format)
{
    for (const QChar c : format) {
        switch (AsciiUpper(c).unicode()) {
        case u'Y': return DateOrder::YMD;
        case u'M': return DateOrder::MDY;
        case u'D': return DateOrder::DMY;
        default: break;
        }
    }
    return DateOrder::MDY;
}

// The literal separator a format writes between its fields ("dd-mm-yyyy" gives '-'),
// accepted next to the settings' separator so such formats read back.
QChar LiteralSeparator(const QString& format, QChar mapped)
{
    QChar quote;
    for (const QChar c : format) {
        // Text in quotes is skipped up to the same quote mark, so punctuation inside a literal is
        // not taken for a separator.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        if (IsAsciiLetter(c) || c == mapped || c == u' ')
            continue;
        return c;
    }
    // A null character stands for "no extra separator"; Scanner::Char refuses it, so callers need
    // no test of their own.
    return QChar();
}

class Scanner
{
public:
    explicit Scanner(const QString& text) : s_(text) {}

    bool AtEnd() const { return pos_ >= s_.size(); }

    void Blanks()
    {
        while (pos_ < s_.size() && s_.at(pos_) == u' ')
            ++pos_;
    }

    // Every digit of the run is consumed; the value saturates instead of overflowing.
    bool Number(int& value, int& length)
    {
        Blanks();
        const qsizetype start = pos_;
        int n = 0;
        while (pos_ < s_.size() && IsAsciiDigit(s_.at(pos_))) {
            // "1234567" stops growing at 123456, which is still beyond 9999, so the encoders
            // reject it.
            if (n < 100000)
                n = n * 10 + (s_.at(pos_).unicode() - u'0');
            ++pos_;
        }
        if (pos_ == start)
            return false;
        value = n;
        // Leading zeros count towards the length, which lets ScanDate tell "24" from "0024".
        length = static_cast<int>(pos_ - start);
        return true;
    }

    // Blanks stay consumed even when the character does not match, so callers can try one
    // separator after another.
    bool Char(QChar c)
    {
        Blanks();
        if (!c.isNull() && pos_ < s_.size() && s_.at(pos_) == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Matches without regard to case. An empty symbol does not match, so an unset AM or PM string
    // falls through to the next candidate.
    bool Symbol(const QString& symbol)
    {
        Blanks();
        if (MatchesAt(s_, pos_, symbol)) {
            pos_ += symbol.size();
            return true;
        }
        return false;
    }

    // Fraction of a second right after its separator: one to three digits.
    bool Milliseconds(int& msec)
    {
        // Blanks are not skipped here: the digits must touch the separator.
        const qsizetype start = pos_;
        int n = 0;
        while (pos_ < s_.size() && IsAsciiDigit(s_.at(pos_))) {
            if (pos_ - start >= 3)
                return false;
            n = n * 10 + (s_.at(pos_).unicode() - u'0');
            ++pos_;
        }
        const qsizetype digits = pos_ - start;
        if (digits == 0)
            return false;
        // Scales by the digits typed: "5" is 500 ms, "05" is 50 ms.
        msec = digits == 1 ? n * 100 : digits == 2 ? n * 10 : n;
        return true;
    }

private:
    // Held by reference, so the text must outlive the scanner.
    const QString& s_;
    qsizetype pos_ = 0;
};

// Goes through Now(), so a clock set with SetClock also moves the default year and the century
// window.
int CurrentYear()
{
    int y, m, d;
    DecodeDate(Now(), y, m, d);
    return y;
}

bool ScanDate(Scanner& sc, TDateTime& date, const TFormatSettings& fs)
{
    const DateOrder order = OrderOf(fs.ShortDateFormat);
    const QChar alt = LiteralSeparator(fs.ShortDateFormat, u'/');
    auto separator = [&]() { return sc.Char(fs.DateSeparator) || (alt != fs.DateSeparator && sc.Char(alt)); };

    int n1, n2, n3, l1, l2, l3;
    if (!(sc.Number(n1, l1) && separator() && sc.Number(n2, l2)))
        return false;
    int y = 0, m = 0, d = 0;
    if (separator()) {
        if (!sc.Number(n3, l3))
            return false;
        int yearLength = l3;
        switch (order) {
        case DateOrder::MDY: y = n3; m = n1; d = n2; break;
        case DateOrder::DMY: y = n3; m = n2; d = n1; break;
        case DateOrder::YMD: y = n1; m = n2; d = n3; yearLength = l1; break;
        }
        if (yearLength <= 2) {
            // In 2024 with a window of 50 the base is 1974: 80 becomes 1980, while 24 becomes
            // 1924, falls below the base and moves to 2024. A window of 0 stays in the current
            // century.
            const int window = fs.TwoDigitYearCenturyWindow;
            const int base = CurrentYear() - window;
            y += base / 100 * 100;
            if (window > 0 && y < base)
                y += 100;
        }
    } else {
        // Two numbers are a day and month of the current year; YMD then reads month first, like
        // MDY.
        y = CurrentYear();
        if (order == DateOrder::DMY) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    }
    separator();
    sc.Blanks();
    return TryEncodeDate(y, m, d, date);
}

bool ScanTime(Scanner& sc, TDateTime& time, const TFormatSettings& fs)
{
    const QChar alt = LiteralSeparator(fs.LongTimeFormat, u':');
    auto separator = [&]() { return sc.Char(fs.TimeSeparator) || (alt != fs.TimeSeparator && sc.Char(alt)); };
    // Gives the hours to add, 0 or 12, or -1 when there is no marker.
    auto amPm = [&]() {
        if (sc.Symbol(fs.TimeAMString) || sc.Symbol(QStringLiteral("AM")))
            return 0;
        if (sc.Symbol(fs.TimePMString) || sc.Symbol(QStringLiteral("PM")))
            return 12;
        return -1;
    };

    // The marker may come before the hour or after the last field.
    int baseHour = amPm();
    int hour, minute = 0, second = 0, msec = 0, length;
    if (!sc.Number(hour, length))
        return false;
    if (separator()) {
        if (!sc.Number(minute, length))
            return false;
        if (separator()) {
            if (!sc.Number(second, length))
                return false;
            if (sc.Char(fs.DecimalSeparator) || sc.Char(u'.')) {
                if (!sc.Milliseconds(msec))
                    return false;
            }
        }
    }
    if (baseHour < 0)
        baseHour = amPm();
    if (baseHour >= 0) {
        // With a marker the hour runs from 1 to 12: 12 AM becomes 0, 12 PM stays 12, and 13 PM is
        // refused.
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    sc.Blanks();
    return TryEncodeTime(hour, minute, second, msec, time);
}

} // namespace

bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& fs)
{
    Scanner sc(text);
    TDateTime date = 0;
    if (ScanDate(sc, date, fs) && sc.AtEnd()) {
        value = date;
        return true;
    }
    return false;
}

bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& fs)
{
    Scanner sc(text);
    TDateTime time = 0;
    if (ScanTime(sc, time, fs) && sc.AtEnd()) {
        value = time;
        return true;
    }
    return false;
}

bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& fs)
{
    Scanner sc(text);
    TDateTime date = 0, time = 0;
    if (ScanDate(sc, date, fs) && (sc.AtEnd() || (ScanTime(sc, time, fs) && sc.AtEnd()))) {
        // For days below zero the time counts away from zero, as Split in DateTime.cpp expects:
        // day -1 at 06:00 is -1.25.
        value = date < 0 ? date - time : date + time;
        return true;
    }
    // Starts again from the first character, so "10:30" gives a time on day 0.
    return TryStrToTime(text, value, fs);
}

TDateTime StrToDateTime(const QString& text, const TFormatSettings& fs)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v, fs))
        throw EConvertError(u'\'' + text + QStringLiteral("' não é uma data e hora válida"));
    return v;
}

TDateTime StrToDate(const QString& text, const TFormatSettings& fs)
{
    TDateTime v = 0;
    if (!TryStrToDate(text, v, fs))
        throw EConvertError(u'\'' + text + QStringLiteral("' não é uma data válida"));
    return v;
}

TDateTime StrToTime(const QString& text, const TFormatSettings& fs)
{
    TDateTime v = 0;
    if (!TryStrToTime(text, v, fs))
        throw EConvertError(u'\'' + text + QStringLiteral("' não é uma hora válida"));
    return v;
}

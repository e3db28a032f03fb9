#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Exception.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

TFormatSettings TFormatSettings::BrazilianPortuguese()
{
    TFormatSettings fs;
    fs.LongDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
    fs.TimeAMString = QStringLiteral("AM");
    fs.TimePMString = QStringLiteral("PM");
    fs.ShortMonthNames = {u"jan"_qs, u"fev"_qs, u"mar"_qs, u"abr"_qs, u"mai"_qs, u"jun"_qs,
                          u"jul"_qs, u"ago"_qs, u"set"_qs, u"out"_qs, u"nov"_qs, u"dez"_qs};
    fs.LongMonthNames = {u"janeiro"_qs, u"fevereiro"_qs, u"março"_qs,    u"abril"_qs,
                         u"maio"_qs,    u"junho"_qs,     u"julho"_qs,    u"agosto"_qs,
                         u"setembro"_qs, u"outubro"_qs,  u"novembro"_qs, u"dezembro"_qs};
    fs.ShortDayNames = {u"dom"_qs, u"seg"_qs, u"ter"_qs, u"qua"_qs, u"qui"_qs, u"sex"_qs, u"sáb"_qs};
    fs.LongDayNames = {u"domingo"_qs,      u"segunda-feira"_qs, u"terça-feira"_qs, u"quarta-feira"_qs,
                       u"quinta-feira"_qs, u"sexta-feira"_qs,   u"sábado"_qs};
    return fs;
}

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings = TFormatSettings::BrazilianPortuguese();
    return settings;
}

// ---------------------------------------------------------------------------
// Date and time formatting

namespace {

bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

QChar AsciiUpper(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') ? QChar(char16_t(u - 32)) : c;
}

bool MatchesAt(const QString& text, qsizetype pos, QStringView what)
{
    if (what.isEmpty() || pos < 0 || pos + what.size() > text.size())
        return false;
    return QStringView(text).mid(pos, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

QString Entry(const QStringList& list, int oneBased)
{
    return (oneBased >= 1 && oneBased <= list.size()) ? list.at(oneBased - 1) : QString();
}

class DateTimeWriter
{
public:
    DateTimeWriter(TDateTime value, const TFormatSettings& fs) : value_(value), fs_(fs) {}

    // Nesting stops after one level: a short date format naming "c" must not recurse forever.
    void Append(const QString& format, int level)
    {
        if (format.isEmpty() || level >= 2)
            return;
        const qsizetype n = format.size();
        QChar lastToken = u' ';
        bool use12Hour = false;
        qsizetype i = 0;
        while (i < n) {
            const QChar starter = format.at(i);
            ++i;
            QChar token = AsciiUpper(starter);
            if (IsAsciiLetter(token)) {
                if (token == u'M' && lastToken == u'H')
                    token = u'N';
                lastToken = token;
            }
            auto count = [&]() {
                const qsizetype start = i;
                while (i < n && format.at(i) == starter)
                    ++i;
                return static_cast<int>(i - start + 1);
            };
            switch (token.unicode()) {
            case u'Y': {
                const int c = count();
                DecodeDatePart();
                if (c <= 2)
                    Number(year_ % 100, 2);
                else
                    Number(year_, 4);
                break;
            }
            case u'M': {
                const int c = count();
                DecodeDatePart();
                if (c <= 2)
                    Number(month_, c);
                else if (c == 3)
                    out_ += Entry(fs_.ShortMonthNames, month_);
                else
                    out_ += Entry(fs_.LongMonthNames, month_);
                break;
            }
            case u'D': {
                const int c = count();
                if (c <= 2) {
                    DecodeDatePart();
                    Number(day_, c);
                } else if (c == 3) {
                    out_ += Entry(fs_.ShortDayNames, DayOfWeek(value_));
                } else if (c == 4) {
                    out_ += Entry(fs_.LongDayNames, DayOfWeek(value_));
                } else if (c == 5) {
                    Append(fs_.ShortDateFormat, level + 1);
                } else {
                    Append(fs_.LongDateFormat, level + 1);
                }
                break;
            }
            case u'H': {
                int c = count();
                DecodeTimePart();
                // The clock is 12-hour when an am/pm code follows before the next hour code.
                bool quoted = false;
                for (qsizetype p = i; p < n; ++p) {
                    const QChar ch = format.at(p);
                    if (ch == u'\'' || ch == u'"') {
                        quoted = !quoted;
                    } else if (!quoted && (ch == u'a' || ch == u'A')) {
                        if (MatchesAt(format, p, u"am/pm") || MatchesAt(format, p, u"a/p") || MatchesAt(format, p, u"ampm"))
                            use12Hour = true;
                        break;
                    } else if (!quoted && (ch == u'h' || ch == u'H')) {
                        break;
                    }
                }
                int h = hour_;
                if (use12Hour) {
                    if (h == 0)
                        h = 12;
                    else if (h > 12)
                        h -= 12;
                }
                Number(h, c > 2 ? 2 : c);
                break;
            }
            case u'N': {
                const int c = count();
                DecodeTimePart();
                Number(minute_, c > 2 ? 2 : c);
                break;
            }
            case u'S': {
                const int c = count();
                DecodeTimePart();
                Number(second_, c > 2 ? 2 : c);
                break;
            }
            case u'Z': {
                const int c = count();
                DecodeTimePart();
                Number(msec_, c > 3 ? 3 : c);
                break;
            }
            case u'T': {
                const int c = count();
                Append(c == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, level + 1);
                break;
            }
            case u'A': {
                DecodeTimePart();
                const qsizetype p = i - 1;
                if (MatchesAt(format, p, u"am/pm")) {
                    out_ += format.mid(p + (hour_ >= 12 ? 3 : 0), 2);
                    i += 4;
                    use12Hour = true;
                } else if (MatchesAt(format, p, u"a/p")) {
                    out_ += format.mid(p + (hour_ >= 12 ? 2 : 0), 1);
                    i += 2;
                    use12Hour = true;
                } else if (MatchesAt(format, p, u"ampm")) {
                    out_ += hour_ < 12 ? fs_.TimeAMString : fs_.TimePMString;
                    i += 3;
                    use12Hour = true;
                } else if (MatchesAt(format, p, u"aaaa")) {
                    out_ += Entry(fs_.LongDayNames, DayOfWeek(value_));
                    i += 3;
                } else if (MatchesAt(format, p, u"aaa")) {
                    out_ += Entry(fs_.ShortDayNames, DayOfWeek(value_));
                    i += 2;
                } else {
                    out_ += starter;
                }
                break;
            }
            case u'C': {
                count();
                Append(fs_.ShortDateFormat, level + 1);
                DecodeTimePart();
                if (hour_ != 0 || minute_ != 0 || second_ != 0 || msec_ != 0) {
                    out_ += u' ';
                    Append(fs_.LongTimeFormat, level + 1);
                }
                break;
            }
            case u'/':
                if (!fs_.DateSeparator.isNull())
                    out_ += fs_.DateSeparator;
                break;
            case u':':
                if (!fs_.TimeSeparator.isNull())
                    out_ += fs_.TimeSeparator;
                break;
            case u'\'':
            case u'"': {
                const qsizetype start = i;
                while (i < n && format.at(i) != starter)
                    ++i;
                out_ += QStringView(format).mid(start, i - start);
                if (i < n)
                    ++i;
                break;
            }
            default:
                out_ += starter;
                break;
            }
        }
    }

    QString Result() const { return out_; }

private:
    void DecodeDatePart()
    {
        if (!dateDecoded_) {
            DecodeDate(value_, year_, month_, day_);
            dateDecoded_ = true;
        }
    }
    void DecodeTimePart()
    {
        if (!timeDecoded_) {
            DecodeTime(value_, hour_, minute_, second_, msec_);
            timeDecoded_ = true;
        }
    }
    void Number(int value, int digits)
    {
        out_ += QString::number(value).rightJustified(digits, u'0');
    }

    TDateTime value_;
    const TFormatSettings& fs_;
    QString out_;
    bool dateDecoded_ = false;
    bool timeDecoded_ = false;
    int year_ = 0, month_ = 0, day_ = 0;
    int hour_ = 0, minute_ = 0, second_ = 0, msec_ = 0;
};

} // namespace

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs)
{
    DateTimeWriter writer(value, fs);
    writer.Append(format.isEmpty() ? QStringLiteral("c") : format, 0);
    return writer.Result();
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& fs)
{
    return FormatDateTime(QStringLiteral("c"), value, fs);
}

QString DateToStr(TDateTime value, const TFormatSettings& fs)
{
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}

QString TimeToStr(TDateTime value, const TFormatSettings& fs)
{
    return FormatDateTime(fs.LongTimeFormat, value, fs);
}

// ---------------------------------------------------------------------------
// Date and time reading

namespace {

enum class DateOrder { MDY, DMY, YMD };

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
            if (n < 100000)
                n = n * 10 + (s_.at(pos_).unicode() - u'0');
            ++pos_;
        }
        if (pos_ == start)
            return false;
        value = n;
        length = static_cast<int>(pos_ - start);
        return true;
    }

    bool Char(QChar c)
    {
        Blanks();
        if (!c.isNull() && pos_ < s_.size() && s_.at(pos_) == c) {
            ++pos_;
            return true;
        }
        return false;
    }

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
        msec = digits == 1 ? n * 100 : digits == 2 ? n * 10 : n;
        return true;
    }

private:
    const QString& s_;
    qsizetype pos_ = 0;
};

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
            const int window = fs.TwoDigitYearCenturyWindow;
            const int base = CurrentYear() - window;
            y += base / 100 * 100;
            if (window > 0 && y < base)
                y += 100;
        }
    } else {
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
    auto amPm = [&]() {
        if (sc.Symbol(fs.TimeAMString) || sc.Symbol(QStringLiteral("AM")))
            return 0;
        if (sc.Symbol(fs.TimePMString) || sc.Symbol(QStringLiteral("PM")))
            return 12;
        return -1;
    };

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
        value = date < 0 ? date - time : date + time;
        return true;
    }
    return TryStrToTime(text, value, fs);
}

TDateTime StrToDateTime(const QString& text, const TFormatSettings& fs)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v, fs))
        throw EConvertError(u'\'' + text + QStringLiteral("' is not a valid date and time"));
    return v;
}

TDateTime StrToDate(const QString& text, const TFormatSettings& fs)
{
    TDateTime v = 0;
    if (!TryStrToDate(text, v, fs))
        throw EConvertError(u'\'' + text + QStringLiteral("' is not a valid date"));
    return v;
}

TDateTime StrToTime(const QString& text, const TFormatSettings& fs)
{
    TDateTime v = 0;
    if (!TryStrToTime(text, v, fs))
        throw EConvertError(u'\'' + text + QStringLiteral("' is not a valid time"));
    return v;
}

// ---------------------------------------------------------------------------
// Numbers

namespace {

constexpr int kPrecision = 15; // significant digits of a double, as the original runtime shows them

// |value| = 0.digits x 10^exponent; no digits means zero. Digits carry no trailing zeros.
struct Decimal
{
    std::string digits;
    int exponent = 0;
    bool IsZero() const { return digits.empty(); }
};

void StripTrailingZeros(Decimal& d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exponent = 0;
}

Decimal ToDecimal(double value)
{
    Decimal d;
    const double a = std::fabs(value);
    if (a == 0 || !std::isfinite(a))
        return d;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, kPrecision - 1);
    const std::string s(buf, r.ptr);
    const std::size_t e = s.find('e');
    for (std::size_t i = 0; i < e; ++i) {
        if (s[i] != '.')
            d.digits += s[i];
    }
    int exp = 0;
    const char* expBegin = s.data() + e + 1;
    if (*expBegin == '+')
        ++expBegin;
    std::from_chars(expBegin, s.data() + s.size(), exp);
    d.exponent = exp + 1;
    StripTrailingZeros(d);
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero.
void RoundDigits(Decimal& d, int keep)
{
    if (d.IsZero() || keep >= static_cast<int>(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.exponent += 1;
        } else {
            ++d.digits[static_cast<std::size_t>(i)];
        }
    }
    StripTrailingZeros(d);
}

QString Latin(const std::string& s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

QString GeneralText(double value, const TFormatSettings& fs)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const Decimal d = ToDecimal(value);
    if (d.IsZero())
        return QStringLiteral("0");
    QString out;
    if (value < 0)
        out += u'-';
    const int n = static_cast<int>(d.digits.size());
    if (d.exponent > kPrecision || d.exponent < -3) {
        out += QChar(d.digits[0]);
        if (n > 1) {
            out += fs.DecimalSeparator;
            out += Latin(d.digits.substr(1));
        }
        const int e = d.exponent - 1;
        out += u'E';
        if (e < 0)
            out += u'-';
        out += QString::number(std::abs(e));
    } else if (d.exponent <= 0) {
        out += u'0';
        out += fs.DecimalSeparator;
        out += QString(-d.exponent, u'0');
        out += Latin(d.digits);
    } else if (n <= d.exponent) {
        out += Latin(d.digits);
        out += QString(d.exponent - n, u'0');
    } else {
        out += Latin(d.digits.substr(0, static_cast<std::size_t>(d.exponent)));
        out += fs.DecimalSeparator;
        out += Latin(d.digits.substr(static_cast<std::size_t>(d.exponent)));
    }
    return out;
}

// Splits a number format into its sections at ';' outside quoted literals.
QStringList Sections(const QString& format)
{
    QStringList parts;
    QString current;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            parts << current;
            current.clear();
            continue;
        }
        current += c;
    }
    parts << current;
    return parts;
}

struct NumberLayout
{
    int placeholders = 0;   // every '0' and '#'
    int integerPlaces = 0;  // placeholders before the decimal point
    int minInteger = 0;     // integer digits always written (from the first '0')
    int minFraction = 0;    // fraction digits always written (up to the last '0')
    bool thousands = false;
    bool scientific = false;
};

NumberLayout ScanLayout(const QString& section)
{
    NumberLayout l;
    int decimalIndex = -1;
    int firstZero = 32767;
    int lastZero = 0;
    const qsizetype n = section.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = section.at(i);
        if (c == u'0' || c == u'#') {
            if (c == u'0' && l.placeholders < firstZero)
                firstZero = l.placeholders;
            ++l.placeholders;
            if (c == u'0')
                lastZero = l.placeholders;
            ++i;
        } else if (c == u'.') {
            if (decimalIndex == -1)
                decimalIndex = l.placeholders;
            ++i;
        } else if (c == u',') {
            l.thousands = true;
            ++i;
        } else if (c == u'\'' || c == u'"') {
            ++i;
            while (i < n && section.at(i) != c)
                ++i;
            if (i < n)
                ++i;
        } else if (c == u'E' || c == u'e') {
            ++i;
            if (i < n && (section.at(i) == u'+' || section.at(i) == u'-')) {
                l.scientific = true;
                ++i;
                while (i < n && section.at(i) == u'0')
                    ++i;
            }
        } else {
            ++i;
        }
    }
    if (decimalIndex == -1)
        decimalIndex = l.placeholders;
    l.integerPlaces = decimalIndex;
    l.minInteger = std::max(0, decimalIndex - firstZero);
    l.minFraction = std::max(0, lastZero - decimalIndex);
    if (l.scientific)
        l.thousands = false;
    return l;
}

QString Render(const QString& section, const NumberLayout& l, const Decimal& d, bool minus, const TFormatSettings& fs)
{
    const int P = l.integerPlaces;
    std::string intDigits;
    std::string fracDigits;
    int exponentShown = 0;
    if (l.scientific) {
        if (!d.IsZero()) {
            intDigits = d.digits.substr(0, std::min<std::size_t>(d.digits.size(), static_cast<std::size_t>(P)));
            intDigits.append(static_cast<std::size_t>(P) - intDigits.size(), '0');
            if (d.digits.size() > static_cast<std::size_t>(P))
                fracDigits = d.digits.substr(static_cast<std::size_t>(P));
            exponentShown = d.exponent - P;
        } else if (P > 0) {
            intDigits = "0"; // a zero mantissa still shows one digit
        }
    } else if (!d.IsZero()) {
        const std::size_t n = d.digits.size();
        if (d.exponent > 0) {
            const std::size_t e = static_cast<std::size_t>(d.exponent);
            intDigits = d.digits.substr(0, std::min(n, e));
            intDigits.append(e > n ? e - n : 0, '0');
            if (n > e)
                fracDigits = d.digits.substr(e);
        } else {
            fracDigits = std::string(static_cast<std::size_t>(-d.exponent), '0') + d.digits;
        }
    }
    while (!fracDigits.empty() && fracDigits.back() == '0')
        fracDigits.pop_back();
    if (static_cast<int>(intDigits.size()) < l.minInteger)
        intDigits.insert(0, static_cast<std::size_t>(l.minInteger) - intDigits.size(), '0');
    if (static_cast<int>(fracDigits.size()) < l.minFraction)
        fracDigits.append(static_cast<std::size_t>(l.minFraction) - fracDigits.size(), '0');
    const int nInt = static_cast<int>(intDigits.size());
    const int nFrac = static_cast<int>(fracDigits.size());

    QString out;
    if (minus)
        out += u'-';
    auto integerDigit = [&](int power) {
        out += QChar(intDigits[static_cast<std::size_t>(nInt - 1 - power)]);
        if (l.thousands && power > 0 && power % 3 == 0 && !fs.ThousandSeparator.isNull())
            out += fs.ThousandSeparator;
    };
    auto allIntegerDigitsFrom = [&](int power) {
        for (int q = nInt - 1; q >= power; --q)
            integerDigit(q);
    };

    int placeholder = 0;
    bool pointDone = false;
    const qsizetype n = section.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = section.at(i);
        if (c == u'0' || c == u'#') {
            const int k = placeholder++;
            if (k < P) {
                const int power = P - 1 - k;
                if (k == 0)
                    allIntegerDigitsFrom(power);
                else if (power < nInt)
                    integerDigit(power);
            } else if (k - P < nFrac) {
                out += QChar(fracDigits[static_cast<std::size_t>(k - P)]);
            }
            ++i;
        } else if (c == u'.') {
            if (!pointDone) {
                pointDone = true;
                if (P == 0)
                    allIntegerDigitsFrom(0);
                if (nFrac > 0)
                    out += fs.DecimalSeparator;
            }
            ++i;
        } else if (c == u',') {
            ++i;
        } else if (c == u'\'' || c == u'"') {
            const qsizetype start = ++i;
            while (i < n && section.at(i) != c)
                ++i;
            out += QStringView(section).mid(start, i - start);
            if (i < n)
                ++i;
        } else if ((c == u'E' || c == u'e') && i + 1 < n && (section.at(i + 1) == u'+' || section.at(i + 1) == u'-')) {
            const bool alwaysSign = section.at(i + 1) == u'+';
            i += 2;
            int zeros = 0;
            while (i < n && section.at(i) == u'0') {
                ++zeros;
                ++i;
            }
            out += c;
            if (exponentShown < 0)
                out += u'-';
            else if (alwaysSign)
                out += u'+';
            out += QString::number(std::abs(exponentShown)).rightJustified(std::min(zeros, 4), u'0');
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

Decimal RoundedFor(double value, const NumberLayout& l)
{
    Decimal d = ToDecimal(value);
    if (l.scientific)
        RoundDigits(d, std::max(1, l.placeholders));
    else
        RoundDigits(d, d.exponent + (l.placeholders - l.integerPlaces));
    return d;
}

bool ParseInteger(const QString& text, bool wide, qint64& result)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && text.at(i) == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text.at(i) == u'0' && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return false;
    // Decimal text is range-checked; hexadecimal text gives the bit pattern of the type.
    const uint64_t limit = hex ? (wide ? UINT64_MAX : UINT32_MAX)
                               : (wide ? (negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))
                                       : (negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX)));
    const uint64_t base = hex ? 16 : 10;
    uint64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        if (v > (limit - digit) / base)
            return false;
        v = v * base + digit;
    }
    if (hex) {
        if (wide) {
            result = static_cast<qint64>(negative ? 0 - v : v);
        } else {
            const uint32_t bits = static_cast<uint32_t>(v);
            result = static_cast<int32_t>(negative ? 0u - bits : bits);
        }
        return true;
    }
    result = negative ? static_cast<qint64>(0 - v) : static_cast<qint64>(v);
    return true;
}

} // namespace

QString FloatToStr(double value, const TFormatSettings& fs)
{
    return GeneralText(value, fs);
}

QString FormatFloat(const QString& format, double value, const TFormatSettings& fs)
{
    if (!std::isfinite(value) || format.isEmpty())
        return GeneralText(value, fs);
    const QStringList sections = Sections(format);
    auto sectionText = [&](int index) { return index < sections.size() ? sections.at(index) : QString(); };

    int index = value > 0 ? 0 : (value < 0 ? 1 : 2);
    if (sectionText(index).isEmpty())
        index = 0;
    NumberLayout layout = ScanLayout(sectionText(index));
    Decimal d = RoundedFor(value, layout);
    if (!layout.scientific && d.exponent > 18)
        return GeneralText(value, fs);
    if (d.IsZero() && value != 0 && index != 2 && !sectionText(2).isEmpty()) {
        index = 2;
        layout = ScanLayout(sectionText(2));
    }
    // A value that rounds to zero is written without a sign.
    const bool minus = value < 0 && index == 0 && !d.IsZero();
    return Render(sectionText(index), layout, d, minus, fs);
}

bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text.at(i) == u' ')
        ++i;
    std::string buf;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        if (text.at(i) == u'-')
            buf += '-';
        ++i;
    }
    int mantissaDigits = 0;
    int integerSignificant = 0; // integer digits from the first non-zero one
    int fractionZeros = 0;      // zeros after the point before the first non-zero digit
    bool seenNonZero = false;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (IsAsciiDigit(c)) {
            buf += static_cast<char>(c.unicode());
            ++mantissaDigits;
            seenNonZero = seenNonZero || c != u'0';
            if (!point && seenNonZero)
                ++integerSignificant;
            else if (point && !seenNonZero)
                ++fractionZeros;
        } else if (!point && c == fs.DecimalSeparator) {
            point = true;
            buf += '.';
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return false;
    int exponent = 0;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        ++i;
        std::string exp;
        if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
            if (text.at(i) == u'-')
                exp += '-';
            ++i;
        }
        int expDigits = 0;
        for (; i < n && IsAsciiDigit(text.at(i)); ++i) {
            if (expDigits < 6)
                exp += static_cast<char>(text.at(i).unicode());
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
        if (expDigits > 6)
            exp = exp.front() == '-' ? "-999999" : "999999";
        std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
        buf += 'e';
        buf += exp;
    }
    while (i < n && text.at(i) == u' ')
        ++i;
    if (i != n)
        return false;
    double v = 0;
    const auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        const int magnitude = integerSignificant > 0 ? integerSignificant : -fractionZeros;
        if (magnitude + exponent <= 0)
            v = buf.front() == '-' ? -0.0 : 0.0; // too small: reads as zero
        else
            return false;
    } else if (r.ec != std::errc() || r.ptr != buf.data() + buf.size()) {
        return false;
    }
    value = v;
    return true;
}

double StrToFloat(const QString& text, const TFormatSettings& fs)
{
    double v = 0;
    if (!TryStrToFloat(text, v, fs))
        throw EConvertError(u'\'' + text + QStringLiteral("' is not a valid floating point value"));
    return v;
}

QString IntToStr(qint64 value)
{
    return QString::number(value);
}

bool TryStrToInt(const QString& text, int& value)
{
    qint64 v = 0;
    if (!ParseInteger(text, false, v))
        return false;
    value = static_cast<int>(v);
    return true;
}

bool TryStrToInt64(const QString& text, qint64& value)
{
    return ParseInteger(text, true, value);
}

int StrToInt(const QString& text)
{
    int v = 0;
    if (!TryStrToInt(text, v))
        throw EConvertError(u'\'' + text + QStringLiteral("' is not a valid integer value"));
    return v;
}

int StrToIntDef(const QString& text, int fallback)
{
    int v = 0;
    return TryStrToInt(text, v) ? v : fallback;
}

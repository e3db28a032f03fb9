// Numbers written with format sections or in the general 15-digit form, and read back
// with the settings' decimal separator; integers read decimal or hexadecimal.
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatChars.h"
#include "platform/rtl/FormatSettings.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

using namespace formatchars;

namespace {

// Converts doubles and integers to text and back, working on decimal digits rather than on the
// binary value when it writes a double. ToDecimal yields up to 15 digits and an exponent, and both
// output paths start there: GeneralText lays the digits out directly, while FormatFloat picks a
// section, scans it into a NumberLayout, rounds the digits to fit and hands them to Render.
// ScanLayout and Render walk the same section text and must agree on what counts as a placeholder.
// Reading goes through TryStrToFloat and ParseInteger, whose wrappers throw, return false or use a
// fallback.
constexpr int kPrecision = 15; // significant digits of a double, as the original runtime shows them

// |value| = 0.digits x 10^exponent; no digits means zero. Digits carry no trailing zeros.
struct Decimal
{
    // 1234.5 is held as "12345" with exponent 4, and 0.05 as "5" with exponent -1.
    std::string digits;
    int exponent = 0;
    bool IsZero() const { return digits.empty(); }
};

// Zero must end up with exponent 0, since RoundedFor and FormatFloat read the exponent without
// asking IsZero first.
void StripTrailingZeros(Decimal& d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exponent = 0;
}

// The sign is dropped, so callers take it from the value itself. NaN and infinity come back as
// zero, which is why GeneralText and FormatFloat deal with them beforehand.
Decimal ToDecimal(double value)
{
    Decimal d;
    const double a = std::fabs(value);
    if (a == 0 || !std::isfinite(a))
        return d;
    char buf[64];
    // The precision counts digits after the point, so one less gives 15 in all: 1234.5 becomes
    // 1.23450000000000e+03.
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, kPrecision - 1);
    const std::string s(buf, r.ptr);
    const std::size_t e = s.find('e');
    for (std::size_t i = 0; i < e; ++i) {
        if (s[i] != '.')
            d.digits += s[i];
    }
    int exp = 0;
    const char* expBegin = s.data() + e + 1;
    // from_chars does not accept the plus sign that to_chars writes here.
    if (*expBegin == '+')
        ++expBegin;
    std::from_chars(expBegin, s.data() + s.size(), exp);
    // Scientific form has one digit before the point and Decimal has none, so e+03 becomes
    // exponent 4.
    d.exponent = exp + 1;
    StripTrailingZeros(d);
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero.
void RoundDigits(Decimal& d, int keep)
{
    if (d.IsZero() || keep >= static_cast<int>(d.digits.size()))
        return;
    // The first digit lies too far right to round up: 0.006 to one decimal has exponent -2, so
    // keep is -1 and the result is zero.
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    // One digit decides because the digits are already decimal: 2.675 to two decimals goes up to
    // 2.68, although the nearest double lies slightly below 2.675.
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        // The carry ran past the first digit, or no digit was kept. 9.96 to one decimal goes from
        // "99" to "00" to "100" with exponent 2, which means 10; 0.6 to no decimals becomes "1"
        // with exponent 1.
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
    // Exponents from -3 to 15 are written out: 0.0001 stays as it is, while 0.00001 becomes 1E-5
    // and 10^15 becomes 1E15.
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
        // Every digit lies before the point, so zeros fill the gap: 1500 is "15" with exponent 4
        // and needs two.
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
        // Quote characters stay in the section text, because ScanLayout and Render look for them
        // again. The other kind of quote inside a literal is plain text, and an unclosed literal
        // runs to the end of the format.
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

// For "#,##0.00" this holds 6 placeholders, 4 integer places, at least 1 integer digit, at least 2
// fraction digits, and thousands set.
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
    // Starts far above ordinary placeholder indexes, so that a section without '0' gets minInteger
    // 0.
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
            // Taken after the increment, so it is one past the last '0': in "0.0#" it is 2, and
            // with the point at 1 one fraction digit is required.
            if (c == u'0')
                lastZero = l.placeholders;
            ++i;
        } else if (c == u'.') {
            if (decimalIndex == -1)
                decimalIndex = l.placeholders;
            ++i;
        } else if (c == u',') {
            // A comma outside quotes turns grouping on wherever it stands; the groups come from
            // the digits' powers in Render.
            l.thousands = true;
            ++i;
        } else if (c == u'\'' || c == u'"') {
            ++i;
            while (i < n && section.at(i) != c)
                ++i;
            if (i < n)
                ++i;
        } else if (c == u'E' || c == u'e') {
            // Without a sign after it the letter is literal text. The zeros behind the sign give
            // the exponent's width and must not count as placeholders, or RoundedFor would keep
            // too many digits.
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

// Builds the integer and fraction digits first, then walks the section and feeds them into its
// placeholders. d must already be rounded for l, because fraction digits without a placeholder are
// dropped, not rounded.
QString Render(const QString& section, const NumberLayout& l, const Decimal& d, bool minus, const TFormatSettings& fs)
{
    const int P = l.integerPlaces;
    std::string intDigits;
    std::string fracDigits;
    int exponentShown = 0;
    // P digits go before the point: 1234.5 under "0.00E+00" arrives as "123" with exponent 4 and
    // splits into "1" and "23" with a shown exponent of 3.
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
            // 0.05 is "5" with exponent -1, so one zero goes in front and the fraction is "05".
            fracDigits = std::string(static_cast<std::size_t>(-d.exponent), '0') + d.digits;
        }
    }
    while (!fracDigits.empty() && fracDigits.back() == '0')
        fracDigits.pop_back();
    // Required digits are filled up with zeros on the outer side: 7 under "000" becomes "007", and
    // the fraction of 1.5 under "0.00" becomes "50".
    if (static_cast<int>(intDigits.size()) < l.minInteger)
        intDigits.insert(0, static_cast<std::size_t>(l.minInteger) - intDigits.size(), '0');
    if (static_cast<int>(fracDigits.size()) < l.minFraction)
        fracDigits.append(static_cast<std::size_t>(l.minFraction) - fracDigits.size(), '0');
    const int nInt = static_cast<int>(intDigits.size());
    const int nFrac = static_cast<int>(fracDigits.size());

    QString out;
    if (minus)
        out += u'-';
    // power is 0 for the units digit, so separators follow the digits at powers 3, 6 and so on,
    // but not the last digit.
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
                // The first placeholder also writes the digits the format has no room for: 12345
                // under "00-00" writes "12" here and ends as 123-45. Placeholders above the
                // number's length write nothing.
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
                // No placeholder precedes the point, so the whole part is written here or it would
                // be lost: 12.5 under ".00" still shows its 12.
                if (P == 0)
                    allIntegerDigitsFrom(0);
                // Left out when no fraction digit remains, so 3 under "0.##" has no dangling
                // separator.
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
            // "E+" shows a plus for exponents from zero up; "E-" shows just the minus of negative
            // ones.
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
            // The zeros set a minimum width of at most four. Longer exponents are not cut: 100
            // under "E+00" stays 100.
            out += QString::number(std::abs(exponentShown)).rightJustified(std::min(zeros, 4), u'0');
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Scientific form keeps one digit per placeholder. Fixed form keeps the digits before the point
// plus the fraction places: 1234.567 under "0.00" has exponent 4, so 4 + 2 digits stay and give
// 1234.57.
Decimal RoundedFor(double value, const NumberLayout& l)
{
    Decimal d = ToDecimal(value);
    if (l.scientific)
        RoundDigits(d, std::max(1, l.placeholders));
    else
        RoundDigits(d, d.exponent + (l.placeholders - l.integerPlaces));
    return d;
}

// result is written only on success, and TryStrToInt64 relies on that by passing its caller's
// variable straight in. Blanks are skipped in front but make the text fail after the digits, and
// so does a sign or hex prefix with nothing behind it.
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
        // Tested before multiplying, so v can neither pass limit nor wrap. For a positive int,
        // 214748364 may be followed by 7 but not by 8, because (2147483647 - 8) / 10 is 214748363;
        // after a minus sign the 8 passes.
        if (v > (limit - digit) / base)
            return false;
        v = v * base + digit;
    }
    if (hex) {
        if (wide) {
            result = static_cast<qint64>(negative ? 0 - v : v);
        } else {
            const uint32_t bits = static_cast<uint32_t>(v);
            // The step through int32_t carries the sign bit into the 64-bit result: "$FFFFFFFF"
            // reads as -1 here and as 4294967295 when wide is set.
            result = static_cast<int32_t>(negative ? 0u - bits : bits);
        }
        return true;
    }
    // Negated while unsigned, because the magnitude of the lowest 64-bit value does not fit a
    // qint64.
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

    // The sections serve positive, negative and zero values in that order, and a missing or empty
    // one falls back to the first. With a comma as separator, -5 gives (5,00) under "0.00;(0.00)",
    // where the section brings its own marking, and -5,00 under "0.00".
    int index = value > 0 ? 0 : (value < 0 ? 1 : 2);
    if (sectionText(index).isEmpty())
        index = 0;
    if (sectionText(index).isEmpty())
        return GeneralText(value, fs); // an empty first section leaves the value to the general format
    NumberLayout layout = ScanLayout(sectionText(index));
    Decimal d = RoundedFor(value, layout);
    // Exponent 19 begins at 10^18; from there a fixed section gives way to the general text of the
    // unrounded value.
    if (!layout.scientific && d.exponent > 18)
        return GeneralText(value, fs);
    // Rounding alone can show that a value counts as zero, so the zero section is chosen this
    // late: 0.001 under "0.00;;none" shows none. The layout is scanned again because it must match
    // the text Render walks.
    if (d.IsZero() && value != 0 && index != 2 && !sectionText(2).isEmpty()) {
        index = 2;
        layout = ScanLayout(sectionText(2));
    }
    // A value that rounds to zero is written without a sign.
    const bool minus = value < 0 && index == 0 && !d.IsZero();
    return Render(sectionText(index), layout, d, minus, fs);
}

// Rewrites the text as from_chars expects it, with '.' as separator and no plus sign, then
// converts that. value keeps its old content on failure.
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
    // The next counts record the size of the mantissa, which the out-of-range branch needs to tell
    // overflow from underflow.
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
    // Refuses blank text, a lone sign and a lone separator. Digits on one side of the separator
    // are enough.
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
    // Whatever stopped the scan and is not a trailing blank, such as a letter or a second decimal
    // separator, makes the whole text fail.
    if (i != n)
        return false;
    double v = 0;
    const auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    // from_chars reports too large and too small alike and leaves v unchanged. The mantissa's
    // power of ten plus the exponent separates them: "1e-400" gives 1 - 400 and reads as zero,
    // while "1e400" gives 401 and fails.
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
        throw EConvertError(u'\'' + text + QStringLiteral("' não é um número válido"));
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
    // The cast loses nothing, because ParseInteger without wide yields values in the int range.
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
        throw EConvertError(u'\'' + text + QStringLiteral("' não é um número inteiro válido"));
    return v;
}

// The fallback covers malformed text and numbers outside int alike, and a caller cannot tell it
// from a parsed number of the same value.
int StrToIntDef(const QString& text, int fallback)
{
    int v = 0;
    return TryStrToInt(text, v) ? v : fallback;
}

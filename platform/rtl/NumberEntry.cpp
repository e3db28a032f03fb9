// Numbers typed in the form their display shows.
#include "platform/rtl/NumberEntry.h"

#include "platform/rtl/FormatChars.h"

#include <charconv>
#include <string>
#include <system_error>
#include <vector>

using namespace formatchars;

TNumberEntry TNumberEntry::ForDisplay(const QString& displayFormat, bool currency, bool integer, const TFormatSettings& fs)
{
    TNumberEntry e;
    e.Integer = integer;
    e.Currency = currency || (!fs.CurrencyString.isEmpty() && displayFormat.contains(fs.CurrencyString));
    return e;
}

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == QChar(0xA0);
}

TNumberEntryResult WithState(TNumberEntryState state)
{
    TNumberEntryResult r;
    r.State = state;
    return r;
}

} // namespace

TNumberEntryResult CheckNumberEntry(const QString& text, const TNumberEntry& entry, const TFormatSettings& fs)
{
    using S = TNumberEntryState;
    const QString& symbol = entry.CurrencySymbol.isEmpty() ? fs.CurrencyString : entry.CurrencySymbol;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && IsBlank(text.at(i)))
            ++i;
    };
    skipBlanks();
    if (i == n) {
        TNumberEntryResult r = WithState(S::Acceptable);
        r.Empty = true;
        return r;
    }

    // A sign and a currency symbol, in either order, before the digits.
    bool negative = false;
    bool signed_ = false;
    bool symbolSeen = false;
    for (int k = 0; k < 2 && i < n; ++k) {
        const QChar c = text.at(i);
        if ((c == u'-' || c == u'+') && !signed_) {
            signed_ = true;
            negative = c == u'-';
            ++i;
            skipBlanks();
            continue;
        }
        if (entry.Currency && !symbolSeen && !symbol.isEmpty()) {
            const QStringView rest = QStringView(text).mid(i);
            if (rest.startsWith(symbol)) {
                symbolSeen = true;
                i += symbol.size();
                skipBlanks();
                continue;
            }
            if (QStringView(symbol).startsWith(rest))
                return WithState(S::Intermediate); // the symbol half typed
        }
        break;
    }

    // The digits: thousand separators in the whole part, one decimal separator.
    const QChar thousands = fs.ThousandSeparator;
    const QChar decimal = fs.DecimalSeparator;
    std::string whole;
    std::string fraction;
    std::vector<int> groups; // digits before each thousand separator
    int group = 0;
    bool point = false;
    bool misplaced = false;
    bool fractionInWhole = false; // a decimal separator in a whole number: shown, then refused
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (IsAsciiDigit(c)) {
            if (point) {
                fraction += static_cast<char>(c.unicode());
            } else {
                whole += static_cast<char>(c.unicode());
                ++group;
            }
        } else if (!thousands.isNull() && c == thousands) {
            if (point) {
                misplaced = true;
            } else {
                groups.push_back(group);
                group = 0;
            }
        } else if (c == decimal) {
            if (point)
                return WithState(S::Invalid);
            point = true;
            fractionInWhole = entry.Integer;
        } else {
            break;
        }
    }
    skipBlanks();
    if (i < n)
        return WithState(S::Invalid); // a letter, a sign after the digits, a symbol out of place
    if (whole.empty() && fraction.empty())
        return WithState(S::Intermediate);
    if (!groups.empty()) {
        // "1.5" may still become "1.500"; whatever it becomes, it is not 15. A first group
        // that begins with a zero ("0.250", "01.000") is no thousands group either.
        if (groups.front() < 1 || groups.front() > 3 || group != 3 || whole.front() == '0')
            misplaced = true;
        for (size_t g = 1; g < groups.size(); ++g)
            if (groups[g] != 3)
                misplaced = true;
    }
    if (misplaced || fractionInWhole)
        return WithState(S::Intermediate);

    std::string digits = whole.empty() ? std::string("0") : whole;
    if (!fraction.empty())
        digits += '.' + fraction;
    double v = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size())
        return WithState(S::Intermediate); // beyond any number the editors hold
    TNumberEntryResult r = WithState(S::Acceptable);
    r.Value = negative ? -v : v;
    return r;
}

bool TryNumberEntryToFloat(const QString& text, double& value, const TNumberEntry& entry, const TFormatSettings& fs)
{
    const TNumberEntryResult r = CheckNumberEntry(text, entry, fs);
    if (r.State != TNumberEntryState::Acceptable || r.Empty)
        return false;
    value = r.Value;
    return true;
}

QString NumberEntryError(const QString& text, const TNumberEntry& entry)
{
    return entry.Integer ? QStringLiteral("\"%1\" não é um número inteiro válido.").arg(text.trimmed())
                         : QStringLiteral("\"%1\" não é um número válido.").arg(text.trimmed());
}

// The SysUtils unit's routines: text case and trimming, conversions between texts and
// numbers, dates and Booleans, Format, file name parts, Abort, and the format settings.
#include "platform/script/BuiltinUnits.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>

namespace zeq::script {

namespace {

using namespace builtins;

// Implements the text, number, date and file name routines scripts call, together with the Format
// engine and access to the format settings. Routines read their arguments from A, convert them
// with str, num or real, and return a TScriptValue; the Decode routines and fFreeAndNil also write
// back into a.a. formatText parses a format string and passes each item to formatOne.
// readFormatSetting and writeFormatSetting work on the FormatSettings() instance that formatOne
// also reads, so a changed separator shows in the next formatted text.
TScriptValue fTrim(A& a) { return TScriptValue(str(a, 0).trimmed()); }
TScriptValue fTrimLeft(A& a)
{
    const QString s = str(a, 0);
    qsizetype i = 0;
    // Every code up to 32 counts as blank, so tabs, line breaks and other control characters go
    // too, while a no-break space (160) stays.
    while (i < s.size() && s.at(i).unicode() <= 32)
        ++i;
    return TScriptValue(s.mid(i));
}
TScriptValue fTrimRight(A& a)
{
    const QString s = str(a, 0);
    qsizetype i = s.size();
    while (i > 0 && s.at(i - 1).unicode() <= 32)
        --i;
    return TScriptValue(s.left(i));
}

// UpperCase/LowerCase touch ASCII letters only; the Ansi forms every letter.
TScriptValue fUpperCase(A& a)
{
    QString s = str(a, 0);
    // The two cases of an ASCII letter lie 32 apart: 'a' is 97 and 'A' is 65. An accented letter
    // falls outside the range and is left alone.
    for (auto& c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return TScriptValue(s);
}
TScriptValue fLowerCase(A& a)
{
    QString s = str(a, 0);
    for (auto& c : s)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return TScriptValue(s);
}
TScriptValue fAnsiUpperCase(A& a) { return TScriptValue(str(a, 0).toUpper()); }
TScriptValue fAnsiLowerCase(A& a) { return TScriptValue(str(a, 0).toLower()); }

TScriptValue fQuotedStr(A& a)
{
    QString s = str(a, 0);
    // Inner quotes are doubled before the outer ones are added, otherwise the enclosing pair would
    // be doubled too: d'água becomes 'd''água'.
    s.replace(u'\'', QStringLiteral("''"));
    return TScriptValue(u'\'' + s + u'\'');
}

} // namespace

// Every match replaced; the length it grows to is known before anything is allocated.
QString builtins::replaceAll(QString s, const QString& from, const QString& to, Qt::CaseSensitivity cs)
{
    // Only a longer replacement can make the text grow, so the matches are counted just in that
    // case. Replacing "a" by "bb" in "aaa" gives 3 + 3 * 1 = 6.
    if (to.size() > from.size())
        checkStringLength(qint64(s.size()) + qint64(s.count(from, cs)) * (to.size() - from.size()));
    return s.replace(from, to, cs);
}

namespace {

// StringReplace(s, old, new, flags): flags is a set of rfReplaceAll (1) and rfIgnoreCase (2).
TScriptValue fStringReplace(A& a)
{
    QString s = str(a, 0);
    const QString from = str(a, 1), to = str(a, 2);
    qint64 flags = 0;
    if (a.n > 3) {
        // A set arrives as an array of its elements, which are combined bit by bit: [1, 2] gives
        // 3. A plain number is taken as the mask itself.
        if (a.a[3].isArray())
            for (const TScriptValue& v : a.a[3].arrayData().items)
                flags |= v.toInt();
        else
            flags = a.a[3].toInt();
    }
    // An empty search text would be found at position 0, and the new text would be inserted there;
    // returning early leaves the input unchanged.
    if (from.isEmpty())
        return TScriptValue(s);
    const Qt::CaseSensitivity cs = flags & 2 ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (flags & 1)
        return TScriptValue(replaceAll(s, from, to, cs));
    // Without the replace-all flag only the first match changes.
    const qsizetype i = s.indexOf(from, 0, cs);
    if (i >= 0)
        s.replace(i, from.size(), to);
    return TScriptValue(s);
}

TScriptValue fFormat(A& a)
{
    std::vector<TScriptValue> args;
    // The arguments may be missing, an array, or one bare value, which is treated as an array of
    // one.
    if (a.n > 1) {
        if (a.a[1].isArray())
            args = a.a[1].arrayData().items;
        else
            args.push_back(a.a[1]);
    }
    return TScriptValue(formatText(str(a, 0), args));
}

TScriptValue fIntToStr(A& a) { return TScriptValue(QString::number(num(a, 0))); }
TScriptValue fStrToInt(A& a)
{
    qint64 v = 0;
    const QString s = str(a, 0);
    // Parsing ignores surrounding blanks, but the error message quotes the text as the script gave
    // it.
    if (!TryStrToInt64(s.trimmed(), v))
        convertError(QStringLiteral("'%1' não é um número inteiro válido").arg(s));
    return TScriptValue(v);
}
TScriptValue fStrToIntDef(A& a)
{
    qint64 v = 0;
    // The default is converted only when parsing fails, so an unusable default goes unnoticed
    // while the text is a valid number.
    return TryStrToInt64(str(a, 0).trimmed(), v) ? TScriptValue(v) : TScriptValue(num(a, 1));
}
TScriptValue fFloatToStr(A& a) { return TScriptValue(FloatToStr(real(a, 0))); }
TScriptValue fStrToFloat(A& a) { return TScriptValue(StrToFloat(str(a, 0))); }
TScriptValue fStrToFloatDef(A& a)
{
    double d = 0;
    return TryStrToFloat(str(a, 0), d) ? TScriptValue(d) : TScriptValue(real(a, 1));
}
TScriptValue fFormatFloat(A& a) { return TScriptValue(FormatFloat(str(a, 0), real(a, 1))); }
TScriptValue fIntToHex(A& a)
{
    // The cast shows a negative number in 64-bit two's complement: -1 gives sixteen F digits.
    QString s = QString::number(quint64(num(a, 0)), 16).toUpper();
    const qint64 digits = a.n > 1 ? num(a, 1) : 0;
    // Checked before the padding is allocated, since the digit count comes from the script. The
    // count is a minimum: 255 with 4 digits gives 00FF, and longer results are not cut.
    checkStringLength(digits);
    if (s.size() < digits)
        s = QString(qsizetype(digits - s.size()), u'0') + s;
    return TScriptValue(s);
}
TScriptValue fBoolToStr(A& a)
{
    const bool b = a.a[0].toBool();
    // The words are given only on request; otherwise true is written as -1, the same number
    // Variant uses for it.
    if (a.n > 1 && a.a[1].toBool())
        return TScriptValue(b ? QStringLiteral("True") : QStringLiteral("False"));
    return TScriptValue(b ? QStringLiteral("-1") : QStringLiteral("0"));
}
TScriptValue fStrToBool(A& a) { return TScriptValue(a.a[0].toBool()); }

TScriptValue fNow(A&) { return TScriptValue::dateTime(Now()); }
TScriptValue fDate(A&) { return TScriptValue::dateTime(Date()); }
TScriptValue fTime(A&) { return TScriptValue::dateTime(Time()); }
TScriptValue fDateToStr(A& a) { return TScriptValue(DateToStr(a.a[0].toDateTime())); }
TScriptValue fTimeToStr(A& a) { return TScriptValue(TimeToStr(a.a[0].toDateTime())); }
TScriptValue fDateTimeToStr(A& a) { return TScriptValue(DateTimeToStr(a.a[0].toDateTime())); }
TScriptValue fStrToDate(A& a) { return TScriptValue::dateTime(StrToDate(str(a, 0))); }
TScriptValue fStrToDateTime(A& a) { return TScriptValue::dateTime(StrToDateTime(str(a, 0))); }
TScriptValue fStrToTime(A& a) { return TScriptValue::dateTime(StrToTime(str(a, 0))); }
TScriptValue fFormatDateTime(A& a) { return TScriptValue(FormatDateTime(str(a, 0), a.a[1].toDateTime())); }
TScriptValue fEncodeDate(A& a)
{
    return TScriptValue::dateTime(EncodeDate(int(num(a, 0)), int(num(a, 1)), int(num(a, 2))));
}
TScriptValue fEncodeTime(A& a)
{
    return TScriptValue::dateTime(EncodeTime(int(num(a, 0)), int(num(a, 1)), int(num(a, 2)), int(num(a, 3))));
}
TScriptValue fDecodeDate(A& a)
{
    int y, m, d;
    DecodeDate(a.a[0].toDateTime(), y, m, d);
    // Results go back through the argument slots. The 0xE in the table (binary 1110) marks
    // arguments 1 to 3 as the written ones, so the mask and these indexes must change together.
    a.a[1] = TScriptValue(qint64(y));
    a.a[2] = TScriptValue(qint64(m));
    a.a[3] = TScriptValue(qint64(d));
    return TScriptValue();
}
TScriptValue fDecodeTime(A& a)
{
    int h, m, s, ms;
    DecodeTime(a.a[0].toDateTime(), h, m, s, ms);
    // Same scheme as fDecodeDate, with mask 0x1E covering arguments 1 to 4.
    a.a[1] = TScriptValue(qint64(h));
    a.a[2] = TScriptValue(qint64(m));
    a.a[3] = TScriptValue(qint64(s));
    a.a[4] = TScriptValue(qint64(ms));
    return TScriptValue();
}
TScriptValue fIncMonth(A& a)
{
    const TDateTime d = a.a[0].toDateTime();
    int y, m, day;
    DecodeDate(d, y, m, day);
    // Turns year and month into one running month number, so steps cross year ends without special
    // cases. January 2024 plus 1 is 2024 * 12 + 0 + 1 = 24289, which splits into year 2024 and
    // remainder 1, February; minus 1 is 24287, December 2023.
    const qint64 total = qint64(y) * 12 + (m - 1) + (a.n > 1 ? num(a, 1) : 1);
    const int ny = int(total / 12), nm = int(total % 12) + 1;
    // Also stops a negative total, whose remainder would not be a valid month.
    if (ny < 1 || ny > 9999)
        convertError(QStringLiteral("Data inválida"));
    // Clamps the day to the target month's length: 31 January 2024 plus one month is 29 February.
    const int nd = std::min(day, DaysInAMonth(ny, nm));
    // EncodeDate receives only the calendar date, so the fraction holding the time of day is added
    // back.
    return TScriptValue::dateTime(EncodeDate(ny, nm, nd) + (d - std::floor(d)));
}
TScriptValue fDayOfWeek(A& a) { return TScriptValue(qint64(DayOfWeek(a.a[0].toDateTime()))); }
TScriptValue fFreeAndNil(A& a)
{
    // The copy keeps the object reachable once its slot has been cleared; freeing needs it
    // afterwards.
    const TScriptValue object = a.a[0];
    a.a[0] = TScriptValue::object(nullptr); // nil first, as the original does
    freeScriptObject(a.engine, object);
    return TScriptValue();
}

TScriptValue fSameText(A& a) { return TScriptValue(str(a, 0).compare(str(a, 1), Qt::CaseInsensitive) == 0); }
TScriptValue fCompareText(A& a) { return TScriptValue(qint64(str(a, 0).compare(str(a, 1), Qt::CaseInsensitive))); }
TScriptValue fCompareStr(A& a) { return TScriptValue(qint64(str(a, 0).compare(str(a, 1)))); }
TScriptValue fExtractFileName(A& a)
{
    const QString s = str(a, 0);
    // Takes the last separator of either style, or a drive colon. In C:\dados\a.txt it sits at
    // index 8, so the name starts at 9; with no separator the index is -1 and the whole text is
    // the name.
    const qsizetype i = std::max(s.lastIndexOf(u'/'), std::max(s.lastIndexOf(u'\\'), s.lastIndexOf(u':')));
    return TScriptValue(s.mid(i + 1));
}
TScriptValue fExtractFilePath(A& a)
{
    const QString s = str(a, 0);
    const qsizetype i = std::max(s.lastIndexOf(u'/'), std::max(s.lastIndexOf(u'\\'), s.lastIndexOf(u':')));
    // Keeps the separator, so path and name joined give back the original text. Without one the
    // path is empty.
    return TScriptValue(s.left(i + 1));
}
TScriptValue fExtractFileExt(A& a)
{
    // Looks only within the file name, so a dot in a folder is ignored: v1.2/leia has no
    // extension. The result includes the dot.
    const QString s = fExtractFileName(a).toString();
    const qsizetype i = s.lastIndexOf(u'.');
    return TScriptValue(i < 0 ? QString() : s.mid(i));
}
TScriptValue fChangeFileExt(A& a)
{
    const QString s = str(a, 0);
    const QString name = fExtractFileName(a).toString();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Cuts the old extension off the full path by its length: dir.x/a.txt has 11 characters, 4 of
    // them the extension, leaving dir.x/a. The new one is appended as given, so it must bring its
    // own dot.
    const QString base = dot < 0 ? s : s.left(s.size() - (name.size() - dot));
    return TScriptValue(base + str(a, 1));
}

TScriptValue fAbort(A&) { throw makeScriptException(QStringLiteral("EAbort"), QStringLiteral("Operation aborted")); }
TScriptValue fRaiseLast(A&)
{
    throw EScriptError(QStringLiteral("No exception to re-raise"));
}

// Each row gives the script name, the fewest and most arguments, a bit mask of the arguments
// written back, and the function. Routines with an optional argument test a.n before reading it.
// Several names share a function, as StrToInt and StrToInt64 do.
const TBuiltin table[] = {
    {"Trim", 1, 1, 0, fTrim}, {"TrimLeft", 1, 1, 0, fTrimLeft}, {"TrimRight", 1, 1, 0, fTrimRight},
    {"UpperCase", 1, 1, 0, fUpperCase}, {"LowerCase", 1, 1, 0, fLowerCase},
    {"AnsiUpperCase", 1, 1, 0, fAnsiUpperCase}, {"AnsiLowerCase", 1, 1, 0, fAnsiLowerCase},
    {"QuotedStr", 1, 1, 0, fQuotedStr}, {"StringReplace", 3, 4, 0, fStringReplace}, {"Format", 1, 2, 0, fFormat},
    {"IntToStr", 1, 1, 0, fIntToStr}, {"StrToInt", 1, 1, 0, fStrToInt}, {"StrToIntDef", 2, 2, 0, fStrToIntDef},
    {"StrToInt64", 1, 1, 0, fStrToInt}, {"FloatToStr", 1, 1, 0, fFloatToStr}, {"StrToFloat", 1, 1, 0, fStrToFloat},
    {"StrToFloatDef", 2, 2, 0, fStrToFloatDef}, {"FormatFloat", 2, 2, 0, fFormatFloat},
    {"CurrToStr", 1, 1, 0, fFloatToStr}, {"StrToCurr", 1, 1, 0, fStrToFloat}, {"IntToHex", 1, 2, 0, fIntToHex},
    {"BoolToStr", 1, 2, 0, fBoolToStr}, {"StrToBool", 1, 1, 0, fStrToBool}, {"Now", 0, 0, 0, fNow},
    {"Date", 0, 0, 0, fDate}, {"Time", 0, 0, 0, fTime}, {"DateToStr", 1, 1, 0, fDateToStr},
    {"TimeToStr", 1, 1, 0, fTimeToStr}, {"DateTimeToStr", 1, 1, 0, fDateTimeToStr},
    {"StrToDate", 1, 1, 0, fStrToDate}, {"StrToDateTime", 1, 1, 0, fStrToDateTime},
    {"StrToTime", 1, 1, 0, fStrToTime}, {"FormatDateTime", 2, 2, 0, fFormatDateTime},
    {"EncodeDate", 3, 3, 0, fEncodeDate}, {"EncodeTime", 4, 4, 0, fEncodeTime},
    {"DecodeDate", 4, 4, 0xE, fDecodeDate}, {"DecodeTime", 5, 5, 0x1E, fDecodeTime}, {"IncMonth", 1, 2, 0, fIncMonth},
    {"DayOfWeek", 1, 1, 0, fDayOfWeek}, {"SameText", 2, 2, 0, fSameText}, {"CompareText", 2, 2, 0, fCompareText},
    {"CompareStr", 2, 2, 0, fCompareStr}, {"FreeAndNil", 1, 1, 1, fFreeAndNil},
    {"ExtractFileName", 1, 1, 0, fExtractFileName}, {"ExtractFilePath", 1, 1, 0, fExtractFilePath},
    {"ExtractFileExt", 1, 1, 0, fExtractFileExt}, {"ChangeFileExt", 2, 2, 0, fChangeFileExt},
    {"Abort", 0, 0, 0, fAbort}, {"RaiseLastException", 0, 0, 0, fRaiseLast},
};


// Delphi's Format: %[index:][-][width][.precision]type with d u x e f g n m s.
QString formatOne(QChar type, const TScriptValue& v, int prec, bool hasPrec)
{
    const TFormatSettings& fs = FormatSettings();
    // Formats the absolute value and restores the sign last, so grouping never has to step around
    // a minus.
    auto fixed = [&](double d, int p, bool thousands) {
        QString s = QString::number(std::fabs(d), 'f', p);
        QString intPart = s.section(u'.', 0, 0), frac = s.section(u'.', 1);
        if (thousands)
            for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
                intPart.insert(i, fs.ThousandSeparator);
        QString r = intPart + (frac.isEmpty() ? QString() : QString(fs.DecimalSeparator) + frac);
        // The minus is kept only if a non-zero digit survives rounding: -0.004 with two decimals
        // prints as zero without a sign.
        return (d < 0 && r.contains(QRegularExpression(QStringLiteral("[1-9]")))) ? u'-' + r : r;
    };
    switch (type.toLower().unicode()) {
    case 'd':
    case 'u': {
        // A real argument is refused, not silently truncated.
        if (v.Kind() == TScriptValueKind::Double || v.Kind() == TScriptValueKind::Currency)
            throw EConvertError(QStringLiteral("Formato '%d' inválido ou incompatível com o argumento"));
        const qint64 n = v.toInt();
        QString s = QString::number(std::llabs(n));
        // Precision is a minimum number of digits and does not count the sign, which is added
        // afterwards: -5 with precision 3 gives -005.
        if (hasPrec && s.size() < prec)
            s = QString(prec - s.size(), u'0') + s;
        return n < 0 ? u'-' + s : s;
    }
    case 'x': {
        QString s = QString::number(quint64(v.toInt()), 16).toUpper();
        if (hasPrec && s.size() < prec)
            s = QString(prec - s.size(), u'0') + s;
        return s;
    }
    case 'f': return fixed(v.toDouble(), hasPrec ? prec : 2, false);
    case 'n': return fixed(v.toDouble(), hasPrec ? prec : 2, true);
    case 'm': {
        const double d = v.toDouble();
        // The absolute value is passed in so that the minus can stand before the currency text
        // instead of between it and the number.
        const QString s = fixed(std::fabs(d), hasPrec ? prec : 2, true);
        return d < 0 ? u'-' + fs.CurrencyString + u' ' + s : fs.CurrencyString + u' ' + s;
    }
    case 'e': {
        // Precision here counts all significant digits, while Qt's 'E' counts those after the
        // point, hence the minus one: precision 3 turns 1234.5 into 1.23E+03, padded below to
        // +003.
        QString s = QString::number(v.toDouble(), 'E', (hasPrec ? prec : 15) - 1);
        // three-digit exponent with sign, as the original runtime writes it
        const qsizetype e = s.indexOf(u'E');
        QString mant = s.left(e), ex = s.mid(e + 1);
        const QChar sign = ex.at(0);
        QString digits = ex.mid(1);
        while (digits.size() < 3)
            digits.prepend(u'0');
        mant.replace(u'.', fs.DecimalSeparator);
        return mant + u'E' + sign + digits;
    }
    case 'g': {
        QString s = QString::number(v.toDouble(), 'g', hasPrec ? prec : 15);
        s.replace(u'.', fs.DecimalSeparator);
        return s;
    }
    case 's': {
        QString s = v.toString();
        // For text the precision is a maximum length: 3 cuts "abacaxi" to "aba".
        if (hasPrec)
            s = s.left(prec);
        return s;
    }
    default: throw EConvertError(QStringLiteral("Formato '%%1' inválido ou incompatível com o argumento").arg(type));
    }
}

} // namespace

QString formatText(const QString& format, const std::vector<TScriptValue>& args)
{
    QString out;
    // Index of the next argument to use. Plain items, '*' and explicit indexes all move it, so the
    // order in which an item's parts are read matters.
    size_t next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != u'%') {
            out += c;
            continue;
        }
        if (++i >= format.size())
            throw EConvertError(QStringLiteral("Formato '%1' inválido ou incompatível com o argumento").arg(format));
        if (format.at(i) == u'%') {
            out += u'%';
            continue;
        }
        // Reads a number at i, or takes it from the next argument for '*', and tells whether there
        // was one. It advances i and perhaps next, which the index test below has to undo.
        auto readNum = [&](qint64& n) {
            bool any = false;
            n = 0;
            if (i < format.size() && format.at(i) == u'*') {
                if (next >= args.size())
                    throw EConvertError(QStringLiteral("Formato '%1' inválido ou incompatível com o argumento").arg(format));
                n = args[next++].toInt();
                ++i;
                return true;
            }
            // The limit keeps n from overflowing on a long run of digits. At most six are read;
            // those left over end up as the type letter, which formatOne refuses.
            while (i < format.size() && format.at(i).isDigit() && n < 100000) {
                n = n * 10 + format.at(i).digitValue();
                ++i;
                any = true;
            }
            return any;
        };
        qint64 n = 0;
        const qsizetype start = i;
        const size_t nextAtStart = next;
        // Digits are an index only if a colon follows. In "%5d" the 5 is read, no colon is found,
        // and i goes back so that it is read again as the width.
        if (readNum(n) && i < format.size() && format.at(i) == u':') {
            // Later items continue from here: "%1:s %s" uses arguments 1 and 2. A negative index
            // becomes a huge size_t and fails the bounds check.
            next = size_t(n);
            ++i;
        } else {
            // not an index: a '*' read here is the width's
            i = start;
            next = nextAtStart;
        }
        bool left = false;
        if (i < format.size() && format.at(i) == u'-') {
            left = true;
            ++i;
        }
        qint64 width = 0, prec = 0;
        const bool hasWidth = readNum(width);
        bool hasPrec = false;
        if (i < format.size() && format.at(i) == u'.') {
            ++i;
            // A dot with no number after it leaves hasPrec false, so the type's default precision
            // applies.
            hasPrec = readNum(prec);
        }
        // Width and precision come from the script, so both are checked before any padding is
        // built from them.
        checkStringLength(width);
        checkStringLength(prec);
        // Tested only now because a '*' in width or precision may have used up the arguments.
        if (i >= format.size() || next >= args.size())
            throw EConvertError(QStringLiteral("Formato '%1' inválido ou incompatível com o argumento").arg(format));
        // A '*' can supply a negative precision; limiting it to INT_MIN keeps the narrowing from
        // wrapping -3000000000 into a large positive number.
        QString piece = formatOne(format.at(i), args[next++], int(std::max<qint64>(prec, INT_MIN)), hasPrec);
        // Width is a minimum: "abc" with width 5 gains two spaces, and a longer piece is never
        // cut.
        if (hasWidth && piece.size() < width)
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        checkStringLength(qint64(out.size()) + piece.size());
        out += piece;
    }
    return out;
}

namespace {

// The settings scripts reach, in the runtime's names; the same instance every routine reads.
struct TFormatSetting
{
    const char* name;
    // At most one of the three member pointers is set, and it tells the kind of setting. All three
    // null stands for TwoDigitYearCenturyWindow, so another row without a pointer would read and
    // write that same field.
    QChar TFormatSettings::*ch;
    QString TFormatSettings::*text;
    QStringList TFormatSettings::*names;
    // Fixed length of a list of names, 12 for months and 7 for days; 0 for the other kinds.
    int namesCount;
};

const TFormatSetting formatSettings[] = {
    {"DecimalSeparator", &TFormatSettings::DecimalSeparator, nullptr, nullptr, 0},
    {"ThousandSeparator", &TFormatSettings::ThousandSeparator, nullptr, nullptr, 0},
    {"DateSeparator", &TFormatSettings::DateSeparator, nullptr, nullptr, 0},
    {"TimeSeparator", &TFormatSettings::TimeSeparator, nullptr, nullptr, 0},
    {"ShortDateFormat", nullptr, &TFormatSettings::ShortDateFormat, nullptr, 0},
    {"LongDateFormat", nullptr, &TFormatSettings::LongDateFormat, nullptr, 0},
    {"ShortTimeFormat", nullptr, &TFormatSettings::ShortTimeFormat, nullptr, 0},
    {"LongTimeFormat", nullptr, &TFormatSettings::LongTimeFormat, nullptr, 0},
    {"TimeAMString", nullptr, &TFormatSettings::TimeAMString, nullptr, 0},
    {"TimePMString", nullptr, &TFormatSettings::TimePMString, nullptr, 0},
    {"CurrencyString", nullptr, &TFormatSettings::CurrencyString, nullptr, 0},
    {"ShortMonthNames", nullptr, nullptr, &TFormatSettings::ShortMonthNames, 12},
    {"LongMonthNames", nullptr, nullptr, &TFormatSettings::LongMonthNames, 12},
    {"ShortDayNames", nullptr, nullptr, &TFormatSettings::ShortDayNames, 7},
    {"LongDayNames", nullptr, nullptr, &TFormatSettings::LongDayNames, 7},
    {"TwoDigitYearCenturyWindow", nullptr, nullptr, nullptr, 0},
};

} // namespace

// Returns the position in the table that readFormatSetting and writeFormatSetting expect, or -1
// for an unknown name. Those two index without a check, so -1 must not reach them.
int findFormatSetting(const QString& lowerName)
{
    for (int i = 0; i < int(std::size(formatSettings)); ++i)
        if (QLatin1String(formatSettings[i].name).compare(lowerName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TScriptValue readFormatSetting(int index)
{
    const TFormatSetting& s = formatSettings[index];
    const TFormatSettings& fs = FormatSettings();
    if (s.ch)
        return TScriptValue(QString(fs.*s.ch));
    if (s.text)
        return TScriptValue(fs.*s.text);
    if (s.names) {
        // arrays [1..n] as the runtime declares them
        std::vector<TScriptValue> items;
        for (const QString& n : fs.*s.names)
            items.emplace_back(n);
        // Pads with empty texts or cuts, so a script always sees the declared number of names
        // whatever the list holds.
        items.resize(size_t(s.namesCount), TScriptValue(QString()));
        return TScriptValue::array(std::move(items), 1);
    }
    return TScriptValue(qint64(fs.TwoDigitYearCenturyWindow));
}

// Validates before assigning, so a rejected value leaves the setting as it was. An accepted one
// applies to every later reader of FormatSettings(), not just to the script that set it.
void writeFormatSetting(int index, const TScriptValue& value)
{
    const TFormatSetting& s = formatSettings[index];
    TFormatSettings& fs = FormatSettings();
    if (s.ch) {
        const QString t = value.toStringStrict();
        if (t.size() != 1)
            convertError(QStringLiteral("%1 must be one character").arg(QLatin1String(s.name)));
        fs.*s.ch = t.at(0);
    } else if (s.text) {
        fs.*s.text = value.toStringStrict();
    } else if (s.names) {
        // The whole list is replaced at once, so the count must match exactly: 12 months or 7
        // days.
        if (!value.isArray() || value.arrayData().items.size() != size_t(s.namesCount))
            convertError(QStringLiteral("%1 needs %2 names").arg(QLatin1String(s.name)).arg(s.namesCount));
        // Built aside and assigned at the end, so a name that fails to convert does not leave a
        // half-changed list.
        QStringList names;
        for (const TScriptValue& n : value.arrayData().items)
            names << n.toStringStrict();
        fs.*s.names = names;
    } else {
        const qint64 w = value.toInt();
        // Accepts 0 to 99, checked in 64 bits before narrowing to int.
        if (w < 0 || w > 99)
            throw ERangeError(QStringLiteral("Valor fora do intervalo permitido"));
        fs.TwoDigitYearCenturyWindow = int(w);
    }
}

std::span<const TBuiltin> builtins::sysUtilsRoutines() { return table; }

} // namespace zeq::script

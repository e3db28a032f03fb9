// The runtime library scripts get without any library: System, SysUtils, StrUtils,
// DateUtils, Math and Variants routines. Nothing here reaches files, processes or the network.
#include "platform/script/Runtime.h"

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Random.h"

#include <QHash>
#include <QRegularExpression>
#include <climits>
#include <cmath>
#include <limits>

namespace zeq::script {

namespace {

[[noreturn]] void convertError(const QString& m) { throw EConvertError(m); }

using A = TBuiltinArgs;

QString str(A& a, int i) { return a.a[i].toString(); }
qint64 num(A& a, int i) { return a.a[i].toInt(); }
double real(A& a, int i) { return a.a[i].toDouble(); }

TScriptValue fLength(A& a)
{
    const TScriptValue& v = a.a[0];
    if (v.isArray())
        return TScriptValue(qint64(v.arrayData().items.size()));
    return TScriptValue(qint64(v.toString().size()));
}

// Copy(s, index, count): index below 1 counts from 1; out-of-range parts are cut.
TScriptValue fCopy(A& a)
{
    const QString s = str(a, 0);
    qint64 index = num(a, 1);
    qint64 count = a.n > 2 ? num(a, 2) : qint64(s.size());
    if (index < 1)
        index = 1;
    if (index > s.size() || count <= 0)
        return TScriptValue(QString());
    count = std::min<qint64>(count, s.size() - index + 1);
    return TScriptValue(s.mid(index - 1, count));
}

TScriptValue fPos(A& a)
{
    const QString sub = str(a, 0), s = str(a, 1);
    if (sub.isEmpty())
        return TScriptValue(qint64(0));
    return TScriptValue(qint64(s.indexOf(sub) + 1));
}

TScriptValue fDelete(A& a)
{
    QString s = str(a, 0);
    const qint64 index = num(a, 1), count = num(a, 2);
    if (index >= 1 && index <= s.size() && count > 0)
        s.remove(index - 1, std::min<qint64>(count, s.size() - index + 1));
    a.a[0] = TScriptValue(s);
    return TScriptValue();
}

TScriptValue fInsert(A& a)
{
    const QString sub = str(a, 0);
    QString s = str(a, 1);
    qint64 index = num(a, 2);
    index = std::clamp<qint64>(index, 1, s.size() + 1);
    checkStringLength(qint64(s.size()) + sub.size());
    s.insert(index - 1, sub);
    a.a[1] = TScriptValue(s);
    return TScriptValue();
}

TScriptValue fTrim(A& a) { return TScriptValue(str(a, 0).trimmed()); }
TScriptValue fTrimLeft(A& a)
{
    const QString s = str(a, 0);
    qsizetype i = 0;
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
    s.replace(u'\'', QStringLiteral("''"));
    return TScriptValue(u'\'' + s + u'\'');
}

// Every match replaced; the length it grows to is known before anything is allocated.
QString replaceAll(QString s, const QString& from, const QString& to, Qt::CaseSensitivity cs)
{
    if (to.size() > from.size())
        checkStringLength(qint64(s.size()) + qint64(s.count(from, cs)) * (to.size() - from.size()));
    return s.replace(from, to, cs);
}

// StringReplace(s, old, new, flags): flags is a set of rfReplaceAll (1) and rfIgnoreCase (2).
TScriptValue fStringReplace(A& a)
{
    QString s = str(a, 0);
    const QString from = str(a, 1), to = str(a, 2);
    qint64 flags = 0;
    if (a.n > 3) {
        if (a.a[3].isArray())
            for (const TScriptValue& v : a.a[3].arrayData().items)
                flags |= v.toInt();
        else
            flags = a.a[3].toInt();
    }
    if (from.isEmpty())
        return TScriptValue(s);
    const Qt::CaseSensitivity cs = flags & 2 ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (flags & 1)
        return TScriptValue(replaceAll(s, from, to, cs));
    const qsizetype i = s.indexOf(from, 0, cs);
    if (i >= 0)
        s.replace(i, from.size(), to);
    return TScriptValue(s);
}

TScriptValue fFormat(A& a)
{
    std::vector<TScriptValue> args;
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
    if (!TryStrToInt64(s.trimmed(), v))
        convertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return TScriptValue(v);
}
TScriptValue fStrToIntDef(A& a)
{
    qint64 v = 0;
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
    QString s = QString::number(quint64(num(a, 0)), 16).toUpper();
    const qint64 digits = a.n > 1 ? num(a, 1) : 0;
    checkStringLength(digits);
    if (s.size() < digits)
        s = QString(qsizetype(digits - s.size()), u'0') + s;
    return TScriptValue(s);
}
TScriptValue fBoolToStr(A& a)
{
    const bool b = a.a[0].toBool();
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
    a.a[1] = TScriptValue(qint64(y));
    a.a[2] = TScriptValue(qint64(m));
    a.a[3] = TScriptValue(qint64(d));
    return TScriptValue();
}
TScriptValue fDecodeTime(A& a)
{
    int h, m, s, ms;
    DecodeTime(a.a[0].toDateTime(), h, m, s, ms);
    a.a[1] = TScriptValue(qint64(h));
    a.a[2] = TScriptValue(qint64(m));
    a.a[3] = TScriptValue(qint64(s));
    a.a[4] = TScriptValue(qint64(ms));
    return TScriptValue();
}
TScriptValue fIncDay(A& a) { return TScriptValue::dateTime(a.a[0].toDateTime() + (a.n > 1 ? double(num(a, 1)) : 1.0)); }
TScriptValue fIncMonth(A& a)
{
    const TDateTime d = a.a[0].toDateTime();
    int y, m, day;
    DecodeDate(d, y, m, day);
    const qint64 total = qint64(y) * 12 + (m - 1) + (a.n > 1 ? num(a, 1) : 1);
    const int ny = int(total / 12), nm = int(total % 12) + 1;
    if (ny < 1 || ny > 9999)
        convertError(QStringLiteral("Invalid argument to date encode"));
    const int nd = std::min(day, DaysInAMonth(ny, nm));
    return TScriptValue::dateTime(EncodeDate(ny, nm, nd) + (d - std::floor(d)));
}
TScriptValue fDaysBetween(A& a)
{
    return TScriptValue(qint64(std::trunc(std::fabs(a.a[0].toDateTime() - a.a[1].toDateTime()) + 1e-9)));
}
TScriptValue fDayOfWeek(A& a) { return TScriptValue(qint64(DayOfWeek(a.a[0].toDateTime()))); }
TScriptValue fYearOf(A& a)
{
    int y, m, d;
    DecodeDate(a.a[0].toDateTime(), y, m, d);
    return TScriptValue(qint64(y));
}
TScriptValue fMonthOf(A& a)
{
    int y, m, d;
    DecodeDate(a.a[0].toDateTime(), y, m, d);
    return TScriptValue(qint64(m));
}
TScriptValue fDayOf(A& a)
{
    int y, m, d;
    DecodeDate(a.a[0].toDateTime(), y, m, d);
    return TScriptValue(qint64(d));
}

TScriptValue fInc(A& a)
{
    a.a[0] = opAdd(a.a[0], TScriptValue(a.n > 1 ? num(a, 1) : qint64(1)));
    return TScriptValue();
}
TScriptValue fDec(A& a)
{
    a.a[0] = opSub(a.a[0], TScriptValue(a.n > 1 ? num(a, 1) : qint64(1)));
    return TScriptValue();
}
// Include(S, x) / Exclude(S, x): S is a set (an array of members; Empty is the empty set).
TScriptValue fInclude(A& a)
{
    const TScriptValue s = a.a[0].isEmpty() ? TScriptValue::array({}) : a.a[0];
    a.a[0] = setUnion(s, TScriptValue::array({a.a[1]}));
    return TScriptValue();
}
TScriptValue fExclude(A& a)
{
    const TScriptValue s = a.a[0].isEmpty() ? TScriptValue::array({}) : a.a[0];
    a.a[0] = setDifference(s, TScriptValue::array({a.a[1]}));
    return TScriptValue();
}
TScriptValue fOrd(A& a)
{
    const TScriptValue& v = a.a[0];
    if (v.isString()) {
        if (v.rawString().size() != 1)
            convertError(QStringLiteral("Ord needs one character"));
        return TScriptValue(qint64(v.rawString().at(0).unicode()));
    }
    if (v.Kind() == TScriptValueKind::Boolean)
        return TScriptValue(qint64(v.toBool() ? 1 : 0));
    return TScriptValue(v.toInt());
}
// Succ/Pred of an ordinal value: an integer, a character or a Boolean.
TScriptValue stepOrdinal(A& a, int by)
{
    const TScriptValue& v = a.a[0];
    if (v.Kind() == TScriptValueKind::Boolean) {
        if (v.toBool() == (by > 0))
            throw ERangeError(QStringLiteral("Range check error"));
        return TScriptValue(by > 0);
    }
    if (v.isString()) {
        if (v.rawString().size() != 1)
            convertError(QStringLiteral("Ordinal type required"));
        const int c = v.rawString().at(0).unicode() + by;
        if (c < 0 || c > 0xFFFF)
            throw ERangeError(QStringLiteral("Range check error"));
        return TScriptValue(QString(QChar(char16_t(c))));
    }
    if (!v.isInt())
        convertError(QStringLiteral("Ordinal type required"));
    qint64 r;
    if (__builtin_add_overflow(v.rawInt(), qint64(by), &r))
        throw ERangeError(QStringLiteral("Range check error"));
    return TScriptValue(r);
}
TScriptValue fSucc(A& a) { return stepOrdinal(a, 1); }
TScriptValue fPred(A& a) { return stepOrdinal(a, -1); }
TScriptValue fChr(A& a)
{
    const qint64 c = num(a, 0);
    if (c < 0 || c > 0xFFFF)
        convertError(QStringLiteral("Chr out of range (%1)").arg(c));
    return TScriptValue(QString(QChar(char16_t(c))));
}
TScriptValue fRound(A& a) { return TScriptValue(qint64(roundHalfEven(real(a, 0)))); }
TScriptValue fTrunc(A& a)
{
    const double d = real(a, 0);
    if (!(d > -9.2e18 && d < 9.2e18))
        throw EVariantOverflowError(QStringLiteral("Arithmetic overflow"));
    return TScriptValue(qint64(std::trunc(d)));
}
TScriptValue fInt(A& a) { return TScriptValue(std::trunc(real(a, 0))); }
TScriptValue fFrac(A& a)
{
    const double d = real(a, 0);
    return TScriptValue(d - std::trunc(d));
}
TScriptValue fAbs(A& a)
{
    if (a.a[0].isInt())
        return a.a[0].rawInt() == INT64_MIN ? TScriptValue(-double(INT64_MIN))
                                            : TScriptValue(std::llabs(a.a[0].rawInt()));
    return TScriptValue(std::fabs(real(a, 0)));
}
TScriptValue fSqr(A& a) { return opMul(a.a[0], a.a[0]); }
TScriptValue fSqrt(A& a) { return TScriptValue(std::sqrt(real(a, 0))); }
TScriptValue fPower(A& a) { return TScriptValue(std::pow(real(a, 0), real(a, 1))); }
TScriptValue fCeil(A& a) { return TScriptValue(qint64(std::ceil(real(a, 0)))); }
TScriptValue fFloor(A& a) { return TScriptValue(qint64(std::floor(real(a, 0)))); }
TScriptValue fMax(A& a)
{
    bool n = false;
    return compareValues(a.a[0], a.a[1], n) >= 0 ? a.a[0] : a.a[1];
}
TScriptValue fMin(A& a)
{
    bool n = false;
    return compareValues(a.a[0], a.a[1], n) <= 0 ? a.a[0] : a.a[1];
}
TScriptValue fRandom(A& a)
{
    if (a.n == 0)
        return TScriptValue(double(Random(1u << 31)) / double(1u << 31));
    const qint64 r = num(a, 0);
    return TScriptValue(qint64(r <= 0 ? 0 : Random(uint32_t(std::min<qint64>(r, UINT32_MAX)))));
}
TScriptValue fRandomize(A&)
{
    Randomize();
    return TScriptValue();
}

TScriptValue fNull(A&) { return TScriptValue::null(); }
TScriptValue fUnassigned(A&) { return TScriptValue(); }
TScriptValue fVarIsNull(A& a) { return TScriptValue(a.a[0].isNull()); }
TScriptValue fVarIsEmpty(A& a) { return TScriptValue(a.a[0].isEmpty()); }
TScriptValue fVarToStr(A& a) { return TScriptValue(a.a[0].toString()); }
TScriptValue fVarToStrDef(A& a)
{
    return a.a[0].isNull() || a.a[0].isEmpty() ? TScriptValue(str(a, 1)) : TScriptValue(str(a, 0));
}
// The variant type codes of the original runtime.
TScriptValue fVarType(A& a)
{
    switch (a.a[0].Kind()) {
    case TScriptValueKind::Empty: return TScriptValue(qint64(0));
    case TScriptValueKind::Null: return TScriptValue(qint64(1));
    case TScriptValueKind::Integer:
        return TScriptValue(qint64(a.a[0].rawInt() >= INT32_MIN && a.a[0].rawInt() <= INT32_MAX ? 3 : 20));
    case TScriptValueKind::Double: return TScriptValue(qint64(5));
    case TScriptValueKind::Currency: return TScriptValue(qint64(6));
    case TScriptValueKind::DateTime: return TScriptValue(qint64(7));
    case TScriptValueKind::Boolean: return TScriptValue(qint64(11));
    case TScriptValueKind::String: return TScriptValue(qint64(0x102));
    case TScriptValueKind::Object:
    case TScriptValueKind::ClassRef: return TScriptValue(qint64(9));
    case TScriptValueKind::Array: return TScriptValue(qint64(0x200C));
    }
    return TScriptValue(qint64(0));
}
TScriptValue fVarArrayCreate(A& a)
{
    if (!a.a[0].isArray() || a.a[0].arrayData().items.size() != 2)
        convertError(QStringLiteral("VarArrayCreate needs bounds [low, high]"));
    const auto& b = a.a[0].arrayData().items;
    const qint64 lo = b[0].toInt(), hi = b[1].toInt();
    if (hi < lo - 1 || lo < INT_MIN)
        convertError(QStringLiteral("Invalid array bounds"));
    checkArrayLength(hi - lo + 1);
    return TScriptValue::array(std::vector<TScriptValue>(size_t(hi - lo + 1)), int(lo));
}
TScriptValue fVarArrayOf(A& a)
{
    return a.a[0].isArray() ? a.a[0] : TScriptValue::array({a.a[0]});
}
// Of an array or a text; the bounds of ordinal types are known while parsing.
void needBounds(const TScriptValue& v, const char* name)
{
    if (!v.isArray() && !v.isString() && !v.isEmpty())
        convertError(QStringLiteral("%1 needs an array, a text or an ordinal type").arg(QLatin1String(name)));
}
TScriptValue fHigh(A& a)
{
    const TScriptValue& v = a.a[0];
    needBounds(v, "High");
    if (v.isArray())
        return TScriptValue(qint64(v.arrayData().low) + qint64(v.arrayData().items.size()) - 1);
    return TScriptValue(qint64(v.toString().size()));
}
TScriptValue fLow(A& a)
{
    const TScriptValue& v = a.a[0];
    needBounds(v, "Low");
    if (v.isArray())
        return TScriptValue(qint64(v.arrayData().low));
    return TScriptValue(qint64(1));
}
TScriptValue fVarArrayHighBound(A& a) { return fHigh(a); }
TScriptValue fVarArrayLowBound(A& a) { return fLow(a); }
TScriptValue fSetLength(A& a)
{
    const qint64 n = num(a, 1);
    if (n < 0)
        convertError(QStringLiteral("Invalid length %1").arg(n));
    TScriptValue& v = a.a[0];
    if (v.isArray()) {
        checkArrayLength(n);
        v.mutableArray().items.resize(size_t(n));
    } else {
        checkStringLength(n);
        QString s = v.toString();
        s.resize(n, u' ');
        v = TScriptValue(s);
    }
    return TScriptValue();
}
TScriptValue fStringOfChar(A& a)
{
    const qint64 n = num(a, 1);
    checkStringLength(n);
    return TScriptValue(n <= 0 ? QString() : QString(qsizetype(n), a.a[0].toChar()));
}
TScriptValue fAssigned(A& a)
{
    const TScriptValue& v = a.a[0];
    if (v.isObject()) {
        const TObjectRef* ref = v.objectRef();
        return TScriptValue(ref->isNative() ? ref->native && !ref->alive.expired() : ref->object != nullptr);
    }
    return TScriptValue(!(v.isEmpty() || v.isNull()));
}
TScriptValue fFreeAndNil(A& a)
{
    const TScriptValue object = a.a[0];
    a.a[0] = TScriptValue::object(nullptr); // nil first, as the original does
    freeScriptObject(a.engine, object);
    return TScriptValue();
}

TScriptValue fLeftStr(A& a) { return TScriptValue(str(a, 0).left(std::max<qint64>(0, num(a, 1)))); }
TScriptValue fRightStr(A& a) { return TScriptValue(str(a, 0).right(std::max<qint64>(0, num(a, 1)))); }
TScriptValue fMidStr(A& a)
{
    TScriptValue args[3] = {a.a[0], a.a[1], a.a[2]};
    A b{a.engine, a.frame, args, 3};
    return fCopy(b);
}
TScriptValue fDupeString(A& a)
{
    const qint64 n = num(a, 1);
    const QString s = str(a, 0);
    if (n <= 0)
        return TScriptValue(QString());
    qint64 total;
    if (__builtin_mul_overflow(qint64(s.size()), n, &total))
        total = std::numeric_limits<qint64>::max();
    checkStringLength(total);
    return TScriptValue(s.repeated(n));
}
TScriptValue fContainsText(A& a) { return TScriptValue(str(a, 0).contains(str(a, 1), Qt::CaseInsensitive)); }
TScriptValue fContainsStr(A& a) { return TScriptValue(str(a, 0).contains(str(a, 1))); }
TScriptValue fReplaceStr(A& a) { return TScriptValue(replaceAll(str(a, 0), str(a, 1), str(a, 2), Qt::CaseSensitive)); }
TScriptValue fReplaceText(A& a)
{
    return TScriptValue(replaceAll(str(a, 0), str(a, 1), str(a, 2), Qt::CaseInsensitive));
}
TScriptValue fStartsText(A& a) { return TScriptValue(str(a, 1).startsWith(str(a, 0), Qt::CaseInsensitive)); }
TScriptValue fEndsText(A& a) { return TScriptValue(str(a, 1).endsWith(str(a, 0), Qt::CaseInsensitive)); }
TScriptValue fSameText(A& a) { return TScriptValue(str(a, 0).compare(str(a, 1), Qt::CaseInsensitive) == 0); }
TScriptValue fCompareText(A& a) { return TScriptValue(qint64(str(a, 0).compare(str(a, 1), Qt::CaseInsensitive))); }
TScriptValue fCompareStr(A& a) { return TScriptValue(qint64(str(a, 0).compare(str(a, 1)))); }
TScriptValue fReverseString(A& a)
{
    QString s = str(a, 0);
    std::reverse(s.begin(), s.end());
    return TScriptValue(s);
}
TScriptValue fExtractFileName(A& a)
{
    const QString s = str(a, 0);
    const qsizetype i = std::max(s.lastIndexOf(u'/'), std::max(s.lastIndexOf(u'\\'), s.lastIndexOf(u':')));
    return TScriptValue(s.mid(i + 1));
}
TScriptValue fExtractFilePath(A& a)
{
    const QString s = str(a, 0);
    const qsizetype i = std::max(s.lastIndexOf(u'/'), std::max(s.lastIndexOf(u'\\'), s.lastIndexOf(u':')));
    return TScriptValue(s.left(i + 1));
}
TScriptValue fExtractFileExt(A& a)
{
    const QString s = fExtractFileName(a).toString();
    const qsizetype i = s.lastIndexOf(u'.');
    return TScriptValue(i < 0 ? QString() : s.mid(i));
}
TScriptValue fChangeFileExt(A& a)
{
    const QString s = str(a, 0);
    const QString name = fExtractFileName(a).toString();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot < 0 ? s : s.left(s.size() - (name.size() - dot));
    return TScriptValue(base + str(a, 1));
}

QString joined(A& a)
{
    QString line;
    for (int i = 0; i < a.n; ++i)
        line += a.a[i].toString();
    return line;
}
TScriptValue fWriteLn(A& a)
{
    a.engine.Write(joined(a) + u'\n');
    return TScriptValue();
}
TScriptValue fWrite(A& a)
{
    a.engine.Write(joined(a));
    return TScriptValue();
}
TScriptValue fHalt(A& a)
{
    a.engine.Halt();
    throw EHaltSignal{};
}
TScriptValue fAbort(A&) { throw makeScriptException(QStringLiteral("EAbort"), QStringLiteral("Operation aborted")); }
TScriptValue fRaiseLast(A&)
{
    throw EScriptError(QStringLiteral("No exception to re-raise"));
}

const TBuiltin table[] = {
    {"Length", 1, 1, 0, fLength}, {"Copy", 2, 3, 0, fCopy}, {"Pos", 2, 2, 0, fPos},
    {"Delete", 3, 3, 1, fDelete}, {"Insert", 3, 3, 2, fInsert}, {"Trim", 1, 1, 0, fTrim},
    {"TrimLeft", 1, 1, 0, fTrimLeft}, {"TrimRight", 1, 1, 0, fTrimRight}, {"UpperCase", 1, 1, 0, fUpperCase},
    {"LowerCase", 1, 1, 0, fLowerCase}, {"AnsiUpperCase", 1, 1, 0, fAnsiUpperCase},
    {"AnsiLowerCase", 1, 1, 0, fAnsiLowerCase}, {"QuotedStr", 1, 1, 0, fQuotedStr},
    {"StringReplace", 3, 4, 0, fStringReplace}, {"Format", 1, 2, 0, fFormat}, {"IntToStr", 1, 1, 0, fIntToStr},
    {"StrToInt", 1, 1, 0, fStrToInt}, {"StrToIntDef", 2, 2, 0, fStrToIntDef}, {"StrToInt64", 1, 1, 0, fStrToInt},
    {"FloatToStr", 1, 1, 0, fFloatToStr}, {"StrToFloat", 1, 1, 0, fStrToFloat},
    {"StrToFloatDef", 2, 2, 0, fStrToFloatDef}, {"FormatFloat", 2, 2, 0, fFormatFloat},
    {"CurrToStr", 1, 1, 0, fFloatToStr}, {"StrToCurr", 1, 1, 0, fStrToFloat}, {"IntToHex", 1, 2, 0, fIntToHex},
    {"BoolToStr", 1, 2, 0, fBoolToStr}, {"StrToBool", 1, 1, 0, fStrToBool}, {"Now", 0, 0, 0, fNow},
    {"Date", 0, 0, 0, fDate}, {"Time", 0, 0, 0, fTime}, {"DateToStr", 1, 1, 0, fDateToStr},
    {"TimeToStr", 1, 1, 0, fTimeToStr}, {"DateTimeToStr", 1, 1, 0, fDateTimeToStr},
    {"StrToDate", 1, 1, 0, fStrToDate}, {"StrToDateTime", 1, 1, 0, fStrToDateTime},
    {"StrToTime", 1, 1, 0, fStrToTime}, {"FormatDateTime", 2, 2, 0, fFormatDateTime},
    {"EncodeDate", 3, 3, 0, fEncodeDate}, {"EncodeTime", 4, 4, 0, fEncodeTime},
    {"DecodeDate", 4, 4, 0xE, fDecodeDate}, {"DecodeTime", 5, 5, 0x1E, fDecodeTime},
    {"IncDay", 1, 2, 0, fIncDay}, {"IncMonth", 1, 2, 0, fIncMonth}, {"DaysBetween", 2, 2, 0, fDaysBetween},
    {"DayOfWeek", 1, 1, 0, fDayOfWeek}, {"YearOf", 1, 1, 0, fYearOf}, {"MonthOf", 1, 1, 0, fMonthOf},
    {"DayOf", 1, 1, 0, fDayOf}, {"Inc", 1, 2, 1, fInc}, {"Dec", 1, 2, 1, fDec}, {"Ord", 1, 1, 0, fOrd},
    {"Include", 2, 2, 1, fInclude}, {"Exclude", 2, 2, 1, fExclude},
    {"Chr", 1, 1, 0, fChr}, {"Round", 1, 1, 0, fRound}, {"Trunc", 1, 1, 0, fTrunc}, {"Int", 1, 1, 0, fInt},
    {"Frac", 1, 1, 0, fFrac}, {"Abs", 1, 1, 0, fAbs}, {"Sqr", 1, 1, 0, fSqr}, {"Sqrt", 1, 1, 0, fSqrt},
    {"Power", 2, 2, 0, fPower}, {"Ceil", 1, 1, 0, fCeil}, {"Floor", 1, 1, 0, fFloor}, {"Max", 2, 2, 0, fMax},
    {"Min", 2, 2, 0, fMin}, {"Random", 0, 1, 0, fRandom}, {"Randomize", 0, 0, 0, fRandomize},
    {"Null", 0, 0, 0, fNull}, {"Unassigned", 0, 0, 0, fUnassigned}, {"VarIsNull", 1, 1, 0, fVarIsNull},
    {"VarIsEmpty", 1, 1, 0, fVarIsEmpty}, {"VarToStr", 1, 1, 0, fVarToStr}, {"VarToStrDef", 2, 2, 0, fVarToStrDef},
    {"VarType", 1, 1, 0, fVarType}, {"VarArrayCreate", 2, 2, 0, fVarArrayCreate},
    {"VarArrayOf", 1, 1, 0, fVarArrayOf}, {"VarArrayHighBound", 2, 2, 0, fVarArrayHighBound},
    {"VarArrayLowBound", 2, 2, 0, fVarArrayLowBound}, {"High", 1, 1, 0, fHigh}, {"Low", 1, 1, 0, fLow},
    {"Succ", 1, 1, 0, fSucc}, {"Pred", 1, 1, 0, fPred},
    {"SetLength", 2, 2, 1, fSetLength}, {"StringOfChar", 2, 2, 0, fStringOfChar}, {"Assigned", 1, 1, 0, fAssigned},
    {"LeftStr", 2, 2, 0, fLeftStr}, {"RightStr", 2, 2, 0, fRightStr}, {"MidStr", 3, 3, 0, fMidStr},
    {"DupeString", 2, 2, 0, fDupeString}, {"ContainsText", 2, 2, 0, fContainsText},
    {"AnsiContainsText", 2, 2, 0, fContainsText}, {"ContainsStr", 2, 2, 0, fContainsStr},
    {"ReplaceStr", 3, 3, 0, fReplaceStr}, {"AnsiReplaceStr", 3, 3, 0, fReplaceStr},
    {"ReplaceText", 3, 3, 0, fReplaceText}, {"AnsiReplaceText", 3, 3, 0, fReplaceText},
    {"StartsText", 2, 2, 0, fStartsText}, {"EndsText", 2, 2, 0, fEndsText}, {"SameText", 2, 2, 0, fSameText},
    {"CompareText", 2, 2, 0, fCompareText}, {"CompareStr", 2, 2, 0, fCompareStr},
    {"FreeAndNil", 1, 1, 1, fFreeAndNil},
    {"ReverseString", 1, 1, 0, fReverseString}, {"ExtractFileName", 1, 1, 0, fExtractFileName},
    {"ExtractFilePath", 1, 1, 0, fExtractFilePath}, {"ExtractFileExt", 1, 1, 0, fExtractFileExt},
    {"ChangeFileExt", 2, 2, 0, fChangeFileExt}, {"WriteLn", 0, 16, 0, fWriteLn}, {"Write", 0, 16, 0, fWrite},
    {"Halt", 0, 1, 0, fHalt}, {"Abort", 0, 0, 0, fAbort}, {"RaiseLastException", 0, 0, 0, fRaiseLast},
};

// Delphi's Format: %[index:][-][width][.precision]type with d u x e f g n m s.
QString formatOne(QChar type, const TScriptValue& v, int prec, bool hasPrec)
{
    const TFormatSettings& fs = FormatSettings();
    auto fixed = [&](double d, int p, bool thousands) {
        QString s = QString::number(std::fabs(d), 'f', p);
        QString intPart = s.section(u'.', 0, 0), frac = s.section(u'.', 1);
        if (thousands)
            for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
                intPart.insert(i, fs.ThousandSeparator);
        QString r = intPart + (frac.isEmpty() ? QString() : QString(fs.DecimalSeparator) + frac);
        return (d < 0 && r.contains(QRegularExpression(QStringLiteral("[1-9]")))) ? u'-' + r : r;
    };
    switch (type.toLower().unicode()) {
    case 'd':
    case 'u': {
        if (v.Kind() == TScriptValueKind::Double || v.Kind() == TScriptValueKind::Currency)
            throw EConvertError(QStringLiteral("Format '%d' invalid or incompatible with argument"));
        const qint64 n = v.toInt();
        QString s = QString::number(std::llabs(n));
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
        const QString s = fixed(std::fabs(d), hasPrec ? prec : 2, true);
        return d < 0 ? u'-' + fs.CurrencyString + u' ' + s : fs.CurrencyString + u' ' + s;
    }
    case 'e': {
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
        if (hasPrec)
            s = s.left(prec);
        return s;
    }
    default: throw EConvertError(QStringLiteral("Format '%%1' invalid or incompatible with argument").arg(type));
    }
}

} // namespace

QString formatText(const QString& format, const std::vector<TScriptValue>& args)
{
    QString out;
    size_t next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != u'%') {
            out += c;
            continue;
        }
        if (++i >= format.size())
            throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
        if (format.at(i) == u'%') {
            out += u'%';
            continue;
        }
        auto readNum = [&](qint64& n) {
            bool any = false;
            n = 0;
            if (i < format.size() && format.at(i) == u'*') {
                if (next >= args.size())
                    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
                n = args[next++].toInt();
                ++i;
                return true;
            }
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
        if (readNum(n) && i < format.size() && format.at(i) == u':') {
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
            hasPrec = readNum(prec);
        }
        checkStringLength(width);
        checkStringLength(prec);
        if (i >= format.size() || next >= args.size())
            throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
        QString piece = formatOne(format.at(i), args[next++], int(std::max<qint64>(prec, INT_MIN)), hasPrec);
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
    QChar TFormatSettings::*ch;
    QString TFormatSettings::*text;
    QStringList TFormatSettings::*names;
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
        items.resize(size_t(s.namesCount), TScriptValue(QString()));
        return TScriptValue::array(std::move(items), 1);
    }
    return TScriptValue(qint64(fs.TwoDigitYearCenturyWindow));
}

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
        if (!value.isArray() || value.arrayData().items.size() != size_t(s.namesCount))
            convertError(QStringLiteral("%1 needs %2 names").arg(QLatin1String(s.name)).arg(s.namesCount));
        QStringList names;
        for (const TScriptValue& n : value.arrayData().items)
            names << n.toStringStrict();
        fs.*s.names = names;
    } else {
        const qint64 w = value.toInt();
        if (w < 0 || w > 99)
            throw ERangeError(QStringLiteral("Range check error"));
        fs.TwoDigitYearCenturyWindow = int(w);
    }
}

const TBuiltin* findBuiltin(const QString& lowerName)
{
    static const QHash<QString, const TBuiltin*> index = [] {
        QHash<QString, const TBuiltin*> h;
        for (const auto& b : table)
            h.insert(QString::fromLatin1(b.name).toLower(), &b);
        return h;
    }();
    return index.value(lowerName, nullptr);
}

} // namespace zeq::script

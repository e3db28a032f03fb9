// The System unit's routines: texts and arrays by length and position, ordinals, the
// arithmetic every script has, output and Halt.
#include "platform/script/BuiltinUnits.h"

#include "platform/rtl/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zeq::script {

namespace {

using namespace builtins;

// An array gives its element count. Anything else is measured through its text form, so a number
// works too: 123 gives 3.
TScriptValue fLength(A& a)
{
    const TScriptValue& v = a.a[0];
    if (v.isArray())
        return TScriptValue(qint64(v.arrayData().items.size()));
    return TScriptValue(qint64(v.toString().size()));
}

} // namespace

// Copy(s, index, count): index below 1 counts from 1; out-of-range parts are cut.
TScriptValue builtins::fCopy(A& a)
{
    const QString s = str(a, 0);
    qint64 index = num(a, 1);
    // Without a count the whole length stands in for it, and the cut below brings it down to what
    // lies after index.
    qint64 count = a.n > 2 ? num(a, 2) : qint64(s.size());
    if (index < 1)
        index = 1;
    // Past this test index lies within 1 to the text's size, so at least one character remains for
    // the cut below.
    if (index > s.size() || count <= 0)
        return TScriptValue(QString());
    // With a text of 5, index 4 and count 10, 5 - 4 + 1 leaves 2 characters. The subtraction also
    // keeps a huge count from reaching mid.
    count = std::min<qint64>(count, s.size() - index + 1);
    return TScriptValue(s.mid(index - 1, count));
}

namespace {

TScriptValue fPos(A& a)
{
    const QString sub = str(a, 0), s = str(a, 1);
    // Qt finds an empty text at offset 0, which would come out as position 1, so this case answers
    // 0 first.
    if (sub.isEmpty())
        return TScriptValue(qint64(0));
    // The added 1 turns Qt's offsets into script positions and its -1 for a missing text into 0.
    return TScriptValue(qint64(s.indexOf(sub) + 1));
}

TScriptValue fDelete(A& a)
{
    QString s = str(a, 0);
    const qint64 index = num(a, 1), count = num(a, 2);
    // Unlike Copy, an index below 1 is not moved to 1: the text stays as it was. A count reaching
    // past the end is cut to the rest.
    if (index >= 1 && index <= s.size() && count > 0)
        s.remove(index - 1, std::min<qint64>(count, s.size() - index + 1));
    // Routines that change a variable write the result back into their argument slot and return an
    // empty value. The table at the end marks those slots.
    a.a[0] = TScriptValue(s);
    return TScriptValue();
}

TScriptValue fInsert(A& a)
{
    const QString sub = str(a, 0);
    QString s = str(a, 1);
    qint64 index = num(a, 2);
    // A position outside the text goes to the nearer end: with "abc", 0 becomes 1 (in front) and 9
    // becomes 4 (appended).
    index = std::clamp<qint64>(index, 1, s.size() + 1);
    // The joined length is tested before the insertion, so an oversized text is refused before it
    // is built.
    checkStringLength(qint64(s.size()) + sub.size());
    s.insert(index - 1, sub);
    a.a[1] = TScriptValue(s);
    return TScriptValue();
}

TScriptValue fInc(A& a)
{
    // The step is 1 unless given. Going through opAdd gives Inc the same rules for mixed kinds as
    // an addition written in the script.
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
    // A set variable that was not assigned yet is Empty. It becomes an array without members here,
    // because the set operations work on arrays.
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
        // Size counts UTF-16 units, so a character that needs a surrogate pair is refused along
        // with empty and longer texts. "A" gives 65.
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
        // Stepping up from True or down from False has no result. In the two cases left the result
        // equals the direction: Succ(False) is True, Pred(True) is False.
        if (v.toBool() == (by > 0))
            throw ERangeError(QStringLiteral("Valor fora do intervalo permitido"));
        return TScriptValue(by > 0);
    }
    if (v.isString()) {
        if (v.rawString().size() != 1)
            convertError(QStringLiteral("Ordinal type required"));
        // The sum is made in int, so 0xFFFF + 1 and 0 - 1 show up as out of range instead of
        // wrapping to another character.
        const int c = v.rawString().at(0).unicode() + by;
        if (c < 0 || c > 0xFFFF)
            throw ERangeError(QStringLiteral("Valor fora do intervalo permitido"));
        return TScriptValue(QString(QChar(char16_t(c))));
    }
    // Doubles, dates and the remaining kinds are refused instead of being rounded to an integer.
    if (!v.isInt())
        convertError(QStringLiteral("Ordinal type required"));
    qint64 r;
    // Succ of the largest 64-bit integer and Pred of the smallest raise an error instead of
    // wrapping round.
    if (__builtin_add_overflow(v.rawInt(), qint64(by), &r))
        throw ERangeError(QStringLiteral("Valor fora do intervalo permitido"));
    return TScriptValue(r);
}
TScriptValue fSucc(A& a) { return stepOrdinal(a, 1); }
TScriptValue fPred(A& a) { return stepOrdinal(a, -1); }
TScriptValue fChr(A& a)
{
    const qint64 c = num(a, 0);
    // The range is tested on the full 64-bit number, since the cast to char16_t would drop the
    // higher bits.
    if (c < 0 || c > 0xFFFF)
        convertError(QStringLiteral("Chr out of range (%1)").arg(c));
    return TScriptValue(QString(QChar(char16_t(c))));
}
TScriptValue fRound(A& a) { return TScriptValue(qint64(roundHalfEven(real(a, 0)))); }
TScriptValue fTrunc(A& a)
{
    const double d = real(a, 0);
    // Written as a negation so that NaN, for which both comparisons are false, also raises the
    // error. The limits lie just inside the 64-bit range, which keeps the cast below defined.
    if (!(d > -9.2e18 && d < 9.2e18))
        throw EVariantOverflowError(QStringLiteral("Estouro aritmético"));
    return TScriptValue(qint64(std::trunc(d)));
}
// Cuts toward zero like Trunc but stays a real number, so it needs no range test: -2.7 gives -2.0.
TScriptValue fInt(A& a) { return TScriptValue(std::trunc(real(a, 0))); }
TScriptValue fFrac(A& a)
{
    const double d = real(a, 0);
    // The fraction keeps the sign of the number: -2.75 gives -0.75.
    return TScriptValue(d - std::trunc(d));
}
TScriptValue fAbs(A& a)
{
    // Integers stay integers, except the smallest one: its positive counterpart does not fit in 64
    // bits, so it is returned as a double.
    if (a.a[0].isInt())
        return a.a[0].rawInt() == INT64_MIN ? TScriptValue(-double(INT64_MIN))
                                            : TScriptValue(std::llabs(a.a[0].rawInt()));
    return TScriptValue(std::fabs(real(a, 0)));
}
TScriptValue fSqr(A& a) { return opMul(a.a[0], a.a[0]); }
TScriptValue fSqrt(A& a) { return TScriptValue(std::sqrt(real(a, 0))); }
TScriptValue fRandom(A& a)
{
    // Without an argument a draw with bound 2^31 is divided by that same bound, which gives a
    // fraction instead of an integer.
    if (a.n == 0)
        return TScriptValue(double(Random(1u << 31)) / double(1u << 31));
    const qint64 r = num(a, 0);
    // A bound of zero or less gives 0 without a draw, and a larger one is capped to the 32 bits
    // that Random takes.
    return TScriptValue(qint64(r <= 0 ? 0 : Random(uint32_t(std::min<qint64>(r, UINT32_MAX)))));
}
TScriptValue fRandomize(A&)
{
    Randomize();
    return TScriptValue();
}

// Of an array or a text; the bounds of ordinal types are known while parsing.
void needBounds(const TScriptValue& v, const char* name)
{
    // Empty is let through, so High and Low also answer for a variable that was not assigned yet.
    // Numbers, dates and objects are refused.
    if (!v.isArray() && !v.isString() && !v.isEmpty())
        convertError(QStringLiteral("%1 needs an array, a text or an ordinal type").arg(QLatin1String(name)));
}

} // namespace

// For an array the last index follows from its own low bound: low 1 with 3 items gives 3, and low
// 0 with none gives -1, so a loop from Low to High does not run. For a text it is the length, as
// positions count from 1.
TScriptValue builtins::fHigh(A& a)
{
    const TScriptValue& v = a.a[0];
    needBounds(v, "High");
    if (v.isArray())
        return TScriptValue(qint64(v.arrayData().low) + qint64(v.arrayData().items.size()) - 1);
    return TScriptValue(qint64(v.toString().size()));
}

TScriptValue builtins::fLow(A& a)
{
    const TScriptValue& v = a.a[0];
    needBounds(v, "Low");
    if (v.isArray())
        return TScriptValue(qint64(v.arrayData().low));
    return TScriptValue(qint64(1));
}

namespace {

// Changes the argument in place. Added array items are Empty and added characters are spaces;
// shortening drops the tail. The length is tested before either kind grows.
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
        // A native object counts as assigned while its pointer is set and its alive token has not
        // expired, so a reference to a freed object gives False.
        return TScriptValue(ref->isNative() ? ref->native && !ref->alive.expired() : ref->object != nullptr);
    }
    // Zero, False and an empty text are values and count as assigned.
    return TScriptValue(!(v.isEmpty() || v.isNull()));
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
// Two steps are needed: the engine call marks the script as halted, and the throw unwinds the
// routines in progress. The signal carries no error, so the engine ends the run as a success.
TScriptValue fHalt(A& a)
{
    a.engine.Halt();
    throw EHaltSignal{};
}

// Each row holds the script name, the least and most arguments, the written argument and the
// routine. The fourth number is 1 where a.a[0] is written back, 2 where a.a[1] is (Insert), and 0
// where none is. It must follow the routine's code.
const TBuiltin table[] = {
    {"Length", 1, 1, 0, fLength}, {"Copy", 2, 3, 0, fCopy}, {"Pos", 2, 2, 0, fPos}, {"Delete", 3, 3, 1, fDelete},
    {"Insert", 3, 3, 2, fInsert}, {"Inc", 1, 2, 1, fInc}, {"Dec", 1, 2, 1, fDec}, {"Ord", 1, 1, 0, fOrd},
    {"Include", 2, 2, 1, fInclude}, {"Exclude", 2, 2, 1, fExclude},
    {"Chr", 1, 1, 0, fChr}, {"Round", 1, 1, 0, fRound}, {"Trunc", 1, 1, 0, fTrunc}, {"Int", 1, 1, 0, fInt},
    {"Frac", 1, 1, 0, fFrac}, {"Abs", 1, 1, 0, fAbs}, {"Sqr", 1, 1, 0, fSqr}, {"Sqrt", 1, 1, 0, fSqrt},
    {"Random", 0, 1, 0, fRandom}, {"Randomize", 0, 0, 0, fRandomize}, {"High", 1, 1, 0, fHigh},
    {"Low", 1, 1, 0, fLow}, {"Succ", 1, 1, 0, fSucc}, {"Pred", 1, 1, 0, fPred}, {"SetLength", 2, 2, 1, fSetLength},
    {"StringOfChar", 2, 2, 0, fStringOfChar}, {"Assigned", 1, 1, 0, fAssigned}, {"WriteLn", 0, 16, 0, fWriteLn},
    {"Write", 0, 16, 0, fWrite}, {"Halt", 0, 1, 0, fHalt},
};

} // namespace

std::span<const TBuiltin> builtins::systemRoutines() { return table; }

} // namespace zeq::script

// The StrUtils unit's routines: text pieces, repeats, searches and replacements.
#include "platform/script/BuiltinUnits.h"

#include <algorithm>
#include <limits>

namespace zeq::script {

namespace {

using namespace builtins;

// Cuts, repeats, searches and replaces text for scripts, with the table at the end mapping names
// to functions, some of them shared by an Ansi alias. Negative counts are clamped to zero, since
// QString's left() and right() would return the whole text for them.
TScriptValue fLeftStr(A& a) { return TScriptValue(str(a, 0).left(std::max<qint64>(0, num(a, 1)))); }
TScriptValue fRightStr(A& a) { return TScriptValue(str(a, 0).right(std::max<qint64>(0, num(a, 1)))); }
TScriptValue fMidStr(A& a)
{
    TScriptValue args[3] = {a.a[0], a.a[1], a.a[2]};
    // Hands the work to fCopy with an argument block of its own, so both routines follow the same
    // rules on positions and lengths.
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
    // A wrapped product could look small and pass the length check: 4 characters times 2^62 wraps
    // to 0. Saturating to the maximum keeps the request visibly huge.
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
// The piece sought comes first and the text second, the reverse of fContainsText: ('ab', 'ABC') is
// true.
TScriptValue fStartsText(A& a) { return TScriptValue(str(a, 1).startsWith(str(a, 0), Qt::CaseInsensitive)); }
TScriptValue fEndsText(A& a) { return TScriptValue(str(a, 1).endsWith(str(a, 0), Qt::CaseInsensitive)); }
TScriptValue fReverseString(A& a)
{
    QString s = str(a, 0);
    std::reverse(s.begin(), s.end());
    return TScriptValue(s);
}

const TBuiltin table[] = {
    {"LeftStr", 2, 2, 0, fLeftStr}, {"RightStr", 2, 2, 0, fRightStr}, {"MidStr", 3, 3, 0, fMidStr},
    {"DupeString", 2, 2, 0, fDupeString}, {"ContainsText", 2, 2, 0, fContainsText},
    {"AnsiContainsText", 2, 2, 0, fContainsText}, {"ContainsStr", 2, 2, 0, fContainsStr},
    {"ReplaceStr", 3, 3, 0, fReplaceStr}, {"AnsiReplaceStr", 3, 3, 0, fReplaceStr},
    {"ReplaceText", 3, 3, 0, fReplaceText}, {"AnsiReplaceText", 3, 3, 0, fReplaceText},
    {"StartsText", 2, 2, 0, fStartsText}, {"EndsText", 2, 2, 0, fEndsText},
    {"ReverseString", 1, 1, 0, fReverseString},
};

} // namespace

std::span<const TBuiltin> builtins::strUtilsRoutines() { return table; }

} // namespace zeq::script

// The Variants unit's routines: Null and Unassigned, variant tests and types, variant arrays.
#include "platform/script/BuiltinUnits.h"

#include <climits>
#include <cstdint>

namespace zeq::script {

namespace {

using namespace builtins;

TScriptValue fNull(A&) { return TScriptValue::null(); }
// A value built without arguments is of kind Empty, which is distinct from Null: VarIsEmpty
// accepts the first and VarIsNull the second.
TScriptValue fUnassigned(A&) { return TScriptValue(); }
TScriptValue fVarIsNull(A& a) { return TScriptValue(a.a[0].isNull()); }
TScriptValue fVarIsEmpty(A& a) { return TScriptValue(a.a[0].isEmpty()); }
TScriptValue fVarToStr(A& a) { return TScriptValue(a.a[0].toString()); }
TScriptValue fVarToStrDef(A& a)
{
    // Both Null and Empty take the default. An empty text is a value and is returned as it is.
    return a.a[0].isNull() || a.a[0].isEmpty() ? TScriptValue(str(a, 1)) : TScriptValue(str(a, 0));
}
// The variant type codes of the original runtime.
TScriptValue fVarType(A& a)
{
    switch (a.a[0].Kind()) {
    case TScriptValueKind::Empty: return TScriptValue(qint64(0));
    case TScriptValueKind::Null: return TScriptValue(qint64(1));
    case TScriptValueKind::Integer:
        // The code of an integer depends on its size, because scripts hold one 64-bit integer
        // kind: 2000000000 gives 3, and 3000000000, beyond 32 bits, gives 20.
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
    // The bounds come as one array of two items. The kind is tested first, because arrayData is
    // read right after it.
    if (!a.a[0].isArray() || a.a[0].arrayData().items.size() != 2)
        convertError(QStringLiteral("VarArrayCreate needs bounds [low, high]"));
    const auto& b = a.a[0].arrayData().items;
    const qint64 lo = b[0].toInt(), hi = b[1].toInt();
    // A high bound one below the low one is allowed and makes an array without items: [1, 0] has
    // length 0. Anything lower is refused, so the size below cannot be negative.
    if (hi < lo - 1 || lo < INT_MIN)
        convertError(QStringLiteral("Invalid array bounds"));
    checkArrayLength(hi - lo + 1);
    // Bounds [2, 5] give 5 - 2 + 1 = 4 Empty items with the first at index 2.
    return TScriptValue::array(std::vector<TScriptValue>(size_t(hi - lo + 1)), int(lo));
}
TScriptValue fVarArrayOf(A& a)
{
    // An array passes through with its own low bound, while a single value is wrapped as the one
    // item of a new array.
    return a.a[0].isArray() ? a.a[0] : TScriptValue::array({a.a[0]});
}
// Shares High's code, so the low bound of the array counts: one created with [2, 5] gives 5.
TScriptValue fVarArrayHighBound(A& a) { return fHigh(a); }
TScriptValue fVarArrayLowBound(A& a) { return fLow(a); }

// Same layout as the System table. No routine here writes an argument back, hence the zeros in the
// fourth place.
const TBuiltin table[] = {
    {"Null", 0, 0, 0, fNull}, {"Unassigned", 0, 0, 0, fUnassigned}, {"VarIsNull", 1, 1, 0, fVarIsNull},
    {"VarIsEmpty", 1, 1, 0, fVarIsEmpty}, {"VarToStr", 1, 1, 0, fVarToStr}, {"VarToStrDef", 2, 2, 0, fVarToStrDef},
    {"VarType", 1, 1, 0, fVarType}, {"VarArrayCreate", 2, 2, 0, fVarArrayCreate},
    {"VarArrayOf", 1, 1, 0, fVarArrayOf}, {"VarArrayHighBound", 2, 2, 0, fVarArrayHighBound},
    {"VarArrayLowBound", 2, 2, 0, fVarArrayLowBound},
};

} // namespace

std::span<const TBuiltin> builtins::variantsRoutines() { return table; }

} // namespace zeq::script

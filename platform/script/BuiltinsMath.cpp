// The Math unit's routines.
#include "platform/script/BuiltinUnits.h"

#include <cmath>

namespace zeq::script {

namespace {

using namespace builtins;

// Computes powers, integer rounding up and down, and the larger or smaller of two script values.
TScriptValue fPower(A& a) { return TScriptValue(std::pow(real(a, 0), real(a, 1))); }
TScriptValue fCeil(A& a) { return TScriptValue(qint64(std::ceil(real(a, 0)))); }
TScriptValue fFloor(A& a) { return TScriptValue(qint64(std::floor(real(a, 0)))); }
TScriptValue fMax(A& a)
{
    bool n = false;
    // Returns the chosen argument itself, not a converted number, so its kind is kept. On a tie
    // the first argument wins, here and in fMin.
    return compareValues(a.a[0], a.a[1], n) >= 0 ? a.a[0] : a.a[1];
}
TScriptValue fMin(A& a)
{
    bool n = false;
    return compareValues(a.a[0], a.a[1], n) <= 0 ? a.a[0] : a.a[1];
}

const TBuiltin table[] = {
    {"Power", 2, 2, 0, fPower}, {"Ceil", 1, 1, 0, fCeil}, {"Floor", 1, 1, 0, fFloor}, {"Max", 2, 2, 0, fMax},
    {"Min", 2, 2, 0, fMin},
};

} // namespace

std::span<const TBuiltin> builtins::mathRoutines() { return table; }

} // namespace zeq::script

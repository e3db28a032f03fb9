// The DateUtils unit's routines: day steps, day counts and the parts of a date.
#include "platform/script/BuiltinUnits.h"

#include "platform/rtl/DateTime.h"

#include <cmath>

namespace zeq::script {

namespace {

using namespace builtins;

// Does day arithmetic on date values held as a number of days, with the time of day as the
// fraction, and splits out year, month and day through DecodeDate.
TScriptValue fIncDay(A& a) { return TScriptValue::dateTime(a.a[0].toDateTime() + (a.n > 1 ? double(num(a, 1)) : 1.0)); }
TScriptValue fDaysBetween(A& a)
{
    // Counts whole elapsed days in either order, so 1.75 days apart gives 1. The small addition
    // stops a difference such as 2.9999999999, left by floating-point subtraction, from dropping
    // to 2.
    return TScriptValue(qint64(std::trunc(std::fabs(a.a[0].toDateTime() - a.a[1].toDateTime()) + 1e-9)));
}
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

const TBuiltin table[] = {
    {"IncDay", 1, 2, 0, fIncDay}, {"DaysBetween", 2, 2, 0, fDaysBetween}, {"YearOf", 1, 1, 0, fYearOf},
    {"MonthOf", 1, 1, 0, fMonthOf}, {"DayOf", 1, 1, 0, fDayOf},
};

} // namespace

std::span<const TBuiltin> builtins::dateUtilsRoutines() { return table; }

} // namespace zeq::script

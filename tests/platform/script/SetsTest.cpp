// Sets written as arrays: constructors, ranges, membership.
#include "ScriptRunner.h"

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Each row runs a whole script in a fresh engine and compares everything it wrote, so one row can
// check a hit and a miss: in_range asks for 5 and 10 in [1..9] and must read "True False".
const ScriptCase cases[] = {
    {"in_list", "begin WriteLn(2 in [1, 2, 3], ' ', 5 in [1, 2, 3]); end.", "True False"},
    {"in_range", "begin WriteLn(5 in [1..9], ' ', 10 in [1..9]); end.", "True False"},
    {"chars_in_ranges", "var c: string; begin c := 'q'; WriteLn(c in ['a'..'z'], ' ', c in ['0'..'9']); end.", "True False"},
    {"strings_in_lists", "begin WriteLn('b' in ['a', 'b']); end.", "True"},
    {"empty_set", "begin WriteLn(1 in []); end.", "False"},
    {"open_array_argument", "begin WriteLn(Format('%d-%s', [7, 'x'])); end.", "7-x"},
    {"set_variable", "var s: Variant; begin s := [1, 3, 5]; WriteLn(3 in s, Length(s)); end.", "True3"},
};

ZEQ_SCRIPT_TABLE(Sets, cases);

} // namespace

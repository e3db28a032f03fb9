// var parameters of script routines and of runtime routines.
#include "ScriptRunner.h"

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Each row gives a name, a script and the text its run must write, without the line end of the
// last WriteLn. The scripts write through a reference and then print the caller's variable, so a
// lost or misdirected write shows up in the output. In the nested case s goes from '-' to '-i' in
// Inner and to '-io' in Outer, so the reference must reach the global through two calls. P(a[1])
// must change the middle element alone, giving 090, and P(3) must still run although its write has
// nowhere to go.
const ScriptCase cases[] = {
    {"var_param_changes_caller_local", "procedure P(var x: Integer); begin x := x + 1; end; var v: Integer; begin v := 1; P(v); WriteLn(v); end.", "2"},
    {"value_param_does_not", "procedure P(x: Integer); begin x := 5; end; var v: Integer; begin v := 1; P(v); WriteLn(v); end.", "1"},
    {"var_param_into_array_element", "procedure P(var x: Integer); begin x := 9; end; var a: array[0..2] of Integer; begin P(a[1]); WriteLn(a[0], a[1], a[2]); end.", "090"},
    {"var_param_through_var_param", "procedure Inner(var x: string); begin x := x + 'i'; end;\n"
                                    "procedure Outer(var y: string); begin Inner(y); y := y + 'o'; end;\n"
                                    "var s: string; begin s := '-'; Outer(s); WriteLn(s); end.", "-io"},
    {"var_param_with_non_lvalue_is_dropped", "procedure P(var x: Integer); begin x := 9; end; begin P(3); WriteLn('ok'); end.", "ok"},
    {"inc_dec_on_locals_and_elements", "var i: Integer; a: array[1..1] of Integer; begin i := 1; Inc(i); Inc(i, 5); Dec(i); a[1] := 3; Inc(a[1]); WriteLn(i, ' ', a[1]); end.", "6 4"},
    {"decode_date_writes_three_values", "var y, m, d: Integer; begin DecodeDate(EncodeDate(2024, 2, 29), y, m, d); WriteLn(y, '-', m, '-', d); end.", "2024-2-29"},
    {"string_char_through_var_param", "procedure P(var c: string); begin c := 'Z'; end; var s: string; begin s := 'abc'; P(s); WriteLn(s); end.", "Z"},
    {"out_param", "procedure P(out r: Integer); begin r := 42; end; var v: Integer; begin P(v); WriteLn(v); end.", "42"},
};

ZEQ_SCRIPT_TABLE(ByReference, cases);

} // namespace

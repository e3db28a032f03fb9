// Statements: if, case, loops, jumps, routines.
#include "ScriptRunner.h"

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Each row runs a small program whose output shows which statements ran and in what order. Loops
// print their counter: the for loop to n still stops at 3 after its body sets n to 10, step 4
// gives 1, 5, 9 because 13 is past the bound, and repeat tests after its body, so i goes 2, 4, 6.
// Exit(1) both sets the result and leaves, so F(5) and F(-5) print as 1-1. In the locals case the
// inner calls set their own t to 2, 1 and 0, and the outer t must still be 3.
const ScriptCase cases[] = {
    {"if_else", "var i: Integer; begin i := 3; if i > 2 then WriteLn('big') else WriteLn('small'); end.", "big"},
    {"case_ordinals_ranges_lists", "var i: Integer; begin for i := 1 to 6 do case i of 1: Write('a'); 2, 3: Write('b'); 4..5: Write('c'); else Write('z'); end; WriteLn(''); end.",
     "abbccz"},
    {"case_on_strings", "var s: string; begin s := 'dois'; case s of 'um': WriteLn(1); 'dois': WriteLn(2); end; end.", "2"},
    {"for_bounds_evaluated_once", "var i, n: Integer; begin n := 3; for i := 1 to n do begin n := 10; Write(i); end; WriteLn(''); end.", "123"},
    {"for_downto", "var i: Integer; begin for i := 3 downto 1 do Write(i); WriteLn(''); end.", "321"},
    {"for_empty_range", "var i: Integer; begin for i := 3 to 1 do Write(i); WriteLn('none'); end.", "none"},
    {"for_step", "var i: Integer; begin for i := 1 to 10 step 4 do Write(i, ' '); WriteLn(''); end.", "1 5 9 "},
    {"while_and_break", "var i: Integer; begin i := 0; while True do begin Inc(i); if i = 4 then Break; end; WriteLn(i); end.", "4"},
    {"continue_skips", "var i: Integer; begin for i := 1 to 5 do begin if i mod 2 = 0 then Continue; Write(i); end; WriteLn(''); end.", "135"},
    {"repeat_until", "var i: Integer; begin i := 0; repeat Inc(i, 2); until i >= 5; WriteLn(i); end.", "6"},
    {"exit_leaves_routine", "procedure P; begin Write('a'); Exit; Write('b'); end; begin P; WriteLn('c'); end.", "ac"},
    {"exit_with_value", "function F(x: Integer): Integer; begin if x > 0 then Exit(1); Result := -1; end; begin WriteLn(F(5), F(-5)); end.", "1-1"},
    {"function_name_assignment", "function F: string; begin F := 'named'; end; begin WriteLn(F); end.", "named"},
    {"recursion", "function Fact(n: Integer): Integer; begin if n <= 1 then Result := 1 else Result := n * Fact(n - 1); end; begin WriteLn(Fact(10)); end.", "3628800"},
    {"call_before_declaration", "procedure A; begin B; end; procedure B; begin WriteLn('b'); end; begin A; end.", "b"},
    {"default_parameters", "function F(a: Integer; b: Integer = 10; c: string = 'x'): string; begin Result := IntToStr(a + b) + c; end;\n"
                           "begin WriteLn(F(1), ' ', F(1, 2), ' ', F(1, 2, 'y')); end.", "11x 3x 3y"},
    {"wrong_argument_count", "procedure P(a: Integer); begin end; begin P(1, 2); end.", "error: Wrong number of arguments for 'P'"},
    {"locals_are_per_call", "function F(n: Integer): Integer; var t: Integer; begin t := n; if n > 0 then F(n - 1); Result := t; end; begin WriteLn(F(3)); end.", "3"},
    {"deep_recursion_is_an_error", "procedure P; begin P; end; begin P; end.", "error: Estouro de pilha"},
    {"calls_without_parentheses", "procedure Hello; begin WriteLn('hi'); end; begin Hello; end.", "hi"},
    {"halt_ends_the_run", "begin Write('a'); Halt; WriteLn('b'); end.", "a"},
    {"arrays_with_bounds", "var a: array[1..3] of Integer; i: Integer; begin for i := 1 to 3 do a[i] := i * i; WriteLn(a[1] + a[2] + a[3], ' ', Low(a), High(a)); end.", "14 13"},
    {"array_index_checked", "var a: array[1..3] of Integer; begin a[4] := 1; end.", "error: Índice do vetor fora do intervalo (4)"},
    {"two_dimensional_arrays", "var m: array[0..1, 0..1] of Integer; begin m[1, 0] := 5; m[0][1] := 2; WriteLn(m[1, 0] + m[0, 1]); end.", "7"},
    {"arrays_copy_on_assignment", "var a, b: array[0..1] of Integer; begin a[0] := 1; b := a; b[0] := 2; WriteLn(a[0], b[0]); end.", "12"},
};

// An expected text that starts with "error: " is a run that failed with that message, so endless
// recursion has to end as a script error and not take the test process down. The index error names
// the index used, here 4 for bounds 1..3. Bounds are part of the array: the squares sum to 14,
// then Low and High print 1 and 3. Assigning an array copies its elements, so changing b[0] leaves
// a[0] at 1.
ZEQ_SCRIPT_TABLE(ControlFlow, cases);

} // namespace

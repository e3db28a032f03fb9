// Expressions and the variant rules of mixed operands.
#include "ScriptRunner.h"

#include "platform/rtl/FormatSettings.h"

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Each row prints the value of an expression, which also shows the type it ended up with. Text
// that reads as a number joins arithmetic, so '1' + 2 is 3, but two texts are concatenated, so '1'
// + '2' is 12. Null spreads through arithmetic and equals only Null. Integer division cuts towards
// zero: -7 div 2 is -3 and -7 mod 3 is -1. Round takes a half to the even neighbour, so 2.5, 3.5,
// -2.5 and 2.6 print as 2, 4, -2 and 3, joined to 24-23. The result of / is real, yet 4 / 2 prints
// as plain 2.
const ScriptCase expressionCases[] = {
    {"numeric_text_joins_arithmetic", "var v: Variant; begin v := '1'; WriteLn(v + 2); end.", "3"},
    {"text_plus_text_concatenates", "begin WriteLn('1' + '2'); end.", "12"},
    {"non_numeric_text_plus_number_raises", "begin WriteLn('a' + 1); end.",
     "error: Não foi possível converter o texto \"a\" em número"},
    {"null_propagates_through_arithmetic", "var v: Variant; begin v := Null + 1; WriteLn(VarIsNull(v)); end.", "True"},
    {"null_equals_nothing_but_null", "begin WriteLn(Null = 1, ' ', Null <> 1, ' ', Null = Null); end.",
     "False True True"},
    {"slash_is_always_real", "begin WriteLn(7 / 2); WriteLn(4 / 2); end.", "3,5\n2"},
    {"div_and_mod_truncate", "begin WriteLn(7 div 2, ' ', -7 div 2, ' ', 7 mod 3, ' ', -7 mod 3); end.", "3 -3 1 -1"},
    {"div_by_zero_raises", "var z: Integer; begin z := 0; WriteLn(1 div z); end.", "error: Divisão por zero"},
    {"real_division_by_zero_raises", "var z: Integer; begin z := 0; WriteLn(1 / z); end.",
     "error: Divisão por zero"},
    {"round_is_bankers", "begin WriteLn(Round(2.5), Round(3.5), Round(-2.5), Round(2.6)); end.", "24-23"},
    {"trunc_int_frac", "begin WriteLn(Trunc(-2.7), ' ', Int(2.7), ' ', Frac(2.5)); end.", "-2 2 0,5"},
    {"precedence", "begin WriteLn(2 + 3 * 4, ' ', (2 + 3) * 4, ' ', 2 * 3 mod 4, ' ', -2 * -3); end.", "14 20 2 6"},
    {"power_operator", "begin WriteLn(2 ^ 10); end.", "1024"},
    {"boolean_is_minus_one_as_integer", "var b: Variant; begin b := True; WriteLn(b + 0); end.", "-1"},
    {"and_or_on_integers_are_bitwise", "begin WriteLn(12 and 10, ' ', 12 or 3, ' ', 6 xor 3, ' ', 1 shl 4, ' ', 256 shr 4); end.",
     "8 15 5 16 16"},
    {"not_on_integer_is_bitwise", "begin WriteLn(not 0); end.", "-1"},
    {"integer_overflow_widens", "var i: Integer; begin i := 9223372036854775807; i := i + 1; WriteLn(i > 0); end.", "True"},
    {"unassigned_reads_as_zero_and_empty", "var v: Variant; begin WriteLn(v + 1, '[', v, ']'); end.", "1[]"},
    {"float_to_text_uses_the_decimal_comma", "begin WriteLn(FloatToStr(1.5)); WriteLn(1.25); end.", "1,5\n1,25"},
    {"text_to_float_uses_the_decimal_comma", "begin WriteLn(StrToFloat('2,5') * 2); end.", "5"},
    {"text_compare_is_case_sensitive", "begin WriteLn('a' = 'A', ' ', 'a' < 'b', ' ', SameText('a', 'A')); end.",
     "False True True"},
    {"numeric_text_compares_with_numbers", "begin WriteLn('10' = 10, ' ', '9' < 10); end.", "True True"},
    {"short_circuit_and", "function Boom: Boolean; begin raise Exception.Create('evaluated'); end;\n"
                          "begin if False and Boom then WriteLn('x'); WriteLn('skipped'); end.", "skipped"},
    {"short_circuit_or", "function Boom: Boolean; begin raise Exception.Create('evaluated'); end;\n"
                         "begin if True or Boom then WriteLn('taken'); end.", "taken"},
    {"names_are_case_insensitive", "VAR Total: integer; BEGIN total := 2; TOTAL := Total * 3; writeln(tOtAl); END.", "6"},
    {"hex_and_char_literals", "begin WriteLn($FF, ' ', Ord(#65), ' ', #72#105, ' ', Length(#13#10)); end.", "255 65 Hi 2"},
    {"quote_doubling_in_literals", "begin WriteLn('it''s'); end.", "it's"},
    {"typed_variables_start_at_zero", "var i: Integer; s: string; b: Boolean; d: Double;\n"
                                      "begin WriteLn(i, '[', s, ']', b, d); end.", "0[]False0"},
    {"constants", "const N = 3; Msg = 'n=';\nbegin WriteLn(Msg, N * 2); end.", "n=6"},
    {"bare_statements_without_main_block", "WriteLn('bare');", "bare"},
    {"vartype_codes", "var v: Variant; begin WriteLn(VarType(v), ' ', VarType(Null), ' ', VarType(1), ' ', VarType('a')); end.",
     "0 1 3 258"},
    {"integer_conversion_rounds", "begin WriteLn(StrToInt('12') + 1, ' ', IntToStr(Round(1.5))); end.", "13 2"},
    {"max_min_abs_sqr", "begin WriteLn(Max(3, 7), Min(3, 7), Abs(-4), Sqr(5)); end.", "73425"},
};

// Several rows depend on rules that are easy to upset. Adding 1 to the largest 64-bit integer must
// widen the value and not wrap to a negative one, even in a variable declared Integer. True counts
// as -1 in arithmetic, which fits not 0 being -1. The operators *, div and mod share one level and
// go from left to right, so 2 * 3 mod 4 is 6 mod 4 = 2. Boom raises if it is called at all, so the
// short-circuit rows fail unless the right operand is left alone.
ZEQ_SCRIPT_TABLE(Expressions, expressionCases);

} // namespace

// Text routines and 1-based string indexing.
#include "ScriptRunner.h"

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Runs one small script per row, each in its own engine, and compares the text it wrote with the
// expected text. Results written in one call stand back to back: in pos_is_one_based the three
// answers 3, 0 and 0 read as 300. Brackets around a result show which blanks were kept or trimmed.
// A script that raises gives an error line instead, so the wording of the message is checked as
// well.
const ScriptCase cases[] = {
    {"index_from_one", "var s: string; begin s := 'abc'; WriteLn(s[1], s[3]); end.", "ac"},
    {"index_out_of_range_raises", "var s: string; begin s := 'abc'; WriteLn(s[4]); end.", "error: Posição do texto fora do intervalo (4)"},
    {"index_assignment", "var s: string; begin s := 'abc'; s[2] := 'X'; WriteLn(s); end.", "aXc"},
    {"copy_index_zero_counts_from_one", "begin WriteLn(Copy('abc', 0, 2)); end.", "ab"},
    {"copy_past_the_end", "begin WriteLn('[', Copy('abc', 3, 10), '][', Copy('abc', 5, 1), ']'); end.", "[c][]"},
    {"copy_without_count", "begin WriteLn(Copy('abcdef', 3)); end.", "cdef"},
    {"pos_is_one_based", "begin WriteLn(Pos('c', 'abc'), Pos('x', 'abc'), Pos('', 'abc')); end.", "300"},
    {"delete_and_insert", "var s: string; begin s := 'abcdef'; Delete(s, 2, 3); Insert('XY', s, 2); WriteLn(s); end.", "aXYef"},
    {"length", "begin WriteLn(Length(''), Length('ação')); end.", "04"},
    {"trim_family", "begin WriteLn('[', Trim('  a  '), '][', TrimLeft('  a '), '][', TrimRight(' a  '), ']'); end.", "[a][a ][ a]"},
    {"uppercase_touches_ascii_only", "begin WriteLn(UpperCase('ação'), ' ', AnsiUpperCase('ação')); end.", "AçãO AÇÃO"},
    {"quotedstr_doubles_quotes", "begin WriteLn(QuotedStr('it''s')); end.", "'it''s'"},
    {"string_replace_flags", "begin WriteLn(StringReplace('aAaA', 'a', 'x', [])); WriteLn(StringReplace('aAaA', 'a', 'x', [1]));"
                             " WriteLn(StringReplace('aAaA', 'a', 'x', [1, 2])); end.", "xAaA\nxAxA\nxxxx"},
    {"appends_in_a_loop", "var s: string; i: Integer; begin for i := 1 to 5 do s := s + IntToStr(i); WriteLn(s); end.", "12345"},
    {"chr_ord", "begin WriteLn(Chr(65), Ord('B')); end.", "A66"},
    {"string_of_char_and_dupe", "begin WriteLn(StringOfChar('-', 3), DupeString('ab', 2)); end.", "---abab"},
    {"left_right_mid", "begin WriteLn(LeftStr('abcdef', 2), RightStr('abcdef', 2), MidStr('abcdef', 3, 2)); end.", "abefcd"},
    {"file_name_parts", "begin WriteLn(ExtractFileName('c:\\dir\\f.txt'), ' ', ExtractFilePath('/a/b.c'), ' ', ChangeFileExt('x/y.txt', '.csv')); end.",
     "f.txt /a/ x/y.csv"},
    {"int_to_hex_pads", "begin WriteLn(IntToHex(255, 4)); end.", "00FF"},
    {"str_to_int_rejects_text", "begin WriteLn(StrToInt('12a')); end.", "error: '12a' não é um número inteiro válido"},
    {"str_to_int_def", "begin WriteLn(StrToIntDef('x', 7)); end.", "7"},
    {"bool_to_str", "begin WriteLn(BoolToStr(True), ' ', BoolToStr(True, True)); end.", "-1 True"},
};

// The row's name becomes the last part of the test's name. It must therefore be unique within the
// table and hold only letters, digits and underscores, or googletest refuses to register the
// suite. A new case needs only a new row.
ZEQ_SCRIPT_TABLE(Strings, cases);

} // namespace

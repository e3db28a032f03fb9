// The language of stored screen scripts: nested routines, bounds of types and arrays, Succ/Pred,
// the format settings as variables, and texts converted to dates.
#include "ScriptRunner.h"

#include "platform/rtl/FormatSettings.h"

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// The line breaks inside the sources matter where a compile error is expected, since the position
// is part of the text compared. For a constant that is not constant, the position is that of the
// token after the expression: in constant_from_a_local the n stands at column 40 and the error at
// 41, the semicolon.
const ScriptCase nestedRoutines[] = {
    {"reads_and_writes_outer_locals",
     "procedure Outer; var n: Integer;\n"
     "  procedure Bump; begin n := n + 10; end;\n"
     "begin n := 1; Bump; Bump; WriteLn(n); end;\n"
     "begin Outer; end.", "21"},
    {"outer_value_parameter",
     "function Twice(x: Integer): Integer;\n"
     "  function Get: Integer; begin Result := x * 2; end;\n"
     "begin Result := Get; end;\n"
     "begin WriteLn(Twice(21)); end.", "42"},
    {"outer_var_parameter_reaches_the_caller",
     "procedure Fill(var s: string);\n"
     "  procedure Add(const t: string); begin s := s + t; end;\n"
     "begin Add('a'); Add('b'); end;\n"
     "var x: string;\n"
     "begin x := '>'; Fill(x); WriteLn(x); end.", ">ab"},
    {"outer_var_parameter_passed_on_by_reference",
     "procedure Twice(var v: Integer); begin v := v * 2; end;\n"
     "procedure Outer(var n: Integer);\n"
     "  procedure Inner; begin Twice(n); end;\n"
     "begin Inner; end;\n"
     "var x: Integer;\n"
     "begin x := 4; Outer(x); WriteLn(x); end.", "8"},
    {"unsatisfied_nested_forward",
     "procedure Outer;\n  procedure Later; forward;\nbegin end;\nbegin end.",
     "compile error 2:3: Unsatisfied forward declaration 'Later'"},
    {"constant_from_an_outer_local",
     "procedure Outer; var n: Integer;\n  procedure Inner; const K = n; begin end;\nbegin end;\nbegin end.",
     "compile error 2:31: Constant expression expected"},
    {"constant_from_a_local",
     "procedure P; var n: Integer; const K = n; begin end;\nbegin end.",
     "compile error 1:41: Constant expression expected"},
    {"outer_local_passed_by_reference",
     "procedure Outer; var n: Integer;\n"
     "  procedure Inner; begin Inc(n, 5); end;\n"
     "begin n := 2; Inner; WriteLn(n); end;\n"
     "begin Outer; end.", "7"},
    {"two_levels_and_a_sibling",
     "procedure A; var a1: Integer;\n"
     "  procedure B; var b1: Integer;\n"
     "    procedure C; begin a1 := a1 + b1; end;\n"
     "  begin b1 := 3; C; end;\n"
     "  procedure D; begin B; B; end;\n"
     "begin a1 := 1; D; WriteLn(a1); end;\n"
     "begin A; end.", "7"},
    {"each_activation_of_a_recursive_outer",
     "function Depth(n: Integer): string;\n"
     "  function Mine: string; begin Result := IntToStr(n); end;\n"
     "begin if n = 0 then Result := '' else Result := Mine + Depth(n - 1) + Mine; end;\n"
     "begin WriteLn(Depth(3)); end.", "321123"},
    {"recursive_nested",
     "function Sum(n: Integer): Integer; var acc: Integer;\n"
     "  procedure Go(k: Integer); begin if k > 0 then begin acc := acc + k; Go(k - 1); end; end;\n"
     "begin acc := 0; Go(n); Result := acc; end;\n"
     "begin WriteLn(Sum(4)); end.", "10"},
    {"nested_procedure_sets_the_outer_result",
     "function F: Integer;\n"
     "  procedure SetIt; begin Result := 5; F := Result + 1; end;\n"
     "begin SetIt; end;\n"
     "begin WriteLn(F); end.", "6"},
    {"own_names_shadow_the_outer",
     "procedure Outer; var n: Integer;\n"
     "  procedure Inner; var n: Integer; begin n := 99; end;\n"
     "begin n := 1; Inner; WriteLn(n); end;\n"
     "begin Outer; end.", "1"},
    {"nested_forward",
     "procedure Outer;\n"
     "  procedure Second; forward;\n"
     "  procedure First; begin Write('1'); Second; end;\n"
     "  procedure Second; begin WriteLn('2'); end;\n"
     "begin First; end;\n"
     "begin Outer; end.", "12"},
    {"nested_name_not_seen_outside",
     "procedure Outer;\n  procedure Inner; begin end;\nbegin Inner; end;\n"
     "begin Inner; end.", "compile error 4:7: Unknown identifier 'Inner'"},
    {"global_routine_of_the_same_name_kept",
     "procedure P; begin WriteLn('global'); end;\n"
     "procedure Outer;\n  procedure P; begin WriteLn('nested'); end;\nbegin P; end;\n"
     "begin Outer; P; end.", "nested\nglobal"},
    {"outer_loop_variable",
     "procedure Outer; var i: Integer; s: string;\n"
     "  procedure Put; begin s := s + IntToStr(i); end;\n"
     "begin for i := 1 to 3 do Put; WriteLn(s); end;\n"
     "begin Outer; end.", "123"},
    {"nested_in_main_program_routine_exception_variable",
     "procedure Outer; var m: string;\n"
     "  procedure Fail; begin raise Exception.Create('x'); end;\n"
     "begin try Fail; except on E: Exception do m := E.Message; end; WriteLn(m); end;\n"
     "begin Outer; end.", "x"},
};
// A nested routine must work on the variables of the activation that called it. Depth(3) shows
// this: each level puts its own n on both sides of the deeper result, 3 2 1 and then 1 2 3. In
// two_levels_and_a_sibling, a1 starts at 1 and B runs twice, adding 3 each time, hence 7. In
// nested_procedure_sets_the_outer_result, F on the left of an assignment means the result of the
// enclosing function, so 5 + 1 gives 6.
ZEQ_SCRIPT_TABLE(NestedRoutines, nestedRoutines);

// Low and High go by the declared type where it is ordinal, so High(b) is 255 although b was never
// assigned. For arrays and texts they go by the value: an empty dynamic array gives -1, and an
// empty string 0 because its characters count from 1. A Variant has no ordinal type to fall back
// on, so one holding 5 is an error at run time.
const ScriptCase bounds[] = {
    {"integer_types",
     "begin WriteLn(Low(Integer), ' ', High(Integer), ' ', High(Byte), ' ', Low(ShortInt), ' ', High(Word), ' ',"
     " Low(SmallInt), ' ', High(Cardinal), ' ', High(Int64)); end.",
     "-2147483648 2147483647 255 -128 65535 -32768 4294967295 9223372036854775807"},
    {"char_and_boolean", "begin WriteLn(Ord(Low(Char)), ' ', Ord(High(Char)), ' ', High(Boolean), ' ', Low(Boolean)); end.",
     "0 65535 True False"},
    {"enumeration", "type TCor = (corAzul, corVerde, corVermelho);\nbegin WriteLn(Ord(Low(TCor)), ' ', Ord(High(TCor)), ' ', corVerde); end.",
     "0 2 1"},
    {"enumeration_loop", "type TDia = (Seg, Ter, Qua);\nvar d: Integer;\nbegin for d := Low(TDia) to High(TDia) do Write(d); WriteLn; end.",
     "012"},
    {"subranges", "type TDigito = 0..9; TLetra = 'a'..'f';\nbegin WriteLn(High(TDigito), ' ', Low(TLetra), High(TLetra)); end.",
     "9 af"},
    {"enumeration_subrange", "type TCor = (a, b, c, d); TMeio = b..c;\nbegin WriteLn(Low(TMeio), High(TMeio)); end.", "12"},
    {"variable_of_an_ordinal_type", "var b: Byte; w: Word; c: Char;\nbegin WriteLn(High(b), ' ', High(w), ' ', Ord(High(c))); end.",
     "255 65535 65535"},
    {"parameter_of_an_ordinal_type", "procedure P(x: SmallInt); begin WriteLn(Low(x)); end;\nbegin P(1); end.", "-32768"},
    {"local_type_section", "procedure P;\ntype TN = 1..3;\nbegin WriteLn(High(TN)); end;\nbegin P; end.", "3"},
    {"static_array", "var a: array[5..9] of Integer;\nbegin WriteLn(Low(a), ' ', High(a), ' ', Length(a)); end.", "5 9 5"},
    {"static_array_type", "type TArr = array[1..12] of string;\nvar a: TArr;\nbegin WriteLn(High(TArr), ' ', High(a)); end.", "12 12"},
    {"second_dimension", "var m: array[0..2, 1..4] of Integer;\nbegin WriteLn(High(m), ' ', Low(m[0]), ' ', High(m[0])); end.", "2 1 4"},
    {"dynamic_array", "var a: array of Integer;\nbegin WriteLn(High(a)); SetLength(a, 3); WriteLn(Low(a), ' ', High(a)); end.",
     "-1\n0 2"},
    {"string", "var s: string;\nbegin WriteLn(High(s)); s := 'abc'; WriteLn(Low(s), ' ', High(s)); end.", "0\n1 3"},
    {"variant_holding_a_number", "var v: Variant;\nbegin v := 5; WriteLn(High(v)); end.",
     "error: High needs an array, a text or an ordinal type"},
    {"a_variable_shadows_a_type_name", "var Byte: string;\nbegin Byte := 'abcd'; WriteLn(High(Byte)); end.", "4"},
    {"enumeration_names_redeclared", "var a: Integer;\ntype T = (a, b);\nbegin end.",
     "compile error 2:11: Identifier redeclared: 'a'"},
    {"bad_subrange", "type T = 5..1;\nbegin end.", "compile error 1:14: Low bound exceeds high bound"},
};
ZEQ_SCRIPT_TABLE(Bounds, bounds);

// At either end of a type the result is a range error and never wraps round: Succ(True), Pred(#0)
// and Succ(High(Int64)) all fail. A text counts as ordinal when it is a single character, so 'a'
// is accepted and 'ab' is not.
const ScriptCase succPred[] = {
    {"integers", "begin WriteLn(Succ(1), ' ', Pred(1), ' ', Succ(-1)); end.", "2 0 0"},
    {"chars", "begin WriteLn(Succ('a'), Pred('b'), Succ(#0) = #1); end.", "baTrue"},
    {"booleans", "begin WriteLn(Succ(False), ' ', Pred(True)); end.", "True False"},
    {"enumeration_values", "type T = (x, y, z);\nbegin WriteLn(Succ(x) = y, ' ', Pred(z) = y); end.", "True True"},
    {"succ_of_true", "begin WriteLn(Succ(True)); end.", "error: Valor fora do intervalo permitido"},
    {"pred_of_first_char", "begin WriteLn(Pred(#0)); end.", "error: Valor fora do intervalo permitido"},
    {"int64_overflow", "begin WriteLn(Succ(High(Int64))); end.", "error: Valor fora do intervalo permitido"},
    {"real", "begin WriteLn(Succ(1.5)); end.", "error: Ordinal type required"},
    {"long_text", "begin WriteLn(Succ('ab')); end.", "error: Ordinal type required"},
};
ZEQ_SCRIPT_TABLE(SuccPred, succPred);

// A script's writes reach the process settings: each case starts from and leaves pt-BR.
class FormatGlobals : public ::testing::TestWithParam<ScriptCase>
{
protected:
    // Takes a copy of the settings as they are; it does not set them, so the case named read also
    // checks that the process starts from the expected values.
    void SetUp() override { saved_ = FormatSettings(); }
    // FormatSettings() returns a reference, so this assignment restores the shared settings. It
    // runs after a failed expectation too, which keeps one failing case from upsetting those that
    // follow in the same process.
    void TearDown() override { FormatSettings() = saved_; }
    TFormatSettings saved_;
};

// Written out instead of using ZEQ_SCRIPT_TABLE, because these cases need this fixture to put the
// settings back.
TEST_P(FormatGlobals, GivesTheExpectedOutput) { expectCase(GetParam()); }

// In a date format the slash stands for DateSeparator and in a time format the colon stands for
// TimeSeparator. With '-' set, 'yyyy/mm/dd' therefore prints 2024-12-31, and with '.' set, 'hh:nn'
// prints 09.05. Month names are indexed from 1, so 12 is dezembro. A separator must be exactly one
// character, and both an empty text and '--' are refused. A script variable called
// DecimalSeparator hides the setting, so FloatToStr still writes a comma.
const ScriptCase formatGlobals[] = {
    {"read", "begin WriteLn(DecimalSeparator, ThousandSeparator, DateSeparator, TimeSeparator, ' ', ShortDateFormat, ' ',"
             " ShortTimeFormat, ' ', LongTimeFormat, ' ', CurrencyString); end.",
     ",./: dd/mm/yyyy hh:nn hh:nn:ss R$"},
    {"decimal_separator_reaches_the_routines",
     "begin DecimalSeparator := '.'; ThousandSeparator := ','; WriteLn(FloatToStr(1.5), ' ', StrToFloat('2.25') * 2, ' ',"
     " FormatFloat('#,##0.00', 1234.5), ' ', Format('%n', [1234.5])); end.",
     "1.5 4.5 1,234.50 1,234.50"},
    {"decimal_separator_reaches_conversions", "var v: Variant; begin DecimalSeparator := '.'; v := '1.5'; WriteLn(v * 2, ' ', 0.25); end.",
     "3 0.25"},
    {"date_formats", "begin DateSeparator := '-'; ShortDateFormat := 'yyyy/mm/dd'; WriteLn(DateToStr(EncodeDate(2024, 12, 31)));"
                     " WriteLn(DateToStr(StrToDate('2025-01-02'))); end.",
     "2024-12-31\n2025-01-02"},
    {"time_formats", "begin TimeSeparator := '.'; LongTimeFormat := 'hh:nn'; WriteLn(TimeToStr(EncodeTime(9, 5, 0, 0))); end.",
     "09.05"},
    {"currency_string", "begin CurrencyString := 'US$'; WriteLn(Format('%m', [2.5])); end.", "US$ 2,50"},
    {"month_names", "begin WriteLn(Low(ShortMonthNames), ' ', High(ShortMonthNames), ' ', LongMonthNames[12]); end.",
     "1 12 dezembro"},
    {"month_name_written",
     "begin LongMonthNames[1] := 'Jan'; WriteLn(FormatDateTime('mmmm', EncodeDate(2024, 1, 5))); end.", "Jan"},
    {"separator_is_one_character", "begin DecimalSeparator := ''; end.", "error: DecimalSeparator must be one character"},
    {"separator_of_two", "begin DateSeparator := '--'; end.", "error: DateSeparator must be one character"},
    {"null_format", "begin ShortDateFormat := Null; end.",
     "error: Não foi possível converter um valor nulo em texto"},
    {"a_script_variable_of_the_same_name_is_its_own",
     "var DecimalSeparator: string; begin DecimalSeparator := '.'; WriteLn(FloatToStr(1.5)); end.", "1,5"},
};

// The name of each case becomes part of its test name, so names must be unique in the table and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, FormatGlobals, ::testing::ValuesIn(formatGlobals),
                         [](const auto& info) { return std::string(info.param.name); });

// A text that reads as a number is taken as days counted from 30/12/1899: '10' gives 09/01/1900,
// and '1,5' gives noon on 31/12/1899, the comma being the decimal separator. A text that is
// neither a number, a date nor a time is an error which quotes it.
const ScriptCase textToDate[] = {
    {"decimal_text_is_days", "begin WriteLn(DateToStr('10')); end.", "09/01/1900"},
    {"fractional_text_is_days_and_time", "begin WriteLn(DateTimeToStr('1,5')); end.", "31/12/1899 12:00:00"},
    {"date_text", "begin WriteLn(DateToStr('31/12/2024')); end.", "31/12/2024"},
    {"time_text", "begin WriteLn(TimeToStr('10:30')); end.", "10:30:00"},
    {"year_of_numeric_text", "begin WriteLn(YearOf('45000')); end.", "2023"},
    {"neither", "begin WriteLn(DateToStr('abc')); end.", "error: Não foi possível converter o texto \"abc\" em data"},
};
ZEQ_SCRIPT_TABLE(TextToDate, textToDate);

// Source far too deep must end in an ordinary compile error; a parser that recursed without a
// limit could exhaust the stack and take the whole test process down.
TEST(ScriptNesting, RoutinesAndTypesNestedTooDeepAreACompileError)
{
    QString routines, ends, types;
    for (int i = 0; i < 5000; ++i) {
        // Each header is followed by the next header and not by a body, so P1 is declared inside
        // P0, P2 inside P1 and so on for 5000 levels.
        routines += QStringLiteral("procedure P%1;\n").arg(i);
        // One body for each header, appended after all of them, so the blocks balance and depth is
        // the one thing left to complain about.
        ends += QStringLiteral("begin end;\n");
        types += QStringLiteral("array of ");
    }
    // rfind with start position 0 can match at the very beginning only, so the result 0 means the
    // output starts with "compile error".
    EXPECT_EQ(runScript(routines + ends + QStringLiteral("begin end.")).rfind("compile error", 0), 0u);
    EXPECT_NE(runScript(routines + ends + QStringLiteral("begin end.")).find("Nesting too deep"), std::string::npos);
    // Nested array types reach the limit by another road than nested routines, with a single
    // declaration and no blocks at all.
    EXPECT_NE(runScript(QStringLiteral("var a: ") + types + QStringLiteral("Integer;\nbegin end.")).find("Nesting too deep"),
              std::string::npos);
}

// Both a type and a variable of the unit must be usable without a prefix, and the variable must
// keep its declared type, since High(Ultima) is asked for its bound.
TEST(ScriptUnitTypes, ATypeDeclaredInAUnitIsTheProgramsToo)
{
    TScriptEngine engine;
    // Set before the script is run, because the uses clause needs the unit's source when the
    // program is compiled.
    engine.SetUnitResolver([](QStringView name) -> std::optional<QString> {
        // Pascal names ignore case, so the comparison does too; for another name the resolver
        // returns an empty optional, meaning that it has no such unit.
        if (name.compare(u"Cores", Qt::CaseInsensitive) == 0)
            return QStringLiteral("unit Cores; type TCor = (Azul, Verde, Cinza); var Ultima: Byte; end.");
        return std::nullopt;
    });
    // TCor has three names with ordinals 0 to 2, so High gives 2. The variable c was never
    // assigned and prints as 0, the first name, and 255 is the upper bound of Byte.
    EXPECT_EQ(runScript(engine, QStringLiteral("uses Cores;\nvar c: TCor;\nbegin WriteLn(High(TCor), ' ', c, ' ', High(Ultima)); end.")),
              "2 0 255");
}

} // namespace

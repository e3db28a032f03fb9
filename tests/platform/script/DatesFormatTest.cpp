// Dates as numbers and the pt-BR formatting routines.
#include "ScriptRunner.h"

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Each row turns a date or number into text, or text back into a value, and checks the exact
// result. A date is a count of days with 31/12/1899 as day 1, so adding 1 moves to the next day
// and 28/02/2024 becomes the leap day. DaysBetween gives 60 for January's 31 days plus February's
// 29. IncMonth keeps to the target month, so 31 January becomes 29 February. Decimals use a comma
// and thousands a point, both in the output and when text joins arithmetic: '1,5' * 2 is 3. A
// format error quotes the whole format string, not the specifier that failed.
const ScriptCase cases[] = {
    {"encode_and_format", "begin WriteLn(FormatDateTime('dd/mm/yyyy', EncodeDate(2024, 12, 31))); end.", "31/12/2024"},
    {"dates_are_numbers", "var d: TDateTime; begin d := EncodeDate(1899, 12, 31); WriteLn(Trunc(d)); end.", "1"},
    {"date_arithmetic", "begin WriteLn(DateToStr(EncodeDate(2024, 2, 28) + 1)); end.", "29/02/2024"},
    {"date_to_str", "begin WriteLn(DateToStr(EncodeDate(2024, 1, 5))); end.", "05/01/2024"},
    {"str_to_date_round_trip", "begin WriteLn(DateToStr(StrToDate('31/12/2024'))); end.", "31/12/2024"},
    {"inc_month_clamps_the_day", "begin WriteLn(DateToStr(IncMonth(EncodeDate(2024, 1, 31), 1))); end.", "29/02/2024"},
    {"inc_day", "begin WriteLn(DateToStr(IncDay(EncodeDate(2024, 12, 31), 1))); end.", "01/01/2025"},
    {"days_between", "begin WriteLn(DaysBetween(EncodeDate(2024, 1, 1), EncodeDate(2024, 3, 1))); end.", "60"},
    {"day_of_week_sunday_first", "begin WriteLn(DayOfWeek(EncodeDate(2024, 12, 29))); end.", "1"},
    {"invalid_date_raises", "begin EncodeDate(2024, 2, 30); end.", "error: Data inválida"},
    {"format_float", "begin WriteLn(FormatFloat('#,##0.00', 1234.5)); end.", "1.234,50"},
    {"format_specifiers", "begin WriteLn(Format('%5d|%-4s|%.2f|%x|%3.3d', [42, 'ab', 3.14159, 255, 7])); end.", "   42|ab  |3,14|FF|007"},
    {"format_thousands", "begin WriteLn(Format('%n', [1234567.891])); end.", "1.234.567,89"},
    {"format_mismatch_raises", "begin WriteLn(Format('%d', [1.5])); end.", "error: Formato '%d' inválido ou incompatível com o argumento"},
    {"format_too_few_arguments", "begin WriteLn(Format('%d %d', [1])); end.", "error: Formato '%d %d' inválido ou incompatível com o argumento"},
    {"str_to_float_pt_br", "begin WriteLn(StrToFloat('1,5') + 1); end.", "2,5"},
    {"float_text_in_arithmetic", "var v: Variant; begin v := '1,5'; WriteLn(v * 2); end.", "3"},
};

ZEQ_SCRIPT_TABLE(DatesFormat, cases);

} // namespace

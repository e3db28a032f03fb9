// How values are stored and copied, and how a call's frame makes and frees its values:
// every kind copied, moved and assigned over every other, a value assigned a part of itself,
// arguments that fail half-way, frames too big for the stack buffer.
#include "ScriptRunner.h"

#include <QObject>

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Checks script values on two levels: directly in C++, by copying, moving, swapping and
// overwriting them, and through scripts whose calls make and free values in their frames. The
// table of kinds is combined with itself, so its 11 rows give 121 pairs of a source and a value it
// replaces. Values are compared through describe, which turns kind and content into one text.
struct KindCase
{
    const char* name;
    // Each call builds a new value, so a test may overwrite what it gets without changing the
    // table for the next pair.
    TScriptValue (*make)();
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// The object lives until the program ends, so values made from it in different tests point to a
// live object and show the same identity.
QObject& anObject()
{
    static QObject o;
    return o;
}

const KindCase kinds[] = {
    {"empty", [] { return TScriptValue(); }},
    {"null", [] { return TScriptValue::null(); }},
    {"boolean", [] { return TScriptValue(true); }},
    {"integer", [] { return TScriptValue(qint64(-42)); }},
    {"double", [] { return TScriptValue(2.5); }},
    {"currency", [] { return TScriptValue::currency(1.2345); }},
    {"date_time", [] { return TScriptValue::dateTime(45000.5); }},
    {"text", [] { return TScriptValue(QStringLiteral("a text long enough to be on the heap")); }},
    {"object", [] { return TScriptValue::object(&anObject()); }},
    {"owned_object", [] { return TScriptValue::ownedObject(std::make_shared<QObject>()); }},
    {"array", [] { return TScriptValue::array({TScriptValue(QStringLiteral("x")), TScriptValue(qint64(1))}, 1); }},
};

// What a value reads as: its kind and its text or, for objects and arrays, its identity and items.
std::string describe(const TScriptValue& v)
{
    // The kind comes first so that equal text of different kinds stays apart; the integer 7 reads
    // as "Integer:7".
    std::string s = v.kindName().toStdString() + ":";
    if (v.isObject())
        return s + std::to_string(reinterpret_cast<quintptr>(v.identity()));
    if (v.isArray()) {
        // The lower bound is part of the text, since equal items under another first index make a
        // different array. The array row reads as "Array:1,String:x,Integer:1".
        s += std::to_string(v.arrayData().low);
        for (const TScriptValue& item : v.arrayData().items)
            s += "," + describe(item);
        return s;
    }
    return s + v.toString().toStdString();
}

class ValueKinds : public ::testing::TestWithParam<std::tuple<KindCase, KindCase>>
{
};

TEST_P(ValueKinds, CopyMoveAndAssignKeepTheValue)
{
    const auto& [from, over] = GetParam();
    // Made once and copied from then on: a second make() of owned_object would create another
    // object with another identity, and the comparison would fail.
    const TScriptValue source = from.make();
    const std::string want = describe(source);

    TScriptValue copied(source);
    EXPECT_EQ(describe(copied), want);
    TScriptValue moved(std::move(copied));
    EXPECT_EQ(describe(moved), want);

    TScriptValue target = over.make();
    target = source;
    EXPECT_EQ(describe(target), want);
    EXPECT_EQ(describe(source), want) << "the source of a copy is left as it was";

    TScriptValue other = over.make();
    TScriptValue temp(source);
    other = std::move(temp);
    EXPECT_EQ(describe(other), want);

    TScriptValue a = over.make(), b(source);
    const std::string overWant = describe(a);
    a.swap(b);
    EXPECT_EQ(describe(a), want);
    EXPECT_EQ(describe(b), overWant);

    TScriptValue self(source);
    // A plain self-assignment. An operator that released the old content before reading the new
    // would destroy the value here.
    self = *&self;
    EXPECT_EQ(describe(self), want);

    TScriptValue counted(source);
    counted.setInt(7);
    EXPECT_EQ(describe(counted), "Integer:7");
}

INSTANTIATE_TEST_SUITE_P(EveryPair, ValueKinds, ::testing::Combine(::testing::ValuesIn(kinds), ::testing::ValuesIn(kinds)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_over_"
                                  + std::get<1>(info.param).name;
                         });

TEST(ValueStorage, AValueTakesAPartOfItselfThatOnlyItHolds)
{
    const TScriptValue innerText(QStringLiteral("inner text kept alive by the outer array only"));
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "moved" : "copied");
        TScriptValue v = TScriptValue::array({TScriptValue::array({innerText}), TScriptValue(qint64(3))});
        // A reference into the array that v itself holds. Assigning it to v drops that array, so
        // the part has to be secured before the old content goes; otherwise the assignment would
        // read freed memory.
        TScriptValue& part = v.mutableArray().items[0];
        if (move)
            v = std::move(part);
        else
            v = part;
        ASSERT_TRUE(v.isArray());
        EXPECT_EQ(describe(v), "Array:0,String:inner text kept alive by the outer array only");

        TScriptValue w = TScriptValue::array({innerText});
        TScriptValue& text = w.mutableArray().items[0];
        if (move)
            w = std::move(text);
        else
            w = text;
        EXPECT_EQ(describe(w), "String:inner text kept alive by the outer array only");
    }
}

TEST(ValueStorage, AMovedValueKeepsItsKindAndHoldsNothing)
{
    TScriptValue text(QStringLiteral("abc"));
    TScriptValue taken(std::move(text));
    EXPECT_TRUE(text.isString());
    EXPECT_EQ(text.toString(), QString());
    EXPECT_EQ(taken.toString(), QStringLiteral("abc"));
}

TEST(ValueStorage, TheRawTextOfAValueThatIsNoTextIsEmpty)
{
    for (const TScriptValue& v : {TScriptValue(), TScriptValue(qint64(5)), TScriptValue::array({})})
        EXPECT_TRUE(v.rawString().isEmpty()) << v.kindName().toStdString();
}

// The buffer row passes 1 to 10, whose sum is 55, then adds k, t and the never assigned l, which
// is empty: "55kt". In the by-reference row a goes from 1 to 6 with the default 5 and to 16 with
// 10, while arr[1] goes from 2 to 7.
const ScriptCase frames[] = {
    {"an_argument_that_fails_after_one_made",
     "function F(a, b: string): string; begin Result := a + b; end;\n"
     "function Boom: string; begin raise Exception.Create('boom'); end;\n"
     "begin\n"
     "  try WriteLn(F('x' + 'y', Boom)); except on E: Exception do WriteLn(E.Message); end;\n"
     "  WriteLn(F('a', 'b'));\n"
     "end.",
     "boom\nab"},
    {"more_parameters_and_locals_than_the_stack_buffer",
     "function S(a, b, c, d, e, f, g, h, i, j: Integer): string;\n"
     "var k, l, m, n, o, p, q, r, s, t: string;\n"
     "begin k := 'k'; t := 't'; Result := IntToStr(a + b + c + d + e + f + g + h + i + j) + k + t + l; end;\n"
     "begin WriteLn(S(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)); end.",
     "55kt"},
    {"defaults_and_by_reference_arguments",
     "procedure P(var x: Integer; y: Integer = 5); begin x := x + y; end;\n"
     "var a: Integer; arr: array[0..1] of Integer;\n"
     "begin a := 1; P(a); P(a, 10); arr[1] := 2; P(arr[1]); WriteLn(a, ' ', arr[1]); end.",
     "16 7"},
    {"texts_returned_through_recursion",
     "function R(n: Integer): string; begin if n = 0 then Result := '' else Result := R(n - 1) + IntToStr(n); end;\n"
     "begin WriteLn(R(5)); end.",
     "12345"},
    {"a_variable_assigned_its_own_element",
     "var a, s;\n"
     "begin a := VarArrayOf([VarArrayOf([1, 2]), 3]); a := a[0]; s := 'abc'; s := s; WriteLn(a[1], s); end.",
     "2abc"},
};

ZEQ_SCRIPT_TABLE(ValueFrames, frames);

} // namespace

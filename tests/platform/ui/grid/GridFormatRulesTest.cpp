// Conditional formatting rules: which values a rule's condition takes.
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/grid/GridFormatRules.h"

#include <gtest/gtest.h>

namespace {

// Runs format rules over a table of values to see which ones they take, then checks that operator
// names read back. Each row becomes a fresh rule whose bounds are text, and the rule is handed
// both the value and its text. The bounds are read by the kind of the value: as numbers, as
// day/month/year dates, or as text compared without regard to case. v2 is filled only for
// groBetween, which takes both of its ends.
struct Case
{
    const char* name;
    TGridRuleOperator op;
    const char* v1;
    const char* v2;
    Variant value;
    bool matches;
};

TEST(GridFormatRule, ConditionsOnValuesOfEachKind)
{
    const TDateTime natal = StrToDate(QStringLiteral("25/12/2026"));
    // The 9 against "10" row shows why the kind matters: as text "9" sorts after "10" and
    // groGreater would take it, but as numbers 9 is below 10 and it does not.
    const Case cases[] = {
        {"equal number, decimal comma", groEqual, "7,5", "", Variant(7.5), true},
        {"equal number, decimal point", groEqual, "7.5", "", Variant(7.5), true},
        {"equal integer", groEqual, "3", "", Variant(3), true},
        {"numbers compare as numbers, not text", groGreater, "10", "", Variant(9), false},
        {"greater", groGreater, "6", "", Variant(7.5), true},
        {"greater is strict", groGreater, "6", "", Variant(6.0), false},
        {"less", groLess, "6", "", Variant(4.5), true},
        {"between takes both ends", groBetween, "3", "6", Variant(6.0), true},
        {"between low end", groBetween, "3", "6", Variant(3), true},
        {"outside between", groBetween, "3", "6", Variant(6.5), false},
        {"a number rule on text that is no number", groEqual, "abc", "", Variant(1), false},
        {"text ignores case", groEqual, "norte", "", Variant(QStringLiteral("Norte")), true},
        {"text order", groLess, "M", "", Variant(QStringLiteral("Leste")), true},
        {"contains", groContains, "ente 1", "", Variant(QStringLiteral("Cliente 12")), true},
        {"contains ignores case", groContains, "CLI", "", Variant(QStringLiteral("Cliente 1")), true},
        {"contains nothing typed takes none", groContains, "", "", Variant(QStringLiteral("x")), false},
        {"empty: null", groEmpty, "", "", Variant::Null(), true},
        {"empty: blank text", groEmpty, "", "", Variant(QString()), true},
        {"empty: a zero is a value", groEmpty, "", "", Variant(0), false},
        {"a null is never equal", groEqual, "", "", Variant::Null(), false},
        {"a null is not less", groLess, "5", "", Variant::Null(), false},
        {"date equal", groEqual, "25/12/2026", "", Variant::FromDateTime(natal), true},
        {"date after", groGreater, "24/12/2026", "", Variant::FromDateTime(natal), true},
        {"date between", groBetween, "01/12/2026", "31/12/2026", Variant::FromDateTime(natal), true},
    };
    for (const Case& c : cases) {
        TGridFormatRule r;
        r.Column = QStringLiteral("X");
        r.Operator = c.op;
        r.Value1 = QString::fromUtf8(c.v1);
        r.Value2 = QString::fromUtf8(c.v2);
        // A null or blank value goes in with an empty text, without calling AsString. That text
        // equals an empty Value1, so groEqual has to look at the value itself to turn a null down.
        EXPECT_EQ(r.Matches(c.value, c.value.IsNullOrEmpty() ? QString() : c.value.AsString()), c.matches) << c.name;
    }
}

TEST(GridFormatRule, OperatorNamesReadBack)
{
    for (int i = 0; i < GridFormatRules::OperatorCount; ++i) {
        const auto op = static_cast<TGridRuleOperator>(i);
        TGridRuleOperator back = groEqual;
        // The name goes back in lower case, so the lookup must ignore case for the round trip to
        // work.
        ASSERT_TRUE(GridFormatRules::OperatorFromName(GridFormatRules::OperatorName(op).toLower(), back));
        EXPECT_EQ(back, op);
    }
    // An unknown name is reported through the return value, not by an exception.
    TGridRuleOperator op = groLess;
    EXPECT_FALSE(GridFormatRules::OperatorFromName(QStringLiteral("Like"), op));
}

} // namespace

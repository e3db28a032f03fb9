// Filter and aggregate expressions: operators, Null handling, LIKE, IN and aggregates.
#include "platform/dataset/Expressions.h"
#include "platform/rtl/DateTime.h"

#include "tests/platform/dataset/Printers.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// One row: A=5, B=2.5, S='Maria', N=null, D=09/03/2024, L=True, "NOME COMPLETO"='Ana Lima'.
const QStringList kNames = {"A", "B", "S", "N", "D", "L", "NOME COMPLETO"};
// Must stay in the order of kNames, since Resolve hands out positions that index this row
// directly.
const std::vector<Variant> kRow = {Variant(5), Variant(2.5), Variant("Maria"), Variant::Null(),
                                   Variant::FromDateTime(EncodeDate(2024, 3, 9)), Variant(true), Variant("Ana Lima")};

// The position in kRow, ignoring case, or -1 for an unknown name, which Parse reports as an
// EExpressionError.
int Resolve(const QString& n)
{
    for (int i = 0; i < kNames.size(); ++i)
        if (kNames[i].compare(n, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Parses and evaluates against kRow. The reader has no bounds check: it relies on Parse throwing
// for an unresolved name, so -1 does not get there.
Variant Eval(const QString& text, TExprOptions options = {})
{
    auto e = TExpression::Parse(text, Resolve, options);
    return e->Evaluate([](int ref) { return kRow[static_cast<size_t>(ref)]; });
}

struct Case
{
    const char* text;
    Variant expected; // Null for unknown
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.text;
}

// Logic has three values: with N null, "N = 1 AND A = 4" is false because the false side decides,
// while with "A = 5" it stays Null. Arithmetic follows precedence, so "A - 2 * 3" is 5 - 6 = -1,
// and "A / 2" gives 2.5 rather than an integer quotient. Division by zero yields Null, not an
// error.
const Case kCases[] = {
    {"A = 5", Variant(true)},
    {"A <> 5", Variant(false)},
    {"A != 4", Variant(true)},
    {"A > 4 AND B < 3", Variant(true)},
    {"A >= 6 OR B <= 2.5", Variant(true)},
    {"NOT A = 5", Variant(false)},
    {"NOT (A = 5 OR S = 'x')", Variant(false)},
    {"S = 'Maria'", Variant(true)},
    {"S = 'maria'", Variant(false)},
    {"S < 'N'", Variant(true)},
    {"S LIKE 'Ma%'", Variant(true)},
    {"S LIKE '_aria'", Variant(true)},
    {"S LIKE 'M%a'", Variant(true)},
    {"S LIKE '%x%'", Variant(false)},
    {"S NOT LIKE 'Jo%'", Variant(true)},
    {"N IS NULL", Variant(true)},
    {"S IS NOT NULL", Variant(true)},
    {"N = 1", Variant::Null()},       // unknown, so a filter drops the row
    {"N = 1 OR A = 5", Variant(true)}, // OR with a true side is true
    {"N = 1 AND A = 5", Variant::Null()},
    {"N = 1 AND A = 4", Variant(false)},
    {"NOT N = 1", Variant::Null()},
    {"A + 1 = 6", Variant(true)},
    {"A * B", Variant(12.5)},
    {"A / 2", Variant(2.5)},
    {"A / 0", Variant::Null()},
    {"-A + 10", Variant(5)},
    {"A - 2 * 3", Variant(-1)},
    {"(A - 2) * 3", Variant(9)},
    {"S + ' Silva'", Variant("Maria Silva")},
    {"UPPER(S) = 'MARIA'", Variant(true)},
    {"LOWER(S)", Variant("maria")},
    {"TRIM('  x ')", Variant("x")},
    {"A IN (1, 5, 9)", Variant(true)},
    {"A NOT IN (1, 2)", Variant(true)},
    {"D = '09/03/2024'", Variant(true)}, // a text against a date: read with the date format
    {"D > '31/12/2023'", Variant(true)},
    {"L = TRUE", Variant(true)},
    {"[NOME COMPLETO] = 'Ana Lima'", Variant(true)},
    {"\"NOME COMPLETO\" LIKE 'Ana%'", Variant(true)},
    {"'It''s' = 'It''s'", Variant(true)},
    {"1.5e1 = 15", Variant(true)},
    {"a = 5 and s like 'M%'", Variant(true)}, // keywords and names in any case
};

class Expressions : public ::testing::TestWithParam<Case>
{
};

TEST_P(Expressions, Evaluate)
{
    EXPECT_EQ(Eval(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, Expressions, ::testing::ValuesIn(kCases));

} // namespace

TEST(ExpressionErrors, SyntaxAndUnknownNames)
{
    for (const char* bad : {"", "A =", "A = 'open", "(A = 1", "A = 1)", "NADA = 1", "A ~ 1", "FOO(A)", "A IS 1",
                            "SUM(SUM(A))", "A + SUM(A)", "[open"})
        EXPECT_THROW(TExpression::Parse(bad, Resolve), EExpressionError) << bad;
    // Pins the full message: it quotes the expression, names the field and counts positions from
    // 1.
    try {
        TExpression::Parse("X = 1", Resolve);
        FAIL();
    } catch (const EExpressionError& e) {
        EXPECT_EQ(e.Message(), "Error in expression \"X = 1\": field 'X' not found (position 1)");
    }
    EXPECT_THROW(Eval("SUM(A)"), EExpressionError); // an aggregate needs rows
}

TEST(ExpressionOptions, CaseAndPartialCompare)
{
    // The option covers both = and LIKE.
    TExprOptions ci;
    ci.CaseInsensitive = true;
    EXPECT_EQ(Eval("S = 'MARIA'", ci), Variant(true));
    EXPECT_EQ(Eval("S LIKE 'mar%'", ci), Variant(true));
    TExprOptions partial;
    // With this option a trailing star compares only the text before it: 'Mar*' equals 'Maria',
    // and <> gives the opposite answer.
    partial.PartialCompare = true;
    EXPECT_EQ(Eval("S = 'Mar*'", partial), Variant(true));
    EXPECT_EQ(Eval("S <> 'Mar*'", partial), Variant(false));
    EXPECT_EQ(Eval("S = 'Mar*'"), Variant(false)); // the star is a plain character then
}

TEST(ExpressionAggregates, OverRows)
{
    // Columns are X = 10, 20, Null and Y = 1.5, Null, 2.5, so each has one Null for the aggregates
    // to skip.
    const std::vector<std::vector<Variant>> rows = {
        {Variant(10), Variant(1.5)}, {Variant(20), Variant::Null()}, {Variant::Null(), Variant(2.5)}};
    const auto resolve = [](const QString& n) { return n == "X" ? 0 : (n == "Y" ? 1 : -1); };
    const auto read = [&](int r, int ref) { return rows[static_cast<size_t>(r)][static_cast<size_t>(ref)]; };
    // The count tells the evaluator how many rows to read, so passing 0 tests an empty set without
    // other data.
    const auto agg = [&](const char* text, int count = 3) {
        auto e = TExpression::Parse(text, resolve);
        EXPECT_TRUE(e->IsAggregate());
        return e->EvaluateAggregate(count, read);
    };
    EXPECT_EQ(agg("SUM(X)"), Variant(30));
    EXPECT_EQ(agg("SUM(Y)"), Variant(4.0));
    EXPECT_EQ(agg("COUNT(*)"), Variant(3));
    // Null is not counted, unlike in COUNT(*). AVG(X) below follows the same rule: 30 / 2 = 15,
    // not 30 / 3.
    EXPECT_EQ(agg("COUNT(X)"), Variant(2));
    EXPECT_EQ(agg("MIN(X)"), Variant(10));
    EXPECT_EQ(agg("MAX(Y)"), Variant(2.5));
    EXPECT_EQ(agg("AVG(X)"), Variant(15.0));
    // Aggregates take an expression per row and combine afterwards: (20 + 40) + 20 = 80.
    EXPECT_EQ(agg("SUM(X * 2) + MAX(X)"), Variant(80));
    EXPECT_EQ(agg("SUM(X) / COUNT(*)"), Variant(10.0));
    // Over no rows SUM is Null, while COUNT is 0.
    EXPECT_TRUE(agg("SUM(X)", 0).IsNull());
    EXPECT_EQ(agg("COUNT(*)", 0), Variant(0));
}

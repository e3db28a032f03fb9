// A filter read straight from a packed record keeps the same rows as one read through variants.
#include "platform/dataset/Expressions.h"
#include "platform/dataset/PackedRecord.h"
#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

namespace {

// I=5, D=2.5, S='Maria', N=null, T=09/03/2024, L=True, X=Int64 above 32 bits, E=empty, Z='7'.
const QStringList kNames = {"I", "D", "S", "N", "T", "L", "X", "E", "Z", "PAST"};
// Values pair with kNames by position. There are nine values for ten names: PAST resolves to 9,
// one beyond the end, to cover a field the record does not hold.
const TRecord kRow = {Variant(5), Variant(2.5), Variant("Maria"), Variant::Null(),
                      Variant::FromDateTime(EncodeDate(2024, 3, 9)), Variant(true),
                      Variant(qint64(1) << 40), Variant(), Variant("7")};

// Returns the position in kNames, or -1 for an unknown name. The names are stored in upper case,
// so the argument is raised to match.
int Resolve(const QString& n)
{
    return static_cast<int>(kNames.indexOf(n.toUpper()));
}

// The reference result for Matches. A position beyond the row reads as Null, and only a Boolean
// true keeps the row: "N = 1" evaluates to Null and so counts as no match.
bool ThroughVariants(const TExpression& e)
{
    const Variant v = e.Evaluate([](int ref) {
        return ref < static_cast<int>(kRow.size()) ? kRow[static_cast<size_t>(ref)] : Variant::Null();
    });
    return v.Kind() == VariantKind::Boolean && v.AsBoolean();
}

// Checks agreement between the two routes, not which answer is right; the results themselves are
// tested in ExpressionsTest.cpp. Each filter runs under all four combinations of the two options.
TEST(ExpressionPackedMatch, SameRowsAsTheVariantEvaluator)
{
    const TPackedRecord packed(kRow);
    const char* filters[] = {
        "I = 5", "I <> 5", "I < 6", "I > 5", "I <= 5", "I >= 6", "I = 5.0", "I < 5.5", "I = '5'",
        "I = 'x'", "D = 2.5", "D > 2", "D < 3", "D = '2.5'", "S = 'Maria'", "S = 'maria'", "S < 'N'",
        "S > 'Maria'", "S = 5", "S <> 5", "N = 1", "N <> 1", "N = 'x'", "E = 1", "E <> ''", "PAST = 1",
        "PAST <> 1", "L = TRUE", "L = 1", "L <> FALSE", "X > 5", "X = 1099511627776", "X < 2.0",
        "Z = 7", "Z > 6.5", "T > 45000", "T = '09/03/2024'", "I = NULL", "I <> NULL", "S = 'Mar*'",
        "S <> 'Mar*'", "S = 'Maria' AND I = 5", "I + 0 = 5", "5 = I", "S LIKE 'Ma%'",
    };
    for (const bool ci : {false, true})
        for (const bool partial : {false, true})
            for (const char* text : filters) {
                TExprOptions options;
                options.CaseInsensitive = ci;
                options.PartialCompare = partial;
                const auto e = TExpression::Parse(QString::fromUtf8(text), Resolve, options);
                EXPECT_EQ(e->Matches(packed), ThroughVariants(*e))
                    << text << (ci ? " case-insensitive" : "") << (partial ? " partial" : "");
            }
}

TEST(ExpressionPackedMatch, ShortRecordAndNoRecord)
{
    const auto e = TExpression::Parse(QStringLiteral("S = 'Maria'"), Resolve);
    EXPECT_TRUE(e->Matches(TPackedRecord(kRow)));
    EXPECT_FALSE(e->Matches(TPackedRecord(kRow, 2))); // S lies past the record's end
    // A default-constructed record stands for no row and matches nothing, without raising.
    EXPECT_FALSE(e->Matches(TPackedRecord()));
}

} // namespace

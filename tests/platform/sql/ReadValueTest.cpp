// Driver values read as the column's kind: the driver's own int and bigint, texts read in
// place, and what falls back to the generic conversion.
#include "platform/sql/QtSqlTypes.h"

#include <QVariant>
#include <gtest/gtest.h>

namespace {

// One table row: the driver's value, the kind it is asked for as, and the Variant that must come
// out. Name only labels a failure.
struct TReadCase
{
    const char* Name;
    QVariant Value;
    TReadAs As;
    Variant Expected;
};

TEST(ReadValue, WholeNumbersAndTextsByTheDriversType)
{
    // The requested kind doesn't force a lossy conversion. 5000000000 is past 2147483647, so it
    // comes back as a qint64 instead of wrapping; 2.5 keeps its fraction and "abc" stays text.
    // Text "12" does become the integer 12. A typed null QVariant gives Null, while an empty
    // string stays an empty text.
    const TReadCase cases[] = {
        {"int in an integer column", QVariant(-42), TReadAs::Integer, Variant(-42)},
        {"int in a bigint column", QVariant(7), TReadAs::Int64, Variant(qint64(7))},
        {"bigint that fits an integer", QVariant(qlonglong(123)), TReadAs::Integer, Variant(123)},
        {"bigint past an integer", QVariant(qlonglong(5000000000LL)), TReadAs::Integer, Variant(qint64(5000000000LL))},
        {"short through the conversion", QVariant::fromValue<short>(-3), TReadAs::Integer, Variant(-3)},
        {"numeric text in an integer column", QVariant(QStringLiteral("12")), TReadAs::Integer, Variant(12)},
        {"decimals in an integer column stay", QVariant(2.5), TReadAs::Integer, Variant(2.5)},
        {"word in an integer column kept as text", QVariant(QStringLiteral("abc")), TReadAs::Integer,
         Variant(QStringLiteral("abc"))},
        {"text", QVariant(QStringLiteral("Observação 7")), TReadAs::Text, Variant(QStringLiteral("Observação 7"))},
        {"empty text is not Null", QVariant(QStringLiteral("")), TReadAs::Text, Variant(QStringLiteral(""))},
        {"number in a text column", QVariant(15), TReadAs::Text, Variant(QStringLiteral("15"))},
        {"null int", QVariant(QMetaType::fromType<int>()), TReadAs::Integer, Variant::Null()},
        {"null text", QVariant(QMetaType::fromType<QString>()), TReadAs::Text, Variant::Null()},
    };
    for (const auto& c : cases) {
        const Variant got = ReadValue(c.Value, c.As, QStringLiteral("UTF8"));
        // Checked apart from the value: 7 read as Int64 must come back as a qint64 Variant, not
        // merely as something equal to 7.
        EXPECT_EQ(got.Kind(), c.Expected.Kind()) << c.Name;
        EXPECT_TRUE(got == c.Expected) << c.Name << ": " << qPrintable(got.AsString());
    }
}

} // namespace

// The packed row block: every value comes back as it went in, copies share, and its
// ordering agrees with CompareValues.
#include "platform/dataset/PackedRecord.h"

#include "tests/platform/dataset/Printers.h"

#include <gtest/gtest.h>

namespace {

// The count is in UTF-16 units, since a QChar holds one unit; a character outside the basic plane,
// such as an emoji, can't be repeated this way.
QString Repeat(QChar c, int n)
{
    return QString(n, c);
}

struct RoundTrip
{
    // Becomes the suffix of the GoogleTest case name, so it must be unique within the table and
    // made of letters and digits.
    const char* name;
    Variant value;
};

// Lengths of 255 and 256 lie on either side of what one byte can count, and 70000 bytes is more
// than two bytes can. The byte array that starts with a zero is given its length, as the
// constructor would otherwise stop at that zero. Another test reads entry 13, WideText, by index,
// so an entry inserted above it changes what that test checks.
const RoundTrip kValues[] = {
    {"Empty", Variant()},
    {"Null", Variant::Null()},
    {"False", Variant(false)},
    {"True", Variant(true)},
    {"IntMin", Variant(std::numeric_limits<int>::min())},
    {"IntMax", Variant(std::numeric_limits<int>::max())},
    {"Int64Max", Variant(std::numeric_limits<qint64>::max())},
    {"Int64Min", Variant(std::numeric_limits<qint64>::min())},
    {"Double", Variant(-1234.5625)},
    {"DoubleTiny", Variant(5e-324)},
    {"DateTime", Variant::FromDateTime(45292.75)},
    {"EmptyText", Variant(QString())},
    {"Latin1Text", Variant(QStringLiteral("Observação ÿ"))},
    {"WideText", Variant(QStringLiteral("preço € 😀"))},
    {"Latin1AtTheInlineLimit", Variant(Repeat(u'é', 255))},
    {"Latin1PastTheInlineLimit", Variant(Repeat(u'é', 256))},
    {"WideAtTheInlineLimit", Variant(Repeat(QChar(0x20AC), 255))},
    {"WidePastTheInlineLimit", Variant(Repeat(QChar(0x20AC), 4000))},
    {"TextWithNul", Variant(QString(QChar(0)) + u'x')},
    {"EmptyBytes", Variant(QByteArray())},
    {"Bytes", Variant(QByteArray("\0\1\xff", 3))},
    {"LongBytes", Variant(QByteArray(70000, '\x7f'))},
};

class PackedValue : public ::testing::TestWithParam<RoundTrip>
{
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundTrip; without it a failure would print the bytes of the struct.
void PrintTo(const RoundTrip& c, std::ostream* os)
{
    *os << c.name;
}

// Each value alone, and between a text and a number so offsets of neighbours matter.
TEST_P(PackedValue, ComesBackUnchanged)
{
    const Variant& v = GetParam().value;
    // The value under test stands in slot 1 and again in slot 3, so it is read both from the
    // middle of the block and from its end.
    const TRecord values{Variant(QStringLiteral("à")), v, Variant(7), v};
    const TPackedRecord p(values);
    ASSERT_EQ(p.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.At(i).Kind(), values[static_cast<size_t>(i)].Kind()) << i;
        // A null or empty value need not compare equal here; for those the kind on the line above
        // is what must match.
        EXPECT_TRUE(p.At(i) == values[static_cast<size_t>(i)] || values[static_cast<size_t>(i)].IsNullOrEmpty()) << i;
    }
    // The text is compared as a QString, apart from the Variant comparison in the loop. This also
    // checks the content of an empty text, which the loop may have let through.
    if (v.Kind() == VariantKind::String) {
        EXPECT_EQ(p.At(1).AsString(), v.AsString());
    }
    if (v.Kind() == VariantKind::Bytes) {
        EXPECT_EQ(p.At(1).AsBytes(), v.AsBytes());
    }
    EXPECT_EQ(p.IsNullOrEmptyAt(1), v.IsNullOrEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PackedValue, ::testing::ValuesIn(kValues),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackedRecord, WidthPadsWithNullAndCutsTheRest)
{
    // Three values in a width of five leave slots 3 and 4 to be filled with nulls.
    const TPackedRecord p({Variant(1), Variant(2), Variant(3)}, 5);
    EXPECT_EQ(p.Count(), 5);
    EXPECT_EQ(p.At(2), Variant(3));
    EXPECT_TRUE(p.At(4).IsNull());
    EXPECT_TRUE(p.At(9).IsNull()); // past the end
    // Unpack takes its own width: asked for 2 of the 5 slots, it returns the values 1 and 2 and
    // drops the rest.
    const TRecord cut = p.Unpack(2);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1], Variant(2));
    // A default-constructed record can be read like one with no slots: the count is 0 and slot 0
    // reads as null.
    EXPECT_EQ(TPackedRecord().Count(), 0);
    EXPECT_TRUE(TPackedRecord().At(0).IsNull());
}

TEST(PackedRecord, CopiesShareAndOutliveTheOriginal)
{
    const QString long1 = Repeat(u'x', 1000);
    // Declared outside the inner block so that it is still there when both p and moved have been
    // destroyed.
    TPackedRecord copy;
    {
        TPackedRecord p({Variant(long1), Variant(QStringLiteral("curto"))});
        copy = p;
        TPackedRecord moved(std::move(p));
        // Reading p after the move is intended: a moved-from record must test false, while copy
        // and moved still see the values.
        EXPECT_FALSE(static_cast<bool>(p));
        EXPECT_EQ(moved.At(0).AsString(), long1);
        copy = copy; // self-assignment keeps it
    }
    EXPECT_EQ(copy.At(0).AsString(), long1);
    EXPECT_EQ(copy.At(1).AsString(), QStringLiteral("curto"));
    // By now copy is the last record holding these values, so Reset also covers letting go of the
    // final share.
    copy.Reset();
    EXPECT_FALSE(static_cast<bool>(copy));
}

// A post copies the slots nobody wrote straight from the record being edited; the new
// values of the others may change their size, and so every later offset.
TEST(PackedRecord, UnwrittenSlotsComeFromTheBase)
{
    TRecord base;
    for (const RoundTrip& c : kValues)
        base.push_back(c.value);
    const TPackedRecord before(base);
    // One slot is replaced per round, so the new text takes the place of values both shorter and
    // longer than itself. With slot 0 written the slots after it may all move; with the last one
    // written, 70000 bytes shrink to a short text.
    for (size_t written = 0; written < base.size(); ++written) {
        SCOPED_TRACE(kValues[written].name);
        TRecord values(base.size()); // unwritten slots stay Empty here
        // These flags decide which side a slot is taken from, not the kind of the value: the
        // unwritten slots of values are Empty, and using them would wipe what the base holds.
        std::vector<unsigned char> changed(base.size(), 0);
        values[written] = Variant(QStringLiteral("novo valor €"));
        changed[written] = 1;
        const TPackedRecord after(before, values, changed);
        ASSERT_EQ(after.Count(), before.Count());
        for (int i = 0; i < after.Count(); ++i) {
            const Variant expected = static_cast<size_t>(i) == written ? values[written] : base[static_cast<size_t>(i)];
            EXPECT_EQ(after.At(i).Kind(), expected.Kind()) << i;
            EXPECT_TRUE(after.At(i) == expected || expected.IsNullOrEmpty()) << i;
        }
    }
    // Slot 13 is WideText, whose content must survive after many records were built from the same
    // base.
    EXPECT_EQ(before.At(13).AsString(), kValues[13].value.AsString()); // the base is untouched
}

// No expected order is stored with a pair: the test asks CompareValues for it, so a change there
// moves the expectation too.
struct Ordering
{
    const char* name;
    Variant a;
    Variant b;
    bool caseInsensitive;
};

// Several pairs would come out wrong after a narrowing. The low 32 bits of 2^40 are 0, which would
// put 7 after it; 45000.5 and 45000.25 tie once cut to whole days; the long texts differ only in
// their 301st character.
const Ordering kOrderings[] = {
    {"NullFirst", Variant::Null(), Variant(1), false},
    {"EmptyEqualsNull", Variant(), Variant::Null(), false},
    {"Ints", Variant(-5), Variant(3), false},
    {"IntAgainstInt64", Variant(7), Variant(qint64(1) << 40), false},
    {"IntAgainstDouble", Variant(2), Variant(1.5), false},
    {"DateAgainstDouble", Variant::FromDateTime(45000.5), Variant(45000.25), false},
    {"BooleanAgainstInt", Variant(true), Variant(0), false},
    {"Latin1Texts", Variant(QStringLiteral("abc")), Variant(QStringLiteral("abd")), false},
    {"Latin1AgainstWide", Variant(QStringLiteral("zé")), Variant(QStringLiteral("z€")), false},
    {"CaseDiffers", Variant(QStringLiteral("Maria")), Variant(QStringLiteral("maria")), false},
    {"CaseIgnored", Variant(QStringLiteral("Maria")), Variant(QStringLiteral("MARIA")), true},
    {"AccentedCaseIgnored", Variant(QStringLiteral("ÉDEN")), Variant(QStringLiteral("éden")), true},
    {"PrefixFirst", Variant(QStringLiteral("ab")), Variant(QStringLiteral("abc")), false},
    {"LongTexts", Variant(Repeat(u'a', 300) + u'b'), Variant(Repeat(u'a', 300) + u'a'), false},
    {"TextAgainstNumber", Variant(QStringLiteral("10")), Variant(9), false},
    {"Bytes", Variant(QByteArray("\x01\x02")), Variant(QByteArray("\x01")), false},
};

class PackedOrder : public ::testing::TestWithParam<Ordering>
{
};

void PrintTo(const Ordering& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(PackedOrder, AgreesWithCompareValues)
{
    const Ordering& c = GetParam();
    const TPackedRecord a({c.a});
    const TPackedRecord b({c.b});
    // CompareValues sets the reference, and the packed comparison must return the same number, not
    // merely the same sign.
    const int expected = CompareValues(c.a, c.b, c.caseInsensitive);
    EXPECT_EQ(a.Compare(0, b, c.caseInsensitive), expected);
    // With the operands swapped the result must be the exact negative, which for equal values is
    // again 0.
    EXPECT_EQ(b.Compare(0, a, c.caseInsensitive), -expected);
    // The other overload compares a packed slot with a plain Variant and must agree with the
    // packed pair.
    EXPECT_EQ(a.Compare(0, c.b, c.caseInsensitive), expected);
    EXPECT_EQ(b.Compare(0, c.a, c.caseInsensitive), -expected);
}

INSTANTIATE_TEST_SUITE_P(Pairs, PackedOrder, ::testing::ValuesIn(kOrderings),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

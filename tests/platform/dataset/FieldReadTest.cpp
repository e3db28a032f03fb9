// Typed field reads: the stored record while browsing, the pending value, the edit
// buffer and the calculation record otherwise, with the Variant's conversions.
#include "platform/dataset/DataSet.h"

#include "tests/platform/dataset/Printers.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Fills a five-column memory table with three records and reads its fields through the typed
// accessors in different dataset states. SetUp leaves the cursor on the first record, and the
// browsing test then walks to the others with Next, so the order of the appended rows matters. The
// fixture's tests compare stored values with those in the edit buffer and with the value under
// validation. The last test builds its own table, where a calculated field is derived from the row
// being calculated.
struct FieldReads : ::testing::Test
{
    TMemTable t;
    // 301 characters, which fits the declared size of 400. The accented letter at the very end
    // would expose a cut tail or a wrong character conversion.
    const QString longText = QString(300, u'x') + u'é';
    void SetUp() override
    {
        t.FieldDefs().Add("I", ftInteger);
        t.FieldDefs().Add("L", ftLargeint);
        t.FieldDefs().Add("F", ftFloat);
        t.FieldDefs().Add("D", ftDateTime);
        t.FieldDefs().Add("S", ftString, 400);
        t.CreateDataSet();
        t.AppendRecord({Variant(42), Variant(qint64(9000000000LL)), Variant(2.5), Variant::FromDateTime(45292.25),
                        Variant(QStringLiteral("ação"))});
        t.AppendRecord({Variant::Null(), Variant(qint64(-7)), Variant::Null(), Variant::Null(), Variant(longText)});
        t.AppendRecord({Variant(-3), Variant::Null(), Variant(-0.5), Variant::FromDateTime(1.5), Variant("plain")});
        t.First();
    }
    TField* F(const char* name) { return t.FieldByName(QString::fromLatin1(name)); }
};

TEST_F(FieldReads, BrowsingReadsWhatIsStoredAndConvertsTheRest)
{
    EXPECT_EQ(F("I")->AsInteger(), 42);
    EXPECT_EQ(F("I")->AsString(), QStringLiteral("42"));
    EXPECT_DOUBLE_EQ(F("I")->AsFloat(), 42.0);
    EXPECT_EQ(F("I")->AsLargeInt(), 42);
    EXPECT_EQ(F("L")->AsLargeInt(), 9000000000LL);
    EXPECT_THROW(F("L")->AsInteger(), EVariantOverflowError); // too large for an int, as the Variant says
    EXPECT_DOUBLE_EQ(F("F")->AsFloat(), 2.5);
    EXPECT_DOUBLE_EQ(F("D")->AsDateTime(), 45292.25);
    EXPECT_DOUBLE_EQ(F("D")->AsFloat(), 45292.25);
    EXPECT_EQ(F("S")->AsString(), QStringLiteral("ação"));

    t.Next(); // Nulls read as zero and blank; a long text kept apart
    EXPECT_EQ(F("I")->AsInteger(), 0);
    // In Qt a null QString equals an empty one, so this accepts either.
    EXPECT_EQ(F("I")->AsString(), QString());
    EXPECT_DOUBLE_EQ(F("F")->AsFloat(), 0.0);
    EXPECT_DOUBLE_EQ(F("D")->AsDateTime(), 0.0);
    // The same narrowing that overflowed on the first record succeeds here, because -7 fits an
    // int.
    EXPECT_EQ(F("L")->AsInteger(), -7);
    EXPECT_EQ(F("S")->AsString(), longText);

    t.Next();
    EXPECT_EQ(F("I")->AsInteger(), -3);
    EXPECT_DOUBLE_EQ(F("F")->AsFloat(), -0.5);
    EXPECT_EQ(F("S")->AsString(), QStringLiteral("plain"));
}

TEST_F(FieldReads, EditingReadsTheBufferNotTheStoredRecord)
{
    t.Edit();
    F("I")->SetAsInteger(7);
    F("S")->SetAsString(QStringLiteral("novo"));
    F("D")->Clear();
    EXPECT_EQ(F("I")->AsInteger(), 7);
    EXPECT_EQ(F("S")->AsString(), QStringLiteral("novo"));
    EXPECT_DOUBLE_EQ(F("D")->AsDateTime(), 0.0);
    EXPECT_DOUBLE_EQ(F("F")->AsFloat(), 2.5); // not written: the stored value
    // Cancel drops the buffer with all three writes, including the Clear.
    t.Cancel();
    EXPECT_EQ(F("I")->AsInteger(), 42);
    EXPECT_EQ(F("S")->AsString(), QStringLiteral("ação"));
}

TEST_F(FieldReads, AValidationHandlerReadsThePendingValue)
{
    int seen = 0;
    QString seenText;
    // Both handlers capture locals by reference while the table, a fixture member, outlives the
    // test body. No validated write may therefore happen once the body has returned.
    F("I")->OnValidate = [&](TField* f) { seen = f->AsInteger(); };
    F("S")->OnValidate = [&](TField* f) {
        seenText = f->AsString();
        if (seenText == QLatin1String("no"))
            throw EDatabaseError(QStringLiteral("refused"));
    };
    t.Edit();
    F("I")->SetAsInteger(99);
    EXPECT_EQ(seen, 99);
    EXPECT_THROW(F("S")->SetAsString(QStringLiteral("no")), EDatabaseError);
    EXPECT_EQ(seenText, QStringLiteral("no"));
    EXPECT_EQ(F("S")->AsString(), QStringLiteral("ação")); // refused: the value stayed
    F("S")->OnValidate = nullptr;
    // The refusal left the dataset editing, so this write needs no second Edit.
    F("S")->SetAsString(QStringLiteral("yes"));
    EXPECT_EQ(F("S")->AsString(), QStringLiteral("yes"));
}

TEST(FieldReadsCalc, TheCalculationReadsTheRecordBeingCalculated)
{
    TMemTable t;
    t.FieldDefs().Add("I", ftInteger);
    t.CreateField(QStringLiteral("I"), ftInteger);
    t.CreateField(QStringLiteral("DOBRO"), ftInteger, 0, fkCalculated);
    t.OnCalcFields = [](TDataSet* d) { d->FieldByName("DOBRO")->SetAsInteger(d->FieldByName("I")->AsInteger() * 2); };
    t.CreateDataSet();
    t.AppendRecord({Variant(5)});
    t.AppendRecord({Variant(8)});
    t.First();
    EXPECT_EQ(t.FieldByName("DOBRO")->AsInteger(), 10);
    t.Next();
    EXPECT_EQ(t.FieldByName("DOBRO")->AsInteger(), 16);
    t.Edit();
    t.FieldByName("I")->SetAsInteger(1);
    // No Post has happened: the calculation took I = 1 from the edit buffer, giving 2 instead of
    // the stored row's 16.
    EXPECT_EQ(t.FieldByName("DOBRO")->AsInteger(), 2);
}

} // namespace

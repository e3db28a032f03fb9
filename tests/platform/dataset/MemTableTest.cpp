// Memory tables: empty and filled navigation flags, editing, what Close drops, field type names.
#include "platform/dataset/DataSet.h"

#include <gtest/gtest.h>

namespace {

// Builds an empty two-column memory table, with ID required, and checks its flags, editing and
// closing. The tests append the rows they need, move or edit through the dataset, and compare the
// resulting order through a helper that walks the table. That walk moves the cursor, so a test
// that depends on the position has to navigate again afterwards. A separate test converts field
// types to names and back.
struct Fixture : ::testing::Test
{
    TMemTable t;
    void SetUp() override
    {
        t.FieldDefs().Add("ID", ftInteger, 0, true);
        t.FieldDefs().Add("NOME", ftString, 20);
        t.CreateDataSet();
    }
    // Leaves the cursor at the end of the table. The ids are joined without a separator, so they
    // must be single digits to stay readable.
    QString Ids()
    {
        QString s;
        for (t.First(); !t.Eof(); t.Next())
            s += QString::number(t.FieldByName("ID")->AsInteger());
        return s;
    }
};

} // namespace

TEST_F(Fixture, EmptyTableIsAtBothEnds)
{
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Bof());
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 0);
    // Field names match without regard to case, and with no current record the field reads as
    // null.
    EXPECT_TRUE(t.FieldByName("id")->IsNull());
    EXPECT_THROW(t.FieldByName("nada"), EDatabaseError);
    EXPECT_THROW(t.Delete(), EDatabaseError);
}

TEST_F(Fixture, NavigationFlags)
{
    for (int i = 1; i <= 3; ++i)
        t.AppendRecord({Variant(i), Variant("n")});
    t.First();
    EXPECT_TRUE(t.Bof());
    EXPECT_FALSE(t.Eof());
    t.Prior();
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 1);
    t.Next();
    t.Next();
    EXPECT_EQ(t.RecNo(), 3);
    // Arriving on the last record with Next does not set Eof; it takes one more Next. Last sets it
    // at once.
    EXPECT_FALSE(t.Eof());
    t.Next();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 3); // stays on the last record
    t.Last();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(Ids(), "123");
}

TEST_F(Fixture, EditInsertCancelDelete)
{
    t.AppendRecord({Variant(1), Variant("a")});
    t.AppendRecord({Variant(3), Variant("c")});
    t.First();
    t.Next();
    // The cursor is on ID 3, so the new row goes in before it, between 1 and 3.
    t.Insert();
    EXPECT_EQ(t.State(), dsInsert);
    t.FieldByName("ID")->SetAsString("2"); // converted to the field's type
    EXPECT_EQ(t.FieldByName("ID")->Value(), Variant(2));
    t.Post();
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(Ids(), "123");

    t.First();
    t.Edit();
    t.FieldByName("NOME")->SetAsString("changed");
    t.Cancel();
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), "a");

    t.Append();
    EXPECT_THROW(t.Post(), EDatabaseError); // ID is required
    // The failed Post left the insert open; Cancel drops the row, so the count remains 3.
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 3);

    t.Last();
    t.Delete();
    EXPECT_EQ(t.RecordCount(), 2);
    // With the last record gone, the cursor falls back to the new last one.
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_THROW(t.FieldByName("ID")->SetAsInteger(9), EDatabaseError); // not editing

    t.EmptyDataSet();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Active());
}

TEST_F(Fixture, CloseDropsRowsAndFields)
{
    t.AppendRecord({Variant(1), Variant("a")});
    t.Close();
    EXPECT_FALSE(t.Active());
    // The fields came from the definitions and go with Close. The definitions stay, so Open can
    // build the table again.
    EXPECT_EQ(t.FieldCount(), 0);
    EXPECT_EQ(t.FieldDefs().Count(), 2);
    EXPECT_THROW(t.First(), EDatabaseError);
    t.Open();
    EXPECT_TRUE(t.IsEmpty());
}

TEST(FieldTypes, NamesRoundTrip)
{
    // Steps through the enum by value, so it needs a distinct name for each value from ftString to
    // ftSingle. Lower-casing the name shows that case is ignored.
    for (int i = ftString; i <= ftSingle; ++i) {
        TFieldType back = ftUnknown;
        ASSERT_TRUE(FieldTypeFromName(FieldTypeName(static_cast<TFieldType>(i)).toLower(), back)) << i;
        EXPECT_EQ(back, i);
    }
    TFieldType t = ftString;
    EXPECT_FALSE(FieldTypeFromName("Unknown", t));
    EXPECT_FALSE(FieldTypeFromName("", t));
}

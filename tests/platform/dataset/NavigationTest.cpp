// Navigation, bookmarks, locate, indexes and set-key search over the view.
#include "platform/dataset/DataSet.h"

#include "tests/platform/dataset/Printers.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Loads five people into a memory table and checks how searching, bookmarks, indexes, key search
// and filters act on the rows in view. SetUp leaves the cursor on record 1, and the ids follow
// insertion order, so an id string such as "51324" shows directly how an index rearranged them.
// The data has deliberate edge cases: two equal UF values, one null UF, two equal birth dates and
// names differing in capitals. The last test uses a larger table of its own to check emptying it
// during an edit.
struct People : ::testing::Test
{
    TMemTable t;
    void SetUp() override
    {
        t.FieldDefs().Add("ID", ftInteger);
        t.FieldDefs().Add("NOME", ftString, 20);
        t.FieldDefs().Add("UF", ftString, 2);
        t.FieldDefs().Add("NASC", ftDate);
        t.CreateDataSet();
        Add(1, "Ana", "PE", 1990);
        Add(2, "bruno", "RN", 1985);
        Add(3, "Carla", "PE", 2000);
        Add(4, "ana maria", "SP", 1990);
        Add(5, "Davi", Variant::Null(), 1975);
        t.First();
    }
    void Add(int id, const char* nome, const Variant& uf, int year)
    {
        t.AppendRecord({Variant(id), Variant(nome), uf, Variant::FromDateTime(EncodeDate(year, 1, 1))});
    }
    // Lets the calls pass plain text for UF, while the Variant overload serves the record whose UF
    // is null.
    void Add(int id, const char* nome, const char* uf, int year) { Add(id, nome, Variant(uf), year); }
    int Id() { return t.FieldByName("ID")->AsInteger(); }
    // Reads rows by index and leaves the cursor where it is, so the position can still be checked
    // afterwards. Row indexes start at 0, unlike RecNo.
    QString Ids()
    {
        QString s;
        for (int r = 0; r < t.RowCount(); ++r)
            s += t.RowValue(r, t.FieldByName("ID")).AsString();
        return s;
    }
};

} // namespace

TEST_F(People, LocateOptionsAndMultipleFields)
{
    struct Row
    {
        const char* fields;
        std::vector<Variant> values;
        TLocateOptions options;
        int found; // 0: not found
    };
    // Plain "ana" finds nothing: "Ana" differs in case and "ana maria" is longer. Ignoring case
    // finds record 1, and "ANA M" reaches record 4 only with partial matching added.
    const Row rows[] = {
        {"NOME", {Variant("ana")}, 0, 0},
        {"NOME", {Variant("ana")}, loCaseInsensitive, 1},
        {"NOME", {Variant("ANA M")}, loCaseInsensitive | loPartialKey, 4},
        {"NOME", {Variant("Car")}, loPartialKey, 3},
        {"UF;NASC", {Variant("PE"), Variant::FromDateTime(EncodeDate(2000, 1, 1))}, 0, 3},
        {"uf;id", {Variant("PE"), Variant("3")}, 0, 3}, // text converted to the field's type
        {"UF", {Variant::Null()}, 0, 5},
        {"ID", {Variant(42)}, 0, 0},
    };
    for (const Row& r : rows) {
        // Restarting on record 1 makes a miss visible as an unchanged position.
        t.First();
        const bool ok = t.Locate(r.fields, r.values, r.options);
        EXPECT_EQ(ok, r.found != 0) << r.fields;
        if (r.found)
            EXPECT_EQ(Id(), r.found) << r.fields;
        else
            EXPECT_EQ(Id(), 1) << "a miss does not move";
    }
    // Two fields with a single value is an error, not a partial match.
    EXPECT_THROW(t.Locate("ID;NOME", Variant(1)), EDatabaseError);
    EXPECT_THROW(t.Locate("NADA", Variant(1)), EDatabaseError);
}

TEST_F(People, LookupDoesNotMove)
{
    t.Last();
    EXPECT_EQ(t.Lookup("ID", Variant(3), "NOME"), Variant("Carla"));
    // A miss gives null without raising an error.
    EXPECT_TRUE(t.Lookup("ID", Variant(30), "NOME").IsNull());
    const auto v = t.LookupValues("UF;ID", {Variant("RN"), Variant(2)}, "NOME;NASC");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], Variant("bruno"));
    EXPECT_EQ(Id(), 5);
}

TEST_F(People, BookmarksSurviveReorderingAndDieWithTheRecord)
{
    t.Next();
    t.Next();
    const TBookmark carla = t.GetBookmark();
    t.First();
    const TBookmark ana = t.GetBookmark();
    EXPECT_TRUE(t.BookmarkValid(carla));
    EXPECT_EQ(t.CompareBookmarks(ana, carla), -1);
    EXPECT_EQ(t.CompareBookmarks(carla, ana), 1);
    EXPECT_EQ(t.CompareBookmarks(ana, ana), 0);

    t.SetIndexFieldNames("NOME DESC");
    // Bookmarks compare by position in the current order. Names descending put "Carla" before
    // "Ana", which reverses the earlier result.
    EXPECT_EQ(t.CompareBookmarks(ana, carla), 1);
    t.GotoBookmark(carla);
    EXPECT_EQ(Id(), 3);
    t.Delete();
    EXPECT_FALSE(t.BookmarkValid(carla));
    EXPECT_THROW(t.GotoBookmark(carla), EDatabaseError);
    // Malformed bookmark bytes only test as invalid; this check does not throw.
    EXPECT_FALSE(t.BookmarkValid(TBookmark("junk")));
    EXPECT_TRUE(t.BookmarkValid(ana));
}

// A posted record keeps its place while the index allows it, and otherwise goes after
// the records its key equals, on the side it moved to.
TEST_F(People, PostedRecordMovesOnlyAsFarAsTheIndexNeeds)
{
    struct Case
    {
        const char* name;
        int id;
        Variant uf; // Empty: only NOME changes
        const char* ids;
        int recNo;
    };
    // The starting order by UF is null (5), PE (1, 3), RN (2), SP (4). Moving 4 up to PE puts it
    // after 1 and 3, giving "51342". Moving 1 down to RN puts it after 2, giving "53214". "AA"
    // still sorts after the null, so 4 lands second.
    const Case cases[] = {
        {"KeyUnchangedStaysAmongEquals", 1, Variant(), "51324", 2},
        {"KeyUnchangedLastOfEquals", 3, Variant(), "51324", 3},
        {"UpToTheFront", 4, Variant("AA"), "54132", 2},
        {"UpAfterTheEqualsBefore", 4, Variant("PE"), "51342", 4},
        {"DownPastEquals", 1, Variant("RN"), "53214", 4},
        {"DownToTheEnd", 5, Variant("ZZ"), "13245", 5},
        {"ToNullAfterTheNulls", 2, Variant::Null(), "52134", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.Close();
        // Close keeps the field definitions, so they must be cleared before SetUp adds the same
        // ones again.
        t.FieldDefs().Clear();
        SetUp();
        t.SetIndexFieldNames("UF");
        ASSERT_EQ(Ids(), "51324");
        ASSERT_TRUE(t.Locate("ID", Variant(c.id)));
        t.Edit();
        // Changing NOME makes each case post a real change, even where the index key stays the
        // same.
        t.FieldByName("NOME")->SetAsString("x");
        if (!c.uf.IsEmpty())
            t.FieldByName("UF")->SetValue(c.uf);
        t.Post();
        EXPECT_EQ(Ids(), c.ids);
        EXPECT_EQ(Id(), c.id);
        EXPECT_EQ(t.RecNo(), c.recNo);
    }
}

TEST_F(People, IndexFieldNamesSortsAndKeepsSortedAfterPosts)
{
    t.SetIndexFieldNames("UF;NOME DESC");
    EXPECT_EQ(Ids(), "53124"); // null UF first, PE by name descending, RN, SP
    t.SetIndexFieldNames("NOME");
    EXPECT_EQ(Ids(), "13542"); // ordinal: capitals before lower case
    EXPECT_EQ(t.IndexFieldCount(), 1);
    EXPECT_EQ(t.IndexFields(0)->FieldName(), "NOME");

    t.Locate("ID", Variant(1));
    t.Edit();
    t.FieldByName("NOME")->SetAsString("Zeca");
    t.Post();
    EXPECT_EQ(Id(), 1); // the cursor follows the record
    // "Zeca" sorts after "Davi" but before the lower-case names, so record 1 lands third.
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_EQ(Ids(), "35142");

    t.Append();
    t.FieldByName("ID")->SetAsInteger(6);
    t.FieldByName("NOME")->SetAsString("Beto");
    t.Post();
    EXPECT_EQ(Id(), 6);
    // The appended row does not stay at the end: "Beto" sorts before "Carla" and comes first.
    EXPECT_EQ(Ids(), "635142");

    EXPECT_THROW(t.SetIndexFieldNames("NADA"), EDatabaseError);
    EXPECT_EQ(t.IndexFieldNames(), "NOME"); // unchanged after the refusal
    // Without an index the rows return to the order in which they were added.
    t.SetIndexFieldNames("");
    EXPECT_EQ(Ids(), "123456");
}

TEST_F(People, IndexDefsWithDescendingAndCaseInsensitiveFields)
{
    TIndexDef& byName = t.IndexDefs().Add("ByName", "NOME");
    // Ignoring case puts "ana maria" right after "Ana" and "bruno" before "Carla", giving 1, 4, 2,
    // 3, 5.
    byName.CaseInsFields = "NOME";
    t.IndexDefs().Add("ByIdDesc", "ID", ixDescending);
    t.SetIndexName("ByName");
    EXPECT_EQ(Ids(), "14235");
    t.SetIndexName("ByIdDesc");
    EXPECT_EQ(Ids(), "54321");
    EXPECT_THROW(t.SetIndexName("Nope"), EDatabaseError);
}

TEST_F(People, SetKeyGotoKeyAndNearest)
{
    EXPECT_THROW(t.GotoKey(), EDatabaseError); // no index
    t.SetIndexFieldNames("UF;ID");
    t.SetKey();
    EXPECT_EQ(t.State(), dsSetKey);
    t.FieldByName("UF")->SetAsString("PE");
    t.FieldByName("ID")->SetAsInteger(3);
    EXPECT_TRUE(t.FieldByName("NOME")->IsNull()); // fields read the key buffer meanwhile
    EXPECT_TRUE(t.GotoKey());
    // GotoKey ends the set-key state by itself, so no Post or Cancel follows.
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(Id(), 3);

    // A partial key: only the leading fields assigned are compared.
    t.SetKey();
    t.FieldByName("UF")->SetAsString("RN");
    EXPECT_TRUE(t.GotoKey());
    EXPECT_EQ(Id(), 2);

    EXPECT_TRUE(t.FindKey({Variant("SP")}));
    EXPECT_EQ(Id(), 4);
    // No PE record has ID 2, and a failed FindKey leaves the cursor on record 4.
    EXPECT_FALSE(t.FindKey({Variant("PE"), Variant(2)}));
    EXPECT_EQ(Id(), 4);

    t.FindNearest({Variant("Q")});
    EXPECT_EQ(Id(), 2); // the first key at or after "Q"
    t.FindNearest({Variant("ZZ")});
    EXPECT_EQ(Id(), 4); // past the end: the last record

    t.SetKey();
    t.FieldByName("UF")->SetAsString("XX");
    t.Cancel(); // back to browsing, nothing searched
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(Id(), 4);

    t.SetIndexFieldNames("NASC DESC");
    t.FindNearest({Variant::FromDateTime(EncodeDate(1988, 6, 1))});
    // "At or after" follows the index direction: going down from 1988, the first date reached is
    // 1985, record 2.
    EXPECT_EQ(Id(), 2); // descending: 2000, 1990, 1990, 1985 ...
}

TEST_F(People, InsertGoesBeforeTheCurrentRecord)
{
    t.Next();
    t.Next();
    t.Insert();
    // The new row takes the place of record 3, the current one, and keeps it after Post because no
    // index is set.
    EXPECT_EQ(t.RecNo(), 3);
    t.FieldByName("ID")->SetAsInteger(9);
    t.Post();
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_EQ(Ids(), "129345");
}

TEST_F(People, FilterTextAndHandlerLimitWhatNavigationSees)
{
    t.SetFilter("UF = 'PE' OR NASC < '01/01/1980'");
    EXPECT_EQ(t.RecordCount(), 5); // not filtered yet
    t.SetFiltered(true);
    EXPECT_EQ(t.RecordCount(), 3);
    // Records 1 and 3 match on PE. Record 5 has a null UF but gets in by its 1975 birth date.
    EXPECT_EQ(Ids(), "135");
    EXPECT_EQ(t.RecNo(), 1);
    t.Last();
    EXPECT_EQ(t.RecNo(), 3);

    // The handler narrows the filter text and does not replace it: of 1, 3 and 5 it drops 3.
    t.OnFilterRecord = [](TDataSet* d, bool& accept) {
        EXPECT_EQ(d->State(), dsFilter);
        accept = d->FieldByName("ID")->AsInteger() != 3;
    };
    // Applies the newly assigned handler to the rows in view.
    t.Resync();
    EXPECT_EQ(Ids(), "15");

    // A record edited out of the filter leaves the view.
    t.First();
    t.Edit();
    t.FieldByName("UF")->SetAsString("BA");
    t.Post();
    // With UF "BA" and a 1990 birth date, record 1 fails both halves of the filter, and Locate
    // cannot find it outside the view either.
    EXPECT_EQ(Ids(), "5");
    EXPECT_FALSE(t.Locate("ID", Variant(1)));

    t.OnFilterRecord = nullptr;
    t.SetFilter("nome like 'a%'");
    // Case counts by default, so only "ana maria" matches. Ignoring case below adds "Ana".
    EXPECT_EQ(Ids(), "4");
    t.SetFilterOptions(foCaseInsensitive);
    EXPECT_EQ(Ids(), "14");
    t.SetFilter("NOME = 'ana*'");
    EXPECT_EQ(Ids(), "14");
    t.SetFilterOptions(foCaseInsensitive | foNoPartialCompare);
    // With partial comparison off the asterisk no longer acts as a wildcard, and no name matches.
    EXPECT_EQ(Ids(), "");
    EXPECT_THROW(t.SetFilter("NOME = "), EDatabaseError);
    // A filter that fails to parse leaves the previous text in force.
    EXPECT_EQ(t.Filter(), "NOME = 'ana*'");
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 5);
}

TEST(MemTableGrowth, EmptyDataSetKeepsStructureAndStaysOpen)
{
    TMemTable t;
    t.FieldDefs().Add("A", ftInteger);
    t.CreateDataSet();
    for (int i = 0; i < 100; ++i)
        t.AppendRecord({Variant(i)});
    EXPECT_EQ(t.RecordCount(), 100);
    // Row 99 is the hundredth row, as indexes start at 0.
    EXPECT_EQ(t.RowValue(99, t.Fields(0)), Variant(99));
    t.Edit();
    t.EmptyDataSet();
    EXPECT_TRUE(t.IsEmpty());
    // Emptying the table also ends the open edit, so no Cancel is needed.
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_TRUE(t.Eof() && t.Bof());
    EXPECT_TRUE(t.FieldByName("A")->IsNull());
}

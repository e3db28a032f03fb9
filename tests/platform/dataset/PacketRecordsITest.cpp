// A client dataset reading its provider's answer in packets, on embedded Firebird: what is
// read when, that what needs every record sees every record, and that the statement ends.
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Provider.h"
#include "platform/dataset/Query.h"
#include "platform/sql/QtSqlConnection.h"

#include "tests/platform/dataset/Printers.h"
#include "tests/support/CountingConnection.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Thirty rows flow from the table through source and provider into cds, ten at a time. The
// counting connection sits between the source and the real one, so Opened, Fetches and Live
// describe what the datasets ask for; calls made on db directly don't pass through it.
class Packets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here skips the test body but not TearDown, which is why TearDown checks db
        // before closing it.
        ASSERT_TRUE(fdb.IsValid()) << fdb.Error().toStdString();
        db = fdb.Connect();
        db->Execute("create table TPROD (CODIGO integer not null primary key, NOME varchar(40))");
        // Codes 1 to 30 make exactly three packets of ten, so the last full packet can't show by
        // its size that the answer is over.
        db->Execute("execute block as declare i integer = 1; begin "
                    "while (i <= 30) do begin insert into TPROD values (:i, 'Produto ' || :i); i = i + 1; end end");
        counting = std::make_unique<testsupport::TCountingConnection>(*db);
        source.SetConnection(counting.get());
        source.SetSQL("select CODIGO, NOME from TPROD order by CODIGO");
        provider.SetDataSet(&source);
        provider.SetUpdateMode(upWhereKeyOnly);
        cds.SetProvider(&provider);
        cds.SetPacketRecords(10);
    }
    void TearDown() override
    {
        // The client closes first because a partly read answer keeps the source's statement open;
        // the connection goes last, when nothing reads through it.
        cds.Close();
        source.Close();
        if (db)
            db->Close();
    }
    int Codigo() const { return cds.FieldByName("CODIGO")->AsInteger(); }

    // The order of declaration matters: members are destroyed in reverse, so the datasets go
    // before the counting wrapper, and the wrapper before the connection it was built on.
    testsupport::FirebirdTestDatabase fdb;
    std::unique_ptr<TQtSqlConnection> db;
    std::unique_ptr<testsupport::TCountingConnection> counting;
    TSQLQuery source;
    TDataSetProvider provider;
    TClientDataSet cds;
};

} // namespace

TEST_F(Packets, ScrollingReadsOnePacketAtATimeAndTheStatementEndsWhenReadOut)
{
    cds.Open();
    // RowCount tells how many records have been read so far. RecordCount would read the rest of
    // the answer and spoil the counts below.
    EXPECT_EQ(cds.RowCount(), 10);
    EXPECT_EQ(counting->Fetches, 1);
    EXPECT_EQ(counting->Live, 1);
    EXPECT_TRUE(source.Active()) << "the source holds the open statement";

    // Moving within what was read reads nothing; the move past it reads the next packet.
    struct Step
    {
        int moves;
        int codigo;
        int rows;
        int fetches;
    };
    // The steps continue from one another, starting on code 1. Nine moves reach 10 with the first
    // packet alone; one more reaches 11 and needs the second, giving 20 rows and 2 fetches; the
    // move from 20 to 21 brings the third.
    const Step steps[] = {{9, 10, 10, 1}, {1, 11, 20, 2}, {9, 20, 20, 2}, {1, 21, 30, 3}, {9, 30, 30, 3}};
    for (const Step& s : steps) {
        for (int i = 0; i < s.moves; ++i)
            cds.Next();
        EXPECT_EQ(Codigo(), s.codigo);
        EXPECT_EQ(cds.RowCount(), s.rows) << "at " << s.codigo;
        EXPECT_EQ(counting->Fetches, s.fetches) << "at " << s.codigo;
        // Eof is still false on record 30, as standing on the last record read does not yet show
        // that nothing follows.
        EXPECT_FALSE(cds.Eof());
    }
    // The 30 rows were a whole packet: only the next read finds the end.
    cds.Next();
    EXPECT_TRUE(cds.Eof());
    EXPECT_EQ(Codigo(), 30);
    EXPECT_EQ(cds.RowCount(), 30);
    EXPECT_EQ(counting->Fetches, 4);
    EXPECT_EQ(counting->Live, 0);
    EXPECT_FALSE(source.Active());
    EXPECT_FALSE(cds.CanFetchMore());
    // Once the end is known, a further Next must not ask the connection again.
    cds.Next();
    EXPECT_EQ(counting->Fetches, 4);
}

TEST_F(Packets, WhatLooksBeyondTheReadRecordsReadsTheRest)
{
    struct Case
    {
        const char* what;
        std::function<void(TClientDataSet&)> act;
        int codigo; // where the cursor ends
        // When false, the action stops at the packet holding its record. SetRecNo(22) needs three
        // packets and so has 30 rows, but the third was full and the statement stays open.
        bool readOut = true; // else the packets up to the record, the statement still open
    };
    // Searches that fail, lookups, counts and sums leave the cursor on record 1 although they read
    // to the end. MoveBy(100) reports the 29 moves it could make from 1 to 30, and the sum is 30 *
    // 31 / 2 = 465.
    const Case cases[] = {
        {"Last", [](TClientDataSet& d) { d.Last(); }, 30},
        {"RecordCount", [](TClientDataSet& d) { EXPECT_EQ(d.RecordCount(), 30); }, 1},
        {"Locate", [](TClientDataSet& d) { EXPECT_TRUE(d.Locate("CODIGO", Variant(25))); }, 25},
        {"Locate of nothing", [](TClientDataSet& d) { EXPECT_FALSE(d.Locate("CODIGO", Variant(31))); }, 1},
        {"Lookup", [](TClientDataSet& d) { EXPECT_EQ(d.Lookup("CODIGO", Variant(27), "NOME").AsString(), "Produto 27"); }, 1},
        {"RecNo", [](TClientDataSet& d) { d.SetRecNo(22); EXPECT_EQ(d.RowCount(), 30); }, 22, false},
        {"MoveBy", [](TClientDataSet& d) { EXPECT_EQ(d.MoveBy(100), 29); }, 30},
        {"sort", [](TClientDataSet& d) { d.SetIndexFieldNames("CODIGO DESC"); d.First(); }, 30},
        {"filter", [](TClientDataSet& d) { d.SetFilter("CODIGO > 27"); d.SetFiltered(true); EXPECT_EQ(d.RowCount(), 3); d.First(); }, 28},
        {"sum", [](TClientDataSet& d) { EXPECT_EQ(d.ComputeAggregate("SUM(CODIGO)").AsInteger(), 465); }, 1},
        {"copy", [](TClientDataSet& d) { EXPECT_EQ(d.Data().Rows.size(), 30u); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cds.Close();
        // The sort and filter cases leave their settings on the dataset, so both are cleared while
        // it is closed; otherwise the next case would not open with ten visible rows in code
        // order.
        cds.SetIndexFieldNames("");
        cds.SetFiltered(false);
        cds.Open();
        ASSERT_EQ(cds.RowCount(), 10);
        c.act(cds);
        EXPECT_EQ(Codigo(), c.codigo);
        // An open statement is the sign that the answer was not read to its end.
        EXPECT_EQ(counting->Live, c.readOut ? 0 : 1);
    }
}

// The caller's statement reads in the index's order (a search orders by its index): each
// packet takes its place in it as it comes, and nothing more is read at open.
TEST_F(Packets, AnIndexOrFilterSetBeforeOpeningReadsOnlyWhatItShows)
{
    // The statement's order matches the index set on the next line, so later packets belong after
    // the earlier ones.
    source.SetSQL("select CODIGO, NOME from TPROD order by CODIGO desc");
    cds.SetIndexFieldNames("CODIGO DESC");
    cds.SetFilter("CODIGO <> 25");
    cds.SetFiltered(true);
    cds.Open();
    // RowCount leaves out what the filter hides: ten records were read and nine are counted.
    EXPECT_EQ(cds.RowCount(), 9) << "the first packet, 30 to 21, less 25";
    EXPECT_EQ(Codigo(), 30);
    QList<int> seen;
    while (!cds.Eof()) {
        seen << Codigo();
        cds.Next();
    }
    EXPECT_EQ(seen.size(), 29);
    EXPECT_EQ(seen.front(), 30);
    EXPECT_EQ(seen.back(), 1);
    EXPECT_FALSE(seen.contains(25));
    // Ascending from back to front means descending in the order visited.
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
    EXPECT_EQ(counting->Live, 0);
}

// A statement that does not read in the index's order: each packet still lands where the index
// puts it, read a packet at a time or all at once.
TEST_F(Packets, PacketsOutOfTheIndexOrderTakeTheirPlaces)
{
    // Sorting by the remainder of 7 sends 7, 14, 21, 28, 1, 8, 15, 22, 29, 2 as the first packet.
    // Code 30 has remainder 2 and comes in the second, yet the descending index must put it first.
    source.SetSQL("select CODIGO, NOME from TPROD order by mod(CODIGO, 7), CODIGO");
    // Called once everything has been read, so it shows where the records landed and takes no part
    // in fetching them.
    const auto walk = [this] {
        QList<int> seen;
        for (cds.First(); !cds.Eof(); cds.Next())
            seen << Codigo();
        return seen;
    };
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "all at once" : "a packet at a time");
        cds.Close();
        cds.SetIndexFieldNames("CODIGO DESC");
        cds.Open();
        ASSERT_EQ(cds.RowCount(), 10);
        if (all) {
            cds.FetchAll();
        } else {
            // CanFetchMore stays true after the third full packet; it takes one more, empty, fetch
            // to end this loop.
            while (cds.CanFetchMore())
                cds.FetchMore();
        }
        ASSERT_EQ(cds.RowCount(), 30);
        const QList<int> seen = walk();
        ASSERT_EQ(seen.size(), 30);
        EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
        EXPECT_EQ(seen.front(), 30);
    }
}

// A transaction that ends on the connection while an answer is partly read (another screen
// saving): the rest of the answer is still read, whether it began inside the transaction or not.
TEST_F(Packets, ATransactionEndingMidAnswerLosesNoRow)
{
    struct Case
    {
        const char* what;
        bool openInside;
        bool commit;
    };
    const Case cases[] = {{"opened outside, commit", false, true},
                          {"opened inside, commit", true, true},
                          {"opened inside, rollback", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cds.Close();
        // The transaction is started on the real connection, beside the datasets, as another part
        // of the program sharing it would do.
        if (c.openInside)
            db->StartTransaction();
        cds.Open();
        ASSERT_EQ(cds.RowCount(), 10);
        if (!c.openInside)
            db->StartTransaction();
        // Sets the name to itself: the transaction has a write to commit or roll back, but the
        // rows expected below stay the same.
        db->Execute("update TPROD set NOME = NOME where CODIGO = 1");
        if (c.commit)
            db->Commit();
        else
            db->Rollback();
        QList<int> seen;
        // The first ten records are already in memory; the walk needs the other twenty after the
        // transaction has ended.
        for (cds.First(); !cds.Eof(); cds.Next())
            seen << Codigo();
        EXPECT_EQ(seen.size(), 30);
        EXPECT_EQ(seen.back(), 30);
        EXPECT_EQ(counting->Live, 0);
    }
}

TEST_F(Packets, AppendGoesAfterTheWholeAnswerAndApplyReachesTheTable)
{
    cds.Open();
    cds.Append();
    cds.FieldByName("CODIGO")->SetAsInteger(31);
    cds.FieldByName("NOME")->SetAsString("Novo");
    cds.Post();
    // Appending after ten of thirty records has to bring in the remaining twenty first, or the new
    // record would be number 11 instead of 31.
    EXPECT_EQ(cds.RowCount(), 31);
    EXPECT_EQ(cds.RecNo(), 31);
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    // Counted on the real connection, so the row is proved to be in the table and not just in the
    // client's records.
    EXPECT_EQ(db->Query("select count(*) from TPROD").Rows.at(0).at(0).AsInteger(), 31);
}

TEST_F(Packets, ClosingOrRefreshingAPartlyReadAnswerEndsItsStatement)
{
    cds.Open();
    // Twelve moves from code 1 end on 13, inside the second packet, with ten records still unread.
    cds.MoveBy(12);
    ASSERT_EQ(cds.RowCount(), 20);
    ASSERT_EQ(counting->Live, 1);
    cds.Close();
    EXPECT_EQ(counting->Live, 0);
    EXPECT_FALSE(source.Active());

    cds.Open();
    // Opened adds up over the whole test while Live drops when a statement ends: here two have
    // been opened, and the first is gone.
    EXPECT_EQ(counting->Opened, 2);
    EXPECT_EQ(cds.RowCount(), 10);
    EXPECT_EQ(Codigo(), 1);
    // Refresh must end the running statement as well as start a new one; otherwise Live would be
    // 2.
    cds.Refresh();
    EXPECT_EQ(counting->Opened, 3);
    EXPECT_EQ(counting->Live, 1) << "only the new answer's statement";
    EXPECT_EQ(cds.RowCount(), 10);
    cds.Last();
    EXPECT_EQ(Codigo(), 30);
    EXPECT_EQ(counting->Live, 0);
}

TEST_F(Packets, WithoutAPositiveCountTheWholeAnswerComesAtOpen)
{
    // -1 asks for the whole answer and 0 for no rows at all. In both cases the source is closed
    // again once Open returns.
    for (int packet : {-1, 0}) {
        SCOPED_TRACE(packet);
        cds.Close();
        cds.SetPacketRecords(packet);
        cds.Open();
        EXPECT_EQ(cds.RowCount(), packet == 0 ? 0 : 30);
        EXPECT_EQ(counting->Opened, 0) << "read whole, no statement left open";
        EXPECT_FALSE(cds.CanFetchMore());
        EXPECT_FALSE(source.Active());
    }
}

TEST_F(Packets, AnAnswerSmallerThanAPacketEndsAtOpen)
{
    // Thirty rows don't fill a packet of fifty, so the first read already shows the end and no
    // extra empty fetch is needed.
    cds.SetPacketRecords(50);
    cds.Open();
    EXPECT_EQ(cds.RowCount(), 30);
    EXPECT_EQ(counting->Live, 0);
    EXPECT_FALSE(source.Active());
    EXPECT_FALSE(cds.CanFetchMore());
}

// Event order of the dataset and its data source, against the original platform's.
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

using Trace = std::vector<std::string>;

// Records every dataset, field and data-source event by name.
struct Traced
{
    // The handlers below capture this, so a Traced must stay at the address where it was built;
    // each test keeps its own as a local.
    TMemTable t;
    TDataSource ds;
    Trace log;
    // Gate for Add: while it is false events still fire but leave no trace, so a test can build
    // its starting state silently and then record a single operation.
    bool on = false;

    // Leaves an open table in browse state, on the first of three rows, with every handler
    // attached. The handlers are set before the table is created and filled, but those events are
    // dropped because on is still false.
    Traced()
    {
        t.FieldDefs().Add("ID", ftInteger);
        t.FieldDefs().Add("NOME", ftString, 20);
        // The inner lambda keeps the bare pointer, not a copy of the text. That holds because each
        // name passed in is a string literal, which lives as long as the program.
        const auto rec = [this](const char* name) { return [this, name](TDataSet*) { Add(name); }; };
        t.BeforeOpen = rec("BeforeOpen");
        t.AfterOpen = rec("AfterOpen");
        t.BeforeClose = rec("BeforeClose");
        t.AfterClose = rec("AfterClose");
        t.BeforeInsert = rec("BeforeInsert");
        t.AfterInsert = rec("AfterInsert");
        t.BeforeEdit = rec("BeforeEdit");
        t.AfterEdit = rec("AfterEdit");
        t.BeforePost = rec("BeforePost");
        t.AfterPost = rec("AfterPost");
        t.BeforeCancel = rec("BeforeCancel");
        t.AfterCancel = rec("AfterCancel");
        t.BeforeDelete = rec("BeforeDelete");
        t.AfterDelete = rec("AfterDelete");
        t.BeforeScroll = rec("BeforeScroll");
        t.AfterScroll = rec("AfterScroll");
        t.OnNewRecord = rec("OnNewRecord");
        ds.OnStateChange = [this](TDataSource*) { Add("StateChange"); };
        // A null field means the record as a whole changed and is logged as "DataChange". A change
        // to one field carries that field, so setting NOME gives "DataChange(NOME)".
        ds.OnDataChange = [this](TDataSource*, TField* f) {
            Add(f ? "DataChange(" + f->FieldName().toStdString() + ")" : std::string("DataChange"));
        };
        ds.OnUpdateData = [this](TDataSource*) { Add("UpdateData"); };
        ds.SetDataSet(&t);
        t.CreateDataSet();
        // The rows are (1, "n1"), (2, "n2") and (3, "n3"). Tests rely on both the IDs and the
        // count of 3: Locate finds 2 and misses 99, and SetRecNo(3) is the last row.
        for (int i = 1; i <= 3; ++i)
            t.AppendRecord({Variant(i), Variant(QStringLiteral("n%1").arg(i))});
        // Appending leaves the cursor on the last row. The cases count on starting at the first,
        // where Next can move and Prior cannot.
        t.First();
        // Field events once the default fields exist; re-attached after every open.
        t.AfterOpen = [this](TDataSet*) {
            Add("AfterOpen");
            HookFields();
        };
        // The table is already open, so the AfterOpen handler just assigned has not run for it;
        // without this call the field events would stay silent until a reopen.
        HookFields();
    }
    // Only NOME is hooked. Setting ID therefore logs no Validate or Change entry, which keeps the
    // cases that assign ID free of them.
    void HookFields()
    {
        if (TField* f = t.FindField("NOME")) {
            f->OnValidate = [this](TField*) { Add("Validate(NOME)"); };
            f->OnChange = [this](TField*) { Add("Change(NOME)"); };
        }
    }
    void Add(std::string s)
    {
        if (on)
            log.push_back(std::move(s));
    }
};

// One row of the table test: setup runs unrecorded, act runs recorded, then the whole log and the
// final state are compared.
struct Case
{
    const char* name;
    std::function<void(TMemTable&)> setup;
    std::function<void(TMemTable&)> act;
    Trace expected;
    TDataSetState stateAfter;
};

// Setup for the cases that start straight from the fresh table: browse state, first row.
void Nothing(TMemTable&) {}

// Each case gets its own Traced, so none depends on another. The expected list is the complete log
// in order: a missing, extra or swapped event fails. Leaving a record by Next logs UpdateData
// before deciding between post and cancel. A modified edit then logs it again from Post, hence the
// pair in NextPostsModifiedEdit, while the unmodified insert in NextCancelsUnmodifiedInsert shows
// just one.
const Case kCases[] = {
    {"Append", Nothing, [](TMemTable& t) { t.Append(); },
     {"BeforeInsert", "BeforeScroll", "StateChange", "OnNewRecord", "DataChange", "AfterInsert", "AfterScroll"}, dsInsert},
    {"Insert", Nothing, [](TMemTable& t) { t.Insert(); },
     {"BeforeInsert", "BeforeScroll", "StateChange", "OnNewRecord", "DataChange", "AfterInsert", "AfterScroll"}, dsInsert},
    {"SetField", [](TMemTable& t) { t.Edit(); }, [](TMemTable& t) { t.FieldByName("NOME")->SetAsString("x"); },
     {"Validate(NOME)", "Change(NOME)", "DataChange(NOME)"}, dsEdit},
    {"PostInsert", [](TMemTable& t) { t.Append(); t.FieldByName("ID")->SetAsInteger(9); },
     [](TMemTable& t) { t.Post(); }, {"UpdateData", "BeforePost", "StateChange", "DataChange", "AfterPost"}, dsBrowse},
    {"Edit", Nothing, [](TMemTable& t) { t.Edit(); }, {"BeforeEdit", "StateChange", "DataChange", "AfterEdit"}, dsEdit},
    {"EditWhileEditing", [](TMemTable& t) { t.Edit(); }, [](TMemTable& t) { t.Edit(); }, {}, dsEdit},
    {"CancelEdit", [](TMemTable& t) { t.Edit(); }, [](TMemTable& t) { t.Cancel(); },
     {"BeforeCancel", "StateChange", "DataChange", "AfterCancel"}, dsBrowse},
    {"CancelInsertScrolls", [](TMemTable& t) { t.Insert(); }, [](TMemTable& t) { t.Cancel(); },
     {"BeforeCancel", "BeforeScroll", "StateChange", "DataChange", "AfterCancel", "AfterScroll"}, dsBrowse},
    {"Delete", Nothing, [](TMemTable& t) { t.Delete(); },
     {"BeforeDelete", "BeforeScroll", "DataChange", "AfterDelete", "AfterScroll"}, dsBrowse},
    {"DeleteWhileInsertingCancels", [](TMemTable& t) { t.Append(); }, [](TMemTable& t) { t.Delete(); },
     {"BeforeCancel", "BeforeScroll", "StateChange", "DataChange", "AfterCancel", "AfterScroll"}, dsBrowse},
    {"Next", Nothing, [](TMemTable& t) { t.Next(); }, {"BeforeScroll", "DataChange", "AfterScroll"}, dsBrowse},
    // Where nothing can move only BeforeScroll runs; reaching the end without moving
    // still tells the data sources.
    {"NextAtEndOnlyBeforeScroll", [](TMemTable& t) { t.Last(); }, [](TMemTable& t) { t.Next(); }, {"BeforeScroll"},
     dsBrowse},
    {"PriorAtStartOnlyBeforeScroll", Nothing, [](TMemTable& t) { t.Prior(); }, {"BeforeScroll"}, dsBrowse},
    {"MoveByZeroOnlyBeforeScroll", [](TMemTable& t) { t.Next(); }, [](TMemTable& t) { EXPECT_EQ(t.MoveBy(0), 0); },
     {"BeforeScroll"}, dsBrowse},
    {"NextOnEmptyOnlyBeforeScroll", [](TMemTable& t) { t.EmptyDataSet(); }, [](TMemTable& t) { t.Next(); },
     {"BeforeScroll"}, dsBrowse},
    {"NextFromTheLastReachesTheEnd", [](TMemTable& t) { t.SetRecNo(3); },
     [](TMemTable& t) {
         // SetRecNo(3) stands on the last row without Eof being set. The move covers 0 rows yet
         // turns Eof on, and that change brings DataChange and AfterScroll. After Last(), as in
         // NextAtEndOnlyBeforeScroll, the same attempt stops at BeforeScroll.
         EXPECT_EQ(t.MoveBy(1), 0);
         EXPECT_TRUE(t.Eof());
     },
     {"BeforeScroll", "DataChange", "AfterScroll"}, dsBrowse},
    {"PriorFromTheFirstReachesTheStart", [](TMemTable& t) { t.SetRecNo(1); t.SetRecNo(2); t.SetRecNo(1); },
     [](TMemTable& t) {
         // The mirror case. Setup goes by way of row 2 because the table starts with Bof set by
         // First(); coming back to row 1 through SetRecNo leaves it clear, so this move of 0 rows
         // still has something to report.
         EXPECT_EQ(t.MoveBy(-1), 0);
         EXPECT_TRUE(t.Bof());
     },
     {"BeforeScroll", "DataChange", "AfterScroll"}, dsBrowse},
    {"First", Nothing, [](TMemTable& t) { t.First(); }, {"BeforeScroll", "DataChange", "AfterScroll"}, dsBrowse},
    {"RecNo", Nothing, [](TMemTable& t) { t.SetRecNo(3); }, {"BeforeScroll", "DataChange", "AfterScroll"}, dsBrowse},
    {"NextPostsModifiedEdit", [](TMemTable& t) { t.Edit(); t.FieldByName("ID")->SetAsInteger(5); },
     [](TMemTable& t) { t.Next(); },
     {"UpdateData", "UpdateData", "BeforePost", "StateChange", "DataChange", "AfterPost", "BeforeScroll", "DataChange", "AfterScroll"},
     dsBrowse},
    {"NextCancelsUnmodifiedInsert", [](TMemTable& t) { t.Append(); }, [](TMemTable& t) { t.Next(); },
     {"UpdateData", "BeforeCancel", "BeforeScroll", "StateChange", "DataChange", "AfterCancel", "AfterScroll",
      "BeforeScroll", "DataChange", "AfterScroll"},
     dsBrowse},
    {"LocateHit", Nothing, [](TMemTable& t) { EXPECT_TRUE(t.Locate("ID", Variant(2))); },
     {"BeforeScroll", "DataChange", "AfterScroll"}, dsBrowse},
    {"LocateMissOnlyBeforeScroll", Nothing, [](TMemTable& t) { EXPECT_FALSE(t.Locate("ID", Variant(99))); },
     {"BeforeScroll"}, dsBrowse},
    {"Close", Nothing, [](TMemTable& t) { t.Close(); }, {"BeforeClose", "StateChange", "AfterClose"}, dsInactive},
    {"OpenEmpty", [](TMemTable& t) { t.Close(); }, [](TMemTable& t) { t.Open(); },
     {"BeforeOpen", "StateChange", "DataChange", "AfterOpen"}, dsBrowse},
    {"EditOnEmptyInserts", [](TMemTable& t) { t.EmptyDataSet(); }, [](TMemTable& t) { t.Edit(); },
     {"BeforeInsert", "BeforeScroll", "StateChange", "OnNewRecord", "DataChange", "AfterInsert", "AfterScroll"}, dsInsert},
    {"DisabledControlsHearOnceAtTheEnd", Nothing,
     [](TMemTable& t) {
         // Between the two calls the dataset and field events run as usual, but the data source
         // ones (StateChange, DataChange, UpdateData) are held back. The move, edit and post end
         // up as a single DataChange from EnableControls.
         t.DisableControls();
         t.Next();
         t.Edit();
         t.FieldByName("NOME")->SetAsString("z");
         t.Post();
         t.EnableControls();
     },
     {"BeforeScroll", "AfterScroll", "BeforeEdit", "AfterEdit", "Validate(NOME)", "Change(NOME)", "BeforePost", "AfterPost",
      "DataChange"},
     dsBrowse},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case. It
// makes failures show the case name.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class EventOrder : public ::testing::TestWithParam<Case>
{
};

TEST_P(EventOrder, MatchesThePlatform)
{
    const Case& c = GetParam();
    Traced tr;
    c.setup(tr.t);
    // Recording starts after setup and stops before the checks, so the log holds nothing but what
    // act caused.
    tr.on = true;
    c.act(tr.t);
    tr.on = false;
    EXPECT_EQ(tr.log, c.expected);
    EXPECT_EQ(tr.t.State(), c.stateAfter);
}

} // namespace

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores, or GoogleTest refuses them.
INSTANTIATE_TEST_SUITE_P(Traces, EventOrder, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// With rows present, opening ends in AfterScroll; the OpenEmpty case above, which reopens without
// data, stops at AfterOpen.
TEST(EventOrderOpen, OpenWithRowsEndsWithAfterScroll)
{
    Traced tr;
    // The packet is taken while the table is open, so the three rows can be put back after Close.
    // SetData on the closed table opens it, which is why the open events are expected.
    const TDataPacket p = tr.t.Data();
    tr.t.Close();
    tr.on = true;
    tr.t.SetData(p);
    EXPECT_EQ(tr.log, (Trace{"BeforeOpen", "StateChange", "DataChange", "AfterOpen", "AfterScroll"}));
    EXPECT_EQ(tr.t.RecordCount(), 3);
}

TEST(EventOrderAbort, BeforePostAbortKeepsTheEdit)
{
    Traced tr;
    tr.t.Edit();
    tr.t.FieldByName("NOME")->SetAsString("kept");
    // This replaces the logging handler, so "BeforePost" cannot appear below. UpdateData is the
    // lone entry because it runs ahead of BeforePost, and the abort stops everything after it.
    tr.t.BeforePost = [](TDataSet*) { Abort(); };
    tr.on = true;
    EXPECT_THROW(tr.t.Post(), EAbort);
    EXPECT_EQ(tr.log, (Trace{"UpdateData"}));
    EXPECT_EQ(tr.t.State(), dsEdit);
    EXPECT_EQ(tr.t.FieldByName("NOME")->AsString(), "kept");
    // With the aborting handler gone, the same pending edit can be posted, which shows the first
    // attempt lost nothing.
    tr.t.BeforePost = nullptr;
    tr.t.Post();
    EXPECT_EQ(tr.t.FieldByName("NOME")->AsString(), "kept");
}

TEST(EventOrderAbort, FailingNewRecordLeavesTheInsert)
{
    Traced tr;
    // An exception here strikes after the table has entered insert state but before the insert is
    // complete.
    tr.t.OnNewRecord = [](TDataSet*) { throw EDatabaseError("no"); };
    tr.on = true;
    EXPECT_THROW(tr.t.Append(), EDatabaseError);
    // The first StateChange is the entry into insert, the second the return to browse. No
    // AfterInsert, AfterScroll or cancel events run, and the row count stays at 3.
    EXPECT_EQ(tr.log, (Trace{"BeforeInsert", "BeforeScroll", "StateChange", "StateChange", "DataChange"}));
    EXPECT_EQ(tr.t.State(), dsBrowse);
    EXPECT_EQ(tr.t.RecordCount(), 3);
}

TEST(EventOrderAbort, BeforeDeleteAbortKeepsTheRecord)
{
    Traced tr;
    // The handler runs before the row is removed, so the EAbort leaves the table untouched and
    // passes on to the caller.
    tr.t.BeforeDelete = [](TDataSet*) { Abort(); };
    EXPECT_THROW(tr.t.Delete(), EAbort);
    EXPECT_EQ(tr.t.RecordCount(), 3);
}

TEST(EventOrderAbort, PostInBrowseStateIsRefused)
{
    Traced tr;
    // Post outside an edit or insert raises an error instead of doing nothing, so callers must
    // check the state first.
    EXPECT_THROW(tr.t.Post(), EDatabaseError);
}

TEST(EventOrderAbort, ValuesSetInOnNewRecordDoNotCountAsModified)
{
    Traced tr;
    // The default is written while the record is being set up, so it does not mark the record as
    // modified; the NOME assignment further down does.
    tr.t.OnNewRecord = [](TDataSet* d) { d->FieldByName("ID")->SetAsInteger(77); };
    tr.t.Append();
    EXPECT_FALSE(tr.t.Modified());
    tr.t.First(); // an unmodified new record is dropped, as the platform does
    EXPECT_EQ(tr.t.RecordCount(), 3);
    tr.t.Append();
    tr.t.FieldByName("NOME")->SetAsString("typed");
    EXPECT_TRUE(tr.t.Modified());
    // Now leaving the record posts it, giving 4 rows. The ID of 77 set by the handler is stored
    // along with the typed text.
    tr.t.First();
    EXPECT_EQ(tr.t.RecordCount(), 4);
    EXPECT_TRUE(tr.t.Locate("ID", Variant(77)));
}

TEST(EventOrderErrors, PostErrorHandlerCanRetryOrAbort)
{
    Traced tr;
    TField* id = tr.t.FieldByName("ID");
    // Nothing fills ID after the Append, so Post fails on the missing value and reaches
    // OnPostError.
    id->SetRequired(true);
    tr.t.Append();
    int calls = 0;
    tr.t.OnPostError = [&](TDataSet* d, Exception& e, TDataAction& action) {
        ++calls;
        EXPECT_EQ(e.Message(), QStringLiteral("O campo \"ID\" deve ter um valor"));
        // Retrying only on the first call keeps the test from looping if the post went on failing.
        // Here ID becomes 4, the second attempt succeeds, and calls ends at 1.
        if (calls == 1) {
            d->FieldByName("ID")->SetAsInteger(4);
            action = daRetry;
        }
    };
    tr.t.Post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tr.t.RecordCount(), 4);
    tr.t.Append();
    // With daAbort the caller gets EAbort in place of the original error, and the unposted record
    // stays in insert state for correction.
    tr.t.OnPostError = [](TDataSet*, Exception&, TDataAction& action) { action = daAbort; };
    EXPECT_THROW(tr.t.Post(), EAbort);
    EXPECT_EQ(tr.t.State(), dsInsert);
}

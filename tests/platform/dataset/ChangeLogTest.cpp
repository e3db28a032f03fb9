// The change log: statuses, old and new values, undo, revert, merge and status filter.
#include "platform/dataset/DataSet.h"

#include "tests/platform/dataset/Printers.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Starts each test with four rows, "1:n1" to "4:n4", an empty change log and the cursor on the
// first row.
struct Log : ::testing::Test
{
    TClientDataSet t;
    void SetUp() override
    {
        t.FieldDefs().Add("ID", ftInteger);
        t.FieldDefs().Add("NOME", ftString, 20);
        t.CreateDataSet();
        for (int i = 1; i <= 4; ++i)
            t.AppendRecord({Variant(i), Variant(QStringLiteral("n%1").arg(i))});
        // Makes the appended rows the base state. Without it they would count as four inserts, and
        // the change counts in the tests would be off.
        t.MergeChangeLog();
        t.First();
    }
    bool Go(int id) { return t.Locate("ID", Variant(id)); }
    // Edits the row under the cursor and posts it, so each call is one step for UndoLastChange.
    void SetName(const QString& n)
    {
        t.Edit();
        t.FieldByName("NOME")->SetAsString(n);
        t.Post();
    }
    // Reads by row number and so leaves the cursor where it is. Rows hidden by deletion or by the
    // status filter do not appear.
    QString Rows()
    {
        QString s;
        for (int r = 0; r < t.RowCount(); ++r)
            s += t.RowValue(r, t.FieldByName("ID")).AsString() + u':' + t.RowValue(r, t.FieldByName("NOME")).AsString()
                + u' ';
        return s.trimmed();
    }
};

} // namespace

TEST_F(Log, StatusesAndCount)
{
    EXPECT_EQ(t.ChangeCount(), 0);
    EXPECT_EQ(t.UpdateStatus(), usUnmodified);
    Go(2);
    SetName("dois");
    EXPECT_EQ(t.UpdateStatus(), usModified);
    SetName("DOIS"); // the same record again: still one change
    EXPECT_EQ(t.ChangeCount(), 1);
    Go(3);
    t.Delete();
    EXPECT_EQ(t.ChangeCount(), 2);
    EXPECT_EQ(t.RecordCount(), 3);
    t.AppendRecord({Variant(5), Variant("cinco")});
    EXPECT_EQ(t.UpdateStatus(), usInserted);
    SetName("five"); // an edited insert stays an insert
    EXPECT_EQ(t.UpdateStatus(), usInserted);
    EXPECT_EQ(t.ChangeCount(), 3);
    // A row that is not posted yet already reports usInserted, and Cancel drops it without adding
    // to the count.
    t.Append();
    EXPECT_EQ(t.UpdateStatus(), usInserted);
    t.Cancel();
    // Insert then delete leaves nothing behind.
    t.AppendRecord({Variant(6), Variant("seis")});
    EXPECT_EQ(t.ChangeCount(), 4);
    t.Delete();
    EXPECT_EQ(t.ChangeCount(), 3);

    const TDataPacket delta = t.Delta();
    ASSERT_EQ(delta.Rows.size(), 3u);
    // Rows, Status and Originals run in parallel: index 0 is the edited row 2, index 1 the deleted
    // row 3 and index 2 the inserted row 5.
    EXPECT_EQ(delta.Status, (std::vector<TUpdateStatus>{usModified, usDeleted, usInserted}));
    EXPECT_EQ(delta.Rows[0][1], Variant("DOIS"));
    // The original is the value before the first edit, "n2", and not the "dois" in between.
    EXPECT_EQ(delta.Originals[0][1], Variant("n2"));
    EXPECT_EQ(delta.Rows[1][0], Variant(3));
    // An inserted row has no earlier state, so its original is empty.
    EXPECT_TRUE(delta.Originals[2].empty());
}

TEST_F(Log, CancelUpdatesRestoresEverythingInPlace)
{
    Go(2);
    SetName("x");
    Go(3);
    t.Delete();
    Go(1);
    t.Delete();
    t.AppendRecord({Variant(9), Variant("nove")});
    Go(4);
    // Left unposted on purpose: CancelUpdates must drop the open edit as well as the logged
    // changes.
    t.Edit();
    t.FieldByName("NOME")->SetAsString("pending edit");
    t.CancelUpdates();
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(t.ChangeCount(), 0);
    EXPECT_EQ(Rows(), "1:n1 2:n2 3:n3 4:n4");
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 4); // stays on its record
    EXPECT_FALSE(t.UndoLastChange(true));
}

TEST_F(Log, RevertRecordAndUndoLastChange)
{
    Go(2);
    SetName("a");
    // Two posts on one row are one change in the count but two steps for undo.
    SetName("b");
    Go(4);
    t.Delete();
    t.AppendRecord({Variant(7), Variant("sete")});

    // Undo works backwards from the newest step: the insert of 7, the delete of 4, then the edits
    // "b" and "a".
    EXPECT_TRUE(t.UndoLastChange(true)); // the insert
    EXPECT_EQ(Rows(), "1:n1 2:b 3:n3");
    EXPECT_TRUE(t.UndoLastChange(true)); // the delete
    EXPECT_EQ(Rows(), "1:n1 2:b 3:n3 4:n4");
    // With true the cursor follows the undone change, here to the restored record 4.
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 4);
    EXPECT_EQ(t.UpdateStatus(), usUnmodified);
    EXPECT_TRUE(t.UndoLastChange(true)); // the second edit
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), "a");
    EXPECT_EQ(t.UpdateStatus(), usModified);
    // After one of the two edits is undone, the old value is still the one from before both.
    EXPECT_EQ(t.FieldByName("NOME")->OldValue(), Variant("n2"));
    EXPECT_TRUE(t.UndoLastChange(false)); // the first edit
    EXPECT_EQ(t.UpdateStatus(), usUnmodified);
    EXPECT_EQ(t.ChangeCount(), 0);
    EXPECT_FALSE(t.UndoLastChange(false));

    Go(3);
    SetName("tres");
    Go(1);
    SetName("um");
    Go(3);
    t.RevertRecord();
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), "n3");
    // RevertRecord touches the current row only, so the change to row 1 is still in the log.
    EXPECT_EQ(t.ChangeCount(), 1);
    t.AppendRecord({Variant(8), Variant("oito")});
    t.RevertRecord(); // an insert reverted is gone
    EXPECT_EQ(Rows(), "1:um 2:n2 3:n3 4:n4");
    EXPECT_TRUE(t.UndoLastChange(true)); // the edit of 1 is still undoable
    EXPECT_EQ(Rows(), "1:n1 2:n2 3:n3 4:n4");
}

TEST_F(Log, StatusFilterShowsTheDeleted)
{
    Go(2);
    t.Delete();
    Go(3);
    SetName("tres");
    // The filter is a set of status bits. With the deleted bit alone it shows the row that is
    // normally hidden and hides the others.
    t.SetStatusFilter(UpdateStatusBit(usDeleted));
    EXPECT_EQ(Rows(), "2:n2");
    EXPECT_EQ(t.UpdateStatus(), usDeleted);
    EXPECT_THROW(t.Edit(), EDatabaseError);
    t.RevertRecord(); // undelete
    // The reverted row is no longer deleted, so it drops out of the current filter at once.
    EXPECT_EQ(Rows(), "");
    t.SetStatusFilter(UpdateStatusBit(usModified) | UpdateStatusBit(usUnmodified));
    EXPECT_EQ(Rows(), "1:n1 2:n2 3:tres 4:n4");
    t.SetStatusFilter(0);
}

TEST_F(Log, MergeAndLogChangesOff)
{
    Go(1);
    SetName("um");
    Go(2);
    t.Delete();
    t.MergeChangeLog();
    EXPECT_EQ(t.ChangeCount(), 0);
    Go(1);
    // Merging makes the current values the new base, so the old value is now "um" and there is
    // nothing left to undo.
    EXPECT_EQ(t.FieldByName("NOME")->OldValue(), Variant("um"));
    EXPECT_FALSE(t.UndoLastChange(true));

    // With logging off, changes act directly on the rows: row 1 is renamed and removed without a
    // trace. Row 2 went for good with the merge, which leaves 3, 4 and the new 10.
    t.SetLogChanges(false);
    SetName("sem log");
    t.Delete();
    t.AppendRecord({Variant(10), Variant("dez")});
    EXPECT_EQ(t.ChangeCount(), 0);
    EXPECT_EQ(Rows(), "3:n3 4:n4 10:dez");
}

TEST_F(Log, DataIsACopyWithTheLog)
{
    Go(2);
    SetName("dois");
    Go(4);
    t.Delete();
    const TDataPacket data = t.Data();

    TClientDataSet copy;
    copy.SetData(data);
    // The packet carries all four rows and both changes. The copy shows three because row 4 is
    // marked as deleted, and it can bring that row back by itself.
    EXPECT_EQ(copy.ChangeCount(), 2);
    EXPECT_EQ(copy.RecordCount(), 3);
    copy.Locate("ID", Variant(2));
    EXPECT_EQ(copy.FieldByName("NOME")->OldValue(), Variant("n2"));
    copy.CancelUpdates();
    EXPECT_EQ(copy.RecordCount(), 4);
    EXPECT_EQ(t.ChangeCount(), 2); // the original is untouched

    // A memory table keeps no log by default.
    TMemTable mem;
    // The delta holds two rows, the modified 2 and the deleted 4, and their statuses come along
    // with them.
    mem.SetData(t.Delta());
    EXPECT_EQ(mem.RecordCount(), 1); // the deleted row of the delta stays hidden
    mem.SetStatusFilter(UpdateStatusBit(usDeleted));
    EXPECT_EQ(mem.RecordCount(), 1);
    EXPECT_EQ(mem.FieldByName("ID")->AsInteger(), 4);
    EXPECT_THROW(mem.ApplyUpdates(-1), EDatabaseError); // no provider
}

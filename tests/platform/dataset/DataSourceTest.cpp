// Data sources and links: which events reach them, states, auto-edit and disabled controls.
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Trace = std::vector<std::string>;

// A control-like link: records what it hears and writes its text back on UpdateData.
class Probe : public TDataLink
{
public:
    Trace log;
    QString pendingText; // what the "control" holds
    // True while pendingText has not reached the dataset yet.
    bool dirty = false;

protected:
    void ActiveChanged() override { log.push_back(Active() ? "Active" : "Inactive"); }
    void EditingChanged() override { log.push_back(Editing() ? "Editing" : "NotEditing"); }
    void DataSetChanged() override { log.push_back("DataSetChanged"); }
    void DataSetScrolled(int distance) override { log.push_back("Scrolled(" + std::to_string(distance) + ")"); }
    // A null field means the whole record changed, and a field means just that one did.
    void RecordChanged(TField* f) override
    {
        log.push_back(f ? "RecordChanged(" + f->FieldName().toStdString() + ")" : std::string("RecordChanged"));
    }
    void UpdateData() override
    {
        log.push_back("UpdateData");
        // The flag is cleared before the write, so another UpdateData raised by the write would
        // not write the text a second time.
        if (dirty) {
            dirty = false;
            DataSet()->FieldByName("NOME")->SetAsString(pendingText);
        }
    }
    void CheckBrowseMode() override { log.push_back("CheckBrowseMode"); }
};

// Members are destroyed in reverse order: the link first, then the source, then the dataset.
struct Links : ::testing::Test
{
    TMemTable t;
    TDataSource ds;
    Probe link;
    void SetUp() override
    {
        t.FieldDefs().Add("ID", ftInteger);
        t.FieldDefs().Add("NOME", ftString, 20);
        // The chain is set up while the dataset is still closed. That tells the link nothing, so
        // its log is empty when a test starts.
        ds.SetDataSet(&t);
        link.SetDataSource(&ds);
    }
    // Clears the log at the end, so that the tests see just the events they cause themselves.
    void Fill()
    {
        t.CreateDataSet();
        for (int i = 1; i <= 3; ++i)
            t.AppendRecord({Variant(i), Variant("n")});
        t.First();
        link.log.clear();
    }
};

} // namespace

TEST_F(Links, NotificationsThroughALifetime)
{
    EXPECT_FALSE(link.Active());
    t.CreateDataSet();
    EXPECT_EQ(link.log, Trace{"Active"});
    t.AppendRecord({Variant(1), Variant("a")});
    t.AppendRecord({Variant(2), Variant("b")});
    link.log.clear();

    // First is reported as DataSetChanged, while MoveBy(1) is reported as Scrolled with the
    // distance moved.
    t.First();
    t.MoveBy(1);
    t.Edit();
    t.FieldByName("NOME")->SetAsString("x");
    // Post sends UpdateData before anything else, so that a link can still write its value into
    // the record. CheckBrowseMode, NotEditing and DataSetChanged follow.
    t.Post();
    t.Close();
    // Every move and edit first asks the links to finish (CheckBrowseMode).
    EXPECT_EQ(link.log, (Trace{"CheckBrowseMode", "DataSetChanged", "CheckBrowseMode", "Scrolled(1)", "CheckBrowseMode", "Editing", "RecordChanged",
                               "RecordChanged(NOME)", "UpdateData", "CheckBrowseMode", "NotEditing", "DataSetChanged",
                               "Inactive"}));
    // Closing the dataset does not detach it from the source.
    EXPECT_EQ(link.DataSet(), &t);
}

TEST_F(Links, UpdateDataWritesTheControlsValueBeforePost)
{
    Fill();
    t.Edit();
    // Nothing tells the dataset about this text. It gets there only when Post raises UpdateData.
    link.pendingText = "typed";
    link.dirty = true;
    t.Post(); // Post asks the links first
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), "typed");
    // The link's own write does not come back to it as RecordChanged.
    EXPECT_EQ(std::count(link.log.begin(), link.log.end(), "RecordChanged(NOME)"), 0);
}

TEST_F(Links, AutoEditReadOnlyAndEnabled)
{
    Fill();
    ds.SetAutoEdit(false);
    // Without auto-edit the link may not start an edit, so the call returns false and the dataset
    // stays in browse state.
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(t.State(), dsBrowse);
    ds.SetAutoEdit(true);
    link.SetReadOnly(true);
    EXPECT_FALSE(link.Edit());
    link.SetReadOnly(false);
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(t.State(), dsEdit);
    link.SetReadOnly(true);
    // A read-only link does not count as editing, although the dataset itself is still in dsEdit.
    EXPECT_FALSE(link.Editing());
    link.SetReadOnly(false);
    t.Cancel();

    int stateChanges = 0;
    ds.OnStateChange = [&](TDataSource*) { ++stateChanges; };
    link.log.clear();
    ds.SetEnabled(false);
    // The dataset is still open. A disabled source reports dsInactive for itself, and its links
    // hear it as a closing.
    EXPECT_EQ(ds.State(), dsInactive);
    EXPECT_EQ(link.log, Trace{"Inactive"});
    t.Next(); // a disabled source passes nothing on
    EXPECT_EQ(link.log, Trace{"Inactive"});
    ds.SetEnabled(true);
    EXPECT_EQ(ds.State(), dsBrowse);
    // One state change for disabling and one for enabling. The move in between adds none.
    EXPECT_EQ(stateChanges, 2);
}

TEST_F(Links, DisableControlsCountsAndTellsOnce)
{
    Fill();
    t.DisableControls();
    // The calls are counted, so two of them need two EnableControls before the links hear anything
    // again.
    t.DisableControls();
    t.Next();
    t.Edit();
    t.FieldByName("NOME")->SetAsString("q");
    t.Post();
    t.EnableControls();
    EXPECT_TRUE(t.ControlsDisabled());
    EXPECT_TRUE(link.log.empty());
    t.EnableControls();
    EXPECT_FALSE(t.ControlsDisabled());
    // A single DataSetChanged stands for the move, the edit and the post made in the meantime.
    EXPECT_EQ(link.log, Trace{"DataSetChanged"});

    // Closed while disabled: the links learn the state when enabled again.
    link.log.clear();
    t.DisableControls();
    t.Close();
    t.EnableControls();
    EXPECT_EQ(link.log, Trace{"Inactive"});
}

TEST_F(Links, DataChangeCarriesTheField)
{
    Fill();
    std::vector<QString> seen;
    ds.OnDataChange = [&](TDataSource*, TField* f) { seen.push_back(f ? f->FieldName() : QStringLiteral("-")); };
    t.Edit();
    t.FieldByName("ID")->SetAsInteger(8);
    t.Post();
    // Edit reports the whole record, the assignment reports its field, and Post reports the whole
    // record again.
    EXPECT_EQ(seen, (std::vector<QString>{"-", "ID", "-"}));
}

TEST_F(Links, AnotherDataSetTellsTheLinksAsAClosingAndAnOpening)
{
    Fill();
    TMemTable other;
    other.FieldDefs().Add("CODIGO", ftInteger);
    other.CreateDataSet();
    other.AppendRecord({Variant(42)});
    std::vector<QString> seen;
    ds.OnDataChange = [&](TDataSource*, TField* f) { seen.push_back(f ? f->FieldName() : QStringLiteral("-")); };
    int states = 0;
    ds.OnStateChange = [&](TDataSource*) { ++states; };

    // Open to open: the links hear the old rows go and the new ones come.
    ds.SetDataSet(&other);
    EXPECT_EQ(link.log, (Trace{"Inactive", "Active"}));
    EXPECT_EQ(seen, std::vector<QString>{"-"});
    // Switching between two open datasets counts as a closing and an opening, so two state
    // changes, though the data change is told just once.
    EXPECT_EQ(states, 2);
    EXPECT_EQ(link.DataSet()->FieldByName("CODIGO")->AsInteger(), 42);

    // Closed to open and open to none tell once each; the same dataset tells nothing.
    struct Case
    {
        TDataSet* to;
        Trace heard;
    };
    // Has a field definition but is never created, so it stays closed.
    TMemTable closed;
    closed.FieldDefs().Add("A", ftInteger);
    // The order matters, since each case starts from the dataset the previous one left: from other
    // to itself, to the closed one, to the open t, and then to none.
    const Case cases[] = {
        {&other, {}},
        {&closed, {"Inactive"}},
        {&t, {"Active"}},
        {nullptr, {"Inactive"}},
    };
    for (const Case& c : cases) {
        link.log.clear();
        ds.SetDataSet(c.to);
        EXPECT_EQ(link.log, c.heard);
    }
}

TEST(LinkLifetime, DataSetOrSourceGoingAway)
{
    // Declared outside both scopes, so the link outlives first the dataset and then the source.
    Probe link;
    {
        auto ds = std::make_unique<TDataSource>();
        {
            TMemTable t;
            t.FieldDefs().Add("A", ftInteger);
            ds->SetDataSet(&t);
            link.SetDataSource(ds.get());
            t.CreateDataSet();
            EXPECT_TRUE(link.Active());
        }
        EXPECT_FALSE(link.Active());
        // The destroyed dataset has taken itself out of the source, so neither the source nor the
        // link keeps a dangling pointer to it.
        EXPECT_EQ(ds->DataSet(), nullptr);
        EXPECT_EQ(link.DataSet(), nullptr);
    }
    // The source does the same for its links when it is destroyed.
    EXPECT_EQ(link.DataSource(), nullptr);

    TMemTable t;
    t.FieldDefs().Add("A", ftInteger);
    {
        TDataSource ds;
        ds.SetDataSet(&t);
        auto probe = std::make_unique<Probe>();
        probe->SetDataSource(&ds);
        EXPECT_EQ(ds.DataLinkCount(), 1);
        // The other direction: a link that is destroyed first removes itself from the source, and
        // the count goes from 1 to 0.
        probe.reset();
        EXPECT_EQ(ds.DataLinkCount(), 0);
    }
    t.CreateDataSet(); // no source left to tell
    EXPECT_TRUE(t.Active());
}

// Data sources fan dataset events out to their links; a link never re-enters its own update.
#include "platform/dataset/DataSource.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Restore.h"

#include <algorithm>

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

// Destroying comes first, so that IsDestroying already holds while the links are told. Each link
// loses its pointer before UpdateState, which makes it see dsInactive and drop its active and
// editing flags.
TDataSource::~TDataSource()
{
    Destroying();
    if (dataSet_) {
        auto& list = dataSet_->dataSources_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        dataSet_ = nullptr;
    }
    const std::vector<TDataLink*> links = links_;
    links_.clear();
    for (TDataLink* l : links) {
        l->dataSource_ = nullptr;
        l->UpdateState();
    }
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == dataSet_)
        return;
    if (dataSet_) {
        auto& list = dataSet_->dataSources_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        // Through the inactive state, so links on an open dataset that gives way to
        // another open one read their rows and fields again.
        dataSet_ = nullptr;
        UpdateState();
        if (IsDestroying())
            return;
    }
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->dataSources_.push_back(this);
    UpdateState();
}

// Lets go of the pointer without touching the dataset's dataSources_, unlike SetDataSet.
void TDataSource::DataSetDestroyed()
{
    dataSet_ = nullptr;
    UpdateState();
}

void TDataSource::SetEnabled(bool value)
{
    if (value == enabled_)
        return;
    enabled_ = value;
    UpdateState();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const
{
    return dataSet && dataSet_ == dataSet;
}

// Acts just from dsBrowse, so a dataset already editing or inserting is not asked again. With
// autoEdit_ off, a link's request has no effect.
void TDataSource::Edit()
{
    if (autoEdit_ && state_ == dsBrowse && dataSet_)
        dataSet_->Edit();
}

// The state is the dataset's own, or dsInactive when disabled or without a dataset. Disabling
// therefore looks like closing to the links.
void TDataSource::UpdateState()
{
    const TDataSetState next = enabled_ && dataSet_ ? dataSet_->State() : dsInactive;
    if (next == state_)
        return;
    const TDataSetState prior = state_;
    // Stored before the links hear of it, because they work out their own flags from the source's
    // state.
    state_ = next;
    NotifyLinks(deUpdateState, nullptr, 0);
    if (IsDestroying())
        return;
    if (OnStateChange)
        OnStateChange(this);
    // Coming out of dsInactive makes data available for the first time, so the handler is told as
    // for a full change, with no field.
    if (prior == dsInactive && OnDataChange)
        OnDataChange(this, nullptr);
}

void TDataSource::NotifyLinks(TDataEvent event, TField* field, int info)
{
    // A link may leave or be destroyed while another handles the event. The copy keeps the loop
    // steady and the search skips links that have left; ones that joined meanwhile wait for the
    // next event.
    const std::vector<TDataLink*> links = links_;
    for (TDataLink* l : links)
        if (std::find(links_.begin(), links_.end(), l) != links_.end())
            l->DataEvent(event, field, info);
}

void TDataSource::DataEvent(TDataEvent event, TField* field, int info)
{
    // Handled before the inactive test, since this event is what brings the source out of
    // dsInactive.
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (state_ == dsInactive)
        return;
    // Links are served before the handlers. Events without a case below, such as deFocusControl,
    // go no further than the links.
    NotifyLinks(event, field, info);
    switch (event) {
    case deFieldChange:
        if (OnDataChange)
            OnDataChange(this, field);
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange)
            OnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    default:
        break;
    }
}

// Leaving links_ is what lets NotifyLinks skip a link destroyed in the middle of an event.
TDataLink::~TDataLink()
{
    if (dataSource_) {
        auto& list = dataSource_->links_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        dataSource_ = nullptr;
    }
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (source == dataSource_)
        return;
    if (dataSource_) {
        auto& list = dataSource_->links_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    dataSource_ = source;
    if (dataSource_)
        dataSource_->links_.push_back(this);
    UpdateState();
}

TDataSet* TDataLink::DataSet() const
{
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool value)
{
    if (value == readOnly_)
        return;
    readOnly_ = value;
    UpdateState();
}

int TDataLink::RecordCount() const
{
    const TDataSet* ds = DataSet();
    // Rows on show are limited by both sides: a buffer of 10 over 3 rows gives 3, over 50 rows it
    // gives 10.
    return active_ && ds ? std::min(bufferCount_, ds->RowCount()) : 0;
}

bool TDataLink::Edit()
{
    if (!readOnly_ && dataSource_)
        dataSource_->Edit();
    // Not the result of the call above but the flag that UpdateState keeps; it turns true once the
    // state change has come back through the source.
    return editing_;
}

// updating_ blocks a nested call and makes DataEvent hold back RecordChanged, so values being
// written do not cause a reload halfway. The guard clears it even if UpdateData throws.
void TDataLink::UpdateRecord()
{
    if (updating_)
        return;
    updating_ = true;
    TRestore done([this] { updating_ = false; });
    UpdateData();
}

// Without special handling a scroll counts as a full change, whatever the distance.
void TDataLink::DataSetScrolled(int distance)
{
    (void)distance;
    DataSetChanged();
}

void TDataLink::UpdateState()
{
    const TDataSetState s = dataSource_ ? dataSource_->State() : dsInactive;
    const bool active = s != dsInactive;
    if (active != active_) {
        // Each flag is stored before its notification, so code reached from there sees the new
        // value and a nested call does not notify twice.
        active_ = active;
        ActiveChanged();
    }
    // A read-only link does not count as editing even while the dataset is; dsSetKey counts
    // because key values are being entered.
    const bool editing = !readOnly_ && (s == dsEdit || s == dsInsert || s == dsSetKey);
    if (editing != editing_) {
        editing_ = editing;
        EditingChanged();
    }
}

void TDataLink::DataEvent(TDataEvent event, TField* field, int info)
{
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!active_)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!updating_)
            RecordChanged(field);
        break;
    case deDataSetChange:
        DataSetChanged();
        break;
    case deDataSetScroll:
        DataSetScrolled(info);
        break;
    case deLayoutChange:
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(field);
        break;
    default:
        break;
    }
}

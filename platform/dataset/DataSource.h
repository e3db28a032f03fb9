#pragma once
// Data sources and data links: how controls hear a dataset's events.
#include "platform/dataset/DbTypes.h"
#include "platform/rtl/Component.h"

#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TDataLink;
class TField;

// Connects a dataset to data links (controls, grids, detail queries) and to its own
// events. A disabled source reports dsInactive and passes nothing on.
class TDataSource : public TComponent
{
public:
    explicit TDataSource(TComponent* owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // Whether a control's edit may put the dataset into edit state by itself.
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool value) { autoEdit_ = value; }
    TDataSetState State() const { return state_; }
    void Edit(); // AutoEdit and browsing: the dataset goes into edit state
    bool IsLinkedTo(const TDataSet* dataSet) const;
    int DataLinkCount() const { return static_cast<int>(links_.size()); }

    // The record or a field changed (field null for the whole record).
    std::function<void(TDataSource* sender, TField* field)> OnDataChange;
    std::function<void(TDataSource* sender)> OnStateChange;
    // The dataset asks the controls to write their pending values.
    std::function<void(TDataSource* sender)> OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, TField* field, int info);
    void UpdateState();
    void NotifyLinks(TDataEvent event, TField* field, int info);
    void DataSetDestroyed();

    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    bool autoEdit_ = true;
    TDataSetState state_ = dsInactive;
    std::vector<TDataLink*> links_;
};

// What a data-aware control or grid derives from: overrides the virtual notifications.
class TDataLink
{
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    bool Active() const { return active_; }
    // The source is in edit, insert or set-key state and the link is not read-only.
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    // Records a control shows at once; a grid reads its rows through TDataSet::RowValue.
    int BufferCount() const { return bufferCount_; }
    void SetBufferCount(int count) { bufferCount_ = count < 1 ? 1 : count; }
    int ActiveRecord() const { return 0; }
    int RecordCount() const;
    // Puts the dataset into edit state through the source (AutoEdit); true when editing.
    bool Edit();
    // Writes the control's value into the record (calls UpdateData once, not re-entered).
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance);
    virtual void EditingChanged() {}
    virtual void FocusControl(TField*) {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* field) { (void)field; }
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    void DataEvent(TDataEvent event, TField* field, int info);
    void UpdateState();

    TDataSource* dataSource_ = nullptr;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool updating_ = false;
    int bufferCount_ = 1;
};

#pragma once
// The dataset base: fields over a row store, cursor and states, the view (index, filters),
// and the change log the client datasets publish.
#include "platform/dataset/DbTypes.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/PackedRecord.h"
#include "platform/rtl/Component.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDataSource;
class TExpression;

// A client index: fields joined by ";", some of them descending or compared ignoring case.
struct TIndexDef
{
    QString Name;
    QString Fields;
    QString DescFields;
    QString CaseInsFields;
    TIndexOptions Options = 0;
};

// A record's change-log state as a merge found it, to put it back in the log when the
// transaction that applied it is rolled back (TDataSet::RestoreMerged).
struct TMergedRow
{
    quint64 Id = 0;
    TUpdateStatus Status = usUnmodified;
    TPackedRecord Values;
    TPackedRecord Original;
    quint32 LogSeq = 0;
    int Natural = 0;    // where a deleted record stood in natural order
    quint64 Epoch = 0;  // the store it belongs to: rows read again are other records
};

class TIndexDefs
{
public:
    TIndexDef& Add(const QString& name, const QString& fields, TIndexOptions options = 0);
    int Count() const { return static_cast<int>(defs_.size()); }
    const TIndexDef& operator[](int i) const { return defs_.at(static_cast<size_t>(i)); }
    TIndexDef& operator[](int i) { return defs_.at(static_cast<size_t>(i)); }
    int IndexOf(const QString& name) const; // case-insensitive, -1 when absent
    const TIndexDef* Find(const QString& name) const;
    void Delete(int i) { defs_.erase(defs_.begin() + i); }
    void Clear() { defs_.clear(); }

private:
    std::vector<TIndexDef> defs_;
};

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;
// Edit, post and delete failures: daFail raises, daAbort aborts silently, daRetry tries again.
using TDataSetErrorEvent = std::function<void(TDataSet* dataSet, Exception& error, TDataAction& action)>;

// An in-memory row store with a cursor, states and the original platform's event order:
// the base of memory tables, client datasets and queries. Subclasses decide where the
// rows come from when the dataset opens (InternalOpen).
//
// Event order (each Before* handler may raise EAbort to stop the operation):
//   Open    BeforeOpen, [state Browse], AfterOpen, AfterScroll (when not empty)
//   Close   BeforeClose, [state Inactive], AfterClose
//   Insert/Append  BeforeInsert, BeforeScroll, [state Insert], OnNewRecord, AfterInsert, AfterScroll
//   Edit    BeforeEdit, [state Edit], AfterEdit
//   Post    [UpdateData], BeforePost, [required check], [state Browse], AfterPost
//   Cancel  BeforeCancel, (BeforeScroll for an insert), [state Browse], AfterCancel, (AfterScroll)
//   Delete  BeforeDelete, BeforeScroll, [delete], AfterDelete, AfterScroll
//   First/Last/Next/Prior/MoveBy/RecNo  BeforeScroll, [move], AfterScroll
//   Locate/GotoKey  BeforeScroll, then AfterScroll only when found
// Moving while editing posts the record when it was modified and cancels it otherwise.
class TDataSet : public TComponent
{
public:
    explicit TDataSet(TComponent* owner = nullptr);
    ~TDataSet() override;

    // Structure.
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    const TFieldDefs& FieldDefs() const { return fieldDefs_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField* Fields(int i) const { return fields_.at(static_cast<size_t>(i)).get(); }
    TField* FindField(const QString& fieldName) const;  // case-insensitive
    TField* FieldByName(const QString& fieldName) const; // EDatabaseError "Field 'X' not found"
    // Persistent fields, added while closed; the dataset owns them.
    TField* AddField(std::unique_ptr<TField> field);
    TField* CreateField(const QString& fieldName, TFieldType type, int size = 0, TFieldKind kind = fkData);
    void RemoveField(TField* field);
    void DestroyFields();
    bool DefaultFields() const { return defaultFields_; }

    // Lifecycle and state.
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool value);
    void Open();
    void Close();
    TDataSetState State() const { return state_; }
    bool Modified() const { return modified_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    virtual bool CanModify() const { return !readOnly_; }
    bool AutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }

    // Navigation, in index order and among the records the filter lets through.
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const { return view_.empty(); }
    // Every record: the rest of a partly read answer is fetched first.
    int RecordCount() const;
    int RecNo() const; // 1-based, 0 when empty
    void SetRecNo(int recNo);
    // Moving while editing: posts a modified record, cancels an unmodified one.
    void CheckBrowseMode();
    // Re-reads the rows (subclasses) and recalculates, staying on the same record.
    void Refresh();
    // Rebuilds the view (filter, status filter, index) staying on the same record, and
    // tells the data sources; for changes the dataset cannot see (OnFilterRecord).
    void Resync();

    // Bookmarks.
    TBookmark GetBookmark() const;
    TBookmark Bookmark() const { return GetBookmark(); }
    void GotoBookmark(const TBookmark& bookmark); // EDatabaseError "Record not found"
    bool BookmarkValid(const TBookmark& bookmark) const;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const; // -1, 0, 1 in index order
    void FreeBookmark(TBookmark& bookmark) const { bookmark.clear(); }

    // Editing.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void AppendRecord(const std::vector<Variant>& values);
    void InsertRecord(const std::vector<Variant>& values);
    // Asks the data links to write pending control values into the record.
    void UpdateRecord();
    void ClearFields();

    // Search among the records held. Key fields are a ";" list; one value per field.
    bool Locate(const QString& keyFields, const Variant& keyValue, TLocateOptions options = 0);
    bool Locate(const QString& keyFields, const std::vector<Variant>& keyValues, TLocateOptions options = 0);
    // The result field of the first matching record (Null when none), without moving.
    Variant Lookup(const QString& keyFields, const Variant& keyValue, const QString& resultField);
    Variant Lookup(const QString& keyFields, const std::vector<Variant>& keyValues, const QString& resultField);
    std::vector<Variant> LookupValues(const QString& keyFields, const std::vector<Variant>& keyValues,
                                      const QString& resultFields);

    // Client indexes. IndexFieldNames is "A;B", an item may end in " DESC" or " ASC".
    const QString& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const QString& names);
    const QString& IndexName() const { return indexName_; }
    void SetIndexName(const QString& name);
    TIndexDefs& IndexDefs() { return indexDefs_; }
    int IndexFieldCount() const { return static_cast<int>(indexKeys_.size()); }
    TField* IndexFields(int i) const;

    // Set-key search on the active index: SetKey, assign the key fields, GotoKey.
    void SetKey();
    void EditKey();
    bool GotoKey();
    void GotoNearest();
    bool FindKey(const std::vector<Variant>& keyValues);
    void FindNearest(const std::vector<Variant>& keyValues);
    // Index fields the key search compares; 0 means the leading fields assigned.
    int KeyFieldCount() const { return keyFieldCount_; }
    void SetKeyFieldCount(int count) { keyFieldCount_ = count; }

    // Client-side filter: an expression (see Expressions.h) and OnFilterRecord.
    const QString& Filter() const { return filter_; }
    void SetFilter(const QString& text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool value);
    TFilterOptions FilterOptions() const { return filterOptions_; }
    void SetFilterOptions(TFilterOptions options);

    // Controls: while disabled the data sources hear nothing; EnableControls tells them
    // once that everything changed.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Random access for grids, in view order, without moving the cursor: the records
    // read so far.
    int RowCount() const { return static_cast<int>(view_.size()); }
    // A partly read answer: whether more records wait, the next packet of them (the
    // data sources are told), and all the rest.
    bool CanFetchMore() const { return Active() && !fetching_ && MoreRecords(); }
    int FetchMore();
    void FetchAll();
    Variant RowValue(int row, const TField* field) const;
    TBookmark RowBookmark(int row) const;
    int ActiveRow() const { return cursor_; } // -1 when empty

    // An aggregate expression ("SUM(VALOR) / COUNT(*)") over the records of the view.
    Variant ComputeAggregate(const QString& expression) const;
    bool AggregatesActive() const { return aggregatesActive_; }
    void SetAggregatesActive(bool value) { aggregatesActive_ = value; ++dataVersion_; }

    // Designer events; the Do* hooks call them and subclasses override the hooks.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TFilterRecordEvent OnFilterRecord;
    TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

protected:
    // One record of the store, with what the change log keeps of it. Rows live in the
    // dataset's pool; their values are one shared block each.
    struct TRow
    {
        TPackedRecord Values;   // data columns, then calculated fields
        TPackedRecord Original; // values as fetched or last applied, once changed
        quint64 Id = 0;
        quint32 LogSeq = 0;      // when the record first entered the change log
        quint32 Version : 29 = 0; // bumped by every change; only ever compared for equality
        TUpdateStatus Status : 3 = usUnmodified;
    };

    virtual void DoBeforeOpen() { if (BeforeOpen) BeforeOpen(this); }
    virtual void DoAfterOpen() { if (AfterOpen) AfterOpen(this); }
    virtual void DoBeforeClose() { if (BeforeClose) BeforeClose(this); }
    virtual void DoAfterClose() { if (AfterClose) AfterClose(this); }
    virtual void DoBeforeInsert() { if (BeforeInsert) BeforeInsert(this); }
    virtual void DoAfterInsert() { if (AfterInsert) AfterInsert(this); }
    virtual void DoBeforeEdit() { if (BeforeEdit) BeforeEdit(this); }
    virtual void DoAfterEdit() { if (AfterEdit) AfterEdit(this); }
    virtual void DoBeforePost() { if (BeforePost) BeforePost(this); }
    virtual void DoAfterPost() { if (AfterPost) AfterPost(this); }
    virtual void DoBeforeCancel() { if (BeforeCancel) BeforeCancel(this); }
    virtual void DoAfterCancel() { if (AfterCancel) AfterCancel(this); }
    virtual void DoBeforeDelete() { if (BeforeDelete) BeforeDelete(this); }
    virtual void DoAfterDelete() { if (AfterDelete) AfterDelete(this); }
    virtual void DoBeforeScroll() { if (BeforeScroll) BeforeScroll(this); }
    virtual void DoAfterScroll() { if (AfterScroll) AfterScroll(this); }
    virtual void DoBeforeRefresh() { if (BeforeRefresh) BeforeRefresh(this); }
    virtual void DoAfterRefresh() { if (AfterRefresh) AfterRefresh(this); }
    virtual void DoOnNewRecord() { if (OnNewRecord) OnNewRecord(this); }
    virtual void DoOnCalcFields() { if (OnCalcFields) OnCalcFields(this); }

    // Every notification passes here before it reaches the data sources.
    virtual void DataEvent(TDataEvent event, TField* field = nullptr, int info = 0);

    // A partly read answer: whether more records wait, and the next of them (all the
    // rest when `all`). Rows come back with the data-column values, as LoadRecords takes them.
    virtual bool MoreRecords() const { return false; }
    virtual std::vector<TRecord> FetchPacket(bool all) { (void)all; return {}; }
    // Reads packets, telling no one, until the view holds more than `row` rows (-1: all);
    // the rows added.
    int FetchUpTo(int row);

    // Opening: fill FieldDefs (unless set beforehand) and hand the rows to LoadRecords.
    virtual void InternalOpen() {}
    virtual void InternalClose() {}
    // Re-reads the rows for Refresh (default: keeps them).
    virtual void InternalRefresh() {}
    // Store the edit buffer / remove the current record; subclasses that write elsewhere
    // first (a query without cached updates) do so here and raise to keep the edit.
    virtual void InternalPost();
    virtual void InternalDelete();
    // Whether posts and deletes enter the change log.
    virtual bool LogsChanges() const { return logChanges_; }

    // Rows for InternalOpen: the data-column values of each, and optionally the change-log
    // state each comes with (SetData).
    void LoadRecords(std::vector<TRecord>&& records, std::vector<TUpdateStatus> status = {},
                     std::vector<TRecord> originals = {});
    // Rows InternalOpen hands over as they arrive, instead of LoadRecords: BeginLoad once
    // FieldDefs hold the columns, then LoadRecord packs each row into the store.
    void BeginLoad();
    void LoadRecord(const TRecord& values);
    // The edit or insert buffer, as InternalPost stores it.
    const TRecord& EditBuffer();
    // The data-column values of every record, moved out (the store is emptied).
    std::vector<TRecord> TakeRecords();
    // Removes every record and the change log while open (EmptyDataSet).
    void ClearRecords();
    // New rows for an open dataset (InternalRefresh); the change log is dropped.
    void ReplaceRecords(std::vector<TRecord>&& records);
    void CheckActive() const;
    void CheckInactive() const;
    void CheckCanModify() const;
    void SetState(TDataSetState state);

    // The change log, published by the client datasets.
    int ChangeCountImpl() const { return pendingCount_; }
    TUpdateStatus UpdateStatusImpl() const;
    void CancelUpdatesImpl();
    void MergeChangeLogImpl();
    void RevertRecordImpl();
    bool UndoLastChangeImpl(bool followChange);
    TUpdateStatusSet StatusFilterImpl() const { return statusFilter_; }
    void SetStatusFilterImpl(TUpdateStatusSet statuses);
    bool logChanges_ = false;

    // For apply and reconcile.
    const std::vector<TRow*>& StoreRows() const { return rows_; } // natural order
    // The values a change started from: the original ones, or the current ones when the
    // record has none; and the data-column values of the records in view order.
    TRecord OriginalValues(const TRow* row) const;
    std::vector<TRecord> CopyRecords() const;
    std::vector<TRow*> PendingRows() const; // in change-log order
    TRow* FindRow(quint64 id) const;
    TRow* CurrentRow() const;
    void MergeRow(TRow* row);                    // the change was applied
    void MergeRows(const std::vector<TRow*>& rows); // many at once
    void RevertRow(TRow* row);                   // back to the original values
    void ReplaceRow(TRow* row, TRecord values);  // the database's values, unmodified
    void DropRow(TRow* row);                     // gone from the database too
    // The states of rows about to be merged; RestoreMerged (oldest first) makes their
    // changes pending again, the database's values as the oldest state had them and the
    // record's as it is now (a merged delete comes back as a deleted record).
    std::vector<TMergedRow> MergedStates(const std::vector<TRow*>& rows) const;
    void RestoreMerged(const std::vector<TMergedRow>& merged);
    // While set, browse-state fields read this record (a refused change being reconciled).
    void SetReconcileRow(TRow* row, const TRecord* current);
    TRow* ReconcileRow() const { return reconcileRow_; }
    // The calculation step runs for every record even without calculated fields, for a
    // subclass that fills data fields there (silently, as calculated values are).
    void SetCalcDataFields(bool value) { calcDataFields_ = value; }
    const TRecord* ReconcileCurrent() const { return reconcileCurrent_; }
    bool PositionOn(const TRow* row); // silently; false when the row is not in the view
    int DataSlotCount() const { return fieldDefs_.Count(); }
    // A dataset that shows only part of its rows (a nested one: its master record's)
    // answers InRange while SetRanged is on; Resync applies a change of the range.
    virtual bool InRange(const TPackedRecord& values) const { (void)values; return true; }
    void SetRanged(bool value) { ranged_ = value; }
    quint64 DataVersion() const { return dataVersion_; }

private:
    void PostRecord(const std::vector<Variant>& values);
    void ChangeIndex(const QString& names, const QString& name);
    friend class TField;
    friend class TDataSource;
    friend class TDataSetProvider;

    struct TIndexKey
    {
        int Slot;
        bool Descending;
        bool CaseInsensitive;
    };
    struct TUndoEntry
    {
        quint64 RowId;
        TUpdateKind Kind;       // what was done: ukModify, ukInsert or ukDelete
        TPackedRecord Previous; // the values before a modification
        TUpdateStatus PreviousStatus;
    };
    // Rows in chunks, so a row costs no heap block beyond its values.
    class TRowPool
    {
    public:
        TRow* New();
        void Free(TRow* row);
        void Clear();

    private:
        std::vector<std::unique_ptr<TRow[]>> chunks_;
        std::vector<TRow*> free_;
        size_t used_ = 0; // of the last chunk
    };

    // Field values by state.
    Variant ActiveValue(int slot) const;
    Variant GetFieldValue(const TField* field) const;
    void SetFieldValue(TField* field, Variant value);
    Variant GetOldValue(const TField* field) const;
    Variant GetNewValue(const TField* field) const;
    Variant GetCurValue(const TField* field) const;
    Variant GetAggregateValue(const TField* field) const;

    void BindFields();
    void CalcRecord(TRecord& record);
    TPackedRecord Pack(const TRecord& values) const; // at the row width
    void RecalcRow(TRow* row);                       // the calculated fields again
    bool HasCalcFields() const { return calcSlots_ > 0 || calcDataFields_; }
    void ClearStore();
    void FreeDefaultFields();
    void CheckRequiredFields();
    Variant EditValue(int slot) const;
    void LoadEditBuffer();  // every slot into buffer_
    void ClearEditBuffer();
    void BeginInsertAppend();
    void EndInsertAppend();
    void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& handler);
    void DoFirstLast(bool last);
    void NotifySources(TDataEvent event, TField* field, int info);

    // View.
    bool PassesFilter(TRow* row);
    bool StatusVisible(const TRow* row) const;
    void RebuildView(const TRow* keep, int fallbackPos);
    void PlaceInView(TRow* row, int hint, bool isNew = false);
    int ViewIndexOf(const TRow* row) const;
    int NaturalIndexOf(const TRow* row) const;
    int CompareIndexed(const TPackedRecord& a, const TPackedRecord& b, int keyCount) const;
    int CompareIndexed(const TPackedRecord& a, const TRecord& key, int keyCount) const;
    void ActivateIndex();
    void ActivateFilter();
    std::vector<int> ResolveFieldSlots(const QString& names) const;
    int FindMatch(const QString& keyFields, const std::vector<Variant>& keyValues, TLocateOptions options);
    int SearchKey(bool exact);
    void SetKeyValues(const std::vector<Variant>& keyValues);

    // Change log.
    void SetRowStatus(TRow* row, TUpdateStatus status);
    void EraseRow(TRow* row);
    TRow* NewRow(TPackedRecord values);
    void DropRowsIf(const std::function<bool(const TRow*)>& gone); // out of the natural order and the pool
    void ForgetUndo(quint64 rowId);
    void MoveCursorTo(int viewIndex);

    TFieldDefs fieldDefs_;
    std::vector<std::unique_ptr<TField>> fields_;
    bool defaultFields_ = false;
    int calcSlots_ = 0;
    bool calcDataFields_ = false;
    bool ranged_ = false;

    TDataSetState state_ = dsInactive;
    bool modified_ = false;
    bool readOnly_ = false;
    bool autoCalcFields_ = true;
    bool aggregatesActive_ = true;

    // Every record in natural order, the deleted ones the change log keeps included.
    TRowPool pool_;
    std::vector<TRow*> rows_;
    std::vector<TRow*> view_; // what navigation sees
    std::vector<TRecord> loading_;
    int loadWidth_ = -1; // slots of the rows LoadRecord packs, while InternalOpen streams
    std::vector<TUpdateStatus> loadingStatus_;
    std::vector<TRecord> loadingOriginals_;
    int cursor_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    TRecord buffer_;            // the edit or insert buffer
    // While editing, the slots not yet written are read from the record being edited
    // (editSource_) and go back to it unchanged on Post; editWritten_ marks the others.
    // Without an editSource_ every slot of buffer_ holds its value.
    TPackedRecord editSource_;
    std::vector<unsigned char> editWritten_;
    int insertNatural_ = 0;     // where an inserted record goes in natural order
    int insertView_ = 0;        // and in the view
    TRecord keyBuffer_;
    TRecord savedKeyBuffer_;
    int keyFieldCount_ = 0;
    TRecord* tempRecord_ = nullptr; // the record being calculated or filtered
    TRow* reconcileRow_ = nullptr;
    const TRecord* reconcileCurrent_ = nullptr;

    quint64 nextRowId_ = 1;
    quint64 storeEpoch_ = 0; // bumped whenever the store is emptied
    quint32 logSeq_ = 0;
    int pendingCount_ = 0;
    std::vector<TUndoEntry> undo_;
    TUpdateStatusSet statusFilter_ = 0;
    mutable quint64 dataVersion_ = 1;

    QString filter_;
    bool filtered_ = false;
    TFilterOptions filterOptions_ = 0;
    std::unique_ptr<TExpression> filterExpr_;

    QString indexFieldNames_;
    QString indexName_;
    TIndexDefs indexDefs_;
    std::vector<TIndexKey> indexKeys_;

    bool fetching_ = false;
    int disableCount_ = 0;
    TDataSetState disableState_ = dsInactive;
    TDataEvent enableEvent_ = deDataSetChange;
    std::vector<TDataSource*> dataSources_;
};

// The client datasets (and the memory table the older code uses) come with this header.
#include "platform/dataset/ClientDataSet.h"

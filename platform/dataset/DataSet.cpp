// The dataset core: fields bound to slots, open and close, events, navigation and the record store.
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Expressions.h"
#include "platform/dataset/Restore.h"

#include <algorithm>
#include <climits>


// Keeps a table in memory as pooled rows and shows it through a second list of pointers, the view,
// over which the cursor moves. Opening empties the store, lets the subclass supply columns and
// rows, binds each field to a value slot, fills calculated slots and then builds the view. Later
// packets enter through FetchUpTo, which navigation and counting call when they need rows not read
// yet. State changes and moves go out through DataEvent to the attached data sources, unless
// controls are disabled. Changing the set of fields requires a closed dataset, and moving first
// ends an edit in progress.
TIndexDef& TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options)
{
    // Names are compared ignoring case, so "ByName" and "BYNAME" count as duplicates.
    if (IndexOf(name) >= 0)
        throw EDatabaseError(QStringLiteral("Duplicate index name '%1'").arg(name));
    TIndexDef def;
    def.Name = name;
    def.Fields = fields;
    def.Options = options;
    defs_.push_back(def);
    // The reference points into a vector, so a later Add or Delete may invalidate it; set the
    // remaining options before adding another index.
    return defs_.back();
}

int TIndexDefs::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < defs_.size(); ++i)
        if (defs_[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

const TIndexDef* TIndexDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    // The pointer has the same short life as the reference from Add: it must not be kept across
    // changes to the list.
    return i < 0 ? nullptr : &defs_[static_cast<size_t>(i)];
}

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet()
{
    // No events from a dying dataset; its data sources only learn it is gone, and lookup
    // fields elsewhere stop reading it.
    Destroying();
    // Set directly rather than through SetState, which would send deUpdateState.
    state_ = dsInactive;
    // The loop runs over a copy and the member list is already empty, so a source that detaches
    // itself in the callback cannot disturb the iteration.
    const std::vector<TDataSource*> sources = dataSources_;
    dataSources_.clear();
    for (TDataSource* ds : sources)
        ds->DataSetDestroyed();
}

// ---- Structure ----

TField* TDataSet::FindField(const QString& fieldName) const
{
    for (const auto& f : fields_)
        if (f->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& fieldName) const
{
    TField* f = FindField(fieldName);
    if (!f)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(fieldName));
    return f;
}

TField* TDataSet::AddField(std::unique_ptr<TField> field)
{
    CheckInactive();
    // A field whose dataSet_ is set already has an owner; taking it again would leave two datasets
    // pointing at one field.
    if (!field || field->dataSet_)
        throw EDatabaseError(QStringLiteral("The field belongs to another dataset"));
    // Only aggregates may be nameless; the duplicate check below therefore skips empty names, or a
    // second nameless aggregate could be refused.
    if (field->FieldName().isEmpty() && field->FieldKind() != fkAggregate)
        throw EDatabaseError(QStringLiteral("Field name missing"));
    if (!field->FieldName().isEmpty() && FindField(field->FieldName()))
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(field->FieldName()));
    field->dataSet_ = this;
    field->index_ = static_cast<int>(fields_.size());
    fields_.push_back(std::move(field));
    return fields_.back().get();
}

TField* TDataSet::CreateField(const QString& fieldName, TFieldType type, int size, TFieldKind kind)
{
    auto f = CreateFieldForType(type);
    f->SetFieldName(fieldName);
    f->SetSize(size);
    f->SetFieldKind(kind);
    // Going through AddField applies the same checks as for a field built elsewhere; if one
    // throws, the unique_ptr frees the new field.
    return AddField(std::move(f));
}

void TDataSet::RemoveField(TField* field)
{
    CheckInactive();
    auto it = std::find_if(fields_.begin(), fields_.end(), [field](const auto& f) { return f.get() == field; });
    if (it == fields_.end())
        return;
    // Erasing destroys the field, so the caller's pointer is dead afterwards. The positions behind
    // it shift down by one, hence the renumbering.
    fields_.erase(it);
    for (size_t i = 0; i < fields_.size(); ++i)
        fields_[i]->index_ = static_cast<int>(i);
}

void TDataSet::DestroyFields()
{
    CheckInactive();
    fields_.clear();
    defaultFields_ = false;
}

// Gives each field its slot in a row's values. Without persistent fields it creates one per
// visible column; otherwise it matches data fields to columns by name and places calculated kinds
// after them. With 3 columns and two calculated fields, those get slots 3 and 4, and a row is 5
// slots wide.
void TDataSet::BindFields()
{
    calcSlots_ = 0;
    const int dataSlots = fieldDefs_.Count();
    if (fields_.empty()) {
        defaultFields_ = true;
        for (int i = 0; i < dataSlots; ++i) {
            const TFieldDef& def = fieldDefs_[i];
            if (def.Hidden)
                continue;
            auto f = CreateFieldForType(def.DataType);
            f->fieldName_ = def.Name;
            f->size_ = def.Size;
            f->precision_ = def.Precision;
            f->required_ = def.Required;
            f->readOnly_ = def.ReadOnly;
            f->providerFlags_ = def.ProviderFlags;
            f->dataSet_ = this;
            // The slot is the column's position, hidden ones included, while index_ counts only
            // created fields. If column 1 of 3 is hidden, the fields have slots 0 and 2 but
            // indexes 0 and 1.
            f->slot_ = i;
            fields_.push_back(std::move(f));
        }
    } else {
        defaultFields_ = false;
        for (const auto& f : fields_) {
            switch (f->kind_) {
            case fkData: {
                if (f->dataType_ == ftDataSet) {
                    f->slot_ = -1; // its records live in the nested dataset
                    break;
                }
                const int i = fieldDefs_.IndexOf(f->fieldName_);
                if (i < 0)
                    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(f->fieldName_));
                f->slot_ = i;
                break;
            }
            case fkAggregate:
                f->slot_ = -1;
                // The cached aggregate is dropped, since it may refer to the slots of an earlier
                // opening.
                f->aggregate_.reset();
                break;
            default:
                f->slot_ = dataSlots + calcSlots_++;
                break;
            }
        }
    }
    for (size_t i = 0; i < fields_.size(); ++i)
        fields_[i]->index_ = static_cast<int>(i);
}

// Removes only the fields BindFields created itself; persistent ones stay for the next opening,
// which binds them again.
void TDataSet::FreeDefaultFields()
{
    if (defaultFields_) {
        fields_.clear();
        defaultFields_ = false;
    }
    calcSlots_ = 0;
}

// ---- Lifecycle ----

void TDataSet::SetActive(bool value)
{
    if (value)
        Open();
    else
        Close();
}

void TDataSet::LoadRecords(std::vector<TRecord>&& records, std::vector<TUpdateStatus> status,
                           std::vector<TRecord> originals)
{
    // Only parks the rows; Open packs them once the fields are bound and the row width is known.
    // Status and originals match the records by position and may be shorter.
    loading_ = std::move(records);
    loadingStatus_ = std::move(status);
    loadingOriginals_ = std::move(originals);
}

// The width is known before the fields are bound: the data columns, then a slot for
// each persistent field that is neither data nor an aggregate (BindFields' order).
void TDataSet::BeginLoad()
{
    int calc = 0;
    for (const auto& f : fields_)
        if (f->kind_ != fkData && f->kind_ != fkAggregate)
            ++calc;
    loadWidth_ = fieldDefs_.Count() + calc;
}

void TDataSet::LoadRecord(const TRecord& values)
{
    if (loadWidth_ < 0)
        throw EDatabaseError(QStringLiteral("Records loaded before the columns"));
    // Unlike LoadRecords, this packs straight into the store, so a large answer is never held a
    // second time as unpacked records.
    NewRow(TPackedRecord(values, loadWidth_));
}

// Empties everything that refers to rows. view_ and rows_ hold plain pointers into the pool, so
// both are cleared with it, as is the reconcile row. nextRowId_ is not reset, so an id from the
// old store never names a new row, and the new epoch tells saved merge states that their rows are
// gone.
void TDataSet::ClearStore()
{
    view_.clear();
    undo_.clear();
    rows_.clear();
    pool_.Clear();
    pendingCount_ = 0;
    cursor_ = -1;
    bof_ = eof_ = true;
    reconcileRow_ = nullptr;
    reconcileCurrent_ = nullptr;
    ++storeEpoch_;
    ++dataVersion_;
}

void TDataSet::Open()
{
    if (Active())
        return;
    DoBeforeOpen();
    // Runs when an exception leaves before Keep, undoing a partial opening: rows, default fields
    // and load width are dropped and the dataset stays inactive. An exception from BeforeOpen
    // comes earlier, when there is nothing to undo.
    TRestore failed([this] {
        loading_.clear();
        loadWidth_ = -1;
        ClearStore();
        FreeDefaultFields();
        state_ = dsInactive;
    });
    {
        // The store must be emptied before InternalOpen, because LoadRecord may add rows during
        // that call.
        ClearStore();
        loading_.clear();
        loadWidth_ = -1;
        InternalOpen();
        if (fieldDefs_.Count() == 0) {
            // A memory table described by its persistent fields.
            for (const auto& f : fields_) {
                if (f->kind_ != fkData)
                    continue;
                TFieldDef& def = fieldDefs_.Add(f->fieldName_, f->dataType_, f->size_, f->required_);
                def.Precision = f->precision_;
            }
        }
        if (fieldDefs_.Count() == 0)
            throw EDatabaseError(QStringLiteral("Cannot open a dataset with no fields"));
        BindFields();
        // Streamed rows were packed before binding, at the width BeginLoad worked out. If columns
        // or fields were added since, their slots would no longer match, so opening fails instead
        // of reading wrong values.
        if (loadWidth_ >= 0 && loadWidth_ != fieldDefs_.Count() + calcSlots_)
            throw EDatabaseError(QStringLiteral("The columns changed while the rows were read"));
        loadWidth_ = -1;
        rows_.reserve(rows_.size() + loading_.size());
        for (size_t i = 0; i < loading_.size(); ++i) {
            TRow* row = NewRow(Pack(loading_[i]));
            loading_[i] = TRecord(); // the values live in the row now
            if (i < loadingStatus_.size() && loadingStatus_[i] != usUnmodified) {
                // The sequence number follows loading order, so changes that arrive with the rows
                // keep their order in the change log.
                row->LogSeq = ++logSeq_;
                SetRowStatus(row, loadingStatus_[i]);
                if (i < loadingOriginals_.size() && !loadingOriginals_[i].empty())
                    row->Original = Pack(loadingOriginals_[i]);
            }
        }
        loading_.clear();
        loadingStatus_.clear();
        loadingOriginals_.clear();
        // Index and filter are prepared and calculated slots filled before the view is built,
        // since filtering and sorting may read calculated values.
        ActivateIndex();
        if (filtered_)
            ActivateFilter();
        if (HasCalcFields())
            for (TRow* r : rows_)
                RecalcRow(r);
        RebuildView(nullptr, 0);
    }
    failed.Keep();
    if (view_.empty() && MoreRecords()) {
        // A first packet the filter left empty is not yet an empty answer.
        state_ = dsBrowse;
        FetchUpTo(0);
        state_ = dsInactive;
    }
    cursor_ = view_.empty() ? -1 : 0;
    bof_ = true;
    // With at least one record Bof is true and Eof false; with none both are true.
    eof_ = view_.empty();
    SetState(dsBrowse);
    DoAfterOpen();
    if (!IsEmpty())
        DoAfterScroll();
}

// An edit in progress is not posted by Close itself; its buffer is discarded. BeforeClose can
// still stop the operation by raising, since nothing has changed by then.
void TDataSet::Close()
{
    if (!Active())
        return;
    DoBeforeClose();
    // The data sources hear of the closing while rows and fields still exist; default fields are
    // freed only afterwards.
    SetState(dsInactive);
    InternalClose();
    ClearStore();
    ClearEditBuffer();
    keyBuffer_.clear();
    savedKeyBuffer_.clear();
    filterExpr_.reset();
    FreeDefaultFields();
    DoAfterClose();
}

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("A tabela está fechada: a operação não pode ser feita"));
}

void TDataSet::CheckInactive() const
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
}

void TDataSet::CheckCanModify() const
{
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("A tabela é somente leitura: não pode ser alterada"));
}

void TDataSet::SetState(TDataSetState state)
{
    if (state_ == state)
        return;
    state_ = state;
    // Each real change of state starts unmodified, so entering dsEdit clears the flag and only
    // later field changes set it.
    modified_ = false;
    DataEvent(deUpdateState);
}

void TDataSet::DataEvent(TDataEvent event, TField* field, int info)
{
    if (event == deFieldChange && field) {
        // Changes to other kinds, such as calculated or lookup fields, do not mark the record as
        // modified, so they alone do not make CheckBrowseMode post it.
        if (field->kind_ == fkData || field->kind_ == fkInternalCalc)
            modified_ = true;
        // Left out in dsSetKey, where the values being assigned are search keys and not a record.
        if (state_ != dsSetKey && autoCalcFields_ && HasCalcFields() && IsEditState(state_))
            CalcRecord(buffer_);
        field->Change();
    }
    if (disableCount_ == 0)
        NotifySources(event, field, info);
    else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange)
        enableEvent_ = deLayoutChange;
}

void TDataSet::NotifySources(TDataEvent event, TField* field, int info)
{
    if (dataSources_.empty())
        return;
    const std::vector<TDataSource*> sources = dataSources_;
    // A handler may detach or destroy another source, so each pointer in the copy is looked up in
    // the live list before it is used.
    for (TDataSource* ds : sources)
        if (std::find(dataSources_.begin(), dataSources_.end(), ds) != dataSources_.end())
            ds->DataEvent(event, field, info);
}

void TDataSet::DisableControls()
{
    // Calls nest; only the outermost one records the state to compare with later.
    if (disableCount_ == 0) {
        disableState_ = state_;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

void TDataSet::EnableControls()
{
    if (disableCount_ == 0)
        return;
    if (--disableCount_ == 0) {
        // The state event goes first, and only if the state differs from before. After closing and
        // reopening while disabled both are dsBrowse, so it is skipped, but the deLayoutChange
        // remembered from the closing still goes out.
        if (disableState_ != state_)
            DataEvent(deUpdateState);
        if (disableState_ != dsInactive && state_ != dsInactive)
            DataEvent(enableEvent_);
    }
}

// ---- Navigation ----

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    switch (state_) {
    case dsEdit:
    case dsInsert:
        // Controls write their pending values first, which can set modified_; testing the flag
        // earlier could cancel a record with unsaved input.
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
        break;
    case dsSetKey:
        Post();
        break;
    default:
        break;
    }
}

void TDataSet::DoFirstLast(bool last)
{
    CheckBrowseMode();
    DoBeforeScroll();
    // The last record is known only once the whole answer has been read; First needs no fetching.
    if (last)
        FetchUpTo(-1);
    const int n = static_cast<int>(view_.size());
    cursor_ = n == 0 ? -1 : (last ? n - 1 : 0);
    if (last) {
        eof_ = true;
        bof_ = n <= 1;
    } else {
        bof_ = true;
        // With one record Eof stays false after First, so a loop that runs until Eof visits it
        // once.
        eof_ = n == 0;
    }
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::First()
{
    DoFirstLast(false);
}

void TDataSet::Last()
{
    DoFirstLast(true);
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    DoBeforeScroll();
    int n = static_cast<int>(view_.size());
    // Nowhere to go: no record, no distance, or already past the end in that direction.
    if (n == 0 || distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_))
        return 0;
    // The sum is computed in 64 bits and capped so that it still fits an int; a wrapped negative
    // value would mean "read everything" to FetchUpTo.
    const bool fetched = distance > 0 && FetchUpTo(static_cast<int>(std::min<qint64>(qint64(cursor_) + distance, INT_MAX - 1))) > 0;
    n = static_cast<int>(view_.size());
    bof_ = eof_ = false;
    const qint64 wanted = qint64(cursor_) + distance;
    // With 5 records, the cursor at 3 and a distance of 4, wanted is 7 and target 4: Eof is set
    // and 1 is returned, the distance really moved.
    const int target = static_cast<int>(std::clamp<qint64>(wanted, 0, n - 1));
    if (wanted >= n)
        eof_ = true;
    if (wanted < 0)
        bof_ = true;
    const int moved = target - cursor_;
    cursor_ = target;
    // Reaching EOF or BOF without moving still changes what the controls show.
    if (fetched)
        DataEvent(deDataSetChange);
    else
        DataEvent(deDataSetScroll, nullptr, moved);
    DoAfterScroll();
    return moved;
}

int TDataSet::RecNo() const
{
    // The record being inserted is not in the view yet, so its future position is reported.
    if (state_ == dsInsert)
        return insertView_ + 1;
    return cursor_ < 0 ? 0 : cursor_ + 1;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckBrowseMode();
    if (recNo > static_cast<int>(view_.size()))
        FetchUpTo(recNo - 1);
    // Out-of-range numbers and the current record are ignored without scroll events.
    if (recNo < 1 || recNo > static_cast<int>(view_.size()) || recNo == cursor_ + 1)
        return;
    DoBeforeScroll();
    MoveCursorTo(recNo - 1);
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::MoveCursorTo(int viewIndex)
{
    cursor_ = viewIndex;
    bof_ = eof_ = false;
    if (view_.empty()) {
        cursor_ = -1;
        bof_ = eof_ = true;
    }
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    DoBeforeRefresh();
    const TRow* keep = CurrentRow();
    // InternalRefresh may free every row, so the current one is remembered by id and not by
    // pointer. Ids start at 1, which leaves 0 for "none". If the rows were replaced the id is no
    // longer found, and the old position serves instead.
    const quint64 keepId = keep ? keep->Id : 0;
    const int keepPos = cursor_;
    InternalRefresh();
    if (HasCalcFields())
        for (TRow* r : rows_)
            RecalcRow(r);
    RebuildView(FindRow(keepId), keepPos);
    DataEvent(deDataSetChange);
    DoAfterRefresh();
}

void TDataSet::Resync()
{
    CheckActive();
    if (state_ != dsBrowse)
        return;
    RebuildView(CurrentRow(), cursor_);
    DataEvent(deDataSetChange);
}

// ---- Record store ----

int TDataSet::FetchUpTo(int row)
{
    // Handlers that run during a fetch may ask for the record count, which fetches too; the flag
    // makes such a nested call return 0.
    if (fetching_ || state_ == dsInactive)
        return 0;
    fetching_ = true;
    TRestore done([this] { fetching_ = false; });
    const TRow* keep = CurrentRow();
    const int keepPos = cursor_;
    const bool all = row < 0;
    // True when the view is simply the natural order, so new rows can be appended untested.
    // Pending changes rule it out because deleted records stay in rows_ but may not be shown.
    const bool plain = !filtered_ && !ranged_ && statusFilter_ == 0 && pendingCount_ == 0 && indexKeys_.empty();
    const int n = static_cast<int>(indexKeys_.size());
    const auto less = [this, n](const TRow* a, const TRow* b) { return CompareIndexed(a->Values, b->Values, n) < 0; };
    int added = 0;
    while ((all || static_cast<int>(view_.size()) <= row) && MoreRecords()) {
        std::vector<TRecord> records = FetchPacket(all);
        // Stops the loop if the source claims more records but delivers none.
        if (records.empty())
            break;
        rows_.reserve(rows_.size() + records.size());
        for (auto& rec : records) {
            TRow* r = NewRow(Pack(rec));
            rec = TRecord();
            if (HasCalcFields())
                RecalcRow(r);
            ++added;
            // Reading it all: one rebuild at the end instead.
            if (plain)
                view_.push_back(r);
            else if (!all && StatusVisible(r) && PassesFilter(r))
                // In the statement's order a row goes last: one comparison, not a search.
                view_.insert(n > 0 && !view_.empty() && less(r, view_.back())
                                 ? std::upper_bound(view_.begin(), view_.end(), r, less)
                                 : view_.end(),
                             r);
        }
    }
    if (added == 0)
        return 0;
    if (!plain && all)
        RebuildView(keep, keepPos);
    else if (keep)
        cursor_ = ViewIndexOf(keep);
    ++dataVersion_;
    if (cursor_ < 0 && !view_.empty())
        MoveCursorTo(0);
    else if (eof_ && cursor_ + 1 < static_cast<int>(view_.size()))
        eof_ = false;
    return added;
}

int TDataSet::FetchMore()
{
    if (!CanFetchMore() || state_ != dsBrowse)
        return 0;
    const int before = static_cast<int>(view_.size());
    // Asks for more than the present number of visible rows: with 50 shown, reading goes on until
    // there are 51 or the answer ends.
    const int added = FetchUpTo(before);
    if (added > 0)
        DataEvent(deDataSetChange);
    return added;
}

void TDataSet::FetchAll()
{
    if (!CanFetchMore())
        return;
    CheckBrowseMode();
    if (FetchUpTo(-1) > 0)
        DataEvent(deDataSetChange);
}

int TDataSet::RecordCount() const
{
    // Counting is reading: a partly read answer is read out first, as the platform does.
    if (state_ == dsBrowse)
        const_cast<TDataSet*>(this)->FetchUpTo(-1);
    // In states other than browse nothing is fetched, so this counts only the rows read so far.
    return static_cast<int>(view_.size());
}

std::vector<TRecord> TDataSet::TakeRecords()
{
    std::vector<TRecord> out;
    out.reserve(view_.size());
    const int width = fieldDefs_.Count();
    for (TRow* r : view_) {
        out.push_back(r->Values.Unpack(width));
        // Each packed row is released as soon as it is unpacked, so the whole table is not held
        // twice.
        r->Values.Reset();
    }
    ClearStore();
    return out;
}

void TDataSet::ClearRecords()
{
    CheckActive();
    ClearStore();
    DataEvent(deDataSetChange);
}

// A row at the end of the natural order.
TDataSet::TRow* TDataSet::NewRow(TPackedRecord values)
{
    TRow* row = pool_.New();
    row->Values = std::move(values);
    row->Id = nextRowId_++;
    rows_.push_back(row);
    return row;
}

TRecord TDataSet::OriginalValues(const TRow* row) const
{
    return (row->Original ? row->Original : row->Values).Unpack();
}

std::vector<TRecord> TDataSet::CopyRecords() const
{
    if (state_ == dsBrowse)
        const_cast<TDataSet*>(this)->FetchUpTo(-1);
    std::vector<TRecord> out;
    out.reserve(view_.size());
    for (const TRow* r : view_)
        out.push_back(r->Values.Unpack(fieldDefs_.Count()));
    return out;
}

void TDataSet::ReplaceRecords(std::vector<TRecord>&& records)
{
    // Saved first, because ClearStore sets the cursor to -1.
    const int keep = cursor_;
    ClearStore();
    rows_.reserve(records.size());
    for (auto& rec : records) {
        NewRow(Pack(rec));
        rec = TRecord();
    }
    // No event is sent and calculated slots are not filled here; Refresh does both after
    // InternalRefresh returns.
    RebuildView(nullptr, keep);
}

// Field values, calculated and aggregate fields, and editing: insert, edit, post, cancel, delete.
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Expressions.h"
#include "platform/dataset/Restore.h"

#include <algorithm>

namespace {

[[noreturn]] void NotEditing()
{
    throw EDatabaseError(QStringLiteral("A tabela não está em edição nem em inclusão"));
}

[[noreturn]] void CannotModify(const TField* f)
{
    throw EDatabaseError(QStringLiteral("O campo \"%1\" não pode ser alterado").arg(f->DisplayName()));
}

} // namespace

// ---- Field values ----

TDataSet::TRow* TDataSet::CurrentRow() const
{
    // During reconciliation this row overrides the cursor, so field reads can come from a row
    // other than the one at cursor_. Edit and Delete therefore check that the two agree before
    // they change anything.
    if (reconcileRow_)
        return reconcileRow_;
    return cursor_ >= 0 && cursor_ < static_cast<int>(view_.size()) ? view_[static_cast<size_t>(cursor_)] : nullptr;
}

// The value in the record the state points at; Null where there is none.
Variant TDataSet::ActiveValue(int slot) const
{
    const TRecord* rec = nullptr;
    // The state picks the storage: the edit buffer while editing, keyBuffer_ while a key is being
    // set, tempRecord_ while fields are calculated or a filter runs, and the current row
    // otherwise.
    switch (state_) {
    case dsEdit:
    case dsInsert:
        return EditValue(slot);
    case dsSetKey:
        rec = &keyBuffer_;
        break;
    case dsCalcFields:
    case dsFilter:
    case dsInternalCalc:
        rec = tempRecord_;
        break;
    case dsInactive:
    case dsOpening:
        return Variant::Null();
    default: {
        const TRow* r = CurrentRow();
        return r ? r->Values.At(slot) : Variant::Null();
    }
    }
    if (!rec || slot < 0 || slot >= static_cast<int>(rec->size()))
        return Variant::Null();
    return (*rec)[static_cast<size_t>(slot)];
}

Variant TDataSet::GetFieldValue(const TField* field) const
{
    if (field->slot_ < 0)
        return Variant::Null();
    Variant v = ActiveValue(field->slot_);
    // An empty variant is reported as Null except in dsSetKey, where the caller can still tell a
    // key part that was not assigned from one set to Null.
    return v.IsEmpty() && state_ != dsSetKey ? Variant::Null() : v;
}

void TDataSet::SetFieldValue(TField* field, Variant value)
{
    const size_t slot = static_cast<size_t>(field->slot_);
    switch (state_) {
    // The write goes straight into the record that CalcRecord has placed in tempRecord_, so the
    // read-only flag and the edit buffer play no part here.
    case dsCalcFields:
    case dsInternalCalc:
        // Silent: no validation, no change events, no change log.
        if (!tempRecord_ || field->slot_ < 0)
            CannotModify(field);
        (*tempRecord_)[slot] = value;
        return;
    case dsSetKey:
        if (field->slot_ < 0 || field->kind_ == fkLookup)
            CannotModify(field);
        keyBuffer_.at(slot) = value;
        DataEvent(deFieldChange, field);
        return;
    case dsEdit:
    case dsInsert:
        break;
    default:
        NotEditing();
    }
    // Calculated and lookup fields are refused while editing because CalcRecord fills them from
    // the other values.
    if (field->slot_ < 0 || !(field->kind_ == fkData || field->kind_ == fkInternalCalc) || field->readOnly_)
        CannotModify(field);
    {
        // The field sees the proposed value through a pointer to this local parameter while it
        // validates. The guard resets the pointer even if Validate throws, otherwise it would
        // dangle after the return.
        field->pending_ = &value;
        TRestore done([field] { field->pending_ = nullptr; });
        field->Validate();
    }
    if (!IsEditState(state_)) // the handler left the edit
        return;
    // ClearEditBuffer empties buffer_, so without the state check above this at() would throw once
    // a handler had posted or cancelled.
    buffer_.at(slot) = std::move(value);
    // Marks the slot so that EditValue takes it from buffer_ and no longer from editSource_.
    // Without a source editWritten_ has no elements and must not be indexed.
    if (editSource_)
        editWritten_[slot] = 1;
    DataEvent(deFieldChange, field);
}

// Gives the value from before the logged changes. If 5 is changed to 7, posted, then changed to 9
// and posted, the result is still 5, because InternalPost stores Original only when the row leaves
// usUnmodified. Slots past the field definitions have no logged history and return the present
// value.
Variant TDataSet::GetOldValue(const TField* field) const
{
    if (field->slot_ < 0 || field->slot_ >= fieldDefs_.Count())
        return field->Value();
    if (state_ == dsInsert)
        return Variant::Null();
    const TRow* r = CurrentRow();
    if (!r || r->Status == usInserted)
        return Variant::Null();
    return (r->Original ? r->Original : r->Values).At(field->slot_);
}

// An empty variant means "not changed", which differs from Null, a change to no value. While
// editing, the buffered value is returned whether or not it differs from the old one.
Variant TDataSet::GetNewValue(const TField* field) const
{
    if (field->slot_ < 0 || field->slot_ >= fieldDefs_.Count())
        return field->Value();
    if (IsEditState(state_))
        return EditValue(field->slot_);
    const TRow* r = CurrentRow();
    if (!r)
        return Variant();
    switch (r->Status) {
    case usModified: {
        Variant v = r->Values.At(field->slot_);
        // With an original of 5, a present value of 5 gives an empty variant and 7 gives 7.
        return r->Original && r->Original.At(field->slot_) == v ? Variant() : v;
    }
    case usInserted: {
        Variant v = r->Values.At(field->slot_);
        return v.IsNullOrEmpty() ? Variant() : v;
    }
    default:
        return Variant();
    }
}

Variant TDataSet::GetCurValue(const TField* field) const
{
    if (!reconcileCurrent_ || field->slot_ < 0 || field->slot_ >= static_cast<int>(reconcileCurrent_->size()))
        return Variant();
    return (*reconcileCurrent_)[static_cast<size_t>(field->slot_)];
}

// Fills the slots behind the data fields in two steps: lookup fields first, then DoOnCalcFields,
// so code run there can read the lookup results. Switching the state to dsCalcFields makes
// GetFieldValue and SetFieldValue work on this record instead of the current row.
void TDataSet::CalcRecord(TRecord& record)
{
    if (!HasCalcFields())
        return;
    const TDataSetState saveState = state_;
    TRecord* saveTemp = tempRecord_;
    const int first = fieldDefs_.Count();
    // Clears old results so that a field left unset this time does not keep its earlier value.
    // With 4 field definitions and 2 calculated slots, slots 4 and 5 are cleared and 0 to 3 stay.
    for (size_t i = static_cast<size_t>(first); i < record.size(); ++i)
        record[i] = Variant::Null();
    state_ = dsCalcFields;
    tempRecord_ = &record;
    {
        // Puts back the state and the record pointer on an exception too; tempRecord_ would
        // otherwise point at a record the caller may have destroyed. Saving the earlier values
        // also lets calculations nest.
        TRestore back([&] {
            state_ = saveState;
            tempRecord_ = saveTemp;
        });
        for (const auto& f : fields_) {
            if (f->kind_ != fkLookup)
                continue;
            TDataSet* source = f->LookupDataSet();
            if (!source || !source->Active())
                continue;
            std::vector<Variant> keys;
            for (int slot : ResolveFieldSlots(f->keyFields_))
                keys.push_back(record[static_cast<size_t>(slot)]);
            // A lookup is skipped only when all key parts are blank, or there are none, and the
            // field stays Null. A partly filled key is still looked up.
            if (std::all_of(keys.begin(), keys.end(), [](const Variant& v) { return v.IsNullOrEmpty(); }))
                continue;
            record[static_cast<size_t>(f->slot_)] = source->Lookup(f->lookupKeyFields_, keys, f->lookupResultField_);
        }
        DoOnCalcFields();
    }
    // Cached aggregate values carry the version they were computed at, so this makes them
    // recompute on next use.
    ++dataVersion_;
}

TPackedRecord TDataSet::Pack(const TRecord& values) const
{
    return TPackedRecord(values, fieldDefs_.Count() + calcSlots_);
}

// Refreshes the calculated slots of a stored row in place. Nothing is logged, and the row's status
// and Version stay as they are.
void TDataSet::RecalcRow(TRow* row)
{
    if (!HasCalcFields())
        return;
    TRecord values = row->Values.Unpack();
    CalcRecord(values);
    row->Values = Pack(values);
}

// Parses the expression once and caches the result until dataVersion_ moves. It covers the posted
// values of the rows now in view_ and, unlike ComputeAggregate, fetches no further rows.
Variant TDataSet::GetAggregateValue(const TField* field) const
{
    if (!Active() || !field->active_ || !aggregatesActive_ || field->expression_.trimmed().isEmpty())
        return Variant::Null();
    if (!field->aggregate_) {
        auto e = TExpression::Parse(field->expression_, [this](const QString& n) {
            const TField* f = FindField(n);
            return f ? f->slot_ : -1;
        });
        const_cast<TField*>(field)->aggregate_ = std::move(e);
        field->aggregateVersion_ = 0;
    }
    if (field->aggregateVersion_ != dataVersion_) {
        field->aggregateValue_ = field->aggregate_->EvaluateAggregate(
            static_cast<int>(view_.size()), [this](int r, int ref) { return view_[static_cast<size_t>(r)]->Values.At(ref); });
        field->aggregateVersion_ = dataVersion_;
    }
    return field->aggregateValue_;
}

Variant TDataSet::ComputeAggregate(const QString& expression) const
{
    CheckActive();
    // A total must cover the whole answer, so the remaining rows are fetched first, but only in
    // browse state.
    if (state_ == dsBrowse)
        const_cast<TDataSet*>(this)->FetchUpTo(-1);
    auto e = TExpression::Parse(expression, [this](const QString& n) {
        const TField* f = FindField(n);
        return f ? f->slot_ : -1;
    });
    if (e->IsAggregate())
        return e->EvaluateAggregate(static_cast<int>(view_.size()), [this](int r, int ref) {
            return view_[static_cast<size_t>(r)]->Values.At(ref);
        });
    // A plain expression is evaluated on the active record, so it sees unposted edits, while the
    // aggregate branch above reads the stored rows.
    return e->Evaluate([this](int ref) { return ActiveValue(ref); });
}

// The row number is a position in view_, and the result is the stored value even while that row is
// being edited. Aggregate fields ignore the row number.
Variant TDataSet::RowValue(int row, const TField* field) const
{
    if (field->kind_ == fkAggregate)
        return GetAggregateValue(field);
    if (row < 0 || row >= static_cast<int>(view_.size()) || field->slot_ < 0)
        return Variant::Null();
    Variant v = view_[static_cast<size_t>(row)]->Values.At(field->slot_);
    return v.IsEmpty() ? Variant::Null() : v;
}

// ---- Editing ----

void TDataSet::UpdateRecord()
{
    if (!(IsEditState(state_) || state_ == dsSetKey))
        NotEditing();
    // Post calls this first, while the state still accepts writes, so listeners can put their last
    // input into the record.
    DataEvent(deUpdateRecord);
}

// Runs the operation until it succeeds or the error is let out. The handler's answer decides:
// daFail rethrows, daAbort aborts silently, and any other action runs the operation again from its
// start, so the operation must tolerate being repeated.
void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& handler)
{
    for (;;) {
        try {
            operation();
            return;
        } catch (EAbort&) {
            throw;
        } catch (Exception& e) {
            if (!handler || IsSilentAbort(e))
                throw;
            // A handler that leaves the action alone lets the original error through.
            TDataAction action = daFail;
            handler(this, e, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                Abort();
        }
    }
}

void TDataSet::BeginInsertAppend()
{
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

// Append and Insert must have prepared buffer_, insertNatural_ and insertView_ before this call.
// An exception from DoOnNewRecord drops the new record and returns to browse.
void TDataSet::EndInsertAppend()
{
    SetState(dsInsert);
    {
        TRestore failed([this] {
            ClearEditBuffer();
            SetState(dsBrowse);
            DataEvent(deDataSetChange);
        });
        DoOnNewRecord();
        failed.Keep();
    }
    // Reset after DoOnNewRecord, so default values assigned there do not count as a modification.
    modified_ = false;
    DataEvent(deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Append()
{
    // The end is the end of the whole answer.
    if (state_ == dsBrowse)
        FetchUpTo(-1);
    BeginInsertAppend();
    ClearEditBuffer();
    buffer_.assign(static_cast<size_t>(fieldDefs_.Count() + calcSlots_), Variant::Null());
    // Two positions are kept because view_ can hold fewer rows than rows_ or a different order:
    // one for the natural order, one for the view.
    insertNatural_ = static_cast<int>(rows_.size());
    insertView_ = static_cast<int>(view_.size());
    EndInsertAppend();
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    ClearEditBuffer();
    buffer_.assign(static_cast<size_t>(fieldDefs_.Count() + calcSlots_), Variant::Null());
    // The new record goes before the current one. If the cursor is at 2 in the view and that row
    // is at 5 in rows_, the positions become 2 and 5 and the old row moves down in both.
    if (cursor_ >= 0) {
        insertView_ = cursor_;
        insertNatural_ = NaturalIndexOf(view_[static_cast<size_t>(cursor_)]);
    } else {
        insertView_ = 0;
        insertNatural_ = 0;
    }
    EndInsertAppend();
}

void TDataSet::Edit()
{
    if (IsEditState(state_))
        return;
    CheckActive();
    if (view_.empty()) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    TRow* row = CurrentRow();
    if (!row || (reconcileRow_ && (cursor_ < 0 || view_[static_cast<size_t>(cursor_)] != reconcileRow_)))
        throw EDatabaseError(QStringLiteral("Este registro não pode ser alterado"));
    if (row->Status == usDeleted)
        throw EDatabaseError(QStringLiteral("Um registro excluído não pode ser alterado"));
    DoBeforeEdit();
    CheckOperation([&] {
        // The values are read from the record as they are asked for; calculated fields
        // need them all at once.
        ClearEditBuffer();
        editSource_ = CurrentRow()->Values;
        // Slots start empty and unmarked, so reads fall through to editSource_ and only assigned
        // fields take space in buffer_.
        buffer_.assign(static_cast<size_t>(editSource_.Count()), Variant());
        editWritten_.assign(buffer_.size(), 0);
        if (HasCalcFields())
            LoadEditBuffer();
    }, OnEditError);
    CalcRecord(buffer_);
    SetState(dsEdit);
    DataEvent(deRecordChange);
    DoAfterEdit();
}

Variant TDataSet::EditValue(int slot) const
{
    if (slot < 0 || slot >= static_cast<int>(buffer_.size()))
        return Variant::Null();
    if (editSource_ && !editWritten_[static_cast<size_t>(slot)])
        return editSource_.At(slot);
    return buffer_[static_cast<size_t>(slot)];
}

// Ends the deferred reading: unwritten slots are copied from the source, written ones keep their
// new value, and with the source gone EditValue reads everything from buffer_.
void TDataSet::LoadEditBuffer()
{
    if (!editSource_)
        return;
    for (size_t i = 0; i < buffer_.size(); ++i)
        if (!editWritten_[i])
            buffer_[i] = editSource_.At(static_cast<int>(i));
    editSource_.Reset();
    editWritten_.clear();
}

void TDataSet::ClearEditBuffer()
{
    buffer_.clear();
    editSource_.Reset();
    editWritten_.clear();
}

const TRecord& TDataSet::EditBuffer()
{
    LoadEditBuffer();
    return buffer_;
}

void TDataSet::CheckRequiredFields()
{
    for (const auto& f : fields_)
        if (f->required_ && !f->readOnly_ && f->kind_ == fkData && f->slot_ >= 0
            && EditValue(f->slot_).IsNullOrEmpty())
            throw EDatabaseError(QStringLiteral("O campo \"%1\" deve ter um valor").arg(f->DisplayName()));
}

void TDataSet::Post()
{
    UpdateRecord();
    switch (state_) {
    case dsEdit:
    case dsInsert:
        DataEvent(deCheckBrowseMode);
        DoBeforePost();
        // The required-field check runs inside the operation, so OnPostError receives that failure
        // too and its handler can supply the value and ask for a retry.
        CheckOperation([this] {
            CheckRequiredFields();
            InternalPost();
        }, OnPostError);
        // Reached only after success. If posting fails, the state and the buffer remain, so the
        // user can correct the record or cancel.
        ClearEditBuffer();
        SetState(dsBrowse);
        DataEvent(deDataSetChange);
        DoAfterPost();
        break;
    case dsSetKey:
        SetState(dsBrowse);
        DataEvent(deDataSetChange);
        break;
    default:
        break;
    }
}

// Builds the complete new record before touching any row, so an error in the calculations leaves
// rows_, the log and undo_ as they were.
void TDataSet::InternalPost()
{
    const bool logging = LogsChanges();
    TPackedRecord packed;
    if (HasCalcFields()) {
        LoadEditBuffer();
        TRecord values = buffer_;
        CalcRecord(values);
        packed = Pack(values);
    } else if (editSource_) {
        // Without calculated fields the new record is made from the old packed one plus the
        // written slots, which avoids unpacking the rest.
        packed = TPackedRecord(editSource_, buffer_, editWritten_);
    } else {
        packed = Pack(buffer_);
    }
    if (state_ == dsInsert) {
        // The position was taken when the insert began; clamping keeps it valid if rows_ has
        // shrunk since.
        const int at = std::clamp(insertNatural_, 0, static_cast<int>(rows_.size()));
        TRow* row = pool_.New();
        row->Values = std::move(packed);
        row->Id = nextRowId_++;
        rows_.insert(rows_.begin() + at, row);
        if (logging) {
            row->LogSeq = ++logSeq_;
            SetRowStatus(row, usInserted);
            undo_.push_back({row->Id, ukInsert, {}, usUnmodified});
        }
        PlaceInView(row, insertView_, true);
    } else {
        TRow* row = CurrentRow();
        if (logging) {
            // The snapshot must be taken before row->Values is replaced below.
            undo_.push_back({row->Id, ukModify, row->Values, row->Status});
            // Only the first change sets Original and a log number. For 5, then 7, then 9,
            // Original stays 5 while undo_ holds 5 and 7.
            if (row->Status == usUnmodified) {
                row->Original = row->Values;
                row->LogSeq = ++logSeq_;
                SetRowStatus(row, usModified);
            }
        }
        row->Values = std::move(packed);
        ++row->Version;
        PlaceInView(row, cursor_);
    }
    if (!view_.empty())
        bof_ = eof_ = false;
    ++dataVersion_;
}

void TDataSet::Cancel()
{
    switch (state_) {
    case dsEdit:
    case dsInsert: {
        DataEvent(deCheckBrowseMode);
        DoBeforeCancel();
        // Read before SetState changes the state. Leaving an insert moves back to another record,
        // hence the scroll events, while cancelling an edit stays on the same one.
        const bool scroll = state_ == dsInsert;
        if (scroll)
            DoBeforeScroll();
        ClearEditBuffer();
        SetState(dsBrowse);
        DataEvent(deDataSetChange);
        DoAfterCancel();
        if (scroll)
            DoAfterScroll();
        break;
    }
    case dsSetKey:
        // Drops the key values entered since the copy was saved.
        keyBuffer_ = savedKeyBuffer_;
        SetState(dsBrowse);
        DataEvent(deDataSetChange);
        break;
    default:
        break;
    }
}

void TDataSet::Delete()
{
    CheckActive();
    // A record not yet posted has no row to delete, so deleting it means cancelling it.
    if (state_ == dsInsert || state_ == dsSetKey) {
        Cancel();
        return;
    }
    if (view_.empty())
        throw EDatabaseError(QStringLiteral("A tabela está vazia: a operação não pode ser feita"));
    CheckCanModify();
    const TRow* row = CurrentRow();
    if (reconcileRow_ && (cursor_ < 0 || view_[static_cast<size_t>(cursor_)] != reconcileRow_))
        throw EDatabaseError(QStringLiteral("Este registro não pode ser excluído"));
    if (row->Status == usDeleted)
        throw EDatabaseError(QStringLiteral("O registro já foi excluído"));
    DataEvent(deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    ClearEditBuffer();
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::InternalDelete()
{
    TRow* row = CurrentRow();
    const int pos = cursor_;
    // A logged row that existed before is only marked deleted and stays in rows_ for the change
    // log. A row inserted since then, or any row when changes are not logged, is removed outright
    // along with its undo entries.
    if (LogsChanges() && row->Status != usInserted) {
        undo_.push_back({row->Id, ukDelete, {}, row->Status});
        // A modified row already has its place in the log and keeps that number.
        if (row->Status == usUnmodified)
            row->LogSeq = ++logSeq_;
        SetRowStatus(row, usDeleted);
        ++row->Version;
        view_.erase(view_.begin() + pos);
        // The row returns to its old position when the status filter shows deleted records.
        if (StatusVisible(row))
            PlaceInView(row, pos);
    } else {
        ForgetUndo(row->Id);
        EraseRow(row);
    }
    // The cursor moves to the row that took the deleted one's place, or to the new last row.
    // Deleting position 2 of 3 leaves two rows and gives min(2, 1) = 1; an empty view gives -1.
    cursor_ = view_.empty() ? -1 : std::min(pos, static_cast<int>(view_.size()) - 1);
    bof_ = eof_ = view_.empty();
    ++dataVersion_;
}

void TDataSet::AppendRecord(const std::vector<Variant>& values)
{
    Append();
    PostRecord(values);
}

void TDataSet::InsertRecord(const std::vector<Variant>& values)
{
    Insert();
    PostRecord(values);
}

// Fills the new record's data fields in order and posts it; cancels it on any error.
void TDataSet::PostRecord(const std::vector<Variant>& values)
{
    TRestore failed([this] {
        // The state is tested because a failure may come after Post has already returned to
        // browse, when there is nothing left to cancel.
        if (IsEditState(state_))
            Cancel();
    });
    // Values match fields by position, and a field that is not a data field still uses up its
    // value: if the second field is calculated, values[1] is ignored. Surplus values are ignored
    // too.
    for (size_t i = 0; i < values.size() && i < fields_.size(); ++i)
        if (fields_[i]->kind_ == fkData)
            fields_[i]->SetValue(values[i]);
    Post();
    failed.Keep();
}

void TDataSet::ClearFields()
{
    if (!IsEditState(state_))
        NotEditing();
    // The source must go first, otherwise EditValue would still return the old values for slots
    // not yet written.
    editSource_.Reset();
    editWritten_.clear();
    std::fill(buffer_.begin(), buffer_.end(), Variant::Null());
    // Calculated fields are worked out again from the blank record, so they do not show results of
    // the old values.
    CalcRecord(buffer_);
    DataEvent(deRecordChange);
}

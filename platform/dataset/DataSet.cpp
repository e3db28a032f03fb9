// The dataset core: fields bound to slots, open and close, navigation, editing and posting.
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Expressions.h"
#include "platform/dataset/Restore.h"

#include <algorithm>

namespace {

[[noreturn]] void NotEditing()
{
    throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
}

[[noreturn]] void CannotModify(const TField* f)
{
    throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(f->DisplayName()));
}

} // namespace

TIndexDef& TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options)
{
    if (IndexOf(name) >= 0)
        throw EDatabaseError(QStringLiteral("Duplicate index name '%1'").arg(name));
    TIndexDef def;
    def.Name = name;
    def.Fields = fields;
    def.Options = options;
    defs_.push_back(def);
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
    return i < 0 ? nullptr : &defs_[static_cast<size_t>(i)];
}

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet()
{
    // No events from a dying dataset; its data sources only learn it is gone, and lookup
    // fields elsewhere stop reading it.
    Destroying();
    state_ = dsInactive;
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
    if (!field || field->dataSet_)
        throw EDatabaseError(QStringLiteral("The field belongs to another dataset"));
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
    return AddField(std::move(f));
}

void TDataSet::RemoveField(TField* field)
{
    CheckInactive();
    auto it = std::find_if(fields_.begin(), fields_.end(), [field](const auto& f) { return f.get() == field; });
    if (it == fields_.end())
        return;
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
            f->slot_ = i;
            fields_.push_back(std::move(f));
        }
    } else {
        defaultFields_ = false;
        for (const auto& f : fields_) {
            switch (f->kind_) {
            case fkData: {
                const int i = fieldDefs_.IndexOf(f->fieldName_);
                if (i < 0)
                    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(f->fieldName_));
                f->slot_ = i;
                break;
            }
            case fkAggregate:
                f->slot_ = -1;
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
    loading_ = std::move(records);
    loadingStatus_ = std::move(status);
    loadingOriginals_ = std::move(originals);
}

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
    ++dataVersion_;
}

void TDataSet::Open()
{
    if (Active())
        return;
    DoBeforeOpen();
    TRestore failed([this] {
        loading_.clear();
        ClearStore();
        FreeDefaultFields();
        state_ = dsInactive;
    });
    {
        ClearStore();
        loading_.clear();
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
        rows_.reserve(loading_.size());
        for (size_t i = 0; i < loading_.size(); ++i) {
            TRow* row = NewRow(Pack(loading_[i]));
            loading_[i] = TRecord(); // the values live in the row now
            if (i < loadingStatus_.size() && loadingStatus_[i] != usUnmodified) {
                row->LogSeq = ++logSeq_;
                SetRowStatus(row, loadingStatus_[i]);
                if (i < loadingOriginals_.size() && !loadingOriginals_[i].empty())
                    row->Original = Pack(loadingOriginals_[i]);
            }
        }
        loading_.clear();
        loadingStatus_.clear();
        loadingOriginals_.clear();
        ActivateIndex();
        if (filtered_)
            ActivateFilter();
        if (HasCalcFields())
            for (TRow* r : rows_)
                RecalcRow(r);
        RebuildView(nullptr, 0);
    }
    failed.Keep();
    cursor_ = view_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = view_.empty();
    SetState(dsBrowse);
    DoAfterOpen();
    if (!IsEmpty())
        DoAfterScroll();
}

void TDataSet::Close()
{
    if (!Active())
        return;
    DoBeforeClose();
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
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckInactive() const
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
}

void TDataSet::CheckCanModify() const
{
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

void TDataSet::SetState(TDataSetState state)
{
    if (state_ == state)
        return;
    state_ = state;
    modified_ = false;
    DataEvent(deUpdateState);
}

void TDataSet::DataEvent(TDataEvent event, TField* field, int info)
{
    if (event == deFieldChange && field) {
        if (field->kind_ == fkData || field->kind_ == fkInternalCalc)
            modified_ = true;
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
    const std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* ds : sources)
        if (std::find(dataSources_.begin(), dataSources_.end(), ds) != dataSources_.end())
            ds->DataEvent(event, field, info);
}

void TDataSet::DisableControls()
{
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
        if (disableState_ != state_)
            DataEvent(deUpdateState);
        if (disableState_ != dsInactive && state_ != dsInactive)
            DataEvent(enableEvent_);
    }
}

// ---- Field values ----

TDataSet::TRow* TDataSet::CurrentRow() const
{
    if (reconcileRow_)
        return reconcileRow_;
    return cursor_ >= 0 && cursor_ < static_cast<int>(view_.size()) ? view_[static_cast<size_t>(cursor_)] : nullptr;
}

// The value in the record the state points at; Null where there is none.
Variant TDataSet::ActiveValue(int slot) const
{
    const TRecord* rec = nullptr;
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
    return v.IsEmpty() && state_ != dsSetKey ? Variant::Null() : v;
}

void TDataSet::SetFieldValue(TField* field, const Variant& value)
{
    const size_t slot = static_cast<size_t>(field->slot_);
    switch (state_) {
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
    if (field->slot_ < 0 || !(field->kind_ == fkData || field->kind_ == fkInternalCalc) || field->readOnly_)
        CannotModify(field);
    {
        field->validating_ = true;
        field->pending_ = value;
        TRestore done([field] {
            field->validating_ = false;
            field->pending_ = Variant();
        });
        field->Validate();
    }
    if (!IsEditState(state_)) // the handler left the edit
        return;
    buffer_.at(slot) = value;
    if (editSource_)
        editWritten_[slot] = 1;
    DataEvent(deFieldChange, field);
}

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

void TDataSet::CalcRecord(TRecord& record)
{
    if (!HasCalcFields())
        return;
    const TDataSetState saveState = state_;
    TRecord* saveTemp = tempRecord_;
    const int first = fieldDefs_.Count();
    for (size_t i = static_cast<size_t>(first); i < record.size(); ++i)
        record[i] = Variant::Null();
    state_ = dsCalcFields;
    tempRecord_ = &record;
    {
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
            if (std::all_of(keys.begin(), keys.end(), [](const Variant& v) { return v.IsNullOrEmpty(); }))
                continue;
            record[static_cast<size_t>(f->slot_)] = source->Lookup(f->lookupKeyFields_, keys, f->lookupResultField_);
        }
        DoOnCalcFields();
    }
    ++dataVersion_;
}

TPackedRecord TDataSet::Pack(const TRecord& values) const
{
    return TPackedRecord(values, fieldDefs_.Count() + calcSlots_);
}

void TDataSet::RecalcRow(TRow* row)
{
    if (!HasCalcFields())
        return;
    TRecord values = row->Values.Unpack();
    CalcRecord(values);
    row->Values = Pack(values);
}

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
    auto e = TExpression::Parse(expression, [this](const QString& n) {
        const TField* f = FindField(n);
        return f ? f->slot_ : -1;
    });
    if (e->IsAggregate())
        return e->EvaluateAggregate(static_cast<int>(view_.size()), [this](int r, int ref) {
            return view_[static_cast<size_t>(r)]->Values.At(ref);
        });
    return e->Evaluate([this](int ref) { return ActiveValue(ref); });
}

Variant TDataSet::RowValue(int row, const TField* field) const
{
    if (field->kind_ == fkAggregate)
        return GetAggregateValue(field);
    if (row < 0 || row >= static_cast<int>(view_.size()) || field->slot_ < 0)
        return Variant::Null();
    Variant v = view_[static_cast<size_t>(row)]->Values.At(field->slot_);
    return v.IsEmpty() ? Variant::Null() : v;
}

// ---- Navigation ----

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    switch (state_) {
    case dsEdit:
    case dsInsert:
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
    const int n = static_cast<int>(view_.size());
    cursor_ = n == 0 ? -1 : (last ? n - 1 : 0);
    if (last) {
        eof_ = true;
        bof_ = n <= 1;
    } else {
        bof_ = true;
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
    const int n = static_cast<int>(view_.size());
    // Nowhere to go: no record, no distance, or already past the end in that direction.
    if (n == 0 || distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_))
        return 0;
    bof_ = eof_ = false;
    const qint64 wanted = qint64(cursor_) + distance;
    const int target = static_cast<int>(std::clamp<qint64>(wanted, 0, n - 1));
    if (wanted >= n)
        eof_ = true;
    if (wanted < 0)
        bof_ = true;
    const int moved = target - cursor_;
    cursor_ = target;
    // Reaching EOF or BOF without moving still changes what the controls show.
    DataEvent(deDataSetScroll, nullptr, moved);
    DoAfterScroll();
    return moved;
}

int TDataSet::RecNo() const
{
    if (state_ == dsInsert)
        return insertView_ + 1;
    return cursor_ < 0 ? 0 : cursor_ + 1;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckBrowseMode();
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

// ---- Editing ----

void TDataSet::UpdateRecord()
{
    if (!(IsEditState(state_) || state_ == dsSetKey))
        NotEditing();
    DataEvent(deUpdateRecord);
}

void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& handler)
{
    for (;;) {
        try {
            operation();
            return;
        } catch (EAbort&) {
            throw;
        } catch (Exception& e) {
            if (!handler)
                throw;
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
    modified_ = false;
    DataEvent(deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Append()
{
    BeginInsertAppend();
    ClearEditBuffer();
    buffer_.assign(static_cast<size_t>(fieldDefs_.Count() + calcSlots_), Variant::Null());
    insertNatural_ = static_cast<int>(rows_.size());
    insertView_ = static_cast<int>(view_.size());
    EndInsertAppend();
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    ClearEditBuffer();
    buffer_.assign(static_cast<size_t>(fieldDefs_.Count() + calcSlots_), Variant::Null());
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
        throw EDatabaseError(QStringLiteral("Cannot edit this record"));
    if (row->Status == usDeleted)
        throw EDatabaseError(QStringLiteral("Cannot edit a deleted record"));
    DoBeforeEdit();
    CheckOperation([&] {
        // The values are read from the record as they are asked for; calculated fields
        // need them all at once.
        ClearEditBuffer();
        editSource_ = CurrentRow()->Values;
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
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->DisplayName()));
}

void TDataSet::Post()
{
    UpdateRecord();
    switch (state_) {
    case dsEdit:
    case dsInsert:
        DataEvent(deCheckBrowseMode);
        DoBeforePost();
        CheckOperation([this] {
            CheckRequiredFields();
            InternalPost();
        }, OnPostError);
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
        packed = TPackedRecord(editSource_, buffer_, editWritten_);
    } else {
        packed = Pack(buffer_);
    }
    if (state_ == dsInsert) {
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
            undo_.push_back({row->Id, ukModify, row->Values, row->Status});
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
    if (state_ == dsInsert || state_ == dsSetKey) {
        Cancel();
        return;
    }
    if (view_.empty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    CheckCanModify();
    const TRow* row = CurrentRow();
    if (reconcileRow_ && (cursor_ < 0 || view_[static_cast<size_t>(cursor_)] != reconcileRow_))
        throw EDatabaseError(QStringLiteral("Cannot delete this record"));
    if (row->Status == usDeleted)
        throw EDatabaseError(QStringLiteral("Record already deleted"));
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
    if (LogsChanges() && row->Status != usInserted) {
        undo_.push_back({row->Id, ukDelete, {}, row->Status});
        if (row->Status == usUnmodified)
            row->LogSeq = ++logSeq_;
        SetRowStatus(row, usDeleted);
        ++row->Version;
        view_.erase(view_.begin() + pos);
        if (StatusVisible(row))
            PlaceInView(row, pos);
    } else {
        ForgetUndo(row->Id);
        EraseRow(row);
    }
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
        if (IsEditState(state_))
            Cancel();
    });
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
    editSource_.Reset();
    editWritten_.clear();
    std::fill(buffer_.begin(), buffer_.end(), Variant::Null());
    CalcRecord(buffer_);
    DataEvent(deRecordChange);
}

std::vector<TRecord> TDataSet::TakeRecords()
{
    std::vector<TRecord> out;
    out.reserve(view_.size());
    const int width = fieldDefs_.Count();
    for (TRow* r : view_) {
        out.push_back(r->Values.Unpack(width));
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
    std::vector<TRecord> out;
    out.reserve(view_.size());
    for (const TRow* r : view_)
        out.push_back(r->Values.Unpack(fieldDefs_.Count()));
    return out;
}

void TDataSet::ReplaceRecords(std::vector<TRecord>&& records)
{
    const int keep = cursor_;
    ClearStore();
    rows_.reserve(records.size());
    for (auto& rec : records) {
        NewRow(Pack(rec));
        rec = TRecord();
    }
    RebuildView(nullptr, keep);
}

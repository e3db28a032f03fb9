#include "platform/dataset/DataSet.h"

#include <algorithm>

TFieldDef& TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required)
{
    if (name.isEmpty())
        throw EDatabaseError(QStringLiteral("Field name missing"));
    if (IndexOf(name) >= 0)
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    defs_.push_back(TFieldDef{name, type, size, required});
    return defs_.back();
}

int TFieldDefs::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < defs_.size(); ++i)
        if (defs_[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

bool TFieldDefs::operator==(const TFieldDefs& other) const
{
    if (defs_.size() != other.defs_.size())
        return false;
    for (size_t i = 0; i < defs_.size(); ++i) {
        const auto& a = defs_[i];
        const auto& b = other.defs_[i];
        if (a.Name != b.Name || a.DataType != b.DataType || a.Size != b.Size || a.Required != b.Required)
            return false;
    }
    return true;
}

TField::TField(TDataSet* dataSet, const TFieldDef& def, int index) : dataSet_(dataSet), def_(def), index_(index) {}

Variant TField::Value() const
{
    return dataSet_->CurrentValue(index_);
}

void TField::SetValue(const Variant& value)
{
    dataSet_->SetCurrentValue(index_, Coerce(value));
}

Variant TField::Coerce(const Variant& value) const
{
    if (value.IsNullOrEmpty())
        return Variant::Null();
    const TFieldType t = def_.DataType;
    if (IsTextFieldType(t))
        return Variant(value.AsString());
    if (t == ftLargeint)
        return Variant(value.AsInt64());
    if (IsIntegerFieldType(t))
        return Variant(value.AsInteger());
    if (IsFloatFieldType(t))
        return Variant(value.AsDouble());
    if (t == ftBoolean)
        return Variant(value.AsBoolean());
    if (IsDateTimeFieldType(t))
        return Variant::FromDateTime(value.AsDateTime());
    if (IsBinaryFieldType(t))
        return Variant(value.AsBytes());
    return value;
}

QString TField::AsString() const { return Value().AsString(); }
int TField::AsInteger() const { const Variant v = Value(); return v.IsNull() ? 0 : v.AsInteger(); }
qint64 TField::AsLargeInt() const { const Variant v = Value(); return v.IsNull() ? 0 : v.AsInt64(); }
double TField::AsFloat() const { const Variant v = Value(); return v.IsNull() ? 0.0 : v.AsDouble(); }
bool TField::AsBoolean() const { const Variant v = Value(); return v.IsNull() ? false : v.AsBoolean(); }
TDateTime TField::AsDateTime() const { const Variant v = Value(); return v.IsNull() ? 0.0 : v.AsDateTime(); }
QByteArray TField::AsBytes() const { const Variant v = Value(); return v.IsNull() ? QByteArray() : v.AsBytes(); }

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() = default;

TField* TDataSet::FindField(const QString& name) const
{
    for (const auto& f : fields_)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    if (!f)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

void TDataSet::SetActive(bool value)
{
    if (value)
        Open();
    else
        Close();
}

void TDataSet::CreateFields()
{
    fields_.clear();
    for (int i = 0; i < fieldDefs_.Count(); ++i)
        fields_.push_back(std::make_unique<TField>(this, fieldDefs_[i], i));
}

void TDataSet::Open()
{
    if (Active())
        return;
    if (fieldDefs_.Count() == 0)
        throw EDatabaseError(QStringLiteral("Cannot open a dataset with no fields"));
    CreateFields();
    rows_.clear();
    InternalOpen();
    state_ = dsBrowse;
    SetCursor(rows_.empty() ? -1 : 0);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    InternalClose();
    state_ = dsInactive;
    rows_.clear();
    buffer_.clear();
    fields_.clear();
    cursor_ = -1;
    eof_ = bof_ = true;
}

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert)
        Post();
}

void TDataSet::SetCursor(int index)
{
    if (rows_.empty()) {
        cursor_ = -1;
        eof_ = bof_ = true;
        return;
    }
    cursor_ = std::clamp(index, 0, static_cast<int>(rows_.size()) - 1);
    eof_ = false;
    bof_ = cursor_ == 0;
}

void TDataSet::First()
{
    CheckBrowseMode();
    SetCursor(0);
    bof_ = true;
}

void TDataSet::Last()
{
    CheckBrowseMode();
    SetCursor(static_cast<int>(rows_.size()) - 1);
    eof_ = true;
    bof_ = rows_.empty() || rows_.size() == 1;
}

void TDataSet::Next()
{
    CheckBrowseMode();
    if (rows_.empty() || cursor_ + 1 >= static_cast<int>(rows_.size())) {
        eof_ = true;
        return;
    }
    ++cursor_;
    bof_ = false;
    eof_ = false;
}

void TDataSet::Prior()
{
    CheckBrowseMode();
    if (rows_.empty() || cursor_ <= 0) {
        bof_ = true;
        return;
    }
    --cursor_;
    bof_ = false;
    eof_ = false;
}

int TDataSet::RecNo() const
{
    if (state_ == dsInsert)
        return insertAt_ + 1;
    return cursor_ < 0 ? 0 : cursor_ + 1;
}

void TDataSet::Append()
{
    CheckBrowseMode();
    buffer_.assign(fields_.size(), Variant::Null());
    insertAt_ = static_cast<int>(rows_.size());
    state_ = dsInsert;
}

void TDataSet::Insert()
{
    CheckBrowseMode();
    buffer_.assign(fields_.size(), Variant::Null());
    insertAt_ = cursor_ < 0 ? 0 : cursor_;
    state_ = dsInsert;
}

void TDataSet::Edit()
{
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    if (rows_.empty()) {
        Append();
        return;
    }
    buffer_ = rows_[static_cast<size_t>(cursor_)];
    state_ = dsEdit;
}

void TDataSet::Post()
{
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    for (const auto& f : fields_)
        if (f->Required() && buffer_[static_cast<size_t>(f->Index())].IsNull())
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->FieldName()));
    if (state_ == dsInsert) {
        rows_.insert(rows_.begin() + insertAt_, std::move(buffer_));
        SetCursor(insertAt_);
    } else {
        rows_[static_cast<size_t>(cursor_)] = std::move(buffer_);
    }
    buffer_.clear();
    state_ = dsBrowse;
}

void TDataSet::Cancel()
{
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    buffer_.clear();
    state_ = dsBrowse;
}

void TDataSet::Delete()
{
    CheckActive();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (rows_.empty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    rows_.erase(rows_.begin() + cursor_);
    SetCursor(cursor_);
}

void TDataSet::AppendRecord(const std::vector<Variant>& values)
{
    Append();
    try {
        for (size_t i = 0; i < values.size() && i < fields_.size(); ++i)
            fields_[i]->SetValue(values[i]);
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

const Variant& TDataSet::CurrentValue(int fieldIndex) const
{
    static const Variant kNull = Variant::Null();
    const size_t i = static_cast<size_t>(fieldIndex);
    if (state_ == dsEdit || state_ == dsInsert)
        return buffer_.at(i);
    if (cursor_ < 0)
        return kNull;
    return rows_[static_cast<size_t>(cursor_)].at(i);
}

void TDataSet::SetCurrentValue(int fieldIndex, const Variant& value)
{
    if (state_ != dsEdit && state_ != dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    buffer_.at(static_cast<size_t>(fieldIndex)) = value;
}

void TMemTable::CreateDataSet()
{
    Close();
    Open();
}

void TMemTable::EmptyDataSet()
{
    CheckActive();
    Cancel();
    rows_.clear();
    First();
}

// Field values through the owning dataset, type coercion, display and edit texts.
#include "platform/dataset/Field.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/Expressions.h"
#include "platform/rtl/FormatSettings.h"

#include <climits>

// Gives fields their values without storing any in them: reads and writes go through the owning
// dataset to the record its state selects. Entered text runs from SetText through SetTextValue to
// SetValue, which coerces it to the field's type before the dataset sees it. Reads start at Value,
// where a value under validation comes first, while the number, date and text getters first try a
// shortcut into the stored record. Name, type, kind and size can change only while the dataset is
// closed. The column list refuses blank and duplicate names, and a factory at the end picks the
// field class for a column type.
TFieldDef& TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required)
{
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    // The other overload does the name checks; precision, scale and flags keep their defaults and
    // can be set through the returned reference.
    return Add(def);
}

// The reference points into the vector, so finish using it before the next Add, which may move the
// elements. Duplicates are found ignoring case: adding "ID" after "Id" throws.
TFieldDef& TFieldDefs::Add(const TFieldDef& def)
{
    if (def.Name.isEmpty())
        throw EDatabaseError(QStringLiteral("Field name missing"));
    if (IndexOf(def.Name) >= 0)
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(def.Name));
    defs_.push_back(def);
    return defs_.back();
}

int TFieldDefs::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < defs_.size(); ++i)
        if (defs_[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// The pointer is into the list's own storage and does not survive a later Add or Clear.
const TFieldDef* TFieldDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &defs_[static_cast<size_t>(i)];
}

bool TFieldDefs::operator==(const TFieldDefs& other) const
{
    if (defs_.size() != other.defs_.size())
        return false;
    for (size_t i = 0; i < defs_.size(); ++i) {
        const auto& a = defs_[i];
        const auto& b = other.defs_[i];
        // Names are compared exactly here, unlike in IndexOf, so "ID" and "Id" make two lists
        // differ. Precision, scale, read-only, hidden and provider flags do not take part.
        if (a.Name != b.Name || a.DataType != b.DataType || a.Size != b.Size || a.Required != b.Required)
            return false;
    }
    return true;
}

TField::TField(TFieldType type, TFieldKind kind) : dataType_(type), kind_(kind) {}

TField::~TField() = default;

void TField::CheckUnbound() const
{
    // A field without a dataset, or with a closed one, passes.
    if (dataSet_ && dataSet_->Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
}

void TField::SetFieldName(const QString& name)
{
    CheckUnbound();
    fieldName_ = name;
}

void TField::SetDataType(TFieldType type)
{
    CheckUnbound();
    dataType_ = type;
}

void TField::SetFieldKind(TFieldKind kind)
{
    CheckUnbound();
    kind_ = kind;
}

void TField::SetSize(int size)
{
    CheckUnbound();
    size_ = size;
}

void TField::SetExpression(const QString& expression)
{
    expression_ = expression;
    // Drops the expression parsed from the old text and resets the version kept with the cached
    // result. There is no CheckUnbound here, so the text may change while the dataset is open.
    aggregate_.reset();
    aggregateVersion_ = 0;
}

int TField::DisplayWidth() const
{
    // A positive explicit width wins. Otherwise a text column uses its size, so size 40 gives 40
    // and an unset size gives 20.
    if (displayWidth_ > 0)
        return displayWidth_;
    switch (dataType_) {
    case ftString: case ftFixedChar: case ftWideString:
        return size_ > 0 ? size_ : 20;
    case ftSmallint: case ftShortint: case ftByte: return 6;
    case ftWord: return 5;
    case ftInteger: case ftAutoInc: case ftLongWord: return 11;
    case ftLargeint: return 15;
    case ftBoolean: return 5;
    case ftDate: case ftTime: return 10;
    case ftDateTime: case ftTimeStamp: return 18;
    default: return 10;
    }
}

TAlignment TField::Alignment() const
{
    // The flag tells an explicit left alignment from the member's initial left value; without it,
    // a number field set to left would still come out right-aligned.
    if (alignmentSet_)
        return alignment_;
    return IsIntegerFieldType(dataType_) || IsFloatFieldType(dataType_) ? taRightJustify : taLeftJustify;
}

bool TField::CanModify() const
{
    // Lookup, calculated and aggregate fields are refused here whatever the dataset allows.
    if (readOnly_ || !(kind_ == fkData || kind_ == fkInternalCalc))
        return false;
    return dataSet_ == nullptr || dataSet_->CanModify();
}

TDataSet* TField::LookupDataSet() const
{
    // The raw pointer is handed out only while the token taken in SetLookupDataSet lives, so a
    // destroyed lookup dataset reads as none.
    return lookupAlive_.expired() ? nullptr : lookupDataSet_;
}

void TField::SetLookupDataSet(TDataSet* dataSet)
{
    lookupDataSet_ = dataSet;
    lookupAlive_ = dataSet ? dataSet->AliveToken() : std::weak_ptr<void>();
}

Variant TField::Value() const
{
    // Must come first: during validation the record does not supply the new value, and a handler
    // reading the field has to see the one being checked.
    if (pending_)
        return *pending_;
    if (!dataSet_)
        return Variant::Null();
    if (kind_ == fkAggregate)
        return dataSet_->GetAggregateValue(this);
    return dataSet_->GetFieldValue(this);
}

void TField::SetValue(const Variant& value)
{
    if (!dataSet_)
        throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
    // Coercion runs before the call, so a value that cannot be converted throws without reaching
    // the dataset.
    dataSet_->SetFieldValue(this, Coerce(value));
}

Variant TField::OldValue() const
{
    return dataSet_ ? dataSet_->GetOldValue(this) : Variant::Null();
}

Variant TField::NewValue() const
{
    return dataSet_ ? dataSet_->GetNewValue(this) : Variant();
}

Variant TField::CurValue() const
{
    return dataSet_ ? dataSet_->GetCurValue(this) : Variant();
}

Variant TField::Coerce(const Variant& value) const
{
    if (value.IsNullOrEmpty())
        return Variant::Null();
    const TFieldType t = dataType_;
    // Already the stored form: kept as it is.
    switch (value.Kind()) {
    case VariantKind::String:
        if (IsTextFieldType(t))
            return value;
        break;
    case VariantKind::Integer:
        // Large integers are left out, so an Integer variant holding 5 is rebuilt below through
        // AsInt64 instead of being kept as it is.
        if (IsIntegerFieldType(t) && t != ftLargeint)
            return value;
        break;
    case VariantKind::Double:
        if (IsFloatFieldType(t))
            return value;
        break;
    case VariantKind::DateTime:
        if (IsDateTimeFieldType(t))
            return value;
        break;
    default:
        break;
    }
    if (IsTextFieldType(t))
        return Variant(value.AsString());
    // Tested before the general integer case, which would pass a 64-bit value through AsInteger.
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
    // A type in none of the groups above keeps the value as given.
    return value;
}

const TPackedRecord* TField::BrowseRecord() const
{
    // Each condition marks a case where the stored row is not the right source: a pending value
    // must win, aggregates have no slot, and states other than browsing may point at another
    // buffer. A null result sends the getters to Value.
    if (pending_ || !dataSet_ || kind_ == fkAggregate || slot_ < 0 || dataSet_->state_ != dsBrowse)
        return nullptr;
    const TDataSet::TRow* row = dataSet_->CurrentRow();
    return row ? &row->Values : nullptr;
}

// Browsing reads plain numbers and texts straight from the stored record; any other
// value, state or conversion goes through the Variant.
QString TField::AsString() const
{
    QString text;
    if (const TPackedRecord* r = BrowseRecord(); r && r->TextAt(slot_, text))
        return text;
    return Value().AsString();
}

int TField::AsInteger() const
{
    qint64 n;
    // A stored 3000000000 is above INT_MAX, so it is not cast here but left to the variant's own
    // conversion. The order of the tests matters too, as n is read only after WholeAt has
    // succeeded.
    if (const TPackedRecord* r = BrowseRecord(); r && r->WholeAt(slot_, n) && n >= INT_MIN && n <= INT_MAX)
        return static_cast<int>(n);
    const Variant v = Value();
    // Null reads as 0, so callers that must tell it from a stored 0 need IsNull.
    return v.IsNullOrEmpty() ? 0 : v.AsInteger();
}

qint64 TField::AsLargeInt() const
{
    qint64 n;
    if (const TPackedRecord* r = BrowseRecord(); r && r->WholeAt(slot_, n))
        return n;
    const Variant v = Value();
    return v.IsNullOrEmpty() ? 0 : v.AsInt64();
}

double TField::AsFloat() const
{
    double d;
    if (const TPackedRecord* r = BrowseRecord(); r && r->DoubleAt(slot_, d))
        return d;
    const Variant v = Value();
    return v.IsNullOrEmpty() ? 0.0 : v.AsDouble();
}
bool TField::AsBoolean() const { const Variant v = Value(); return v.IsNullOrEmpty() ? false : v.AsBoolean(); }
TDateTime TField::AsDateTime() const
{
    double d;
    if (const TPackedRecord* r = BrowseRecord(); r && r->DateTimeAt(slot_, d))
        return d;
    const Variant v = Value();
    return v.IsNullOrEmpty() ? 0.0 : v.AsDateTime();
}
QByteArray TField::AsBytes() const { const Variant v = Value(); return v.IsNullOrEmpty() ? QByteArray() : v.AsBytes(); }

void TField::Validate()
{
    if (OnValidate)
        OnValidate(this);
}

void TField::Change()
{
    if (OnChange)
        OnChange(this);
}

QString TField::Text() const
{
    if (OnGetText) {
        QString text;
        // The handler supplies the whole text: it starts empty, and GetText is not consulted. A
        // handler that calls Text or DisplayText on the same field comes back into itself.
        const_cast<TField*>(this)->OnGetText(const_cast<TField*>(this), text, false);
        return text;
    }
    return GetText(false);
}

QString TField::DisplayText() const
{
    if (OnGetText) {
        QString text;
        const_cast<TField*>(this)->OnGetText(const_cast<TField*>(this), text, true);
        return text;
    }
    return GetText(true);
}

void TField::SetText(const QString& text)
{
    // An assigned handler replaces the default storing, so nothing is written unless the handler
    // does it.
    if (OnSetText)
        OnSetText(this, text);
    else
        SetTextValue(text);
}

QString TField::GetText(bool displayText) const
{
    const Variant v = Value();
    const TFieldType t = dataType_;
    if (IsBinaryFieldType(t) || t == ftMemo || t == ftWideMemo) {
        if (!displayText)
            return v.IsNullOrEmpty() ? QString() : v.AsString();
        const QString name = t == ftGraphic ? QStringLiteral("graphic") : (t == ftMemo || t == ftWideMemo) ? QStringLiteral("memo")
                                                                                                          : QStringLiteral("blob");
        // Display shows a marker instead of the content, in capitals when there is a value:
        // "(memo)" for Null, "(MEMO)" otherwise.
        return QLatin1Char('(') + (v.IsNullOrEmpty() ? name : name.toUpper()) + QLatin1Char(')');
    }
    if (v.IsNullOrEmpty())
        return QString();
    const QString& format = displayText ? displayFormat_ : editFormat_;
    if (IsIntegerFieldType(t) || IsFloatFieldType(t)) {
        // An explicit format takes precedence over the currency flag, which affects display text
        // only.
        if (!format.isEmpty())
            return FormatFloat(format, v.AsDouble());
        if (IsIntegerFieldType(t))
            return IntToStr(v.AsInt64());
        if (displayText && currency_)
            return FormatSettings().CurrencyString + QLatin1Char(' ') + FormatFloat(QStringLiteral("#,##0.00"), v.AsDouble());
        return FloatToStr(v.AsDouble());
    }
    if (t == ftBoolean) {
        const QStringList parts = displayValues_.split(u';');
        const bool b = v.AsBoolean();
        // With "Yes;No" True gives "Yes" and False gives "No". If the second part is absent,
        // value(1) returns an empty string, so False shows as blank.
        if (!displayValues_.isEmpty())
            return b ? parts.value(0) : parts.value(1);
        return b ? QStringLiteral("True") : QStringLiteral("False");
    }
    if (IsDateTimeFieldType(t)) {
        const TDateTime d = v.AsDateTime();
        // Only display text uses a format here; edit text takes the standard form for the type.
        if (displayText && !displayFormat_.isEmpty())
            return FormatDateTime(displayFormat_, d);
        if (t == ftDate)
            return DateToStr(d);
        if (t == ftTime)
            return TimeToStr(d);
        return DateTimeToStr(d);
    }
    return v.AsString();
}

void TField::SetTextValue(const QString& text)
{
    const TFieldType t = dataType_;
    // Empty text means Null for numbers, dates and the like, while text fields go on to store the
    // empty text itself.
    if (text.isEmpty() && !IsTextFieldType(t)) {
        Clear();
        return;
    }
    if (t == ftBoolean && !displayValues_.isEmpty()) {
        const QStringList parts = displayValues_.split(u';');
        // Matches the texts that GetText shows, ignoring case: with "Yes;No", typing "yes" stores
        // True. Text matching neither part goes on to the general conversion.
        if (text.compare(parts.value(0), Qt::CaseInsensitive) == 0) {
            SetAsBoolean(true);
            return;
        }
        if (text.compare(parts.value(1), Qt::CaseInsensitive) == 0) {
            SetAsBoolean(false);
            return;
        }
    }
    // What the user typed, and where: the bare conversion error names neither.
    try {
        // The handlers below also cover the dataset's part of SetValue, so a variant error raised
        // while storing is reworded too. Overflow is caught first to keep its own type and
        // message.
        SetValue(Variant(text));
    } catch (const EVariantOverflowError&) {
        throw EVariantOverflowError(
            QStringLiteral("O valor \"%1\" está fora do intervalo do campo \"%2\"").arg(text, DisplayName()));
    } catch (const EVariantError&) {
        throw EVariantError(QStringLiteral("\"%1\" não é um valor válido para o campo \"%2\"").arg(text, DisplayName()));
    }
}

// Types that share a class take that class's fixed type: a field made for ftFixedChar reports
// ftString, and one for ftLongWord reports ftInteger, unless SetDataType is called afterwards.
std::unique_ptr<TField> CreateFieldForType(TFieldType type)
{
    switch (type) {
    case ftString: case ftFixedChar: return std::make_unique<TStringField>();
    case ftWideString: return std::make_unique<TWideStringField>();
    case ftSmallint: case ftShortint: case ftByte: return std::make_unique<TSmallintField>();
    case ftInteger: case ftLongWord: return std::make_unique<TIntegerField>();
    case ftWord: return std::make_unique<TWordField>();
    case ftAutoInc: return std::make_unique<TAutoIncField>();
    case ftLargeint: return std::make_unique<TLargeintField>();
    case ftFloat: case ftExtended: case ftSingle: return std::make_unique<TFloatField>();
    case ftCurrency: return std::make_unique<TCurrencyField>();
    case ftBCD: return std::make_unique<TBCDField>();
    case ftFMTBcd: return std::make_unique<TFMTBCDField>();
    case ftBoolean: return std::make_unique<TBooleanField>();
    case ftDate: return std::make_unique<TDateField>();
    case ftTime: return std::make_unique<TTimeField>();
    case ftDateTime: return std::make_unique<TDateTimeField>();
    case ftTimeStamp: return std::make_unique<TSQLTimeStampField>();
    case ftBytes: return std::make_unique<TBytesField>();
    case ftVarBytes: return std::make_unique<TVarBytesField>();
    case ftBlob: return std::make_unique<TBlobField>();
    case ftMemo: return std::make_unique<TMemoField>();
    case ftWideMemo: return std::make_unique<TWideMemoField>();
    case ftGraphic: return std::make_unique<TGraphicField>();
    case ftTypedBinary: return std::make_unique<TTypedBinaryField>();
    case ftADT: return std::make_unique<TADTField>();
    case ftReference: return std::make_unique<TReferenceField>();
    case ftDataSet: return std::make_unique<TDataSetField>();
    // The plain base class keeps the requested type, so an unlisted type still yields a field.
    default: return std::make_unique<TField>(type);
    }
}

#pragma once
// Field definitions and field objects: a typed view of one slot of the active record.
#include "platform/dataset/DbTypes.h"
#include "platform/rtl/DateTime.h"
#include "platform/sql/FieldTypes.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TPackedRecord;
class TExpression;
class TField;

// Definition of one column: what a dataset's default fields are created from, and what
// the resolver writes.
struct TFieldDef
{
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    int Precision = 0;
    int Scale = 0;
    bool ReadOnly = false;
    // A column kept in the rows for the resolver but given no field (pfHidden).
    bool Hidden = false;
    TProviderFlags ProviderFlags = kDefaultProviderFlags;
};

class TFieldDefs
{
public:
    TFieldDef& Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    TFieldDef& Add(const TFieldDef& def);
    int Count() const { return static_cast<int>(defs_.size()); }
    const TFieldDef& operator[](int i) const { return defs_.at(static_cast<size_t>(i)); }
    TFieldDef& operator[](int i) { return defs_.at(static_cast<size_t>(i)); }
    int IndexOf(const QString& name) const; // case-insensitive, -1 when absent
    const TFieldDef* Find(const QString& name) const;
    void Clear() { defs_.clear(); }
    // Same names, types, sizes and required flags, in the same order.
    bool operator==(const TFieldDefs& other) const;

private:
    std::vector<TFieldDef> defs_;
};

using TFieldNotifyEvent = std::function<void(TField* sender)>;
using TFieldGetTextEvent = std::function<void(TField* sender, QString& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField* sender, const QString& text)>;

// A column of a dataset, reading and writing the record the dataset's state points at
// (the current record, the edit buffer, the key buffer, the record being calculated).
// Fields created before opening are persistent and stay across Close; the others are
// made from the field definitions at Open and freed at Close.
class TField
{
public:
    explicit TField(TFieldType type = ftUnknown, TFieldKind kind = fkData);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    int Index() const { return index_; } // position among the dataset's fields

    const QString& FieldName() const { return fieldName_; } // the column
    void SetFieldName(const QString& name);
    const QString& Name() const { return name_; } // the component name
    void SetName(const QString& name) { name_ = name; }
    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType type);
    TFieldKind FieldKind() const { return kind_; }
    void SetFieldKind(TFieldKind kind);
    bool Calculated() const { return kind_ == fkCalculated || kind_ == fkInternalCalc; }
    bool Lookup() const { return kind_ == fkLookup; }
    bool IsBlob() const { return IsBinaryFieldType(dataType_) || dataType_ == ftMemo || dataType_ == ftWideMemo; }
    int Size() const { return size_; }
    void SetSize(int size);
    int Precision() const { return precision_; }
    void SetPrecision(int precision) { precision_ = precision; }

    // Presentation, kept as data for controls and grids.
    QString DisplayLabel() const { return displayLabel_.isEmpty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(const QString& label) { displayLabel_ = label; }
    QString DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const;
    void SetDisplayWidth(int width) { displayWidth_ = width; }
    const QString& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString& format) { displayFormat_ = format; }
    const QString& EditFormat() const { return editFormat_; }
    void SetEditFormat(const QString& format) { editFormat_ = format; }
    const QString& EditMask() const { return editMask_; }
    void SetEditMask(const QString& mask) { editMask_ = mask; }
    // Texts for True and False, "True;False" when blank.
    const QString& DisplayValues() const { return displayValues_; }
    void SetDisplayValues(const QString& values) { displayValues_ = values; }
    TAlignment Alignment() const;
    void SetAlignment(TAlignment alignment) { alignment_ = alignment; alignmentSet_ = true; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    bool Currency() const { return currency_; }
    void SetCurrency(bool currency) { currency_ = currency; }
    qintptr Tag() const { return tag_; }
    void SetTag(qintptr tag) { tag_ = tag; }
    TProviderFlags ProviderFlags() const { return providerFlags_; }
    void SetProviderFlags(TProviderFlags flags) { providerFlags_ = flags; }
    // A data field of a modifiable dataset, not read-only.
    bool CanModify() const;

    // Lookup fields: the value of LookupResultField in the LookupDataSet record whose
    // LookupKeyFields equal this dataset's KeyFields.
    TDataSet* LookupDataSet() const;
    void SetLookupDataSet(TDataSet* dataSet);
    const QString& KeyFields() const { return keyFields_; }
    void SetKeyFields(const QString& names) { keyFields_ = names; }
    const QString& LookupKeyFields() const { return lookupKeyFields_; }
    void SetLookupKeyFields(const QString& names) { lookupKeyFields_ = names; }
    const QString& LookupResultField() const { return lookupResultField_; }
    void SetLookupResultField(const QString& name) { lookupResultField_ = name; }

    // Aggregate fields: an expression such as "SUM(VALOR)" over the dataset's rows,
    // kept up to date as the rows change while Active.
    const QString& Expression() const { return expression_; }
    void SetExpression(const QString& expression);
    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }

    // Values.
    Variant Value() const;
    void SetValue(const Variant& value); // converted to the field's type
    bool IsNull() const { return Value().IsNullOrEmpty(); }
    void Clear() { SetValue(Variant::Null()); }
    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    QByteArray AsBytes() const;
    void SetAsString(const QString& v) { SetValue(Variant(v)); }
    void SetAsInteger(int v) { SetValue(Variant(v)); }
    void SetAsLargeInt(qint64 v) { SetValue(Variant(v)); }
    void SetAsFloat(double v) { SetValue(Variant(v)); }
    void SetAsBoolean(bool v) { SetValue(Variant(v)); }
    void SetAsDateTime(TDateTime v) { SetValue(Variant::FromDateTime(v)); }
    void SetAsBytes(const QByteArray& v) { SetValue(Variant(v)); }

    // The edit text and the display text (through OnGetText when assigned).
    QString Text() const;
    void SetText(const QString& text); // through OnSetText when assigned
    QString DisplayText() const;

    // The value as fetched or last applied (Null for an inserted record); the pending
    // value (the edit buffer while editing, Empty for a field not changed since the last
    // apply); the value in the database, known while a refused change is reconciled.
    Variant OldValue() const;
    Variant NewValue() const;
    Variant CurValue() const;

    // The value as this field stores it: text for text types, numbers for numbers, ...
    Variant Coerce(const Variant& value) const;

    // Runs before a value is stored, with the pending value readable through the field;
    // raising refuses the value. Not run in the calculation or set-key states.
    TFieldNotifyEvent OnValidate;
    // Runs after a value is stored.
    TFieldNotifyEvent OnChange;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // Expires when the field is freed (script handles hold it); made on first request.
    std::weak_ptr<void> AliveToken() const
    {
        if (!alive_)
            alive_ = std::make_shared<int>(0);
        return alive_;
    }

protected:
    virtual void Validate();
    virtual void Change();
    virtual QString GetText(bool displayText) const;
    virtual void SetTextValue(const QString& text);

private:
    friend class TDataSet;
    void CheckUnbound() const;
    // The stored record a browsing dataset reads this field from, when there is one.
    const TPackedRecord* BrowseRecord() const;

    TDataSet* dataSet_ = nullptr;
    int index_ = -1;
    int slot_ = -1; // position in the record, -1 for aggregates
    QString fieldName_;
    QString name_;
    TFieldType dataType_;
    TFieldKind kind_;
    int size_ = 0;
    int precision_ = 0;
    QString displayLabel_;
    int displayWidth_ = 0;
    QString displayFormat_;
    QString editFormat_;
    QString editMask_;
    QString displayValues_;
    TAlignment alignment_ = taLeftJustify;
    bool alignmentSet_ = false;
    bool visible_ = true;
    bool readOnly_ = false;
    bool required_ = false;
    bool currency_ = false;
    qintptr tag_ = 0;
    mutable std::shared_ptr<int> alive_;
    TProviderFlags providerFlags_ = kDefaultProviderFlags;

    TDataSet* lookupDataSet_ = nullptr;
    std::weak_ptr<void> lookupAlive_;
    QString keyFields_;
    QString lookupKeyFields_;
    QString lookupResultField_;

    QString expression_;
    bool active_ = false;
    std::shared_ptr<TExpression> aggregate_;
    mutable quint64 aggregateVersion_ = 0;
    mutable Variant aggregateValue_;

    const Variant* pending_ = nullptr; // the value being validated, while it is
};

// The typed classes of the original vocabulary: the same field, of a fixed type.
#define ZEQ_DECLARE_FIELD_CLASS(Name, Base, Type)                   \
    class Name : public Base                                        \
    {                                                               \
    public:                                                         \
        Name() : Base(Type) {}                                      \
                                                                    \
    protected:                                                      \
        explicit Name(TFieldType type) : Base(type) {}              \
    };

ZEQ_DECLARE_FIELD_CLASS(TStringField, TField, ftString)
ZEQ_DECLARE_FIELD_CLASS(TWideStringField, TStringField, ftWideString)
ZEQ_DECLARE_FIELD_CLASS(TNumericField, TField, ftFloat)
ZEQ_DECLARE_FIELD_CLASS(TIntegerField, TNumericField, ftInteger)
ZEQ_DECLARE_FIELD_CLASS(TSmallintField, TIntegerField, ftSmallint)
ZEQ_DECLARE_FIELD_CLASS(TWordField, TIntegerField, ftWord)
ZEQ_DECLARE_FIELD_CLASS(TAutoIncField, TIntegerField, ftAutoInc)
ZEQ_DECLARE_FIELD_CLASS(TLargeintField, TNumericField, ftLargeint)
ZEQ_DECLARE_FIELD_CLASS(TFloatField, TNumericField, ftFloat)
ZEQ_DECLARE_FIELD_CLASS(TCurrencyField, TFloatField, ftCurrency)
ZEQ_DECLARE_FIELD_CLASS(TBCDField, TNumericField, ftBCD)
ZEQ_DECLARE_FIELD_CLASS(TFMTBCDField, TNumericField, ftFMTBcd)
ZEQ_DECLARE_FIELD_CLASS(TBooleanField, TField, ftBoolean)
ZEQ_DECLARE_FIELD_CLASS(TDateTimeField, TField, ftDateTime)
ZEQ_DECLARE_FIELD_CLASS(TDateField, TDateTimeField, ftDate)
ZEQ_DECLARE_FIELD_CLASS(TTimeField, TDateTimeField, ftTime)
ZEQ_DECLARE_FIELD_CLASS(TSQLTimeStampField, TField, ftTimeStamp)
ZEQ_DECLARE_FIELD_CLASS(TBinaryField, TField, ftBytes)
ZEQ_DECLARE_FIELD_CLASS(TBytesField, TBinaryField, ftBytes)
ZEQ_DECLARE_FIELD_CLASS(TVarBytesField, TBinaryField, ftVarBytes)
ZEQ_DECLARE_FIELD_CLASS(TBlobField, TField, ftBlob)
ZEQ_DECLARE_FIELD_CLASS(TMemoField, TBlobField, ftMemo)
ZEQ_DECLARE_FIELD_CLASS(TWideMemoField, TMemoField, ftWideMemo)
ZEQ_DECLARE_FIELD_CLASS(TGraphicField, TBlobField, ftGraphic)
ZEQ_DECLARE_FIELD_CLASS(TTypedBinaryField, TBlobField, ftTypedBinary)
// Structured values and references hold what the column gives, unconverted.
ZEQ_DECLARE_FIELD_CLASS(TADTField, TField, ftADT)
ZEQ_DECLARE_FIELD_CLASS(TReferenceField, TADTField, ftReference)

class TAggregateField : public TField
{
public:
    TAggregateField() : TField(ftUnknown, fkAggregate) {}
};

// A field of the class the type calls for.
std::unique_ptr<TField> CreateFieldForType(TFieldType type);

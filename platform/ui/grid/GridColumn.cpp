/*
 * Turns stored values into the text a grid cell shows and editor values back into stored ones, and
 * works out a column's caption, alignment and editability. These rest on the bound field, found by
 * name in the model's dataset and cached until the stamp or the dataset changes. Setters here
 * store the setting first and then report it to the model through Changed; grouping is handed to
 * the model outright. Display goes by column kind first, then by field type, and by the value's
 * own kind when no field is bound.
 */
#include "platform/ui/grid/GridColumn.h"

#include "platform/dataset/DataSet.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/grid/GridDataModel.h"
#include "platform/ui/rtf/Rtf.h"

#include <QDateTime>

TGridColumn::TGridColumn(TGridDataModel* model) : model_(model) {}

int TGridColumn::Index() const
{
    for (int i = 0; i < model_->ColumnCount(); ++i)
        if (model_->Columns(i) == this)
            return i;
    return -1;
}

void TGridColumn::SetFieldName(const QString& name)
{
    fieldName_ = name;
    // Makes the cached stamp differ from the model's, so the next Field() call looks up the new
    // name. This counts on the model's stamp not being 0, and must come before Changed, which may
    // lead back to Field().
    fieldStamp_ = 0;
    Changed();
}

TField* TGridColumn::Field() const
{
    // Looked up again after a reopen, and when the source was switched to another open
    // dataset (which tells its links nothing).
    TDataSet* ds = model_->DataSet();
    if (fieldStamp_ != model_->FieldStamp() || fieldDataSet_ != ds) {
        // A null result is cached too: a closed source or unknown name is not searched for again
        // until the stamp or dataset changes.
        field_ = ds && !fieldName_.isEmpty() ? ds->FindField(fieldName_) : nullptr;
        fieldStamp_ = model_->FieldStamp();
        fieldDataSet_ = ds;
    }
    return field_;
}

QString TGridColumn::Caption() const
{
    if (!caption_.isEmpty())
        return caption_;
    if (const TField* f = Field())
        return f->DisplayLabel();
    return fieldName_;
}

void TGridColumn::SetCaption(const QString& caption)
{
    caption_ = caption;
    Changed();
}

void TGridColumn::SetWidth(int width)
{
    // Keeps the width at 1 or more: 0 and -5 both become 1.
    width_ = width < 1 ? 1 : width;
    Changed();
}

void TGridColumn::SetVisible(bool visible)
{
    visible_ = visible;
    Changed();
}

void TGridColumn::SetShowErrorIcon(bool value)
{
    showErrorIcon_ = value;
    Changed();
}

bool TGridColumn::CanEdit() const
{
    if (readOnly_ || props_.ReadOnly || kind_ == gkImage || !focusable_)
        return false;
    const TField* f = Field();
    return f && f->CanModify();
}

TAlignment TGridColumn::Alignment() const
{
    // The separate flag lets an explicit taLeftJustify win over the kind and the field, though it
    // equals the default.
    if (alignmentSet_)
        return alignment_;
    if (kind_ == gkCheck)
        return taCenter;
    if (kind_ == gkCurrency || kind_ == gkSpin || kind_ == gkCalc)
        return taRightJustify;
    if (const TField* f = Field())
        return f->Alignment();
    return taLeftJustify;
}

void TGridColumn::SetGroupIndex(int index)
{
    model_->SetColumnGroupIndex(this, index);
}

void TGridColumn::SetKind(TGridColumnKind kind)
{
    kind_ = kind;
    Changed();
}

void TGridColumn::Changed()
{
    model_->ColumnChanged(this);
}

namespace {

QString FormatNumber(const Variant& value, const TField* field, const TGridColumn& column)
{
    const TGridEditorProperties& p = column.Properties();
    const QString format = !p.DisplayFormat.isEmpty() ? p.DisplayFormat : field ? field->DisplayFormat() : QString();
    const double d = value.AsDouble();
    if (column.Kind() == gkCurrency) {
        const QString symbol = p.CurrencySymbol.isEmpty() ? FormatSettings().CurrencyString : p.CurrencySymbol;
        // Without a format, 2 decimals give "#,##0.00" and 0 give "#,##0" with no point. The
        // symbol is put in front of custom formats as well, so they should not contain it.
        const QString f = !format.isEmpty() ? format
                                            : QStringLiteral("#,##0") + (p.Decimals > 0 ? QStringLiteral(".") + QString(p.Decimals, u'0') : QString());
        return symbol + QLatin1Char(' ') + FormatFloat(f, d);
    }
    if (!format.isEmpty())
        return FormatFloat(format, d);
    // Integers are printed from the 64-bit value, since a double loses digits above 2^53.
    if (field && IsIntegerFieldType(field->DataType()))
        return IntToStr(value.AsInt64());
    if (field && field->Currency())
        return FormatSettings().CurrencyString + QLatin1Char(' ') + FormatFloat(QStringLiteral("#,##0.00"), d);
    if (value.Kind() == VariantKind::Integer || value.Kind() == VariantKind::Int64)
        return IntToStr(value.AsInt64());
    return FloatToStr(d);
}

QString FormatDate(const Variant& value, const TField* field, const TGridColumn& column)
{
    const TGridEditorProperties& p = column.Properties();
    const QString format = !p.DisplayFormat.isEmpty() ? p.DisplayFormat : field ? field->DisplayFormat() : QString();
    const TDateTime d = value.AsDateTime();
    if (!format.isEmpty())
        return FormatDateTime(format, d);
    TGridDateMode mode = p.DateMode;
    // DateMode counts only for date columns; others follow the field's type. With no field the
    // mode stays as set, by default gdDate, so a time part is not shown.
    if (column.Kind() != gkDate && field)
        mode = field->DataType() == ftDate ? gdDate : field->DataType() == ftTime ? gdTime : gdDateTime;
    switch (mode) {
    case gdDate:
        return DateToStr(d);
    case gdTime:
        return TimeToStr(d);
    case gdDateTime:
        break;
    }
    return DateTimeToStr(d);
}

} // namespace

QString TGridColumn::DisplayTextOf(const Variant& value) const
{
    const TField* f = Field();
    try {
        switch (kind_) {
        case gkCheck: {
            // Null or empty counts as unchecked, as does a value equal to neither stored state.
            const bool on = !value.IsNullOrEmpty() && CompareValues(value, props_.CheckedValue, true) == 0;
            if (on)
                return props_.DisplayChecked.isEmpty() ? QStringLiteral("True") : props_.DisplayChecked;
            return props_.DisplayUnchecked.isEmpty() ? QStringLiteral("False") : props_.DisplayUnchecked;
        }
        case gkLookupCombo:
            if (value.IsNullOrEmpty())
                return QString();
            // Fixed items are tried before the list dataset, and the first match wins. A value
            // found in neither is shown as itself.
            for (const TGridComboItem& item : props_.Items)
                if (!item.Value.IsNullOrEmpty() && CompareValues(item.Value, value) == 0)
                    return item.Text;
            if (props_.ListDataSet && props_.ListDataSet->Active() && !props_.KeyField.isEmpty() && !props_.ListField.isEmpty()) {
                const Variant text = props_.ListDataSet->Lookup(props_.KeyField, value, props_.ListField);
                if (!text.IsNullOrEmpty())
                    return text.AsString();
            }
            return value.AsString();
        case gkImage:
            return QString();
        default:
            break;
        }
        if (value.IsNullOrEmpty())
            return QString();
        // Comes before the memo and binary tests, or RTF kept in a blob field would show as
        // "(BLOB)".
        if (props_.RichText)
            return Rtf::ToPlainText(value.AsBytes());
        if (kind_ == gkMemo || (f && (f->DataType() == ftMemo || f->DataType() == ftWideMemo)))
            return value.AsString();
        if (f && IsBinaryFieldType(f->DataType()))
            return QStringLiteral("(BLOB)");
        // A currency column formats as a number whatever its field type; spin and calculator
        // columns do so only through a numeric field or an unbound numeric value.
        if (kind_ == gkCurrency || (f && (IsIntegerFieldType(f->DataType()) || IsFloatFieldType(f->DataType())))
            || (!f && value.IsNumeric()))
            return FormatNumber(value, f, *this);
        if (kind_ == gkDate || (f && IsDateTimeFieldType(f->DataType())) || (!f && value.Kind() == VariantKind::DateTime))
            return FormatDate(value, f, *this);
        if (f && f->DataType() == ftBoolean) {
            const QStringList parts = f->DisplayValues().split(u';');
            // "Yes;No" gives Yes for true and No for false; with "Yes" alone, false shows as
            // blank.
            if (!f->DisplayValues().isEmpty())
                return value.AsBoolean() ? parts.value(0) : parts.value(1);
            return value.AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
        }
        return value.AsString();
    } catch (const Exception&) {
        // A value that fails to convert, such as letters in a currency column, is shown raw
        // instead of breaking the drawing.
        return value.AsString();
    }
}

Variant TGridColumn::ValueFromEditor(const QVariant& editorValue) const
{
    if (!editorValue.isValid() || editorValue.isNull())
        return Variant::Null();
    switch (kind_) {
    case gkCheck: {
        bool on = false;
        if (editorValue.typeId() == QMetaType::Bool)
            on = editorValue.toBool();
        else
            on = editorValue.toInt() == Qt::Checked;
        return on ? props_.CheckedValue : props_.UncheckedValue;
    }
    case gkDate:
        if (editorValue.typeId() == QMetaType::QDateTime)
            return Variant::FromDateTime(QDateTimeToDateTime(editorValue.toDateTime()));
        if (editorValue.typeId() == QMetaType::QDate)
            return Variant::FromDateTime(QDateTimeToDateTime(QDateTime(editorValue.toDate(), QTime(0, 0))));
        if (editorValue.typeId() == QMetaType::QTime) {
            const QTime t = editorValue.toTime();
            return Variant::FromDateTime(EncodeTime(t.hour(), t.minute(), t.second(), t.msec()));
        }
        break;
    default:
        break;
    }
    // A cleared text editor stores null, not an empty string. Date columns get here too when the
    // editor gives text.
    if (editorValue.typeId() == QMetaType::QString && editorValue.toString().isEmpty())
        return Variant::Null();
    return Variant::FromQVariant(editorValue);
}

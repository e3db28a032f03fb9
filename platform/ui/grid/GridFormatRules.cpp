/*
 * Decides whether a formatting rule hits a cell, and maps rule operators to stored names and
 * captions. AppliesTo tests the column and Matches the value. Matches settles blank cells itself
 * and leaves equality and ordering to Compare, which reads the rule's typed text as the value's
 * own kind. Text that does not read as that kind makes the rule miss the cell instead of raising
 * an error.
 */
#include "platform/ui/grid/GridFormatRules.h"

#include "platform/rtl/FormatSettings.h"
#include "platform/ui/grid/GridColumn.h"

namespace {

// Both tables are indexed by TGridRuleOperator, so their order must follow the enum's. The names
// in kNames go into stored layouts.
const char* const kNames[] = {"Equal", "Between", "Greater", "Less", "Contains", "Empty"};
const char* const kCaptions[] = {"Igual a", "Entre", "Maior que", "Menor que", "Contém", "Vazio"};

bool Number(const QString& text, double& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (TryStrToFloat(t, value))
        return true;
    bool ok = false;
    value = t.toDouble(&ok);
    return ok;
}

// -1, 0, 1; nullopt-like 2 when the rule's text does not read as the value's kind.
int Compare(const Variant& value, const QString& text)
{
    switch (value.Kind()) {
    case VariantKind::Integer:
    case VariantKind::Int64:
    case VariantKind::Double: {
        double n = 0;
        if (!Number(text, n))
            return 2;
        const double v = value.AsDouble();
        return v < n ? -1 : v > n ? 1 : 0;
    }
    case VariantKind::DateTime: {
        TDateTime d = 0;
        if (!TryStrToDateTime(text.trimmed(), d))
            return 2;
        const double v = value.AsDateTime();
        return v < d ? -1 : v > d ? 1 : 0;
    }
    default: {
        const int c = QString::compare(value.AsString(), text, Qt::CaseInsensitive);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    }
}

} // namespace

bool TGridFormatRule::AppliesTo(const TGridColumn* column) const
{
    if (!column || Column.isEmpty())
        return false;
    // A named column is known by its name only: one named "colTotal" on field "Total" is not hit
    // by a rule for "Total".
    if (!column->Name().isEmpty())
        return column->Name().compare(Column, Qt::CaseInsensitive) == 0;
    return column->FieldName().compare(Column, Qt::CaseInsensitive) == 0;
}

bool TGridFormatRule::Matches(const Variant& value, const QString& displayText) const
{
    const bool empty = value.IsNullOrEmpty() || (value.Kind() == VariantKind::String && value.AsString().isEmpty());
    if (Operator == groEmpty)
        return empty;
    // Keeps blank cells out of the other tests, so a rule for less than 10 leaves them plain.
    if (empty)
        return false;
    switch (Operator) {
    case groContains:
        return !Value1.isEmpty()
               && (displayText.contains(Value1, Qt::CaseInsensitive) || value.AsString().contains(Value1, Qt::CaseInsensitive));
    case groEqual:
        return Compare(value, Value1) == 0;
    case groGreater:
        return Compare(value, Value1) == 1;
    case groLess:
        return Compare(value, Value1) == -1;
    case groBetween: {
        const int low = Compare(value, Value1), high = Compare(value, Value2);
        // The accepted outcomes are listed because 2 must fail. Value 10 with ends "5" and "20"
        // gives 1 and -1, a match; with the ends swapped it gives -1 and 1, no match.
        return (low == 0 || low == 1) && (high == 0 || high == -1);
    }
    case groEmpty:
        break;
    }
    return false;
}

namespace GridFormatRules {

QString OperatorName(TGridRuleOperator op)
{
    return QLatin1String(kNames[op]);
}

bool OperatorFromName(const QString& name, TGridRuleOperator& op)
{
    for (int i = 0; i < OperatorCount; ++i)
        if (!name.compare(QLatin1String(kNames[i]), Qt::CaseInsensitive)) {
            op = static_cast<TGridRuleOperator>(i);
            return true;
        }
    return false;
}

QString OperatorCaption(TGridRuleOperator op)
{
    return QString::fromUtf8(kCaptions[op]);
}

} // namespace GridFormatRules

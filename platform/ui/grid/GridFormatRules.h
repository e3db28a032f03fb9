#pragma once
// Conditional formatting: rules on a column's value that colour or embolden cells.
#include "platform/rtl/Variant.h"

#include <QColor>
#include <QString>
#include <vector>

class TGridColumn;

enum TGridRuleOperator { groEqual, groBetween, groGreater, groLess, groContains, groEmpty };

// Values are kept as typed: numbers and dates are read with the format settings (a number
// also with a point), against a column of that kind; other values compare as text,
// ignoring case. Between takes both ends.
struct TGridFormatRule
{
    QString Column; // the column's name, else its field's
    TGridRuleOperator Operator = groEqual;
    QString Value1, Value2;
    QColor Background; // invalid: the cell's own
    QColor TextColor;
    bool Bold = false;
    bool WholeRow = false; // the format goes to every cell of the record

    bool AppliesTo(const TGridColumn* column) const;
    bool Matches(const Variant& value, const QString& displayText) const;
    bool operator==(const TGridFormatRule&) const = default;
};

// What the matching rules give a cell; later rules override what earlier ones set.
struct TGridCellFormat
{
    QColor Background;
    QColor TextColor;
    bool Bold = false;
    bool Any() const { return Background.isValid() || TextColor.isValid() || Bold; }
};

namespace GridFormatRules {

// Stored names of the operators ("Equal", "Between", ...) and their captions ("Igual a", ...).
QString OperatorName(TGridRuleOperator op);
bool OperatorFromName(const QString& name, TGridRuleOperator& op);
QString OperatorCaption(TGridRuleOperator op);
constexpr int OperatorCount = groEmpty + 1;

} // namespace GridFormatRules

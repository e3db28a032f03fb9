#pragma once
// A view's filter criteria: a tree of groups (AND/OR, negated or not) and conditions on
// the view's items (a column's name), kept as data so it can be stored with a layout,
// edited by the filter control, applied to the grid's rows and turned into SQL.
#include "platform/rtl/Variant.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

enum TGridFilterOperator {
    foEqual, foNotEqual, foLess, foLessEqual, foGreater, foGreaterEqual,
    foLike, foNotLike,           // pattern: "*" any text, "?" one character
    foBetween, foNotBetween,     // Values[0]..Values[1]
    foInList, foNotInList,       // every Values[i]
    foBlanks, foNonBlanks,       // null or empty text; no value
    foBeginsWith, foEndsWith, foContains, foNotContains
};

enum TGridFilterBoolOperator { fboAnd, fboOr, fboNotAnd, fboNotOr };

// A group when IsGroup, else a condition.
struct TGridFilterItem
{
    bool IsGroup = false;
    // Group.
    TGridFilterBoolOperator BoolOperator = fboAnd;
    std::vector<TGridFilterItem> Items;
    // Condition.
    QString ItemName;                 // the column's name
    TGridFilterOperator Operator = foEqual;
    std::vector<Variant> Values;
    QStringList DisplayValues;        // as the user saw them (a list item's text)

    static TGridFilterItem Group(TGridFilterBoolOperator op = fboAnd);
    static TGridFilterItem Condition(const QString& itemName, TGridFilterOperator op, std::vector<Variant> values = {});
};

class TGridFilterCriteria
{
public:
    TGridFilterCriteria();

    // The root is always a group.
    TGridFilterItem& Root() { return root_; }
    const TGridFilterItem& Root() const { return root_; }
    bool IsEmpty() const; // no condition anywhere
    void Clear();
    // Whether the criteria filter the grid's rows (a filter control may keep them only to
    // build SQL).
    bool Active() const { return active_; }
    void SetActive(bool value) { active_ = value; }

    // The stored form: UTF-8 text, keys in a stable order, so two equal criteria give the
    // same text. FromText throws EConvertError on text that is not such a form (it comes
    // from files and the database) and keeps nothing of it.
    QString ToText() const;
    static TGridFilterCriteria FromText(const QString& text);

    // A readable form, "(Nome = 'Ana') AND (Valor > 10)", for captions and logs.
    QString DisplayText() const;

    // Evaluates the criteria on one row; ItemValue gives an item's value on that row.
    // Empty criteria match every row.
    bool Matches(const std::function<Variant(const QString& itemName)>& ItemValue) const;

    bool operator==(const TGridFilterCriteria& other) const { return ToText() == other.ToText() && active_ == other.active_; }

private:
    TGridFilterItem root_;
    bool active_ = true;
};

#pragma once
// Filter and aggregate expressions, parsed once and evaluated against a row reader.
#include "platform/dataset/DbTypes.h"

#include <QString>
#include <functional>
#include <memory>

ZEQ_DECLARE_EXCEPTION(EExpressionError, EDatabaseError)

class TPackedRecord;

struct TExprOptions
{
    bool CaseInsensitive = false;
    // 'abc*' on the right of = or <> compares only the beginning of the text.
    bool PartialCompare = false;
};

// The small expression language of filters and aggregates:
//   literals 'text' (quote doubled inside), numbers (with a point), TRUE, FALSE, NULL;
//   field names (or [any name], "any name");
//   + - * / (+ joins texts), comparisons = <> != < > <= >=, [NOT] LIKE with % and _,
//   IS [NOT] NULL, [NOT] IN (a, b, ...), AND, OR, NOT, parentheses;
//   UPPER, LOWER, TRIM; aggregates SUM, COUNT(*), COUNT(x), MIN, MAX, AVG.
// Comparisons with a Null give Null, and a filter keeps only the records where the
// expression is True.
class TExpression
{
public:
    // Returns the reference the evaluator will ask the row for, -1 for an unknown name.
    using FieldResolver = std::function<int(const QString& name)>;
    using RowReader = std::function<Variant(int ref)>;
    using RowSetReader = std::function<Variant(int row, int ref)>;

    // EExpressionError on a syntax error or an unknown field.
    static std::unique_ptr<TExpression> Parse(const QString& text, const FieldResolver& resolver,
                                              TExprOptions options = {});
    ~TExpression();

    const QString& Text() const { return text_; }
    bool IsAggregate() const { return aggregate_; }

    // A scalar expression over one row (EExpressionError when it holds an aggregate).
    Variant Evaluate(const RowReader& row) const;
    bool Matches(const RowReader& row) const;
    // The same answer read from a packed record whose slots are the resolver's references.
    bool Matches(const TPackedRecord& record) const;
    // An aggregate expression over rowCount rows.
    Variant EvaluateAggregate(int rowCount, const RowSetReader& read) const;

    struct Node;

private:
    TExpression() = default;
    QString text_;
    TExprOptions options_;
    std::unique_ptr<Node> root_;
    bool aggregate_ = false;
    // A lone field-against-constant comparison, read in place with no variant per row.
    const Node* simpleCompare_ = nullptr;
    bool simpleWhole_ = false; // its constant is whole, kept ready as simpleWholeValue_
    qint64 simpleWholeValue_ = 0;
};

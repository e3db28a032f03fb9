/*
 * Holds a filter as a tree of groups and conditions, which it can save as JSON text, read back,
 * render as a readable expression and test against a row. Each of these is a recursive walk from
 * the root group. Reading validates as it goes and throws on bad input, so a half-read tree is
 * never returned. Rendering and testing both pass over groups that hold no condition at any depth.
 * The row test gets its values through a callback and so needs no knowledge of where rows come
 * from.
 */
#include "platform/ui/grid/GridFilter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>

namespace {

// The name goes into saved text and is matched exactly on reading; the display text is only for
// people and can change without touching saved filters.
struct OperatorName
{
    TGridFilterOperator op;
    const char* name;
    const char* display;
};

// Stored names are fixed: saved criteria outlive any reordering of the enum.
const OperatorName kOperators[] = {
    {foEqual, "equal", "="},
    {foNotEqual, "notEqual", "<>"},
    {foLess, "less", "<"},
    {foLessEqual, "lessEqual", "<="},
    {foGreater, "greater", ">"},
    {foGreaterEqual, "greaterEqual", ">="},
    {foLike, "like", "LIKE"},
    {foNotLike, "notLike", "NOT LIKE"},
    {foBetween, "between", "BETWEEN"},
    {foNotBetween, "notBetween", "NOT BETWEEN"},
    {foInList, "inList", "IN"},
    {foNotInList, "notInList", "NOT IN"},
    {foBlanks, "blanks", "IS BLANK"},
    {foNonBlanks, "nonBlanks", "IS NOT BLANK"},
    {foBeginsWith, "beginsWith", "BEGINS WITH"},
    {foEndsWith, "endsWith", "ENDS WITH"},
    {foContains, "contains", "CONTAINS"},
    {foNotContains, "notContains", "NOT CONTAINS"},
};

// Indexed by the enum's numeric value in both directions, so the order here must follow
// TGridFilterBoolOperator. Only the names reach the saved text.
const char* const kBoolNames[] = {"and", "or", "notAnd", "notOr"};

const QString kFormat = QStringLiteral("ZEQGridFilter");
// FromText accepts this number alone: raising it makes texts already saved unreadable, unless
// reading is taught the old form too.
constexpr int kVersion = 1;

// Being noreturn, it lets callers carry on as if their check had held, and lets ValueFromJson end
// without a return value.
[[noreturn]] void Malformed(const QString& why)
{
    throw EConvertError(QStringLiteral("Critérios de filtro inválidos: %1").arg(why));
}

// An operator with no row in the table comes back as the first one, "equal", and would be saved
// and shown as that. Every new operator needs its row.
const OperatorName& Info(TGridFilterOperator op)
{
    for (const OperatorName& o : kOperators)
        if (o.op == op)
            return o;
    return kOperators[0];
}

// How many values an operator takes; -1: one or more.
int ValueCount(TGridFilterOperator op)
{
    switch (op) {
    case foBetween:
    case foNotBetween: return 2;
    case foInList:
    case foNotInList: return -1;
    case foBlanks:
    case foNonBlanks: return 0;
    default: return 1;
    }
}

// ---- Stored form ----

QJsonValue ValueToJson(const Variant& v)
{
    // The kind is stored beside the value so that reading restores the same kind: the integer 5
    // becomes {"k":"int","v":5}, the text 5 becomes {"k":"string","v":"5"}. Empty and null have no
    // "v".
    QJsonObject o;
    switch (v.Kind()) {
    case VariantKind::Empty: o[QStringLiteral("k")] = QStringLiteral("empty"); break;
    case VariantKind::Null: o[QStringLiteral("k")] = QStringLiteral("null"); break;
    case VariantKind::Boolean:
        o[QStringLiteral("k")] = QStringLiteral("bool");
        o[QStringLiteral("v")] = v.AsBoolean();
        break;
    case VariantKind::Integer:
        o[QStringLiteral("k")] = QStringLiteral("int");
        o[QStringLiteral("v")] = v.AsInteger();
        break;
    case VariantKind::Int64: // as text: a JSON number would lose digits past 2^53
        o[QStringLiteral("k")] = QStringLiteral("int64");
        o[QStringLiteral("v")] = QString::number(v.AsInt64());
        break;
    case VariantKind::Double:
        o[QStringLiteral("k")] = QStringLiteral("double");
        o[QStringLiteral("v")] = v.AsDouble();
        break;
    case VariantKind::DateTime:
        o[QStringLiteral("k")] = QStringLiteral("date");
        o[QStringLiteral("v")] = v.AsDateTime();
        break;
    case VariantKind::String:
        o[QStringLiteral("k")] = QStringLiteral("string");
        o[QStringLiteral("v")] = v.AsString();
        break;
    case VariantKind::Bytes:
        o[QStringLiteral("k")] = QStringLiteral("bytes");
        o[QStringLiteral("v")] = QString::fromLatin1(v.AsBytes().toBase64());
        break;
    }
    return o;
}

// The inverse of ValueToJson, switching on the kind tag. A known tag with a value of the wrong
// JSON type is refused rather than converted.
Variant ValueFromJson(const QJsonValue& jv)
{
    if (!jv.isObject())
        Malformed(QStringLiteral("valor"));
    const QJsonObject o = jv.toObject();
    const QString k = o.value(QStringLiteral("k")).toString();
    const QJsonValue v = o.value(QStringLiteral("v"));
    // Shared by the int, double and date kinds. A missing "v" is undefined, not a double, and so
    // is refused here as well.
    auto number = [&]() {
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            Malformed(QStringLiteral("número"));
        return v.toDouble();
    };
    if (k == QLatin1String("empty"))
        return Variant();
    if (k == QLatin1String("null"))
        return Variant::Null();
    if (k == QLatin1String("bool")) {
        if (!v.isBool())
            Malformed(QStringLiteral("lógico"));
        return Variant(v.toBool());
    }
    if (k == QLatin1String("int")) {
        const double d = number();
        // JSON has only one number type, so 2.5 or 3000000000 can arrive under the "int" tag. The
        // range has to be checked before the cast, which is undefined for a value that does not
        // fit.
        if (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
            Malformed(QStringLiteral("inteiro"));
        return Variant(static_cast<int>(d));
    }
    if (k == QLatin1String("int64")) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        if (!v.isString() || !ok)
            Malformed(QStringLiteral("inteiro"));
        return Variant(n);
    }
    if (k == QLatin1String("double"))
        return Variant(number());
    if (k == QLatin1String("date"))
        return Variant::FromDateTime(number());
    if (k == QLatin1String("string")) {
        if (!v.isString())
            Malformed(QStringLiteral("texto"));
        return Variant(v.toString());
    }
    if (k == QLatin1String("bytes")) {
        if (!v.isString())
            Malformed(QStringLiteral("bytes"));
        // Without the abort flag Qt skips invalid characters and would hand back different bytes
        // instead of an error.
        auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            Malformed(QStringLiteral("bytes"));
        return Variant(*decoded);
    }
    Malformed(QStringLiteral("tipo de valor"));
}

// Groups and conditions are written with different keys; the presence of "group" is what
// ItemFromJson goes by to tell them apart. Empty groups are written too, so the tree comes back
// with the same shape.
QJsonObject ItemToJson(const TGridFilterItem& item)
{
    QJsonObject o;
    if (item.IsGroup) {
        o[QStringLiteral("group")] = QString::fromLatin1(kBoolNames[item.BoolOperator]);
        QJsonArray items;
        for (const TGridFilterItem& child : item.Items)
            items.append(ItemToJson(child));
        o[QStringLiteral("items")] = items;
        return o;
    }
    o[QStringLiteral("item")] = item.ItemName;
    o[QStringLiteral("op")] = QString::fromLatin1(Info(item.Operator).name);
    QJsonArray values;
    for (const Variant& v : item.Values)
        values.append(ValueToJson(v));
    o[QStringLiteral("values")] = values;
    if (!item.DisplayValues.isEmpty())
        o[QStringLiteral("display")] = QJsonArray::fromStringList(item.DisplayValues);
    return o;
}

// Builds one node with everything below it. The root is at depth 0 and each group adds one, so a
// node at depth 64 is still read and one at 65 is refused.
TGridFilterItem ItemFromJson(const QJsonValue& jv, int depth)
{
    // Stored text comes from outside; a nesting this deep is no criteria a user built.
    if (depth > 64)
        Malformed(QStringLiteral("grupos demais"));
    if (!jv.isObject())
        Malformed(QStringLiteral("item"));
    const QJsonObject o = jv.toObject();
    if (o.contains(QStringLiteral("group"))) {
        TGridFilterItem g;
        g.IsGroup = true;
        const QString name = o.value(QStringLiteral("group")).toString();
        bool found = false;
        for (int i = 0; i < 4; ++i)
            if (name == QLatin1String(kBoolNames[i])) {
                g.BoolOperator = static_cast<TGridFilterBoolOperator>(i);
                found = true;
            }
        if (!found)
            Malformed(QStringLiteral("operador de grupo"));
        const QJsonValue items = o.value(QStringLiteral("items"));
        if (!items.isArray())
            Malformed(QStringLiteral("itens do grupo"));
        for (const QJsonValue& child : items.toArray())
            g.Items.push_back(ItemFromJson(child, depth + 1));
        return g;
    }
    TGridFilterItem c;
    const QJsonValue name = o.value(QStringLiteral("item"));
    if (!name.isString() || name.toString().isEmpty())
        Malformed(QStringLiteral("nome do item"));
    c.ItemName = name.toString();
    const QString op = o.value(QStringLiteral("op")).toString();
    bool found = false;
    for (const OperatorName& info : kOperators)
        if (op == QLatin1String(info.name)) {
            c.Operator = info.op;
            found = true;
        }
    if (!found)
        Malformed(QStringLiteral("operador"));
    const QJsonValue values = o.value(QStringLiteral("values"));
    if (!values.isArray())
        Malformed(QStringLiteral("valores"));
    for (const QJsonValue& v : values.toArray())
        c.Values.push_back(ValueFromJson(v));
    const int expected = ValueCount(c.Operator);
    const int count = static_cast<int>(c.Values.size());
    // Between needs exactly two values, a list at least one, the blank tests none and the rest
    // one. ConditionDisplay relies on this when it reads both bounds of a between by index.
    if (expected >= 0 ? count != expected : count < 1)
        Malformed(QStringLiteral("quantidade de valores"));
    // The texts are matched to the values by position, but their number is not checked:
    // ValueDisplay falls back to the value where a text is missing.
    if (o.contains(QStringLiteral("display"))) {
        const QJsonValue display = o.value(QStringLiteral("display"));
        if (!display.isArray())
            Malformed(QStringLiteral("textos"));
        for (const QJsonValue& d : display.toArray()) {
            if (!d.isString())
                Malformed(QStringLiteral("textos"));
            c.DisplayValues << d.toString();
        }
    }
    return c;
}

// True when at least one condition exists in the subtree. A group holding only empty groups counts
// as having none.
bool HasCondition(const TGridFilterItem& item)
{
    if (!item.IsGroup)
        return true;
    for (const TGridFilterItem& child : item.Items)
        if (HasCondition(child))
            return true;
    return false;
}

// ---- Readable form ----

QString ValueDisplay(const TGridFilterItem& c, size_t i)
{
    // A text supplied for this position wins over the value itself. Otherwise Values must have an
    // entry at i, since the access below is not range checked.
    if (static_cast<qsizetype>(i) < c.DisplayValues.size() && !c.DisplayValues.at(static_cast<qsizetype>(i)).isEmpty())
        return QLatin1Char('\'') + c.DisplayValues.at(static_cast<qsizetype>(i)) + QLatin1Char('\'');
    const Variant& v = c.Values[i];
    if (v.IsNullOrEmpty())
        return QStringLiteral("NULL");
    if (v.IsNumeric() || v.Kind() == VariantKind::Boolean)
        return v.AsString();
    QString text = v.AsString();
    // Quotes are doubled as in SQL, so O'Neil shows as 'O''Neil'.
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString ConditionDisplay(const TGridFilterItem& c)
{
    // Each condition brings its own parentheses, as in "(price BETWEEN 10 AND 20)", which
    // ItemDisplay counts on when it joins them.
    QString text = QLatin1Char('(') + c.ItemName + QLatin1Char(' ') + QString::fromLatin1(Info(c.Operator).display);
    switch (c.Operator) {
    case foBlanks:
    case foNonBlanks: break;
    case foBetween:
    case foNotBetween:
        text += QLatin1Char(' ') + ValueDisplay(c, 0) + QStringLiteral(" AND ") + ValueDisplay(c, 1);
        break;
    case foInList:
    case foNotInList: {
        QStringList parts;
        for (size_t i = 0; i < c.Values.size(); ++i)
            parts << ValueDisplay(c, i);
        text += QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
        break;
    }
    default:
        // A condition built in code may have no value; it then shows as "(name =)".
        if (!c.Values.empty())
            text += QLatin1Char(' ') + ValueDisplay(c, 0);
    }
    return text + QLatin1Char(')');
}

// Only the root is passed as outer and goes without surrounding parentheses. An AND root over one
// condition and an OR group gives "(a = 1) AND ((b = 2) OR (c = 3))".
QString ItemDisplay(const TGridFilterItem& item, bool outer)
{
    if (!item.IsGroup)
        return ConditionDisplay(item);
    QStringList parts;
    for (const TGridFilterItem& child : item.Items)
        if (HasCondition(child))
            parts << ItemDisplay(child, false);
    if (parts.isEmpty())
        return QString();
    const bool orOp = item.BoolOperator == fboOr || item.BoolOperator == fboNotOr;
    const bool negated = item.BoolOperator == fboNotAnd || item.BoolOperator == fboNotOr;
    QString text = parts.join(orOp ? QStringLiteral(" OR ") : QStringLiteral(" AND "));
    if (negated)
        return QStringLiteral("NOT (") + text + QLatin1Char(')');
    // A single part is already enclosed, either by its own parentheses or by those of a NOT.
    if (outer || parts.size() == 1)
        return text;
    return QLatin1Char('(') + text + QLatin1Char(')');
}

// ---- Evaluation ----

bool IsBlank(const Variant& v)
{
    // A zero-length text counts as blank just as a null does.
    return v.IsNullOrEmpty() || v.AsString().isEmpty();
}

bool IsDate(const Variant& v) { return v.Kind() == VariantKind::DateTime; }

// Compares a row's value with a condition's: as numbers or dates when either is one and
// the other reads as one, else as text ignoring case.
int Compare(const Variant& row, const Variant& value)
{
    // A value that cannot be converted throws, which leads to the text comparison below. The
    // number 9 against the text "10" is compared as numbers, so 10 is the greater; as texts it
    // would be the smaller.
    try {
        if (IsDate(row) || IsDate(value)) {
            const double a = row.AsDateTime();
            const double b = value.AsDateTime();
            return a < b ? -1 : (a > b ? 1 : 0);
        }
        if (row.IsNumeric() || value.IsNumeric()) {
            const double a = row.AsDouble();
            const double b = value.AsDouble();
            return a < b ? -1 : (a > b ? 1 : 0);
        }
        // False sorts before true.
        if (row.Kind() == VariantKind::Boolean || value.Kind() == VariantKind::Boolean)
            return int(row.AsBoolean()) - int(value.AsBoolean());
    } catch (const Exception&) {
        // Not comparable as such: falls back to the texts.
    }
    return row.AsString().compare(value.AsString(), Qt::CaseInsensitive);
}

bool LikeMatch(const QString& text, const QString& pattern)
{
    // Only * (any run, even none) and ? (exactly one character) are wildcards; everything else is
    // escaped, so % and _ stand for themselves. The pattern must cover the whole text: "jo*"
    // matches "John" but not "Banjo".
    QString rx;
    for (const QChar ch : pattern) {
        if (ch == QLatin1Char('*'))
            rx += QStringLiteral(".*");
        else if (ch == QLatin1Char('?'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(ch));
    }
    const QRegularExpression re(QRegularExpression::anchoredPattern(rx),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re.match(text).hasMatch();
}

// Answers the positive question for both operators of a pair, so foNotEqual gets the answer for
// foEqual; ItemMatches then turns it round. Calling this directly for a negative operator gives
// the opposite of its meaning.
bool PositiveMatch(const TGridFilterItem& c, const Variant& row)
{
    // Reads a value that was not supplied as null, so conditions built with too few values do not
    // index past the end.
    const auto value = [&](size_t i) { return i < c.Values.size() ? c.Values[i] : Variant::Null(); };
    switch (c.Operator) {
    case foBlanks:
    case foNonBlanks: return IsBlank(row);
    case foEqual:
    case foNotEqual:
        // A comparison with no value asks whether the row's value is blank.
        if (value(0).IsNullOrEmpty())
            return IsBlank(row);
        return !row.IsNullOrEmpty() && Compare(row, value(0)) == 0;
    case foInList:
    case foNotInList:
        // A null in the list stands for blank rows: IN (NULL, 5) accepts a blank row as well as 5.
        for (const Variant& v : c.Values)
            if (v.IsNullOrEmpty() ? IsBlank(row) : (!row.IsNullOrEmpty() && Compare(row, v) == 0))
                return true;
        return false;
    default: break;
    }
    // A null row fails every remaining test. Once ItemMatches negates the answer, such a row does
    // pass NOT LIKE, NOT BETWEEN and NOT CONTAINS.
    if (row.IsNullOrEmpty())
        return false;
    switch (c.Operator) {
    case foLess: return Compare(row, value(0)) < 0;
    case foLessEqual: return Compare(row, value(0)) <= 0;
    case foGreater: return Compare(row, value(0)) > 0;
    case foGreaterEqual: return Compare(row, value(0)) >= 0;
    case foBetween:
    // Both bounds are included: 10 to 20 accepts 10 and 20. The bounds are not swapped, so 20 to
    // 10 accepts no number.
    case foNotBetween: return Compare(row, value(0)) >= 0 && Compare(row, value(1)) <= 0;
    case foLike:
    case foNotLike: return LikeMatch(row.AsString(), value(0).AsString());
    case foBeginsWith: return row.AsString().startsWith(value(0).AsString(), Qt::CaseInsensitive);
    case foEndsWith: return row.AsString().endsWith(value(0).AsString(), Qt::CaseInsensitive);
    case foContains:
    case foNotContains: return row.AsString().contains(value(0).AsString(), Qt::CaseInsensitive);
    default: return false;
    }
}

// Must name each operator that shares a case with its opposite in PositiveMatch; one left out
// would select the same rows as that opposite.
bool Negative(TGridFilterOperator op)
{
    switch (op) {
    case foNotEqual:
    case foNotLike:
    case foNotBetween:
    case foNotInList:
    case foNonBlanks:
    case foNotContains: return true;
    default: return false;
    }
}

bool ItemMatches(const TGridFilterItem& item, const std::function<Variant(const QString&)>& itemValue)
{
    if (!item.IsGroup) {
        // The callback is asked once for each condition reached, even when several conditions name
        // the same item.
        const bool positive = PositiveMatch(item, itemValue(item.ItemName));
        return Negative(item.Operator) ? !positive : positive;
    }
    const bool orOp = item.BoolOperator == fboOr || item.BoolOperator == fboNotOr;
    const bool negated = item.BoolOperator == fboNotAnd || item.BoolOperator == fboNotOr;
    bool any = false;
    // Starts from the result that no child has changed yet: true for AND, false for OR. The first
    // child that decides the matter ends the loop, and the values of later children are not
    // fetched.
    bool result = !orOp;
    for (const TGridFilterItem& child : item.Items) {
        if (!HasCondition(child))
            continue; // an empty group constrains nothing
        any = true;
        const bool m = ItemMatches(child, itemValue);
        if (orOp && m) {
            result = true;
            break;
        }
        if (!orOp && !m) {
            result = false;
            break;
        }
    }
    // Has to come before the negation, or an empty NOT AND group would reject every row.
    if (!any)
        return true;
    // Negation applies to the group as a whole: NOT AND passes as soon as one child fails, NOT OR
    // only when all of them fail.
    return negated ? !result : result;
}

} // namespace

TGridFilterItem TGridFilterItem::Group(TGridFilterBoolOperator op)
{
    TGridFilterItem g;
    g.IsGroup = true;
    g.BoolOperator = op;
    return g;
}

// The number of values is not checked against the operator here, as it is for conditions read from
// text. A between must be given both bounds, or DisplayText reads past the end.
TGridFilterItem TGridFilterItem::Condition(const QString& itemName, TGridFilterOperator op, std::vector<Variant> values)
{
    TGridFilterItem c;
    c.ItemName = itemName;
    c.Operator = op;
    c.Values = std::move(values);
    return c;
}

// The root is a group from the start and stays one: Clear puts in a new group and FromText refuses
// any other root.
TGridFilterCriteria::TGridFilterCriteria() : root_(TGridFilterItem::Group()) {}

bool TGridFilterCriteria::IsEmpty() const
{
    // Nested groups without conditions still count as empty, in line with Matches, which lets
    // every row through then.
    return !HasCondition(root_);
}

void TGridFilterCriteria::Clear()
{
    root_ = TGridFilterItem::Group();
}

QString TGridFilterCriteria::ToText() const
{
    QJsonObject o;
    o[QStringLiteral("format")] = kFormat;
    o[QStringLiteral("version")] = kVersion;
    o[QStringLiteral("root")] = ItemToJson(root_);
    // QJsonObject keeps its keys sorted, so equal criteria give equal text.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

TGridFilterCriteria TGridFilterCriteria::FromText(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        Malformed(QStringLiteral("texto"));
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != kFormat)
        Malformed(QStringLiteral("formato"));
    // A version that is missing or not a whole number reads as -1 and so fails too.
    if (o.value(QStringLiteral("version")).toInt(-1) != kVersion)
        Malformed(QStringLiteral("versão"));
    TGridFilterItem root = ItemFromJson(o.value(QStringLiteral("root")), 0);
    if (!root.IsGroup)
        Malformed(QStringLiteral("raiz"));
    TGridFilterCriteria result;
    // Reached only once the whole tree has been read and checked; any failure before this leaves
    // by exception.
    result.root_ = std::move(root);
    return result;
}

QString TGridFilterCriteria::DisplayText() const
{
    return ItemDisplay(root_, true);
}

// ItemValue is given the condition's item name and returns the current row's value for it. An
// exception it throws passes through to the caller.
bool TGridFilterCriteria::Matches(const std::function<Variant(const QString& itemName)>& ItemValue) const
{
    return ItemMatches(root_, ItemValue);
}

// Parser and evaluator of filter and aggregate expressions (Null-propagating comparisons).
#include "platform/dataset/Expressions.h"

#include "platform/dataset/PackedRecord.h"

#include <vector>

// Turns the text of a filter or aggregate into a tree of nodes and computes that tree for one row
// or a set of rows. Parse has the whole text cut into tokens by Lex, then the recursive-descent
// Parser builds the tree and replaces field names by the numbers the resolver gives, so evaluation
// needs no names. Evaluator walks the tree and fetches values through the caller's reader
// callbacks. A plain field-against-constant comparison is remembered at parse time, which lets
// matching a packed record skip the walk. Faults in the text are thrown as EExpressionError.
enum class TExprOp {
    // Eq to Ge must stay next to each other: Parse recognises a comparison by testing that range.
    Const, Field, Neg, Not, And, Or, Eq, Ne, Lt, Gt, Le, Ge, Like, IsNull, In,
    // Function takes Sum and everything after it for an aggregate, so a new function that works on
    // a single value belongs before Sum.
    Add, Sub, Mul, Div, Upper, Lower, Trim, Sum, Count, CountStar, Min, Max, Avg
};

// Op decides which of the other members count. Operands sit in Args in the order they were
// written.
struct TExpression::Node
{
    TExprOp Op = TExprOp::Const;
    // The constant of a Const node; on a partial comparison, the literal without its closing '*'.
    Variant Value;
    // The number the resolver returned for a Field node, -1 on other nodes.
    int Ref = -1;
    bool Negated = false; // NOT LIKE, IS NOT NULL, NOT IN
    bool Partial = false; // = 'abc*'
    std::vector<std::unique_ptr<Node>> Args;
};

using Node = TExpression::Node;

namespace {

// Name is a bracketed or double-quoted name. It is kept apart from Ident so that [Null] or [Sum]
// is read as a field and not as a keyword or function.
enum class Tok { End, Ident, Name, String, Number, Symbol, LParen, RParen, Comma };

struct Token
{
    Tok Kind = Tok::End;
    QString Text;
    Variant Value;
    // Offset counted from zero; the messages add 1 to it.
    int Pos = 0;
};

[[noreturn]] void Fail(const QString& text, const QString& why)
{
    throw EExpressionError(QStringLiteral("Error in expression \"%1\": %2").arg(text, why));
}

// Closes the list with an End token, so the parser can look at the token after the last real one
// without a bounds check.
std::vector<Token> Lex(const QString& s)
{
    std::vector<Token> out;
    int i = 0;
    const int n = static_cast<int>(s.size());
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.Pos = i;
        if (c == u'\'') {
            QString v;
            ++i;
            for (;;) {
                if (i >= n)
                    Fail(s, QStringLiteral("unterminated text"));
                // Two quotes in a row stand for one quote inside the text: 'it''s' gives it's. A
                // single quote ends it.
                if (s[i] == u'\'') {
                    if (i + 1 < n && s[i + 1] == u'\'') {
                        v += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                v += s[i++];
            }
            t.Kind = Tok::String;
            t.Value = Variant(v);
        } else if (c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? u']' : u'"';
            // There is no escape for the closing character, so the first one found ends the name.
            const int end = static_cast<int>(s.indexOf(close, i + 1));
            if (end < 0)
                Fail(s, QStringLiteral("unterminated name"));
            t.Kind = Tok::Name;
            t.Text = s.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            int j = i;
            bool real = false;
            while (j < n && s[j].isDigit())
                ++j;
            if (j < n && s[j] == u'.') {
                real = true;
                ++j;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                // k looks ahead, and the exponent is taken only when a digit follows. 2e5 is one
                // number, while 2e gives the number 2 and then the identifier e.
                int k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                if (k < n && s[k].isDigit()) {
                    real = true;
                    j = k;
                    while (j < n && s[j].isDigit())
                        ++j;
                }
            }
            const QString num = s.mid(i, j - i);
            bool ok = false;
            // The value gets the narrowest kind that holds it: 5 is an Integer, 3000000000 an
            // Int64. 9223372036854775808 no longer fits qint64, so ok stays false and it is read
            // as a double below.
            if (!real) {
                const qint64 v = num.toLongLong(&ok);
                if (ok)
                    t.Value = (v >= INT32_MIN && v <= INT32_MAX) ? Variant(static_cast<int>(v)) : Variant(v);
            }
            if (!ok) {
                const double d = num.toDouble(&ok);
                if (!ok)
                    Fail(s, QStringLiteral("bad number '%1'").arg(num));
                t.Value = Variant(d);
            }
            t.Kind = Tok::Number;
            i = j;
        } else if (c.isLetter() || c == u'_') {
            int j = i;
            // A point belongs to the identifier, so Orders.Total reaches the resolver as one name.
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_' || s[j] == u'.' || s[j] == u'$'))
                ++j;
            t.Kind = Tok::Ident;
            t.Text = s.mid(i, j - i);
            i = j;
        } else if (c == u'(') {
            t.Kind = Tok::LParen;
            ++i;
        } else if (c == u')') {
            t.Kind = Tok::RParen;
            ++i;
        } else if (c == u',') {
            t.Kind = Tok::Comma;
            ++i;
        } else {
            // Tried before the single characters, otherwise <= would come out as < followed by =.
            static const char* const twoChar[] = {"<>", "<=", ">=", "!="};
            t.Kind = Tok::Symbol;
            for (const char* op : twoChar) {
                if (s.mid(i, 2) == QLatin1String(op)) {
                    t.Text = QLatin1String(op);
                    break;
                }
            }
            if (t.Text.isEmpty()) {
                if (QStringLiteral("=<>+-*/").contains(c))
                    t.Text = QString(c);
                else
                    Fail(s, QStringLiteral("unexpected '%1'").arg(c));
            }
            i += static_cast<int>(t.Text.size());
        }
        out.push_back(std::move(t));
    }
    Token end;
    end.Pos = n;
    out.push_back(end);
    return out;
}

// Has one method for each level of precedence, from Or, which binds loosest, down to Primary. Each
// calls the next tighter level for its operands and leaves pos_ on the first token it cannot use,
// so A = 1 OR B = 2 AND C = 3 groups the AND first. The resolver is held by reference and must
// outlive the parser.
class Parser
{
public:
    Parser(const QString& text, const TExpression::FieldResolver& resolver)
        : text_(text), toks_(Lex(text)), resolver_(resolver)
    {
    }

    std::unique_ptr<Node> ParseAll()
    {
        auto n = Or();
        // Catches what the levels left over. Comparisons do not chain, so A < B < C stops at the
        // second < and is refused here.
        if (Peek().Kind != Tok::End)
            Fail(text_, QStringLiteral("unexpected text at position %1").arg(Peek().Pos + 1));
        return n;
    }
    bool SawAggregate() const { return sawAggregate_; }

private:
    const Token& Peek() const { return toks_[pos_]; }
    Token Take() { return toks_[pos_++]; }
    bool IsKeyword(const char* word) const
    {
        return Peek().Kind == Tok::Ident && Peek().Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool TakeKeyword(const char* word)
    {
        if (!IsKeyword(word))
            return false;
        ++pos_;
        return true;
    }
    bool TakeSymbol(const char* sym)
    {
        if (Peek().Kind == Tok::Symbol && Peek().Text == QLatin1String(sym)) {
            ++pos_;
            return true;
        }
        return false;
    }
    void Expect(Tok kind, const char* what)
    {
        if (Peek().Kind != kind)
            Fail(text_, QStringLiteral("%1 expected at position %2").arg(QLatin1String(what)).arg(Peek().Pos + 1));
        ++pos_;
    }
    static std::unique_ptr<Node> Make(TExprOp op, std::unique_ptr<Node> a = nullptr, std::unique_ptr<Node> b = nullptr)
    {
        auto n = std::make_unique<Node>();
        n->Op = op;
        if (a)
            n->Args.push_back(std::move(a));
        if (b)
            n->Args.push_back(std::move(b));
        return n;
    }

    std::unique_ptr<Node> Or()
    {
        auto left = And();
        while (TakeKeyword("OR"))
            left = Make(TExprOp::Or, std::move(left), And());
        return left;
    }
    std::unique_ptr<Node> And()
    {
        auto left = Not();
        while (TakeKeyword("AND"))
            left = Make(TExprOp::And, std::move(left), Not());
        return left;
    }
    std::unique_ptr<Node> Not()
    {
        // Sits above the comparisons, so NOT A = 1 negates the whole comparison. Calling itself
        // allows a repeated NOT.
        if (TakeKeyword("NOT"))
            return Make(TExprOp::Not, Not());
        return Comparison();
    }
    std::unique_ptr<Node> Comparison()
    {
        auto left = Additive();
        const Token& t = Peek();
        if (t.Kind == Tok::Symbol) {
            static const std::pair<const char*, TExprOp> ops[] = {
                {"=", TExprOp::Eq}, {"<>", TExprOp::Ne}, {"!=", TExprOp::Ne}, {"<", TExprOp::Lt},
                {">", TExprOp::Gt}, {"<=", TExprOp::Le}, {">=", TExprOp::Ge}};
            for (const auto& [sym, op] : ops) {
                if (t.Text == QLatin1String(sym)) {
                    ++pos_;
                    // Looked at before Additive consumes the token. Together with the Const test
                    // below, this limits the closing '*' to a literal standing alone: 'a' + 'b*'
                    // becomes an Add node and keeps its star as ordinary text.
                    const bool stringLiteral = Peek().Kind == Tok::String;
                    auto right = Additive();
                    auto n = Make(op, std::move(left), std::move(right));
                    if ((op == TExprOp::Eq || op == TExprOp::Ne) && stringLiteral && n->Args[1]->Op == TExprOp::Const) {
                        const QString lit = n->Args[1]->Value.AsString();
                        if (lit.endsWith(u'*')) {
                            n->Partial = true;
                            // For 'abc*' this stores abc. The evaluator then reads this value
                            // instead of the right operand.
                            n->Value = Variant(lit.left(lit.size() - 1));
                        }
                    }
                    return n;
                }
            }
            return left;
        }
        bool negated = false;
        // At this place NOT is valid just before LIKE or IN. Before anything else the position
        // goes back, so the caller meets the unused NOT and reports it.
        if (IsKeyword("NOT")) {
            const size_t save = pos_;
            ++pos_;
            if (IsKeyword("LIKE") || IsKeyword("IN"))
                negated = true;
            else
                pos_ = save;
        }
        if (TakeKeyword("LIKE")) {
            auto n = Make(TExprOp::Like, std::move(left), Additive());
            n->Negated = negated;
            return n;
        }
        if (TakeKeyword("IN")) {
            // Args[0] is the value looked for and the list starts at index 1. The list needs at
            // least one item, since an operand is parsed before the first comma is looked for.
            auto n = Make(TExprOp::In, std::move(left));
            n->Negated = negated;
            Expect(Tok::LParen, "'('");
            n->Args.push_back(Additive());
            while (Peek().Kind == Tok::Comma) {
                ++pos_;
                n->Args.push_back(Additive());
            }
            Expect(Tok::RParen, "')'");
            return n;
        }
        if (TakeKeyword("IS")) {
            auto n = Make(TExprOp::IsNull, std::move(left));
            n->Negated = TakeKeyword("NOT");
            if (!TakeKeyword("NULL"))
                Fail(text_, QStringLiteral("NULL expected at position %1").arg(Peek().Pos + 1));
            return n;
        }
        return left;
    }
    std::unique_ptr<Node> Additive()
    {
        auto left = Multiplicative();
        // The loop groups from the left: 10 - 4 - 3 becomes (10 - 4) - 3 and gives 3. Recursing on
        // the right operand would give 9.
        for (;;) {
            if (TakeSymbol("+"))
                left = Make(TExprOp::Add, std::move(left), Multiplicative());
            else if (TakeSymbol("-"))
                left = Make(TExprOp::Sub, std::move(left), Multiplicative());
            else
                return left;
        }
    }
    std::unique_ptr<Node> Multiplicative()
    {
        auto left = Unary();
        for (;;) {
            if (TakeSymbol("*"))
                left = Make(TExprOp::Mul, std::move(left), Unary());
            else if (TakeSymbol("/"))
                left = Make(TExprOp::Div, std::move(left), Unary());
            else
                return left;
        }
    }
    std::unique_ptr<Node> Unary()
    {
        // A sign binds tighter than * and /. Even -5 becomes a Neg node over a constant, so Qty =
        // -5 does not qualify for the short comparison that Parse sets up.
        if (TakeSymbol("-"))
            return Make(TExprOp::Neg, Unary());
        if (TakeSymbol("+"))
            return Unary();
        return Primary();
    }
    std::unique_ptr<Node> FieldRef(const QString& name, int pos)
    {
        // Without a resolver each field name counts as not found.
        const int ref = resolver_ ? resolver_(name) : -1;
        if (ref < 0)
            Fail(text_, QStringLiteral("field '%1' not found (position %2)").arg(name).arg(pos + 1));
        auto n = Make(TExprOp::Field);
        n->Ref = ref;
        // Noted for Parse, which refuses such a field when the expression also holds an aggregate.
        if (insideAggregate_ == 0)
            bareField_ = true;
        return n;
    }
    std::unique_ptr<Node> Primary()
    {
        const Token t = Take();
        switch (t.Kind) {
        case Tok::String:
        case Tok::Number: {
            auto n = Make(TExprOp::Const);
            n->Value = t.Value;
            return n;
        }
        case Tok::LParen: {
            auto n = Or();
            Expect(Tok::RParen, "')'");
            return n;
        }
        case Tok::Name:
            return FieldRef(t.Text, t.Pos);
        case Tok::Ident: {
            const QString up = t.Text.toUpper();
            // Checked before functions and fields, so a field with one of these names has to be
            // written in brackets or double quotes.
            if (up == QLatin1String("NULL") || up == QLatin1String("TRUE") || up == QLatin1String("FALSE")) {
                auto n = Make(TExprOp::Const);
                n->Value = up == QLatin1String("NULL") ? Variant::Null() : Variant(up == QLatin1String("TRUE"));
                return n;
            }
            // The parenthesis decides: Count followed by one is the function, Count by itself is a
            // field.
            if (Peek().Kind == Tok::LParen)
                return Function(up, t.Pos);
            return FieldRef(t.Text, t.Pos);
        }
        default:
            Fail(text_, QStringLiteral("operand expected at position %1").arg(t.Pos + 1));
        }
    }
    std::unique_ptr<Node> Function(const QString& name, int pos)
    {
        static const std::pair<const char*, TExprOp> funcs[] = {
            {"UPPER", TExprOp::Upper}, {"LOWER", TExprOp::Lower}, {"TRIM", TExprOp::Trim},
            {"SUM", TExprOp::Sum}, {"COUNT", TExprOp::Count}, {"MIN", TExprOp::Min},
            {"MAX", TExprOp::Max}, {"AVG", TExprOp::Avg}};
        // Const doubles as the mark for an unknown name, since no function in the table maps to
        // it.
        TExprOp op = TExprOp::Const;
        for (const auto& [fname, fop] : funcs)
            if (name == QLatin1String(fname))
                op = fop;
        if (op == TExprOp::Const)
            Fail(text_, QStringLiteral("unknown function '%1' (position %2)").arg(name).arg(pos + 1));
        Expect(Tok::LParen, "'('");
        const bool aggregate = op >= TExprOp::Sum;
        if (aggregate) {
            if (insideAggregate_ > 0)
                Fail(text_, QStringLiteral("an aggregate inside an aggregate"));
            sawAggregate_ = true;
        }
        // Must come before the general argument, because * cannot begin an operand.
        if (op == TExprOp::Count && TakeSymbol("*")) {
            Expect(Tok::RParen, "')'");
            return Make(TExprOp::CountStar);
        }
        // Raised just while the argument is parsed. Fields in MAX(UPPER(Name)) thus count as
        // inside, while Qty in SUM(Price) * Qty is recorded as bare.
        insideAggregate_ += aggregate ? 1 : 0;
        auto n = Make(op, Or());
        insideAggregate_ -= aggregate ? 1 : 0;
        Expect(Tok::RParen, "')'");
        return n;
    }

    QString text_;
    std::vector<Token> toks_;
    size_t pos_ = 0;
    const TExpression::FieldResolver& resolver_;
    int insideAggregate_ = 0;
    bool sawAggregate_ = false;

public:
    bool bareField_ = false;
};

// A number or text is not true here, whatever its value, and neither is Null. A filter consisting
// of a numeric field alone therefore keeps no row.
bool IsTrue(const Variant& v)
{
    return v.Kind() == VariantKind::Boolean && v.AsBoolean();
}

bool IsFalse(const Variant& v)
{
    return v.Kind() == VariantKind::Boolean && !v.AsBoolean();
}

// Booleans are left out, unlike in the ordering code, so TRUE + 1 is computed in doubles.
bool IsWhole(const Variant& v)
{
    return v.Kind() == VariantKind::Integer || v.Kind() == VariantKind::Int64;
}

// A text is read with a decimal point after trimming, so ' 2.5 ' gives 2.5. One that does not
// convert is left to the Variant's own conversion.
double Num(const Variant& v)
{
    if (v.Kind() == VariantKind::Boolean)
        return v.AsBoolean() ? 1 : 0;
    if (v.Kind() == VariantKind::String) {
        bool ok = false;
        const double d = v.AsString().trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return v.AsDouble();
}

// Narrows a result back to Integer when it fits: 2147483647 stays an Integer, 2147483648 becomes
// an Int64.
Variant Whole(qint64 v)
{
    return (v >= INT32_MIN && v <= INT32_MAX) ? Variant(static_cast<int>(v)) : Variant(v);
}

// % matches any run of characters, _ any one character.
bool LikeMatch(const QString& text, const QString& pattern, bool ci)
{
    const auto same = [ci](QChar a, QChar b) { return ci ? a.toCaseFolded() == b.toCaseFolded() : a == b; };
    qsizetype t = 0, p = 0, star = -1, mark = 0;
    const qsizetype tn = text.size(), pn = pattern.size();
    while (t < tn) {
        if (p < pn && pattern[p] == u'%') {
            // Remembers the latest % and the text position where its run ends. The run starts out
            // empty and grows only on a mismatch.
            star = p++;
            mark = t;
        } else if (p < pn && (pattern[p] == u'_' || same(pattern[p], text[t]))) {
            ++p;
            ++t;
        } else if (star >= 0) {
            // Lets the latest % swallow one more character and retries what follows it. For abcb
            // against %b, the b at index 1 matches but text remains, so the run grows until the
            // last b matches at the end.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, and a % can match nothing, so closing ones are skipped.
    while (p < pn && pattern[p] == u'%')
        ++p;
    return p == pn;
}

// Computes a tree for one row (Row set) or for a set of rows (Rows and RowCount set). It merely
// points to the options and readers, so it must not outlive the call that created it.
struct Evaluator
{
    const TExprOptions& Options;
    const TExpression::RowReader* Row = nullptr;
    int RowCount = 0;
    const TExpression::RowSetReader* Rows = nullptr;

    Variant Eval(const Node& n) const
    {
        switch (n.Op) {
        case TExprOp::Const:
            return n.Value;
        case TExprOp::Field: {
            if (!Row)
                throw EExpressionError(QStringLiteral("A field outside an aggregate has no row"));
            Variant v = (*Row)(n.Ref);
            // A value the reader leaves Empty becomes Null, so the operators see one form of a
            // missing field.
            if (v.IsEmpty())
                return Variant::Null();
            return v;
        }
        case TExprOp::Neg: {
            const Variant a = Eval(*n.Args[0]);
            if (a.IsNullOrEmpty())
                return Variant::Null();
            // Whole numbers stay whole; other values are negated as doubles.
            return IsWhole(a) ? Whole(-a.AsInt64()) : Variant(-Num(a));
        }
        case TExprOp::Not: {
            const Variant a = Eval(*n.Args[0]);
            return a.IsNullOrEmpty() ? Variant::Null() : Variant(!a.AsBoolean());
        }
        case TExprOp::And: {
            const Variant a = Eval(*n.Args[0]);
            // A false left side settles the result without evaluating the right one. A Null does
            // not: Null AND FALSE is false, while Null AND TRUE is Null, so the right side has to
            // be looked at.
            if (IsFalse(a) || (!a.IsNullOrEmpty() && !a.AsBoolean()))
                return Variant(false);
            const Variant b = Eval(*n.Args[1]);
            if (IsFalse(b) || (!b.IsNullOrEmpty() && !b.AsBoolean()))
                return Variant(false);
            if (a.IsNullOrEmpty() || b.IsNullOrEmpty())
                return Variant::Null();
            return Variant(true);
        }
        case TExprOp::Or: {
            const Variant a = Eval(*n.Args[0]);
            // The mirror of AND: one true side is enough, even beside a Null, and Null OR FALSE
            // stays Null.
            if (!a.IsNullOrEmpty() && a.AsBoolean())
                return Variant(true);
            const Variant b = Eval(*n.Args[1]);
            if (!b.IsNullOrEmpty() && b.AsBoolean())
                return Variant(true);
            if (a.IsNullOrEmpty() || b.IsNullOrEmpty())
                return Variant::Null();
            return Variant(false);
        }
        case TExprOp::Eq:
        case TExprOp::Ne:
        case TExprOp::Lt:
        case TExprOp::Gt:
        case TExprOp::Le:
        case TExprOp::Ge: {
            const Variant a = Eval(*n.Args[0]);
            // A constant on the right (the usual filter) is compared where it stands.
            Variant evaluated;
            const Node& right = *n.Args[1];
            // b is a reference, which is why evaluated is declared outside this expression: a
            // computed right side has to live until the comparison is done.
            const Variant& b = n.Partial ? n.Value : right.Op == TExprOp::Const ? right.Value : (evaluated = Eval(right));
            if (a.IsNullOrEmpty() || b.IsNullOrEmpty())
                return Variant::Null();
            int c = 0;
            if (n.Partial && Options.PartialCompare) {
                const QString s = a.AsString();
                // With abc as the prefix, abcdef satisfies = 'abc*' and fails <> 'abc*'.
                const bool starts = s.startsWith(b.AsString(), Options.CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
                return Variant(n.Op == TExprOp::Eq ? starts : !starts);
            }
            if (n.Partial) // partial compare off: the '*' is an ordinary character
                c = CompareValues(a, Variant(b.AsString() + u'*'), Options.CaseInsensitive);
            else
                c = CompareValues(a, b, Options.CaseInsensitive);
            switch (n.Op) {
            case TExprOp::Eq: return Variant(c == 0);
            case TExprOp::Ne: return Variant(c != 0);
            case TExprOp::Lt: return Variant(c < 0);
            case TExprOp::Gt: return Variant(c > 0);
            case TExprOp::Le: return Variant(c <= 0);
            default: return Variant(c >= 0);
            }
        }
        case TExprOp::Like: {
            const Variant a = Eval(*n.Args[0]);
            const Variant b = Eval(*n.Args[1]);
            if (a.IsNullOrEmpty() || b.IsNullOrEmpty())
                return Variant::Null();
            const bool m = LikeMatch(a.AsString(), b.AsString(), Options.CaseInsensitive);
            return Variant(n.Negated ? !m : m);
        }
        case TExprOp::IsNull: {
            // Gives true or false even for a missing value. A test such as X = NULL yields Null
            // instead and matches no row.
            const bool isNull = Eval(*n.Args[0]).IsNullOrEmpty();
            return Variant(n.Negated ? !isNull : isNull);
        }
        case TExprOp::In: {
            const Variant a = Eval(*n.Args[0]);
            if (a.IsNullOrEmpty())
                return Variant::Null();
            bool sawNull = false;
            for (size_t i = 1; i < n.Args.size(); ++i) {
                const Variant b = Eval(*n.Args[i]);
                if (b.IsNullOrEmpty()) {
                    sawNull = true;
                    continue;
                }
                // A match decides at once, even when a Null came earlier in the list.
                if (CompareValues(a, b, Options.CaseInsensitive) == 0)
                    return Variant(!n.Negated);
            }
            // A Null in the list leaves a miss undecided: 2 IN (1, NULL) is Null, and so is 2 NOT
            // IN (1, NULL). Without it, a miss gives false for IN and true for NOT IN.
            return sawNull ? Variant::Null() : Variant(n.Negated);
        }
        case TExprOp::Add:
        case TExprOp::Sub:
        case TExprOp::Mul:
        case TExprOp::Div: {
            const Variant a = Eval(*n.Args[0]);
            const Variant b = Eval(*n.Args[1]);
            if (a.IsNullOrEmpty() || b.IsNullOrEmpty())
                return Variant::Null();
            // One text operand is enough to turn + into joining. The other operators convert texts
            // to numbers, so '5' - 2 gives 3.
            if (n.Op == TExprOp::Add && (a.Kind() == VariantKind::String || b.Kind() == VariantKind::String))
                return Variant(a.AsString() + b.AsString());
            // Division is kept out of the whole-number path, so 7 / 2 gives 3.5 and not 3.
            if (n.Op != TExprOp::Div && IsWhole(a) && IsWhole(b)) {
                const qint64 x = a.AsInt64();
                const qint64 y = b.AsInt64();
                qint64 r = 0;
                const bool overflow = n.Op == TExprOp::Add ? __builtin_add_overflow(x, y, &r)
                    : n.Op == TExprOp::Sub               ? __builtin_sub_overflow(x, y, &r)
                                                         : __builtin_mul_overflow(x, y, &r);
                // A result beyond qint64 is not used; the operation is repeated below in doubles.
                if (!overflow)
                    return Whole(r);
            }
            const double x = Num(a);
            const double y = Num(b);
            switch (n.Op) {
            case TExprOp::Add: return Variant(x + y);
            case TExprOp::Sub: return Variant(x - y);
            case TExprOp::Mul: return Variant(x * y);
            // Dividing by zero gives Null instead of an infinity or an error.
            default: return y == 0 ? Variant::Null() : Variant(x / y);
            }
        }
        case TExprOp::Upper:
        case TExprOp::Lower:
        case TExprOp::Trim: {
            const Variant a = Eval(*n.Args[0]);
            if (a.IsNullOrEmpty())
                return Variant::Null();
            const QString s = a.AsString();
            return Variant(n.Op == TExprOp::Upper ? s.toUpper() : n.Op == TExprOp::Lower ? s.toLower() : s.trimmed());
        }
        default:
            return Aggregate(n);
        }
    }

    Variant Aggregate(const Node& n) const
    {
        if (!Rows)
            throw EExpressionError(QStringLiteral("An aggregate needs a set of rows"));
        // Counts rows without reading them, while COUNT(X) below counts just the rows where X is
        // not Null.
        if (n.Op == TExprOp::CountStar)
            return Variant(RowCount);
        int count = 0;
        // Cleared for good by the first value that is not Integer or Int64. For 2, 3 and 0.5, the
        // 5 collected so far moves into dsum and the total becomes 5.5.
        bool whole = true;
        qint64 isum = 0;
        double dsum = 0;
        Variant best;
        for (int r = 0; r < RowCount; ++r) {
            const TExpression::RowReader reader = [this, r](int ref) { return (*Rows)(r, ref); };
            // The argument is computed by an evaluator that sees a single row and has no row set.
            // The parser has already refused an aggregate inside an aggregate, so it needs none.
            Evaluator inner{Options, &reader, 0, nullptr};
            const Variant v = inner.Eval(*n.Args[0]);
            if (v.IsNullOrEmpty())
                continue;
            ++count;
            if (n.Op == TExprOp::Sum || n.Op == TExprOp::Avg) {
                if (whole && IsWhole(v) && !__builtin_add_overflow(isum, v.AsInt64(), &isum)) {
                    dsum += static_cast<double>(v.AsInt64());
                } else {
                    if (whole)
                        dsum = static_cast<double>(isum);
                    whole = false;
                    dsum += Num(v);
                }
            } else if (n.Op == TExprOp::Min || n.Op == TExprOp::Max) {
                // best is Empty only before the first value, as missing values were skipped above.
                // On a tie the earlier value stays.
                if (best.IsEmpty() || (n.Op == TExprOp::Min ? CompareValues(v, best) < 0 : CompareValues(v, best) > 0))
                    best = v;
            }
        }
        switch (n.Op) {
        case TExprOp::Count:
            return Variant(count);
        case TExprOp::Sum:
            // SUM, AVG, MIN and MAX give Null when no row had a value; COUNT gives 0.
            if (count == 0)
                return Variant::Null();
            return whole ? Whole(isum) : Variant(dsum);
        case TExprOp::Avg:
            if (count == 0)
                return Variant::Null();
            // Divides as doubles even when the total is whole: 1 and 2 average to 1.5.
            return Variant((whole ? static_cast<double>(isum) : dsum) / count);
        default:
            return count == 0 ? Variant::Null() : best;
        }
    }
};

} // namespace

// Defined here because destroying the tree needs the complete Node type, which exists in this file
// alone.
TExpression::~TExpression() = default;

std::unique_ptr<TExpression> TExpression::Parse(const QString& text, const FieldResolver& resolver, TExprOptions options)
{
    if (text.trimmed().isEmpty())
        Fail(text, QStringLiteral("the expression is empty"));
    Parser p(text, resolver);
    std::unique_ptr<TExpression> e(new TExpression);
    e->root_ = p.ParseAll();
    e->aggregate_ = p.SawAggregate();
    // Can be checked only after the whole text is parsed, as the bare field may stand before or
    // after the aggregate: both Qty + SUM(Price) and SUM(Price) + Qty are refused.
    if (e->aggregate_ && p.bareField_)
        Fail(text, QStringLiteral("a field outside an aggregate"));
    e->text_ = text;
    e->options_ = options;
    const Node& r = *e->root_;
    // Picks out a tree that is just a field against a constant, such as Qty > 10. Partial
    // comparisons stay out because their prefix test lives in the evaluator, and a Null constant
    // because its result would be Null. With the sides swapped, 10 < Qty takes the general way.
    if (r.Op >= TExprOp::Eq && r.Op <= TExprOp::Ge && !r.Partial && r.Args[0]->Op == TExprOp::Field
        && r.Args[0]->Ref >= 0 && r.Args[1]->Op == TExprOp::Const && !r.Args[1]->Value.IsNullOrEmpty()) {
        // Points into the tree that root_ owns, so it holds only as long as that tree is kept
        // unchanged.
        e->simpleCompare_ = &r;
        // An Integer or Int64 constant is unpacked once here, so that Matches need not convert it
        // for each record.
        e->simpleWhole_ = IsWhole(r.Args[1]->Value);
        if (e->simpleWhole_)
            e->simpleWholeValue_ = r.Args[1]->Value.AsInt64();
    }
    return e;
}

Variant TExpression::Evaluate(const RowReader& row) const
{
    // A single row cannot feed an aggregate, and Matches on a row reader is stopped by the same
    // check.
    if (aggregate_)
        throw EExpressionError(QStringLiteral("Error in expression \"%1\": an aggregate needs a set of rows").arg(text_));
    Evaluator ev{options_, &row, 0, nullptr};
    return ev.Eval(*root_);
}

bool TExpression::Matches(const RowReader& row) const
{
    // A Null result drops the row just as false does.
    return IsTrue(Evaluate(row));
}

bool TExpression::Matches(const TPackedRecord& record) const
{
    if (const Node* n = simpleCompare_) {
        const int ref = n->Args[0]->Ref;
        qint64 whole = 0;
        int c = 0;
        // When both sides are whole, they are compared as plain qint64 without building a Variant.
        // Otherwise, as with Qty > 2.5 or a text constant, the record compares the field itself.
        if (simpleWhole_ && record.WholeAt(ref, whole)) {
            c = whole < simpleWholeValue_ ? -1 : whole > simpleWholeValue_ ? 1 : 0;
        } else {
            // A Null field makes the comparison Null, which no filter keeps.
            if (record.IsNullOrEmptyAt(ref))
                return false;
            c = record.Compare(ref, n->Args[1]->Value, options_.CaseInsensitive);
        }
        switch (n->Op) {
        case TExprOp::Eq: return c == 0;
        case TExprOp::Ne: return c != 0;
        case TExprOp::Lt: return c < 0;
        case TExprOp::Gt: return c > 0;
        case TExprOp::Le: return c <= 0;
        default: return c >= 0;
        }
    }
    // Any other expression goes through the evaluator, which fetches each field from the record as
    // it needs it.
    return Matches([&record](int ref) { return record.At(ref); });
}

Variant TExpression::EvaluateAggregate(int rowCount, const RowSetReader& read) const
{
    // No single row is given, so a field outside an aggregate throws. An expression of constants
    // alone still gives its value.
    Evaluator ev{options_, nullptr, rowCount, &read};
    return ev.Eval(*root_);
}

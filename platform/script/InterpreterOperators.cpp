// Operators: the arithmetic, logical and set nodes, and the parser's simple expressions,
// terms and factors.
#include "platform/script/InterpreterParser.h"

namespace zeq::script {

namespace {

// Op is a template argument, so each operator gets its own node type with the function bound at
// compile time and no operator field to test during evaluation.
template <TScriptValue (*Op)(const TScriptValue&, const TScriptValue&)>
struct TBinExpr : TExpr
{
    TExprP l, r;
    TBinExpr(TExprP a, TExprP b) : l(std::move(a)), r(std::move(b)) {}
    TScriptValue eval(TScriptFrame& f) const override { return Op(l->eval(f), r->eval(f)); }
};

// Boolean and/or short-circuit; on integers they are bitwise.
struct TAndOrExpr : TExpr
{
    bool isAnd;
    TExprP l, r;
    TAndOrExpr(bool a, TExprP x, TExprP y) : isAnd(a), l(std::move(x)), r(std::move(y)) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        TScriptValue a = l->eval(f);
        // The left value decides the path. With a Boolean on the left, "false and x" and "true or
        // x" return without evaluating x, so calls inside x do not happen.
        if (a.Kind() == TScriptValueKind::Boolean) {
            if (isAnd && !a.toBool())
                return TScriptValue(false);
            if (!isAnd && a.toBool())
                return TScriptValue(true);
            TScriptValue b = r->eval(f);
            // Here the left side has not settled the result, so a Boolean right side is the
            // result: "true and b" is b, and so is "false or b".
            if (b.Kind() == TScriptValueKind::Boolean)
                return b;
            return isAnd ? opAnd(a, b) : opOr(a, b);
        }
        // A left value that is not Boolean never short-circuits: the right side is always
        // evaluated.
        TScriptValue b = r->eval(f);
        return isAnd ? opAnd(a, b) : opOr(a, b);
    }
};

struct TNotExpr : TExpr
{
    TExprP e;
    explicit TNotExpr(TExprP x) : e(std::move(x)) {}
    TScriptValue eval(TScriptFrame& f) const override { return opNot(e->eval(f)); }
};

struct TNegExpr : TExpr
{
    TExprP e;
    explicit TNegExpr(TExprP x) : e(std::move(x)) {}
    TScriptValue eval(TScriptFrame& f) const override { return opNeg(e->eval(f)); }
};

// [a, b..c]: ranges of ordinals and characters are expanded.
struct TSetExpr : TExpr
{
    // The second expression is null for a single element and holds the upper bound for a range.
    std::vector<std::pair<TExprP, TExprP>> items;
    TScriptValue eval(TScriptFrame& f) const override
    {
        std::vector<TScriptValue> out;
        for (const auto& [lo, hi] : items) {
            TScriptValue a = lo->eval(f);
            if (!hi) {
                out.push_back(std::move(a));
                continue;
            }
            TScriptValue b = hi->eval(f);
            // Both bounds must be strings for a character range; otherwise both are read as
            // integers. 'a'..'c' runs from 97 to 99 and adds three one-character strings.
            const bool chars = a.isString() && b.isString();
            const qint64 x = chars ? a.toChar().unicode() : a.toInt();
            const qint64 y = chars ? b.toChar().unicode() : b.toInt();
            // The limit applies to each range separately, before it is expanded: 0..65536 passes
            // with 65537 elements, 0..65537 is refused. A range whose upper bound is lower, such
            // as 5..3, adds nothing.
            if (y - x > 65536)
                runError(QStringLiteral("Set range too large"));
            for (qint64 i = x; i <= y; ++i)
                out.push_back(chars ? TScriptValue(QString(QChar(char16_t(i)))) : TScriptValue(i));
        }
        // The result is a plain array in source order with duplicates kept: [3, 1..3] gives 3, 1,
        // 2, 3.
        return TScriptValue::array(std::move(out));
    }
};

} // namespace

// ---------------------------------------------------------------- parsing

TExprP TParser::parseSimple()
{
    Height h(*this);
    TExprP l = parseTerm();
    for (;;) {
        // Taken before next(), so that the node carries the position of the operator and not of
        // its right operand.
        const TToken op = cur();
        switch (op.kind) {
        case TTokenKind::Plus: next(); l = TExprP(at(new TAddExpr(std::move(l), parseTerm()), op)); break;
        // The tree so far becomes the left operand, which makes operators of one level group to
        // the left: 10 - 3 - 2 is (10 - 3) - 2, or 5.
        case TTokenKind::Minus: next(); l = TExprP(at(new TBinExpr<opSub>(std::move(l), parseTerm()), op)); break;
        case TTokenKind::KwOr: next(); l = TExprP(at(new TAndOrExpr(false, std::move(l), parseTerm()), op)); break;
        case TTokenKind::KwXor: next(); l = TExprP(at(new TBinExpr<opXor>(std::move(l), parseTerm()), op)); break;
        default: return l;
        }
        // A long flat chain does not deepen the parser's recursion, so Depth does not notice it,
        // yet each operator nests the tree one level further. Counting here bounds that.
        grow();
    }
}

TExprP TParser::parseTerm()
{
    Height h(*this);
    TExprP l = parseFactor();
    for (;;) {
        const TToken op = cur();
        switch (op.kind) {
        case TTokenKind::Star: next(); l = TExprP(at(new TBinExpr<opMul>(std::move(l), parseFactor()), op)); break;
        case TTokenKind::Slash: next(); l = TExprP(at(new TBinExpr<opDivide>(std::move(l), parseFactor()), op)); break;
        case TTokenKind::KwDiv: next(); l = TExprP(at(new TBinExpr<opIntDiv>(std::move(l), parseFactor()), op)); break;
        case TTokenKind::KwMod: next(); l = TExprP(at(new TBinExpr<opMod>(std::move(l), parseFactor()), op)); break;
        // Sits with the multiplying operators, so "a or b and c" groups as "a or (b and c)".
        case TTokenKind::KwAnd: next(); l = TExprP(at(new TAndOrExpr(true, std::move(l), parseFactor()), op)); break;
        case TTokenKind::KwShl: next(); l = TExprP(at(new TBinExpr<opShl>(std::move(l), parseFactor()), op)); break;
        case TTokenKind::KwShr: next(); l = TExprP(at(new TBinExpr<opShr>(std::move(l), parseFactor()), op)); break;
        // Shares the level of the other operators here and groups left: 2 * 3 ^ 2 is (2 * 3) ^ 2.
        case TTokenKind::Caret: next(); l = TExprP(at(new TBinExpr<opPower>(std::move(l), parseFactor()), op)); break;
        default: return l;
        }
        grow();
    }
}

TExprP TParser::parseFactor()
{
    // Parentheses, signs, "not" and set elements all recurse through here, so this bounds the
    // parser's own stack use, while Height bounds the tree it builds.
    Depth d(*this);
    Height h(*this);
    const TToken t = cur();
    switch (t.kind) {
    case TTokenKind::Int: next(); return TExprP(at(new TConstExpr(TScriptValue(t.ival)), t));
    case TTokenKind::Real: next(); return TExprP(at(new TConstExpr(TScriptValue(t.rval)), t));
    case TTokenKind::Str: next(); return postfix(TExprP(at(new TConstExpr(TScriptValue(t.text)), t)));
    case TTokenKind::KwNil: next(); return TExprP(at(new TConstExpr(TScriptValue::object(nullptr)), t));
    case TTokenKind::KwNot: {
        next();
        TExprP e(at(new TNotExpr(parseFactor()), t));
        // Comes after the operand is parsed, because only then does below include the operand's
        // height. The node is already owned by e, so it is freed if this throws.
        grow();
        return e;
    }
    case TTokenKind::Minus: {
        next();
        // Takes one factor only, so -a * b is (-a) * b.
        TExprP e(at(new TNegExpr(parseFactor()), t));
        grow();
        return e;
    }
    // A leading plus leaves no node, and its operand is not checked to be a number.
    case TTokenKind::Plus: next(); return parseFactor();
    case TTokenKind::LParen: {
        next();
        TExprP e = parseExpr();
        expect(TTokenKind::RParen);
        return postfix(std::move(e));
    }
    case TTokenKind::LBrack: {
        next();
        auto s = std::make_unique<TSetExpr>();
        at(s.get(), t);
        // Tested again after each comma, so both [] and a trailing comma as in [1, 2,] are
        // accepted.
        while (!is(TTokenKind::RBrack)) {
            TExprP lo = parseExpr();
            TExprP hi;
            if (is(TTokenKind::DotDot)) {
                next();
                hi = parseExpr();
            }
            s->items.push_back({std::move(lo), std::move(hi)});
            if (!is(TTokenKind::Comma))
                break;
            next();
        }
        expect(TTokenKind::RBrack);
        // One level for the whole set: its elements lie side by side, so only the tallest counts,
        // not their number.
        grow();
        return s;
    }
    case TTokenKind::At: {
        next();
        const TToken n = cur();
        const QString name = expectIdent();
        // The lookup ignores case, but the constant keeps the name as written. The value of @Name
        // is that string.
        if (!prog_.routineIndex.count(name.toLower()))
            throw ECompileError{QStringLiteral("Unknown routine '%1'").arg(name), n.line, n.col};
        return TExprP(at(new TConstExpr(TScriptValue(name)), t));
    }
    case TTokenKind::Ident: return parseDesignator(false);
    default: fail(QStringLiteral("Expression expected but '%1' found").arg(describe(t)));
    }
}

} // namespace zeq::script

// The parser: its scope of locals, the token helpers, and the members each part of the language
// defines in its own file. It resolves names while it reads and builds a tree of evaluation
// nodes with slotOf bound, so running does no name look-ups for locals, globals or routines.
#pragma once
#include "platform/script/InterpreterTree.h"

#include <QHash>

namespace zeq::script {

// What the parser knows of a declared type: the bounds of an ordinal type or of a static array.
struct TTypeInfo
{
    enum class Kind : quint8 { Other, Integer, Char, Boolean, StaticArray };
    Kind kind = Kind::Other;
    qint64 low = 0, high = 0;
    TScriptValue zero;
    // What an assignment converts a value to (Integer with the bounds above, Double,
    // Currency, String); Empty: taken as it is.
    TScriptValueKind coerce = TScriptValueKind::Empty;
    // Integers outside low..high refused: the types narrower than Integer, subranges and
    // enumerations. Integer, Cardinal and Int64 widen as variants do.
    bool rangeChecked = false;
    QString name;
    bool ordinal() const { return kind == Kind::Integer || kind == Kind::Char || kind == Kind::Boolean; }
};


// The value an assignment to a variable of type ti stores: v converted (InterpreterTyped.cpp).
void coerceTypedSlow(TScriptValue& v, const TTypeInfo& ti);
inline void coerceTyped(TScriptValue& v, const TTypeInfo& ti)
{
    // the common cases, in loops and calls
    if (ti.coerce == TScriptValueKind::Integer ? !ti.rangeChecked && v.isInt()
                                               : ti.coerce == TScriptValueKind::String && v.isString())
        return;
    coerceTypedSlow(v, ti);
}
// Whether an integer stored in a variable of type ti needs converting or checking.
inline bool checksIntegers(const TTypeInfo& ti)
{
    return ti.coerce != TScriptValueKind::Integer || ti.rangeChecked;
}

struct TLocalScope
{
    TRoutine* routine = nullptr;
    QHash<QString, int> slotOf;     // lower name → slot
    QHash<QString, bool> isRef;
    QHash<QString, TScriptValue> constants;
    QHash<QString, TRoutine*> routines; // nested routines declared here
    QHash<QString, TTypeInfo> types;
    QHash<QString, TTypeInfo> varTypes; // declared types of the locals
};

class TParser
{
public:
    TParser(TScriptEngine& engine, TProgram& program, std::vector<TToken> tokens)
        : engine_(engine), ei_(engine.impl()), prog_(program), t_(std::move(tokens)) {}

    void parseProgram();
    void parseUnitBody();

    std::unique_ptr<TBlockStmt> unitInit_;

private:
    // ------------------------------------------------ tokens
    const TToken& cur() const { return t_[pos_]; }
    const TToken& peek(int k = 1) const { return t_[std::min(pos_ + size_t(k), t_.size() - 1)]; }
    bool is(TTokenKind k) const { return cur().kind == k; }
    void next()
    {
        if (pos_ + 1 < t_.size())
            ++pos_;
    }
    [[noreturn]] void fail(const QString& m) const { throw ECompileError{m, cur().line, cur().col}; }
    static QString describe(const TToken& t)
    {
        if (t.kind == TTokenKind::Ident)
            return t.text;
        if (t.kind == TTokenKind::Str)
            return QStringLiteral("string constant");
        if (t.kind == TTokenKind::Int || t.kind == TTokenKind::Real)
            return QStringLiteral("number");
        return tokenName(t.kind);
    }
    void expect(TTokenKind k)
    {
        if (!is(k))
            fail(QStringLiteral("'%1' expected but '%2' found").arg(tokenName(k), describe(cur())));
        next();
    }
    QString expectIdent()
    {
        if (!is(TTokenKind::Ident))
            fail(QStringLiteral("Identifier expected but '%1' found").arg(describe(cur())));
        QString s = cur().text;
        next();
        return s;
    }
    template <class N>
    N* at(N* n, const TToken& t)
    {
        n->line = t.line;
        n->col = t.col;
        return n;
    }

    struct Depth
    {
        TParser& p;
        explicit Depth(TParser& x) : p(x)
        {
            if (++p.depth_ > kMaxNesting || stackNearlyFull()) {
                --p.depth_;
                p.fail(QStringLiteral("Nesting too deep"));
            }
        }
        ~Depth() { --p.depth_; }
    };

    // The height of the tree a part of an expression builds, bounded so that evaluating and
    // freeing it stays within the stack: each operator, call or member adds a level over
    // the tallest part parsed within.
    struct Height
    {
        TParser& p;
        Height* up;
        int levels = 0;
        int below = 0;
        explicit Height(TParser& x) : p(x), up(x.height_) { p.height_ = this; }
        ~Height()
        {
            p.height_ = up;
            if (up)
                up->below = std::max(up->below, levels + below);
        }
        Height(const Height&) = delete;
        Height& operator=(const Height&) = delete;
    };
    void grow()
    {
        if (height_ && ++height_->levels + height_->below > kMaxExprHeight)
            fail(QStringLiteral("Expression too complex"));
    }

    void prescan();

    // ------------------------------------------------ declarations
    void parseDeclarations(bool global);
    void parseUses();
    void loadUnit(const QString& name, const TToken& at);

public:
    std::vector<std::unique_ptr<TBlockStmt>> unitInits_;

private:
    TScriptValue parseType();
    TTypeInfo parseTypeInfo();
    void parseTypeSection(bool global);
    const TTypeInfo* findType(const QString& lower) const;
    const TTypeInfo* findVarType(const QString& lower, bool& declared) const;
    TExprP typeBound(const TToken& t, const QString& lower);
    qint64 constInt();
    void declareVar(const QString& name, const TToken& t, TScriptValue init, bool global);
    void parseVarSection(bool global);
    void parseConstSection(bool global);
    void parseRoutine();

    // ------------------------------------------------ statements
    void parseStatements(std::vector<TStmtP>& out, std::initializer_list<TTokenKind> enders);
    TStmtP parseStatement();
    static bool sameStorage(const TExpr* a, const TExpr* b);
    const TTypeInfo* assignedType(const TExpr* target, const TToken& t) const;
    bool scopeHas(const QString& lower) const;
    TStmtP parseFor();
    TStmtP parseCase();
    TStmtP parseTry();
    TRoutine* currentOwner();

public:
    TRoutine* mainRoutine();
    std::unique_ptr<TRoutine> main_;

private:
    // ------------------------------------------------ expressions
    TExprP parseExpr();
    TExprP parseConstExpr(); // evaluated while parsing: no locals in reach
    TExprP parseSimple();
    TExprP parseTerm();
    TExprP parseFactor();
    void parseArgs(TArgs& args);
    TExprP parseDesignator(bool statement);
    TExprP postfix(TExprP e);
    template <class CallNode>
    TExprP withArgs(CallNode* node, const TToken& t);
    TExprP resolveStatic(const TToken& t, bool statement);
    TExprP resolveInScope(const TLocalScope& s, int depth, const TToken& t, bool statement);
    static TArgs* argsOf(TExpr* e);
    TExprP resolve(const TToken& t, bool statement);

    TScriptEngine& engine_;
    TScriptEngine::Impl& ei_;
    TProgram& prog_;
    std::vector<TToken> t_;
    size_t pos_ = 0;
    TLocalScope scope_;
    std::vector<TLocalScope> outer_;
    QHash<QString, TTypeInfo> types_;    // global type declarations
    QHash<QString, TTypeInfo> varTypes_; // declared types of the globals
    TTypeInfo lastType_;                 // of the last parseType // scopes of the routines the current one is nested in, outermost first
    bool inRoutine_ = false;
    int loops_ = 0;
    int withs_ = 0;
    int handlers_ = 0;
    int depth_ = 0;
    bool constExpr_ = false;
    Height* height_ = nullptr;
};

} // namespace zeq::script

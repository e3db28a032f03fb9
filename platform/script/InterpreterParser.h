// The parser: its scope of locals, the token helpers, and the members each part of the language
// defines in its own file. It resolves names while it reads and builds a tree of evaluation
// nodes with slotOf bound, so running does no name look-ups for locals, globals or routines.
#pragma once
#include "platform/script/InterpreterTree.h"

#include <QHash>

namespace zeq::script {

struct TLocalScope
{
    TRoutine* routine = nullptr;
    QHash<QString, int> slotOf;     // lower name → slot
    QHash<QString, bool> isRef;
    QHash<QString, TScriptValue> constants;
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
            if (++p.depth_ > kMaxNesting)
                p.fail(QStringLiteral("Nesting too deep"));
        }
        ~Depth() { --p.depth_; }
    };

    void prescan();

    // ------------------------------------------------ declarations
    void parseDeclarations(bool global);
    void parseUses();
    void loadUnit(const QString& name, const TToken& at);

public:
    std::vector<std::unique_ptr<TBlockStmt>> unitInits_;

private:
    TScriptValue parseType();
    qint64 constInt();
    void declareVar(const QString& name, const TToken& t, TScriptValue init, bool global);
    void parseVarSection(bool global);
    void parseConstSection(bool global);
    void parseRoutine();

    // ------------------------------------------------ statements
    void parseStatements(std::vector<TStmtP>& out, std::initializer_list<TTokenKind> enders);
    TStmtP parseStatement();
    static bool sameStorage(const TExpr* a, const TExpr* b);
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
    TExprP parseSimple();
    TExprP parseTerm();
    TExprP parseFactor();
    void parseArgs(TArgs& args);
    TExprP parseDesignator(bool statement);
    TExprP postfix(TExprP e);
    template <class CallNode>
    TExprP withArgs(CallNode* node, const TToken& t);
    TExprP resolveStatic(const TToken& t, bool statement);
    static TArgs* argsOf(TExpr* e);
    TExprP resolve(const TToken& t, bool statement);

    TScriptEngine& engine_;
    TScriptEngine::Impl& ei_;
    TProgram& prog_;
    std::vector<TToken> t_;
    size_t pos_ = 0;
    TLocalScope scope_;
    bool inRoutine_ = false;
    int loops_ = 0;
    int withs_ = 0;
    int handlers_ = 0;
    int depth_ = 0;
};

} // namespace zeq::script

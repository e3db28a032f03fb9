// The parser's program and units, and the declarations: uses, var and const sections, types and
// routines.
#include "platform/script/InterpreterParser.h"

namespace zeq::script {

namespace {

TScriptValue zeroOf(const QString& typeName)
{
    const QString t = typeName.toLower();
    static const QStringList ints = {"integer", "longint", "int64", "word", "byte", "smallint", "cardinal",
                                     "shortint", "longword", "nativeint", "uint64"};
    static const QStringList reals = {"double", "real", "extended", "single", "comp"};
    static const QStringList texts = {"string", "char", "widestring", "ansistring", "unicodestring",
                                      "shortstring", "widechar", "ansichar", "pchar"};
    if (ints.contains(t))
        return TScriptValue(qint64(0));
    if (reals.contains(t))
        return TScriptValue(0.0);
    if (t == "currency")
        return TScriptValue::currency(0);
    if (texts.contains(t))
        return TScriptValue(QString());
    if (t == "boolean" || t == "bytebool" || t == "wordbool" || t == "longbool")
        return TScriptValue(false);
    if (t == "tdatetime" || t == "tdate" || t == "ttime")
        return TScriptValue::dateTime(0);
    return TScriptValue();
}

} // namespace

// ---------------------------------------------------------------- parsing

void TParser::parseProgram()
{
    prescan();
    if (is(TTokenKind::KwProgram)) {
        next();
        expectIdent();
        expect(TTokenKind::Semi);
    }
    if (is(TTokenKind::KwUnit)) {
        parseUnitBody();
        return;
    }
    parseDeclarations(true);
    auto main = std::make_unique<TBlockStmt>();
    main->line = cur().line;
    main->col = cur().col;
    if (is(TTokenKind::KwBegin)) {
        next();
        parseStatements(main->list, {TTokenKind::KwEnd});
        expect(TTokenKind::KwEnd);
        if (is(TTokenKind::Dot))
            next();
        else if (is(TTokenKind::Semi))
            next();
    } else {
        parseStatements(main->list, {TTokenKind::End});
    }
    if (!is(TTokenKind::End))
        fail(QStringLiteral("Unexpected '%1' after the end of the program").arg(describe(cur())));
    for (const auto& r : prog_.routines)
        if (!r->defined)
            throw ECompileError{QStringLiteral("Unsatisfied forward declaration '%1'").arg(r->name),
                                r->line, r->col};
    prog_.main = std::move(main);
}

// A script unit: its declarations join the program (interface and implementation alike).
void TParser::parseUnitBody()
{
    expect(TTokenKind::KwUnit);
    expectIdent();
    while (is(TTokenKind::Dot)) {
        next();
        expectIdent();
    }
    expect(TTokenKind::Semi);
    if (is(TTokenKind::KwInterface))
        next();
    parseDeclarations(true);
    if (is(TTokenKind::KwImplementation)) {
        next();
        parseDeclarations(true);
    }
    auto init = std::make_unique<TBlockStmt>();
    if (is(TTokenKind::KwInitialization) || is(TTokenKind::KwBegin)) {
        next();
        parseStatements(init->list, {TTokenKind::KwEnd, TTokenKind::KwFinalization});
        if (is(TTokenKind::KwFinalization)) {
            next();
            std::vector<TStmtP> ignored;
            parseStatements(ignored, {TTokenKind::KwEnd});
        }
    }
    expect(TTokenKind::KwEnd);
    expect(TTokenKind::Dot);
    unitInit_ = std::move(init);
}

// Routines may be called before their declaration: collect their names first.
void TParser::prescan()
{
    int nest = 0;
    for (size_t i = 0; i + 1 < t_.size(); ++i) {
        const TTokenKind k = t_[i].kind;
        if (k == TTokenKind::KwBegin || k == TTokenKind::KwCase || k == TTokenKind::KwTry
            || k == TTokenKind::KwRecord)
            ++nest;
        else if (k == TTokenKind::KwEnd && nest > 0)
            --nest;
        else if ((k == TTokenKind::KwProcedure || k == TTokenKind::KwFunction) && nest == 0
                 && t_[i + 1].kind == TTokenKind::Ident) {
            const QString lower = t_[i + 1].text.toLower();
            if (prog_.routineIndex.count(lower))
                continue;
            auto r = std::make_unique<TRoutine>();
            r->name = t_[i + 1].text;
            r->line = t_[i].line;
            r->col = t_[i].col;
            r->isFunction = k == TTokenKind::KwFunction;
            prog_.routineIndex[lower] = r.get();
            prog_.routines.push_back(std::move(r));
        }
    }
}

void TParser::parseDeclarations(bool global)
{
    for (;;) {
        if (is(TTokenKind::KwUses)) {
            if (!global)
                fail(QStringLiteral("'uses' is only allowed at the start of a script"));
            parseUses();
        } else if (is(TTokenKind::KwVar)) {
            next();
            parseVarSection(global);
        } else if (is(TTokenKind::KwConst)) {
            next();
            parseConstSection(global);
        } else if (is(TTokenKind::KwProcedure) || is(TTokenKind::KwFunction)) {
            if (!global)
                fail(QStringLiteral("Nested routines are not supported"));
            parseRoutine();
        } else if (is(TTokenKind::KwType) || is(TTokenKind::KwLabel) || is(TTokenKind::KwClass)
                   || is(TTokenKind::KwRecord)) {
            fail(QStringLiteral("'%1' declarations are not supported").arg(tokenName(cur().kind)));
        } else {
            return;
        }
    }
}

void TParser::parseUses()
{
    next();
    for (;;) {
        const TToken t = cur();
        QString name = expectIdent();
        while (is(TTokenKind::Dot)) {
            next();
            name += u'.' + expectIdent();
        }
        if (!engine_.AddLibrary(name, true))
            loadUnit(name, t);
        if (!is(TTokenKind::Comma))
            break;
        next();
    }
    expect(TTokenKind::Semi);
}

void TParser::loadUnit(const QString& name, const TToken& at)
{
    std::optional<QString> src;
    if (ei_.unitResolver)
        src = ei_.unitResolver(name);
    if (!src)
        throw ECompileError{QStringLiteral("Unit '%1' not found").arg(name), at.line, at.col};
    if (ei_.loadingUnits.contains(name, Qt::CaseInsensitive))
        throw ECompileError{QStringLiteral("Circular unit reference to '%1'").arg(name), at.line, at.col};
    ei_.loadingUnits << name;
    struct Pop { QStringList& l; ~Pop() { l.removeLast(); } } pop{ei_.loadingUnits};
    std::vector<TToken> toks;
    try {
        toks = tokenize(*src);
    } catch (ECompileError& e) {
        e.message = QStringLiteral("%1 (in unit %2 at %3:%4)").arg(e.message, name).arg(e.line).arg(e.col);
        e.line = at.line;
        e.col = at.col;
        throw;
    }
    TParser sub(engine_, prog_, std::move(toks));
    try {
        sub.prescan();
        sub.parseUnitBody();
    } catch (ECompileError& e) {
        e.message = QStringLiteral("%1 (in unit %2 at %3:%4)").arg(e.message, name).arg(e.line).arg(e.col);
        e.line = at.line;
        e.col = at.col;
        throw;
    }
    if (sub.unitInit_ && !sub.unitInit_->list.empty())
        unitInits_.push_back(std::move(sub.unitInit_));
}

// `array[a..b, c..d] of T` or a type name; returns the zero value.
TScriptValue TParser::parseType()
{
    if (is(TTokenKind::KwArray)) {
        next();
        std::vector<std::pair<qint64, qint64>> dims;
        if (is(TTokenKind::LBrack)) {
            next();
            for (;;) {
                const qint64 lo = constInt();
                expect(TTokenKind::DotDot);
                const qint64 hi = constInt();
                if (hi < lo || hi - lo > 1000000)
                    fail(QStringLiteral("Invalid array bounds"));
                dims.push_back({lo, hi});
                if (!is(TTokenKind::Comma))
                    break;
                next();
            }
            expect(TTokenKind::RBrack);
        }
        expect(TTokenKind::KwOf);
        const TScriptValue elem = parseType();
        if (dims.empty())
            return TScriptValue::array({});
        TScriptValue v = elem;
        for (auto it = dims.rbegin(); it != dims.rend(); ++it)
            v = TScriptValue::array(std::vector<TScriptValue>(size_t(it->second - it->first + 1), v),
                                    int(it->first));
        return v;
    }
    if (is(TTokenKind::KwSet)) {
        next();
        expect(TTokenKind::KwOf);
        parseType();
        return TScriptValue::array({});
    }
    const QString name = expectIdent();
    while (is(TTokenKind::Dot)) {
        next();
        expectIdent();
    }
    return zeroOf(name);
}

qint64 TParser::constInt()
{
    TScriptFrame f;
    f.engine = &engine_;
    TExprP e = parseExpr();
    try {
        return e->eval(f).toInt();
    } catch (const Exception& ex) {
        fail(QStringLiteral("Constant expression expected: %1").arg(ex.Message()));
    }
}

void TParser::declareVar(const QString& name, const TToken& t, TScriptValue init, bool global)
{
    const QString lower = name.toLower();
    if (global) {
        if (prog_.globalIndex.count(lower) || prog_.constants.count(lower))
            throw ECompileError{QStringLiteral("Identifier redeclared: '%1'").arg(name), t.line, t.col};
        prog_.globalIndex[lower] = int(prog_.globals.size());
        prog_.globals.push_back(std::move(init));
    } else {
        if (scope_.slotOf.contains(lower) || scope_.constants.contains(lower))
            throw ECompileError{QStringLiteral("Identifier redeclared: '%1'").arg(name), t.line, t.col};
        const int slot = scope_.routine->nlocals++;
        scope_.slotOf.insert(lower, slot);
        scope_.routine->localInit.push_back({slot, std::move(init)});
    }
}

void TParser::parseVarSection(bool global)
{
    while (is(TTokenKind::Ident)) {
        std::vector<TToken> names;
        names.push_back(cur());
        next();
        while (is(TTokenKind::Comma)) {
            next();
            names.push_back(cur());
            expectIdent();
        }
        TScriptValue init;
        if (is(TTokenKind::Colon)) {
            next();
            init = parseType();
        }
        if (is(TTokenKind::Eq)) {
            next();
            TScriptFrame f;
            f.engine = &engine_;
            TExprP e = parseExpr();
            init = e->eval(f);
        }
        expect(TTokenKind::Semi);
        for (const auto& n : names)
            declareVar(n.text, n, init, global);
    }
}

void TParser::parseConstSection(bool global)
{
    while (is(TTokenKind::Ident)) {
        const TToken t = cur();
        next();
        if (is(TTokenKind::Colon)) {
            next();
            parseType();
        }
        expect(TTokenKind::Eq);
        TExprP e = parseExpr();
        TScriptFrame f;
        f.engine = &engine_;
        TScriptValue v;
        try {
            v = e->eval(f);
        } catch (const Exception& ex) {
            throw ECompileError{QStringLiteral("Constant expression expected: %1").arg(ex.Message()), t.line, t.col};
        }
        expect(TTokenKind::Semi);
        const QString lower = t.text.toLower();
        if (global) {
            if (prog_.globalIndex.count(lower) || prog_.constants.count(lower))
                throw ECompileError{QStringLiteral("Identifier redeclared: '%1'").arg(t.text), t.line, t.col};
            prog_.constants[lower] = v;
        } else {
            scope_.constants.insert(lower, v);
        }
    }
}

void TParser::parseRoutine()
{
    const bool isFunc = is(TTokenKind::KwFunction);
    const TToken start = cur();
    next();
    const TToken nameTok = cur();
    const QString name = expectIdent();
    TRoutine* r = prog_.routineIndex.at(name.toLower());
    const bool redefining = r->defined || r->body;
    std::vector<TParam> params;
    TLocalScope scope;
    scope.routine = r;
    int np = 0;
    QHash<QString, int> slotOf;
    QHash<QString, bool> refs;
    if (is(TTokenKind::LParen)) {
        next();
        while (!is(TTokenKind::RParen)) {
            bool byRef = false;
            if (is(TTokenKind::KwVar) || is(TTokenKind::KwOut)) {
                byRef = true;
                next();
            } else if (is(TTokenKind::KwConst)) {
                next();
            }
            std::vector<QString> names{expectIdent()};
            while (is(TTokenKind::Comma)) {
                next();
                names.push_back(expectIdent());
            }
            if (is(TTokenKind::Colon)) {
                next();
                parseType();
            }
            bool hasDefault = false;
            TScriptValue def;
            if (is(TTokenKind::Eq)) {
                next();
                TScriptFrame f;
                f.engine = &engine_;
                TExprP e = parseExpr();
                def = e->eval(f);
                hasDefault = true;
            }
            for (const auto& n : names) {
                if (slotOf.contains(n.toLower()))
                    fail(QStringLiteral("Identifier redeclared: '%1'").arg(n));
                slotOf.insert(n.toLower(), np++);
                refs.insert(n.toLower(), byRef);
                params.push_back(TParam{n, byRef, hasDefault, def});
            }
            if (!hasDefault && !params.empty()) {
                for (size_t i = 0; i + names.size() < params.size(); ++i)
                    if (params[i].hasDefault)
                        fail(QStringLiteral("Default parameter values must come last"));
            }
            if (is(TTokenKind::Semi))
                next();
            else if (!is(TTokenKind::RParen))
                fail(QStringLiteral("')' expected but '%1' found").arg(describe(cur())));
        }
        next();
    }
    if (isFunc && is(TTokenKind::Colon)) {
        next();
        parseType();
    }
    expect(TTokenKind::Semi);
    if (is(TTokenKind::Ident) && cur().text.compare(QLatin1String("forward"), Qt::CaseInsensitive) == 0) {
        next();
        expect(TTokenKind::Semi);
        r->params = std::move(params);
        return;
    }
    if (is(TTokenKind::KwExternal))
        fail(QStringLiteral("External routines are not supported"));
    if (redefining)
        throw ECompileError{QStringLiteral("Identifier redeclared: '%1'").arg(name), nameTok.line, nameTok.col};
    r->params = std::move(params);
    r->isFunction = isFunc;
    r->line = start.line;
    r->col = start.col;
    r->nlocals = np;
    scope.slotOf = slotOf;
    scope.isRef = refs;
    if (isFunc) {
        r->resultSlot = r->nlocals++;
        scope.slotOf.insert(QStringLiteral("result"), r->resultSlot);
    }
    scope_ = std::move(scope);
    inRoutine_ = true;
    r->defined = true;
    parseDeclarations(false);
    auto body = std::make_unique<TBlockStmt>();
    at(body.get(), cur());
    expect(TTokenKind::KwBegin);
    parseStatements(body->list, {TTokenKind::KwEnd});
    expect(TTokenKind::KwEnd);
    expect(TTokenKind::Semi);
    r->body = std::move(body);
    inRoutine_ = false;
    scope_ = TLocalScope{};
}

} // namespace zeq::script

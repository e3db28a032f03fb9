// The parser's program and units, and the declarations: uses, var and const sections, types and
// routines.
#include "platform/script/InterpreterParser.h"

#include <climits>

namespace zeq::script {

namespace {

// The start value for a type name, matched without case. A name in none of the lists, a class for
// example, gets a default TScriptValue rather than an error.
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

// Texts, reals and currencies take what they are assigned converted; ordinal types are in
// builtinOrdinal.
TScriptValueKind coercionOf(const QString& typeName)
{
    // The start value decides the kind, so a name added to zeroOf's lists of reals or texts is
    // coerced as well: Extended starts as 0.0 and gives Double. PChar starts as text but keeps
    // what it is assigned.
    const TScriptValue zero = zeroOf(typeName);
    switch (zero.Kind()) {
    case TScriptValueKind::Double:
    case TScriptValueKind::Currency: return zero.Kind();
    case TScriptValueKind::String:
        return typeName.compare(QLatin1String("pchar"), Qt::CaseInsensitive) == 0 ? TScriptValueKind::Empty
                                                                                 : TScriptValueKind::String;
    default: return TScriptValueKind::Empty;
    }
}

// lower must already be in lower case. The pointer leads into a table built once and unchanged
// afterwards, so it may be kept.
const TTypeInfo* builtinOrdinal(const QString& lower)
{
    using K = TTypeInfo::Kind;
    static const QHash<QString, TTypeInfo> table = [] {
        QHash<QString, TTypeInfo> h;
        auto add = [&](std::initializer_list<const char*> names, K kind, qint64 lo, qint64 hi) {
            TTypeInfo ti;
            ti.kind = kind;
            ti.low = lo;
            ti.high = hi;
            // Checked only for integers whose bounds lie strictly inside the 32-bit range: Byte
            // (0..255) is, while Integer, with INT32_MIN as its low bound, and Cardinal, with
            // UINT32_MAX above INT32_MAX, are not.
            ti.rangeChecked = kind == K::Integer && lo > INT32_MIN && hi < INT32_MAX;
            ti.zero = kind == K::Char ? TScriptValue(QString()) : kind == K::Boolean ? TScriptValue(false)
                                                                                    : TScriptValue(qint64(0));
            for (const char* n : names)
                h.insert(QString::fromLatin1(n), ti);
        };
        add({"integer", "longint"}, K::Integer, INT32_MIN, INT32_MAX);
        add({"int64"}, K::Integer, INT64_MIN, INT64_MAX);
        add({"byte"}, K::Integer, 0, 255);
        add({"shortint"}, K::Integer, -128, 127);
        add({"smallint"}, K::Integer, -32768, 32767);
        add({"word"}, K::Integer, 0, 65535);
        add({"cardinal", "longword"}, K::Integer, 0, UINT32_MAX);
        add({"char", "widechar"}, K::Char, 0, 0xFFFF);
        add({"ansichar"}, K::Char, 0, 0xFF);
        add({"boolean", "bytebool", "wordbool", "longbool"}, K::Boolean, 0, 1);
        return h;
    }();
    auto it = table.constFind(lower);
    return it == table.constEnd() ? nullptr : &it.value();
}

} // namespace

// ---------------------------------------------------------------- parsing

void TParser::parseProgram()
{
    // Must come first: parseRoutine looks up top-level routines in the index that prescan fills.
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
    // A script may leave out begin and end; its statements then run to the end of the text. With
    // them, the final dot or semicolon is optional.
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
    // Tested once everything is read: routines start with defined unset, and parseRoutine sets it
    // on reaching the body, not for a forward header. Units add to the same list, so theirs are
    // tested here too.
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
            // Finalization statements are parsed, so that errors in them are reported, and then
            // dropped; they do not run.
            std::vector<TStmtP> ignored;
            parseStatements(ignored, {TTokenKind::KwEnd});
        }
    }
    expect(TTokenKind::KwEnd);
    expect(TTokenKind::Dot);
    unitInit_ = std::move(init);
}

// Routines may be called before their declaration: collect their names first. Routines
// nested in another are known only inside it, from their declaration on.
void TParser::prescan()
{
    // nest counts open blocks, open the routines around the current token. In `procedure A;
    // procedure B; begin end; begin end;` A is indexed and raises open to 1, B is nested and
    // raises it to 2, and each end that brings nest back to 0 closes one routine.
    int nest = 0;
    int open = 0; // routine headers whose body is still to come or still open
    for (size_t i = 0; i + 1 < t_.size(); ++i) {
        const TTokenKind k = t_[i].kind;
        if (k == TTokenKind::KwBegin || k == TTokenKind::KwCase || k == TTokenKind::KwTry
            || k == TTokenKind::KwRecord)
            ++nest;
        else if (k == TTokenKind::KwEnd && nest > 0) {
            if (--nest == 0 && open > 0)
                --open;
        } else if ((k == TTokenKind::KwProcedure || k == TTokenKind::KwFunction) && nest == 0
                   && t_[i + 1].kind == TTokenKind::Ident) {
            // the header's end, then whether a body follows
            size_t j = i + 2;
            // The parameter list is skipped by matching parentheses, because the semicolons
            // between parameters would otherwise pass for the header's end.
            if (j < t_.size() && t_[j].kind == TTokenKind::LParen) {
                int parens = 0;
                for (; j < t_.size(); ++j) {
                    if (t_[j].kind == TTokenKind::LParen)
                        ++parens;
                    else if (t_[j].kind == TTokenKind::RParen && --parens == 0)
                        break;
                }
                ++j;
            }
            while (j < t_.size() && t_[j].kind != TTokenKind::Semi && t_[j].kind != TTokenKind::End)
                ++j;
            // j stands on the header's semicolon; a following forward or external means that no
            // block will come to close this routine, so it must not count as open.
            const bool body = j + 1 < t_.size() && t_[j + 1].kind != TTokenKind::KwExternal
                           && !(t_[j + 1].kind == TTokenKind::Ident
                                && t_[j + 1].text.compare(QLatin1String("forward"), Qt::CaseInsensitive) == 0);
            const bool nested = open > 0;
            if (body)
                ++open;
            if (nested)
                continue;
            const QString lower = t_[i + 1].text.toLower();
            // A forward header and its later definition share the one TRoutine made for the first
            // of them. The test comes after ++open, as the definition's body has to be counted
            // either way.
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

// Reads sections in any order and number until a token that starts none. With global set, names go
// to the program and types_; otherwise they go to scope_ and the routine being parsed.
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
        } else if (is(TTokenKind::KwType)) {
            next();
            parseTypeSection(global);
        } else if (is(TTokenKind::KwProcedure) || is(TTokenKind::KwFunction)) {
            parseRoutine();
        } else if (is(TTokenKind::KwLabel) || is(TTokenKind::KwClass)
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
        // A library known to the engine wins over a script unit; the resolver is asked when
        // AddLibrary returns false.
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
    // loadingUnits holds the units being parsed right now, outermost first: if A uses B and B uses
    // A, A is still listed when it comes up again.
    if (ei_.loadingUnits.contains(name, Qt::CaseInsensitive))
        throw ECompileError{QStringLiteral("Circular unit reference to '%1'").arg(name), at.line, at.col};
    ei_.loadingUnits << name;
    // Takes the name off again on every way out, a thrown error included.
    struct Pop { QStringList& l; ~Pop() { l.removeLast(); } } pop{ei_.loadingUnits};
    std::vector<TToken> toks;
    try {
        toks = tokenize(*src);
    } catch (ECompileError& e) {
        // The position inside the unit goes into the text before line and col are overwritten with
        // those of the uses clause, which is where the error lies in the importing source. An
        // error at 3:7 of Util ends in "(in unit Util at 3:7)".
        e.message = QStringLiteral("%1 (in unit %2 at %3:%4)").arg(e.message, name).arg(e.line).arg(e.col);
        e.line = at.line;
        e.col = at.col;
        throw;
    }
    // Sharing prog_ puts the unit's routines, variables and constants straight into the program.
    // Type tables belong to each parser, so they are copied in here and merged back below.
    TParser sub(engine_, prog_, std::move(toks));
    sub.types_ = types_;
    sub.varTypes_ = varTypes_;
    try {
        sub.prescan();
        sub.parseUnitBody();
    } catch (ECompileError& e) {
        e.message = QStringLiteral("%1 (in unit %2 at %3:%4)").arg(e.message, name).arg(e.line).arg(e.col);
        e.line = at.line;
        e.col = at.col;
        throw;
    }
    // the unit's types are the program's, as its constants and variables are
    types_.insert(sub.types_);
    varTypes_.insert(sub.varTypes_);
    if (sub.unitInit_ && !sub.unitInit_->list.empty())
        unitInits_.push_back(std::move(sub.unitInit_));
}

// `array[a..b, c..d] of T`, `lo..hi` or a type name; returns the zero value. What is
// known of the type is left in lastType_.
TScriptValue TParser::parseType()
{
    // Element types pass through here as well and set lastType_ on the way; the outermost
    // assignment comes last and is the one that stands. A caller must copy lastType_ before
    // parsing another type.
    lastType_ = parseTypeInfo();
    return lastType_.zero;
}

TTypeInfo TParser::parseTypeInfo()
{
    Depth d(*this);
    TTypeInfo info;
    if (is(TTokenKind::KwArray)) {
        next();
        std::vector<std::pair<qint64, qint64>> dims;
        if (is(TTokenKind::LBrack)) {
            next();
            qint64 items = 1; // of every dimension together: the array is one value
            for (;;) {
                const qint64 lo = constInt();
                expect(TTokenKind::DotDot);
                const qint64 hi = constInt();
                if (hi < lo || lo < INT_MIN || hi - lo >= kMaxValueBytes)
                    fail(QStringLiteral("Invalid array bounds"));
                // `array[1..3, 0..1]` makes 3, then 6. The total is checked after each dimension,
                // before the next one multiplies it.
                items *= hi - lo + 1;
                try {
                    checkArrayLength(items);
                } catch (const Exception& e) {
                    fail(e.Message());
                }
                dims.push_back({lo, hi});
                if (!is(TTokenKind::Comma))
                    break;
                next();
            }
            expect(TTokenKind::RBrack);
        }
        expect(TTokenKind::KwOf);
        const TScriptValue elem = parseType();
        if (dims.empty()) {
            info.zero = TScriptValue::array({});
            return info;
        }
        TScriptValue v = elem;
        // Built from the last dimension to the first: for `array[1..3, 0..1] of Integer` v becomes
        // two zeros indexed from 0, then three copies of that indexed from 1. info keeps the
        // bounds of the first dimension alone.
        for (auto it = dims.rbegin(); it != dims.rend(); ++it)
            v = TScriptValue::array(std::vector<TScriptValue>(size_t(it->second - it->first + 1), v),
                                    int(it->first));
        info.kind = TTypeInfo::Kind::StaticArray;
        info.low = dims.front().first;
        info.high = dims.front().second;
        info.zero = v;
        return info;
    }
    if (is(TTokenKind::KwRecord) || is(TTokenKind::KwClass))
        fail(QStringLiteral("'%1' types are not supported").arg(tokenName(cur().kind)));
    if (is(TTokenKind::KwSet)) {
        next();
        expect(TTokenKind::KwOf);
        // The element type is read and dropped: a set value is an array, empty at the start.
        parseType();
        info.zero = TScriptValue::array({});
        return info;
    }
    // a subrange: constant bounds of one ordinal kind
    if (!is(TTokenKind::Ident) || peek().kind == TTokenKind::DotDot) {
        // Reached by a literal, as in `1..10`, or by a name followed by two dots, as in
        // `Low..High`. Each bound is evaluated at once, in a frame given nothing but an engine,
        // and a failure is reported at the bound's first token.
        auto bound = [&] {
            const TToken at = cur();
            TExprP e = parseConstExpr();
            TScriptFrame f;
            f.engine = &engine_;
            try {
                return e->eval(f);
            } catch (const Exception& ex) {
                throw ECompileError{QStringLiteral("Constant expression expected: %1").arg(ex.Message()), at.line,
                                    at.col};
            }
        };
        const TScriptValue lo = bound();
        expect(TTokenKind::DotDot);
        const TScriptValue hi = bound();
        // Texts of one character make a Char range: `'a'..'z'` gives low 97 and high 122. Mixed
        // bounds, such as `'a'..5`, fall through to the error.
        if (lo.isString() && hi.isString() && lo.rawString().size() == 1 && hi.rawString().size() == 1) {
            info.kind = TTypeInfo::Kind::Char;
            info.low = lo.rawString().at(0).unicode();
            info.high = hi.rawString().at(0).unicode();
            info.zero = TScriptValue(QString());
        } else if (lo.isInt() && hi.isInt()) {
            info.kind = TTypeInfo::Kind::Integer;
            info.low = lo.rawInt();
            info.high = hi.rawInt();
            info.zero = TScriptValue(qint64(0));
        } else {
            fail(QStringLiteral("Ordinal type required"));
        }
        if (info.high < info.low)
            fail(QStringLiteral("Low bound exceeds high bound"));
        info.rangeChecked = true;
        return info;
    }
    const QString name = expectIdent();
    bool dotted = false;
    while (is(TTokenKind::Dot)) {
        next();
        expectIdent();
        dotted = true;
    }
    if (!dotted)
        if (const TTypeInfo* known = findType(name.toLower())) {
            // Copied, since the changes below are for this use of the type and must not reach the
            // shared table.
            info = *known;
            // Enumerations, subranges and the built-in integers get their coercion here, at the
            // point of use; Char and Boolean kinds keep Empty.
            if (info.kind == TTypeInfo::Kind::Integer && info.coerce == TScriptValueKind::Empty)
                info.coerce = TScriptValueKind::Integer;
            // An alias keeps the name it was built from: after `type TAge = Byte` a TAge variable
            // carries the name Byte. An enumeration is stored unnamed and takes the name written
            // at its use.
            if (info.name.isEmpty())
                info.name = name;
            return info;
        }
    // Types outside the ordinal tables end here: Double gets 0.0 and coercion to Double, while an
    // unknown name gets a default value and no coercion instead of an error.
    info.zero = zeroOf(name);
    if (!dotted) {
        info.coerce = coercionOf(name);
        info.name = name;
    }
    return info;
}

// `type` sections: enumerations (their names become constants 0, 1, ...), subranges and
// other names for types.
void TParser::parseTypeSection(bool global)
{
    while (is(TTokenKind::Ident)) {
        const TToken t = cur();
        next();
        expect(TTokenKind::Eq);
        const QString lower = t.text.toLower();
        // Only a clash within the same scope is refused, so a type may hide one of an enclosing
        // routine or a built-in one, which findType searches later.
        if (findType(lower) && (global ? types_.contains(lower) : scope_.types.contains(lower)))
            throw ECompileError{QStringLiteral("Identifier redeclared: '%1'").arg(t.text), t.line, t.col};
        TTypeInfo info;
        if (is(TTokenKind::LParen)) {
            next();
            qint64 ordinal = 0;
            // For `(Red, Green, Blue)` the constants are 0, 1 and 2; ordinal leaves the loop at 3,
            // which makes the high bound 2.
            for (;;) {
                const TToken n = cur();
                const QString name = expectIdent();
                const QString nl = name.toLower();
                const bool taken = global ? prog_.globalIndex.count(nl) || prog_.constants.count(nl)
                                          : scope_.slotOf.contains(nl) || scope_.constants.contains(nl);
                if (taken)
                    throw ECompileError{QStringLiteral("Identifier redeclared: '%1'").arg(name), n.line, n.col};
                if (global)
                    prog_.constants[nl] = TScriptValue(ordinal);
                else
                    scope_.constants.insert(nl, TScriptValue(ordinal));
                ++ordinal;
                if (!is(TTokenKind::Comma))
                    break;
                next();
            }
            expect(TTokenKind::RParen);
            info.kind = TTypeInfo::Kind::Integer;
            info.low = 0;
            info.high = ordinal - 1;
            info.rangeChecked = true;
            info.zero = TScriptValue(qint64(0));
        } else {
            info = parseTypeInfo();
        }
        expect(TTokenKind::Semi);
        // Entered after its definition is read, so in `type Byte = Byte` the right side still
        // means the built-in type.
        if (global)
            types_.insert(lower, info);
        else
            scope_.types.insert(lower, info);
    }
}

// Searches from the inside out: the current scope, the enclosing routines from the nearest, the
// program, then the built-in types. lower must be in lower case, and the pointer is good only
// until the table it leads into changes.
const TTypeInfo* TParser::findType(const QString& lower) const
{
    if (auto it = scope_.types.constFind(lower); it != scope_.types.constEnd())
        return &it.value();
    for (auto s = outer_.rbegin(); s != outer_.rend(); ++s)
        if (auto it = s->types.constFind(lower); it != s->types.constEnd())
            return &it.value();
    if (auto it = types_.constFind(lower); it != types_.constEnd())
        return &it.value();
    return builtinOrdinal(lower);
}

// The declared type of a variable or parameter in reach; declared tells whether the name is one.
const TTypeInfo* TParser::findVarType(const QString& lower, bool& declared) const
{
    // A null result has two meanings, told apart by declared: a variable with no type recorded, or
    // no variable at all.
    declared = true;
    auto inScope = [&](const TLocalScope& s, const TTypeInfo*& out) {
        // The slot table decides, not the type table, so an untyped local still hides a typed
        // variable of the same name further out.
        if (!s.slotOf.contains(lower))
            return false;
        auto it = s.varTypes.constFind(lower);
        out = it == s.varTypes.constEnd() ? nullptr : &it.value();
        return true;
    };
    const TTypeInfo* out = nullptr;
    if ((inRoutine_ || scope_.routine) && inScope(scope_, out))
        return out;
    for (auto s = outer_.rbegin(); s != outer_.rend(); ++s)
        if (inScope(*s, out))
            return out;
    if (prog_.globalIndex.count(lower)) {
        auto it = varTypes_.constFind(lower);
        return it == varTypes_.constEnd() ? nullptr : &it.value();
    }
    declared = false;
    return nullptr;
}

qint64 TParser::constInt()
{
    TScriptFrame f;
    f.engine = &engine_;
    TExprP e = parseConstExpr();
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
        // Slots follow those of the parameters and the result: in `function F(a, b)` these are 0,
        // 1 and 2, and the first local gets 3. localInit lets enter set the value again for each
        // call.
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
        TTypeInfo declaredType;
        if (is(TTokenKind::Colon)) {
            next();
            init = parseType();
            declaredType = lastType_;
        }
        if (is(TTokenKind::Eq)) {
            next();
            TScriptFrame f;
            f.engine = &engine_;
            TExprP e = parseConstExpr();
            // Replaces the type's start value. It is evaluated once, during parsing, and each name
            // of the list gets a copy.
            init = e->eval(f);
        }
        expect(TTokenKind::Semi);
        for (const auto& n : names) {
            declareVar(n.text, n, init, global);
            // Types with neither a kind nor a coercion are left out; findVarType then answers null
            // for a name that is declared.
            if (declaredType.kind != TTypeInfo::Kind::Other || declaredType.coerce != TScriptValueKind::Empty)
                (global ? varTypes_ : scope_.varTypes).insert(n.text.toLower(), declaredType);
        }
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
        // The value is computed during parsing and the name entered after that, so it is not yet
        // in the table while its own expression is read.
        TExprP e = parseConstExpr();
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
    Depth d(*this); // routines nest in routines
    const bool isFunc = is(TTokenKind::KwFunction);
    const TToken start = cur();
    next();
    const TToken nameTok = cur();
    const QString name = expectIdent();
    const bool nested = inRoutine_;
    TRoutine* r = nullptr;
    if (nested) {
        // known from here on in the enclosing routine, and in its own body (recursion)
        TRoutine*& known = scope_.routines[name.toLower()];
        // Finds the entry of an earlier forward header if there is one. known refers into the
        // scope's table, while prog_.routines owns the routine.
        if (!known) {
            auto nr = std::make_unique<TRoutine>();
            nr->name = name;
            nr->parent = scope_.routine;
            nr->line = start.line;
            nr->col = start.col;
            known = nr.get();
            prog_.routines.push_back(std::move(nr));
        }
        r = known;
    } else {
        r = prog_.routineIndex.at(name.toLower());
    }
    // A forward header leaves both unset, so the one definition after it is accepted and a second
    // is refused.
    const bool redefining = r->defined || r->body;
    std::vector<TParam> params;
    TLocalScope scope;
    scope.routine = r;
    int np = 0;
    QHash<QString, int> slotOf;
    QHash<QString, bool> refs;
    QHash<QString, TTypeInfo> paramTypes;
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
            TTypeInfo paramType;
            if (is(TTokenKind::Colon)) {
                next();
                parseType();
                paramType = lastType_;
            }
            bool hasDefault = false;
            TScriptValue def;
            if (is(TTokenKind::Eq)) {
                next();
                TScriptFrame f;
                f.engine = &engine_;
                TExprP e = parseConstExpr();
                def = e->eval(f);
                hasDefault = true;
            }
            for (const auto& n : names) {
                if (slotOf.contains(n.toLower()))
                    fail(QStringLiteral("Identifier redeclared: '%1'").arg(n));
                // Slots count up in the order written, because enter puts argument i into local i.
                slotOf.insert(n.toLower(), np++);
                refs.insert(n.toLower(), byRef);
                if (paramType.ordinal() || paramType.coerce != TScriptValueKind::Empty)
                    paramTypes.insert(n.toLower(), paramType);
                params.push_back(TParam{n, byRef, hasDefault, def, nullptr});
                // callScript converts by-value arguments through this type; a by-reference one
                // stays the caller's variable, so it gets none.
                if (!byRef && paramType.coerce != TScriptValueKind::Empty)
                    params.back().type = std::make_shared<const TTypeInfo>(paramType);
            }
            // A group with no default makes any earlier default an error; the loop's bound leaves
            // out the group's own names. For `(a = 1; b)` only a is looked at, and it fails.
            // checkArity and enter rely on this order.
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
    TTypeInfo resultType;
    if (isFunc && is(TTokenKind::Colon)) {
        next();
        parseType();
        resultType = lastType_;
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
    scope.varTypes = paramTypes;
    if (isFunc) {
        // The result is a local named result, in the slot right after the parameters; enter
        // returns what it holds when the body ends.
        r->resultSlot = r->nlocals++;
        scope.slotOf.insert(QStringLiteral("result"), r->resultSlot);
        if (resultType.coerce != TScriptValueKind::Empty)
            scope.varTypes.insert(QStringLiteral("result"), resultType);
    }
    // The enclosing scope goes onto outer_ before scope_ is replaced, so that lookups in this body
    // still reach it.
    if (nested)
        outer_.push_back(std::move(scope_));
    scope_ = std::move(scope);
    // From here on parseRoutine, called again by parseDeclarations, treats what it finds as
    // nested.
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
    if (nested) {
        // Back in the enclosing routine, whose own body is still to be parsed; inRoutine_ must
        // therefore stay true.
        scope_ = std::move(outer_.back());
        outer_.pop_back();
        return;
    }
    inRoutine_ = false;
    scope_ = TLocalScope{};
}

} // namespace zeq::script

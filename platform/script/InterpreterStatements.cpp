// Statements: their execution nodes, and the parser's statements, loops, case, try and with.
#include "platform/script/InterpreterParser.h"

namespace zeq::script {

// Parses statements into a tree of TStmt nodes and runs them by walking that tree. parseStatement
// picks a node from the first token, recurses for nested statements and leaves terminators for its
// caller. At run time exec returns a TFlow: Break, Continue and Exit are plain return values
// handed upward until a loop or the caller takes them, while errors travel as C++ exceptions.
// Statement lists run through execBlock, which records the position, counts ticks and turns
// foreign exceptions into script ones. Nodes share state through the frame f; the parser tracks
// nesting in loops_, withs_ and scope_.
TFlow execBlock(const std::vector<TStmtP>& list, TScriptFrame& f)
{
    try {
        int& ticks = f.engine->impl().ticks;
        for (const auto& s : list) {
            // The position is stored before the statement runs, so an error thrown inside it is
            // reported at the right place. Nodes do not store it themselves.
            f.line = s->line;
            f.col = s->col;
            // A countdown shared by the whole engine: checkStops is called only once it runs out,
            // which keeps the cost per statement to one decrement.
            if (--ticks <= 0)
                checkStops(f);
            const TFlow fl = s->exec(f);
            if (fl != TFlow::Normal)
                return fl;
        }
    } catch (EScriptException& e) {
        // Each enclosing block the exception crosses makes this call again, because the rethrow
        // passes through their handlers too.
        traceInto(e, f);
        throw;
    } catch (EHaltSignal&) {
        // Needs its own handler ahead of the catch-all, which would turn the halt into a script
        // exception that a script's except block could swallow.
        throw;
    } catch (...) {
        throw toScriptException(f);
    }
    return TFlow::Normal;
}

namespace {

struct TExprStmt : TStmt
{
    TExprP e;
    explicit TExprStmt(TExprP x) : e(std::move(x)) {}
    TFlow exec(TScriptFrame& f) const override
    {
        e->eval(f);
        return TFlow::Normal;
    }
};

struct TAssignStmt : TStmt
{
    TExprP target, value;
    std::unique_ptr<TTypeInfo> typed; // the target's declared type, that the value takes
    TAssignStmt(TExprP t, TExprP v) : target(std::move(t)), value(std::move(v)) {}
    TFlow exec(TScriptFrame& f) const override
    {
        // The value is evaluated before the target's address is taken: a call inside it may run
        // other script code, and no pointer into variable storage should be held across that.
        TScriptValue v = value->eval(f);
        // Converted while still in v, so if the conversion throws, the target keeps its old value.
        if (typed)
            coerceTyped(v, *typed);
        // A null ref means the target has no direct storage and must be written through its own
        // assign.
        if (TScriptValue* p = target->ref(f))
            *p = std::move(v);
        else
            target->assign(f, v);
        return TFlow::Normal;
    }
};

// x := x + e on a local: appends texts in place, adds integers without copies.
struct TSelfAddStmt : TStmt
{
    // The left operand of the sum is not kept, since the parser has already established that it
    // names the same variable as the target.
    TExprP target, addend;
    bool plain = false; // both plain variables
    std::unique_ptr<TTypeInfo> typed; // the target's declared type, its sum checked after
    bool checkInts = false;           // an integer sum too
    TSelfAddStmt(TExprP t, TExprP a) : target(std::move(t)), addend(std::move(a))
    {
        // A constant or a by-reference parameter has no Storage, so x := x + 1 is not plain and
        // takes the peek path in add.
        plain = target->storage != Storage::None && addend->storage != Storage::None;
    }
    void setType(const TTypeInfo& ti)
    {
        typed = std::make_unique<TTypeInfo>(ti);
        // Lets the integer path in exec skip the conversion when the declared type has nothing to
        // check on integers. execOther converts whenever typed is set.
        checkInts = checksIntegers(ti);
    }
    TFlow exec(TScriptFrame& f) const override
    {
        if (plain) {
            TScriptValue& t = *target->direct(f);
            const TScriptValue& a = *addend->direct(f);
            qint64 x;
            // The sum goes to x first, so an overflow leaves the target unchanged for execOther.
            // It also makes x := x + x work when t and a are the same variable: 3 + 3 is complete
            // before 6 is stored.
            if (t.isInt() && a.isInt() && !__builtin_add_overflow(t.rawInt(), a.rawInt(), &x)) {
                t.setInt(x);
                if (checkInts)
                    coerceTyped(t, *typed);
                return TFlow::Normal;
            }
        }
        return execOther(f);
    }
    // Apart, so the integer case above saves no registers it does not use.
    [[gnu::noinline]] TFlow execOther(TScriptFrame& f) const
    {
        TScriptValue* sum = add(f);
        if (typed)
            coerceTyped(*sum, *typed);
        return TFlow::Normal;
    }
    // The sum left in the target; where it is.
    TScriptValue* add(TScriptFrame& f) const
    {
        // Serves addends that can be read in place, such as the constant in x := x + 1. A null
        // peek or an overflow falls through to the general case with nothing changed yet.
        if (const TScriptValue* pa = addend->peek(f); pa && pa->isInt()) {
            // Not tested for null: sameStorage accepts only locals, globals and by-reference
            // parameters, and all three return an address from ref.
            TScriptValue* p = target->ref(f);
            qint64 x;
            if (p->isInt() && !__builtin_add_overflow(p->rawInt(), pa->rawInt(), &x)) {
                p->setInt(x);
                return p;
            }
        }
        // Evaluated before ref is called, so no script code runs while p is held.
        TScriptValue a = addend->eval(f);
        TScriptValue* p = target->ref(f);
        if (p->isString() && a.isString()) {
            // The combined length is checked in 64 bits before the append, so a check that throws
            // leaves the target as it was.
            checkStringLength(qint64(p->rawString().size()) + a.rawString().size());
            p->rawString().append(a.rawString());
        } else if (p->isInt() && a.isInt()) {
            qint64 x;
            // An integer sum that does not fit is left to opAdd, which chooses the result.
            if (!__builtin_add_overflow(p->rawInt(), a.rawInt(), &x))
                *p = TScriptValue(x);
            else
                *p = opAdd(*p, a);
        } else {
            *p = opAdd(*p, a);
        }
        return p;
    }
};

struct TIfStmt : TStmt
{
    TExprP cond;
    TStmtP then, otherwise;
    TFlow exec(TScriptFrame& f) const override
    {
        const TScriptValue c = cond->eval(f);
        // Looked at between the condition and the branch, so a stop that arises while the
        // condition is evaluated takes effect before either branch starts.
        stopIfAsked(f);
        if (c.Kind() == TScriptValueKind::Boolean ? c.toBool() : c.toBool())
            return then ? then->exec(f) : TFlow::Normal;
        return otherwise ? otherwise->exec(f) : TFlow::Normal;
    }
};

struct TWhileStmt : TStmt
{
    TExprP cond;
    TStmtP body;
    TFlow exec(TScriptFrame& f) const override
    {
        while (cond->eval(f).toBool()) {
            // Counts a tick per pass even when the body is empty. Without it, a loop such as
            // "while true do ;" would never reach a stop check.
            tick(f);
            const TFlow fl = body ? body->exec(f) : TFlow::Normal;
            // Break is used up here and Exit is passed on to end the routine. Continue needs no
            // case, as it goes to the next test just like Normal.
            if (fl == TFlow::Break)
                break;
            if (fl == TFlow::Exit)
                return fl;
        }
        return TFlow::Normal;
    }
};

struct TRepeatStmt : TStmt
{
    std::vector<TStmtP> body;
    TExprP cond;
    TFlow exec(TScriptFrame& f) const override
    {
        for (;;) {
            // execBlock counts one tick per statement, so an empty body would count none without
            // this.
            tick(f);
            const TFlow fl = execBlock(body, f);
            if (fl == TFlow::Break)
                break;
            if (fl == TFlow::Exit)
                return fl;
            // Continue arrives here as well, so the until condition is still tested after it.
            if (cond->eval(f).toBool())
                break;
        }
        return TFlow::Normal;
    }
};

struct TForStmt : TStmt
{
    TExprP var, from, to, step;
    bool down = false;
    TStmtP body;
    TFlow exec(TScriptFrame& f) const override
    {
        // Bounds are evaluated once.
        const qint64 a = from->eval(f).toInt();
        const qint64 b = to->eval(f).toInt();
        const qint64 st = step ? step->eval(f).toInt() : 1;
        // The step is a distance and must be positive in both directions, since downto subtracts
        // it. It is checked before the variable is first written, even if the loop would make no
        // pass.
        if (st <= 0)
            runError(QStringLiteral("Passo inválido no laço for"));
        // The common upward loop by one on a plain variable avoids a virtual lookup per pass. It
        // holds a reference across the body, so the variable's storage must not move while the
        // loop runs.
        if (var->storage != Storage::None && !down && st == 1 && body) {
            TScriptValue& v = *var->direct(f);
            int& ticks = f.engine->impl().ticks;
            for (qint64 i = a; i <= b; ++i) {
                if (--ticks <= 0)
                    checkStops(f);
                // The count lives in i and is copied out on each pass, so a body that changes the
                // variable does not change the number of passes: 1 to 3 still makes three.
                v.setInt(i);
                const TFlow fl = body->exec(f);
                if (fl == TFlow::Break)
                    break;
                if (fl == TFlow::Exit)
                    return fl;
                // When b is the largest integer, i <= b can never turn false and ++i would
                // overflow, so the loop has to end here.
                if (i == INT64_MAX)
                    break;
            }
            return TFlow::Normal;
        }
        // For 5 downto 1 step 2 the variable takes 5, 3 and 1; then i becomes -1, the test i >= 1
        // fails and the variable keeps 1.
        for (qint64 i = a; down ? i >= b : i <= b;) {
            tick(f);
            if (TScriptValue* p = var->ref(f))
                p->setInt(i);
            else
                var->assign(f, TScriptValue(i));
            const TFlow fl = body ? body->exec(f) : TFlow::Normal;
            if (fl == TFlow::Break)
                break;
            if (fl == TFlow::Exit)
                return fl;
            // A next value that does not fit in 64 bits lies beyond any bound, so overflow simply
            // ends the loop.
            if (down ? __builtin_sub_overflow(i, st, &i) : __builtin_add_overflow(i, st, &i))
                break;
        }
        return TFlow::Normal;
    }
};

struct TCaseStmt : TStmt
{
    // A single value leaves hi null; a range such as 3..7 fills both. Labels are ordinary
    // expressions, evaluated in order at run time until one matches.
    struct Label { TExprP lo, hi; };
    struct Branch { std::vector<Label> labels; TStmtP body; };
    TExprP selector;
    std::vector<Branch> branches;
    std::vector<TStmtP> otherwise;
    bool hasElse = false;
    TFlow exec(TScriptFrame& f) const override
    {
        // Evaluated once, however many labels it is compared with.
        const TScriptValue s = selector->eval(f);
        stopIfAsked(f);
        for (const auto& br : branches) {
            for (const auto& l : br.labels) {
                bool hit;
                if (l.hi) {
                    bool n1 = false, n2 = false;
                    // With the range 3..7 and a selector of 5, the first comparison gives >= 0 and
                    // the second <= 0, so it matches. The upper bound is evaluated only if the
                    // lower test passes, and a flag raised by either comparison rules the match
                    // out.
                    hit = compareValues(s, l.lo->eval(f), n1) >= 0 && compareValues(s, l.hi->eval(f), n2) <= 0
                       && !n1 && !n2;
                } else {
                    hit = valuesEqual(s, l.lo->eval(f));
                }
                // The first match wins and nothing falls through, so a later label that overlaps
                // is not tried.
                if (hit)
                    return br.body ? br.body->exec(f) : TFlow::Normal;
            }
        }
        return hasElse ? execBlock(otherwise, f) : TFlow::Normal;
    }
};

struct TTryFinallyStmt : TStmt
{
    std::vector<TStmtP> body, fin;
    TFlow exec(TScriptFrame& f) const override
    {
        TFlow fl;
        try {
            // A Break, Continue or Exit in the body comes back as a value, not an exception, so
            // those paths also run the finally part below.
            fl = execBlock(body, f);
        } catch (EHaltSignal&) {
            // A halt skips the finally part, so no more script code runs once it has been raised.
            throw;
        } catch (...) {
            // Runs inside the C++ handler so that the bare throw below still refers to the body's
            // exception. If the finally part throws, its exception takes over.
            const TFlow ff = execBlock(fin, f);
            if (ff != TFlow::Normal)
                return ff; // a jump out of finally discards the exception
            throw;
        }
        const TFlow ff = execBlock(fin, f);
        // A jump made in the finally part overrides the body's. Otherwise the body's own flow
        // resumes, so an exit there still leaves the routine after fin has run.
        return ff != TFlow::Normal ? ff : fl;
    }
};

// Exceptions being handled, for a bare `raise` inside an except block.
thread_local std::vector<EScriptException*> tlsHandling;

struct TTryExceptStmt : TStmt
{
    struct Handler
    {
        int slot = -1;               // local of E, -1 when unnamed
        std::vector<TScriptValue>* global = nullptr;
        const TClassDesc* cls = nullptr;
        TStmtP body;
    };
    std::vector<TStmtP> body;
    std::vector<Handler> handlers; // `on` handlers
    std::vector<TStmtP> plain;     // bare except block or else part
    bool hasPlain = false;
    int lastExceptionSlot = -1;

    TFlow exec(TScriptFrame& f) const override
    {
        // Holds a copy, so the script's handler runs after the C++ catch block has ended.
        std::optional<EScriptException> caught;
        const int line = f.line, col = f.col;
        try {
            return execBlock(body, f);
        } catch (EScriptException& e) {
            caught.emplace(e);
        } catch (EHaltSignal&) {
            throw;
        } catch (...) {
            caught.emplace(toScriptException(f));
        }
        // The body moved the position. A handler that is a single statement does not pass through
        // execBlock, so its errors are reported at the position restored here.
        f.line = line;
        f.col = col;
        TScriptEngine::Impl& ei = f.engine->impl();
        const TClassDesc* raised = ei.exceptionClass(caught->ClassName());
        tlsHandling.push_back(&*caught);
        // Removes the entry on every way out, including an exception thrown by the handler. It is
        // declared after caught and so destroyed before it, which means the stack never points at
        // a dead exception.
        struct Pop { ~Pop() { tlsHandling.pop_back(); } } pop;
        for (const auto& h : handlers) {
            // Handlers are tried in source order, so one for a base class placed first hides later
            // ones for its descendants.
            if (!raised->InheritsFrom(h.cls))
                continue;
            if (h.slot >= 0)
                f.locals[h.slot] = caught->Object();
            return h.body ? h.body->exec(f) : TFlow::Normal;
        }
        // Serves a bare except block and the else part alike. With neither and no matching
        // handler, the exception goes on outward.
        if (hasPlain)
            return execBlock(plain, f);
        throw *caught;
    }
};

struct TRaiseStmt : TStmt
{
    TExprP e; // null: re-raise
    TFlow exec(TScriptFrame& f) const override;
};

struct TJumpStmt : TStmt
{
    TFlow kind;
    explicit TJumpStmt(TFlow k) : kind(k) {}
    // Does no more than report the jump; the nearest enclosing loop acts on it.
    TFlow exec(TScriptFrame&) const override { return kind; }
};

struct TExitStmt : TStmt
{
    TExprP value;
    int resultSlot = -1;
    TFlow exec(TScriptFrame& f) const override
    {
        // The parser sets resultSlot whenever it sets value, so -1 is never used as an index.
        // Without a value, Result keeps what it holds.
        if (value)
            f.locals[resultSlot] = value->eval(f);
        return TFlow::Exit;
    }
};

struct TWithStmt : TStmt
{
    std::vector<TExprP> objects;
    TStmtP body;
    TFlow exec(TScriptFrame& f) const override
    {
        // Starts as a copy of the enclosing list, so a nested with sees the outer objects too and
        // its additions vanish when it ends.
        std::vector<TScriptValue> local;
        std::vector<TScriptValue>* saved = f.withs;
        if (saved)
            local = *saved;
        // f.withs is still the outer list while these are evaluated, so in "with a, b do" the
        // expression b is not looked up in a.
        for (const auto& o : objects) {
            TScriptValue v = o->eval(f);
            if (!v.isObject() && v.Kind() != TScriptValueKind::ClassRef)
                runError(QStringLiteral("'with' needs an object"));
            if (v.isObject() && !v.identity())
                runError(QStringLiteral("'with' on a nil object"));
            local.push_back(std::move(v));
        }
        f.withs = &local;
        // Puts the outer list back on normal exit and on exceptions. Otherwise f.withs would point
        // at a destroyed local.
        struct Restore { TScriptFrame& f; std::vector<TScriptValue>* s; ~Restore() { f.withs = s; } } restore{f, saved};
        return body ? body->exec(f) : TFlow::Normal;
    }
};

TFlow TRaiseStmt::exec(TScriptFrame& f) const
{
    if (!e) {
        if (tlsHandling.empty())
            runError(QStringLiteral("Re-raising an exception only allowed in exception handler"));
        // The throw copies the exception before unwinding pops the entry, so the pointer is still
        // valid when it is read.
        throw *tlsHandling.back();
    }
    TScriptValue v = e->eval(f);
    QObject* o = v.toObject();
    // qobject_cast gives null both for a null object and for one of another type, so a single test
    // refuses both.
    auto* ex = qobject_cast<TScriptExceptionObject*>(o);
    if (!ex)
        runError(QStringLiteral("raise needs an exception object"));
    // Carries the object for a named handler variable and the class name, by which TTryExceptStmt
    // finds the class to match.
    EScriptException se(v, ex->ClassName(), ex->Message());
    traceInto(se, f);
    throw se;
}

} // namespace

// ---------------------------------------------------------------- parsing

void TParser::parseStatements(std::vector<TStmtP>& out, std::initializer_list<TTokenKind> enders)
{
    // The end of the source also stops the list, so a missing "end" is left for the caller's
    // expect to report. The terminator itself is not consumed.
    auto ending = [&] {
        for (TTokenKind k : enders)
            if (is(k))
                return true;
        return is(TTokenKind::End);
    };
    while (!ending()) {
        if (is(TTokenKind::Semi)) {
            next();
            continue;
        }
        // Null stands for an empty statement. If it came from a stray terminator, nothing was
        // consumed and the semicolon test below fails, so the loop cannot spin.
        if (TStmtP s = parseStatement())
            out.push_back(std::move(s));
        if (ending())
            break;
        if (!is(TTokenKind::Semi))
            fail(QStringLiteral("';' expected but '%1' found").arg(describe(cur())));
        next();
    }
}

TStmtP TParser::parseStatement()
{
    Depth d(*this);
    // Kept from before next() moves on, because nodes take the position of their first token.
    const TToken t = cur();
    switch (t.kind) {
    case TTokenKind::Semi:
    case TTokenKind::KwEnd:
    case TTokenKind::KwElse:
    case TTokenKind::KwUntil:
    case TTokenKind::KwExcept:
    // An empty statement: the token stays for the caller, which is how "if a then else b" gets a
    // null then part.
    case TTokenKind::KwFinally: return nullptr;
    case TTokenKind::KwBegin: {
        next();
        auto b = std::make_unique<TBlockStmt>();
        at(b.get(), t);
        parseStatements(b->list, {TTokenKind::KwEnd});
        expect(TTokenKind::KwEnd);
        return b;
    }
    case TTokenKind::KwIf: {
        next();
        auto s = std::make_unique<TIfStmt>();
        at(s.get(), t);
        s->cond = parseExpr();
        expect(TTokenKind::KwThen);
        s->then = parseStatement();
        // An inner if is parsed first and takes the else, so in "if a then if b then x else y" the
        // else belongs to b.
        if (is(TTokenKind::KwElse)) {
            next();
            s->otherwise = parseStatement();
        }
        return s;
    }
    case TTokenKind::KwWhile: {
        next();
        auto s = std::make_unique<TWhileStmt>();
        at(s.get(), t);
        s->cond = parseExpr();
        expect(TTokenKind::KwDo);
        // Raised only around the body, so break and continue are accepted there and refused
        // outside.
        ++loops_;
        s->body = parseStatement();
        --loops_;
        return s;
    }
    case TTokenKind::KwRepeat: {
        next();
        auto s = std::make_unique<TRepeatStmt>();
        at(s.get(), t);
        ++loops_;
        parseStatements(s->body, {TTokenKind::KwUntil});
        --loops_;
        expect(TTokenKind::KwUntil);
        s->cond = parseExpr();
        return s;
    }
    case TTokenKind::KwFor: return parseFor();
    case TTokenKind::KwCase: return parseCase();
    case TTokenKind::KwTry: return parseTry();
    case TTokenKind::KwRaise: {
        next();
        auto s = std::make_unique<TRaiseStmt>();
        at(s.get(), t);
        // Any token that can close the statement makes this a bare raise. Whether an exception is
        // being handled is tested when it runs.
        if (!is(TTokenKind::Semi) && !is(TTokenKind::KwEnd) && !is(TTokenKind::KwElse) && !is(TTokenKind::KwExcept)
            && !is(TTokenKind::KwFinally) && !is(TTokenKind::KwUntil) && !is(TTokenKind::End))
            s->e = parseExpr();
        return s;
    }
    case TTokenKind::KwWith: {
        next();
        auto s = std::make_unique<TWithStmt>();
        at(s.get(), t);
        s->objects.push_back(parseExpr());
        while (is(TTokenKind::Comma)) {
            next();
            s->objects.push_back(parseExpr());
        }
        expect(TTokenKind::KwDo);
        ++withs_;
        s->body = parseStatement();
        --withs_;
        return s;
    }
    case TTokenKind::KwGoto: fail(QStringLiteral("'goto' is not supported"));
    case TTokenKind::Ident: {
        const QString lower = t.text.toLower();
        // These words are not reserved. A local or constant of that name takes precedence, and
        // inside a with they are left to parseDesignator.
        if (!scopeHas(lower) && !withs_) {
            if (lower == QLatin1String("break") || lower == QLatin1String("continue")) {
                if (!loops_)
                    fail(QStringLiteral("%1 outside a loop").arg(t.text));
                next();
                const TFlow flow = lower == QLatin1String("break") ? TFlow::Break : TFlow::Continue;
                auto s = std::make_unique<TJumpStmt>(flow);
                return TStmtP(at(s.release(), t));
            }
            if (lower == QLatin1String("exit")) {
                next();
                auto s = std::make_unique<TExitStmt>();
                at(s.get(), t);
                if (is(TTokenKind::LParen)) {
                    next();
                    // Empty parentheses mean the same as a plain exit.
                    if (!is(TTokenKind::RParen)) {
                        // A resultSlot below zero marks a routine without a result. inRoutine_ is
                        // tested first because outside a routine scope_.routine may be null.
                        if (!inRoutine_ || scope_.routine->resultSlot < 0)
                            fail(QStringLiteral("Exit with a value outside a function"));
                        s->value = parseExpr();
                        s->resultSlot = scope_.routine->resultSlot;
                    }
                    expect(TTokenKind::RParen);
                }
                return s;
            }
        }
        break;
    }
    default: break;
    }
    // Assignment or call.
    const size_t designatorStart = pos_;
    TExprP target = parseDesignator(true);
    if (is(TTokenKind::Assign)) {
        // The declared type applies only if the target was a single token. In a[1] := 5 the name a
        // is followed by more tokens, and the type of a does not describe the element. This must
        // be worked out before next() moves pos_.
        const TTypeInfo* typed = pos_ == designatorStart + 1 ? assignedType(target.get(), t) : nullptr;
        next();
        TExprP value = parseExpr();
        // Reported at the target's position, although the parser has already read past the value.
        if (!target->isLvalue())
            throw ECompileError{QStringLiteral("Left side cannot be assigned to"), t.line, t.col};
        // x := x + e on a plain local or global
        if (auto* add = dynamic_cast<TAddExpr*>(value.get())) {
            // Only the left operand is compared, because joining texts depends on order: s := 'a'
            // + s must not become an append to s.
            if (sameStorage(target.get(), add->l.get())) {
                auto s = std::make_unique<TSelfAddStmt>(std::move(target), std::move(add->r));
                if (typed)
                    s->setType(*typed);
                return TStmtP(at(s.release(), t));
            }
        }
        auto s = std::make_unique<TAssignStmt>(std::move(target), std::move(value));
        if (typed)
            s->typed = std::make_unique<TTypeInfo>(*typed);
        return TStmtP(at(s.release(), t));
    }
    auto s = std::make_unique<TExprStmt>(std::move(target));
    return TStmtP(at(s.release(), t));
}

// True only when both nodes are of the same kind and share a slot. A local and a by-reference
// parameter with equal slot numbers are different variables.
bool TParser::sameStorage(const TExpr* a, const TExpr* b)
{
    if (auto* x = dynamic_cast<const TLocalExpr*>(a))
        if (auto* y = dynamic_cast<const TLocalExpr*>(b))
            return x->slot == y->slot;
    // Slots are numbered within a store, so two globals match only if the store is the same as
    // well.
    if (auto* x = dynamic_cast<const TGlobalExpr*>(a))
        if (auto* y = dynamic_cast<const TGlobalExpr*>(b))
            return x->slot == y->slot && x->store == y->store;
    if (auto* x = dynamic_cast<const TRefParamExpr*>(a))
        if (auto* y = dynamic_cast<const TRefParamExpr*>(b))
            return x->slot == y->slot;
    return false;
}

// The declared type a plain variable named by t converts what it is assigned to; null when
// it takes values as they are.
const TTypeInfo* TParser::assignedType(const TExpr* target, const TToken& t) const
{
    // Inside a with the name may belong to one of the objects, so no declared type can be relied
    // on.
    if (withs_ || !target->isLvalue())
        return nullptr;
    // In a function Area, the assignment Area := 2 looks up the type of result, unless a local
    // named area exists, which keeps its own type.
    QString lower = t.text.toLower();
    // The function's own name stands for Result.
    if (inRoutine_ && scope_.routine && scope_.routine->resultSlot >= 0 && !scope_.slotOf.contains(lower)
        && scope_.routine->name.compare(t.text, Qt::CaseInsensitive) == 0)
        lower = QStringLiteral("result");
    bool declared = false;
    const TTypeInfo* ti = findVarType(lower, declared);
    return ti && ti->coerce != TScriptValueKind::Empty ? ti : nullptr;
}

// Looks only at the current routine's names, so a global called break does not hide the jump, and
// in the main block the answer is false.
bool TParser::scopeHas(const QString& lower) const
{
    return inRoutine_ && (scope_.slotOf.contains(lower) || scope_.constants.contains(lower));
}

TStmtP TParser::parseFor()
{
    const TToken t = cur();
    next();
    auto s = std::make_unique<TForStmt>();
    at(s.get(), t);
    s->var = parseDesignator(false);
    if (!s->var->isLvalue())
        fail(QStringLiteral("Illegal for-loop variable"));
    expect(TTokenKind::Assign);
    s->from = parseExpr();
    if (is(TTokenKind::KwTo)) {
        next();
    } else if (is(TTokenKind::KwDownto)) {
        next();
        s->down = true;
    } else {
        fail(QStringLiteral("'to' or 'downto' expected but '%1' found").arg(describe(cur())));
    }
    s->to = parseExpr();
    // step is an ordinary identifier that gains its meaning only in this place, so scripts can
    // still use it as a name elsewhere.
    if (is(TTokenKind::Ident) && cur().text.compare(QLatin1String("step"), Qt::CaseInsensitive) == 0) {
        next();
        s->step = parseExpr();
    }
    expect(TTokenKind::KwDo);
    ++loops_;
    s->body = parseStatement();
    --loops_;
    return s;
}

TStmtP TParser::parseCase()
{
    const TToken t = cur();
    next();
    auto s = std::make_unique<TCaseStmt>();
    at(s.get(), t);
    s->selector = parseExpr();
    expect(TTokenKind::KwOf);
    while (!is(TTokenKind::KwElse) && !is(TTokenKind::KwEnd)) {
        TCaseStmt::Branch br;
        // Labels separated by commas share one body, and each may be a value or a range.
        for (;;) {
            TCaseStmt::Label l;
            l.lo = parseExpr();
            if (is(TTokenKind::DotDot)) {
                next();
                l.hi = parseExpr();
            }
            br.labels.push_back(std::move(l));
            if (!is(TTokenKind::Comma))
                break;
            next();
        }
        expect(TTokenKind::Colon);
        br.body = parseStatement();
        s->branches.push_back(std::move(br));
        // The semicolon is optional before else and end. It also decides ownership: in "1: if a
        // then b; else c" it closes the if, so the else belongs to the case.
        if (is(TTokenKind::Semi))
            next();
        else if (!is(TTokenKind::KwElse) && !is(TTokenKind::KwEnd))
            fail(QStringLiteral("';' expected but '%1' found").arg(describe(cur())));
    }
    if (is(TTokenKind::KwElse)) {
        next();
        s->hasElse = true;
        parseStatements(s->otherwise, {TTokenKind::KwEnd});
    }
    expect(TTokenKind::KwEnd);
    return s;
}

TStmtP TParser::parseTry()
{
    const TToken t = cur();
    next();
    // Parsed before the node is created, because only the keyword after it tells try-finally from
    // try-except.
    std::vector<TStmtP> body;
    parseStatements(body, {TTokenKind::KwExcept, TTokenKind::KwFinally});
    if (is(TTokenKind::KwFinally)) {
        next();
        auto s = std::make_unique<TTryFinallyStmt>();
        at(s.get(), t);
        s->body = std::move(body);
        parseStatements(s->fin, {TTokenKind::KwEnd});
        expect(TTokenKind::KwEnd);
        return s;
    }
    expect(TTokenKind::KwExcept);
    auto s = std::make_unique<TTryExceptStmt>();
    at(s.get(), t);
    s->body = std::move(body);
    ++handlers_;
    // on is not reserved either: a block that starts with it holds only handlers and an optional
    // else part, as nothing else is accepted before end.
    if (is(TTokenKind::Ident) && cur().text.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) {
        while (is(TTokenKind::Ident) && cur().text.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) {
            next();
            TTryExceptStmt::Handler h;
            QString varName;
            // May be the variable or the class; only a following colon tells, as in "on E: EError
            // do" against "on EError do".
            QString className = expectIdent();
            if (is(TTokenKind::Colon)) {
                next();
                varName = className;
                className = expectIdent();
            }
            // Resolved while parsing, so at run time cls is never null and an unknown class is
            // reported before the script starts.
            h.cls = engine_.FindClass(className);
            if (!h.cls)
                fail(QStringLiteral("Unknown exception class '%1'").arg(className));
            expect(TTokenKind::KwDo);
            // E is a local of the handler: give it a slot in the routine (or a hidden one in main).
            QString savedLower;
            bool hadSlot = false;
            int savedSlot = -1;
            if (!varName.isEmpty()) {
                TRoutine* owner = currentOwner();
                savedLower = varName.toLower();
                hadSlot = scope_.slotOf.contains(savedLower);
                // Remembers what the name meant outside. If E was slot 2 and the routine has 5
                // locals, the handler's E becomes slot 5, nlocals becomes 6, and E means slot 2
                // again after the body.
                savedSlot = scope_.slotOf.value(savedLower, -1);
                // Each named handler takes a slot of its own, even when two use the same name.
                h.slot = owner->nlocals++;
                scope_.slotOf.insert(savedLower, h.slot);
            }
            h.body = parseStatement();
            if (!varName.isEmpty()) {
                if (hadSlot)
                    scope_.slotOf.insert(savedLower, savedSlot);
                else
                    scope_.slotOf.remove(savedLower);
            }
            s->handlers.push_back(std::move(h));
            if (is(TTokenKind::Semi))
                next();
        }
        if (is(TTokenKind::KwElse)) {
            next();
            s->hasPlain = true;
            parseStatements(s->plain, {TTokenKind::KwEnd});
        }
    } else {
        s->hasPlain = true;
        parseStatements(s->plain, {TTokenKind::KwEnd});
    }
    --handlers_;
    expect(TTokenKind::KwEnd);
    return s;
}

// The main block has locals too (exception variables): it runs as a routine.
TRoutine* TParser::currentOwner()
{
    if (!inRoutine_)
        return mainRoutine();
    return scope_.routine;
}

TRoutine* TParser::mainRoutine()
{
    // Created on first need and then reused, so all handlers in the main block draw their slots
    // from one nlocals count.
    if (!main_) {
        main_ = std::make_unique<TRoutine>();
        main_->name = QStringLiteral("(main)");
    }
    // Only fills an empty scope outside routines, so a routine being parsed is not replaced.
    if (!inRoutine_ && !scope_.routine)
        scope_.routine = main_.get();
    return main_.get();
}

} // namespace zeq::script

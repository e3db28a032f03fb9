// Parser and evaluator: the parser resolves names while it reads and builds a tree of
// evaluation nodes with slotOf bound, so running does no name look-ups for locals,
// globals or routines.
#include "platform/script/Runtime.h"

#include <QHash>
#include <array>
#include <cmath>

namespace zeq::script {

enum class TFlow : quint8 { Normal, Break, Continue, Exit };

struct TNode
{
    int line = 0;
    int col = 0;
    virtual ~TNode() = default;
};

struct TExpr : TNode
{
    // Plain variables, read and written without virtual calls on hot paths.
    enum class Storage : quint8 { None, Local, Global };
    Storage storage = Storage::None;
    int storageSlot = -1;
    std::vector<TScriptValue>* globalStore = nullptr;
    TScriptValue* direct(TScriptFrame& f) const
    {
        return storage == Storage::Local ? &f.locals[storageSlot] : &(*globalStore)[size_t(storageSlot)];
    }

    virtual TScriptValue eval(TScriptFrame& f) const = 0;
    // Direct storage, when the expression names one.
    virtual TScriptValue* ref(TScriptFrame&) const { return nullptr; }
    // The value in place, when it is stored somewhere (locals, constants): no copy.
    virtual const TScriptValue* peek(TScriptFrame&) const { return nullptr; }
    virtual bool isLvalue() const { return false; }
    virtual void assign(TScriptFrame&, const TScriptValue&) const
    {
        throw EScriptError(QStringLiteral("Left side cannot be assigned to"));
    }
};
using TExprP = std::unique_ptr<TExpr>;

struct TStmt : TNode
{
    using Storage = TExpr::Storage;
    virtual TFlow exec(TScriptFrame& f) const = 0;
};
using TStmtP = std::unique_ptr<TStmt>;

struct TParam
{
    QString name;
    bool byRef = false;
    bool hasDefault = false;
    TScriptValue defaultValue;
};

struct TRoutine
{
    QString name;
    std::vector<TParam> params;
    bool isFunction = false;
    bool defined = false;
    int resultSlot = -1;
    int nlocals = 0;
    std::vector<std::pair<int, TScriptValue>> localInit;
    TStmtP body;
    int line = 0;
    int col = 0;
};

TProgram::~TProgram() = default;

namespace {

// Values for one call, constructed only as many as needed; on the stack when few.
class TValueBuf
{
public:
    explicit TValueBuf(int n) : n_(n)
    {
        if (n <= kInline) {
            p_ = reinterpret_cast<TScriptValue*>(raw_);
            for (int i = 0; i < n; ++i)
                new (&p_[i]) TScriptValue();
        } else {
            big_ = std::make_unique<TScriptValue[]>(size_t(n));
            p_ = big_.get();
        }
    }
    ~TValueBuf()
    {
        if (!big_)
            for (int i = 0; i < n_; ++i)
                p_[i].~TScriptValue();
    }
    TValueBuf(const TValueBuf&) = delete;
    TValueBuf& operator=(const TValueBuf&) = delete;
    TScriptValue* data() { return p_; }

private:
    static constexpr int kInline = 8;
    alignas(TScriptValue) unsigned char raw_[kInline * sizeof(TScriptValue)];
    std::unique_ptr<TScriptValue[]> big_;
    TScriptValue* p_;
    int n_;
};

constexpr int kMaxCallDepth = 1000;
constexpr int kMaxNesting = 200;

[[noreturn]] void runError(const QString& m) { throw EScriptError(m); }

// ---------------------------------------------------------------- expressions

struct TConstExpr : TExpr
{
    TScriptValue v;
    explicit TConstExpr(TScriptValue x) : v(std::move(x)) {}
    TScriptValue eval(TScriptFrame&) const override { return v; }
    const TScriptValue* peek(TScriptFrame&) const override { return &v; }
};

struct TLocalExpr : TExpr
{
    int slot;
    explicit TLocalExpr(int s) : slot(s)
    {
        storage = Storage::Local;
        storageSlot = s;
    }
    TScriptValue eval(TScriptFrame& f) const override { return f.locals[slot]; }
    TScriptValue* ref(TScriptFrame& f) const override { return &f.locals[slot]; }
    const TScriptValue* peek(TScriptFrame& f) const override { return &f.locals[slot]; }
    bool isLvalue() const override { return true; }
    void assign(TScriptFrame& f, const TScriptValue& v) const override { f.locals[slot] = v; }
};

struct TRefParamExpr : TExpr
{
    int slot;
    explicit TRefParamExpr(int s) : slot(s) {}
    TScriptValue eval(TScriptFrame& f) const override { return *f.refs[slot]; }
    TScriptValue* ref(TScriptFrame& f) const override { return f.refs[slot]; }
    bool isLvalue() const override { return true; }
    void assign(TScriptFrame& f, const TScriptValue& v) const override { *f.refs[slot] = v; }
};

struct TGlobalExpr : TExpr
{
    std::vector<TScriptValue>* store;
    int slot;
    TGlobalExpr(std::vector<TScriptValue>* s, int i) : store(s), slot(i)
    {
        storage = Storage::Global;
        storageSlot = i;
        globalStore = s;
    }
    TScriptValue eval(TScriptFrame&) const override { return (*store)[slot]; }
    TScriptValue* ref(TScriptFrame&) const override { return &(*store)[slot]; }
    bool isLvalue() const override { return true; }
    void assign(TScriptFrame&, const TScriptValue& v) const override { (*store)[slot] = v; }
};

struct THostObjectExpr : TExpr
{
    int slot;
    explicit THostObjectExpr(int s) : slot(s) {}
    TScriptValue eval(TScriptFrame& f) const override { return f.engine->impl().hostObjects[slot]; }
};

template <TScriptValue (*Op)(const TScriptValue&, const TScriptValue&)>
struct TBinExpr : TExpr
{
    TExprP l, r;
    TBinExpr(TExprP a, TExprP b) : l(std::move(a)), r(std::move(b)) {}
    TScriptValue eval(TScriptFrame& f) const override { return Op(l->eval(f), r->eval(f)); }
};

struct TAddExpr : TExpr
{
    TExprP l, r;
    TAddExpr(TExprP a, TExprP b) : l(std::move(a)), r(std::move(b)) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        const TScriptValue* pa = l->peek(f);
        const TScriptValue* pb = r->peek(f);
        if (pa && pb && pa->isInt() && pb->isInt()) {
            qint64 x;
            if (!__builtin_add_overflow(pa->rawInt(), pb->rawInt(), &x))
                return TScriptValue(x);
        }
        TScriptValue a = pa ? *pa : l->eval(f);
        TScriptValue b = pb ? *pb : r->eval(f);
        if (a.isInt() && b.isInt()) {
            qint64 x;
            if (!__builtin_add_overflow(a.rawInt(), b.rawInt(), &x))
                return TScriptValue(x);
        }
        return opAdd(a, b);
    }
};

enum class TCmp { Eq, Ne, Lt, Le, Gt, Ge };

struct TCompareExpr : TExpr
{
    TCmp op;
    TExprP l, r;
    TCompareExpr(TCmp o, TExprP a, TExprP b) : op(o), l(std::move(a)), r(std::move(b)) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        const TScriptValue a = l->eval(f), b = r->eval(f);
        int c;
        if (a.isInt() && b.isInt()) {
            c = a.rawInt() < b.rawInt() ? -1 : (a.rawInt() > b.rawInt() ? 1 : 0);
        } else {
            bool nulls = false;
            c = compareValues(a, b, nulls);
            if (nulls && !(a.isNull() && b.isNull()))
                return TScriptValue(op == TCmp::Ne);
        }
        switch (op) {
        case TCmp::Eq: return TScriptValue(c == 0);
        case TCmp::Ne: return TScriptValue(c != 0);
        case TCmp::Lt: return TScriptValue(c < 0);
        case TCmp::Le: return TScriptValue(c <= 0);
        case TCmp::Gt: return TScriptValue(c > 0);
        case TCmp::Ge: return TScriptValue(c >= 0);
        }
        return TScriptValue(false);
    }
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
        if (a.Kind() == TScriptValueKind::Boolean) {
            if (isAnd && !a.toBool())
                return TScriptValue(false);
            if (!isAnd && a.toBool())
                return TScriptValue(true);
            TScriptValue b = r->eval(f);
            if (b.Kind() == TScriptValueKind::Boolean)
                return b;
            return isAnd ? opAnd(a, b) : opOr(a, b);
        }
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

struct TInExpr : TExpr
{
    TExprP item, set;
    TInExpr(TExprP a, TExprP b) : item(std::move(a)), set(std::move(b)) {}
    TScriptValue eval(TScriptFrame& f) const override { return TScriptValue(valueIn(item->eval(f), set->eval(f))); }
};

// [a, b..c]: ranges of ordinals and characters are expanded.
struct TSetExpr : TExpr
{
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
            const bool chars = a.isString() && b.isString();
            const qint64 x = chars ? a.toChar().unicode() : a.toInt();
            const qint64 y = chars ? b.toChar().unicode() : b.toInt();
            if (y - x > 65536)
                runError(QStringLiteral("Set range too large"));
            for (qint64 i = x; i <= y; ++i)
                out.push_back(chars ? TScriptValue(QString(QChar(char16_t(i)))) : TScriptValue(i));
        }
        return TScriptValue::array(std::move(out));
    }
};

struct TIndexExpr : TExpr
{
    TExprP base;
    TExprP index;
    TIndexExpr(TExprP b, TExprP i) : base(std::move(b)), index(std::move(i)) {}

    static TScriptValue read(const TScriptValue& b, const TScriptValue& iv)
    {
        if (b.isString() || b.isEmpty()) {
            const qint64 i = iv.toInt();
            const QString& s = b.rawString();
            if (i < 1 || i > s.size())
                runError(QStringLiteral("String index out of range (%1)").arg(i));
            return TScriptValue(QString(s.at(i - 1)));
        }
        if (b.isArray()) {
            const TArrayData& a = b.arrayData();
            const qint64 i = iv.toInt() - a.low;
            if (i < 0 || i >= qint64(a.items.size()))
                runError(QStringLiteral("Array index out of range (%1)").arg(iv.toInt()));
            return a.items[size_t(i)];
        }
        runError(QStringLiteral("Value of type %1 cannot be indexed").arg(b.kindName()));
    }

    static void write(TScriptValue& b, const TScriptValue& iv, const TScriptValue& v)
    {
        if (b.isString() || b.isEmpty()) {
            const qint64 i = iv.toInt();
            QString& s = b.rawString();
            if (i < 1 || i > s.size())
                runError(QStringLiteral("String index out of range (%1)").arg(i));
            s[i - 1] = v.toChar();
            return;
        }
        if (b.isArray()) {
            TArrayData& a = b.mutableArray();
            const qint64 i = iv.toInt() - a.low;
            if (i < 0 || i >= qint64(a.items.size()))
                runError(QStringLiteral("Array index out of range (%1)").arg(iv.toInt()));
            a.items[size_t(i)] = v;
            return;
        }
        runError(QStringLiteral("Value of type %1 cannot be indexed").arg(b.kindName()));
    }

    TScriptValue eval(TScriptFrame& f) const override { return read(base->eval(f), index->eval(f)); }
    bool isLvalue() const override { return base->isLvalue(); }
    TScriptValue* ref(TScriptFrame& f) const override
    {
        TScriptValue* b = base->ref(f);
        if (!b || !b->isArray())
            return nullptr;
        TArrayData& a = b->mutableArray();
        const TScriptValue iv = index->eval(f);
        const qint64 i = iv.toInt() - a.low;
        if (i < 0 || i >= qint64(a.items.size()))
            runError(QStringLiteral("Array index out of range (%1)").arg(iv.toInt()));
        return &a.items[size_t(i)];
    }
    void assign(TScriptFrame& f, const TScriptValue& v) const override
    {
        if (TScriptValue* b = base->ref(f)) {
            write(*b, index->eval(f), v);
            return;
        }
        TScriptValue copy = base->eval(f);
        write(copy, index->eval(f), v);
        base->assign(f, copy);
    }
};

struct TMemberExpr : TExpr
{
    TExprP base;
    QString name, lower;
    mutable TMemberCache cache;
    TMemberExpr(TExprP b, QString n) : base(std::move(b)), name(n), lower(n.toLower()) {}
    TScriptValue eval(TScriptFrame& f) const override { return getMember(f, base->eval(f), name, lower, cache); }
    bool isLvalue() const override { return true; }
    void assign(TScriptFrame& f, const TScriptValue& v) const override
    {
        setMember(f, base->eval(f), name, lower, v, cache);
    }
};

// Arguments evaluated into a buffer; by-reference ones are written back afterwards.
struct TArgs
{
    std::vector<TExprP> list;

    template <class Fn>
    TScriptValue call(TScriptFrame& f, quint64 refMask, Fn&& fn) const
    {
        const int n = int(list.size());
        TValueBuf storage(n);
        TScriptValue* buf = storage.data();
        for (int i = 0; i < n; ++i)
            buf[i] = list[size_t(i)]->eval(f);
        quint64 written = 0;
        TScriptValue r = fn(buf, n, written);
        const quint64 back = refMask & written;
        if (back)
            for (int i = 0; i < n && i < 64; ++i)
                if ((back >> i) & 1 && list[size_t(i)]->isLvalue())
                    list[size_t(i)]->assign(f, buf[i]);
        return r;
    }
};

TScriptValue callScript(TScriptFrame& f, const TRoutine& r, const TArgs& args);

struct TScriptCallExpr : TExpr
{
    const TRoutine* routine;
    TArgs args;
    explicit TScriptCallExpr(const TRoutine* r) : routine(r) {}
    TScriptValue eval(TScriptFrame& f) const override { return callScript(f, *routine, args); }
};

struct TBuiltinCallExpr : TExpr
{
    const TBuiltin* b;
    TArgs args;
    explicit TBuiltinCallExpr(const TBuiltin* x) : b(x) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        if (int(args.list.size()) < b->minArgs || int(args.list.size()) > b->maxArgs)
            runError(QStringLiteral("Wrong number of arguments for '%1'").arg(QLatin1String(b->name)));
        return args.call(f, b->varMask, [&](TScriptValue* a, int n, quint64& written) {
            TBuiltinArgs ba{*f.engine, f, a, n};
            written = b->varMask;
            return b->fn(ba);
        });
    }
};

struct TLibCallExpr : TExpr
{
    const TMethodDesc* m;
    TArgs args;
    explicit TLibCallExpr(const TMethodDesc* x) : m(x) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        return args.call(f, m->varArgMask, [&](TScriptValue* a, int n, quint64& written) {
            return invokeMethod(f, *m, nullptr, nullptr, a, n, written);
        });
    }
};

struct TLibVarExpr : TExpr
{
    const TPropDesc* p;
    explicit TLibVarExpr(const TPropDesc* x) : p(x) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        TCallContext ctx(*f.engine, nullptr, 0, nullptr, nullptr);
        p->getter(ctx);
        return ctx.Result();
    }
    bool isLvalue() const override { return true; }
    void assign(TScriptFrame& f, const TScriptValue& v) const override
    {
        if (!p->setter)
            runError(QStringLiteral("Cannot assign to a read-only property '%1'").arg(p->name));
        TScriptValue arg = v;
        TCallContext ctx(*f.engine, &arg, 1, nullptr, nullptr);
        p->setter(ctx);
    }
};

struct TMethodCallExpr : TExpr
{
    TExprP base;
    QString name, lower;
    TArgs args;
    mutable TMemberCache cache;
    TMethodCallExpr(TExprP b, QString n) : base(std::move(b)), name(n), lower(n.toLower()) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        const TScriptValue self = base->eval(f);
        return args.call(f, ~quint64(0), [&](TScriptValue* a, int n, quint64& written) {
            return callMember(f, self, name, lower, a, n, written, cache);
        });
    }
};

struct TCastExpr : TExpr
{
    const TClassDesc* cls;
    TExprP e;
    TCastExpr(const TClassDesc* c, TExprP x) : cls(c), e(std::move(x)) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        TScriptValue v = e->eval(f);
        QObject* o = v.toObject();
        if (o && cls->MetaObject() && !o->metaObject()->inherits(cls->MetaObject()))
            throw EInvalidCast(QStringLiteral("Invalid class typecast"));
        if (o && !cls->MetaObject()) {
            const TClassDesc* have = f.engine->ClassFor(o->metaObject());
            if (auto* ex = qobject_cast<TScriptExceptionObject*>(o))
                have = f.engine->impl().exceptionClass(ex->ClassName());
            if (!have || !have->InheritsFrom(cls))
                throw EInvalidCast(QStringLiteral("Invalid class typecast"));
        }
        return v;
    }
};

bool objectIs(TScriptEngine& e, QObject* o, const TClassDesc* cls)
{
    if (!o)
        return false;
    if (auto* ex = qobject_cast<TScriptExceptionObject*>(o))
        return e.impl().exceptionClass(ex->ClassName())->InheritsFrom(cls);
    if (cls->MetaObject())
        return o->metaObject()->inherits(cls->MetaObject());
    const TClassDesc* have = e.ClassFor(o->metaObject());
    return have && have->InheritsFrom(cls);
}

struct TIsExpr : TExpr
{
    TExprP e;
    const TClassDesc* cls;
    TIsExpr(TExprP x, const TClassDesc* c) : e(std::move(x)), cls(c) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        const TScriptValue v = e->eval(f);
        return TScriptValue(v.isObject() && objectIs(*f.engine, v.toObject(), cls));
    }
};

// Inside `with`: the with-objects' members come first, innermost first.
struct TWithIdentExpr : TExpr
{
    QString name, lower;
    TExprP fallback; // may be null
    std::unique_ptr<TArgs> args; // call form
    const TArgs* borrowed = nullptr; // the fallback call's arguments
    mutable TMemberCache cache;
    TWithIdentExpr(QString n, TExprP fb) : name(n), lower(n.toLower()), fallback(std::move(fb)) {}

    const TScriptValue* target(TScriptFrame& f) const
    {
        if (f.withs)
            for (auto it = f.withs->rbegin(); it != f.withs->rend(); ++it)
                if (hasMember(*f.engine, *it, lower))
                    return &*it;
        return nullptr;
    }
    TScriptValue eval(TScriptFrame& f) const override
    {
        if (const TScriptValue* t = target(f)) {
            if (const TArgs* a = args ? args.get() : borrowed) {
                const TScriptValue self = *t;
                return a->call(f, ~quint64(0), [&](TScriptValue* a, int n, quint64& written) {
                    return callMember(f, self, name, lower, a, n, written, cache);
                });
            }
            return getMember(f, *t, name, lower, cache);
        }
        if (!fallback)
            runError(QStringLiteral("Unknown identifier '%1'").arg(name));
        return fallback->eval(f);
    }
    bool isLvalue() const override { return true; }
    TScriptValue* ref(TScriptFrame& f) const override { return target(f) || !fallback ? nullptr : fallback->ref(f); }
    void assign(TScriptFrame& f, const TScriptValue& v) const override
    {
        if (const TScriptValue* t = target(f)) {
            setMember(f, *t, name, lower, v, cache);
            return;
        }
        if (!fallback)
            runError(QStringLiteral("Unknown identifier '%1'").arg(name));
        fallback->assign(f, v);
    }
};

// ---------------------------------------------------------------- statements

TFlow execBlock(const std::vector<TStmtP>& list, TScriptFrame& f)
{
    try {
        for (const auto& s : list) {
            f.line = s->line;
            f.col = s->col;
            const TFlow fl = s->exec(f);
            if (fl != TFlow::Normal)
                return fl;
        }
    } catch (EScriptException& e) {
        traceInto(e, f);
        throw;
    } catch (EHaltSignal&) {
        throw;
    } catch (...) {
        throw toScriptException(f);
    }
    return TFlow::Normal;
}

struct TBlockStmt : TStmt
{
    std::vector<TStmtP> list;
    TFlow exec(TScriptFrame& f) const override { return execBlock(list, f); }
};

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
    TAssignStmt(TExprP t, TExprP v) : target(std::move(t)), value(std::move(v)) {}
    TFlow exec(TScriptFrame& f) const override
    {
        TScriptValue v = value->eval(f);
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
    TExprP target, addend;
    bool plain = false; // both plain variables
    TSelfAddStmt(TExprP t, TExprP a) : target(std::move(t)), addend(std::move(a))
    {
        plain = target->storage != Storage::None && addend->storage != Storage::None;
    }
    TFlow exec(TScriptFrame& f) const override
    {
        if (plain) {
            TScriptValue& t = *target->direct(f);
            const TScriptValue& a = *addend->direct(f);
            qint64 x;
            if (t.isInt() && a.isInt() && !__builtin_add_overflow(t.rawInt(), a.rawInt(), &x)) {
                t.setInt(x);
                return TFlow::Normal;
            }
        }
        if (const TScriptValue* pa = addend->peek(f); pa && pa->isInt()) {
            TScriptValue* p = target->ref(f);
            qint64 x;
            if (p->isInt() && !__builtin_add_overflow(p->rawInt(), pa->rawInt(), &x)) {
                p->setInt(x);
                return TFlow::Normal;
            }
        }
        TScriptValue a = addend->eval(f);
        TScriptValue* p = target->ref(f);
        if (p->isString() && a.isString()) {
            p->rawString().append(a.rawString());
        } else if (p->isInt() && a.isInt()) {
            qint64 x;
            if (!__builtin_add_overflow(p->rawInt(), a.rawInt(), &x))
                *p = TScriptValue(x);
            else
                *p = opAdd(*p, a);
        } else {
            *p = opAdd(*p, a);
        }
        return TFlow::Normal;
    }
};

struct TIfStmt : TStmt
{
    TExprP cond;
    TStmtP then, otherwise;
    TFlow exec(TScriptFrame& f) const override
    {
        const TScriptValue c = cond->eval(f);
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
            const TFlow fl = body ? body->exec(f) : TFlow::Normal;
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
            const TFlow fl = execBlock(body, f);
            if (fl == TFlow::Break)
                break;
            if (fl == TFlow::Exit)
                return fl;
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
        if (st <= 0)
            runError(QStringLiteral("Invalid for-loop step"));
        if (var->storage != Storage::None && !down && st == 1 && body) {
            TScriptValue& v = *var->direct(f);
            for (qint64 i = a; i <= b; ++i) {
                v.setInt(i);
                const TFlow fl = body->exec(f);
                if (fl == TFlow::Break)
                    break;
                if (fl == TFlow::Exit)
                    return fl;
                if (i == INT64_MAX)
                    break;
            }
            return TFlow::Normal;
        }
        for (qint64 i = a; down ? i >= b : i <= b;) {
            if (TScriptValue* p = var->ref(f))
                p->setInt(i);
            else
                var->assign(f, TScriptValue(i));
            const TFlow fl = body ? body->exec(f) : TFlow::Normal;
            if (fl == TFlow::Break)
                break;
            if (fl == TFlow::Exit)
                return fl;
            if (down ? __builtin_sub_overflow(i, st, &i) : __builtin_add_overflow(i, st, &i))
                break;
        }
        return TFlow::Normal;
    }
};

struct TCaseStmt : TStmt
{
    struct Label { TExprP lo, hi; };
    struct Branch { std::vector<Label> labels; TStmtP body; };
    TExprP selector;
    std::vector<Branch> branches;
    std::vector<TStmtP> otherwise;
    bool hasElse = false;
    TFlow exec(TScriptFrame& f) const override
    {
        const TScriptValue s = selector->eval(f);
        for (const auto& br : branches) {
            for (const auto& l : br.labels) {
                bool hit;
                if (l.hi) {
                    bool n1 = false, n2 = false;
                    hit = compareValues(s, l.lo->eval(f), n1) >= 0 && compareValues(s, l.hi->eval(f), n2) <= 0
                       && !n1 && !n2;
                } else {
                    hit = valuesEqual(s, l.lo->eval(f));
                }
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
            fl = execBlock(body, f);
        } catch (EHaltSignal&) {
            throw;
        } catch (...) {
            const TFlow ff = execBlock(fin, f);
            if (ff != TFlow::Normal)
                return ff; // a jump out of finally discards the exception
            throw;
        }
        const TFlow ff = execBlock(fin, f);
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
        f.line = line;
        f.col = col;
        TScriptEngine::Impl& ei = f.engine->impl();
        const TClassDesc* raised = ei.exceptionClass(caught->ClassName());
        tlsHandling.push_back(&*caught);
        struct Pop { ~Pop() { tlsHandling.pop_back(); } } pop;
        for (const auto& h : handlers) {
            if (!raised->InheritsFrom(h.cls))
                continue;
            if (h.slot >= 0)
                f.locals[h.slot] = caught->Object();
            return h.body ? h.body->exec(f) : TFlow::Normal;
        }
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
    TFlow exec(TScriptFrame&) const override { return kind; }
};

struct TExitStmt : TStmt
{
    TExprP value;
    int resultSlot = -1;
    TFlow exec(TScriptFrame& f) const override
    {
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
        std::vector<TScriptValue> local;
        std::vector<TScriptValue>* saved = f.withs;
        if (saved)
            local = *saved;
        for (const auto& o : objects) {
            TScriptValue v = o->eval(f);
            if (!v.isObject() && v.Kind() != TScriptValueKind::ClassRef)
                runError(QStringLiteral("'with' needs an object"));
            if (v.isObject() && !v.toObject())
                runError(QStringLiteral("'with' on a nil object"));
            local.push_back(std::move(v));
        }
        f.withs = &local;
        struct Restore { TScriptFrame& f; std::vector<TScriptValue>* s; ~Restore() { f.withs = s; } } restore{f, saved};
        return body ? body->exec(f) : TFlow::Normal;
    }
};

TFlow TRaiseStmt::exec(TScriptFrame& f) const
{
    if (!e) {
        if (tlsHandling.empty())
            runError(QStringLiteral("Re-raising an exception only allowed in exception handler"));
        throw *tlsHandling.back();
    }
    TScriptValue v = e->eval(f);
    QObject* o = v.toObject();
    auto* ex = qobject_cast<TScriptExceptionObject*>(o);
    if (!ex)
        runError(QStringLiteral("raise needs an exception object"));
    EScriptException se(v, ex->ClassName(), ex->Message());
    traceInto(se, f);
    throw se;
}

// ---------------------------------------------------------------- calls

struct TDepthGuard
{
    TScriptEngine::Impl& ei;
    explicit TDepthGuard(TScriptEngine::Impl& e) : ei(e)
    {
        if (++ei.callDepth > kMaxCallDepth) {
            --ei.callDepth;
            runError(QStringLiteral("Stack overflow"));
        }
    }
    ~TDepthGuard() { --ei.callDepth; }
};

// Runs the body in a new frame; fill(locals, refs) binds the arguments given.
struct TNoAfter
{
    void operator()(TScriptValue*) const {}
};

template <class Fill, class After = TNoAfter>
TScriptValue enter(TScriptFrame& caller, TScriptEngine& engine, const TRoutine& r, int n, Fill&& fill,
                   After&& after = After{})
{
    if (!r.body)
        runError(QStringLiteral("Routine '%1' is declared but not defined").arg(r.name));
    TDepthGuard guard(engine.impl());
    TValueBuf storage(r.nlocals);
    TScriptValue* locals = storage.data();
    std::array<TScriptValue*, 8> smallRefs;
    std::vector<TScriptValue*> bigRefs;
    TScriptValue** refs = smallRefs.data();
    const int np = int(r.params.size());
    if (np > 8) {
        bigRefs.resize(size_t(np));
        refs = bigRefs.data();
    }
    fill(locals, refs);
    for (int i = n; i < np; ++i) {
        const TParam& p = r.params[size_t(i)];
        locals[i] = p.defaultValue;
        if (p.byRef)
            refs[i] = &locals[i];
    }
    for (const auto& [slot, v] : r.localInit)
        locals[slot] = v;
    TScriptFrame f;
    f.engine = &engine;
    f.locals = locals;
    f.refs = refs;
    f.caller = &caller;
    f.routine = &r;
    f.line = r.line;
    f.col = r.col;
    r.body->exec(f);
    after(locals);
    return r.resultSlot >= 0 ? std::move(locals[r.resultSlot]) : TScriptValue();
}

void checkArity(const TRoutine& r, int n)
{
    if (n > int(r.params.size()) || (n < int(r.params.size()) && !r.params[size_t(n)].hasDefault))
        runError(QStringLiteral("Wrong number of arguments for '%1'").arg(r.name));
}

TScriptValue callScript(TScriptFrame& f, const TRoutine& r, const TArgs& args)
{
    const int n = int(args.list.size());
    checkArity(r, n);
    // By-reference arguments without direct storage go through a temporary written back.
    quint64 temps = 0;
    TScriptValue result = enter(f, *f.engine, r, n, [&](TScriptValue* locals, TScriptValue** refs) {
        for (int i = 0; i < n; ++i) {
            const TExpr& e = *args.list[size_t(i)];
            if (!r.params[size_t(i)].byRef) {
                locals[i] = e.eval(f);
                continue;
            }
            TScriptValue* p = e.ref(f);
            if (!p) {
                // the slot of a var parameter is otherwise unused: it holds the temporary
                locals[i] = e.eval(f);
                p = &locals[i];
                if (e.isLvalue() && i < 64)
                    temps |= quint64(1) << i;
            }
            refs[i] = p;
        }
    }, [&](TScriptValue* locals) {
        if (temps)
            for (int i = 0; i < n; ++i)
                if ((temps >> i) & 1)
                    args.list[size_t(i)]->assign(f, locals[i]);
    });
    return result;
}

// ---------------------------------------------------------------- parser

struct TLocalScope
{
    TRoutine* routine = nullptr;
    QHash<QString, int> slotOf;     // lower name → slot
    QHash<QString, bool> isRef;
    QHash<QString, TScriptValue> constants;
};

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

class TParser
{
public:
    TParser(TScriptEngine& engine, TProgram& program, std::vector<TToken> tokens)
        : engine_(engine), ei_(engine.impl()), prog_(program), t_(std::move(tokens)) {}

    void parseProgram()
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
    void parseUnitBody()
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

    // Routines may be called before their declaration: collect their names first.
    void prescan()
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

    // ------------------------------------------------ declarations
    void parseDeclarations(bool global)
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

    void parseUses()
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

    void loadUnit(const QString& name, const TToken& at)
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

public:
    std::vector<std::unique_ptr<TBlockStmt>> unitInits_;

private:
    // `array[a..b, c..d] of T` or a type name; returns the zero value.
    TScriptValue parseType()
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

    qint64 constInt()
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

    void declareVar(const QString& name, const TToken& t, TScriptValue init, bool global)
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

    void parseVarSection(bool global)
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

    void parseConstSection(bool global)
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

    void parseRoutine()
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

    // ------------------------------------------------ statements
    void parseStatements(std::vector<TStmtP>& out, std::initializer_list<TTokenKind> enders)
    {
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
            if (TStmtP s = parseStatement())
                out.push_back(std::move(s));
            if (ending())
                break;
            if (!is(TTokenKind::Semi))
                fail(QStringLiteral("';' expected but '%1' found").arg(describe(cur())));
            next();
        }
    }

    TStmtP parseStatement()
    {
        Depth d(*this);
        const TToken t = cur();
        switch (t.kind) {
        case TTokenKind::Semi:
        case TTokenKind::KwEnd:
        case TTokenKind::KwElse:
        case TTokenKind::KwUntil:
        case TTokenKind::KwExcept:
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
                        if (!is(TTokenKind::RParen)) {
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
        TExprP target = parseDesignator(true);
        if (is(TTokenKind::Assign)) {
            next();
            TExprP value = parseExpr();
            if (!target->isLvalue())
                throw ECompileError{QStringLiteral("Left side cannot be assigned to"), t.line, t.col};
            // x := x + e on a plain local or global
            if (auto* add = dynamic_cast<TAddExpr*>(value.get())) {
                if (sameStorage(target.get(), add->l.get())) {
                    auto s = std::make_unique<TSelfAddStmt>(std::move(target), std::move(add->r));
                    return TStmtP(at(s.release(), t));
                }
            }
            auto s = std::make_unique<TAssignStmt>(std::move(target), std::move(value));
            return TStmtP(at(s.release(), t));
        }
        auto s = std::make_unique<TExprStmt>(std::move(target));
        return TStmtP(at(s.release(), t));
    }

    static bool sameStorage(const TExpr* a, const TExpr* b)
    {
        if (auto* x = dynamic_cast<const TLocalExpr*>(a))
            if (auto* y = dynamic_cast<const TLocalExpr*>(b))
                return x->slot == y->slot;
        if (auto* x = dynamic_cast<const TGlobalExpr*>(a))
            if (auto* y = dynamic_cast<const TGlobalExpr*>(b))
                return x->slot == y->slot && x->store == y->store;
        if (auto* x = dynamic_cast<const TRefParamExpr*>(a))
            if (auto* y = dynamic_cast<const TRefParamExpr*>(b))
                return x->slot == y->slot;
        return false;
    }

    bool scopeHas(const QString& lower) const
    {
        return inRoutine_ && (scope_.slotOf.contains(lower) || scope_.constants.contains(lower));
    }

    TStmtP parseFor()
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

    TStmtP parseCase()
    {
        const TToken t = cur();
        next();
        auto s = std::make_unique<TCaseStmt>();
        at(s.get(), t);
        s->selector = parseExpr();
        expect(TTokenKind::KwOf);
        while (!is(TTokenKind::KwElse) && !is(TTokenKind::KwEnd)) {
            TCaseStmt::Branch br;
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

    TStmtP parseTry()
    {
        const TToken t = cur();
        next();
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
        if (is(TTokenKind::Ident) && cur().text.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) {
            while (is(TTokenKind::Ident) && cur().text.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) {
                next();
                TTryExceptStmt::Handler h;
                QString varName;
                QString className = expectIdent();
                if (is(TTokenKind::Colon)) {
                    next();
                    varName = className;
                    className = expectIdent();
                }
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
                    savedSlot = scope_.slotOf.value(savedLower, -1);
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
    TRoutine* currentOwner()
    {
        if (!inRoutine_)
            return mainRoutine();
        return scope_.routine;
    }

public:
    TRoutine* mainRoutine()
    {
        if (!main_) {
            main_ = std::make_unique<TRoutine>();
            main_->name = QStringLiteral("(main)");
        }
        if (!inRoutine_ && !scope_.routine)
            scope_.routine = main_.get();
        return main_.get();
    }
    std::unique_ptr<TRoutine> main_;

private:
    // ------------------------------------------------ expressions
    TExprP parseExpr()
    {
        Depth d(*this);
        const TToken t = cur();
        TExprP l = parseSimple();
        for (;;) {
            const TToken op = cur();
            TCmp c;
            switch (op.kind) {
            case TTokenKind::Eq: c = TCmp::Eq; break;
            case TTokenKind::Ne: c = TCmp::Ne; break;
            case TTokenKind::Lt: c = TCmp::Lt; break;
            case TTokenKind::Le: c = TCmp::Le; break;
            case TTokenKind::Gt: c = TCmp::Gt; break;
            case TTokenKind::Ge: c = TCmp::Ge; break;
            case TTokenKind::KwIn: {
                next();
                TExprP r = parseSimple();
                l = TExprP(at(new TInExpr(std::move(l), std::move(r)), op));
                continue;
            }
            case TTokenKind::KwIs: {
                next();
                const QString cn = expectIdent();
                const TClassDesc* cls = engine_.FindClass(cn);
                if (!cls)
                    fail(QStringLiteral("Unknown class '%1'").arg(cn));
                l = TExprP(at(new TIsExpr(std::move(l), cls), op));
                continue;
            }
            case TTokenKind::KwAs: {
                next();
                const QString cn = expectIdent();
                const TClassDesc* cls = engine_.FindClass(cn);
                if (!cls)
                    fail(QStringLiteral("Unknown class '%1'").arg(cn));
                l = TExprP(at(new TCastExpr(cls, std::move(l)), op));
                continue;
            }
            default: return l;
            }
            next();
            TExprP r = parseSimple();
            l = TExprP(at(new TCompareExpr(c, std::move(l), std::move(r)), op));
        }
        (void)t;
    }

    TExprP parseSimple()
    {
        TExprP l = parseTerm();
        for (;;) {
            const TToken op = cur();
            switch (op.kind) {
            case TTokenKind::Plus: next(); l = TExprP(at(new TAddExpr(std::move(l), parseTerm()), op)); break;
            case TTokenKind::Minus: next(); l = TExprP(at(new TBinExpr<opSub>(std::move(l), parseTerm()), op)); break;
            case TTokenKind::KwOr: next(); l = TExprP(at(new TAndOrExpr(false, std::move(l), parseTerm()), op)); break;
            case TTokenKind::KwXor: next(); l = TExprP(at(new TBinExpr<opXor>(std::move(l), parseTerm()), op)); break;
            default: return l;
            }
        }
    }

    TExprP parseTerm()
    {
        TExprP l = parseFactor();
        for (;;) {
            const TToken op = cur();
            switch (op.kind) {
            case TTokenKind::Star: next(); l = TExprP(at(new TBinExpr<opMul>(std::move(l), parseFactor()), op)); break;
            case TTokenKind::Slash: next(); l = TExprP(at(new TBinExpr<opDivide>(std::move(l), parseFactor()), op)); break;
            case TTokenKind::KwDiv: next(); l = TExprP(at(new TBinExpr<opIntDiv>(std::move(l), parseFactor()), op)); break;
            case TTokenKind::KwMod: next(); l = TExprP(at(new TBinExpr<opMod>(std::move(l), parseFactor()), op)); break;
            case TTokenKind::KwAnd: next(); l = TExprP(at(new TAndOrExpr(true, std::move(l), parseFactor()), op)); break;
            case TTokenKind::KwShl: next(); l = TExprP(at(new TBinExpr<opShl>(std::move(l), parseFactor()), op)); break;
            case TTokenKind::KwShr: next(); l = TExprP(at(new TBinExpr<opShr>(std::move(l), parseFactor()), op)); break;
            case TTokenKind::Caret: next(); l = TExprP(at(new TBinExpr<opPower>(std::move(l), parseFactor()), op)); break;
            default: return l;
            }
        }
    }

    TExprP parseFactor()
    {
        Depth d(*this);
        const TToken t = cur();
        switch (t.kind) {
        case TTokenKind::Int: next(); return TExprP(at(new TConstExpr(TScriptValue(t.ival)), t));
        case TTokenKind::Real: next(); return TExprP(at(new TConstExpr(TScriptValue(t.rval)), t));
        case TTokenKind::Str: next(); return postfix(TExprP(at(new TConstExpr(TScriptValue(t.text)), t)));
        case TTokenKind::KwNil: next(); return TExprP(at(new TConstExpr(TScriptValue::object(nullptr)), t));
        case TTokenKind::KwNot: next(); return TExprP(at(new TNotExpr(parseFactor()), t));
        case TTokenKind::Minus: next(); return TExprP(at(new TNegExpr(parseFactor()), t));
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
            return s;
        }
        case TTokenKind::At: {
            next();
            const TToken n = cur();
            const QString name = expectIdent();
            if (!prog_.routineIndex.count(name.toLower()))
                throw ECompileError{QStringLiteral("Unknown routine '%1'").arg(name), n.line, n.col};
            return TExprP(at(new TConstExpr(TScriptValue(name)), t));
        }
        case TTokenKind::Ident: return parseDesignator(false);
        default: fail(QStringLiteral("Expression expected but '%1' found").arg(describe(t)));
        }
    }

    void parseArgs(TArgs& args)
    {
        expect(TTokenKind::LParen);
        while (!is(TTokenKind::RParen)) {
            args.list.push_back(parseExpr());
            if (!is(TTokenKind::Comma))
                break;
            next();
        }
        expect(TTokenKind::RParen);
    }

    // Identifier with its .member, [index] and (args) tail.
    TExprP parseDesignator(bool statement)
    {
        const TToken t = cur();
        if (!is(TTokenKind::Ident))
            fail(QStringLiteral("Identifier expected but '%1' found").arg(describe(t)));
        next();
        TExprP e = resolve(t, statement);
        return postfix(std::move(e));
    }

    TExprP postfix(TExprP e)
    {
        for (;;) {
            const TToken t = cur();
            if (is(TTokenKind::Dot)) {
                next();
                const TToken n = cur();
                const QString name = expectIdent();
                if (is(TTokenKind::LParen)) {
                    auto m = std::make_unique<TMethodCallExpr>(std::move(e), name);
                    at(m.get(), n);
                    parseArgs(m->args);
                    e = std::move(m);
                } else {
                    e = TExprP(at(new TMemberExpr(std::move(e), name), n));
                }
            } else if (is(TTokenKind::LBrack)) {
                next();
                for (;;) {
                    e = TExprP(at(new TIndexExpr(std::move(e), parseExpr()), t));
                    if (!is(TTokenKind::Comma))
                        break;
                    next();
                }
                expect(TTokenKind::RBrack);
            } else {
                return e;
            }
        }
    }

    template <class CallNode>
    TExprP withArgs(CallNode* node, const TToken& t)
    {
        at(node, t);
        TExprP e(node);
        if (is(TTokenKind::LParen))
            parseArgs(node->args);
        return e;
    }

    TExprP resolveStatic(const TToken& t, bool statement)
    {
        const QString lower = t.text.toLower();
        if (inRoutine_ || scope_.routine) {
            auto it = scope_.slotOf.constFind(lower);
            if (it != scope_.slotOf.constEnd()) {
                if (scope_.isRef.value(lower))
                    return TExprP(at(new TRefParamExpr(it.value()), t));
                return TExprP(at(new TLocalExpr(it.value()), t));
            }
            auto c = scope_.constants.constFind(lower);
            if (c != scope_.constants.constEnd())
                return TExprP(at(new TConstExpr(c.value()), t));
            // Assignment to the function's own name sets Result.
            if (inRoutine_ && statement && scope_.routine->resultSlot >= 0
                && scope_.routine->name.compare(t.text, Qt::CaseInsensitive) == 0 && is(TTokenKind::Assign))
                return TExprP(at(new TLocalExpr(scope_.routine->resultSlot), t));
        }
        if (auto g = prog_.globalIndex.find(lower); g != prog_.globalIndex.end())
            return TExprP(at(new TGlobalExpr(&prog_.globals, g->second), t));
        if (auto c = prog_.constants.find(lower); c != prog_.constants.end())
            return TExprP(at(new TConstExpr(c->second), t));
        if (auto r = prog_.routineIndex.find(lower); r != prog_.routineIndex.end())
            return withArgs(new TScriptCallExpr(r->second), t);
        if (auto h = ei_.hostIndex.find(lower); h != ei_.hostIndex.end())
            return TExprP(at(new THostObjectExpr(h->second), t));
        for (auto it = ei_.libraries.rbegin(); it != ei_.libraries.rend(); ++it) {
            const TClassDesc& g = *it->globals;
            if (auto m = g.Methods().find(lower); m != g.Methods().end())
                return withArgs(new TLibCallExpr(&m->second), t);
            if (auto p = g.Props().find(lower); p != g.Props().end())
                return TExprP(at(new TLibVarExpr(&p->second), t));
            if (auto c = g.Constants().find(lower); c != g.Constants().end())
                return TExprP(at(new TConstExpr(c->second), t));
        }
        if (const TClassDesc* cls = engine_.FindClass(t.text)) {
            if (is(TTokenKind::LParen)) {
                next();
                TExprP inner = parseExpr();
                expect(TTokenKind::RParen);
                return TExprP(at(new TCastExpr(cls, std::move(inner)), t));
            }
            return TExprP(at(new TConstExpr(TScriptValue::classRef(cls)), t));
        }
        if (lower == QLatin1String("true") || lower == QLatin1String("false"))
            return TExprP(at(new TConstExpr(TScriptValue(lower == QLatin1String("true"))), t));
        if (const TBuiltin* b = findBuiltin(lower)) {
            TExprP e = withArgs(new TBuiltinCallExpr(b), t);
            const int n = int(static_cast<TBuiltinCallExpr*>(e.get())->args.list.size());
            if (n < b->minArgs || n > b->maxArgs)
                throw ECompileError{QStringLiteral("Wrong number of arguments for '%1'").arg(QLatin1String(b->name)),
                                    t.line, t.col};
            return e;
        }
        return nullptr;
    }

    static TArgs* argsOf(TExpr* e)
    {
        if (auto* c = dynamic_cast<TScriptCallExpr*>(e))
            return &c->args;
        if (auto* c = dynamic_cast<TBuiltinCallExpr*>(e))
            return &c->args;
        if (auto* c = dynamic_cast<TLibCallExpr*>(e))
            return &c->args;
        return nullptr;
    }

    TExprP resolve(const TToken& t, bool statement)
    {
        if (withs_) {
            // Inside `with` the objects' members shadow every other name; which one
            // applies is known only at run time.
            auto w = std::make_unique<TWithIdentExpr>(t.text, nullptr);
            at(w.get(), t);
            const size_t save = pos_;
            w->fallback = resolveStatic(t, statement);
            if (pos_ != save) {
                w->borrowed = argsOf(w->fallback.get());
            } else if (is(TTokenKind::LParen) && !w->fallback) {
                w->args = std::make_unique<TArgs>();
                parseArgs(*w->args);
            }
            return w;
        }
        TExprP e = resolveStatic(t, statement);
        if (!e)
            throw ECompileError{QStringLiteral("Unknown identifier '%1'").arg(t.text), t.line, t.col};
        return e;
    }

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

} // namespace

// ---------------------------------------------------------------- entry points

std::unique_ptr<TProgram> compileProgram(TScriptEngine& engine, const QString& source)
{
    auto prog = std::make_unique<TProgram>();
    TParser p(engine, *prog, tokenize(source));
    p.mainRoutine();
    p.parseProgram();
    // The main block runs as a routine of its own (exception variables are its locals).
    auto main = std::move(p.main_);
    auto block = std::make_unique<TBlockStmt>();
    block->line = prog->main->line;
    block->col = prog->main->col;
    for (auto& u : p.unitInits_)
        block->list.push_back(std::move(u));
    block->list.push_back(std::move(prog->main));
    main->body = std::move(block);
    main->defined = true;
    prog->routineIndex[QStringLiteral(" main")] = main.get();
    prog->routines.push_back(std::move(main));
    return prog;
}

const TRoutine* findRoutine(const TProgram& program, const QString& lowerName)
{
    auto it = program.routineIndex.find(lowerName);
    return it == program.routineIndex.end() || lowerName.startsWith(u' ') ? nullptr : it->second;
}

void runMain(TScriptEngine& engine, TProgram& program)
{
    const TRoutine* main = program.routineIndex.at(QStringLiteral(" main"));
    TScriptFrame root;
    root.engine = &engine;
    enter(root, engine, *main, 0, [](TScriptValue*, TScriptValue**) {});
}

TScriptValue runRoutine(TScriptEngine& engine, TProgram&, const TRoutine& r, std::span<TScriptValue> args,
                        TScriptFrame* caller)
{
    const int n = int(args.size());
    checkArity(r, n);
    TScriptFrame root;
    root.engine = &engine;
    if (caller)
        root = *caller;
    return enter(root, engine, r, n, [&](TScriptValue* locals, TScriptValue** refs) {
        for (int i = 0; i < n; ++i) {
            if (r.params[size_t(i)].byRef)
                refs[i] = &args[size_t(i)];
            else
                locals[i] = args[size_t(i)];
        }
    });
}

void traceInto(EScriptException& e, const TScriptFrame& f)
{
    if (e.traced)
        return;
    e.traced = true;
    e.line = f.line;
    e.col = f.col;
    for (const TScriptFrame* p = &f; p && p->routine; p = p->caller)
        e.callStack << QStringLiteral("%1 (%2:%3)").arg(p->routine->name).arg(p->line).arg(p->col);
}

EScriptException makeScriptException(const QString& className, const QString& message)
{
    auto obj = std::make_shared<TScriptExceptionObject>(className, message);
    return EScriptException(TScriptValue::ownedObject(obj), className, message);
}

EScriptException toScriptException(TScriptFrame& f)
{
    try {
        throw;
    } catch (EScriptException& e) {
        traceInto(e, f);
        return e;
    } catch (const Exception& e) {
        EScriptException se = makeScriptException(e.ClassName(), e.Message());
        traceInto(se, f);
        return se;
    } catch (const std::exception& e) {
        EScriptException se = makeScriptException(QStringLiteral("Exception"), QString::fromUtf8(e.what()));
        traceInto(se, f);
        return se;
    }
}

} // namespace zeq::script

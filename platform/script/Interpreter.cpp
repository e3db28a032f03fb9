// Parser and evaluator: the parser resolves names while it reads and builds a tree of
// evaluation nodes with slotOf bound, so running does no name look-ups for locals,
// globals or routines.
#include "platform/script/Runtime.h"

#include <QHash>
#include <array>
#include <cmath>

namespace zeq::script {

enum class Flow : quint8 { Normal, Break, Continue, Exit };

struct Node
{
    int line = 0;
    int col = 0;
    virtual ~Node() = default;
};

struct Expr : Node
{
    // Plain variables, read and written without virtual calls on hot paths.
    enum class Storage : quint8 { None, Local, Global };
    Storage storage = Storage::None;
    int storageSlot = -1;
    std::vector<Value>* globalStore = nullptr;
    Value* direct(Frame& f) const
    {
        return storage == Storage::Local ? &f.locals[storageSlot] : &(*globalStore)[size_t(storageSlot)];
    }

    virtual Value eval(Frame& f) const = 0;
    // Direct storage, when the expression names one.
    virtual Value* ref(Frame&) const { return nullptr; }
    // The value in place, when it is stored somewhere (locals, constants): no copy.
    virtual const Value* peek(Frame&) const { return nullptr; }
    virtual bool isLvalue() const { return false; }
    virtual void assign(Frame&, const Value&) const
    {
        throw EScriptError(QStringLiteral("Left side cannot be assigned to"));
    }
};
using ExprP = std::unique_ptr<Expr>;

struct Stmt : Node
{
    using Storage = Expr::Storage;
    virtual Flow exec(Frame& f) const = 0;
};
using StmtP = std::unique_ptr<Stmt>;

struct Param
{
    QString name;
    bool byRef = false;
    bool hasDefault = false;
    Value defaultValue;
};

struct Routine
{
    QString name;
    std::vector<Param> params;
    bool isFunction = false;
    bool defined = false;
    int resultSlot = -1;
    int nlocals = 0;
    std::vector<std::pair<int, Value>> localInit;
    StmtP body;
    int line = 0;
    int col = 0;
};

Program::~Program() = default;

namespace {

// Values for one call, constructed only as many as needed; on the stack when few.
class ValueBuf
{
public:
    explicit ValueBuf(int n) : n_(n)
    {
        if (n <= kInline) {
            p_ = reinterpret_cast<Value*>(raw_);
            for (int i = 0; i < n; ++i)
                new (&p_[i]) Value();
        } else {
            big_ = std::make_unique<Value[]>(size_t(n));
            p_ = big_.get();
        }
    }
    ~ValueBuf()
    {
        if (!big_)
            for (int i = 0; i < n_; ++i)
                p_[i].~Value();
    }
    ValueBuf(const ValueBuf&) = delete;
    ValueBuf& operator=(const ValueBuf&) = delete;
    Value* data() { return p_; }

private:
    static constexpr int kInline = 8;
    alignas(Value) unsigned char raw_[kInline * sizeof(Value)];
    std::unique_ptr<Value[]> big_;
    Value* p_;
    int n_;
};

constexpr int kMaxCallDepth = 1000;
constexpr int kMaxNesting = 200;

[[noreturn]] void runError(const QString& m) { throw EScriptError(m); }

// ---------------------------------------------------------------- expressions

struct ConstExpr : Expr
{
    Value v;
    explicit ConstExpr(Value x) : v(std::move(x)) {}
    Value eval(Frame&) const override { return v; }
    const Value* peek(Frame&) const override { return &v; }
};

struct LocalExpr : Expr
{
    int slot;
    explicit LocalExpr(int s) : slot(s)
    {
        storage = Storage::Local;
        storageSlot = s;
    }
    Value eval(Frame& f) const override { return f.locals[slot]; }
    Value* ref(Frame& f) const override { return &f.locals[slot]; }
    const Value* peek(Frame& f) const override { return &f.locals[slot]; }
    bool isLvalue() const override { return true; }
    void assign(Frame& f, const Value& v) const override { f.locals[slot] = v; }
};

struct RefParamExpr : Expr
{
    int slot;
    explicit RefParamExpr(int s) : slot(s) {}
    Value eval(Frame& f) const override { return *f.refs[slot]; }
    Value* ref(Frame& f) const override { return f.refs[slot]; }
    bool isLvalue() const override { return true; }
    void assign(Frame& f, const Value& v) const override { *f.refs[slot] = v; }
};

struct GlobalExpr : Expr
{
    std::vector<Value>* store;
    int slot;
    GlobalExpr(std::vector<Value>* s, int i) : store(s), slot(i)
    {
        storage = Storage::Global;
        storageSlot = i;
        globalStore = s;
    }
    Value eval(Frame&) const override { return (*store)[slot]; }
    Value* ref(Frame&) const override { return &(*store)[slot]; }
    bool isLvalue() const override { return true; }
    void assign(Frame&, const Value& v) const override { (*store)[slot] = v; }
};

struct HostObjectExpr : Expr
{
    int slot;
    explicit HostObjectExpr(int s) : slot(s) {}
    Value eval(Frame& f) const override { return f.engine->impl().hostObjects[slot]; }
};

template <Value (*Op)(const Value&, const Value&)>
struct BinExpr : Expr
{
    ExprP l, r;
    BinExpr(ExprP a, ExprP b) : l(std::move(a)), r(std::move(b)) {}
    Value eval(Frame& f) const override { return Op(l->eval(f), r->eval(f)); }
};

struct AddExpr : Expr
{
    ExprP l, r;
    AddExpr(ExprP a, ExprP b) : l(std::move(a)), r(std::move(b)) {}
    Value eval(Frame& f) const override
    {
        const Value* pa = l->peek(f);
        const Value* pb = r->peek(f);
        if (pa && pb && pa->isInt() && pb->isInt()) {
            qint64 x;
            if (!__builtin_add_overflow(pa->rawInt(), pb->rawInt(), &x))
                return Value(x);
        }
        Value a = pa ? *pa : l->eval(f);
        Value b = pb ? *pb : r->eval(f);
        if (a.isInt() && b.isInt()) {
            qint64 x;
            if (!__builtin_add_overflow(a.rawInt(), b.rawInt(), &x))
                return Value(x);
        }
        return opAdd(a, b);
    }
};

enum class Cmp { Eq, Ne, Lt, Le, Gt, Ge };

struct CompareExpr : Expr
{
    Cmp op;
    ExprP l, r;
    CompareExpr(Cmp o, ExprP a, ExprP b) : op(o), l(std::move(a)), r(std::move(b)) {}
    Value eval(Frame& f) const override
    {
        const Value a = l->eval(f), b = r->eval(f);
        int c;
        if (a.isInt() && b.isInt()) {
            c = a.rawInt() < b.rawInt() ? -1 : (a.rawInt() > b.rawInt() ? 1 : 0);
        } else {
            bool nulls = false;
            c = compareValues(a, b, nulls);
            if (nulls && !(a.isNull() && b.isNull()))
                return Value(op == Cmp::Ne);
        }
        switch (op) {
        case Cmp::Eq: return Value(c == 0);
        case Cmp::Ne: return Value(c != 0);
        case Cmp::Lt: return Value(c < 0);
        case Cmp::Le: return Value(c <= 0);
        case Cmp::Gt: return Value(c > 0);
        case Cmp::Ge: return Value(c >= 0);
        }
        return Value(false);
    }
};

// Boolean and/or short-circuit; on integers they are bitwise.
struct AndOrExpr : Expr
{
    bool isAnd;
    ExprP l, r;
    AndOrExpr(bool a, ExprP x, ExprP y) : isAnd(a), l(std::move(x)), r(std::move(y)) {}
    Value eval(Frame& f) const override
    {
        Value a = l->eval(f);
        if (a.kind() == ValueKind::Boolean) {
            if (isAnd && !a.toBool())
                return Value(false);
            if (!isAnd && a.toBool())
                return Value(true);
            Value b = r->eval(f);
            if (b.kind() == ValueKind::Boolean)
                return b;
            return isAnd ? opAnd(a, b) : opOr(a, b);
        }
        Value b = r->eval(f);
        return isAnd ? opAnd(a, b) : opOr(a, b);
    }
};

struct NotExpr : Expr
{
    ExprP e;
    explicit NotExpr(ExprP x) : e(std::move(x)) {}
    Value eval(Frame& f) const override { return opNot(e->eval(f)); }
};

struct NegExpr : Expr
{
    ExprP e;
    explicit NegExpr(ExprP x) : e(std::move(x)) {}
    Value eval(Frame& f) const override { return opNeg(e->eval(f)); }
};

struct InExpr : Expr
{
    ExprP item, set;
    InExpr(ExprP a, ExprP b) : item(std::move(a)), set(std::move(b)) {}
    Value eval(Frame& f) const override { return Value(valueIn(item->eval(f), set->eval(f))); }
};

// [a, b..c]: ranges of ordinals and characters are expanded.
struct SetExpr : Expr
{
    std::vector<std::pair<ExprP, ExprP>> items;
    Value eval(Frame& f) const override
    {
        std::vector<Value> out;
        for (const auto& [lo, hi] : items) {
            Value a = lo->eval(f);
            if (!hi) {
                out.push_back(std::move(a));
                continue;
            }
            Value b = hi->eval(f);
            const bool chars = a.isString() && b.isString();
            const qint64 x = chars ? a.toChar().unicode() : a.toInt();
            const qint64 y = chars ? b.toChar().unicode() : b.toInt();
            if (y - x > 65536)
                runError(QStringLiteral("Set range too large"));
            for (qint64 i = x; i <= y; ++i)
                out.push_back(chars ? Value(QString(QChar(char16_t(i)))) : Value(i));
        }
        return Value::array(std::move(out));
    }
};

struct IndexExpr : Expr
{
    ExprP base;
    ExprP index;
    IndexExpr(ExprP b, ExprP i) : base(std::move(b)), index(std::move(i)) {}

    static Value read(const Value& b, const Value& iv)
    {
        if (b.isString() || b.isEmpty()) {
            const qint64 i = iv.toInt();
            const QString& s = b.rawString();
            if (i < 1 || i > s.size())
                runError(QStringLiteral("String index out of range (%1)").arg(i));
            return Value(QString(s.at(i - 1)));
        }
        if (b.isArray()) {
            const ArrayData& a = b.arrayData();
            const qint64 i = iv.toInt() - a.low;
            if (i < 0 || i >= qint64(a.items.size()))
                runError(QStringLiteral("Array index out of range (%1)").arg(iv.toInt()));
            return a.items[size_t(i)];
        }
        runError(QStringLiteral("Value of type %1 cannot be indexed").arg(b.kindName()));
    }

    static void write(Value& b, const Value& iv, const Value& v)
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
            ArrayData& a = b.mutableArray();
            const qint64 i = iv.toInt() - a.low;
            if (i < 0 || i >= qint64(a.items.size()))
                runError(QStringLiteral("Array index out of range (%1)").arg(iv.toInt()));
            a.items[size_t(i)] = v;
            return;
        }
        runError(QStringLiteral("Value of type %1 cannot be indexed").arg(b.kindName()));
    }

    Value eval(Frame& f) const override { return read(base->eval(f), index->eval(f)); }
    bool isLvalue() const override { return base->isLvalue(); }
    Value* ref(Frame& f) const override
    {
        Value* b = base->ref(f);
        if (!b || !b->isArray())
            return nullptr;
        ArrayData& a = b->mutableArray();
        const Value iv = index->eval(f);
        const qint64 i = iv.toInt() - a.low;
        if (i < 0 || i >= qint64(a.items.size()))
            runError(QStringLiteral("Array index out of range (%1)").arg(iv.toInt()));
        return &a.items[size_t(i)];
    }
    void assign(Frame& f, const Value& v) const override
    {
        if (Value* b = base->ref(f)) {
            write(*b, index->eval(f), v);
            return;
        }
        Value copy = base->eval(f);
        write(copy, index->eval(f), v);
        base->assign(f, copy);
    }
};

struct MemberExpr : Expr
{
    ExprP base;
    QString name, lower;
    mutable MemberCache cache;
    MemberExpr(ExprP b, QString n) : base(std::move(b)), name(n), lower(n.toLower()) {}
    Value eval(Frame& f) const override { return getMember(f, base->eval(f), name, lower, cache); }
    bool isLvalue() const override { return true; }
    void assign(Frame& f, const Value& v) const override { setMember(f, base->eval(f), name, lower, v, cache); }
};

// Arguments evaluated into a buffer; by-reference ones are written back afterwards.
struct Args
{
    std::vector<ExprP> list;

    template <class Fn>
    Value call(Frame& f, quint64 refMask, Fn&& fn) const
    {
        const int n = int(list.size());
        ValueBuf storage(n);
        Value* buf = storage.data();
        for (int i = 0; i < n; ++i)
            buf[i] = list[size_t(i)]->eval(f);
        quint64 written = 0;
        Value r = fn(buf, n, written);
        const quint64 back = refMask & written;
        if (back)
            for (int i = 0; i < n && i < 64; ++i)
                if ((back >> i) & 1 && list[size_t(i)]->isLvalue())
                    list[size_t(i)]->assign(f, buf[i]);
        return r;
    }
};

Value callScript(Frame& f, const Routine& r, const Args& args);

struct ScriptCallExpr : Expr
{
    const Routine* routine;
    Args args;
    explicit ScriptCallExpr(const Routine* r) : routine(r) {}
    Value eval(Frame& f) const override { return callScript(f, *routine, args); }
};

struct BuiltinCallExpr : Expr
{
    const Builtin* b;
    Args args;
    explicit BuiltinCallExpr(const Builtin* x) : b(x) {}
    Value eval(Frame& f) const override
    {
        if (int(args.list.size()) < b->minArgs || int(args.list.size()) > b->maxArgs)
            runError(QStringLiteral("Wrong number of arguments for '%1'").arg(QLatin1String(b->name)));
        return args.call(f, b->varMask, [&](Value* a, int n, quint64& written) {
            BuiltinArgs ba{*f.engine, f, a, n};
            written = b->varMask;
            return b->fn(ba);
        });
    }
};

struct LibCallExpr : Expr
{
    const MethodDesc* m;
    Args args;
    explicit LibCallExpr(const MethodDesc* x) : m(x) {}
    Value eval(Frame& f) const override
    {
        return args.call(f, m->varArgMask, [&](Value* a, int n, quint64& written) {
            return invokeMethod(f, *m, nullptr, nullptr, a, n, written);
        });
    }
};

struct LibVarExpr : Expr
{
    const PropDesc* p;
    explicit LibVarExpr(const PropDesc* x) : p(x) {}
    Value eval(Frame& f) const override
    {
        CallContext ctx(*f.engine, nullptr, 0, nullptr, nullptr);
        p->getter(ctx);
        return ctx.result();
    }
    bool isLvalue() const override { return true; }
    void assign(Frame& f, const Value& v) const override
    {
        if (!p->setter)
            runError(QStringLiteral("Cannot assign to a read-only property '%1'").arg(p->name));
        Value arg = v;
        CallContext ctx(*f.engine, &arg, 1, nullptr, nullptr);
        p->setter(ctx);
    }
};

struct MethodCallExpr : Expr
{
    ExprP base;
    QString name, lower;
    Args args;
    mutable MemberCache cache;
    MethodCallExpr(ExprP b, QString n) : base(std::move(b)), name(n), lower(n.toLower()) {}
    Value eval(Frame& f) const override
    {
        const Value self = base->eval(f);
        return args.call(f, ~quint64(0), [&](Value* a, int n, quint64& written) {
            return callMember(f, self, name, lower, a, n, written, cache);
        });
    }
};

struct CastExpr : Expr
{
    const ClassDesc* cls;
    ExprP e;
    CastExpr(const ClassDesc* c, ExprP x) : cls(c), e(std::move(x)) {}
    Value eval(Frame& f) const override
    {
        Value v = e->eval(f);
        QObject* o = v.toObject();
        if (o && cls->metaObject() && !o->metaObject()->inherits(cls->metaObject()))
            throw EInvalidCast(QStringLiteral("Invalid class typecast"));
        if (o && !cls->metaObject()) {
            const ClassDesc* have = f.engine->classFor(o->metaObject());
            if (auto* ex = qobject_cast<ScriptExceptionObject*>(o))
                have = f.engine->impl().exceptionClass(ex->className());
            if (!have || !have->inheritsFrom(cls))
                throw EInvalidCast(QStringLiteral("Invalid class typecast"));
        }
        return v;
    }
};

bool objectIs(Engine& e, QObject* o, const ClassDesc* cls)
{
    if (!o)
        return false;
    if (auto* ex = qobject_cast<ScriptExceptionObject*>(o))
        return e.impl().exceptionClass(ex->className())->inheritsFrom(cls);
    if (cls->metaObject())
        return o->metaObject()->inherits(cls->metaObject());
    const ClassDesc* have = e.classFor(o->metaObject());
    return have && have->inheritsFrom(cls);
}

struct IsExpr : Expr
{
    ExprP e;
    const ClassDesc* cls;
    IsExpr(ExprP x, const ClassDesc* c) : e(std::move(x)), cls(c) {}
    Value eval(Frame& f) const override
    {
        const Value v = e->eval(f);
        return Value(v.isObject() && objectIs(*f.engine, v.toObject(), cls));
    }
};

// Inside `with`: the with-objects' members come first, innermost first.
struct WithIdentExpr : Expr
{
    QString name, lower;
    ExprP fallback; // may be null
    std::unique_ptr<Args> args; // call form
    const Args* borrowed = nullptr; // the fallback call's arguments
    mutable MemberCache cache;
    WithIdentExpr(QString n, ExprP fb) : name(n), lower(n.toLower()), fallback(std::move(fb)) {}

    const Value* target(Frame& f) const
    {
        if (f.withs)
            for (auto it = f.withs->rbegin(); it != f.withs->rend(); ++it)
                if (hasMember(*f.engine, *it, lower))
                    return &*it;
        return nullptr;
    }
    Value eval(Frame& f) const override
    {
        if (const Value* t = target(f)) {
            if (const Args* a = args ? args.get() : borrowed) {
                const Value self = *t;
                return a->call(f, ~quint64(0), [&](Value* a, int n, quint64& written) {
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
    Value* ref(Frame& f) const override { return target(f) || !fallback ? nullptr : fallback->ref(f); }
    void assign(Frame& f, const Value& v) const override
    {
        if (const Value* t = target(f)) {
            setMember(f, *t, name, lower, v, cache);
            return;
        }
        if (!fallback)
            runError(QStringLiteral("Unknown identifier '%1'").arg(name));
        fallback->assign(f, v);
    }
};

// ---------------------------------------------------------------- statements

Flow execBlock(const std::vector<StmtP>& list, Frame& f)
{
    try {
        for (const auto& s : list) {
            f.line = s->line;
            f.col = s->col;
            const Flow fl = s->exec(f);
            if (fl != Flow::Normal)
                return fl;
        }
    } catch (ScriptException& e) {
        traceInto(e, f);
        throw;
    } catch (HaltSignal&) {
        throw;
    } catch (...) {
        throw toScriptException(f);
    }
    return Flow::Normal;
}

struct BlockStmt : Stmt
{
    std::vector<StmtP> list;
    Flow exec(Frame& f) const override { return execBlock(list, f); }
};

struct ExprStmt : Stmt
{
    ExprP e;
    explicit ExprStmt(ExprP x) : e(std::move(x)) {}
    Flow exec(Frame& f) const override
    {
        e->eval(f);
        return Flow::Normal;
    }
};

struct AssignStmt : Stmt
{
    ExprP target, value;
    AssignStmt(ExprP t, ExprP v) : target(std::move(t)), value(std::move(v)) {}
    Flow exec(Frame& f) const override
    {
        Value v = value->eval(f);
        if (Value* p = target->ref(f))
            *p = std::move(v);
        else
            target->assign(f, v);
        return Flow::Normal;
    }
};

// x := x + e on a local: appends texts in place, adds integers without copies.
struct SelfAddStmt : Stmt
{
    ExprP target, addend;
    bool plain = false; // both plain variables
    SelfAddStmt(ExprP t, ExprP a) : target(std::move(t)), addend(std::move(a))
    {
        plain = target->storage != Storage::None && addend->storage != Storage::None;
    }
    Flow exec(Frame& f) const override
    {
        if (plain) {
            Value& t = *target->direct(f);
            const Value& a = *addend->direct(f);
            qint64 x;
            if (t.isInt() && a.isInt() && !__builtin_add_overflow(t.rawInt(), a.rawInt(), &x)) {
                t.setInt(x);
                return Flow::Normal;
            }
        }
        if (const Value* pa = addend->peek(f); pa && pa->isInt()) {
            Value* p = target->ref(f);
            qint64 x;
            if (p->isInt() && !__builtin_add_overflow(p->rawInt(), pa->rawInt(), &x)) {
                p->setInt(x);
                return Flow::Normal;
            }
        }
        Value a = addend->eval(f);
        Value* p = target->ref(f);
        if (p->isString() && a.isString()) {
            p->rawString().append(a.rawString());
        } else if (p->isInt() && a.isInt()) {
            qint64 x;
            if (!__builtin_add_overflow(p->rawInt(), a.rawInt(), &x))
                *p = Value(x);
            else
                *p = opAdd(*p, a);
        } else {
            *p = opAdd(*p, a);
        }
        return Flow::Normal;
    }
};

struct IfStmt : Stmt
{
    ExprP cond;
    StmtP then, otherwise;
    Flow exec(Frame& f) const override
    {
        const Value c = cond->eval(f);
        if (c.kind() == ValueKind::Boolean ? c.toBool() : c.toBool())
            return then ? then->exec(f) : Flow::Normal;
        return otherwise ? otherwise->exec(f) : Flow::Normal;
    }
};

struct WhileStmt : Stmt
{
    ExprP cond;
    StmtP body;
    Flow exec(Frame& f) const override
    {
        while (cond->eval(f).toBool()) {
            const Flow fl = body ? body->exec(f) : Flow::Normal;
            if (fl == Flow::Break)
                break;
            if (fl == Flow::Exit)
                return fl;
        }
        return Flow::Normal;
    }
};

struct RepeatStmt : Stmt
{
    std::vector<StmtP> body;
    ExprP cond;
    Flow exec(Frame& f) const override
    {
        for (;;) {
            const Flow fl = execBlock(body, f);
            if (fl == Flow::Break)
                break;
            if (fl == Flow::Exit)
                return fl;
            if (cond->eval(f).toBool())
                break;
        }
        return Flow::Normal;
    }
};

struct ForStmt : Stmt
{
    ExprP var, from, to, step;
    bool down = false;
    StmtP body;
    Flow exec(Frame& f) const override
    {
        // Bounds are evaluated once.
        const qint64 a = from->eval(f).toInt();
        const qint64 b = to->eval(f).toInt();
        const qint64 st = step ? step->eval(f).toInt() : 1;
        if (st <= 0)
            runError(QStringLiteral("Invalid for-loop step"));
        if (var->storage != Storage::None && !down && st == 1 && body) {
            Value& v = *var->direct(f);
            for (qint64 i = a; i <= b; ++i) {
                v.setInt(i);
                const Flow fl = body->exec(f);
                if (fl == Flow::Break)
                    break;
                if (fl == Flow::Exit)
                    return fl;
                if (i == INT64_MAX)
                    break;
            }
            return Flow::Normal;
        }
        for (qint64 i = a; down ? i >= b : i <= b;) {
            if (Value* p = var->ref(f))
                p->setInt(i);
            else
                var->assign(f, Value(i));
            const Flow fl = body ? body->exec(f) : Flow::Normal;
            if (fl == Flow::Break)
                break;
            if (fl == Flow::Exit)
                return fl;
            if (down ? __builtin_sub_overflow(i, st, &i) : __builtin_add_overflow(i, st, &i))
                break;
        }
        return Flow::Normal;
    }
};

struct CaseStmt : Stmt
{
    struct Label { ExprP lo, hi; };
    struct Branch { std::vector<Label> labels; StmtP body; };
    ExprP selector;
    std::vector<Branch> branches;
    std::vector<StmtP> otherwise;
    bool hasElse = false;
    Flow exec(Frame& f) const override
    {
        const Value s = selector->eval(f);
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
                    return br.body ? br.body->exec(f) : Flow::Normal;
            }
        }
        return hasElse ? execBlock(otherwise, f) : Flow::Normal;
    }
};

struct TryFinallyStmt : Stmt
{
    std::vector<StmtP> body, fin;
    Flow exec(Frame& f) const override
    {
        Flow fl;
        try {
            fl = execBlock(body, f);
        } catch (HaltSignal&) {
            throw;
        } catch (...) {
            const Flow ff = execBlock(fin, f);
            if (ff != Flow::Normal)
                return ff; // a jump out of finally discards the exception
            throw;
        }
        const Flow ff = execBlock(fin, f);
        return ff != Flow::Normal ? ff : fl;
    }
};

// Exceptions being handled, for a bare `raise` inside an except block.
thread_local std::vector<ScriptException*> tlsHandling;

struct TryExceptStmt : Stmt
{
    struct Handler
    {
        int slot = -1;               // local of E, -1 when unnamed
        std::vector<Value>* global = nullptr;
        const ClassDesc* cls = nullptr;
        StmtP body;
    };
    std::vector<StmtP> body;
    std::vector<Handler> handlers; // `on` handlers
    std::vector<StmtP> plain;      // bare except block or else part
    bool hasPlain = false;
    int lastExceptionSlot = -1;

    Flow exec(Frame& f) const override
    {
        std::optional<ScriptException> caught;
        const int line = f.line, col = f.col;
        try {
            return execBlock(body, f);
        } catch (ScriptException& e) {
            caught.emplace(e);
        } catch (HaltSignal&) {
            throw;
        } catch (...) {
            caught.emplace(toScriptException(f));
        }
        f.line = line;
        f.col = col;
        Engine::Impl& ei = f.engine->impl();
        const ClassDesc* raised = ei.exceptionClass(caught->ClassName());
        tlsHandling.push_back(&*caught);
        struct Pop { ~Pop() { tlsHandling.pop_back(); } } pop;
        for (const auto& h : handlers) {
            if (!raised->inheritsFrom(h.cls))
                continue;
            if (h.slot >= 0)
                f.locals[h.slot] = caught->object();
            return h.body ? h.body->exec(f) : Flow::Normal;
        }
        if (hasPlain)
            return execBlock(plain, f);
        throw *caught;
    }
};

struct RaiseStmt : Stmt
{
    ExprP e; // null: re-raise
    Flow exec(Frame& f) const override;
};

struct JumpStmt : Stmt
{
    Flow kind;
    explicit JumpStmt(Flow k) : kind(k) {}
    Flow exec(Frame&) const override { return kind; }
};

struct ExitStmt : Stmt
{
    ExprP value;
    int resultSlot = -1;
    Flow exec(Frame& f) const override
    {
        if (value)
            f.locals[resultSlot] = value->eval(f);
        return Flow::Exit;
    }
};

struct WithStmt : Stmt
{
    std::vector<ExprP> objects;
    StmtP body;
    Flow exec(Frame& f) const override
    {
        std::vector<Value> local;
        std::vector<Value>* saved = f.withs;
        if (saved)
            local = *saved;
        for (const auto& o : objects) {
            Value v = o->eval(f);
            if (!v.isObject() && v.kind() != ValueKind::ClassRef)
                runError(QStringLiteral("'with' needs an object"));
            if (v.isObject() && !v.toObject())
                runError(QStringLiteral("'with' on a nil object"));
            local.push_back(std::move(v));
        }
        f.withs = &local;
        struct Restore { Frame& f; std::vector<Value>* s; ~Restore() { f.withs = s; } } restore{f, saved};
        return body ? body->exec(f) : Flow::Normal;
    }
};

Flow RaiseStmt::exec(Frame& f) const
{
    if (!e) {
        if (tlsHandling.empty())
            runError(QStringLiteral("Re-raising an exception only allowed in exception handler"));
        throw *tlsHandling.back();
    }
    Value v = e->eval(f);
    QObject* o = v.toObject();
    auto* ex = qobject_cast<ScriptExceptionObject*>(o);
    if (!ex)
        runError(QStringLiteral("raise needs an exception object"));
    ScriptException se(v, ex->className(), ex->message());
    traceInto(se, f);
    throw se;
}

// ---------------------------------------------------------------- calls

struct DepthGuard
{
    Engine::Impl& ei;
    explicit DepthGuard(Engine::Impl& e) : ei(e)
    {
        if (++ei.callDepth > kMaxCallDepth) {
            --ei.callDepth;
            runError(QStringLiteral("Stack overflow"));
        }
    }
    ~DepthGuard() { --ei.callDepth; }
};

// Runs the body in a new frame; fill(locals, refs) binds the arguments given.
struct NoAfter
{
    void operator()(Value*) const {}
};

template <class Fill, class After = NoAfter>
Value enter(Frame& caller, Engine& engine, const Routine& r, int n, Fill&& fill, After&& after = After{})
{
    if (!r.body)
        runError(QStringLiteral("Routine '%1' is declared but not defined").arg(r.name));
    DepthGuard guard(engine.impl());
    ValueBuf storage(r.nlocals);
    Value* locals = storage.data();
    std::array<Value*, 8> smallRefs;
    std::vector<Value*> bigRefs;
    Value** refs = smallRefs.data();
    const int np = int(r.params.size());
    if (np > 8) {
        bigRefs.resize(size_t(np));
        refs = bigRefs.data();
    }
    fill(locals, refs);
    for (int i = n; i < np; ++i) {
        const Param& p = r.params[size_t(i)];
        locals[i] = p.defaultValue;
        if (p.byRef)
            refs[i] = &locals[i];
    }
    for (const auto& [slot, v] : r.localInit)
        locals[slot] = v;
    Frame f;
    f.engine = &engine;
    f.locals = locals;
    f.refs = refs;
    f.caller = &caller;
    f.routine = &r;
    f.line = r.line;
    f.col = r.col;
    r.body->exec(f);
    after(locals);
    return r.resultSlot >= 0 ? std::move(locals[r.resultSlot]) : Value();
}

void checkArity(const Routine& r, int n)
{
    if (n > int(r.params.size()) || (n < int(r.params.size()) && !r.params[size_t(n)].hasDefault))
        runError(QStringLiteral("Wrong number of arguments for '%1'").arg(r.name));
}

Value callScript(Frame& f, const Routine& r, const Args& args)
{
    const int n = int(args.list.size());
    checkArity(r, n);
    // By-reference arguments without direct storage go through a temporary written back.
    quint64 temps = 0;
    Value result = enter(f, *f.engine, r, n, [&](Value* locals, Value** refs) {
        for (int i = 0; i < n; ++i) {
            const Expr& e = *args.list[size_t(i)];
            if (!r.params[size_t(i)].byRef) {
                locals[i] = e.eval(f);
                continue;
            }
            Value* p = e.ref(f);
            if (!p) {
                // the slot of a var parameter is otherwise unused: it holds the temporary
                locals[i] = e.eval(f);
                p = &locals[i];
                if (e.isLvalue() && i < 64)
                    temps |= quint64(1) << i;
            }
            refs[i] = p;
        }
    }, [&](Value* locals) {
        if (temps)
            for (int i = 0; i < n; ++i)
                if ((temps >> i) & 1)
                    args.list[size_t(i)]->assign(f, locals[i]);
    });
    return result;
}

// ---------------------------------------------------------------- parser

struct LocalScope
{
    Routine* routine = nullptr;
    QHash<QString, int> slotOf;     // lower name → slot
    QHash<QString, bool> isRef;
    QHash<QString, Value> constants;
};

Value zeroOf(const QString& typeName)
{
    const QString t = typeName.toLower();
    static const QStringList ints = {"integer", "longint", "int64", "word", "byte", "smallint", "cardinal",
                                     "shortint", "longword", "nativeint", "uint64"};
    static const QStringList reals = {"double", "real", "extended", "single", "comp"};
    static const QStringList texts = {"string", "char", "widestring", "ansistring", "unicodestring",
                                      "shortstring", "widechar", "ansichar", "pchar"};
    if (ints.contains(t))
        return Value(qint64(0));
    if (reals.contains(t))
        return Value(0.0);
    if (t == "currency")
        return Value::currency(0);
    if (texts.contains(t))
        return Value(QString());
    if (t == "boolean" || t == "bytebool" || t == "wordbool" || t == "longbool")
        return Value(false);
    if (t == "tdatetime" || t == "tdate" || t == "ttime")
        return Value::dateTime(0);
    return Value();
}

class Parser
{
public:
    Parser(Engine& engine, Program& program, std::vector<Token> tokens)
        : engine_(engine), ei_(engine.impl()), prog_(program), t_(std::move(tokens)) {}

    void parseProgram()
    {
        prescan();
        if (is(Tok::KwProgram)) {
            next();
            expectIdent();
            expect(Tok::Semi);
        }
        if (is(Tok::KwUnit)) {
            parseUnitBody();
            return;
        }
        parseDeclarations(true);
        auto main = std::make_unique<BlockStmt>();
        main->line = cur().line;
        main->col = cur().col;
        if (is(Tok::KwBegin)) {
            next();
            parseStatements(main->list, {Tok::KwEnd});
            expect(Tok::KwEnd);
            if (is(Tok::Dot))
                next();
            else if (is(Tok::Semi))
                next();
        } else {
            parseStatements(main->list, {Tok::End});
        }
        if (!is(Tok::End))
            fail(QStringLiteral("Unexpected '%1' after the end of the program").arg(describe(cur())));
        for (const auto& r : prog_.routines)
            if (!r->defined)
                throw CompileError{QStringLiteral("Unsatisfied forward declaration '%1'").arg(r->name), r->line, r->col};
        prog_.main = std::move(main);
    }

    // A script unit: its declarations join the program (interface and implementation alike).
    void parseUnitBody()
    {
        expect(Tok::KwUnit);
        expectIdent();
        while (is(Tok::Dot)) {
            next();
            expectIdent();
        }
        expect(Tok::Semi);
        if (is(Tok::KwInterface))
            next();
        parseDeclarations(true);
        if (is(Tok::KwImplementation)) {
            next();
            parseDeclarations(true);
        }
        auto init = std::make_unique<BlockStmt>();
        if (is(Tok::KwInitialization) || is(Tok::KwBegin)) {
            next();
            parseStatements(init->list, {Tok::KwEnd, Tok::KwFinalization});
            if (is(Tok::KwFinalization)) {
                next();
                std::vector<StmtP> ignored;
                parseStatements(ignored, {Tok::KwEnd});
            }
        }
        expect(Tok::KwEnd);
        expect(Tok::Dot);
        unitInit_ = std::move(init);
    }

    std::unique_ptr<BlockStmt> unitInit_;

private:
    // ------------------------------------------------ tokens
    const Token& cur() const { return t_[pos_]; }
    const Token& peek(int k = 1) const { return t_[std::min(pos_ + size_t(k), t_.size() - 1)]; }
    bool is(Tok k) const { return cur().kind == k; }
    void next()
    {
        if (pos_ + 1 < t_.size())
            ++pos_;
    }
    [[noreturn]] void fail(const QString& m) const { throw CompileError{m, cur().line, cur().col}; }
    static QString describe(const Token& t)
    {
        if (t.kind == Tok::Ident)
            return t.text;
        if (t.kind == Tok::Str)
            return QStringLiteral("string constant");
        if (t.kind == Tok::Int || t.kind == Tok::Real)
            return QStringLiteral("number");
        return tokenName(t.kind);
    }
    void expect(Tok k)
    {
        if (!is(k))
            fail(QStringLiteral("'%1' expected but '%2' found").arg(tokenName(k), describe(cur())));
        next();
    }
    QString expectIdent()
    {
        if (!is(Tok::Ident))
            fail(QStringLiteral("Identifier expected but '%1' found").arg(describe(cur())));
        QString s = cur().text;
        next();
        return s;
    }
    template <class N>
    N* at(N* n, const Token& t)
    {
        n->line = t.line;
        n->col = t.col;
        return n;
    }

    struct Depth
    {
        Parser& p;
        explicit Depth(Parser& x) : p(x)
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
            const Tok k = t_[i].kind;
            if (k == Tok::KwBegin || k == Tok::KwCase || k == Tok::KwTry || k == Tok::KwRecord)
                ++nest;
            else if (k == Tok::KwEnd && nest > 0)
                --nest;
            else if ((k == Tok::KwProcedure || k == Tok::KwFunction) && nest == 0 && t_[i + 1].kind == Tok::Ident) {
                const QString lower = t_[i + 1].text.toLower();
                if (prog_.routineIndex.count(lower))
                    continue;
                auto r = std::make_unique<Routine>();
                r->name = t_[i + 1].text;
                r->line = t_[i].line;
                r->col = t_[i].col;
                r->isFunction = k == Tok::KwFunction;
                prog_.routineIndex[lower] = r.get();
                prog_.routines.push_back(std::move(r));
            }
        }
    }

    // ------------------------------------------------ declarations
    void parseDeclarations(bool global)
    {
        for (;;) {
            if (is(Tok::KwUses)) {
                if (!global)
                    fail(QStringLiteral("'uses' is only allowed at the start of a script"));
                parseUses();
            } else if (is(Tok::KwVar)) {
                next();
                parseVarSection(global);
            } else if (is(Tok::KwConst)) {
                next();
                parseConstSection(global);
            } else if (is(Tok::KwProcedure) || is(Tok::KwFunction)) {
                if (!global)
                    fail(QStringLiteral("Nested routines are not supported"));
                parseRoutine();
            } else if (is(Tok::KwType) || is(Tok::KwLabel) || is(Tok::KwClass) || is(Tok::KwRecord)) {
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
            const Token t = cur();
            QString name = expectIdent();
            while (is(Tok::Dot)) {
                next();
                name += u'.' + expectIdent();
            }
            if (!engine_.addLibrary(name, true))
                loadUnit(name, t);
            if (!is(Tok::Comma))
                break;
            next();
        }
        expect(Tok::Semi);
    }

    void loadUnit(const QString& name, const Token& at)
    {
        std::optional<QString> src;
        if (ei_.unitResolver)
            src = ei_.unitResolver(name);
        if (!src)
            throw CompileError{QStringLiteral("Unit '%1' not found").arg(name), at.line, at.col};
        if (ei_.loadingUnits.contains(name, Qt::CaseInsensitive))
            throw CompileError{QStringLiteral("Circular unit reference to '%1'").arg(name), at.line, at.col};
        ei_.loadingUnits << name;
        struct Pop { QStringList& l; ~Pop() { l.removeLast(); } } pop{ei_.loadingUnits};
        std::vector<Token> toks;
        try {
            toks = tokenize(*src);
        } catch (CompileError& e) {
            e.message = QStringLiteral("%1 (in unit %2 at %3:%4)").arg(e.message, name).arg(e.line).arg(e.col);
            e.line = at.line;
            e.col = at.col;
            throw;
        }
        Parser sub(engine_, prog_, std::move(toks));
        try {
            sub.prescan();
            sub.parseUnitBody();
        } catch (CompileError& e) {
            e.message = QStringLiteral("%1 (in unit %2 at %3:%4)").arg(e.message, name).arg(e.line).arg(e.col);
            e.line = at.line;
            e.col = at.col;
            throw;
        }
        if (sub.unitInit_ && !sub.unitInit_->list.empty())
            unitInits_.push_back(std::move(sub.unitInit_));
    }

public:
    std::vector<std::unique_ptr<BlockStmt>> unitInits_;

private:
    // `array[a..b, c..d] of T` or a type name; returns the zero value.
    Value parseType()
    {
        if (is(Tok::KwArray)) {
            next();
            std::vector<std::pair<qint64, qint64>> dims;
            if (is(Tok::LBrack)) {
                next();
                for (;;) {
                    const qint64 lo = constInt();
                    expect(Tok::DotDot);
                    const qint64 hi = constInt();
                    if (hi < lo || hi - lo > 1000000)
                        fail(QStringLiteral("Invalid array bounds"));
                    dims.push_back({lo, hi});
                    if (!is(Tok::Comma))
                        break;
                    next();
                }
                expect(Tok::RBrack);
            }
            expect(Tok::KwOf);
            const Value elem = parseType();
            if (dims.empty())
                return Value::array({});
            Value v = elem;
            for (auto it = dims.rbegin(); it != dims.rend(); ++it)
                v = Value::array(std::vector<Value>(size_t(it->second - it->first + 1), v), int(it->first));
            return v;
        }
        if (is(Tok::KwSet)) {
            next();
            expect(Tok::KwOf);
            parseType();
            return Value::array({});
        }
        const QString name = expectIdent();
        while (is(Tok::Dot)) {
            next();
            expectIdent();
        }
        return zeroOf(name);
    }

    qint64 constInt()
    {
        Frame f;
        f.engine = &engine_;
        ExprP e = parseExpr();
        try {
            return e->eval(f).toInt();
        } catch (const Exception& ex) {
            fail(QStringLiteral("Constant expression expected: %1").arg(ex.Message()));
        }
    }

    void declareVar(const QString& name, const Token& t, Value init, bool global)
    {
        const QString lower = name.toLower();
        if (global) {
            if (prog_.globalIndex.count(lower) || prog_.constants.count(lower))
                throw CompileError{QStringLiteral("Identifier redeclared: '%1'").arg(name), t.line, t.col};
            prog_.globalIndex[lower] = int(prog_.globals.size());
            prog_.globals.push_back(std::move(init));
        } else {
            if (scope_.slotOf.contains(lower) || scope_.constants.contains(lower))
                throw CompileError{QStringLiteral("Identifier redeclared: '%1'").arg(name), t.line, t.col};
            const int slot = scope_.routine->nlocals++;
            scope_.slotOf.insert(lower, slot);
            scope_.routine->localInit.push_back({slot, std::move(init)});
        }
    }

    void parseVarSection(bool global)
    {
        while (is(Tok::Ident)) {
            std::vector<Token> names;
            names.push_back(cur());
            next();
            while (is(Tok::Comma)) {
                next();
                names.push_back(cur());
                expectIdent();
            }
            Value init;
            if (is(Tok::Colon)) {
                next();
                init = parseType();
            }
            if (is(Tok::Eq)) {
                next();
                Frame f;
                f.engine = &engine_;
                ExprP e = parseExpr();
                init = e->eval(f);
            }
            expect(Tok::Semi);
            for (const auto& n : names)
                declareVar(n.text, n, init, global);
        }
    }

    void parseConstSection(bool global)
    {
        while (is(Tok::Ident)) {
            const Token t = cur();
            next();
            if (is(Tok::Colon)) {
                next();
                parseType();
            }
            expect(Tok::Eq);
            ExprP e = parseExpr();
            Frame f;
            f.engine = &engine_;
            Value v;
            try {
                v = e->eval(f);
            } catch (const Exception& ex) {
                throw CompileError{QStringLiteral("Constant expression expected: %1").arg(ex.Message()), t.line, t.col};
            }
            expect(Tok::Semi);
            const QString lower = t.text.toLower();
            if (global) {
                if (prog_.globalIndex.count(lower) || prog_.constants.count(lower))
                    throw CompileError{QStringLiteral("Identifier redeclared: '%1'").arg(t.text), t.line, t.col};
                prog_.constants[lower] = v;
            } else {
                scope_.constants.insert(lower, v);
            }
        }
    }

    void parseRoutine()
    {
        const bool isFunc = is(Tok::KwFunction);
        const Token start = cur();
        next();
        const Token nameTok = cur();
        const QString name = expectIdent();
        Routine* r = prog_.routineIndex.at(name.toLower());
        const bool redefining = r->defined || r->body;
        std::vector<Param> params;
        LocalScope scope;
        scope.routine = r;
        int np = 0;
        QHash<QString, int> slotOf;
        QHash<QString, bool> refs;
        if (is(Tok::LParen)) {
            next();
            while (!is(Tok::RParen)) {
                bool byRef = false;
                if (is(Tok::KwVar) || is(Tok::KwOut)) {
                    byRef = true;
                    next();
                } else if (is(Tok::KwConst)) {
                    next();
                }
                std::vector<QString> names{expectIdent()};
                while (is(Tok::Comma)) {
                    next();
                    names.push_back(expectIdent());
                }
                if (is(Tok::Colon)) {
                    next();
                    parseType();
                }
                bool hasDefault = false;
                Value def;
                if (is(Tok::Eq)) {
                    next();
                    Frame f;
                    f.engine = &engine_;
                    ExprP e = parseExpr();
                    def = e->eval(f);
                    hasDefault = true;
                }
                for (const auto& n : names) {
                    if (slotOf.contains(n.toLower()))
                        fail(QStringLiteral("Identifier redeclared: '%1'").arg(n));
                    slotOf.insert(n.toLower(), np++);
                    refs.insert(n.toLower(), byRef);
                    params.push_back(Param{n, byRef, hasDefault, def});
                }
                if (!hasDefault && !params.empty()) {
                    for (size_t i = 0; i + names.size() < params.size(); ++i)
                        if (params[i].hasDefault)
                            fail(QStringLiteral("Default parameter values must come last"));
                }
                if (is(Tok::Semi))
                    next();
                else if (!is(Tok::RParen))
                    fail(QStringLiteral("')' expected but '%1' found").arg(describe(cur())));
            }
            next();
        }
        if (isFunc && is(Tok::Colon)) {
            next();
            parseType();
        }
        expect(Tok::Semi);
        if (is(Tok::Ident) && cur().text.compare(QLatin1String("forward"), Qt::CaseInsensitive) == 0) {
            next();
            expect(Tok::Semi);
            r->params = std::move(params);
            return;
        }
        if (is(Tok::KwExternal))
            fail(QStringLiteral("External routines are not supported"));
        if (redefining)
            throw CompileError{QStringLiteral("Identifier redeclared: '%1'").arg(name), nameTok.line, nameTok.col};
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
        auto body = std::make_unique<BlockStmt>();
        at(body.get(), cur());
        expect(Tok::KwBegin);
        parseStatements(body->list, {Tok::KwEnd});
        expect(Tok::KwEnd);
        expect(Tok::Semi);
        r->body = std::move(body);
        inRoutine_ = false;
        scope_ = LocalScope{};
    }

    // ------------------------------------------------ statements
    void parseStatements(std::vector<StmtP>& out, std::initializer_list<Tok> enders)
    {
        auto ending = [&] {
            for (Tok k : enders)
                if (is(k))
                    return true;
            return is(Tok::End);
        };
        while (!ending()) {
            if (is(Tok::Semi)) {
                next();
                continue;
            }
            if (StmtP s = parseStatement())
                out.push_back(std::move(s));
            if (ending())
                break;
            if (!is(Tok::Semi))
                fail(QStringLiteral("';' expected but '%1' found").arg(describe(cur())));
            next();
        }
    }

    StmtP parseStatement()
    {
        Depth d(*this);
        const Token t = cur();
        switch (t.kind) {
        case Tok::Semi:
        case Tok::KwEnd:
        case Tok::KwElse:
        case Tok::KwUntil:
        case Tok::KwExcept:
        case Tok::KwFinally: return nullptr;
        case Tok::KwBegin: {
            next();
            auto b = std::make_unique<BlockStmt>();
            at(b.get(), t);
            parseStatements(b->list, {Tok::KwEnd});
            expect(Tok::KwEnd);
            return b;
        }
        case Tok::KwIf: {
            next();
            auto s = std::make_unique<IfStmt>();
            at(s.get(), t);
            s->cond = parseExpr();
            expect(Tok::KwThen);
            s->then = parseStatement();
            if (is(Tok::KwElse)) {
                next();
                s->otherwise = parseStatement();
            }
            return s;
        }
        case Tok::KwWhile: {
            next();
            auto s = std::make_unique<WhileStmt>();
            at(s.get(), t);
            s->cond = parseExpr();
            expect(Tok::KwDo);
            ++loops_;
            s->body = parseStatement();
            --loops_;
            return s;
        }
        case Tok::KwRepeat: {
            next();
            auto s = std::make_unique<RepeatStmt>();
            at(s.get(), t);
            ++loops_;
            parseStatements(s->body, {Tok::KwUntil});
            --loops_;
            expect(Tok::KwUntil);
            s->cond = parseExpr();
            return s;
        }
        case Tok::KwFor: return parseFor();
        case Tok::KwCase: return parseCase();
        case Tok::KwTry: return parseTry();
        case Tok::KwRaise: {
            next();
            auto s = std::make_unique<RaiseStmt>();
            at(s.get(), t);
            if (!is(Tok::Semi) && !is(Tok::KwEnd) && !is(Tok::KwElse) && !is(Tok::KwExcept) && !is(Tok::KwFinally)
                && !is(Tok::KwUntil) && !is(Tok::End))
                s->e = parseExpr();
            return s;
        }
        case Tok::KwWith: {
            next();
            auto s = std::make_unique<WithStmt>();
            at(s.get(), t);
            s->objects.push_back(parseExpr());
            while (is(Tok::Comma)) {
                next();
                s->objects.push_back(parseExpr());
            }
            expect(Tok::KwDo);
            ++withs_;
            s->body = parseStatement();
            --withs_;
            return s;
        }
        case Tok::KwGoto: fail(QStringLiteral("'goto' is not supported"));
        case Tok::Ident: {
            const QString lower = t.text.toLower();
            if (!scopeHas(lower) && !withs_) {
                if (lower == QLatin1String("break") || lower == QLatin1String("continue")) {
                    if (!loops_)
                        fail(QStringLiteral("%1 outside a loop").arg(t.text));
                    next();
                    auto s = std::make_unique<JumpStmt>(lower == QLatin1String("break") ? Flow::Break : Flow::Continue);
                    return StmtP(at(s.release(), t));
                }
                if (lower == QLatin1String("exit")) {
                    next();
                    auto s = std::make_unique<ExitStmt>();
                    at(s.get(), t);
                    if (is(Tok::LParen)) {
                        next();
                        if (!is(Tok::RParen)) {
                            if (!inRoutine_ || scope_.routine->resultSlot < 0)
                                fail(QStringLiteral("Exit with a value outside a function"));
                            s->value = parseExpr();
                            s->resultSlot = scope_.routine->resultSlot;
                        }
                        expect(Tok::RParen);
                    }
                    return s;
                }
            }
            break;
        }
        default: break;
        }
        // Assignment or call.
        ExprP target = parseDesignator(true);
        if (is(Tok::Assign)) {
            next();
            ExprP value = parseExpr();
            if (!target->isLvalue())
                throw CompileError{QStringLiteral("Left side cannot be assigned to"), t.line, t.col};
            // x := x + e on a plain local or global
            if (auto* add = dynamic_cast<AddExpr*>(value.get())) {
                if (sameStorage(target.get(), add->l.get())) {
                    auto s = std::make_unique<SelfAddStmt>(std::move(target), std::move(add->r));
                    return StmtP(at(s.release(), t));
                }
            }
            auto s = std::make_unique<AssignStmt>(std::move(target), std::move(value));
            return StmtP(at(s.release(), t));
        }
        auto s = std::make_unique<ExprStmt>(std::move(target));
        return StmtP(at(s.release(), t));
    }

    static bool sameStorage(const Expr* a, const Expr* b)
    {
        if (auto* x = dynamic_cast<const LocalExpr*>(a))
            if (auto* y = dynamic_cast<const LocalExpr*>(b))
                return x->slot == y->slot;
        if (auto* x = dynamic_cast<const GlobalExpr*>(a))
            if (auto* y = dynamic_cast<const GlobalExpr*>(b))
                return x->slot == y->slot && x->store == y->store;
        if (auto* x = dynamic_cast<const RefParamExpr*>(a))
            if (auto* y = dynamic_cast<const RefParamExpr*>(b))
                return x->slot == y->slot;
        return false;
    }

    bool scopeHas(const QString& lower) const
    {
        return inRoutine_ && (scope_.slotOf.contains(lower) || scope_.constants.contains(lower));
    }

    StmtP parseFor()
    {
        const Token t = cur();
        next();
        auto s = std::make_unique<ForStmt>();
        at(s.get(), t);
        s->var = parseDesignator(false);
        if (!s->var->isLvalue())
            fail(QStringLiteral("Illegal for-loop variable"));
        expect(Tok::Assign);
        s->from = parseExpr();
        if (is(Tok::KwTo)) {
            next();
        } else if (is(Tok::KwDownto)) {
            next();
            s->down = true;
        } else {
            fail(QStringLiteral("'to' or 'downto' expected but '%1' found").arg(describe(cur())));
        }
        s->to = parseExpr();
        if (is(Tok::Ident) && cur().text.compare(QLatin1String("step"), Qt::CaseInsensitive) == 0) {
            next();
            s->step = parseExpr();
        }
        expect(Tok::KwDo);
        ++loops_;
        s->body = parseStatement();
        --loops_;
        return s;
    }

    StmtP parseCase()
    {
        const Token t = cur();
        next();
        auto s = std::make_unique<CaseStmt>();
        at(s.get(), t);
        s->selector = parseExpr();
        expect(Tok::KwOf);
        while (!is(Tok::KwElse) && !is(Tok::KwEnd)) {
            CaseStmt::Branch br;
            for (;;) {
                CaseStmt::Label l;
                l.lo = parseExpr();
                if (is(Tok::DotDot)) {
                    next();
                    l.hi = parseExpr();
                }
                br.labels.push_back(std::move(l));
                if (!is(Tok::Comma))
                    break;
                next();
            }
            expect(Tok::Colon);
            br.body = parseStatement();
            s->branches.push_back(std::move(br));
            if (is(Tok::Semi))
                next();
            else if (!is(Tok::KwElse) && !is(Tok::KwEnd))
                fail(QStringLiteral("';' expected but '%1' found").arg(describe(cur())));
        }
        if (is(Tok::KwElse)) {
            next();
            s->hasElse = true;
            parseStatements(s->otherwise, {Tok::KwEnd});
        }
        expect(Tok::KwEnd);
        return s;
    }

    StmtP parseTry()
    {
        const Token t = cur();
        next();
        std::vector<StmtP> body;
        parseStatements(body, {Tok::KwExcept, Tok::KwFinally});
        if (is(Tok::KwFinally)) {
            next();
            auto s = std::make_unique<TryFinallyStmt>();
            at(s.get(), t);
            s->body = std::move(body);
            parseStatements(s->fin, {Tok::KwEnd});
            expect(Tok::KwEnd);
            return s;
        }
        expect(Tok::KwExcept);
        auto s = std::make_unique<TryExceptStmt>();
        at(s.get(), t);
        s->body = std::move(body);
        ++handlers_;
        if (is(Tok::Ident) && cur().text.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) {
            while (is(Tok::Ident) && cur().text.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) {
                next();
                TryExceptStmt::Handler h;
                QString varName;
                QString className = expectIdent();
                if (is(Tok::Colon)) {
                    next();
                    varName = className;
                    className = expectIdent();
                }
                h.cls = engine_.findClass(className);
                if (!h.cls)
                    fail(QStringLiteral("Unknown exception class '%1'").arg(className));
                expect(Tok::KwDo);
                // E is a local of the handler: give it a slot in the routine (or a hidden one in main).
                QString savedLower;
                bool hadSlot = false;
                int savedSlot = -1;
                if (!varName.isEmpty()) {
                    Routine* owner = currentOwner();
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
                if (is(Tok::Semi))
                    next();
            }
            if (is(Tok::KwElse)) {
                next();
                s->hasPlain = true;
                parseStatements(s->plain, {Tok::KwEnd});
            }
        } else {
            s->hasPlain = true;
            parseStatements(s->plain, {Tok::KwEnd});
        }
        --handlers_;
        expect(Tok::KwEnd);
        return s;
    }

    // The main block has locals too (exception variables): it runs as a routine.
    Routine* currentOwner()
    {
        if (!inRoutine_)
            return mainRoutine();
        return scope_.routine;
    }

public:
    Routine* mainRoutine()
    {
        if (!main_) {
            main_ = std::make_unique<Routine>();
            main_->name = QStringLiteral("(main)");
        }
        if (!inRoutine_ && !scope_.routine)
            scope_.routine = main_.get();
        return main_.get();
    }
    std::unique_ptr<Routine> main_;

private:
    // ------------------------------------------------ expressions
    ExprP parseExpr()
    {
        Depth d(*this);
        const Token t = cur();
        ExprP l = parseSimple();
        for (;;) {
            const Token op = cur();
            Cmp c;
            switch (op.kind) {
            case Tok::Eq: c = Cmp::Eq; break;
            case Tok::Ne: c = Cmp::Ne; break;
            case Tok::Lt: c = Cmp::Lt; break;
            case Tok::Le: c = Cmp::Le; break;
            case Tok::Gt: c = Cmp::Gt; break;
            case Tok::Ge: c = Cmp::Ge; break;
            case Tok::KwIn: {
                next();
                ExprP r = parseSimple();
                l = ExprP(at(new InExpr(std::move(l), std::move(r)), op));
                continue;
            }
            case Tok::KwIs: {
                next();
                const QString cn = expectIdent();
                const ClassDesc* cls = engine_.findClass(cn);
                if (!cls)
                    fail(QStringLiteral("Unknown class '%1'").arg(cn));
                l = ExprP(at(new IsExpr(std::move(l), cls), op));
                continue;
            }
            case Tok::KwAs: {
                next();
                const QString cn = expectIdent();
                const ClassDesc* cls = engine_.findClass(cn);
                if (!cls)
                    fail(QStringLiteral("Unknown class '%1'").arg(cn));
                l = ExprP(at(new CastExpr(cls, std::move(l)), op));
                continue;
            }
            default: return l;
            }
            next();
            ExprP r = parseSimple();
            l = ExprP(at(new CompareExpr(c, std::move(l), std::move(r)), op));
        }
        (void)t;
    }

    ExprP parseSimple()
    {
        ExprP l = parseTerm();
        for (;;) {
            const Token op = cur();
            switch (op.kind) {
            case Tok::Plus: next(); l = ExprP(at(new AddExpr(std::move(l), parseTerm()), op)); break;
            case Tok::Minus: next(); l = ExprP(at(new BinExpr<opSub>(std::move(l), parseTerm()), op)); break;
            case Tok::KwOr: next(); l = ExprP(at(new AndOrExpr(false, std::move(l), parseTerm()), op)); break;
            case Tok::KwXor: next(); l = ExprP(at(new BinExpr<opXor>(std::move(l), parseTerm()), op)); break;
            default: return l;
            }
        }
    }

    ExprP parseTerm()
    {
        ExprP l = parseFactor();
        for (;;) {
            const Token op = cur();
            switch (op.kind) {
            case Tok::Star: next(); l = ExprP(at(new BinExpr<opMul>(std::move(l), parseFactor()), op)); break;
            case Tok::Slash: next(); l = ExprP(at(new BinExpr<opDivide>(std::move(l), parseFactor()), op)); break;
            case Tok::KwDiv: next(); l = ExprP(at(new BinExpr<opIntDiv>(std::move(l), parseFactor()), op)); break;
            case Tok::KwMod: next(); l = ExprP(at(new BinExpr<opMod>(std::move(l), parseFactor()), op)); break;
            case Tok::KwAnd: next(); l = ExprP(at(new AndOrExpr(true, std::move(l), parseFactor()), op)); break;
            case Tok::KwShl: next(); l = ExprP(at(new BinExpr<opShl>(std::move(l), parseFactor()), op)); break;
            case Tok::KwShr: next(); l = ExprP(at(new BinExpr<opShr>(std::move(l), parseFactor()), op)); break;
            case Tok::Caret: next(); l = ExprP(at(new BinExpr<opPower>(std::move(l), parseFactor()), op)); break;
            default: return l;
            }
        }
    }

    ExprP parseFactor()
    {
        Depth d(*this);
        const Token t = cur();
        switch (t.kind) {
        case Tok::Int: next(); return ExprP(at(new ConstExpr(Value(t.ival)), t));
        case Tok::Real: next(); return ExprP(at(new ConstExpr(Value(t.rval)), t));
        case Tok::Str: next(); return postfix(ExprP(at(new ConstExpr(Value(t.text)), t)));
        case Tok::KwNil: next(); return ExprP(at(new ConstExpr(Value::object(nullptr)), t));
        case Tok::KwNot: next(); return ExprP(at(new NotExpr(parseFactor()), t));
        case Tok::Minus: next(); return ExprP(at(new NegExpr(parseFactor()), t));
        case Tok::Plus: next(); return parseFactor();
        case Tok::LParen: {
            next();
            ExprP e = parseExpr();
            expect(Tok::RParen);
            return postfix(std::move(e));
        }
        case Tok::LBrack: {
            next();
            auto s = std::make_unique<SetExpr>();
            at(s.get(), t);
            while (!is(Tok::RBrack)) {
                ExprP lo = parseExpr();
                ExprP hi;
                if (is(Tok::DotDot)) {
                    next();
                    hi = parseExpr();
                }
                s->items.push_back({std::move(lo), std::move(hi)});
                if (!is(Tok::Comma))
                    break;
                next();
            }
            expect(Tok::RBrack);
            return s;
        }
        case Tok::At: {
            next();
            const Token n = cur();
            const QString name = expectIdent();
            if (!prog_.routineIndex.count(name.toLower()))
                throw CompileError{QStringLiteral("Unknown routine '%1'").arg(name), n.line, n.col};
            return ExprP(at(new ConstExpr(Value(name)), t));
        }
        case Tok::Ident: return parseDesignator(false);
        default: fail(QStringLiteral("Expression expected but '%1' found").arg(describe(t)));
        }
    }

    void parseArgs(Args& args)
    {
        expect(Tok::LParen);
        while (!is(Tok::RParen)) {
            args.list.push_back(parseExpr());
            if (!is(Tok::Comma))
                break;
            next();
        }
        expect(Tok::RParen);
    }

    // Identifier with its .member, [index] and (args) tail.
    ExprP parseDesignator(bool statement)
    {
        const Token t = cur();
        if (!is(Tok::Ident))
            fail(QStringLiteral("Identifier expected but '%1' found").arg(describe(t)));
        next();
        ExprP e = resolve(t, statement);
        return postfix(std::move(e));
    }

    ExprP postfix(ExprP e)
    {
        for (;;) {
            const Token t = cur();
            if (is(Tok::Dot)) {
                next();
                const Token n = cur();
                const QString name = expectIdent();
                if (is(Tok::LParen)) {
                    auto m = std::make_unique<MethodCallExpr>(std::move(e), name);
                    at(m.get(), n);
                    parseArgs(m->args);
                    e = std::move(m);
                } else {
                    e = ExprP(at(new MemberExpr(std::move(e), name), n));
                }
            } else if (is(Tok::LBrack)) {
                next();
                for (;;) {
                    e = ExprP(at(new IndexExpr(std::move(e), parseExpr()), t));
                    if (!is(Tok::Comma))
                        break;
                    next();
                }
                expect(Tok::RBrack);
            } else {
                return e;
            }
        }
    }

    template <class CallNode>
    ExprP withArgs(CallNode* node, const Token& t)
    {
        at(node, t);
        ExprP e(node);
        if (is(Tok::LParen))
            parseArgs(node->args);
        return e;
    }

    ExprP resolveStatic(const Token& t, bool statement)
    {
        const QString lower = t.text.toLower();
        if (inRoutine_ || scope_.routine) {
            auto it = scope_.slotOf.constFind(lower);
            if (it != scope_.slotOf.constEnd()) {
                if (scope_.isRef.value(lower))
                    return ExprP(at(new RefParamExpr(it.value()), t));
                return ExprP(at(new LocalExpr(it.value()), t));
            }
            auto c = scope_.constants.constFind(lower);
            if (c != scope_.constants.constEnd())
                return ExprP(at(new ConstExpr(c.value()), t));
            // Assignment to the function's own name sets Result.
            if (inRoutine_ && statement && scope_.routine->resultSlot >= 0
                && scope_.routine->name.compare(t.text, Qt::CaseInsensitive) == 0 && is(Tok::Assign))
                return ExprP(at(new LocalExpr(scope_.routine->resultSlot), t));
        }
        if (auto g = prog_.globalIndex.find(lower); g != prog_.globalIndex.end())
            return ExprP(at(new GlobalExpr(&prog_.globals, g->second), t));
        if (auto c = prog_.constants.find(lower); c != prog_.constants.end())
            return ExprP(at(new ConstExpr(c->second), t));
        if (auto r = prog_.routineIndex.find(lower); r != prog_.routineIndex.end())
            return withArgs(new ScriptCallExpr(r->second), t);
        if (auto h = ei_.hostIndex.find(lower); h != ei_.hostIndex.end())
            return ExprP(at(new HostObjectExpr(h->second), t));
        for (auto it = ei_.libraries.rbegin(); it != ei_.libraries.rend(); ++it) {
            const ClassDesc& g = *it->globals;
            if (auto m = g.methods().find(lower); m != g.methods().end())
                return withArgs(new LibCallExpr(&m->second), t);
            if (auto p = g.props().find(lower); p != g.props().end())
                return ExprP(at(new LibVarExpr(&p->second), t));
            if (auto c = g.constants().find(lower); c != g.constants().end())
                return ExprP(at(new ConstExpr(c->second), t));
        }
        if (const ClassDesc* cls = engine_.findClass(t.text)) {
            if (is(Tok::LParen)) {
                next();
                ExprP inner = parseExpr();
                expect(Tok::RParen);
                return ExprP(at(new CastExpr(cls, std::move(inner)), t));
            }
            return ExprP(at(new ConstExpr(Value::classRef(cls)), t));
        }
        if (lower == QLatin1String("true") || lower == QLatin1String("false"))
            return ExprP(at(new ConstExpr(Value(lower == QLatin1String("true"))), t));
        if (const Builtin* b = findBuiltin(lower)) {
            ExprP e = withArgs(new BuiltinCallExpr(b), t);
            const int n = int(static_cast<BuiltinCallExpr*>(e.get())->args.list.size());
            if (n < b->minArgs || n > b->maxArgs)
                throw CompileError{QStringLiteral("Wrong number of arguments for '%1'").arg(QLatin1String(b->name)),
                                   t.line, t.col};
            return e;
        }
        return nullptr;
    }

    static Args* argsOf(Expr* e)
    {
        if (auto* c = dynamic_cast<ScriptCallExpr*>(e))
            return &c->args;
        if (auto* c = dynamic_cast<BuiltinCallExpr*>(e))
            return &c->args;
        if (auto* c = dynamic_cast<LibCallExpr*>(e))
            return &c->args;
        return nullptr;
    }

    ExprP resolve(const Token& t, bool statement)
    {
        if (withs_) {
            // Inside `with` the objects' members shadow every other name; which one
            // applies is known only at run time.
            auto w = std::make_unique<WithIdentExpr>(t.text, nullptr);
            at(w.get(), t);
            const size_t save = pos_;
            w->fallback = resolveStatic(t, statement);
            if (pos_ != save) {
                w->borrowed = argsOf(w->fallback.get());
            } else if (is(Tok::LParen) && !w->fallback) {
                w->args = std::make_unique<Args>();
                parseArgs(*w->args);
            }
            return w;
        }
        ExprP e = resolveStatic(t, statement);
        if (!e)
            throw CompileError{QStringLiteral("Unknown identifier '%1'").arg(t.text), t.line, t.col};
        return e;
    }

    Engine& engine_;
    Engine::Impl& ei_;
    Program& prog_;
    std::vector<Token> t_;
    size_t pos_ = 0;
    LocalScope scope_;
    bool inRoutine_ = false;
    int loops_ = 0;
    int withs_ = 0;
    int handlers_ = 0;
    int depth_ = 0;
};

} // namespace

// ---------------------------------------------------------------- entry points

std::unique_ptr<Program> compileProgram(Engine& engine, const QString& source)
{
    auto prog = std::make_unique<Program>();
    Parser p(engine, *prog, tokenize(source));
    p.mainRoutine();
    p.parseProgram();
    // The main block runs as a routine of its own (exception variables are its locals).
    auto main = std::move(p.main_);
    auto block = std::make_unique<BlockStmt>();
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

const Routine* findRoutine(const Program& program, const QString& lowerName)
{
    auto it = program.routineIndex.find(lowerName);
    return it == program.routineIndex.end() || lowerName.startsWith(u' ') ? nullptr : it->second;
}

void runMain(Engine& engine, Program& program)
{
    const Routine* main = program.routineIndex.at(QStringLiteral(" main"));
    Frame root;
    root.engine = &engine;
    enter(root, engine, *main, 0, [](Value*, Value**) {});
}

Value runRoutine(Engine& engine, Program&, const Routine& r, std::span<Value> args, Frame* caller)
{
    const int n = int(args.size());
    checkArity(r, n);
    Frame root;
    root.engine = &engine;
    if (caller)
        root = *caller;
    return enter(root, engine, r, n, [&](Value* locals, Value** refs) {
        for (int i = 0; i < n; ++i) {
            if (r.params[size_t(i)].byRef)
                refs[i] = &args[size_t(i)];
            else
                locals[i] = args[size_t(i)];
        }
    });
}

void traceInto(ScriptException& e, const Frame& f)
{
    if (e.traced)
        return;
    e.traced = true;
    e.line = f.line;
    e.col = f.col;
    for (const Frame* p = &f; p && p->routine; p = p->caller)
        e.callStack << QStringLiteral("%1 (%2:%3)").arg(p->routine->name).arg(p->line).arg(p->col);
}

ScriptException makeScriptException(const QString& className, const QString& message)
{
    auto obj = std::make_shared<ScriptExceptionObject>(className, message);
    return ScriptException(Value::ownedObject(obj), className, message);
}

ScriptException toScriptException(Frame& f)
{
    try {
        throw;
    } catch (ScriptException& e) {
        traceInto(e, f);
        return e;
    } catch (const Exception& e) {
        ScriptException se = makeScriptException(e.ClassName(), e.Message());
        traceInto(se, f);
        return se;
    } catch (const std::exception& e) {
        ScriptException se = makeScriptException(QStringLiteral("Exception"), QString::fromUtf8(e.what()));
        traceInto(se, f);
        return se;
    }
}

} // namespace zeq::script

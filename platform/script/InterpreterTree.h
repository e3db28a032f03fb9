// The evaluation tree as the interpreter's files share it: node bases, routines, argument lists,
// blocks, and the variable and addition nodes the parser looks into.
#pragma once
#include "platform/script/Runtime.h"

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

struct TTypeInfo;

struct TParam
{
    QString name;
    bool byRef = false;
    bool hasDefault = false;
    TScriptValue defaultValue;
    std::shared_ptr<const TTypeInfo> type; // a value parameter's declared type, when it converts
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
    const TRoutine* parent = nullptr; // set for a routine nested in another
    int line = 0;
    int col = 0;
};

// Values for one call, on the stack when few. Made one by one in order (each evaluated
// straight into its slot), or all Empty at once; only those made are destroyed.
class TValueBuf
{
public:
    struct TUnmade {};
    explicit TValueBuf(int n) : TValueBuf(n, TUnmade{}) { makeEmptyUpTo(n); }
    TValueBuf(int n, TUnmade)
        : p_(n <= kInline ? reinterpret_cast<TScriptValue*>(raw_)
                          : static_cast<TScriptValue*>(::operator new(size_t(n) * sizeof(TScriptValue))))
    {
    }
    ~TValueBuf()
    {
        for (int i = 0; i < made_; ++i)
            p_[i].~TScriptValue();
        if (p_ != reinterpret_cast<TScriptValue*>(raw_))
            ::operator delete(p_);
    }
    TValueBuf(const TValueBuf&) = delete;
    TValueBuf& operator=(const TValueBuf&) = delete;
    TScriptValue* data() { return p_; }

    // The next value from make(); make's result is built in place.
    template <class Make>
    void makeNext(Make&& make)
    {
        new (&p_[made_]) TScriptValue(make());
        ++made_;
    }
    void makeEmptyUpTo(int n)
    {
        for (TScriptValue* p = p_; made_ < n; ++made_)
            new (&p[made_]) TScriptValue();
    }

private:
    static constexpr int kInline = 8;
    alignas(TScriptValue) unsigned char raw_[kInline * sizeof(TScriptValue)];
    TScriptValue* p_;
    int made_ = 0;
};

inline constexpr int kMaxCallDepth = 1000;
inline constexpr int kMaxNesting = 200;
// Levels of operators and calls in one expression: evaluating and freeing it recurses that deep.
inline constexpr int kMaxExprHeight = 1000;
// Stack kept free below the deepest script call: the tallest expression takes about 200 KB
// (300 KB with the address sanitizer), the rest is for the native code it calls.
inline constexpr size_t kStackReserve = size_t(512) << 10;
// Statements between two looks at the stops of a run.
inline constexpr qint64 kTickSlice = 1024;


[[noreturn]] inline void runError(const QString& m) { throw EScriptError(m); }

// A value known while parsing.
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

// Arguments evaluated into a buffer; by-reference ones are written back afterwards.
struct TArgs
{
    std::vector<TExprP> list;

    template <class Fn>
    TScriptValue call(TScriptFrame& f, quint64 refMask, Fn&& fn) const
    {
        const int n = int(list.size());
        TValueBuf storage(n, TValueBuf::TUnmade{});
        for (int i = 0; i < n; ++i)
            storage.makeNext([&] { return list[size_t(i)]->eval(f); });
        TScriptValue* buf = storage.data();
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

TFlow execBlock(const std::vector<TStmtP>& list, TScriptFrame& f);

struct TBlockStmt : TStmt
{
    std::vector<TStmtP> list;
    TFlow exec(TScriptFrame& f) const override { return execBlock(list, f); }
};

} // namespace zeq::script

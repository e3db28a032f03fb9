// The interpreter's entry points: compiling and running programs and routines, calls into script
// routines in frames of their own, and the trace of script exceptions.
#include "platform/script/InterpreterParser.h"

#include <algorithm>
#include <array>
#include <pthread.h>

namespace zeq::script {

TProgram::~TProgram() = default;

namespace {

// The lowest address this thread's stack may reach before a script call or a deeper parse is
// refused (stacks grow down): a reserve stays free for the tallest expression and the native
// code it calls. A thread whose stack is no bigger than the reserve runs no script.
const char* stackFloor()
{
    // Worked out once per thread and kept. If the stack cannot be queried the floor is null and no
    // address lies below it, which leaves kMaxCallDepth as the limit on calls. For a stack no
    // bigger than the reserve, low + size is the stack's top, so every address on it is below the
    // floor.
    thread_local const char* const floor = []() -> const char* {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0)
            return nullptr;
        void* low = nullptr;
        size_t size = 0;
        const bool known = pthread_attr_getstack(&attr, &low, &size) == 0 && low;
        pthread_attr_destroy(&attr);
        return known ? static_cast<const char*>(low) + std::min(kStackReserve, size) : nullptr;
    }();
    return floor;
}

[[noreturn]] void stopRun(TScriptFrame& f, const QString& message,
                          const QString& errorClass = QStringLiteral("EScriptError"))
{
    auto e = std::make_shared<EScriptException>(makeScriptException(errorClass, message));
    traceInto(*e, f);
    throw EHaltSignal{std::move(e)};
}

struct TDepthGuard
{
    TScriptEngine::Impl& ei;
    explicit TDepthGuard(TScriptEngine::Impl& e) : ei(e)
    {
        if (++ei.callDepth > kMaxCallDepth
            || static_cast<const char*>(__builtin_frame_address(0)) < ei.stackFloor) {
            // The destructor does not run for an object whose constructor throws, so the count is
            // taken back by hand.
            --ei.callDepth;
            runError(QStringLiteral("Estouro de pilha"));
        }
    }
    ~TDepthGuard() { --ei.callDepth; }
};

// Runs the body in a new frame; fill(locals, refs) makes the n arguments given and binds them.
struct TNoAfter
{
    void operator()(TScriptValue*) const {}
};

// The errors of a call, out of line: their texts take no room in the frame of every call.
[[noreturn, gnu::cold, gnu::noinline]] void notDefined(const TRoutine& r)
{
    runError(QStringLiteral("Routine '%1' is declared but not defined").arg(r.name));
}
[[noreturn, gnu::cold, gnu::noinline]] void outsideParent(const TRoutine& r)
{
    runError(QStringLiteral("Routine '%1' called outside '%2'").arg(r.name, r.parent->name));
}
[[noreturn, gnu::cold, gnu::noinline]] void wrongArgumentCount(const TRoutine& r)
{
    runError(QStringLiteral("Wrong number of arguments for '%1'").arg(r.name));
}

// Lays out the parameters first, then the other slots, runs the body and takes the result. fill
// must make exactly n slots in order, since makeNext takes no index; after runs while the locals
// are still alive and is skipped when the body throws.
template <class Fill, class After = TNoAfter>
TScriptValue enter(TScriptFrame& caller, TScriptEngine& engine, const TRoutine& r, int n, Fill&& fill,
                   After&& after = After{})
{
    if (!r.body)
        notDefined(r);
    TDepthGuard guard(engine.impl());
    TValueBuf storage(r.nlocals, TValueBuf::TUnmade{});
    TScriptValue* locals = storage.data();
    // Up to 8 parameters need no allocation for refs. Entries of by-value parameters are left
    // unset, so refs may be read for by-reference ones only.
    std::array<TScriptValue*, 8> smallRefs;
    std::vector<TScriptValue*> bigRefs;
    TScriptValue** refs = smallRefs.data();
    const int np = int(r.params.size());
    if (np > 8) {
        bigRefs.resize(size_t(np));
        refs = bigRefs.data();
    }
    fill(storage, refs); // makes the first n
    for (int i = n; i < np; ++i) {
        const TParam& p = r.params[size_t(i)];
        storage.makeNext([&] { return p.defaultValue; });
        // An omitted by-reference argument has no variable of the caller's behind it, so it refers
        // to its own slot holding the default.
        if (p.byRef)
            refs[i] = &locals[i];
    }
    storage.makeEmptyUpTo(r.nlocals);
    // Applied on each entry, so a local starts from its declared value in every call, recursive
    // ones included.
    for (const auto& [slot, v] : r.localInit)
        locals[slot] = v;
    TScriptFrame f;
    f.engine = &engine;
    f.locals = locals;
    f.refs = refs;
    f.caller = &caller;
    f.routine = &r;
    if (r.parent) {
        // the enclosing routine's activation: the caller or one it is nested in
        TScriptFrame* p = &caller;
        // If Outer calls its nested A and A calls its sibling B, the caller is A's frame, whose
        // routine is not Outer; its outer link leads to Outer's frame, which B then uses.
        while (p && p->routine != r.parent)
            p = p->outer;
        if (!p)
            outsideParent(r);
        f.outer = p;
    }
    f.line = r.line;
    f.col = r.col;
    r.body->exec(f);
    after(locals);
    return r.resultSlot >= 0 ? std::move(locals[r.resultSlot]) : TScriptValue();
}

void checkArity(const TRoutine& r, int n)
{
    // Looking at the first argument not given is enough, because defaults come last. With three
    // parameters and a default on the third, 2 arguments pass and 1 fails, as the second has none.
    if (n > int(r.params.size()) || (n < int(r.params.size()) && !r.params[size_t(n)].hasDefault))
        wrongArgumentCount(r);
}

} // namespace

const char* currentStackFloor() { return stackFloor(); }

bool stackNearlyFull()
{
    const char* floor = stackFloor();
    return floor && static_cast<const char*>(__builtin_frame_address(0)) < floor;
}

void checkStops(TScriptFrame& f)
{
    TScriptEngine::Impl& ei = f.engine->impl();
    ei.steps += ei.slice;
    if (ei.haltRequested)
        throw EHaltSignal{};
    // A hook that runs script code could come back here; the flag keeps it from being called
    // within itself, and the destructor clears it even when the hook throws. The cancel test comes
    // after, so a cancel made by the hook takes effect in this check.
    if (ei.runHooks.tick && !ei.inTick) {
        struct TInTick
        {
            bool& flag;
            explicit TInTick(bool& f) : flag(f) { flag = true; }
            ~TInTick() { flag = false; }
        } inTick(ei.inTick);
        ei.runHooks.tick();
    }
    if (ei.cancelRequested.load(std::memory_order_relaxed)) {
        QString errorClass, message;
        {
            std::lock_guard lock(ei.stopMutex);
            errorClass = ei.stopClass;
            message = ei.stopMessage;
        }
        stopRun(f, message, errorClass);
    }
    if (ei.stepLimit > 0 && ei.steps > ei.stepLimit)
        stopRun(f, QStringLiteral("O script excedeu o limite de passos"));
    if (ei.deadline.hasExpired())
        stopRun(f, QStringLiteral("O script excedeu o tempo limite"));
    qint64 slice = kTickSlice;
    // The slice is cut so that the next check falls one step past the limit: with a limit of 1000
    // and 990 steps done it is at most 11, and 1001 trips the test above.
    if (ei.stepLimit > 0)
        slice = std::min(slice, ei.stepLimit - ei.steps + 1);
    ei.slice = ei.ticks = int(slice);
}

TScriptValue callScript(TScriptFrame& f, const TRoutine& r, const TArgs& args)
{
    const int n = int(args.list.size());
    checkArity(r, n);
    // By-reference arguments without direct storage go through a temporary written back.
    quint64 temps = 0;
    TScriptValue result = enter(f, *f.engine, r, n, [&](TValueBuf& locals, TScriptValue** refs) {
        for (int i = 0; i < n; ++i) {
            const TExpr& e = *args.list[size_t(i)];
            const TParam& param = r.params[size_t(i)];
            if (!param.byRef) {
                locals.makeNext([&] { return e.eval(f); });
                if (param.type)
                    coerceTyped(locals.data()[i], *param.type);
                continue;
            }
            TScriptValue* p = e.ref(f);
            if (!p) {
                // the slot of a var parameter is otherwise unused: it holds the temporary
                locals.makeNext([&] { return e.eval(f); });
                p = &locals.data()[i];
                if (e.isLvalue() && i < 64)
                    temps |= quint64(1) << i;
            } else {
                // The routine works on the caller's storage through refs; the empty value just
                // keeps later arguments in their own slots.
                locals.makeNext([] { return TScriptValue(); });
            }
            refs[i] = p;
        }
    }, [&](TScriptValue* locals) {
        // Written back after the body has finished: bit i stands for argument i, so arguments 0
        // and 2 give temps 5. A body that throws leads to no write-back.
        if (temps)
            for (int i = 0; i < n; ++i)
                if ((temps >> i) & 1)
                    args.list[size_t(i)]->assign(f, locals[i]);
    });
    return result;
}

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
    // Unit blocks go ahead of the program's own statements, so the main block runs after them.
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
    // The leading space keeps the main block's entry apart from script names, and it is refused
    // here so that it cannot be found by name.
    return it == program.routineIndex.end() || lowerName.startsWith(u' ') ? nullptr : it->second;
}

void runMain(TScriptEngine& engine, TProgram& program)
{
    const TRoutine* main = program.routineIndex.at(QStringLiteral(" main"));
    TScriptFrame root;
    root.engine = &engine;
    enter(root, engine, *main, 0, [](TValueBuf&, TScriptValue**) {});
}

TScriptValue runRoutine(TScriptEngine& engine, TProgram&, const TRoutine& r, std::span<TScriptValue> args,
                        TScriptFrame* caller)
{
    const int n = int(args.size());
    checkArity(r, n);
    TScriptFrame root;
    root.engine = &engine;
    // The copy carries the caller's routine and outer link, which enter needs to find the
    // enclosing activation of a nested routine.
    if (caller)
        root = *caller;
    return enter(root, engine, r, n, [&](TValueBuf& locals, TScriptValue** refs) {
        for (int i = 0; i < n; ++i) {
            if (r.params[size_t(i)].byRef) {
                // The routine writes straight into args, which is how the caller gets changed
                // values back.
                refs[i] = &args[size_t(i)];
                locals.makeNext([] { return TScriptValue(); });
            } else {
                locals.makeNext([&] { return args[size_t(i)]; });
            }
        }
    });
}

void traceInto(EScriptException& e, const TScriptFrame& f)
{
    // Only the first trace is kept, so a later call with an outer frame does not replace the place
    // of the error.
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
        // Rethrows the exception being handled to sort it by type, so this must be called from
        // within a catch block; with none active, throw ends the process.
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

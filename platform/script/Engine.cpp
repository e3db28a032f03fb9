// The engine: the process-wide library list, descriptors, loading, running, and calls between scripts and the host.
#include "platform/script/Engine.h"
#include "platform/script/HostErrors.h"
#include "platform/script/Events.h"
#include "platform/script/Runtime.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/FormatSettings.h"

#include <QMetaProperty>
#include <QThread>

namespace zeq::script {

// ---------------------------------------------------------------- process-wide lists

namespace {

// One registered library, shared by all engines of the process. The name is kept beside the
// factory so that a search need not build the library. With explicitLoad false, each new engine
// loads it in its constructor; otherwise it waits for AddLibrary.
struct TRegisteredLibrary
{
    TLibraryFactory factory;
    QString name;
    bool explicitLoad = true;
};

std::vector<TRegisteredLibrary>& libraryList()
{
    // The list is built on first use, so registrations made by static initializers of other units
    // work in whatever order these run. The two maps below do the same.
    static std::vector<TRegisteredLibrary> list;
    return list;
}

std::unordered_map<QString, TAdapterFactory>& adapterList()
{
    static std::unordered_map<QString, TAdapterFactory> list;
    return list;
}

std::unordered_map<QString, std::function<void(const QString&)>>& hostExceptions()
{
    static std::unordered_map<QString, std::function<void(const QString&)>> list;
    return list;
}

// Throws the host's exception for a script exception of a registered class; else returns.
void raiseAsHost(const EScriptException& e)
{
    const auto& list = hostExceptions();
    if (list.empty())
        return;
    // The registered function is expected to throw. If it returns, the caller goes on and raises
    // the script's exception itself.
    if (auto it = list.find(e.ClassName().toLower()); it != list.end())
        it->second(e.Message());
}

} // namespace

void RegisterHostException(const QString& className, std::function<void(const QString&)> raise)
{
    hostExceptions()[className.toLower()] = std::move(raise);
}

void RegisterLibrary(TLibraryFactory factory, bool explicitLoad)
{
    // This instance is built just to ask for its name; engines make their own through the factory.
    const QString name = factory()->LibraryName();
    for (auto& r : libraryList())
        if (r.name.compare(name, Qt::CaseInsensitive) == 0) {
            // A second registration under the same name, in whatever case, replaces the factory.
            // Engines that have loaded the library keep the instance they have.
            r.factory = std::move(factory);
            r.explicitLoad = explicitLoad;
            return;
        }
    libraryList().push_back({std::move(factory), name, explicitLoad});
}

void RegisterEventAdapter(const QString& eventType, TAdapterFactory factory)
{
    adapterList()[eventType.toLower()] = std::move(factory);
}

const TAdapterFactory* FindEventAdapter(const QString& eventType)
{
    // The pointer leads into the map, so it stays valid when other adapters are added, and a new
    // registration of the same type changes what it points to.
    auto it = adapterList().find(eventType.toLower());
    return it == adapterList().end() ? nullptr : &it->second;
}

// Wraps a host exception as an object a script can hold. The value shares ownership of it, so it
// outlives the C++ exception it was made from.
TScriptValue exceptionValue(const Exception& e)
{
    return TScriptValue::ownedObject(std::make_shared<TScriptExceptionObject>(e.ClassName(), e.Message()));
}

// ---------------------------------------------------------------- descriptors

const TScriptValue& TCallContext::InputArg(int index) const
{
    if (index < 0 || index >= argc_)
        throw EScriptError(QStringLiteral("Argument index %1 out of range").arg(index));
    return args_[index];
}

void TCallContext::SetInputArg(int index, TScriptValue value)
{
    if (index < 0 || index >= argc_)
        throw EScriptError(QStringLiteral("Argument index %1 out of range").arg(index));
    args_[index] = std::move(value);
}

TMethodDesc& TMethodDesc::SetVarArgs(std::initializer_list<int> indexes)
{
    // One bit per argument position: {0, 2} gives mask 5. Indexes outside 0 to 63 are skipped, as
    // the mask has 64 bits, and earlier marks stay.
    for (int i : indexes)
        if (i >= 0 && i < 64)
            varArgMask |= quint64(1) << i;
    return *this;
}

// Compares descriptors by identity up the parent chain first. The Qt classes are asked second,
// which covers relations the chain does not show; that needs a meta object on both sides.
bool TClassDesc::InheritsFrom(const TClassDesc* other) const
{
    for (const TClassDesc* c = this; c; c = c->parent_)
        if (c == other)
            return true;
    if (meta_ && other && other->meta_)
        return meta_->inherits(other->meta_);
    return false;
}

TMethodDesc& TClassDesc::DefineMethod(const QString& name, int argc, TResultKind resultKind,
                                      const QMetaObject* resultClass, TBinding binding, bool isClassMethod,
                                      int defaultCount, const QString& argDef)
{
    TMethodDesc m;
    m.name = name;
    m.argc = argc;
    m.resultKind = resultKind;
    m.resultClass = resultClass;
    m.binding = std::move(binding);
    m.isClassMethod = isClassMethod;
    // Keeps the number of defaulted arguments within the arguments there are, so argc minus this
    // count is not negative.
    m.defaultCount = std::clamp(defaultCount, 0, argc);
    m.argDef = argDef;
    // A method defined again under the same name replaces the earlier one. The reference goes to
    // the stored entry, so the caller can refine it, for example with SetVarArgs.
    return methods_.insert_or_assign(name.toLower(), std::move(m)).first->second;
}

TPropDesc& TClassDesc::DefineProp(const QString& name, TScriptValueKind kind, TBinding getter, TBinding setter,
                                  const QMetaObject* propClass)
{
    return props_
        .insert_or_assign(name.toLower(), TPropDesc{name, kind, std::move(getter), std::move(setter), propClass})
        .first->second;
}

void TClassDesc::AddConstant(const QString& name, TScriptValue value)
{
    constants_.insert_or_assign(name.toLower(), std::move(value));
}

template <class Map>
static auto findUp(const TClassDesc* c, const Map& (TClassDesc::*get)() const, const QString& key)
    -> const typename Map::mapped_type*
{
    // The nearest class wins, so a descendant's entry hides its ancestor's. Keys are stored in
    // lower case and compared as they are, so callers must pass a lowered name.
    for (; c; c = c->Parent()) {
        const Map& m = (c->*get)();
        if (auto it = m.find(key); it != m.end())
            return &it->second;
    }
    return nullptr;
}

const TMethodDesc* TClassDesc::FindMethod(const QString& lowerName) const
{
    return findUp(this, &TClassDesc::Methods, lowerName);
}
const TPropDesc* TClassDesc::FindProp(const QString& lowerName) const
{
    return findUp(this, &TClassDesc::Props, lowerName);
}
const TScriptValue* TClassDesc::FindConstant(const QString& lowerName) const
{
    return findUp(this, &TClassDesc::Constants, lowerName);
}
const TEventDesc* TClassDesc::FindEvent(const QString& lowerName) const
{
    for (const TClassDesc* c = this; c; c = c->Parent())
        if (auto it = c->events_.find(lowerName); it != c->events_.end())
            return &it->second;
    return nullptr;
}

const TClassDesc* TScriptEngine::Impl::exceptionClass(const QString& name)
{
    auto it = classes.find(name.toLower());
    if (it != classes.end())
        return it->second.get();
    // An exception class nobody declared is made on demand under Exception and kept, so later
    // lookups get the same descriptor. The constructor defines "Exception", which this line relies
    // on.
    const TClassDesc* base = classes.at(QStringLiteral("exception")).get();
    auto c = std::make_unique<TClassDesc>(name, nullptr, base);
    const TClassDesc* r = c.get();
    classes[name.toLower()] = std::move(c);
    return r;
}

// ---------------------------------------------------------------- engine

class TRunGuard
{
public:
    // Counts nested entries. The first one resets the counters and the deadline and reports the
    // start, so a routine called back during a run uses up the limits of that run and not fresh
    // ones.
    explicit TRunGuard(TScriptEngine& e) : e_(e)
    {
        if (e_.depth_++ == 0) {
            e_.d->startRun();
            if (e_.d->runHooks.started)
                e_.d->runHooks.started();
        }
    }
    ~TRunGuard()
    {
        // The end is reported when the outermost entry leaves, also when an exception is passing
        // through.
        if (--e_.depth_ == 0 && e_.d->runHooks.ended)
            e_.d->runHooks.ended();
    }

private:
    TScriptEngine& e_;
};

TScriptEngine::TScriptEngine(QObject* parent) : QObject(parent), d(std::make_unique<Impl>())
{
    // Name and parent. A parent stands before its descendants, because DefineClass looks it up at
    // once and a missing one would leave the class without a parent.
    static const char* const exceptions[][2] = {
        {"Exception", nullptr}, {"EAbort", "Exception"}, {"EConvertError", "Exception"},
        {"EVariantError", "Exception"}, {"EVariantOverflowError", "EVariantError"}, {"EDivByZero", "Exception"},
        {"EScriptError", "Exception"}, {"EInvalidCast", "Exception"}, {"EListError", "Exception"},
        {"EComponentError", "Exception"}, {"EInOutError", "Exception"}, {"EArgumentException", "Exception"},
        {"EDatabaseError", "Exception"}, {"EFOpenError", "Exception"}, {"EOverflow", "Exception"},
    };
    for (const auto& e : exceptions)
        DefineClass(QString::fromLatin1(e[0]), e[1] ? QString::fromLatin1(e[1]) : QString());
    // Libraries come after the exception classes, so their Init can already find these.
    for (const auto& r : libraryList())
        if (!r.explicitLoad)
            AddLibrary(r.name);
}

TScriptEngine::~TScriptEngine()
{
    // Set first so that CanDispatchEvents answers false while handlers are put back and objects
    // are destroyed below.
    destroying_ = true;
    // Give every event its previous handler back: the objects may outlive this engine.
    for (auto it = d->hooks.rbegin(); it != d->hooks.rend(); ++it)
        if (void* target = it->target())
            it->event->set(target, it->previous);
    d->hooks.clear();
    // What the scripts created and nobody owns dies with the engine, the last made first;
    // freeing one may free others.
    while (!d->created.empty()) {
        // The entry is copied and taken off before destroy runs, because that call may change the
        // list. Testing for empty on each turn copes with such changes.
        const TCreatedObject c = d->created.back();
        d->created.pop_back();
        // An expired token means the object is already gone, and one with an owner is left for
        // that owner to free.
        if (!c.alive.expired() && !c.ops->hasOwner(c.root))
            c.ops->destroy(c.root);
    }
}

TClassDesc& TScriptEngine::DefineClass(const QMetaObject& meta, const QString& scriptName)
{
    // Declaring the same Qt class again returns the first descriptor, and the new script name is
    // ignored.
    if (auto it = d->byMeta.find(&meta); it != d->byMeta.end())
        return *it->second;
    QString name = scriptName;
    if (name.isEmpty()) {
        // Without a given name, the class info "ScriptName" decides, and the C++ class name is
        // used if there is none.
        name = QString::fromLatin1(meta.className());
        const int ci = meta.indexOfClassInfo("ScriptName");
        if (ci >= 0)
            name = QString::fromLatin1(meta.classInfo(ci).value());
    }
    // The parent is the nearest declared ancestor, so undeclared classes in between are passed
    // over.
    auto c = std::make_unique<TClassDesc>(name, &meta, ClassFor(meta.superClass()));
    TClassDesc* r = c.get();
    // Descendants declared earlier now inherit through this one.
    for (auto& [key, other] : d->classes)
        if (other->MetaObject() && other->MetaObject() != &meta && other->MetaObject()->inherits(&meta)) {
            // With A above B above C and just A and C declared, C has parent A. Declaring B now
            // moves C under B, since B inherits A. If C's parent already lies between B and C, B
            // does not inherit it and C stays.
            const TClassDesc* p = other->Parent();
            if (!p || (p->MetaObject() && meta.inherits(p->MetaObject())))
                other->SetParent(r);
        }
    d->classes[name.toLower()] = std::move(c);
    d->byMeta[&meta] = r;
    // Starting at the offset takes the enumerations of this class alone; inherited ones belong to
    // the ancestor that declares them.
    for (int i = meta.enumeratorOffset(); i < meta.enumeratorCount(); ++i) {
        const QMetaEnum en = meta.enumerator(i);
        DefineEnum(en);
        // Each enumeration key also becomes a constant of the class, so it can be reached through
        // the class and its descendants.
        for (int k = 0; k < en.keyCount(); ++k)
            r->AddConstant(QString::fromLatin1(en.key(k)), qint64(en.value(k)));
    }
    return *r;
}

TClassDesc& TScriptEngine::DefineClass(const QString& name, const QString& parentName)
{
    // The first declaration wins: a known name returns its class as it is, whatever parent is
    // given now.
    if (auto it = d->classes.find(name.toLower()); it != d->classes.end())
        return *it->second;
    auto c = std::make_unique<TClassDesc>(name, nullptr, parentName.isEmpty() ? nullptr : FindClass(parentName));
    TClassDesc* r = c.get();
    d->classes[name.toLower()] = std::move(c);
    return *r;
}

TClassDesc& TScriptEngine::DefineNativeClass(const QString& name, const QString& parentName, const TNativeOps& ops)
{
    const TClassDesc* parent = parentName.isEmpty() ? nullptr : FindClass(parentName);
    // The native operations receive an object as a pointer to its root type. A parent with another
    // root would be handed a pointer of the wrong type, so the pair is refused before anything is
    // defined.
    if (parent && parent->Native() && *parent->Native()->root != *ops.root)
        throw EScriptError(QStringLiteral("Class '%1' is held apart from its parent '%2'").arg(name, parentName));
    TClassDesc& c = DefineClass(name, parentName);
    // A class that already has native operations keeps them and is listed once.
    if (!c.Native()) {
        c.SetNative(ops);
        d->nativeClasses.push_back(&c);
    }
    // Resolved types may now have a nearer declared class.
    d->nativeByType.clear();
    // Puts back the exact types of the declared classes after the clearing. Resolved ancestors are
    // found anew by NativeClassOf.
    for (TClassDesc* n : d->nativeClasses)
        d->nativeByType[std::type_index(*n->Native()->type)] = n;
    return c;
}

const TClassDesc* TScriptEngine::NativeClassOf(const TObjectRef& ref) const
{
    if (!ref.isNative())
        return nullptr;
    // The object's exact type is looked up first. This covers declared classes and earlier answers
    // without a walk through the list.
    const std::type_index key(*ref.dynType);
    if (auto it = d->nativeByType.find(key); it != d->nativeByType.end())
        return it->second;
    void* p = ref.liveNative();
    // An undeclared class: its nearest declared ancestor, the deepest class it is one of.
    const TClassDesc* best = nullptr;
    int bestDepth = -1;
    for (const TClassDesc* n : d->nativeClasses) {
        // The roots are compared before isA is called, because the pointer has meaning just for
        // classes with the same root.
        if (*n->Native()->root != *ref.rootType || !n->Native()->isA(p))
            continue;
        int depth = 0;
        for (const TClassDesc* c = n->Parent(); c; c = c->Parent())
            ++depth;
        // Depth counts the ancestors, so the most derived match wins. At equal depth the one
        // declared first stays.
        if (depth > bestDepth) {
            best = n;
            bestDepth = depth;
        }
    }
    // A found class is remembered for this type until DefineNativeClass clears the map. A failure
    // is not stored and is searched again.
    if (best)
        d->nativeByType[key] = best;
    return best;
}

TClassDesc& TScriptEngine::Globals(IScriptLibrary& library)
{
    // Matched by the library's address and not its name. It works during Init because AddLibrary
    // stores the library before calling it.
    for (auto& l : d->libraries)
        if (l.library.get() == &library)
            return *l.globals;
    throw EScriptError(QStringLiteral("Library '%1' is not loaded").arg(library.LibraryName()));
}

const TClassDesc* TScriptEngine::FindClass(const QString& name) const
{
    auto it = d->classes.find(name.toLower());
    return it == d->classes.end() ? nullptr : it->second.get();
}

const TClassDesc* TScriptEngine::ClassFor(const QMetaObject* meta) const
{
    for (; meta; meta = meta->superClass())
        if (auto it = d->byMeta.find(meta); it != d->byMeta.end())
            return it->second;
    return nullptr;
}

bool TScriptEngine::AddLibrary(QStringView libraryName, bool)
{
    // The built-in routines are these units' own: a script's `uses` of them finds them loaded.
    static const QStringList builtinUnits{QStringLiteral("System"), QStringLiteral("SysUtils"),
                                          QStringLiteral("StrUtils"), QStringLiteral("DateUtils"),
                                          QStringLiteral("Math"), QStringLiteral("Variants")};
    if (builtinUnits.contains(libraryName, Qt::CaseInsensitive))
        return true;
    // A library already in the list is not initialized again, and the answer is still true.
    if (HasLibrary(libraryName))
        return true;
    for (const auto& r : libraryList()) {
        if (r.name.compare(libraryName, Qt::CaseInsensitive) != 0)
            continue;
        TLoadedLibrary l;
        l.library = r.factory();
        l.name = r.name;
        l.globals = std::make_unique<TClassDesc>(r.name, nullptr, nullptr);
        // The pointer is taken before the entry moves into the list, since l no longer holds the
        // library afterwards.
        IScriptLibrary* lib = l.library.get();
        d->libraries.push_back(std::move(l));
        // Init comes last: it may ask for Globals, which searches the list, and a library that
        // asks for this one in turn finds it there instead of starting an endless chain.
        lib->Init(*this);
        return true;
    }
    return false;
}

bool TScriptEngine::HasLibrary(QStringView libraryName) const
{
    for (const auto& l : d->libraries)
        if (l.name.compare(libraryName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TScriptEngine::AddObject(const QString& name, QObject* object)
{
    const QString lower = name.toLower();
    // A known name gets the new object in its old slot, so the index stays the same; a new name
    // goes to the end. The overload below follows the same rule.
    if (auto it = d->hostIndex.find(lower); it != d->hostIndex.end()) {
        d->hostObjects[size_t(it->second)] = TScriptValue::object(object);
        return;
    }
    d->hostIndex[lower] = int(d->hostObjects.size());
    d->hostObjects.push_back(TScriptValue::object(object));
}

void TScriptEngine::AddObject(const QString& name, TScriptValue object)
{
    const QString lower = name.toLower();
    if (auto it = d->hostIndex.find(lower); it != d->hostIndex.end()) {
        d->hostObjects[size_t(it->second)] = std::move(object);
        return;
    }
    d->hostIndex[lower] = int(d->hostObjects.size());
    d->hostObjects.push_back(std::move(object));
}

void TScriptEngine::AddComponent(QObject* component)
{
    if (!component)
        return;
    QString name = component->objectName();
    // A component's own Name goes before Qt's objectName. If both are empty, nothing is added, as
    // a script could not refer to it.
    if (auto* c = dynamic_cast<TComponent*>(component); c && !c->Name().isEmpty())
        name = c->Name();
    if (!name.isEmpty())
        AddObject(name, component);
}

void TScriptEngine::SetSource(const QString& source)
{
    d->source = source;
    // The old program goes with the old text. Until the next Compile or Execute there are no
    // routines or variables to reach and events are refused.
    d->program.reset();
}

TCompileResult TScriptEngine::Compile()
{
    TCompileResult r;
    compiling_ = true;
    // Clears the flag on every way out, including an exception that is not caught here. While it
    // is set, CanDispatchEvents keeps events out.
    struct Done { bool& f; ~Done() { f = false; } } done{compiling_};
    try {
        d->program = compileProgram(*this, d->source);
    } catch (const ECompileError& e) {
        // A failed compile leaves no program behind, so a later Execute compiles again and reports
        // the error instead of running old code.
        d->program.reset();
        r.ok = false;
        r.message = e.message;
        r.line = e.line;
        r.col = e.col;
    } catch (const Exception& e) {
        d->program.reset();
        r.ok = false;
        r.message = e.Message();
    }
    return r;
}

namespace {
void fillError(TRunResult& r, const EScriptException& e)
{
    r.ok = false;
    r.errorClass = e.ClassName();
    r.message = e.Message();
    r.line = e.line;
    r.col = e.col;
    r.callStack = e.callStack;
}
} // namespace

TRunResult TScriptEngine::Execute()
{
    TRunResult r;
    if (!d->program) {
        // Compiles on demand and before the run guard exists, so the time spent here does not
        // count against the time limit and the run hooks are not called for a failed compile.
        const TCompileResult c = Compile();
        if (!c.ok) {
            r.ok = false;
            r.errorClass = QStringLiteral("ECompileError");
            r.message = c.message;
            r.line = c.line;
            r.col = c.col;
            return r;
        }
    }
    // A new main run lifts an earlier Halt. A routine call does not, so after a Halt events stay
    // refused until Execute.
    halted_ = false;
    TRunGuard guard(*this);
    try {
        runMain(*this, *d->program);
    } catch (const EScriptException& e) {
        fillError(r, e);
    } catch (EHaltSignal& h) {
        // A plain Halt leaves the result at success. A signal that carries an error is reported
        // like an uncaught script exception.
        if (h.error)
            fillError(r, *h.error);
    } catch (const Exception& e) {
        r.ok = false;
        r.errorClass = e.ClassName();
        r.message = e.Message();
    }
    return r;
}

bool TScriptEngine::HasRoutine(QStringView routine) const
{
    return d->program && findRoutine(*d->program, routine.toString().toLower());
}

TScriptValue TScriptEngine::CallSubroutine(QStringView routine, std::span<TScriptValue> args)
{
    return callSubroutine(routine, args, true);
}

namespace {
// The error as the host's outermost call hands it on: with the host's text for it.
[[noreturn]] void throwForHost(const EScriptException& e, const std::function<QString(const TRunResult&)>& text)
{
    // EAbort keeps its own text, and without a text function the error goes out unchanged.
    if (!text || e.ClassName() == u"EAbort")
        throw e;
    TRunResult r;
    fillError(r, e);
    // The message alone is replaced. Class, exception object, position and call stack are carried
    // over, so the host can still tell where the error arose.
    EScriptException out(e.Object(), e.ClassName(), text(r));
    out.line = e.line;
    out.col = e.col;
    out.callStack = e.callStack;
    out.traced = e.traced;
    throw out;
}
} // namespace

TScriptValue TScriptEngine::callSubroutine(QStringView routine, std::span<TScriptValue> args, bool forHost)
{
    if (!d->program)
        throw EScriptError(QStringLiteral("Script is not compiled"));
    const TRoutine* r = findRoutine(*d->program, routine.toString().toLower());
    if (!r)
        throw EScriptError(QStringLiteral("Unknown routine '%1'").arg(routine));
    TRunGuard guard(*this);
    // The guard has already counted this call, so a depth of 1 means no other run is in progress.
    // In nested calls the original message is kept, as an outer level may still handle the error.
    const bool outermost = forHost && depth_ == 1;
    try {
        return runRoutine(*this, *d->program, *r, args, nullptr);
    } catch (EHaltSignal& h) {
        // a stop with an error goes on as one; the run that called in stops at its next statement
        if (h.error) {
            // An exception the host registered for this class comes first: if it is thrown, the
            // host's error text is not asked for.
            raiseAsHost(*h.error);
            if (outermost)
                throwForHost(*h.error, d->hostErrorText);
            throw EScriptException(*h.error);
        }
        // A plain Halt inside the routine ends the call with an empty value, not with an error.
        return TScriptValue();
    } catch (const EScriptException& e) {
        raiseAsHost(e);
        if (outermost)
            throwForHost(e, d->hostErrorText);
        throw;
    }
}

TRunResult TScriptEngine::ExecuteSubroutine(QStringView routine, std::span<TScriptValue> args)
{
    TRunResult r;
    try {
        // Passes false for forHost, so the result carries the original message and not the host's
        // text. Errors of the script or of the runtime end up in the result instead of being
        // thrown.
        r.result = callSubroutine(routine, args, false);
    } catch (const EScriptException& e) {
        fillError(r, e);
    } catch (const Exception& e) {
        r.ok = false;
        r.errorClass = e.ClassName();
        r.message = e.Message();
    }
    return r;
}

TScriptValue TScriptEngine::Variable(QStringView name) const
{
    if (!d->program)
        return TScriptValue();
    const QString lower = name.toString().toLower();
    // Globals are searched before constants. An unknown name gives an empty value, the same as a
    // variable not assigned yet.
    if (auto it = d->program->globalIndex.find(lower); it != d->program->globalIndex.end())
        return d->program->globals[size_t(it->second)];
    if (auto it = d->program->constants.find(lower); it != d->program->constants.end())
        return it->second;
    return TScriptValue();
}

bool TScriptEngine::SetVariable(QStringView name, TScriptValue value)
{
    if (!d->program)
        return false;
    // Constants are not searched here, so trying to set one returns false.
    auto it = d->program->globalIndex.find(name.toString().toLower());
    if (it == d->program->globalIndex.end())
        return false;
    d->program->globals[size_t(it->second)] = std::move(value);
    return true;
}

bool TScriptEngine::CanDispatchEvents() const
{
    return !compiling_ && !halted_ && !destroying_ && !shutdown_ && d->program != nullptr;
}

void TScriptEngine::Halt()
{
    halted_ = true;
    // Outside a run there is nothing to stop, and the mark alone remains. Inside one, clearing
    // ticks makes the next statement look at the request at once.
    if (depth_ > 0) {
        d->haltRequested = true;
        d->ticks = 0;
    }
}

void TScriptEngine::Cancel()
{
    Stop(QStringLiteral("EScriptError"), QStringLiteral("Script cancelado"));
}

void TScriptEngine::Stop(const QString& errorClass, const QString& message)
{
    {
        // The lock keeps class and message together as a pair, since another thread may call this
        // while the script runs.
        std::lock_guard lock(d->stopMutex);
        if (d->shutdown)
            return; // the end's quiet stop stays
        d->stopClass = errorClass;
        d->stopMessage = message;
    }
    // Set after the texts are in place, so a run that sees the flag finds the reason for the stop.
    d->cancelRequested.store(true, std::memory_order_relaxed);
    // The next statement looks (from another thread, one of the next thousand or so).
    if (depth_ > 0 && QThread::currentThread() == thread())
        d->ticks = 0;
}

void TScriptEngine::Shutdown(const QString& message)
{
    // Stop must come first: once shutdown is set it returns early, and neither this message nor
    // the request would be stored.
    Stop(QStringLiteral("EAbort"), message);
    std::lock_guard lock(d->stopMutex);
    d->shutdown = true;
    shutdown_ = true;
}

void TScriptEngine::SetHostErrorText(std::function<QString(const TRunResult&)> text)
{
    d->hostErrorText = std::move(text);
}

void TScriptEngine::SetRunHooks(TRunHooks hooks)
{
    d->runHooks = std::move(hooks);
}

void TScriptEngine::SetStepLimit(qint64 steps)
{
    d->stepLimit = std::max<qint64>(steps, 0);
}

void TScriptEngine::SetTimeLimit(int milliseconds)
{
    // Negative values become 0, which startRun turns into a deadline that does not expire.
    d->timeLimitMs = std::max(milliseconds, 0);
}

void TScriptEngine::Impl::startRun()
{
    // Called by the guard at the outermost entry, so steps, deadline and stack floor are measured
    // from there for all nested calls.
    ticks = slice = 1;
    steps = 0;
    haltRequested = false;
    // A cancel left from an earlier run is dropped so it does not stop this one. After Shutdown it
    // is kept, so later runs are stopped as well.
    if (!shutdown)
        cancelRequested.store(false, std::memory_order_relaxed);
    deadline = timeLimitMs > 0 ? QDeadlineTimer(timeLimitMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    stackFloor = currentStackFloor();
}

void TScriptEngine::SetFreeHandler(std::function<bool(QObject*)> handler)
{
    d->freeHandler = std::move(handler);
}

void TScriptEngine::SetUnitResolver(std::function<std::optional<QString>(QStringView)> resolver)
{
    d->unitResolver = std::move(resolver);
}

} // namespace zeq::script

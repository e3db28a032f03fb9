// The engine: the process-wide library list, loading, running, and calls between scripts and the host.
#include "platform/script/Engine.h"
#include "platform/script/Events.h"
#include "platform/script/Runtime.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/FormatSettings.h"

#include <QMetaProperty>
#include <QThread>

namespace zeq::script {

// ---------------------------------------------------------------- process-wide lists

namespace {

struct RegisteredLibrary
{
    LibraryFactory factory;
    QString name;
    bool explicitLoad = true;
};

std::vector<RegisteredLibrary>& libraryList()
{
    static std::vector<RegisteredLibrary> list;
    return list;
}

std::unordered_map<QString, AdapterFactory>& adapterList()
{
    static std::unordered_map<QString, AdapterFactory> list;
    return list;
}

[[noreturn]] void runError(const QString& m) { throw EScriptError(m); }

} // namespace

void registerLibrary(LibraryFactory factory, bool explicitLoad)
{
    const QString name = factory()->libraryName();
    for (auto& r : libraryList())
        if (r.name.compare(name, Qt::CaseInsensitive) == 0) {
            r.factory = std::move(factory);
            r.explicitLoad = explicitLoad;
            return;
        }
    libraryList().push_back({std::move(factory), name, explicitLoad});
}

void registerEventAdapter(const QString& eventType, AdapterFactory factory)
{
    adapterList()[eventType.toLower()] = std::move(factory);
}

const AdapterFactory* findEventAdapter(const QString& eventType)
{
    auto it = adapterList().find(eventType.toLower());
    return it == adapterList().end() ? nullptr : &it->second;
}

Value exceptionValue(const Exception& e)
{
    return Value::ownedObject(std::make_shared<ScriptExceptionObject>(e.ClassName(), e.Message()));
}

// ---------------------------------------------------------------- descriptors

const Value& CallContext::inputArg(int index) const
{
    if (index < 0 || index >= argc_)
        throw EScriptError(QStringLiteral("Argument index %1 out of range").arg(index));
    return args_[index];
}

void CallContext::setInputArg(int index, Value value)
{
    if (index < 0 || index >= argc_)
        throw EScriptError(QStringLiteral("Argument index %1 out of range").arg(index));
    args_[index] = std::move(value);
}

MethodDesc& MethodDesc::setVarArgs(std::initializer_list<int> indexes)
{
    for (int i : indexes)
        if (i >= 0 && i < 64)
            varArgMask |= quint64(1) << i;
    return *this;
}

bool ClassDesc::inheritsFrom(const ClassDesc* other) const
{
    for (const ClassDesc* c = this; c; c = c->parent_)
        if (c == other)
            return true;
    if (meta_ && other && other->meta_)
        return meta_->inherits(other->meta_);
    return false;
}

MethodDesc& ClassDesc::defineMethod(const QString& name, int argc, ResultKind resultKind,
                                    const QMetaObject* resultClass, Binding binding, bool isClassMethod,
                                    int defaultCount, const QString& argDef)
{
    MethodDesc m;
    m.name = name;
    m.argc = argc;
    m.resultKind = resultKind;
    m.resultClass = resultClass;
    m.binding = std::move(binding);
    m.isClassMethod = isClassMethod;
    m.defaultCount = std::clamp(defaultCount, 0, argc);
    m.argDef = argDef;
    return methods_.insert_or_assign(name.toLower(), std::move(m)).first->second;
}

PropDesc& ClassDesc::defineProp(const QString& name, ValueKind kind, Binding getter, Binding setter,
                                const QMetaObject* propClass)
{
    return props_.insert_or_assign(name.toLower(), PropDesc{name, kind, std::move(getter), std::move(setter), propClass})
        .first->second;
}

void ClassDesc::addConstant(const QString& name, Value value)
{
    constants_.insert_or_assign(name.toLower(), std::move(value));
}

template <class Map>
static auto findUp(const ClassDesc* c, const Map& (ClassDesc::*get)() const, const QString& key)
    -> const typename Map::mapped_type*
{
    for (; c; c = c->parent()) {
        const Map& m = (c->*get)();
        if (auto it = m.find(key); it != m.end())
            return &it->second;
    }
    return nullptr;
}

const MethodDesc* ClassDesc::findMethod(const QString& lowerName) const
{
    return findUp(this, &ClassDesc::methods, lowerName);
}
const PropDesc* ClassDesc::findProp(const QString& lowerName) const
{
    return findUp(this, &ClassDesc::props, lowerName);
}
const Value* ClassDesc::findConstant(const QString& lowerName) const
{
    return findUp(this, &ClassDesc::constants, lowerName);
}
const EventDesc* ClassDesc::findEvent(const QString& lowerName) const
{
    for (const ClassDesc* c = this; c; c = c->parent())
        if (auto it = c->events_.find(lowerName); it != c->events_.end())
            return &it->second;
    return nullptr;
}

const ClassDesc* Engine::Impl::exceptionClass(const QString& name)
{
    auto it = classes.find(name.toLower());
    if (it != classes.end())
        return it->second.get();
    const ClassDesc* base = classes.at(QStringLiteral("exception")).get();
    auto c = std::make_unique<ClassDesc>(name, nullptr, base);
    const ClassDesc* r = c.get();
    classes[name.toLower()] = std::move(c);
    return r;
}

// ---------------------------------------------------------------- engine

class RunGuard
{
public:
    explicit RunGuard(Engine& e) : e_(e) { ++e_.depth_; }
    ~RunGuard() { --e_.depth_; }

private:
    Engine& e_;
};

Engine::Engine(QObject* parent) : QObject(parent), d(std::make_unique<Impl>())
{
    static const char* const exceptions[][2] = {
        {"Exception", nullptr}, {"EAbort", "Exception"}, {"EConvertError", "Exception"},
        {"EVariantError", "Exception"}, {"EVariantOverflowError", "EVariantError"}, {"EDivByZero", "Exception"},
        {"EScriptError", "Exception"}, {"EInvalidCast", "Exception"}, {"EListError", "Exception"},
        {"EComponentError", "Exception"}, {"EInOutError", "Exception"}, {"EArgumentException", "Exception"},
        {"EDatabaseError", "Exception"}, {"EFOpenError", "Exception"}, {"EOverflow", "Exception"},
    };
    for (const auto& e : exceptions)
        defineClass(QString::fromLatin1(e[0]), e[1] ? QString::fromLatin1(e[1]) : QString());
    for (const auto& r : libraryList())
        if (!r.explicitLoad)
            addLibrary(r.name);
}

Engine::~Engine()
{
    destroying_ = true;
    // Give every event its previous handler back: the objects may outlive this engine.
    for (auto it = d->hooks.rbegin(); it != d->hooks.rend(); ++it)
        if (it->object)
            it->event->set(it->object, it->previous);
    d->hooks.clear();
}

ClassDesc& Engine::defineClass(const QMetaObject& meta)
{
    if (auto it = d->byMeta.find(&meta); it != d->byMeta.end())
        return *it->second;
    QString name = QString::fromLatin1(meta.className());
    const int ci = meta.indexOfClassInfo("ScriptName");
    if (ci >= 0)
        name = QString::fromLatin1(meta.classInfo(ci).value());
    auto c = std::make_unique<ClassDesc>(name, &meta, classFor(meta.superClass()));
    ClassDesc* r = c.get();
    // Descendants declared earlier now inherit through this one.
    for (auto& [key, other] : d->classes)
        if (other->metaObject() && other->metaObject() != &meta && other->metaObject()->inherits(&meta)) {
            const ClassDesc* p = other->parent();
            if (!p || (p->metaObject() && meta.inherits(p->metaObject())))
                other->setParent(r);
        }
    d->classes[name.toLower()] = std::move(c);
    d->byMeta[&meta] = r;
    return *r;
}

ClassDesc& Engine::defineClass(const QString& name, const QString& parentName)
{
    if (auto it = d->classes.find(name.toLower()); it != d->classes.end())
        return *it->second;
    auto c = std::make_unique<ClassDesc>(name, nullptr, parentName.isEmpty() ? nullptr : findClass(parentName));
    ClassDesc* r = c.get();
    d->classes[name.toLower()] = std::move(c);
    return *r;
}

ClassDesc& Engine::globals(Library& library)
{
    for (auto& l : d->libraries)
        if (l.library.get() == &library)
            return *l.globals;
    throw EScriptError(QStringLiteral("Library '%1' is not loaded").arg(library.libraryName()));
}

const ClassDesc* Engine::findClass(const QString& name) const
{
    auto it = d->classes.find(name.toLower());
    return it == d->classes.end() ? nullptr : it->second.get();
}

const ClassDesc* Engine::classFor(const QMetaObject* meta) const
{
    for (; meta; meta = meta->superClass())
        if (auto it = d->byMeta.find(meta); it != d->byMeta.end())
            return it->second;
    return nullptr;
}

bool Engine::addLibrary(QStringView libraryName, bool)
{
    if (hasLibrary(libraryName))
        return true;
    for (const auto& r : libraryList()) {
        if (r.name.compare(libraryName, Qt::CaseInsensitive) != 0)
            continue;
        LoadedLibrary l;
        l.library = r.factory();
        l.name = r.name;
        l.globals = std::make_unique<ClassDesc>(r.name, nullptr, nullptr);
        Library* lib = l.library.get();
        d->libraries.push_back(std::move(l));
        lib->init(*this);
        return true;
    }
    return false;
}

bool Engine::hasLibrary(QStringView libraryName) const
{
    for (const auto& l : d->libraries)
        if (l.name.compare(libraryName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void Engine::addObject(const QString& name, QObject* object)
{
    const QString lower = name.toLower();
    if (auto it = d->hostIndex.find(lower); it != d->hostIndex.end()) {
        d->hostObjects[size_t(it->second)] = Value::object(object);
        return;
    }
    d->hostIndex[lower] = int(d->hostObjects.size());
    d->hostObjects.push_back(Value::object(object));
}

void Engine::addComponent(QObject* component)
{
    if (!component)
        return;
    QString name = component->objectName();
    if (auto* c = dynamic_cast<TComponent*>(component); c && !c->Name().isEmpty())
        name = c->Name();
    if (!name.isEmpty())
        addObject(name, component);
}

void Engine::setSource(const QString& source)
{
    d->source = source;
    d->program.reset();
}

CompileResult Engine::compile()
{
    CompileResult r;
    compiling_ = true;
    struct Done { bool& f; ~Done() { f = false; } } done{compiling_};
    try {
        d->program = compileProgram(*this, d->source);
    } catch (const CompileError& e) {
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
void fillError(RunResult& r, const ScriptException& e)
{
    r.ok = false;
    r.errorClass = e.ClassName();
    r.message = e.Message();
    r.line = e.line;
    r.col = e.col;
    r.callStack = e.callStack;
}
} // namespace

RunResult Engine::execute()
{
    RunResult r;
    if (!d->program) {
        const CompileResult c = compile();
        if (!c.ok) {
            r.ok = false;
            r.errorClass = QStringLiteral("ECompileError");
            r.message = c.message;
            r.line = c.line;
            r.col = c.col;
            return r;
        }
    }
    halted_ = false;
    RunGuard guard(*this);
    try {
        runMain(*this, *d->program);
    } catch (const ScriptException& e) {
        fillError(r, e);
    } catch (HaltSignal&) {
    } catch (const Exception& e) {
        r.ok = false;
        r.errorClass = e.ClassName();
        r.message = e.Message();
    }
    return r;
}

bool Engine::hasRoutine(QStringView routine) const
{
    return d->program && findRoutine(*d->program, routine.toString().toLower());
}

Value Engine::callSubroutine(QStringView routine, std::span<Value> args)
{
    if (!d->program)
        throw EScriptError(QStringLiteral("Script is not compiled"));
    const Routine* r = findRoutine(*d->program, routine.toString().toLower());
    if (!r)
        throw EScriptError(QStringLiteral("Unknown routine '%1'").arg(routine));
    RunGuard guard(*this);
    try {
        return runRoutine(*this, *d->program, *r, args, nullptr);
    } catch (HaltSignal&) {
        return Value();
    }
}

RunResult Engine::executeSubroutine(QStringView routine, std::span<Value> args)
{
    RunResult r;
    try {
        r.result = callSubroutine(routine, args);
    } catch (const ScriptException& e) {
        fillError(r, e);
    } catch (const Exception& e) {
        r.ok = false;
        r.errorClass = e.ClassName();
        r.message = e.Message();
    }
    return r;
}

Value Engine::variable(QStringView name) const
{
    if (!d->program)
        return Value();
    const QString lower = name.toString().toLower();
    if (auto it = d->program->globalIndex.find(lower); it != d->program->globalIndex.end())
        return d->program->globals[size_t(it->second)];
    if (auto it = d->program->constants.find(lower); it != d->program->constants.end())
        return it->second;
    return Value();
}

bool Engine::setVariable(QStringView name, Value value)
{
    if (!d->program)
        return false;
    auto it = d->program->globalIndex.find(name.toString().toLower());
    if (it == d->program->globalIndex.end())
        return false;
    d->program->globals[size_t(it->second)] = std::move(value);
    return true;
}

bool Engine::canDispatchEvents() const
{
    return !compiling_ && !halted_ && !destroying_ && d->program != nullptr;
}

void Engine::halt()
{
    halted_ = true;
}

void Engine::setUnitResolver(std::function<std::optional<QString>(QStringView)> resolver)
{
    d->unitResolver = std::move(resolver);
}

// ---------------------------------------------------------------- events

namespace {

const EventDesc* findEventOf(Engine& e, QObject* o, const QString& lower)
{
    for (const QMetaObject* m = o->metaObject(); m; m = m->superClass())
        if (const ClassDesc* c = e.classFor(m))
            if (const EventDesc* ev = c->findEvent(lower))
                return ev;
    return nullptr;
}

} // namespace

bool Engine::hookEvent(QObject* object, const QString& eventName, const QString& routine, HookMode mode)
{
    if (!object)
        return false;
    const EventDesc* ev = findEventOf(*this, object, eventName.toLower());
    if (!ev)
        return false;
    const AdapterFactory* make = findEventAdapter(ev->eventType);
    if (!make)
        throw EScriptError(QStringLiteral("No event adapter for type '%1'").arg(ev->eventType));
    if (!hasRoutine(routine))
        throw EScriptError(QStringLiteral("Unknown routine '%1'").arg(routine));
    // Hooking again keeps the handler from before this engine's first hook.
    std::any previous;
    auto rec = std::find_if(d->hooks.begin(), d->hooks.end(),
                            [&](const HookRecord& h) { return h.object == object && h.event == ev; });
    previous = rec != d->hooks.end() ? rec->previous : ev->get(object);
    auto st = std::make_shared<DispatchState>();
    st->engine = this;
    st->routine = routine;
    if (mode == HookMode::Before)
        st->before = previous;
    else if (mode == HookMode::After)
        st->after = previous;
    ev->set(object, (*make)(st));
    if (rec != d->hooks.end())
        rec->state = st;
    else
        d->hooks.push_back(HookRecord{object, ev, previous, st});
    return true;
}

bool Engine::unhookEvent(QObject* object, const QString& eventName)
{
    const EventDesc* ev = object ? findEventOf(*this, object, eventName.toLower()) : nullptr;
    if (!ev)
        return false;
    auto rec = std::find_if(d->hooks.begin(), d->hooks.end(),
                            [&](const HookRecord& h) { return h.object == object && h.event == ev; });
    if (rec == d->hooks.end())
        return false;
    ev->set(object, rec->previous);
    d->hooks.erase(rec);
    return true;
}

// ---------------------------------------------------------------- object members

namespace {

enum MemberKind { MkNone, MkMethod, MkProp, MkEvent, MkConst, MkQtProp, MkFree, MkClassName, MkName };

struct Found
{
    int kind = MkNone;
    const void* desc = nullptr;
    int index = -1;
};

int qtPropertyIndex(const QMetaObject* meta, const QString& lower)
{
    for (int i = meta->propertyCount() - 1; i >= 0; --i) {
        const QMetaProperty p = meta->property(i);
        if (QLatin1String(p.name()).compare(lower, Qt::CaseInsensitive) == 0)
            return p.isScriptable() ? i : -1;
    }
    return -1;
}

Found lookupObject(Engine& e, const QMetaObject* meta, const QString& lower)
{
    for (const QMetaObject* m = meta; m; m = m->superClass()) {
        const ClassDesc* c = e.classFor(m);
        if (!c || c->metaObject() != m)
            continue;
        if (auto it = c->methods().find(lower); it != c->methods().end())
            return {MkMethod, &it->second};
        if (auto it = c->props().find(lower); it != c->props().end())
            return {MkProp, &it->second};
        if (const EventDesc* ev = c->findEvent(lower); ev)
            return {MkEvent, ev};
        if (auto it = c->constants().find(lower); it != c->constants().end())
            return {MkConst, &it->second};
    }
    const int qi = qtPropertyIndex(meta, lower);
    if (qi >= 0)
        return {MkQtProp, nullptr, qi};
    if (lower == QLatin1String("free") || lower == QLatin1String("destroy"))
        return {MkFree};
    if (lower == QLatin1String("classname"))
        return {MkClassName};
    if (lower == QLatin1String("name"))
        return {MkName};
    return {};
}

Found lookupCached(Engine& e, QObject* o, const QString& lower, MemberCache& cache)
{
    const QMetaObject* meta = o->metaObject();
    if (cache.key == meta)
        return {cache.kind, cache.desc, cache.index};
    Found f = lookupObject(e, meta, lower);
    cache.key = meta;
    cache.kind = f.kind;
    cache.desc = f.desc;
    cache.index = f.index;
    return f;
}

QObject* liveObject(const Value& base, const QString& name)
{
    QObject* o = base.toObject();
    if (!o)
        runError(QStringLiteral("Access to a nil object (member '%1')").arg(name));
    return o;
}

QString classNameOf(Engine& e, QObject* o)
{
    if (auto* ex = qobject_cast<ScriptExceptionObject*>(o))
        return ex->className();
    if (const ClassDesc* c = e.classFor(o->metaObject()); c && c->metaObject() == o->metaObject())
        return c->name();
    return QString::fromLatin1(o->metaObject()->className());
}

int enumValue(const QMetaEnum& me, const QString& key, bool& ok)
{
    for (int i = 0; i < me.keyCount(); ++i)
        if (QLatin1String(me.key(i)).compare(key.trimmed(), Qt::CaseInsensitive) == 0) {
            ok = true;
            return me.value(i);
        }
    ok = false;
    return 0;
}

QVariant toPropertyValue(const QMetaProperty& p, const Value& v)
{
    if (p.isEnumType()) {
        const QMetaEnum me = p.enumerator();
        if (v.isString()) {
            bool ok = false;
            const int x = enumValue(me, v.rawString(), ok);
            if (!ok)
                throw EConvertError(QStringLiteral("'%1' is not a valid %2 value").arg(v.rawString(), me.name()));
            return QVariant(x);
        }
        if (v.isArray() && p.isFlagType()) {
            int mask = 0;
            for (const Value& item : v.arrayData().items) {
                bool ok = true;
                mask |= item.isString() ? enumValue(me, item.rawString(), ok) : int(item.toInt());
                if (!ok)
                    throw EConvertError(QStringLiteral("'%1' is not a valid %2 value").arg(item.rawString(), me.name()));
            }
            return QVariant(mask);
        }
        return QVariant(int(v.toInt()));
    }
    const QMetaType t = p.metaType();
    if (t.flags() & QMetaType::PointerToQObject) {
        QObject* o = v.toObject();
        if (o && t.metaObject() && !o->metaObject()->inherits(t.metaObject()))
            throw EInvalidCast(QStringLiteral("Invalid class typecast"));
        QVariant q(t, nullptr);
        *static_cast<QObject**>(q.data()) = o;
        return q;
    }
    switch (t.id()) {
    case QMetaType::Bool: return QVariant(v.toBool());
    case QMetaType::Int: return QVariant(int(v.toInt()));
    case QMetaType::UInt: return QVariant(uint(v.toInt()));
    case QMetaType::LongLong: return QVariant(qlonglong(v.toInt()));
    case QMetaType::Double: return QVariant(v.toDouble());
    case QMetaType::Float: return QVariant(float(v.toDouble()));
    case QMetaType::QString: return QVariant(v.toString());
    case QMetaType::QChar: return QVariant(v.toChar());
    case QMetaType::QDateTime: return QVariant(DateTimeToQDateTime(v.toDateTime()));
    default: break;
    }
    QVariant q = v.toQVariant();
    if (!q.convert(t))
        throw EConvertError(QStringLiteral("Cannot convert %1 to %2").arg(v.kindName(), QLatin1String(t.name())));
    return q;
}

void freeObject(const Value& base)
{
    const ObjectRef* ref = base.objectRef();
    if (!ref || !ref->object)
        return; // nil or already freed: Free is a no-op, as on nil
    if (ref->keep)
        return; // reference-counted (wrappers, exceptions): released with the last value
    delete ref->object.data();
}

Value readQtProperty(QObject* o, int index)
{
    const QMetaProperty p = o->metaObject()->property(index);
    return Value::fromQVariant(p.read(o));
}

} // namespace

Value invokeMethod(Frame& f, const MethodDesc& m, QObject* self, const ClassDesc* cls, Value* args, int argc,
                   quint64& writtenBack)
{
    const int required = m.argc - m.defaultCount;
    if (argc < required || argc > m.argc)
        runError(QStringLiteral("Wrong number of arguments for '%1' (%2 given, %3 expected)")
                     .arg(m.name)
                     .arg(argc)
                     .arg(required == m.argc ? QString::number(m.argc)
                                             : QStringLiteral("%1 to %2").arg(required).arg(m.argc)));
    CallContext ctx(*f.engine, args, argc, self, cls);
    if (m.binding)
        m.binding(ctx);
    writtenBack = m.varArgMask;
    return std::move(ctx.result());
}

bool hasMember(Engine& engine, const Value& base, const QString& lowerName)
{
    if (base.kind() == ValueKind::ClassRef) {
        const ClassDesc* c = base.toClassRef();
        return c->findMethod(lowerName) || c->findConstant(lowerName);
    }
    if (!base.isObject())
        return false;
    const ObjectRef* ref = base.objectRef();
    if (!ref->object)
        return false;
    return lookupObject(engine, ref->object->metaObject(), lowerName).kind != MkNone;
}

Value callMember(Frame& f, const Value& base, const QString& name, const QString& lower, Value* args, int argc,
                 quint64& writtenBack, MemberCache& cache)
{
    writtenBack = 0;
    Engine& e = *f.engine;
    if (base.kind() == ValueKind::ClassRef) {
        const ClassDesc* cls = base.toClassRef();
        if (lower == QLatin1String("create") || lower == QLatin1String("createfmt")) {
            const ClassDesc* exc = e.findClass(QStringLiteral("Exception"));
            if (cls->inheritsFrom(exc) && !cls->metaObject()) {
                QString msg = argc > 0 ? args[0].toString() : QString();
                if (lower == QLatin1String("createfmt") && argc > 1)
                    msg = formatText(msg, args[1].isArray() ? args[1].arrayData().items : std::vector<Value>{args[1]});
                return Value::ownedObject(std::make_shared<ScriptExceptionObject>(cls->name(), msg));
            }
        }
        if (const MethodDesc* m = cls->findMethod(lower))
            return invokeMethod(f, *m, nullptr, cls, args, argc, writtenBack);
        if (const Value* c = cls->findConstant(lower); c && argc == 0)
            return *c;
        if (lower == QLatin1String("classname") && argc == 0)
            return Value(cls->name());
        runError(QStringLiteral("Unknown member '%1' of class '%2'").arg(name, cls->name()));
    }
    if (!base.isObject())
        runError(QStringLiteral("Value of type %1 has no member '%2'").arg(base.kindName(), name));
    QObject* o = liveObject(base, name);
    const Found fd = lookupCached(e, o, lower, cache);
    switch (fd.kind) {
    case MkMethod: {
        const auto* m = static_cast<const MethodDesc*>(fd.desc);
        return invokeMethod(f, *m, o, e.classFor(o->metaObject()), args, argc, writtenBack);
    }
    case MkFree:
        if (argc)
            break;
        freeObject(base);
        return Value();
    case MkClassName:
        if (argc)
            break;
        return Value(classNameOf(e, o));
    default:
        if (argc == 0)
            return getMember(f, base, name, lower, cache);
        runError(QStringLiteral("'%1' is not a method").arg(name));
    }
    runError(QStringLiteral("Wrong number of arguments for '%1'").arg(name));
}

Value getMember(Frame& f, const Value& base, const QString& name, const QString& lower, MemberCache& cache)
{
    Engine& e = *f.engine;
    if (base.kind() == ValueKind::ClassRef) {
        quint64 w = 0;
        return callMember(f, base, name, lower, nullptr, 0, w, cache);
    }
    if (!base.isObject())
        runError(QStringLiteral("Value of type %1 has no member '%2'").arg(base.kindName(), name));
    QObject* o = liveObject(base, name);
    const Found fd = lookupCached(e, o, lower, cache);
    switch (fd.kind) {
    case MkMethod:
    case MkFree:
    case MkClassName: {
        quint64 w = 0;
        return callMember(f, base, name, lower, nullptr, 0, w, cache);
    }
    case MkProp: {
        const auto* p = static_cast<const PropDesc*>(fd.desc);
        CallContext ctx(e, nullptr, 0, o, e.classFor(o->metaObject()));
        if (!p->getter)
            runError(QStringLiteral("Property '%1' cannot be read").arg(name));
        p->getter(ctx);
        return std::move(ctx.result());
    }
    case MkEvent: {
        for (const auto& h : e.impl().hooks)
            if (h.object == o && h.event == fd.desc)
                return Value(std::static_pointer_cast<DispatchState>(h.state)->routine);
        return Value();
    }
    case MkConst: return *static_cast<const Value*>(fd.desc);
    case MkQtProp: return readQtProperty(o, fd.index);
    case MkName:
        if (auto* c = dynamic_cast<TComponent*>(o))
            return Value(c->Name());
        return Value(o->objectName());
    default: break;
    }
    runError(QStringLiteral("Unknown member '%1' of class '%2'").arg(name, classNameOf(e, o)));
}

void setMember(Frame& f, const Value& base, const QString& name, const QString& lower, const Value& v,
               MemberCache& cache)
{
    Engine& e = *f.engine;
    if (!base.isObject())
        runError(QStringLiteral("Value of type %1 has no member '%2'").arg(base.kindName(), name));
    QObject* o = liveObject(base, name);
    const Found fd = lookupCached(e, o, lower, cache);
    switch (fd.kind) {
    case MkProp: {
        const auto* p = static_cast<const PropDesc*>(fd.desc);
        if (!p->setter)
            runError(QStringLiteral("Cannot assign to a read-only property '%1'").arg(p->name));
        Value arg = v;
        CallContext ctx(e, &arg, 1, o, e.classFor(o->metaObject()));
        p->setter(ctx);
        return;
    }
    case MkEvent: {
        if (v.isEmpty() || v.isNull() || (v.isObject() && !v.objectRef()->object)
            || (v.isString() && v.rawString().isEmpty())) {
            e.unhookEvent(o, name);
            return;
        }
        if (!v.isString())
            runError(QStringLiteral("An event takes a routine name"));
        e.hookEvent(o, name, v.rawString());
        return;
    }
    case MkQtProp: {
        const QMetaProperty p = o->metaObject()->property(fd.index);
        if (!p.isWritable())
            runError(QStringLiteral("Cannot assign to a read-only property '%1'").arg(name));
        if (!p.write(o, toPropertyValue(p, v)))
            runError(QStringLiteral("Could not assign property '%1'").arg(name));
        return;
    }
    case MkName:
        if (auto* c = dynamic_cast<TComponent*>(o))
            c->SetName(v.toString());
        else
            o->setObjectName(v.toString());
        return;
    case MkMethod:
    case MkConst:
    case MkFree:
    case MkClassName: runError(QStringLiteral("Left side cannot be assigned to ('%1')").arg(name));
    default: break;
    }
    runError(QStringLiteral("Unknown member '%1' of class '%2'").arg(name, classNameOf(e, o)));
}

} // namespace zeq::script

// The engine: events hooked by scripts, and the members of script objects (Qt properties and methods, handles, freeing).
#include "platform/script/Engine.h"
#include "platform/script/Events.h"
#include "platform/script/Members.h"
#include "platform/script/Runtime.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/FormatSettings.h"
#include <QMetaProperty>
#include <QThread>

namespace zeq::script {

namespace {

// Resolves a member name on a script value, reads, writes or calls what it finds, and hooks script
// routines to native events. A look-up walks the class descriptors, and for a QObject also its Qt
// meta-object. The result is a kind plus a descriptor or index, kept in a cache that belongs to
// one place of use. callMember, getMember and setMember switch on that kind, and the first two
// hand over to each other when a call turns out to be a read or the reverse. Hook records and the
// list of objects made by scripts live in the engine and are shared by hooking, reading events and
// freeing. Failures a script can cause leave as exceptions, while a few queries answer false or
// nothing instead.
[[noreturn]] void runError(const QString& m) { throw EScriptError(m); }

} // namespace

// ---------------------------------------------------------------- events

namespace {

// Searches from the object's own class towards its bases, so an event declared again in a derived
// class hides the one above it. The name must already be in lower case.
const TEventDesc* findEventOf(TScriptEngine& e, QObject* o, const QString& lower)
{
    for (const QMetaObject* m = o->metaObject(); m; m = m->superClass())
        if (const TClassDesc* c = e.ClassFor(m))
            if (const TEventDesc* ev = c->FindEvent(lower))
                return ev;
    return nullptr;
}

} // namespace

namespace {

// Installs routine as the handler of ev on target (a QObject, or a native object with its token).
bool hookOn(TScriptEngine& e, std::vector<THookRecord>& hooks, void* target, QObject* qobject,
            const std::weak_ptr<void>* alive, const TEventDesc* ev, const QString& routine, THookMode mode)
{
    // Adapter and routine are both checked before anything changes, so a failed hook leaves the
    // event and the records as they were.
    const TAdapterFactory* make = FindEventAdapter(ev->eventType);
    if (!make)
        throw EScriptError(QStringLiteral("No event adapter for type '%1'").arg(ev->eventType));
    if (!e.HasRoutine(routine))
        throw EScriptError(QStringLiteral("Unknown routine '%1'").arg(routine));
    // Records of natives that died are stale: their address may be taken again.
    std::erase_if(hooks, [](const THookRecord& h) { return h.native && h.alive.expired(); });
    // Hooking again keeps the handler from before this engine's first hook.
    std::any previous;
    // A record is identified by target and event descriptor together, so one object can have
    // several events hooked, with one record for each.
    auto rec = std::find_if(hooks.begin(), hooks.end(),
                            [&](const THookRecord& h) { return h.isOn(target) && h.event == ev; });
    // With a native handler A in place, hooking R1 stores A as previous. Hooking R2 afterwards
    // takes A from the record, not the adapter of R1 that ev->get would now return. R2 therefore
    // never chains to R1, and unhooking goes straight back to A.
    previous = rec != hooks.end() ? rec->previous : ev->get(target);
    // The adapter and the hook record share this state: the adapter dispatches through it, and
    // reading the event later takes the routine name from it.
    auto st = std::make_shared<TDispatchState>();
    st->engine = &e;
    st->routine = routine;
    // Before and After put the earlier handler into the state so that it still takes part. With
    // Replace neither field is set, and the handler survives in the record alone, for unhooking.
    if (mode == THookMode::Before)
        st->before = previous;
    else if (mode == THookMode::After)
        st->after = previous;
    ev->set(target, (*make)(st));
    if (rec != hooks.end())
        rec->state = st;
    else {
        // A QObject is remembered through object, a native one through its address and a lifetime
        // token. The address alone would not do, because a later object can be given the same one.
        THookRecord h;
        h.object = qobject;
        h.event = ev;
        h.previous = previous;
        h.state = st;
        if (alive) {
            h.native = target;
            h.alive = *alive;
        }
        hooks.push_back(std::move(h));
    }
    return true;
}

// Puts back the handler that was there before the engine's first hook and drops the record.
// Without a record it returns false and leaves the event alone, so a handler installed by native
// code is not cleared.
bool unhookFrom(std::vector<THookRecord>& hooks, void* target, const TEventDesc* ev)
{
    auto rec = std::find_if(hooks.begin(), hooks.end(),
                            [&](const THookRecord& h) { return h.isOn(target) && h.event == ev; });
    if (rec == hooks.end())
        return false;
    ev->set(target, rec->previous);
    hooks.erase(rec);
    return true;
}

} // namespace

// A null object or an unknown event gives false, but an unknown routine or an event type without
// an adapter throws from hookOn. Callers have to be ready for both.
bool TScriptEngine::HookEvent(QObject* object, const QString& eventName, const QString& routine, THookMode mode)
{
    if (!object)
        return false;
    const TEventDesc* ev = findEventOf(*this, object, eventName.toLower());
    if (!ev)
        return false;
    return hookOn(*this, d->hooks, object, object, nullptr, ev, routine, mode);
}

// Returns false for a null object, an unknown event, or an event that has no hook record; none of
// these throws.
bool TScriptEngine::UnhookEvent(QObject* object, const QString& eventName)
{
    const TEventDesc* ev = object ? findEventOf(*this, object, eventName.toLower()) : nullptr;
    if (!ev)
        return false;
    return unhookFrom(d->hooks, object, ev);
}

// ---------------------------------------------------------------- object members

namespace {

// The kind decides how the rest of a TFoundMember is read, so a new kind needs a branch in the
// switches of callMember, getMember and setMember, and in HasDeclaredScriptMember if it counts as
// declared.
enum TMemberKind { MkNone, MkMethod, MkProp, MkEvent, MkConst, MkQtProp, MkFree, MkClassName, MkName, MkQtMethod };

// What desc points to follows from kind: a TMethodDesc, TPropDesc, TEventDesc or, for MkConst, a
// TScriptValue. The Qt kinds use index instead, and the built-in ones use neither. The pointer
// leads into a class descriptor and is not owned, so descriptors must stay in place while a cache
// refers to them.
struct TFoundMember
{
    int kind = MkNone;
    const void* desc = nullptr;
    int index = -1;
};

// Qt numbers inherited properties first, so counting down meets the most derived one first. A
// match that is not scriptable ends the search with -1, which also hides a property of that name
// in a base class.
int qtPropertyIndex(const QMetaObject* meta, const QString& lower)
{
    for (int i = meta->propertyCount() - 1; i >= 0; --i) {
        const QMetaProperty p = meta->property(i);
        if (QLatin1String(p.name()).compare(lower, Qt::CaseInsensitive) == 0)
            return p.isScriptable() ? i : -1;
    }
    return -1;
}

// Declared members win over Qt properties, those over invokable methods, and the built-in names
// come last. A class can thus declare its own "name" or "free" and have it used. Within one class
// the order is method, property, event, constant; a derived class is searched completely before
// its base.
TFoundMember lookupObject(TScriptEngine& e, const QMetaObject* meta, const QString& lower)
{
    for (const QMetaObject* m = meta; m; m = m->superClass()) {
        const TClassDesc* c = e.ClassFor(m);
        // ClassFor may answer with a descriptor that belongs to another meta-object. Skipping it
        // keeps the walk in step, so members are searched at the level of the class that declares
        // them.
        if (!c || c->MetaObject() != m)
            continue;
        if (auto it = c->Methods().find(lower); it != c->Methods().end())
            return {MkMethod, &it->second};
        if (auto it = c->Props().find(lower); it != c->Props().end())
            return {MkProp, &it->second};
        if (const TEventDesc* ev = c->FindEvent(lower); ev)
            return {MkEvent, ev};
        if (auto it = c->Constants().find(lower); it != c->Constants().end())
            return {MkConst, &it->second};
    }
    const int qi = qtPropertyIndex(meta, lower);
    if (qi >= 0)
        return {MkQtProp, nullptr, qi};
    // The count -1 accepts an overload with any number of arguments. callMember picks the fitting
    // one once it knows the count.
    if (const int mi = invokableIndex(meta, lower, -1); mi >= 0)
        return {MkQtMethod, nullptr, mi};
    if (lower == QLatin1String("free") || lower == QLatin1String("destroy"))
        return {MkFree};
    if (lower == QLatin1String("classname"))
        return {MkClassName};
    if (lower == QLatin1String("name"))
        return {MkName};
    return {};
}

// Keyed by the object's meta-object; the class it resolves to is kept with the member.
TFoundMember lookupCached(TScriptEngine& e, QObject* o, const QString& lower, TMemberCache& cache)
{
    const QMetaObject* meta = o->metaObject();
    // The key holds the meta-object but not the name, so one cache must serve one member name
    // only. A failed look-up is kept too, as MkNone, and is not repeated for the same class.
    if (cache.key == meta)
        return {cache.kind, cache.desc, cache.index};
    TFoundMember f = lookupObject(e, meta, lower);
    cache.key = meta;
    cache.kind = f.kind;
    cache.desc = f.desc;
    cache.index = f.index;
    // This is the class of the object itself, not the base in which the member was found; call
    // contexts receive it as their class.
    cache.cls = e.ClassFor(meta);
    return f;
}

// Turns a nil reference into a script error that names the member, so the code after it can use
// the pointer unchecked.
QObject* liveObject(const TScriptValue& base, const QString& name)
{
    QObject* o = base.toObject();
    if (!o)
        runError(QStringLiteral("Acesso a um objeto nulo (membro '%1')").arg(name));
    return o;
}

// A script exception reports the class it was created as, since its C++ type is the same for all
// of them. Next comes the descriptor, if it describes exactly this class, and last the C++ name
// without its scope: "a::b::TFoo" has its last "::" at 4, and the text from 6 on is "TFoo".
QString classNameOf(TScriptEngine& e, QObject* o)
{
    if (auto* ex = qobject_cast<TScriptExceptionObject*>(o))
        return ex->ClassName();
    if (const TClassDesc* c = e.ClassFor(o->metaObject()); c && c->MetaObject() == o->metaObject())
        return c->Name();
    // Scripts know classes by their own names, never by the C++ namespace around them.
    const QByteArray full(o->metaObject()->className());
    const qsizetype scope = full.lastIndexOf("::");
    return QString::fromLatin1(scope < 0 ? full : full.mid(scope + 2));
}

// Success is reported through ok because 0 can be the value of a real key. Case and surrounding
// blanks in the key do not matter.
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

// Converts a script value to the type the Qt property declares, before QMetaProperty::write sees
// it. Enums and object pointers come first because they need the property's meta-data; plain types
// follow by type id, and the rest goes through QVariant's own conversion.
QVariant toPropertyValue(const QMetaProperty& p, const TScriptValue& v)
{
    if (p.isEnumType()) {
        const QMetaEnum me = p.enumerator();
        if (v.isString()) {
            bool ok = false;
            const int x = enumValue(me, v.rawString(), ok);
            if (!ok)
                throw EConvertError(QStringLiteral("'%1' não é um valor válido de %2").arg(v.rawString(), me.name()));
            return QVariant(x);
        }
        // A set is the OR of its items, given as key names or numbers: items worth 1 and 4 make 5,
        // and an empty array makes 0. Here ok starts as true because a numeric item does not pass
        // through enumValue.
        if (v.isArray() && p.isFlagType()) {
            int mask = 0;
            for (const TScriptValue& item : v.arrayData().items) {
                bool ok = true;
                mask |= item.isString() ? enumValue(me, item.rawString(), ok) : int(item.toInt());
                if (!ok)
                    throw EConvertError(QStringLiteral("'%1' não é um valor válido de %2").arg(item.rawString(), me.name()));
            }
            return QVariant(mask);
        }
        return QVariant(int(v.toInt()));
    }
    const QMetaType t = p.metaType();
    if (t.flags() & QMetaType::PointerToQObject) {
        QObject* o = v.toObject();
        // A nil object passes and clears the property. Another object must inherit the declared
        // class, or the setter would receive a pointer of the wrong type.
        if (o && t.metaObject() && !o->metaObject()->inherits(t.metaObject()))
            throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
        // The variant is created with the property's own pointer type and then filled in place, so
        // it does not carry a plain QObject* that write would have to convert.
        QVariant q(t, nullptr);
        *static_cast<QObject**>(q.data()) = o;
        return q;
    }
    switch (t.id()) {
    case QMetaType::Bool: return QVariant(v.toBool());
    case QMetaType::Int: return QVariant(int(coerceToKind(TScriptValueKind::Integer, v).toInt()));
    case QMetaType::UInt: return QVariant(uint(coerceToKind(TScriptValueKind::Integer, v).toInt()));
    case QMetaType::LongLong: return QVariant(qlonglong(coerceToKind(TScriptValueKind::Integer, v).toInt()));
    case QMetaType::Double: return QVariant(v.toDouble());
    case QMetaType::Float: return QVariant(float(v.toDouble()));
    case QMetaType::QString: return QVariant(v.toString());
    case QMetaType::QChar: return QVariant(v.toChar());
    case QMetaType::QDateTime: return QVariant(DateTimeToQDateTime(v.toDateTime()));
    default: break;
    }
    // convert changes q itself and returns false if there is no conversion; that becomes a script
    // error naming both types.
    QVariant q = v.toQVariant();
    if (!q.convert(t))
        throw EConvertError(QStringLiteral("Não foi possível converter %1 em %2").arg(v.kindName(), QLatin1String(t.name())));
    return q;
}

// Decides by ownership. A native object must be in the engine's list of created objects, a
// reference-counted one is left to its last value, and another QObject is offered to the free
// handler before it is deleted.
void freeObject(TScriptEngine& e, const TScriptValue& base)
{
    const TObjectRef* ref = base.objectRef();
    if (ref && ref->isNative()) {
        void* p = ref->native;
        if (ref->alive.expired())
            return; // already freed: a no-op, as on nil
        auto& created = e.impl().created;
        // The expired test matters as much as the address: a dead entry may still hold an address
        // that now belongs to an object somebody else owns.
        auto it = std::find_if(created.begin(), created.end(),
                               [&](const TCreatedObject& c) { return c.root == p && !c.alive.expired(); });
        if (it == created.end()) // its owner (a dataset, a form) frees it
            runError(QStringLiteral("Cannot free an object the script did not create"));
        // ops is copied out first because erase invalidates the iterator. The entry goes before
        // destroy runs, so code reached from the destructor no longer finds this object in the
        // list.
        const TNativeOps* ops = it->ops;
        created.erase(it);
        ops->destroy(p);
        return;
    }
    if (!ref || !ref->object)
        return; // nil or already freed: Free is a no-op, as on nil
    if (ref->keep)
        return; // reference-counted (wrappers, exceptions): released with the last value
    QObject* o = ref->object.data();
    // A handler that returns true has taken charge of the object, and deleting it here as well
    // would free it twice.
    if (e.impl().freeHandler && e.impl().freeHandler(o))
        return;
    delete o;
}

// ---- objects that are no QObjects, by their class descriptors

const TClassDesc* liveNativeClass(TScriptEngine& e, const TObjectRef& ref, void*& p)
{
    p = ref.liveNative();
    const TClassDesc* c = e.NativeClassOf(ref);
    if (!c)
        runError(QStringLiteral("Objects of this class are not known to scripts"));
    return c;
}

// Same order as for a QObject, but the Find calls of the descriptor replace the walk over
// meta-objects. There is no built-in "name" here: a native class has one only if it declares it.
TFoundMember lookupNative(const TClassDesc* c, const QString& lower)
{
    if (const TMethodDesc* m = c->FindMethod(lower))
        return {MkMethod, m};
    if (const TPropDesc* p = c->FindProp(lower))
        return {MkProp, p};
    if (const TEventDesc* ev = c->FindEvent(lower))
        return {MkEvent, ev};
    if (const TScriptValue* k = c->FindConstant(lower))
        return {MkConst, k};
    if (lower == QLatin1String("free") || lower == QLatin1String("destroy"))
        return {MkFree};
    if (lower == QLatin1String("classname"))
        return {MkClassName};
    return {};
}

// Keyed by the object's own type: its class is resolved once per call site.
TFoundMember lookupNativeCached(TScriptEngine& e, const TObjectRef& ref, const QString& lower, TMemberCache& cache,
                                void*& p, const TClassDesc*& c)
{
    // On a hit the class and member come from the cache, but the address is taken from the
    // reference again, since two objects of one type share the cache entry. As with QObjects, the
    // name is not part of the key.
    if (cache.key == ref.dynType) {
        p = ref.liveNative();
        c = static_cast<const TClassDesc*>(cache.cls);
        return {cache.kind, cache.desc, cache.index};
    }
    c = liveNativeClass(e, ref, p);
    TFoundMember f = lookupNative(c, lower);
    cache.key = ref.dynType;
    cache.cls = c;
    cache.kind = f.kind;
    cache.desc = f.desc;
    cache.index = f.index;
    return f;
}

TScriptValue nativeProp(TScriptEngine& e, const TPropDesc& prop, void* p, const TObjectRef& ref, const TClassDesc* c)
{
    if (!prop.getter)
        runError(QStringLiteral("Property '%1' cannot be read").arg(prop.name));
    TCallContext ctx(e, nullptr, 0, nullptr, c);
    // The context is built without a QObject; the getter finds its object through this call,
    // together with the root type that the address belongs to.
    ctx.SetCurrentNative(p, ref.rootType);
    prop.getter(ctx);
    return std::move(ctx.Result());
}

// An empty result means this engine has not hooked the event. The cast of the state holds because
// hookOn stores a TDispatchState in it.
QString nativeHookedRoutine(TScriptEngine& e, void* p, const TEventDesc* ev)
{
    for (const auto& h : e.impl().hooks)
        if (h.isOn(p) && h.event == ev)
            return std::static_pointer_cast<TDispatchState>(h.state)->routine;
    return {};
}

// Nil, null, an unset value and an empty string all mean "no handler". A native reference carries
// no QObject either, so it is excluded explicitly; it then fails the string test of the caller
// instead of clearing the event.
bool clearsEvent(const TScriptValue& v)
{
    return v.isEmpty() || v.isNull() || (v.isObject() && !v.objectRef()->object && !v.objectRef()->isNative())
        || (v.isString() && v.rawString().isEmpty());
}

void setNativeMember(TScriptEngine& e, const TObjectRef& ref, const QString& name, const QString& lower,
                     const TScriptValue& v, TMemberCache& cache)
{
    void* p = nullptr;
    const TClassDesc* c = nullptr;
    const TFoundMember fd = lookupNativeCached(e, ref, lower, cache, p, c);
    switch (fd.kind) {
    case MkProp: {
        const auto* prop = static_cast<const TPropDesc*>(fd.desc);
        if (!prop->setter)
            runError(QStringLiteral("Cannot assign to a read-only property '%1'").arg(prop->name));
        // The value is brought to the declared kind before the call, so a setter can rely on the
        // kind of its argument and a failed conversion happens before it runs.
        TScriptValue arg = coerceToKind(prop->kind, v);
        TCallContext ctx(e, &arg, 1, nullptr, c);
        ctx.SetCurrentNative(p, ref.rootType);
        prop->setter(ctx);
        return;
    }
    case MkEvent: {
        const auto* ev = static_cast<const TEventDesc*>(fd.desc);
        auto& hooks = e.impl().hooks;
        if (clearsEvent(v)) {
            // Clearing takes away a hook of this engine. An event without one keeps its native
            // handler.
            unhookFrom(hooks, p, ev);
            return;
        }
        if (!v.isString())
            runError(QStringLiteral("An event takes a routine name"));
        // The token goes along so that hookOn can later recognise the record as stale. Replace
        // means the earlier handler does not run, though it is still kept for unhooking.
        hookOn(e, hooks, p, nullptr, &ref.alive, ev, v.rawString(), THookMode::Replace);
        return;
    }
    case MkNone: runError(QStringLiteral("Unknown member '%1' of class '%2'").arg(name, c->Name()));
    default: runError(QStringLiteral("Left side cannot be assigned to ('%1')").arg(name));
    }
}

// A new object of the class the script named, from its own factory.
TScriptValue createNative(TScriptEngine& e, const TClassDesc& cls, TScriptValue* args, int argc)
{
    TCallContext ctx(e, args, argc, nullptr, &cls);
    const TNativeOps& ops = *cls.Native();
    return e.Adopt(cls.Factory()(ctx), ops);
}

// A set property reads as the set of its members' values, as [fsBold, fsItalic] writes it.
TScriptValue readQtProperty(QObject* o, int index)
{
    const QMetaProperty p = o->metaObject()->property(index);
    if (p.isFlagType()) {
        const QMetaEnum me = p.enumerator();
        const qint64 mask = p.read(o).toLongLong();
        std::vector<TScriptValue> items;
        for (int k = 0; k < me.keyCount(); ++k) {
            const qint64 bit = me.value(k);
            // bit & (bit - 1) is zero for a single bit only: 4 & 3 is 0, but 3 & 2 is 2. Combined
            // keys are left out because their parts are listed already, and zero because it would
            // match every mask.
            if (bit != 0 && (bit & (bit - 1)) == 0 && (mask & bit) == bit)
                items.emplace_back(bit);
        }
        return TScriptValue::array(std::move(items));
    }
    return TScriptValue::fromQVariant(p.read(o));
}

} // namespace

void freeScriptObject(TScriptEngine& engine, const TScriptValue& object)
{
    freeObject(engine, object);
}

TScriptValue invokeMethod(TScriptFrame& f, const TMethodDesc& m, QObject* self, const TClassDesc* cls, TScriptValue* args,
                          int argc, quint64& writtenBack)
{
    // With three parameters of which one has a default, two or three arguments are accepted and
    // the error text says "2 to 3". Defaults are not filled in here: the binding sees the count
    // that was given.
    const int required = m.argc - m.defaultCount;
    if (argc < required || argc > m.argc)
        runError(QStringLiteral("Wrong number of arguments for '%1' (%2 given, %3 expected)")
                     .arg(m.name)
                     .arg(argc)
                     .arg(required == m.argc ? QString::number(m.argc)
                                             : QStringLiteral("%1 to %2").arg(required).arg(m.argc)));
    TCallContext ctx(*f.engine, args, argc, self, cls);
    if (m.binding)
        m.binding(ctx);
    // Set after the binding has returned, so a call that throws leaves the caller's mask
    // untouched.
    writtenBack = m.varArgMask;
    return std::move(ctx.Result());
}

// Answers without raising an error for nil, freed objects or plain values. For a class reference
// just declared methods and constants count, not the constructor and classname handling of
// callMember.
bool hasMember(TScriptEngine& engine, const TScriptValue& base, const QString& lowerName)
{
    if (base.Kind() == TScriptValueKind::ClassRef) {
        const TClassDesc* c = base.toClassRef();
        return c->FindMethod(lowerName) || c->FindConstant(lowerName);
    }
    if (!base.isObject())
        return false;
    const TObjectRef* ref = base.objectRef();
    if (ref->isNative()) {
        if (ref->alive.expired())
            return false;
        const TClassDesc* c = engine.NativeClassOf(*ref);
        return c && lookupNative(c, lowerName).kind != MkNone;
    }
    if (!ref->object)
        return false;
    return lookupObject(engine, ref->object->metaObject(), lowerName).kind != MkNone;
}

// Runs a member with arguments, or reads it if it is no method and none were given. Class
// references are handled first, then native objects, then QObjects. getMember sends methods, free
// and classname here while this sends the other kinds there, so the two do not call each other
// endlessly.
TScriptValue callMember(TScriptFrame& f, const TScriptValue& base, const QString& name, const QString& lower,
                        TScriptValue* args, int argc, quint64& writtenBack, TMemberCache& cache)
{
    // Cleared up front because most paths never reach a binding and must not leave an old mask
    // behind.
    writtenBack = 0;
    TScriptEngine& e = *f.engine;
    if (base.Kind() == TScriptValueKind::ClassRef) {
        const TClassDesc* cls = base.toClassRef();
        if (lower == QLatin1String("create") || lower == QLatin1String("createfmt")) {
            const TClassDesc* exc = e.FindClass(QStringLiteral("Exception"));
            // Exception classes without a meta-object have no C++ class to construct, so one
            // common object carries their name and message. It is owned by reference count, which
            // is why freeObject leaves such objects alone.
            if (cls->InheritsFrom(exc) && !cls->MetaObject()) {
                QString msg = argc > 0 ? args[0].toString() : QString();
                // A single value is wrapped in a list, so CreateFmt('x %d', 5) and CreateFmt('x
                // %d', [5]) pass the same arguments. Without a second argument the text is used
                // unformatted.
                if (lower == QLatin1String("createfmt") && argc > 1)
                    msg = formatText(msg, args[1].isArray() ? args[1].arrayData().items
                                                            : std::vector<TScriptValue>{args[1]});
                return TScriptValue::ownedObject(std::make_shared<TScriptExceptionObject>(cls->Name(), msg));
            }
        }
        // Comes before the declared methods, so a class with a factory uses it even if it also
        // declares a method named create.
        if (lower == QLatin1String("create") && cls->Native() && cls->Factory())
            return createNative(e, *cls, args, argc);
        if (const TMethodDesc* m = cls->FindMethod(lower))
            return invokeMethod(f, *m, nullptr, cls, args, argc, writtenBack);
        if (const TScriptValue* c = cls->FindConstant(lower); c && argc == 0)
            return *c;
        if (lower == QLatin1String("classname") && argc == 0)
            return TScriptValue(cls->Name());
        runError(QStringLiteral("Unknown member '%1' of class '%2'").arg(name, cls->Name()));
    }
    if (!base.isObject())
        runError(QStringLiteral("Value of type %1 has no member '%2'").arg(base.kindName(), name));
    if (const TObjectRef* ref = base.objectRef(); ref->isNative()) {
        void* p = nullptr;
        const TClassDesc* c = nullptr;
        const TFoundMember fd = lookupNativeCached(e, *ref, lower, cache, p, c);
        switch (fd.kind) {
        case MkMethod: {
            const auto* m = static_cast<const TMethodDesc*>(fd.desc);
            const int required = m->argc - m->defaultCount;
            // The count is tested here because invokeMethod passes on a QObject and cannot set a
            // native one. With a wrong count it raises its error before reaching the binding, so
            // the missing object does not matter.
            if (argc < required || argc > m->argc)
                return invokeMethod(f, *m, nullptr, c, args, argc, writtenBack); // reports the count
            TCallContext ctx(e, args, argc, nullptr, c);
            ctx.SetCurrentNative(p, ref->rootType);
            if (m->binding)
                m->binding(ctx);
            writtenBack = m->varArgMask;
            return std::move(ctx.Result());
        }
        case MkFree:
            if (argc)
                break;
            freeObject(e, base);
            return TScriptValue();
        case MkClassName:
            if (argc)
                break;
            return TScriptValue(c->Name());
        case MkNone: runError(QStringLiteral("Unknown member '%1' of class '%2'").arg(name, c->Name()));
        // Properties, events and constants: with empty parentheses they are simply read, with
        // arguments they are an error.
        default:
            if (argc == 0)
                return getMember(f, base, name, lower, cache);
            runError(QStringLiteral("'%1' is not a method").arg(name));
        }
        runError(QStringLiteral("Wrong number of arguments for '%1'").arg(name));
    }
    QObject* o = liveObject(base, name);
    const TFoundMember fd = lookupCached(e, o, lower, cache);
    switch (fd.kind) {
    case MkMethod: {
        const auto* m = static_cast<const TMethodDesc*>(fd.desc);
        return invokeMethod(f, *m, o, static_cast<const TClassDesc*>(cache.cls), args, argc, writtenBack);
    }
    case MkQtMethod: {
        // The overload of the count given (moc lists one per default argument).
        const int mi = invokableIndex(o->metaObject(), lower, argc);
        if (mi < 0)
            break;
        return callInvokable(o, mi, args, argc);
    }
    case MkFree:
        if (argc)
            break;
        freeObject(e, base);
        return TScriptValue();
    case MkClassName:
        if (argc)
            break;
        return TScriptValue(classNameOf(e, o));
    // An unknown member also arrives here. Without arguments getMember reports it as unknown; with
    // arguments it is reported as not being a method.
    default:
        if (argc == 0)
            return getMember(f, base, name, lower, cache);
        runError(QStringLiteral("'%1' is not a method").arg(name));
    }
    runError(QStringLiteral("Wrong number of arguments for '%1'").arg(name));
}

// Reads a member. Naming a method without parentheses calls it with no arguments, as Pascal does,
// by way of callMember. The same cache is passed along, so the second look-up there is a hit.
TScriptValue getMember(TScriptFrame& f, const TScriptValue& base, const QString& name, const QString& lower,
                       TMemberCache& cache)
{
    TScriptEngine& e = *f.engine;
    if (base.Kind() == TScriptValueKind::ClassRef) {
        quint64 w = 0;
        return callMember(f, base, name, lower, nullptr, 0, w, cache);
    }
    if (!base.isObject())
        runError(QStringLiteral("Value of type %1 has no member '%2'").arg(base.kindName(), name));
    if (const TObjectRef* ref = base.objectRef(); ref->isNative()) {
        void* p = nullptr;
        const TClassDesc* c = nullptr;
        const TFoundMember fd = lookupNativeCached(e, *ref, lower, cache, p, c);
        switch (fd.kind) {
        case MkProp: return nativeProp(e, *static_cast<const TPropDesc*>(fd.desc), p, *ref, c);
        case MkEvent: {
            const QString routine = nativeHookedRoutine(e, p, static_cast<const TEventDesc*>(fd.desc));
            // An unhooked event reads as an empty value, not as an empty string.
            return routine.isEmpty() ? TScriptValue() : TScriptValue(routine);
        }
        case MkConst: return *static_cast<const TScriptValue*>(fd.desc);
        case MkNone: runError(QStringLiteral("Unknown member '%1' of class '%2'").arg(name, c->Name()));
        default: {
            quint64 w = 0;
            return callMember(f, base, name, lower, nullptr, 0, w, cache);
        }
        }
    }
    QObject* o = liveObject(base, name);
    const TFoundMember fd = lookupCached(e, o, lower, cache);
    switch (fd.kind) {
    case MkMethod:
    case MkQtMethod:
    case MkFree:
    case MkClassName: {
        quint64 w = 0;
        return callMember(f, base, name, lower, nullptr, 0, w, cache);
    }
    case MkProp: {
        const auto* p = static_cast<const TPropDesc*>(fd.desc);
        TCallContext ctx(e, nullptr, 0, o, static_cast<const TClassDesc*>(cache.cls));
        if (!p->getter)
            runError(QStringLiteral("Property '%1' cannot be read").arg(name));
        p->getter(ctx);
        return std::move(ctx.Result());
    }
    case MkEvent: {
        // Finds hooks made by this engine. A handler set by native code has no record here and
        // reads as an empty value.
        for (const auto& h : e.impl().hooks)
            if (h.object == o && h.event == fd.desc)
                return TScriptValue(std::static_pointer_cast<TDispatchState>(h.state)->routine);
        return TScriptValue();
    }
    case MkConst: return *static_cast<const TScriptValue*>(fd.desc);
    case MkQtProp: return readQtProperty(o, fd.index);
    case MkName:
        // A TComponent answers with its own Name, other objects with Qt's objectName. setMember
        // makes the same distinction, so what is written can be read back.
        if (auto* c = dynamic_cast<TComponent*>(o))
            return TScriptValue(c->Name());
        return TScriptValue(o->objectName());
    default: break;
    }
    runError(QStringLiteral("Unknown member '%1' of class '%2'").arg(name, classNameOf(e, o)));
}

// Assigns to a property, an event or the name; methods, constants and built-in members are
// refused. Each branch returns or throws, so the error at the end is reached for unknown members
// alone.
void setMember(TScriptFrame& f, const TScriptValue& base, const QString& name, const QString& lower,
                      const TScriptValue& v, TMemberCache& cache)
{
    TScriptEngine& e = *f.engine;
    if (!base.isObject())
        runError(QStringLiteral("Value of type %1 has no member '%2'").arg(base.kindName(), name));
    if (const TObjectRef* ref = base.objectRef(); ref->isNative()) {
        setNativeMember(e, *ref, name, lower, v, cache);
        return;
    }
    QObject* o = liveObject(base, name);
    const TFoundMember fd = lookupCached(e, o, lower, cache);
    switch (fd.kind) {
    case MkProp: {
        const auto* p = static_cast<const TPropDesc*>(fd.desc);
        if (!p->setter)
            runError(QStringLiteral("Cannot assign to a read-only property '%1'").arg(p->name));
        // Coerced before the context is built, since the context points at arg and the setter
        // reads its value from there.
        TScriptValue arg = coerceToKind(p->kind, v);
        TCallContext ctx(e, &arg, 1, o, e.ClassFor(o->metaObject()));
        p->setter(ctx);
        return;
    }
    case MkEvent: {
        // The same values that clear an event of a native object clear it here; what remains must
        // be a string with a routine name.
        if (v.isEmpty() || v.isNull() || (v.isObject() && !v.objectRef()->object)
            || (v.isString() && v.rawString().isEmpty())) {
            e.UnhookEvent(o, name);
            return;
        }
        if (!v.isString())
            runError(QStringLiteral("An event takes a routine name"));
        e.HookEvent(o, name, v.rawString());
        return;
    }
    case MkQtProp: {
        const QMetaProperty p = o->metaObject()->property(fd.index);
        if (!p.isWritable())
            runError(QStringLiteral("Cannot assign to a read-only property '%1'").arg(name));
        // write returns false if Qt does not accept the value. That is raised as an error so that
        // an assignment is not lost silently.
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
    case MkQtMethod:
    case MkConst:
    case MkFree:
    case MkClassName: runError(QStringLiteral("Left side cannot be assigned to ('%1')").arg(name));
    default: break;
    }
    runError(QStringLiteral("Unknown member '%1' of class '%2'").arg(name, classNameOf(e, o)));
}

// Puts p on the list of objects the script may free and returns a value that refers to it. The
// record keeps the address of ops for the later destroy, so ops must outlive it.
TScriptValue TScriptEngine::Adopt(void* p, const TNativeOps& ops)
{
    auto& created = d->created;
    // Dead entries are swept when the size is a multiple of 64, not on every call. With 64 entries
    // of which 40 are dead, 24 remain and the new one makes 25.
    if (created.size() >= 64 && created.size() % 64 == 0) // owners free theirs: forget the dead
        std::erase_if(created, [](const TCreatedObject& c) { return c.alive.expired(); });
    created.push_back({p, ops.alive(p), &ops});
    return TScriptValue::native(p, *ops.root, *ops.type, ops.alive(p));
}

// Members by name from the host: the very look-up the member syntax of a script runs.
bool HasScriptMember(TScriptEngine& engine, const TScriptValue& object, const QString& name)
{
    return hasMember(engine, object, name.toLower());
}

// Libraries are asked in their order and the first match wins, ahead of enum constants of the same
// name. The result points into the engine's own tables or is null; the caller must not free it.
const TScriptValue* FindScriptConstant(TScriptEngine& engine, const QString& name)
{
    const QString lower = name.trimmed().toLower();
    for (const auto& l : engine.impl().libraries)
        if (l.globals)
            if (const TScriptValue* c = l.globals->FindConstant(lower))
                return c;
    const auto& enums = engine.impl().enumConstants;
    const auto it = enums.find(lower);
    return it == enums.end() ? nullptr : &it->second;
}

QString ScriptClassName(TScriptEngine& engine, QObject* object)
{
    return classNameOf(engine, object);
}

// Narrower than HasScriptMember for QObjects: members known just through Qt's meta-object, and the
// built-in free, do not count. For native objects whatever lookupNative finds counts, free
// included.
bool HasDeclaredScriptMember(TScriptEngine& engine, const TScriptValue& object, const QString& name)
{
    const QString lower = name.toLower();
    if (!object.isObject())
        return false;
    const TObjectRef* ref = object.objectRef();
    if (ref->isNative()) {
        if (ref->alive.expired())
            return false;
        const TClassDesc* c = engine.NativeClassOf(*ref);
        return c && lookupNative(c, lower).kind != MkNone;
    }
    if (!ref->object)
        return false;
    switch (lookupObject(engine, ref->object->metaObject(), lower).kind) {
    case MkMethod:
    case MkProp:
    case MkEvent:
    case MkConst:
    case MkName:
    case MkClassName: return true;
    default: return false;
    }
}

// A frame with nothing but the engine is enough for a member access. The cache is new for each
// call because it does not record the name, and one kept across calls could return the member of
// an earlier name.
TScriptValue ReadScriptMember(TScriptEngine& engine, const TScriptValue& object, const QString& name)
{
    TScriptFrame f;
    f.engine = &engine;
    TMemberCache cache;
    return getMember(f, object, name, name.toLower(), cache);
}

// Follows the same rules as an assignment in a script: the value is converted to the property's
// type, and a string given to an event hooks the routine of that name.
void WriteScriptMember(TScriptEngine& engine, const TScriptValue& object, const QString& name, const TScriptValue& value)
{
    TScriptFrame f;
    f.engine = &engine;
    TMemberCache cache;
    setMember(f, object, name, name.toLower(), value, cache);
}

// Bindings work directly on the elements of args, so the span must stay valid during the call. The
// mask of written arguments is not passed on to the host.
TScriptValue CallScriptMember(TScriptEngine& engine, const TScriptValue& object, const QString& name, std::span<TScriptValue> args)
{
    TScriptFrame f;
    f.engine = &engine;
    TMemberCache cache;
    quint64 writtenBack = 0;
    return callMember(f, object, name, name.toLower(), args.data(), int(args.size()), writtenBack, cache);
}

} // namespace zeq::script

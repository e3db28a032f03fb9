// Indexed and default properties, objects as integers (Integer(Sender), Tag round trips), and
// the enumerations of bound classes.
#include "platform/script/Runtime.h"

namespace zeq::script {

// Stores indexed and default properties on class descriptors, reads and writes them for scripts,
// and turns objects into integers and back. A property is filed under its lower-case name; a read
// or write picks the descriptor from the base value, checks the index count, then runs the getter
// or setter through a call context. Both report false when the property isn't found, and throw
// when it is found but the index count or the access doesn't fit. Object integers are one-based
// positions in a list the engine holds, paired with a map from an object's identity to its
// position.
TIndexedPropDesc& TClassDesc::DefineIndexedProp(const QString& name, int indexCount, TScriptValueKind kind,
                                                TBinding getter, TBinding setter, bool isDefault)
{
    if (indexCount < 1 || (isDefault && indexCount != 1))
        throw EScriptError(QStringLiteral("Indexed property '%1' declared with %2 indexes").arg(name).arg(indexCount));
    TIndexedPropDesc& p = indexed_.insert_or_assign(name.toLower(), TIndexedPropDesc{}).first->second;
    p.name = name;
    p.indexCount = indexCount;
    p.kind = kind;
    p.getter = std::move(getter);
    p.setter = std::move(setter);
    if (isDefault)
        default_ = &p;
    return p;
}

const TIndexedPropDesc* TClassDesc::FindIndexedProp(const QString& lowerName) const
{
    // The nearest declaration wins, so a descendant can redefine an inherited property. The name
    // must arrive in lower case, as it is compared with the stored keys unchanged.
    for (const TClassDesc* c = this; c; c = c->Parent())
        if (auto it = c->indexed_.find(lowerName); it != c->indexed_.end())
            return &it->second;
    return nullptr;
}

const TIndexedPropDesc* TClassDesc::DefaultProp() const
{
    for (const TClassDesc* c = this; c; c = c->Parent())
        if (c->default_)
            return c->default_;
    return nullptr;
}

namespace {

// What a lookup found: a QObject base fills self, a native one fills native and root.
struct TIndexedTarget
{
    const TIndexedPropDesc* prop = nullptr;
    const TClassDesc* cls = nullptr;
    QObject* self = nullptr;
    void* native = nullptr;
    const std::type_info* root = nullptr;
};

// An empty name asks for the default property. A value that is no object, or whose class is not
// declared, gives false, but a null QObject throws.
bool findIndexed(TScriptEngine& e, const TScriptValue& base, const QString& lower, TIndexedTarget& t)
{
    if (!base.isObject())
        return false;
    const TObjectRef* ref = base.objectRef();
    if (ref->isNative()) {
        t.native = ref->liveNative();
        t.root = ref->rootType;
        t.cls = e.NativeClassOf(*ref);
    } else {
        t.self = base.toObject();
        if (!t.self)
            throw EScriptError(lower.isEmpty() ? QStringLiteral("Acesso a um objeto nulo (indexed)")
                                               : QStringLiteral("Acesso a um objeto nulo (membro '%1')").arg(lower));
        t.cls = e.ClassFor(t.self->metaObject());
    }
    if (!t.cls)
        return false;
    t.prop = lower.isEmpty() ? t.cls->DefaultProp() : t.cls->FindIndexedProp(lower);
    return t.prop != nullptr;
}

void checkIndexCount(const TIndexedPropDesc& p, int n)
{
    if (n != p.indexCount)
        throw EScriptError(QStringLiteral("Wrong number of indexes for '%1' (%2 given, %3 expected)")
                               .arg(p.name)
                               .arg(n)
                               .arg(p.indexCount));
}

// Death is judged by the expired life token for a native object and by the null pointer for a
// QObject, so nil counts as dead too.
bool isDead(const TScriptValue& v)
{
    const TObjectRef* ref = v.objectRef();
    return !ref || (ref->isNative() ? ref->alive.expired() : !ref->object);
}

} // namespace

// Dead and nil values are turned away first because findIndexed throws on a null QObject: asking
// about a property of nil answers false here, while reading it raises an error.
bool hasIndexedProp(TScriptEngine& engine, const TScriptValue& base, const QString& lowerName)
{
    if (!base.isObject() || isDead(base))
        return false;
    const TObjectRef* ref = base.objectRef();
    if (!ref->isNative() && !ref->object)
        return false;
    TIndexedTarget t;
    return findIndexed(engine, base, lowerName, t);
}

bool readIndexed(TScriptFrame& f, const TScriptValue& base, const QString& lowerName, TScriptValue* indexes, int n,
                 TScriptValue& out)
{
    TIndexedTarget t;
    if (!findIndexed(*f.engine, base, lowerName, t))
        return false;
    checkIndexCount(*t.prop, n);
    if (!t.prop->getter)
        throw EScriptError(QStringLiteral("Property '%1' cannot be read").arg(t.prop->name));
    // The getter's arguments are the indexes alone, in script order.
    TCallContext ctx(*f.engine, indexes, n, t.self, t.cls);
    if (t.native)
        ctx.SetCurrentNative(t.native, t.root);
    t.prop->getter(ctx);
    out = std::move(ctx.Result());
    return true;
}

bool writeIndexed(TScriptFrame& f, const TScriptValue& base, const QString& lowerName, TScriptValue* indexes, int n,
                  const TScriptValue& v)
{
    TIndexedTarget t;
    if (!findIndexed(*f.engine, base, lowerName, t))
        return false;
    checkIndexCount(*t.prop, n);
    if (!t.prop->setter)
        throw EScriptError(QStringLiteral("Cannot assign to a read-only property '%1'").arg(t.prop->name));
    // The setter takes the indexes followed by the new value: Cells[2, 3] := x calls it with 2, 3,
    // x, hence n + 1 arguments.
    std::vector<TScriptValue> args(indexes, indexes + n);
    // Converting to the declared kind happens before the call, so the setter receives a value of
    // the property's kind.
    args.push_back(coerceToKind(t.prop->kind, v));
    TCallContext ctx(*f.engine, args.data(), n + 1, t.self, t.cls);
    if (t.native)
        ctx.SetCurrentNative(t.native, t.root);
    t.prop->setter(ctx);
    return true;
}

// Keys are stored in lower case without their enumeration's name, so a later enumeration with the
// same key replaces the earlier constant.
void TScriptEngine::DefineEnum(const QMetaEnum& enumeration)
{
    for (int k = 0; k < enumeration.keyCount(); ++k)
        d->enumConstants.insert_or_assign(QString::fromLatin1(enumeration.key(k)).toLower(),
                                          TScriptValue(qint64(enumeration.value(k))));
}

qint64 objectToHandle(TScriptEngine& engine, const TScriptValue& object)
{
    const void* id = object.identity(); // "o objeto já foi liberado" for a dead one
    if (!id)
        return 0;
    auto& d = engine.impl();
    // An identity can come back once its object is freed and another takes the address. If handle
    // 1 is dead, the newcomer gets a fresh number, and 1 goes on reporting a freed object instead
    // of reaching the wrong one.
    if (auto it = d.handleOf.find(id); it != d.handleOf.end() && !isDead(d.handles[size_t(it->second - 1)]))
        return it->second;
    d.handles.push_back(object);
    const qint64 h = qint64(d.handles.size());
    d.handleOf[id] = h;
    return h;
}

// Reverses objectToHandle: 0 is nil, and with three handles issued 1 to 3 are looked up while 4 or
// -1 is an invalid cast.
TScriptValue handleToObject(TScriptEngine& engine, qint64 handle)
{
    if (handle == 0)
        return TScriptValue::object(nullptr);
    const auto& handles = engine.impl().handles;
    if (handle < 0 || handle > qint64(handles.size()))
        throw EInvalidCast(QStringLiteral("%1 is not an object handle").arg(handle));
    const TScriptValue& v = handles[size_t(handle - 1)];
    if (isDead(v))
        throw EScriptError(QStringLiteral("o objeto já foi liberado"));
    return v;
}

} // namespace zeq::script

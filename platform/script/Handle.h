// Handles on framework objects that are no QObjects: making and reading them, and
// declaring their classes, events and constructors to an engine.
#pragma once
#include "platform/script/Engine.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/StringList.h"

#include <QObject>
#include <concepts>
#include <type_traits>
#include <typeinfo>

namespace zeq::script {

// The type a hierarchy's handles keep their address as, so a handle made from any derived
// pointer reads back as any class of the hierarchy. Components and string lists have
// theirs here; another hierarchy specialises this beside its bindings (the engine refuses
// a class whose parent has another root).
template <class T>
struct TNativeRoot
{
    using type = T;
};
template <class T>
    requires std::derived_from<T, TComponent>
struct TNativeRoot<T>
{
    using type = TComponent;
};
template <class T>
    requires std::derived_from<T, TStrings>
struct TNativeRoot<T>
{
    using type = TStrings;
};
template <class T>
using TNativeRootOf = typename TNativeRoot<std::remove_cv_t<T>>::type;

// What scripts can hold by handle: an object with a token that expires when it dies.
template <class T>
concept CNativeObject = requires(const T& t) {
    { t.AliveToken() } -> std::convertible_to<std::weak_ptr<void>>;
};

// A handle on p (nil for nullptr). A component that is a QObject too crosses as a QObject.
template <CNativeObject T>
TScriptValue makeHandle(T* p)
{
    using R = TNativeRootOf<T>;
    if (!p)
        return TScriptValue::object(nullptr);
    if constexpr (std::is_polymorphic_v<T>)
        if (auto* q = dynamic_cast<QObject*>(const_cast<std::remove_cv_t<T>*>(p)))
            return TScriptValue::object(q);
    R* root = const_cast<R*>(static_cast<const R*>(p));
    return TScriptValue::native(root, typeid(R), typeid(*p), p->AliveToken());
}

// The object p of root type rootType as T; "Conversão de classe inválida" when it is none.
template <CNativeObject T>
T* castFromRoot(void* p, const std::type_info* rootType)
{
    using R = TNativeRootOf<T>;
    if (!p || !rootType || *rootType != typeid(R))
        throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
    R* root = static_cast<R*>(p);
    if constexpr (std::is_same_v<R, std::remove_cv_t<T>>)
        return root;
    else {
        T* t = dynamic_cast<T*>(root);
        if (!t)
            throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
        return t;
    }
}

// The object a value holds as T: nil for nil, "o objeto já foi liberado" for a dead one, "Invalid
// class typecast" for anything else.
template <CNativeObject T>
T* handleCast(const TScriptValue& v)
{
    const TObjectRef* ref = v.objectRef();
    if (!ref || !ref->isNative()) {
        QObject* q = v.toObject();
        if (!q)
            return nullptr;
        if constexpr (std::is_polymorphic_v<T>)
            if (T* t = dynamic_cast<T*>(q))
                return t;
        throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
    }
    return castFromRoot<T>(ref->liveNative(), ref->rootType);
}

// The object a method or property binding runs on.
template <CNativeObject T>
T* nativeSelf(const TCallContext& ctx)
{
    return castFromRoot<T>(ctx.CurrentNative(), ctx.CurrentNativeRoot());
}

template <CNativeObject T>
TNativeOps nativeOps()
{
    using R = TNativeRootOf<T>;
    static_assert(std::has_virtual_destructor_v<R> || std::is_same_v<R, T>,
                  "a hierarchy's root needs a virtual destructor");
    TNativeOps ops;
    ops.root = &typeid(R);
    ops.type = &typeid(T);
    if constexpr (std::is_polymorphic_v<R>)
        ops.isA = [](void* p) { return dynamic_cast<T*>(static_cast<R*>(p)) != nullptr; };
    else
        ops.isA = [](void*) { return true; };
    ops.destroy = [](void* p) { delete static_cast<R*>(p); };
    ops.hasOwner = [](void* p) {
        if constexpr (std::derived_from<R, TComponent>)
            return static_cast<R*>(p)->Owner() != nullptr;
        else
            return (void)p, false;
    };
    ops.alive = [](void* p) -> std::weak_ptr<void> { return static_cast<R*>(p)->AliveToken(); };
    return ops;
}

// Declares T to the engine under name, below parentName (its nearest bound ancestor).
template <CNativeObject T>
TClassDesc& DefineNativeClass(TScriptEngine& engine, const QString& name, const QString& parentName = {})
{
    return engine.DefineNativeClass(name, parentName, nativeOps<T>());
}

// TClass.Create builds T: a component takes its owner ("AOwner: TComponent", nil allowed),
// anything else no argument.
template <CNativeObject T>
void SetNativeFactory(TClassDesc& cls)
{
    cls.SetFactory([](TCallContext& ctx) -> void* {
        using R = TNativeRootOf<T>;
        if constexpr (std::derived_from<T, TComponent>) {
            if (ctx.InputArgCount() > 1)
                throw EScriptError(QStringLiteral("Wrong number of arguments for 'Create' (%1 given, 0 to 1 expected)")
                                       .arg(ctx.InputArgCount()));
            TComponent* owner = ctx.InputArgCount() ? handleCast<TComponent>(ctx.InputArg(0)) : nullptr;
            return static_cast<R*>(new T(owner));
        } else {
            if (ctx.InputArgCount() != 0)
                throw EScriptError(QStringLiteral("Wrong number of arguments for 'Create' (%1 given, 0 expected)")
                                       .arg(ctx.InputArgCount()));
            return static_cast<R*>(new T());
        }
    });
}

// An event property backed by a std::function member of a class that is no QObject.
template <class Obj, class Sig>
void DefineNativeEvent(TClassDesc& cls, const QString& name, const QString& eventType, std::function<Sig> Obj::*member)
{
    using R = TNativeRootOf<Obj>;
    cls.AddEvent(TEventDesc{name, eventType,
        [member](void* o) { return std::any(static_cast<Obj*>(static_cast<R*>(o))->*member); },
        [member](void* o, const std::any& h) {
            static_cast<Obj*>(static_cast<R*>(o))->*member = std::any_cast<std::function<Sig>>(h);
        }});
}

} // namespace zeq::script

#pragma once
// A framework method bound to a script class in one line: arguments converted by their C++
// types (missing trailing ones taken from the defaults given), texts passed by non-const
// reference written back, the result converted back.
#include "Framework/scripting/ByReference.h"
#include "Framework/scripting/ScriptLibraries.h"
#include "Framework/scripting/ZeqRttiScript.h"
#include "platform/script/Handle.h"

#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zeq::scripting::bind {

using namespace zeq::script;

template <class A>
using TPlain = std::remove_cvref_t<A>;

template <class A>
constexpr bool kWrittenBack = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;

template <class U>
U fromScript(const TScriptValue& v)
{
    if constexpr (std::is_same_v<U, QString>)
        return conv::toText(v, TNullText::Tolerant);
    else if constexpr (std::is_same_v<U, bool>)
        return v.toBool();
    else if constexpr (std::is_enum_v<U>)
        return static_cast<U>(v.toInt());
    else if constexpr (std::is_integral_v<U>)
        return static_cast<U>(v.toInt());
    else if constexpr (std::is_floating_point_v<U>)
        return static_cast<U>(v.toDouble());
    else if constexpr (std::is_same_v<U, QByteArray>)
        return conv::toBytes(v);
    else if constexpr (std::is_same_v<U, Variant>)
        return v.toVariant();
    else {
        static_assert(std::is_pointer_v<U>, "no script conversion for this argument type");
        return handleCast<std::remove_cv_t<std::remove_pointer_t<U>>>(v);
    }
}

template <class R>
TScriptValue toScript(const R& r)
{
    using U = TPlain<R>;
    if constexpr (std::is_same_v<U, QString> || std::is_same_v<U, bool>)
        return TScriptValue(r);
    else if constexpr (std::is_enum_v<U> || std::is_integral_v<U>)
        return TScriptValue(qint64(r));
    else if constexpr (std::is_floating_point_v<U>)
        return TScriptValue(double(r));
    else if constexpr (std::is_same_v<U, QByteArray>)
        return conv::fromBytes(r);
    else if constexpr (std::is_same_v<U, Variant>)
        return TScriptValue::fromVariant(r);
    else {
        static_assert(std::is_pointer_v<U>, "no script conversion for this result type");
        return makeHandle(r);
    }
}

// Argument i of n: the script's, else the default for it.
inline const TScriptValue& argOr(const TCallContext& c, size_t i, size_t n,
                                 const std::vector<TScriptValue>& defaults)
{
    if (int(i) < c.InputArgCount())
        return c.InputArg(int(i));
    return defaults.at(i - (n - defaults.size()));
}

template <class T, class F, class R, class... A, size_t... I>
void call(T& self, F fn, TCallContext& c, const std::vector<TScriptValue>& defaults, std::index_sequence<I...>)
{
    std::tuple<TPlain<A>...> vals{fromScript<TPlain<A>>(argOr(c, I, sizeof...(A), defaults))...};
    if constexpr (std::is_void_v<R>)
        (self.*fn)(std::get<I>(vals)...);
    else
        c.ReturnOutputArg(toScript((self.*fn)(std::get<I>(vals)...)));
    byref::writeBack<kWrittenBack<A>...>(c, vals, [](const auto& v) { return toScript(v); });
}

template <class T, class F, class R, class... A>
TMethodDesc& define(TClassDesc& cls, const QString& name, F fn, const QString& argDef, std::vector<TScriptValue> defaults)
{
    const int argc = int(sizeof...(A));
    const int defaultCount = int(defaults.size());
    TMethodDesc& m = cls.DefineMethod(
        name, argc, std::is_void_v<R> ? TResultKind::None : TResultKind::Any, nullptr,
        [fn, defaults = std::move(defaults)](TCallContext& c) {
            call<T, F, R, A...>(*nativeSelf<T>(c), fn, c, defaults, std::index_sequence_for<A...>{});
        },
        false, defaultCount, argDef);
    m.varArgMask = byref::varArgMask<kWrittenBack<A>...>();
    return m;
}

// On the class of T: the member function fn under name, with trailing defaults.
template <class T, class R, class... A>
TMethodDesc& method(TClassDesc& cls, const QString& name, R (T::*fn)(A...), const QString& argDef = {},
                    std::vector<TScriptValue> defaults = {})
{
    return define<T, decltype(fn), R, A...>(cls, name, fn, argDef, std::move(defaults));
}
template <class T, class R, class... A>
TMethodDesc& method(TClassDesc& cls, const QString& name, R (T::*fn)(A...) const, const QString& argDef = {},
                    std::vector<TScriptValue> defaults = {})
{
    return define<T, decltype(fn), R, A...>(cls, name, fn, argDef, std::move(defaults));
}

// A declared member whose operation this program does not have: calling it is a script
// error naming it, never a silent no-op.
inline TMethodDesc& absent(TClassDesc& cls, const QString& name, int argc, int defaultCount = 0)
{
    const QString full = cls.Name() + u'.' + name;
    return cls.DefineMethod(
        name, argc, TResultKind::Any, nullptr,
        [full](TCallContext&) { throw EScriptError(QStringLiteral("%1 is not available").arg(full)); }, false,
        defaultCount);
}

// A library's Register routine: T, a component that is no QObject, becomes creatable by
// its class name (CriarComponente).
template <class T>
void registerRoutine(TClassDesc& globals, const QString& className)
{
    globals.DefineMethod(QStringLiteral("Register"), 0, TResultKind::None, nullptr,
                         [className](TCallContext&) { RegisterNativeComponentClass<T>(className); });
}

} // namespace zeq::scripting::bind

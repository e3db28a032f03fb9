/*
 * Binds a plain C++ function pointer as a script method. A call from the script converts each
 * argument into a tuple slot, passes those slots to the function, converts the result and then
 * copies changed reference arguments back to the script. The tuple owns the converted values for
 * the whole call, so reference parameters bind to its slots and changes survive until the copy
 * back. The conversions are picked at compile time from the function's signature, and a type that
 * has none stops the build.
 */
#pragma once
// A free routine of the function library bound in one line: arguments converted by their
// C++ types, texts and characters passed by non-const reference written back, objects
// passed by reference checked for nil, the result converted back.
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/scripting/ByReference.h"
#include "Framework/scripting/ScriptLibraries.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Variant.h"
#include "platform/script/Handle.h"

#include <QStringList>

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zeq::scripting::funcoes {

using namespace zeq::script;

// One policy serves all arguments of a routine; it cannot differ from one parameter to the next.
struct TArgPolicy
{
    TNullText nullText = TNullText::Strict;
    bool dates = false; // floating arguments are dates: a text is read as one
};

// Keeps the first UTF-16 unit and drops the rest: "abc" gives 'a', and an empty text gives the
// null QChar.
inline QChar charArg(const TScriptValue& v, TNullText nullText)
{
    const QString t = conv::toText(v, nullText);
    return t.isEmpty() ? QChar() : t.at(0);
}

template <class U>
U fromScript(const TScriptValue& v, const TArgPolicy& p)
{
    if constexpr (std::is_same_v<U, QString>)
        return conv::toText(v, p.nullText);
    else if constexpr (std::is_same_v<U, QChar>)
        return charArg(v, p.nullText);
    else if constexpr (std::is_same_v<U, bool>)
        return v.toBool();
    else if constexpr (std::is_enum_v<U> || std::is_integral_v<U>)
        return static_cast<U>(v.toInt());
    else if constexpr (std::is_floating_point_v<U>)
        return static_cast<U>(p.dates ? conv::toDouble(v) : v.toDouble());
    else if constexpr (std::is_same_v<U, Variant>)
        return v.toVariant();
    else {
        static_assert(std::is_pointer_v<U>, "no script conversion for this argument type");
        using T = std::remove_cv_t<std::remove_pointer_t<U>>;
        if constexpr (CNativeObject<T>)
            return handleCast<T>(v);
        else
            return conv::toObject<T>(v);
    }
}

// A list the script owns from now on: freed by its Free, else with the engine.
inline TScriptValue adoptList(TScriptEngine& e, std::unique_ptr<TStringList> list)
{
    // The class is looked up while the unique_ptr still owns the list, so the throw below frees
    // it. Ownership is released only once Adopt can be called.
    const TClassDesc* cls = e.FindClass(QStringLiteral("TStringList"));
    if (!cls || !cls->Native())
        throw EScriptError(QStringLiteral("TStringList is not declared"));
    TStrings* root = list.release();
    return e.Adopt(root, *cls->Native());
}

inline TScriptValue adoptList(TScriptEngine& e, const QStringList& items)
{
    auto l = std::make_unique<TStringList>();
    for (const QString& item : items)
        l->Add(item);
    return adoptList(e, std::move(l));
}

// List results do not come here: adopting them needs the engine, so call sends them to adoptList.
template <class R>
TScriptValue toScript(R&& r)
{
    using U = std::remove_cvref_t<R>;
    // bool has to be tested before the integral branch, which accepts it too and would turn true
    // into the number 1.
    if constexpr (std::is_same_v<U, QString> || std::is_same_v<U, bool>)
        return TScriptValue(r);
    else if constexpr (std::is_same_v<U, QChar>)
        return TScriptValue(QString(r));
    else if constexpr (std::is_enum_v<U> || std::is_integral_v<U>)
        return TScriptValue(qint64(r));
    else if constexpr (std::is_floating_point_v<U>)
        return TScriptValue(double(r));
    else if constexpr (std::is_same_v<U, QByteArray>)
        return conv::fromBytes(r);
    else if constexpr (std::is_same_v<U, Variant>)
        return TScriptValue::fromVariant(r);
    else if constexpr (std::is_same_v<U, TRetornoPadrao>)
        return wrapRecord<TRetornoPadraoWrapper>(r);
    else {
        static_assert(std::is_pointer_v<U>, "no script conversion for this result type");
        return makeHandle(r);
    }
}

template <class A>
using TPlain = std::remove_cvref_t<A>;

// An object taken by reference travels as its address.
template <class A>
constexpr bool kObjectRef = std::is_lvalue_reference_v<A> && std::is_class_v<TPlain<A>> &&
                            !std::is_same_v<TPlain<A>, QString> && !std::is_same_v<TPlain<A>, QChar> &&
                            !std::is_same_v<TPlain<A>, Variant>;

// QString& is written back and const QString& is not. An object reference is left out because the
// routine changes the object itself, not a converted copy.
template <class A>
constexpr bool kWrittenBack = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>> &&
                              !kObjectRef<A>;

template <class A>
using TStored = std::conditional_t<kObjectRef<A>, TPlain<A>*, TPlain<A>>;

template <class A>
TStored<A> load(const TScriptValue& v, const TArgPolicy& p)
{
    if constexpr (kObjectRef<A>) {
        // A parameter declared as a pointer takes the other branch and reaches the routine
        // unchecked.
        auto* o = fromScript<TPlain<A>*>(v, p);
        if (!o)
            throw EScriptError(QStringLiteral("An object is needed, not nil"));
        return o;
    } else
        return fromScript<TPlain<A>>(v, p);
}

// Yields an lvalue in both branches, so a QString& parameter changes the tuple slot that call
// later writes back.
template <class A>
decltype(auto) pass(TStored<A>& s)
{
    if constexpr (kObjectRef<A>)
        return (*s);
    else
        return (s);
}

template <class R, class... A, size_t... I>
void call(R (*fn)(A...), TCallContext& c, const TArgPolicy& p, std::index_sequence<I...>)
{
    // The braces convert the arguments from left to right, and a failed conversion throws before
    // the routine has run.
    std::tuple<TStored<A>...> vals{load<A>(c.InputArg(int(I)), p)...};
    if constexpr (std::is_void_v<R>)
        fn(pass<A>(std::get<I>(vals))...);
    else if constexpr (std::is_same_v<R, QStringList> || std::is_same_v<R, std::unique_ptr<TStringList>>)
        c.ReturnOutputArg(adoptList(c.Engine(), fn(pass<A>(std::get<I>(vals))...)));
    else
        c.ReturnOutputArg(toScript(fn(pass<A>(std::get<I>(vals))...)));
    // Reached only when the routine and the result conversion did not throw; otherwise the
    // script's variables keep their values.
    byref::writeBack<kWrittenBack<A>...>(c, vals, [](const auto& v) { return toScript(v); });
}

// The routine under name on the library's globals, with the given result kind (None for a
// procedure whatever is asked).
template <class R, class... A>
TMethodDesc& routine(TClassDesc& g, const QString& name, R (*fn)(A...), TResultKind kind, TArgPolicy p = {})
{
    TMethodDesc& m = g.DefineMethod(
        name, int(sizeof...(A)), std::is_void_v<R> ? TResultKind::None : kind, nullptr,
        [fn, p](TCallContext& c) { call(fn, c, p, std::index_sequence_for<A...>{}); });
    // Built from the same kWrittenBack test that call uses, so the arguments marked here are the
    // ones written back.
    m.varArgMask = byref::varArgMask<kWrittenBack<A>...>();
    return m;
}

} // namespace zeq::scripting::funcoes

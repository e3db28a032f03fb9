/*
 * Turns a C++ event into a call of a script routine. DefineEventAdapter files a factory under an
 * event type's name, and that factory wraps a shared TDispatchState in a std::function of the
 * event's signature. When the event fires, dispatch runs the earlier handler, converts the
 * arguments to script values, calls the routine, writes back what it changed and then runs the
 * later handler. Handlers and routine work on the same arguments in turn, so a change to a
 * by-reference one reaches the next in line.
 */
#pragma once
// Event adapters: a script routine as the handler of a std::function event member.
#include "platform/script/Engine.h"
#include "platform/script/Handle.h"

#include <QPointer>
#include <any>
#include <array>
#include <tuple>
#include <type_traits>

namespace zeq::script {

// What one installed handler carries: the engine, the routine, and the handlers that run
// before and after it (std::function of the event's signature, or empty).
struct TDispatchState
{
    QPointer<TScriptEngine> engine;
    QString routine;
    std::any before;
    std::any after;
};

using TAdapterFactory = std::function<std::any(std::shared_ptr<TDispatchState>)>;
void RegisterEventAdapter(const QString& eventType, TAdapterFactory factory);
const TAdapterFactory* FindEventAdapter(const QString& eventType);

// Event arguments to script values and back (by-reference arguments are written back).
TScriptValue exceptionValue(const Exception& e);

// The order of the branches matters: std::is_integral holds for bool too, so bool is tested first,
// or True would cross as the integer 1.
template <class T>
TScriptValue toScriptArg(const T& v)
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_same_v<U, TScriptValue>) // already a script value (a set, say)
        return v;
    else if constexpr (std::is_pointer_v<U> && std::is_base_of_v<QObject, std::remove_pointer_t<U>>)
        return TScriptValue::object(const_cast<QObject*>(static_cast<const QObject*>(v)));
    else if constexpr (std::is_pointer_v<U> && CNativeObject<std::remove_pointer_t<U>>)
        return makeHandle(v);
    else if constexpr (std::is_base_of_v<Exception, U>)
        return exceptionValue(v);
    else if constexpr (std::is_same_v<U, bool>)
        return TScriptValue(v);
    else if constexpr (std::is_enum_v<U>)
        return TScriptValue(qint64(v));
    else if constexpr (std::is_integral_v<U>)
        return TScriptValue(qint64(v));
    else if constexpr (std::is_floating_point_v<U>)
        return TScriptValue(double(v));
    else if constexpr (std::is_same_v<U, QChar>)
        return TScriptValue(QString(v));
    else
        return TScriptValue(QString(v));
}

template <class T>
void fromScriptArg(const TScriptValue& v, T& out)
{
    using U = std::remove_cv_t<T>;
    // A const target cannot be assigned, and exceptions are passed to the script one way, so both
    // leave out as it was.
    if constexpr (std::is_const_v<T> || std::is_base_of_v<Exception, U>)
        return;
    else if constexpr (std::is_same_v<U, TScriptValue>)
        out = v;
    else if constexpr (std::is_pointer_v<U> && std::is_base_of_v<QObject, std::remove_pointer_t<U>>)
        out = qobject_cast<U>(v.toObject());
    else if constexpr (std::is_pointer_v<U> && CNativeObject<std::remove_pointer_t<U>>)
        out = handleCast<std::remove_pointer_t<U>>(v);
    else if constexpr (std::is_same_v<U, bool>)
        out = v.toBool();
    else if constexpr (std::is_enum_v<U>)
        out = static_cast<U>(v.toInt());
    else if constexpr (std::is_integral_v<U>)
        out = static_cast<U>(v.toInt());
    else if constexpr (std::is_floating_point_v<U>)
        out = static_cast<U>(v.toDouble());
    else if constexpr (std::is_same_v<U, QChar>)
        out = v.toChar();
    else
        out = v.toString();
}

template <class Sig>
struct TEventAdapter;

template <class... A>
struct TEventAdapter<void(A...)>
{
    using Fn = std::function<void(A...)>;

    static std::any make(std::shared_ptr<TDispatchState> st)
    {
        // Copies of the handler share one state through st, which lives as long as the last of
        // them.
        return std::any(Fn([st](A... a) { dispatch(*st, std::forward_as_tuple(a...), std::index_sequence_for<A...>{}); }));
    }

    template <class Tuple, size_t... I>
    static void dispatch(TDispatchState& st, Tuple args, std::index_sequence<I...>)
    {
        TScriptEngine* e = st.engine.data();
        // The QPointer reads null once the engine is destroyed; the handlers before and after are
        // then skipped along with the routine.
        if (!e || !e->CanDispatchEvents())
            return;
        if (auto* before = std::any_cast<Fn>(&st.before); before && *before)
            (*before)(std::get<I>(args)...);
        // Converted after the earlier handler has run, so the routine gets the values that handler
        // left in by-reference arguments.
        std::array<TScriptValue, sizeof...(A)> vals{toScriptArg(std::get<I>(args))...};
        if (!st.routine.isEmpty()) {
            e->CallSubroutine(st.routine, std::span<TScriptValue>(vals.data(), vals.size()));
            (writeBack<A>(vals[I], std::get<I>(args)), ...);
        }
        if (auto* after = std::any_cast<Fn>(&st.after); after && *after)
            (*after)(std::get<I>(args)...);
    }

    template <class Declared, class T>
    static void writeBack(const TScriptValue& v, T& target)
    {
        // Declared is the type in the signature, since T has lost its reference: for void(int,
        // bool&) only the bool is written back.
        if constexpr (std::is_lvalue_reference_v<Declared> && !std::is_const_v<std::remove_reference_t<Declared>>)
            fromScriptArg(v, target);
    }
};

// The adapter for an event type: a script routine assigned to an event property of
// this type becomes its handler.
template <class Sig>
void DefineEventAdapter(const QString& eventType)
{
    RegisterEventAdapter(eventType, &TEventAdapter<Sig>::make);
}

} // namespace zeq::script

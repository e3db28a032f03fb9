// Assignments to typed variables and properties: the value converted to the declared type.
#include "platform/script/InterpreterParser.h"

#include <cmath>

namespace zeq::script {

namespace {

bool isReal(const TScriptValue& v)
{
    const TScriptValueKind k = v.Kind();
    return k == TScriptValueKind::Double || k == TScriptValueKind::Currency || k == TScriptValueKind::DateTime;
}

// A real takes an integer's place only when it is whole: 1.5 where an integer is declared is
// a mistake in the script, not a value to round. A whole one past Int64 stays as it is, as an
// integer that overflowed widens.
TScriptValue integerFrom(const TScriptValue& v, const QString& typeName)
{
    if (!isReal(v))
        return TScriptValue(v.toInt());
    const double d = v.rawDouble();
    if (d != std::floor(d))
        throw EInvalidCast(QStringLiteral("Incompatible types: '%1' and '%2'").arg(typeName, v.kindName()));
    if (!(std::fabs(d) < 9.2e18))
        return TScriptValue(d);
    return TScriptValue(qint64(d));
}

} // namespace

void coerceTypedSlow(TScriptValue& v, const TTypeInfo& ti)
{
    switch (ti.coerce) {
    case TScriptValueKind::Integer:
        if (!v.isInt())
            v = integerFrom(v, ti.name);
        if (ti.rangeChecked && (!v.isInt() || v.rawInt() < ti.low || v.rawInt() > ti.high))
            throw ERangeError(QStringLiteral("Valor fora do intervalo permitido"));
        return;
    case TScriptValueKind::Double:
        if (v.Kind() != TScriptValueKind::Double)
            v = TScriptValue(v.toDouble());
        return;
    case TScriptValueKind::Currency:
        if (v.Kind() != TScriptValueKind::Currency)
            v = TScriptValue::currency(v.toDouble());
        return;
    case TScriptValueKind::String:
        if (!v.isString())
            v = TScriptValue(v.toString());
        return;
    default: return;
    }
}

TScriptValue coerceToKind(TScriptValueKind kind, const TScriptValue& v)
{
    if (kind == TScriptValueKind::Integer && isReal(v))
        return integerFrom(v, QStringLiteral("Integer"));
    if (kind == TScriptValueKind::Currency && v.Kind() != TScriptValueKind::Currency)
        return TScriptValue::currency(v.toDouble());
    return v;
}

} // namespace zeq::script

// Q_INVOKABLE methods of QObjects called through member syntax (Obj.Method(args)).
#include "platform/script/Runtime.h"

#include <QMetaMethod>

namespace zeq::script {

namespace {

// What scripts may call: the methods a class marks Q_INVOKABLE, not its slots or signals, and
// none of Qt's own classes.
bool callable(const QMetaMethod& m)
{
    return m.methodType() == QMetaMethod::Method && m.access() == QMetaMethod::Public;
}

// Builds the storage for one argument; callInvokable passes its type name and address on to the
// method.
QVariant argumentFor(const QMetaType t, const TScriptValue& v)
{
    if (t.flags() & QMetaType::PointerToQObject) {
        QObject* o = v.toObject();
        // The pointer is stored below without a cast, so the class is checked here. Nil passes for
        // any class.
        if (o && t.metaObject() && !o->metaObject()->inherits(t.metaObject()))
            throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
        QVariant q(t, nullptr);
        *static_cast<QObject**>(q.data()) = o;
        return q;
    }
    if (t.flags() & QMetaType::IsEnumeration) {
        const int x = int(v.toInt());
        return QVariant(t, &x);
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
    case QMetaType::QVariant: return QVariant::fromValue(v.toQVariant());
    default: break;
    }
    // Other types rely on Qt's own conversions, and a refused one throws before the method is
    // invoked.
    QVariant q = v.toQVariant();
    if (!q.convert(t))
        throw EConvertError(QStringLiteral("Não foi possível converter %1 em %2").arg(v.kindName(), QLatin1String(t.name())));
    return q;
}

} // namespace

// Searches from the object's own class upwards and stops at the first class whose name begins with
// Q, whoever declared it. A negative argc accepts any parameter count. The result is an absolute
// index, or -1 when nothing matches.
int invokableIndex(const QMetaObject* meta, const QString& lowerName, int argc)
{
    for (const QMetaObject* m = meta; m && m->className()[0] != 'Q'; m = m->superClass())
        for (int i = m->methodOffset(); i < m->methodCount(); ++i) {
            const QMetaMethod method = m->method(i);
            // Overloads are told apart by parameter count only; among those with equal counts in
            // one class, the first declared is taken.
            if (callable(method) && (argc < 0 || method.parameterCount() == argc)
                && QLatin1String(method.name()).compare(lowerName, Qt::CaseInsensitive) == 0)
                return i;
        }
    return -1;
}

// The index must come from this object's own meta-object, as invokableIndex gives it when started
// there.
TScriptValue callInvokable(QObject* o, int methodIndex, TScriptValue* args, int argc)
{
    const QMetaMethod method = o->metaObject()->method(methodIndex);
    // Ten is the most arguments this form of invoke takes, and the size of the array below.
    if (argc > 10 || method.parameterCount() != argc)
        throw EScriptError(QStringLiteral("Wrong number of arguments for '%1'").arg(QLatin1String(method.name())));
    // These values own what the generic arguments point to, so they must outlive the call;
    // pointers are taken only after the vector is full.
    std::vector<QVariant> values;
    values.reserve(size_t(argc));
    for (int a = 0; a < argc; ++a)
        values.push_back(argumentFor(method.parameterMetaType(a), args[a]));
    QGenericArgument ga[10];
    // Entries past argc keep their null names, which tell Qt where the arguments end.
    for (int a = 0; a < argc; ++a)
        ga[a] = QGenericArgument(values[size_t(a)].metaType().name(), values[size_t(a)].constData());
    const QMetaType rt = method.returnMetaType();
    QVariant result;
    bool ok;
    if (rt.id() == QMetaType::Void || !rt.isValid()) {
        // A direct connection runs the method here and now, while the argument storage still
        // exists.
        ok = method.invoke(o, Qt::DirectConnection, ga[0], ga[1], ga[2], ga[3], ga[4], ga[5], ga[6], ga[7], ga[8],
                           ga[9]);
    } else {
        // The return value needs constructed storage of its exact type, since the method's result
        // is assigned into it.
        result = QVariant(rt, nullptr);
        ok = method.invoke(o, Qt::DirectConnection, QGenericReturnArgument(rt.name(), result.data()), ga[0], ga[1],
                           ga[2], ga[3], ga[4], ga[5], ga[6], ga[7], ga[8], ga[9]);
    }
    if (!ok)
        throw EScriptError(QStringLiteral("Method '%1' could not be called").arg(QLatin1String(method.name())));
    // A method returning QVariant leaves one variant inside another; the inner one is what the
    // script should get.
    if (result.metaType().id() == QMetaType::QVariant)
        return TScriptValue::fromQVariant(result.value<QVariant>());
    return TScriptValue::fromQVariant(result);
}

} // namespace zeq::script

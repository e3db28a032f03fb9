// Script values: conversions and operators with variant semantics (text and numbers mix, null propagates).
#include "platform/script/Value.h"
#include "platform/script/Binding.h"

#include "platform/rtl/FormatSettings.h"

#include <QObject>
#include <QVariant>
#include <cmath>

namespace zeq::script {

namespace {

[[noreturn]] void castError(const Value& v, const char* target)
{
    throw EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(v.kindName(), QLatin1String(target)));
}

// Numeric text as an integer when it has that form, otherwise as a real.
bool textToNumber(const QString& s, Value& out)
{
    qint64 i = 0;
    if (TryStrToInt64(s.trimmed(), i)) {
        out = Value(i);
        return true;
    }
    double d = 0;
    if (TryStrToFloat(s, d)) {
        out = Value(d);
        return true;
    }
    return false;
}

enum class NumClass { Int, Real, Currency, Date };

// The numeric form of an operand for arithmetic; Empty is 0, Booleans -1/0.
Value numeric(const Value& v)
{
    switch (v.kind()) {
    case ValueKind::Empty: return Value(qint64(0));
    case ValueKind::Boolean: return Value(qint64(v.toBool() ? -1 : 0));
    case ValueKind::Integer:
    case ValueKind::Double:
    case ValueKind::Currency:
    case ValueKind::DateTime: return v;
    case ValueKind::String: {
        Value out;
        if (textToNumber(v.rawString(), out))
            return out;
        castError(v, "Double");
    }
    default: castError(v, "Double");
    }
}

NumClass classOf(const Value& v)
{
    switch (v.kind()) {
    case ValueKind::Integer: return NumClass::Int;
    case ValueKind::Currency: return NumClass::Currency;
    case ValueKind::DateTime: return NumClass::Date;
    default: return NumClass::Real;
    }
}

Value realResult(double d, NumClass a, NumClass b)
{
    if (a == NumClass::Date || b == NumClass::Date)
        return Value::dateTime(d);
    if (a == NumClass::Currency || b == NumClass::Currency)
        return Value::currency(d);
    return Value(d);
}

template <class IntOp, class RealOp>
Value arith(const Value& a, const Value& b, IntOp iop, RealOp rop)
{
    if (a.isInt() && b.isInt()) {
        qint64 r;
        if (iop(a.rawInt(), b.rawInt(), r))
            return Value(r);
        return Value(rop(double(a.rawInt()), double(b.rawInt())));
    }
    if (a.isNull() || b.isNull())
        return Value::null();
    const Value na = numeric(a), nb = numeric(b);
    if (na.isInt() && nb.isInt()) {
        qint64 r;
        if (iop(na.rawInt(), nb.rawInt(), r))
            return Value(r);
        return Value(rop(double(na.rawInt()), double(nb.rawInt())));
    }
    return realResult(rop(na.toDouble(), nb.toDouble()), classOf(na), classOf(nb));
}

bool isTextLike(const Value& v) { return v.kind() == ValueKind::String; }

qint64 intOperand(const Value& v)
{
    const Value n = numeric(v);
    if (n.isInt())
        return n.rawInt();
    return n.toInt();
}

} // namespace

double roundHalfEven(double v)
{
    const double f = std::floor(v);
    const double diff = v - f;
    if (diff > 0.5)
        return f + 1;
    if (diff < 0.5)
        return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

Value Value::null()
{
    Value v;
    v.kind_ = ValueKind::Null;
    return v;
}

Value Value::dateTime(TDateTime d)
{
    Value v(d);
    v.kind_ = ValueKind::DateTime;
    return v;
}

Value Value::currency(double c)
{
    Value v(roundHalfEven(c * 10000.0) / 10000.0);
    v.kind_ = ValueKind::Currency;
    return v;
}

Value Value::object(QObject* o)
{
    Value v;
    v.kind_ = ValueKind::Object;
    auto ref = std::make_shared<ObjectRef>();
    ref->object = o;
    ref->wasSet = o != nullptr;
    v.h_ = std::move(ref);
    return v;
}

Value Value::ownedObject(std::shared_ptr<QObject> o)
{
    Value v = object(o.get());
    std::static_pointer_cast<ObjectRef>(v.h_)->keep = std::move(o);
    return v;
}

Value Value::classRef(const ClassDesc* c)
{
    Value v;
    v.kind_ = ValueKind::ClassRef;
    v.u_.c = c;
    return v;
}

Value Value::array(std::vector<Value> items, int low)
{
    Value v;
    v.kind_ = ValueKind::Array;
    auto a = std::make_shared<ArrayData>();
    a->low = low;
    a->items = std::move(items);
    v.h_ = std::move(a);
    return v;
}

bool Value::isNumeric() const
{
    return kind_ == ValueKind::Integer || kind_ == ValueKind::Double || kind_ == ValueKind::Currency
        || kind_ == ValueKind::DateTime;
}

QString Value::kindName() const
{
    switch (kind_) {
    case ValueKind::Empty: return QStringLiteral("Empty");
    case ValueKind::Null: return QStringLiteral("Null");
    case ValueKind::Boolean: return QStringLiteral("Boolean");
    case ValueKind::Integer: return QStringLiteral("Integer");
    case ValueKind::Double: return QStringLiteral("Double");
    case ValueKind::Currency: return QStringLiteral("Currency");
    case ValueKind::DateTime: return QStringLiteral("Date");
    case ValueKind::String: return QStringLiteral("String");
    case ValueKind::Object: return QStringLiteral("Object");
    case ValueKind::ClassRef: return QStringLiteral("Class");
    case ValueKind::Array: return QStringLiteral("Array");
    }
    return {};
}

QString Value::toString() const
{
    switch (kind_) {
    case ValueKind::Empty:
    case ValueKind::Null: return QString();
    case ValueKind::Boolean: return u_.b ? QStringLiteral("True") : QStringLiteral("False");
    case ValueKind::Integer: return QString::number(u_.i);
    case ValueKind::Double:
    case ValueKind::Currency: return FloatToStr(u_.d);
    case ValueKind::DateTime:
        if (u_.d == std::trunc(u_.d))
            return DateToStr(u_.d);
        if (std::fabs(u_.d) < 1.0)
            return TimeToStr(u_.d);
        return DateTimeToStr(u_.d);
    case ValueKind::String: return s_;
    default: castError(*this, "String");
    }
}

QString Value::toStringStrict() const
{
    if (kind_ == ValueKind::Null)
        castError(*this, "String");
    return toString();
}

qint64 Value::toInt() const
{
    switch (kind_) {
    case ValueKind::Empty: return 0;
    case ValueKind::Boolean: return u_.b ? -1 : 0;
    case ValueKind::Integer: return u_.i;
    case ValueKind::Double:
    case ValueKind::Currency:
    case ValueKind::DateTime: {
        const double r = roundHalfEven(u_.d);
        if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
            throw EVariantOverflowError(QStringLiteral("Arithmetic overflow"));
        return qint64(r);
    }
    case ValueKind::String: {
        Value n;
        if (!textToNumber(s_, n))
            castError(*this, "Integer");
        return n.toInt();
    }
    default: castError(*this, "Integer");
    }
}

double Value::toDouble() const
{
    switch (kind_) {
    case ValueKind::Empty: return 0;
    case ValueKind::Boolean: return u_.b ? -1 : 0;
    case ValueKind::Integer: return double(u_.i);
    case ValueKind::Double:
    case ValueKind::Currency:
    case ValueKind::DateTime: return u_.d;
    case ValueKind::String: {
        Value n;
        if (!textToNumber(s_, n))
            castError(*this, "Double");
        return n.toDouble();
    }
    default: castError(*this, "Double");
    }
}

bool Value::toBool() const
{
    switch (kind_) {
    case ValueKind::Empty: return false;
    case ValueKind::Boolean: return u_.b;
    case ValueKind::Integer: return u_.i != 0;
    case ValueKind::Double:
    case ValueKind::Currency:
    case ValueKind::DateTime: return u_.d != 0;
    case ValueKind::String: {
        const QString t = s_.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        Value n;
        if (!textToNumber(s_, n))
            castError(*this, "Boolean");
        return n.toBool();
    }
    default: castError(*this, "Boolean");
    }
}

TDateTime Value::toDateTime() const
{
    if (kind_ == ValueKind::String) {
        TDateTime d = 0;
        if (TryStrToDateTime(s_, d))
            return d;
        castError(*this, "Date");
    }
    return toDouble();
}

QChar Value::toChar() const
{
    const QString s = toString();
    return s.isEmpty() ? QChar(0) : s.at(0);
}

QObject* Value::toObject() const
{
    switch (kind_) {
    case ValueKind::Empty:
    case ValueKind::Null: return nullptr;
    case ValueKind::Integer:
        if (u_.i == 0)
            return nullptr;
        break;
    case ValueKind::Object: {
        auto* ref = static_cast<const ObjectRef*>(h_.get());
        if (!ref->object && ref->wasSet)
            throw EScriptError(QStringLiteral("object was freed"));
        return ref->object.data();
    }
    default: break;
    }
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
}

const ObjectRef* Value::objectRef() const
{
    return kind_ == ValueKind::Object ? static_cast<const ObjectRef*>(h_.get()) : nullptr;
}

const ClassDesc* Value::toClassRef() const
{
    if (kind_ != ValueKind::ClassRef)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return u_.c;
}

const ArrayData& Value::arrayData() const
{
    if (kind_ != ValueKind::Array)
        throw EVariantError(QStringLiteral("Variant is not an array"));
    return *static_cast<const ArrayData*>(h_.get());
}

ArrayData& Value::mutableArray()
{
    if (kind_ != ValueKind::Array)
        throw EVariantError(QStringLiteral("Variant is not an array"));
    if (h_.use_count() > 1)
        h_ = std::make_shared<ArrayData>(*static_cast<const ArrayData*>(h_.get()));
    return *static_cast<ArrayData*>(h_.get());
}

Variant Value::toVariant() const
{
    switch (kind_) {
    case ValueKind::Empty: return Variant();
    case ValueKind::Null: return Variant::Null();
    case ValueKind::Boolean: return Variant(u_.b);
    case ValueKind::Integer:
        if (u_.i >= INT32_MIN && u_.i <= INT32_MAX)
            return Variant(int(u_.i));
        return Variant(u_.i);
    case ValueKind::Double:
    case ValueKind::Currency: return Variant(u_.d);
    case ValueKind::DateTime: return Variant::FromDateTime(u_.d);
    case ValueKind::String: return Variant(s_);
    default: castError(*this, "Variant");
    }
}

Value Value::fromVariant(const Variant& v)
{
    switch (v.Kind()) {
    case VariantKind::Empty: return Value();
    case VariantKind::Null: return null();
    case VariantKind::Boolean: return Value(v.AsBoolean());
    case VariantKind::Integer:
    case VariantKind::Int64: return Value(v.AsInt64());
    case VariantKind::Double: return Value(v.AsDouble());
    case VariantKind::DateTime: return dateTime(v.AsDateTime());
    case VariantKind::String: return Value(v.AsString());
    case VariantKind::Bytes: {
        std::vector<Value> items;
        for (char c : v.AsBytes())
            items.emplace_back(qint64(static_cast<unsigned char>(c)));
        return array(std::move(items));
    }
    }
    return Value();
}

QVariant Value::toQVariant() const
{
    switch (kind_) {
    case ValueKind::Empty: return QVariant();
    case ValueKind::Null: return QVariant::fromValue(nullptr);
    case ValueKind::Boolean: return QVariant(u_.b);
    case ValueKind::Integer: return QVariant(u_.i);
    case ValueKind::Double:
    case ValueKind::Currency:
    case ValueKind::DateTime: return QVariant(u_.d);
    case ValueKind::String: return QVariant(s_);
    case ValueKind::Object: return QVariant::fromValue(toObject());
    default: castError(*this, "Variant");
    }
}

Value Value::fromQVariant(const QVariant& v)
{
    if (!v.isValid())
        return Value();
    if (v.metaType().flags() & QMetaType::PointerToQObject)
        return object(v.value<QObject*>());
    switch (v.metaType().id()) {
    case QMetaType::Nullptr: return null();
    case QMetaType::Bool: return Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return Value(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return Value(v.toDouble());
    case QMetaType::QChar:
    case QMetaType::QString: return Value(v.toString());
    case QMetaType::QDateTime: return dateTime(QDateTimeToDateTime(v.toDateTime()));
    case QMetaType::QDate: return dateTime(QDateTimeToDateTime(v.toDate().startOfDay()));
    default: break;
    }
    if (v.metaType().flags() & QMetaType::IsEnumeration)
        return Value(v.toLongLong());
    if (v.canConvert<QString>())
        return Value(v.toString());
    return Value();
}

Value opAdd(const Value& a, const Value& b)
{
    if (a.isInt() && b.isInt()) {
        qint64 r;
        if (!__builtin_add_overflow(a.rawInt(), b.rawInt(), &r))
            return Value(r);
        return Value(double(a.rawInt()) + double(b.rawInt()));
    }
    if (a.isString() && b.isString())
        return Value(a.rawString() + b.rawString());
    if (a.isNull() || b.isNull())
        return Value::null();
    // Text joins text; with a number the text must read as a number.
    if ((isTextLike(a) && b.isEmpty()) || (a.isEmpty() && isTextLike(b)))
        return Value(a.toString() + b.toString());
    return arith(a, b, [](qint64 x, qint64 y, qint64& r) { return !__builtin_add_overflow(x, y, &r); },
                 [](double x, double y) { return x + y; });
}

Value opSub(const Value& a, const Value& b)
{
    return arith(a, b, [](qint64 x, qint64 y, qint64& r) { return !__builtin_sub_overflow(x, y, &r); },
                 [](double x, double y) { return x - y; });
}

Value opMul(const Value& a, const Value& b)
{
    return arith(a, b, [](qint64 x, qint64 y, qint64& r) { return !__builtin_mul_overflow(x, y, &r); },
                 [](double x, double y) { return x * y; });
}

Value opDivide(const Value& a, const Value& b)
{
    if (a.isNull() || b.isNull())
        return Value::null();
    const double y = numeric(b).toDouble();
    const double x = numeric(a).toDouble();
    if (y == 0) {
        if (x == 0)
            throw EDivByZero(QStringLiteral("Invalid floating point operation"));
        throw EDivByZero(QStringLiteral("Floating point division by zero"));
    }
    return Value(x / y);
}

Value opIntDiv(const Value& a, const Value& b)
{
    if (a.isNull() || b.isNull())
        return Value::null();
    const qint64 y = intOperand(b), x = intOperand(a);
    if (y == 0)
        throw EDivByZero(QStringLiteral("Division by zero"));
    if (x == INT64_MIN && y == -1)
        return Value(-double(x));
    return Value(x / y);
}

Value opMod(const Value& a, const Value& b)
{
    if (a.isNull() || b.isNull())
        return Value::null();
    const qint64 y = intOperand(b), x = intOperand(a);
    if (y == 0)
        throw EDivByZero(QStringLiteral("Division by zero"));
    if (y == -1)
        return Value(qint64(0));
    return Value(x % y);
}

namespace {
template <class BoolOp, class IntOp>
Value logical(const Value& a, const Value& b, BoolOp bop, IntOp iop)
{
    if (a.isNull() || b.isNull())
        return Value::null();
    if (a.kind() == ValueKind::Boolean || b.kind() == ValueKind::Boolean)
        return Value(bop(a.toBool(), b.toBool()));
    return Value(iop(intOperand(a), intOperand(b)));
}
} // namespace

Value opAnd(const Value& a, const Value& b)
{
    return logical(a, b, [](bool x, bool y) { return x && y; }, [](qint64 x, qint64 y) { return x & y; });
}
Value opOr(const Value& a, const Value& b)
{
    return logical(a, b, [](bool x, bool y) { return x || y; }, [](qint64 x, qint64 y) { return x | y; });
}
Value opXor(const Value& a, const Value& b)
{
    return logical(a, b, [](bool x, bool y) { return x != y; }, [](qint64 x, qint64 y) { return x ^ y; });
}

Value opShl(const Value& a, const Value& b)
{
    const qint64 n = intOperand(b);
    return Value(n < 0 || n > 63 ? qint64(0) : qint64(quint64(intOperand(a)) << n));
}

Value opShr(const Value& a, const Value& b)
{
    const qint64 n = intOperand(b);
    return Value(n < 0 || n > 63 ? qint64(0) : qint64(quint64(intOperand(a)) >> n));
}

Value opPower(const Value& a, const Value& b)
{
    if (a.isNull() || b.isNull())
        return Value::null();
    return Value(std::pow(numeric(a).toDouble(), numeric(b).toDouble()));
}

Value opNot(const Value& a)
{
    if (a.isNull())
        return Value::null();
    if (a.kind() == ValueKind::Boolean)
        return Value(!a.toBool());
    return Value(~intOperand(a));
}

Value opNeg(const Value& a)
{
    if (a.isNull())
        return Value::null();
    const Value n = numeric(a);
    if (n.isInt()) {
        if (n.rawInt() == INT64_MIN)
            return Value(-double(n.rawInt()));
        return Value(-n.rawInt());
    }
    return realResult(-n.toDouble(), classOf(n), classOf(n));
}

int compareValues(const Value& a, const Value& b, bool& nullInvolved)
{
    nullInvolved = a.isNull() || b.isNull();
    if (nullInvolved)
        return a.isNull() && b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.isInt() && b.isInt())
        return a.rawInt() < b.rawInt() ? -1 : (a.rawInt() > b.rawInt() ? 1 : 0);
    if (a.isString() && b.isString())
        return a.rawString().compare(b.rawString());
    if ((a.isString() && b.isEmpty()) || (a.isEmpty() && b.isString()))
        return a.toString().compare(b.toString());
    if (a.kind() == ValueKind::Boolean && b.kind() == ValueKind::Boolean)
        return int(a.toBool()) - int(b.toBool());
    if (a.isObject() || b.isObject() || a.kind() == ValueKind::ClassRef || b.kind() == ValueKind::ClassRef) {
        const void* x = a.kind() == ValueKind::ClassRef ? static_cast<const void*>(a.toClassRef())
                                                         : static_cast<const void*>(a.toObject());
        const void* y = b.kind() == ValueKind::ClassRef ? static_cast<const void*>(b.toClassRef())
                                                         : static_cast<const void*>(b.toObject());
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    if (a.isArray() || b.isArray())
        throw EVariantError(QStringLiteral("Invalid variant operation"));
    const Value na = numeric(a), nb = numeric(b);
    if (na.isInt() && nb.isInt())
        return na.rawInt() < nb.rawInt() ? -1 : (na.rawInt() > nb.rawInt() ? 1 : 0);
    const double x = na.toDouble(), y = nb.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool valuesEqual(const Value& a, const Value& b)
{
    bool nulls = false;
    const int c = compareValues(a, b, nulls);
    return c == 0;
}

bool valueIn(const Value& item, const Value& set)
{
    if (set.kind() == ValueKind::Integer) // a set held as a bit mask
        return item.toInt() >= 0 && item.toInt() < 64 && (set.rawInt() >> item.toInt()) & 1;
    for (const Value& v : set.arrayData().items)
        if (valuesEqual(item, v))
            return true;
    return false;
}

} // namespace zeq::script

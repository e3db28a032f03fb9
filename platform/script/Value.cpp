// Script values: conversions and operators with variant semantics (text and numbers mix, null propagates).
#include "platform/script/Value.h"
#include "platform/script/Binding.h"

#include "platform/rtl/FormatSettings.h"

#include <QObject>
#include <QVariant>
#include <cmath>

namespace zeq::script {

namespace {

// A target type in the words users read.
QString targetName(const char* target)
{
    // Has an entry for each target that castError() is given in this file; a new target without
    // one appears in the message under its raw name.
    static const struct
    {
        const char* type;
        const char* name;
    } names[] = {{"Integer", "número inteiro"}, {"Double", "número"},       {"Date", "data"},
                 {"Boolean", "valor lógico"},   {"String", "texto"},         {"Variant", "valor simples"}};
    for (const auto& n : names)
        if (qstrcmp(target, n.type) == 0)
            return QString::fromUtf8(n.name);
    return QString::fromLatin1(target);
}

// The value a failed conversion started from, as the message names it (a long text cut).
QString valueName(const TScriptValue& v)
{
    // Objects, classes and arrays get fixed words because toString() fails on them through
    // castError(), which would come back here without end.
    switch (v.Kind()) {
    case TScriptValueKind::Empty: return QStringLiteral("um valor vazio");
    case TScriptValueKind::Null: return QStringLiteral("um valor nulo");
    case TScriptValueKind::Boolean:
        return v.toBool() ? QStringLiteral("o valor lógico Verdadeiro") : QStringLiteral("o valor lógico Falso");
    case TScriptValueKind::Integer:
    case TScriptValueKind::Double:
    case TScriptValueKind::Currency: return QStringLiteral("o número ") + v.toString();
    case TScriptValueKind::DateTime: return QStringLiteral("a data ") + v.toString();
    case TScriptValueKind::String: {
        // Counted in UTF-16 units; a longer text keeps its first 60 and gets an ellipsis.
        constexpr int kMax = 60;
        const QString s = v.toString();
        return QStringLiteral("o texto \"") + (s.size() <= kMax ? s : s.left(kMax) + QChar(0x2026)) + u'"';
    }
    case TScriptValueKind::Object: return QStringLiteral("um objeto");
    case TScriptValueKind::ClassRef: return QStringLiteral("uma classe");
    case TScriptValueKind::Array: return QStringLiteral("um vetor");
    }
    return QString();
}

// Being noreturn, it can close a switch branch in the conversions below without a return value
// after it.
[[noreturn]] void castError(const TScriptValue& v, const char* target)
{
    throw EVariantError(QStringLiteral("Não foi possível converter %1 em %2").arg(valueName(v), targetName(target)));
}

// Numeric text as an integer when it has that form, otherwise as a real.
bool textToNumber(const QString& s, TScriptValue& out)
{
    // The integer form is tried first so that long whole numbers keep all their digits:
    // 9007199254740993 stays exact, where a double would round it. When neither form fits, out is
    // left as it was.
    qint64 i = 0;
    if (TryStrToInt64(s.trimmed(), i)) {
        out = TScriptValue(i);
        return true;
    }
    double d = 0;
    if (TryStrToFloat(s, d)) {
        out = TScriptValue(d);
        return true;
    }
    return false;
}

// Decides the kind of a real result: see realResult() for which one wins.
enum class TNumClass { Int, Real, Currency, Date };

// The numeric form of an operand for arithmetic; Empty is 0, Booleans -1/0.
TScriptValue numeric(const TScriptValue& v)
{
    // The result is Integer, Double, Currency or DateTime and nothing else. Null raises here, so
    // operators that let null propagate must test for it before calling.
    switch (v.Kind()) {
    case TScriptValueKind::Empty: return TScriptValue(qint64(0));
    case TScriptValueKind::Boolean: return TScriptValue(qint64(v.toBool() ? -1 : 0));
    case TScriptValueKind::Integer:
    case TScriptValueKind::Double:
    case TScriptValueKind::Currency:
    case TScriptValueKind::DateTime: return v;
    case TScriptValueKind::String: {
        TScriptValue out;
        if (textToNumber(v.rawString(), out))
            return out;
        castError(v, "Double");
    }
    default: castError(v, "Double");
    }
}

// Meant for what numeric() returns; of those kinds, Double is the one that reaches the default.
TNumClass classOf(const TScriptValue& v)
{
    switch (v.Kind()) {
    case TScriptValueKind::Integer: return TNumClass::Int;
    case TScriptValueKind::Currency: return TNumClass::Currency;
    case TScriptValueKind::DateTime: return TNumClass::Date;
    default: return TNumClass::Real;
    }
}

TScriptValue realResult(double d, TNumClass a, TNumClass b)
{
    if (a == TNumClass::Date || b == TNumClass::Date)
        return TScriptValue::dateTime(d);
    if (a == TNumClass::Currency || b == TNumClass::Currency)
        return TScriptValue::currency(d);
    return TScriptValue(d);
}

// Shared by add, subtract and multiply. iop writes its result and returns true, or returns false
// when it overflows; rop then computes the same thing in doubles, so a large result widens and
// does not wrap.
template <class IntOp, class RealOp>
TScriptValue arith(const TScriptValue& a, const TScriptValue& b, IntOp iop, RealOp rop)
{
    if (a.isInt() && b.isInt()) {
        qint64 r;
        if (iop(a.rawInt(), b.rawInt(), r))
            return TScriptValue(r);
        return TScriptValue(rop(double(a.rawInt()), double(b.rawInt())));
    }
    // Must come before numeric(), which raises on null.
    if (a.isNull() || b.isNull())
        return TScriptValue::null();
    const TScriptValue na = numeric(a), nb = numeric(b);
    // Texts, Booleans and Empty may have turned into integers, and these keep integer results: "2"
    // * "3" is the Integer 6, and True + 1 is 0.
    if (na.isInt() && nb.isInt()) {
        qint64 r;
        if (iop(na.rawInt(), nb.rawInt(), r))
            return TScriptValue(r);
        return TScriptValue(rop(double(na.rawInt()), double(nb.rawInt())));
    }
    return realResult(rop(na.toDouble(), nb.toDouble()), classOf(na), classOf(nb));
}

bool isTextLike(const TScriptValue& v) { return v.Kind() == TScriptValueKind::String; }

qint64 intOperand(const TScriptValue& v)
{
    const TScriptValue n = numeric(v);
    if (n.isInt())
        return n.rawInt();
    return n.toInt();
}

} // namespace

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Since f is the
// floor, diff is not negative for finite input, and negative numbers need no branch of their own.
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

// When both sides hold text, or both hold a shared pointer, that member is assigned in place.
// Otherwise a different member of u_ becomes active, so a temporary is built and swapped in, and
// the old content is released with the temporary.
TScriptValue& TScriptValue::assignSlow(const TScriptValue& o)
{
    // QString and shared_ptr assignments take the new value before they let go of the old
    if (kind_ == TScriptValueKind::String && o.kind_ == TScriptValueKind::String)
        u_.s = o.u_.s;
    else if (holdsShared(kind_) && holdsShared(o.kind_)) {
        kind_ = o.kind_; // before: letting go of the old may free o
        u_.h = o.u_.h;
    } else if (this != &o) {
        TScriptValue t(o); // first: o may live inside what this holds
        swap(t);
    }
    return *this;
}

// Same three cases as the copy. After the shared case o keeps its kind but its pointer is empty,
// so it may be destroyed or assigned to, not read.
TScriptValue& TScriptValue::assignSlow(TScriptValue&& o) noexcept
{
    if (kind_ == TScriptValueKind::String && o.kind_ == TScriptValueKind::String)
        u_.s = std::move(o.u_.s);
    else if (holdsShared(kind_) && holdsShared(o.kind_)) {
        kind_ = o.kind_;
        u_.h = std::move(o.u_.h);
    } else if (this != &o) {
        TScriptValue t(std::move(o));
        swap(t);
    }
    return *this;
}

// One string for the whole process, handed out by reference. Callers must only read it, as a
// change would show up for every later caller.
QString& TScriptValue::noText()
{
    static QString none;
    return none;
}

// Null differs from Empty: in arithmetic Empty counts as 0 while Null makes the result null.
TScriptValue TScriptValue::null()
{
    TScriptValue v;
    v.kind_ = TScriptValueKind::Null;
    return v;
}

TScriptValue TScriptValue::dateTime(TDateTime d)
{
    // Stored as a double of days and then retagged, so code that reads u_.d for reals works for
    // dates too.
    TScriptValue v(d);
    v.kind_ = TScriptValueKind::DateTime;
    return v;
}

// The value stays a double, rounded here to four decimals: 2.34567 becomes 23456.7, then 23457,
// then 2.3457. Currency results must be made through this function to keep that rule.
TScriptValue TScriptValue::currency(double c)
{
    TScriptValue v(roundHalfEven(c * 10000.0) / 10000.0);
    v.kind_ = TScriptValueKind::Currency;
    return v;
}

TScriptValue TScriptValue::object(QObject* o)
{
    auto ref = std::make_shared<TObjectRef>();
    ref->object = o;
    // Tells nil from freed. When the pointer is null later on, toObject() raises if this was set
    // and returns null if it was not.
    ref->wasSet = o != nullptr;
    return TScriptValue(TScriptValueKind::Object, std::move(ref));
}

TScriptValue TScriptValue::native(void* root, const std::type_info& rootType, const std::type_info& dynType,
                                  std::weak_ptr<void> alive)
{
    // A null pointer becomes an ordinary nil, so a native reference has a non-null root and
    // isNative() need not deal with nil.
    if (!root)
        return object(nullptr);
    auto ref = std::make_shared<TObjectRef>();
    ref->wasSet = true;
    ref->native = root;
    // Keeping the address is enough, because type_info objects last for the whole program. The
    // alive token is what later tells whether the object still exists.
    ref->rootType = &rootType;
    ref->dynType = &dynType;
    ref->alive = std::move(alive);
    return TScriptValue(TScriptValueKind::Object, std::move(ref));
}

// Copies of the value share one TObjectRef, so keep holds the object until the last copy is gone.
// The cast is valid because object() has just made the pointer from a TObjectRef.
TScriptValue TScriptValue::ownedObject(std::shared_ptr<QObject> o)
{
    TScriptValue v = object(o.get());
    std::static_pointer_cast<TObjectRef>(v.u_.h)->keep = std::move(o);
    return v;
}

// Holds a bare pointer, so the class description must outlive the value.
TScriptValue TScriptValue::classRef(const TClassDesc* c)
{
    TScriptValue v;
    v.kind_ = TScriptValueKind::ClassRef;
    v.u_.c = c;
    return v;
}

TScriptValue TScriptValue::array(std::vector<TScriptValue> items, int low)
{
    auto a = std::make_shared<TArrayData>();
    a->low = low;
    a->items = std::move(items);
    return TScriptValue(TScriptValueKind::Array, std::move(a));
}

// Left to the default, freeing nested arrays would recurse one level per nesting and a very deep
// one could use up the stack. Here children are moved to a list and freed in a loop. For [[[1]]]
// the outer array hands over the middle one, and the middle one hands over the innermost before it
// is freed.
TArrayData::~TArrayData()
{
    std::vector<std::shared_ptr<void>> last; // nested arrays no other value holds
    auto takeFrom = [&](std::vector<TScriptValue>& from) {
        // An array with other holders stays where it is; destroying the items then just drops one
        // reference to it.
        for (TScriptValue& v : from)
            if (v.kind_ == TScriptValueKind::Array && v.u_.h.use_count() == 1)
                last.push_back(std::move(v.u_.h));
    };
    takeFrom(items);
    while (!last.empty()) {
        std::shared_ptr<void> a = std::move(last.back());
        last.pop_back();
        takeFrom(static_cast<TArrayData*>(a.get())->items);
    } // each freed here holds no array of its own any more
}

// The limit is divided instead of n being multiplied, so a huge n cannot overflow the test. It is
// meant to be called before the text is built, as opAdd() does.
void checkStringLength(qint64 n)
{
    if (n > kMaxValueBytes / qint64(sizeof(QChar)))
        throw EScriptError(QStringLiteral("String too long (%1 characters)").arg(n));
}

// Counts the elements themselves, not the texts or nested arrays they refer to.
void checkArrayLength(qint64 n)
{
    if (n > kMaxValueBytes / qint64(sizeof(TScriptValue)))
        throw EScriptError(QStringLiteral("Array too long (%1 elements)").arg(n));
}

// Goes by kind alone: Empty, Booleans and numeric text are not numeric here, though arithmetic
// accepts them.
bool TScriptValue::isNumeric() const
{
    return kind_ == TScriptValueKind::Integer || kind_ == TScriptValueKind::Double || kind_ == TScriptValueKind::Currency
        || kind_ == TScriptValueKind::DateTime;
}

QString TScriptValue::kindName() const
{
    switch (kind_) {
    case TScriptValueKind::Empty: return QStringLiteral("Empty");
    case TScriptValueKind::Null: return QStringLiteral("Null");
    case TScriptValueKind::Boolean: return QStringLiteral("Boolean");
    case TScriptValueKind::Integer: return QStringLiteral("Integer");
    case TScriptValueKind::Double: return QStringLiteral("Double");
    case TScriptValueKind::Currency: return QStringLiteral("Currency");
    case TScriptValueKind::DateTime: return QStringLiteral("Date");
    case TScriptValueKind::String: return QStringLiteral("String");
    case TScriptValueKind::Object: return QStringLiteral("Object");
    case TScriptValueKind::ClassRef: return QStringLiteral("Class");
    case TScriptValueKind::Array: return QStringLiteral("Array");
    }
    return {};
}

// Empty and Null both read as an empty text; toStringStrict() is the variant that refuses Null.
// Objects, classes and arrays raise.
QString TScriptValue::toString() const
{
    switch (kind_) {
    case TScriptValueKind::Empty:
    case TScriptValueKind::Null: return QString();
    case TScriptValueKind::Boolean: return u_.b ? QStringLiteral("True") : QStringLiteral("False");
    case TScriptValueKind::Integer: return QString::number(u_.i);
    case TScriptValueKind::Double:
    case TScriptValueKind::Currency: return FloatToStr(u_.d);
    case TScriptValueKind::DateTime:
        // A whole number of days shows as a date and less than one day either way as a time, so
        // 0.5 is noon with no date and 45000.25 shows both. Zero is whole and therefore shows as a
        // date.
        if (u_.d == std::trunc(u_.d))
            return DateToStr(u_.d);
        if (std::fabs(u_.d) < 1.0)
            return TimeToStr(u_.d);
        return DateTimeToStr(u_.d);
    case TScriptValueKind::String: return u_.s;
    default: castError(*this, "String");
    }
}

QString TScriptValue::toStringStrict() const
{
    if (kind_ == TScriptValueKind::Null)
        castError(*this, "String");
    return toString();
}

qint64 TScriptValue::toInt() const
{
    switch (kind_) {
    case TScriptValueKind::Empty: return 0;
    case TScriptValueKind::Boolean: return u_.b ? -1 : 0;
    case TScriptValueKind::Integer: return u_.i;
    case TScriptValueKind::Double:
    case TScriptValueKind::Currency:
    case TScriptValueKind::DateTime: {
        const double r = roundHalfEven(u_.d);
        // Written as a negated range so that NaN, which fails every comparison, is refused too.
        // The upper bound is exclusive because 2^63 itself does not fit, while -2^63 does.
        if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
            throw EVariantOverflowError(QStringLiteral("O número %1 está fora do intervalo de um número inteiro").arg(toString()));
        return qint64(r);
    }
    case TScriptValueKind::String: {
        TScriptValue n;
        if (!textToNumber(u_.s, n))
            castError(*this, "Integer");
        // n is now Integer or Double, so this recurses once and a text with a fraction is rounded
        // like a real.
        return n.toInt();
    }
    default: castError(*this, "Integer");
    }
}

double TScriptValue::toDouble() const
{
    switch (kind_) {
    case TScriptValueKind::Empty: return 0;
    case TScriptValueKind::Boolean: return u_.b ? -1 : 0;
    // Integers beyond 2^53 may lose their last digits here, which is why the operators keep
    // integers apart for as long as they can.
    case TScriptValueKind::Integer: return double(u_.i);
    case TScriptValueKind::Double:
    case TScriptValueKind::Currency:
    case TScriptValueKind::DateTime: return u_.d;
    case TScriptValueKind::String: {
        TScriptValue n;
        if (!textToNumber(u_.s, n))
            castError(*this, "Double");
        return n.toDouble();
    }
    default: castError(*this, "Double");
    }
}

bool TScriptValue::toBool() const
{
    switch (kind_) {
    case TScriptValueKind::Empty: return false;
    case TScriptValueKind::Boolean: return u_.b;
    case TScriptValueKind::Integer: return u_.i != 0;
    case TScriptValueKind::Double:
    case TScriptValueKind::Currency:
    case TScriptValueKind::DateTime: return u_.d != 0;
    case TScriptValueKind::String: {
        // The words that toString() writes are accepted in any case and with blanks around them.
        // Other text must read as a number, where zero is false; anything else raises.
        const QString t = u_.s.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        TScriptValue n;
        if (!textToNumber(u_.s, n))
            castError(*this, "Boolean");
        return n.toBool();
    }
    default: castError(*this, "Boolean");
    }
}

// A text that reads as a number is that number of days; only other texts are read as dates.
TDateTime TScriptValue::toDateTime() const
{
    if (kind_ == TScriptValueKind::String) {
        TScriptValue n;
        if (textToNumber(u_.s, n))
            return n.toDouble();
        TDateTime d = 0;
        if (TryStrToDateTime(u_.s, d))
            return d;
        castError(*this, "Date");
    }
    return toDouble();
}

QChar TScriptValue::toChar() const
{
    const QString s = toString();
    return s.isEmpty() ? QChar(0) : s.at(0);
}

// Empty, Null and the integer 0 all stand for nil. Other values that are not objects raise an
// invalid cast.
QObject* TScriptValue::toObject() const
{
    switch (kind_) {
    case TScriptValueKind::Empty:
    case TScriptValueKind::Null: return nullptr;
    case TScriptValueKind::Integer:
        if (u_.i == 0)
            return nullptr;
        break;
    case TScriptValueKind::Object: {
        auto* ref = static_cast<const TObjectRef*>(u_.h.get());
        if (ref->isNative()) {
            // Called for its check alone: a freed native object reports that it was freed, while a
            // live one falls through to the invalid cast, since it is no QObject.
            ref->liveNative();
            break;
        }
        if (!ref->object && ref->wasSet)
            throw EScriptError(QStringLiteral("o objeto já foi liberado"));
        return ref->object.data();
    }
    default: break;
    }
    throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
}

// An address to compare objects by, for both QObjects and native ones. Nil gives null, and a freed
// object raises instead of matching something new at the same address.
const void* TScriptValue::identity() const
{
    if (kind_ == TScriptValueKind::Object) {
        auto* ref = static_cast<const TObjectRef*>(u_.h.get());
        if (ref->isNative())
            return ref->liveNative();
    }
    return toObject();
}

// Returns null without raising when the reference is not a native one.
void* TObjectRef::liveNative() const
{
    if (native && alive.expired())
        throw EScriptError(QStringLiteral("o objeto já foi liberado"));
    return native;
}

// Does no liveness check. The pointer belongs to the value's shared reference and is valid as long
// as some value holds it.
const TObjectRef* TScriptValue::objectRef() const
{
    return kind_ == TScriptValueKind::Object ? static_cast<const TObjectRef*>(u_.h.get()) : nullptr;
}

const TClassDesc* TScriptValue::toClassRef() const
{
    if (kind_ != TScriptValueKind::ClassRef)
        throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
    return u_.c;
}

const TArrayData& TScriptValue::arrayData() const
{
    if (kind_ != TScriptValueKind::Array)
        throw EVariantError(QStringLiteral("O valor não é um vetor"));
    return *static_cast<const TArrayData*>(u_.h.get());
}

// Arrays are shared between copies until one is written. All changes must go through here, or they
// would show up in the other copies.
TArrayData& TScriptValue::mutableArray()
{
    if (kind_ != TScriptValueKind::Array)
        throw EVariantError(QStringLiteral("O valor não é um vetor"));
    // Copies one level: nested arrays stay shared and split when they are written through their
    // own mutableArray(). References taken from arrayData() earlier still point at the old data.
    if (u_.h.use_count() > 1)
        u_.h = std::make_shared<TArrayData>(*static_cast<const TArrayData*>(u_.h.get()));
    return *static_cast<TArrayData*>(u_.h.get());
}

Variant TScriptValue::toVariant() const
{
    switch (kind_) {
    case TScriptValueKind::Empty: return Variant();
    case TScriptValueKind::Null: return Variant::Null();
    case TScriptValueKind::Boolean: return Variant(u_.b);
    case TScriptValueKind::Integer:
        // Values within 32 bits go out as int and larger ones as 64-bit, so 2147483647 is an int
        // and 2147483648 is not. fromVariant() reads both back as Integer.
        if (u_.i >= INT32_MIN && u_.i <= INT32_MAX)
            return Variant(int(u_.i));
        return Variant(u_.i);
    case TScriptValueKind::Double:
    // The Variant has no currency kind in use here, so a Currency comes back from a round trip as
    // a Double.
    case TScriptValueKind::Currency: return Variant(u_.d);
    case TScriptValueKind::DateTime: return Variant::FromDateTime(u_.d);
    case TScriptValueKind::String: return Variant(u_.s);
    default: castError(*this, "Variant");
    }
}

TScriptValue TScriptValue::fromVariant(const Variant& v)
{
    switch (v.Kind()) {
    case VariantKind::Empty: return TScriptValue();
    case VariantKind::Null: return null();
    case VariantKind::Boolean: return TScriptValue(v.AsBoolean());
    case VariantKind::Integer:
    case VariantKind::Int64: return TScriptValue(v.AsInt64());
    case VariantKind::Double: return TScriptValue(v.AsDouble());
    case VariantKind::DateTime: return dateTime(v.AsDateTime());
    case VariantKind::String: return TScriptValue(v.AsString());
    case VariantKind::Bytes: {
        std::vector<TScriptValue> items;
        // The cast keeps bytes in 0..255; where char is signed, 0xFF would otherwise become -1.
        for (char c : v.AsBytes())
            items.emplace_back(qint64(static_cast<unsigned char>(c)));
        return array(std::move(items));
    }
    }
    return TScriptValue();
}

QVariant TScriptValue::toQVariant() const
{
    switch (kind_) {
    case TScriptValueKind::Empty: return QVariant();
    // A null pointer value, not an invalid QVariant, so that fromQVariant() can tell Null from
    // Empty on the way back.
    case TScriptValueKind::Null: return QVariant::fromValue(nullptr);
    case TScriptValueKind::Boolean: return QVariant(u_.b);
    case TScriptValueKind::Integer: return QVariant(u_.i);
    case TScriptValueKind::Double:
    case TScriptValueKind::Currency:
    // The date kind is lost: this comes back as a Double holding the number of days.
    case TScriptValueKind::DateTime: return QVariant(u_.d);
    case TScriptValueKind::String: return QVariant(u_.s);
    case TScriptValueKind::Object: return QVariant::fromValue(toObject());
    default: castError(*this, "Variant");
    }
}

TScriptValue TScriptValue::fromQVariant(const QVariant& v)
{
    if (!v.isValid())
        return TScriptValue();
    // Tested by flag before the switch, because pointers to different QObject classes have
    // different type ids.
    if (v.metaType().flags() & QMetaType::PointerToQObject)
        return object(v.value<QObject*>());
    switch (v.metaType().id()) {
    case QMetaType::Nullptr: return null();
    case QMetaType::Bool: return TScriptValue(v.toBool());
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
    case QMetaType::UChar: return TScriptValue(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return TScriptValue(v.toDouble());
    case QMetaType::QChar:
    case QMetaType::QString: return TScriptValue(v.toString());
    case QMetaType::QDateTime: return dateTime(QDateTimeToDateTime(v.toDateTime()));
    case QMetaType::QDate: return dateTime(QDateTimeToDateTime(v.toDate().startOfDay()));
    default: break;
    }
    // Enumeration types have ids of their own and miss the switch, so the flag finds them and they
    // become their number.
    if (v.metaType().flags() & QMetaType::IsEnumeration)
        return TScriptValue(v.toLongLong());
    // Last resort for other types; one that has no text form becomes Empty.
    if (v.canConvert<QString>())
        return TScriptValue(v.toString());
    return TScriptValue();
}

// The order of the tests decides the meaning. Two texts join even if both look like numbers, so
// "1" + "2" is "12", but "1" + 2 reaches arith() and is 3. Null with a text is null, and two
// arrays are combined as sets.
TScriptValue opAdd(const TScriptValue& a, const TScriptValue& b)
{
    if (a.isArray() && b.isArray())
        return setUnion(a, b);
    if (a.isInt() && b.isInt()) {
        qint64 r;
        if (!__builtin_add_overflow(a.rawInt(), b.rawInt(), &r))
            return TScriptValue(r);
        return TScriptValue(double(a.rawInt()) + double(b.rawInt()));
    }
    if (a.isString() && b.isString()) {
        // Checked before joining, so an oversized text is never allocated.
        checkStringLength(qint64(a.rawString().size()) + b.rawString().size());
        return TScriptValue(a.rawString() + b.rawString());
    }
    if (a.isNull() || b.isNull())
        return TScriptValue::null();
    // Text joins text; with a number the text must read as a number.
    if ((isTextLike(a) && b.isEmpty()) || (a.isEmpty() && isTextLike(b)))
        return TScriptValue(a.toString() + b.toString());
    return arith(a, b, [](qint64 x, qint64 y, qint64& r) { return !__builtin_add_overflow(x, y, &r); },
                 [](double x, double y) { return x + y; });
}

TScriptValue opSub(const TScriptValue& a, const TScriptValue& b)
{
    if (a.isArray() && b.isArray())
        return setDifference(a, b);
    // The builtin returns true on overflow, so it is negated to fit what arith() expects from iop.
    return arith(a, b, [](qint64 x, qint64 y, qint64& r) { return !__builtin_sub_overflow(x, y, &r); },
                 [](double x, double y) { return x - y; });
}

TScriptValue opMul(const TScriptValue& a, const TScriptValue& b)
{
    if (a.isArray() && b.isArray())
        return setIntersection(a, b);
    return arith(a, b, [](qint64 x, qint64 y, qint64& r) { return !__builtin_mul_overflow(x, y, &r); },
                 [](double x, double y) { return x * y; });
}

// The result is a plain Double whatever the operands, so 6 / 3 is the real 2 and dividing a date
// or currency drops its kind. Null is tested first, so null / 0 is null and not an error.
TScriptValue opDivide(const TScriptValue& a, const TScriptValue& b)
{
    if (a.isNull() || b.isNull())
        return TScriptValue::null();
    const double y = numeric(b).toDouble();
    const double x = numeric(a).toDouble();
    // Tested by hand because dividing doubles by zero would quietly give infinity or NaN. 0 / 0
    // has its own message but the same exception class.
    if (y == 0) {
        if (x == 0)
            throw EDivByZero(QStringLiteral("Operação de ponto flutuante inválida"));
        throw EDivByZero(QStringLiteral("Divisão por zero"));
    }
    return TScriptValue(x / y);
}

TScriptValue opIntDiv(const TScriptValue& a, const TScriptValue& b)
{
    if (a.isNull() || b.isNull())
        return TScriptValue::null();
    // Reals are rounded before dividing, so 7.5 div 2 is 8 div 2, which is 4. The quotient is cut
    // towards zero: -7 div 2 is -3.
    const qint64 y = intOperand(b), x = intOperand(a);
    if (y == 0)
        throw EDivByZero(QStringLiteral("Divisão por zero"));
    // The one quotient that does not fit: 2^63 is above the largest qint64 and the division would
    // be undefined in C++. It widens to a real.
    if (x == INT64_MIN && y == -1)
        return TScriptValue(-double(x));
    return TScriptValue(x / y);
}

TScriptValue opMod(const TScriptValue& a, const TScriptValue& b)
{
    if (a.isNull() || b.isNull())
        return TScriptValue::null();
    const qint64 y = intOperand(b), x = intOperand(a);
    if (y == 0)
        throw EDivByZero(QStringLiteral("Divisão por zero"));
    // Any integer divides by -1 without remainder, and INT64_MIN % -1 would be undefined.
    // Otherwise the sign follows the dividend: -7 mod 3 is -1.
    if (y == -1)
        return TScriptValue(qint64(0));
    return TScriptValue(x % y);
}

namespace {
// One Boolean operand makes the operation logical, so True and 2 is True; with none it works on
// bits, so 6 and 3 is 2. Both sides are converted before bop runs, so text that cannot be read
// raises even when the other side would settle the result.
template <class BoolOp, class IntOp>
TScriptValue logical(const TScriptValue& a, const TScriptValue& b, BoolOp bop, IntOp iop)
{
    if (a.isNull() || b.isNull())
        return TScriptValue::null();
    if (a.Kind() == TScriptValueKind::Boolean || b.Kind() == TScriptValueKind::Boolean)
        return TScriptValue(bop(a.toBool(), b.toBool()));
    return TScriptValue(iop(intOperand(a), intOperand(b)));
}
} // namespace

TScriptValue opAnd(const TScriptValue& a, const TScriptValue& b)
{
    return logical(a, b, [](bool x, bool y) { return x && y; }, [](qint64 x, qint64 y) { return x & y; });
}
TScriptValue opOr(const TScriptValue& a, const TScriptValue& b)
{
    return logical(a, b, [](bool x, bool y) { return x || y; }, [](qint64 x, qint64 y) { return x | y; });
}
TScriptValue opXor(const TScriptValue& a, const TScriptValue& b)
{
    return logical(a, b, [](bool x, bool y) { return x != y; }, [](qint64 x, qint64 y) { return x ^ y; });
}

TScriptValue opShl(const TScriptValue& a, const TScriptValue& b)
{
    const qint64 n = intOperand(b);
    // C++ leaves shifts by a negative count or by 64 and more undefined, so these give 0. Shifting
    // as unsigned keeps negative numbers well defined: -1 shl 1 is -2.
    return TScriptValue(n < 0 || n > 63 ? qint64(0) : qint64(quint64(intOperand(a)) << n));
}

TScriptValue opShr(const TScriptValue& a, const TScriptValue& b)
{
    const qint64 n = intOperand(b);
    // Through quint64 the vacated high bits fill with zeros, not with the sign: -1 shr 60 is 15.
    return TScriptValue(n < 0 || n > 63 ? qint64(0) : qint64(quint64(intOperand(a)) >> n));
}

TScriptValue opPower(const TScriptValue& a, const TScriptValue& b)
{
    if (a.isNull() || b.isNull())
        return TScriptValue::null();
    // Computed in doubles, so even 2 to the power of 10 is a Double, 1024.
    return TScriptValue(std::pow(numeric(a).toDouble(), numeric(b).toDouble()));
}

TScriptValue opNot(const TScriptValue& a)
{
    if (a.isNull())
        return TScriptValue::null();
    if (a.Kind() == TScriptValueKind::Boolean)
        return TScriptValue(!a.toBool());
    // Flips the bits of the rounded integer: not 5 is -6. Only a real Boolean gets the logical
    // form above.
    return TScriptValue(~intOperand(a));
}

TScriptValue opNeg(const TScriptValue& a)
{
    if (a.isNull())
        return TScriptValue::null();
    const TScriptValue n = numeric(a);
    if (n.isInt()) {
        // Its positive counterpart does not fit in 64 bits, so the result widens to a real.
        if (n.rawInt() == INT64_MIN)
            return TScriptValue(-double(n.rawInt()));
        return TScriptValue(-n.rawInt());
    }
    // The class is passed for both sides so that a negated date or currency keeps its kind.
    return realResult(-n.toDouble(), classOf(n), classOf(n));
}

// Returns below, equal or above zero; for texts the size of the number means nothing. nullInvolved
// lets a caller treat null in its own way. Without that, two nulls are equal and null sorts before
// everything else.
int compareValues(const TScriptValue& a, const TScriptValue& b, bool& nullInvolved)
{
    nullInvolved = a.isNull() || b.isNull();
    if (nullInvolved)
        return a.isNull() && b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.isInt() && b.isInt())
        return a.rawInt() < b.rawInt() ? -1 : (a.rawInt() > b.rawInt() ? 1 : 0);
    // Case-sensitive text order, so "10" comes before "9". A text against a number goes to the
    // numeric part below, where "10" is greater than 9.
    if (a.isString() && b.isString())
        return a.rawString().compare(b.rawString());
    if ((a.isString() && b.isEmpty()) || (a.isEmpty() && b.isString()))
        return a.toString().compare(b.toString());
    // Two Booleans compare as 0 and 1, so False is below True. Against a number True counts as -1,
    // so it equals -1 and not 1.
    if (a.Kind() == TScriptValueKind::Boolean && b.Kind() == TScriptValueKind::Boolean)
        return int(a.toBool()) - int(b.toBool());
    // Compared by address, so equality is what carries meaning. Nil matches Empty and the integer
    // 0, as identity() gives null for them; a text or a nonzero number against an object raises.
    if (a.isObject() || b.isObject() || a.Kind() == TScriptValueKind::ClassRef
        || b.Kind() == TScriptValueKind::ClassRef) {
        const void* x = a.Kind() == TScriptValueKind::ClassRef ? static_cast<const void*>(a.toClassRef())
                                                                : a.identity();
        const void* y = b.Kind() == TScriptValueKind::ClassRef ? static_cast<const void*>(b.toClassRef())
                                                                : b.identity();
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    if (a.isArray() || b.isArray())
        throw EVariantError(QStringLiteral("Operação inválida entre esses valores"));
    const TScriptValue na = numeric(a), nb = numeric(b);
    if (na.isInt() && nb.isInt())
        return na.rawInt() < nb.rawInt() ? -1 : (na.rawInt() > nb.rawInt() ? 1 : 0);
    const double x = na.toDouble(), y = nb.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool valuesEqual(const TScriptValue& a, const TScriptValue& b)
{
    bool nulls = false;
    // The null flag can be ignored: two nulls give 0 and one null gives -1 or 1, so null equals
    // just null.
    const int c = compareValues(a, b, nulls);
    return c == 0;
}

bool valueIn(const TScriptValue& item, const TScriptValue& set)
{
    // The item is the bit number: 3 is in the mask 8, since 8 >> 3 is 1. The range test comes
    // first because shifting by a negative count or by 64 would be undefined.
    if (set.Kind() == TScriptValueKind::Integer) // a set held as a bit mask
        return item.toInt() >= 0 && item.toInt() < 64 && (set.rawInt() >> item.toInt()) & 1;
    // Stops at the first match, so later elements are not compared. A set that is neither an
    // integer nor an array raises in arrayData().
    for (const TScriptValue& v : set.arrayData().items)
        if (valuesEqual(item, v))
            return true;
    return false;
}

} // namespace zeq::script

// A script value: the tagged variant every expression yields; objects held as guarded handles.
#pragma once
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Variant.h"

#include <QPointer>
#include <QString>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

class QObject;

namespace zeq::script {

class TClassDesc;
class TScriptValue;

ZEQ_DECLARE_EXCEPTION(EScriptError, Exception)
ZEQ_DECLARE_EXCEPTION(EInvalidCast, Exception)
ZEQ_DECLARE_EXCEPTION(EDivByZero, Exception)
ZEQ_DECLARE_EXCEPTION(ERangeError, Exception)

enum class TScriptValueKind {
    Empty, Null, Boolean, Integer, Double, Currency, DateTime, String, Object, ClassRef, Array
};

// An object as scripts hold it: a guarded pointer, never a raw address. `keep` holds
// objects the scripts own by reference count (record wrappers, exception objects).
// An object that is no QObject is held by its address as the root type of its class
// hierarchy (see Handle.h), with the token that expires when it dies.
struct TObjectRef
{
    QPointer<QObject> object;
    std::shared_ptr<QObject> keep;
    bool wasSet = false; // distinguishes a freed object from nil
    void* native = nullptr;
    const std::type_info* rootType = nullptr;
    const std::type_info* dynType = nullptr; // the most derived type, for the class lookup
    std::weak_ptr<void> alive;

    bool isNative() const { return rootType != nullptr; }
    // The native object's address while it lives; EScriptError "o objeto já foi liberado" after.
    void* liveNative() const;
};

struct TArrayData
{
    int low = 0;
    std::vector<TScriptValue> items;

    TArrayData() = default;
    TArrayData(const TArrayData&) = default;
    TArrayData& operator=(const TArrayData&) = default;
    // Frees the arrays nested in it one by one, not by recursion: scripts nest them deeply.
    ~TArrayData();
};

// The most one string or array may take; past it a script error before anything is allocated,
// so a script cannot exhaust the process's memory in one step.
inline constexpr qint64 kMaxValueBytes = qint64(128) << 20;
// EScriptError when a string of n characters, or an array of n items, would pass the limit.
void checkStringLength(qint64 n);
void checkArrayLength(qint64 n);

// A script value with the conversions of the original runtime's variants: numeric text
// joins arithmetic, Null propagates, Booleans are -1 as integers, texts convert through
// the process format settings.
class TScriptValue
{
public:
    TScriptValue() = default;
    TScriptValue(bool v) : kind_(TScriptValueKind::Boolean) { u_.b = v; }
    TScriptValue(int v) : kind_(TScriptValueKind::Integer) { u_.i = v; }
    TScriptValue(qint64 v) : kind_(TScriptValueKind::Integer) { u_.i = v; }
    TScriptValue(double v) : kind_(TScriptValueKind::Double) { u_.d = v; }
    TScriptValue(const QString& v) : kind_(TScriptValueKind::String), u_(Unset{}) { new (&u_.s) QString(v); }
    TScriptValue(QString&& v) : kind_(TScriptValueKind::String), u_(Unset{}) { new (&u_.s) QString(std::move(v)); }
    TScriptValue(const char* utf8) : kind_(TScriptValueKind::String), u_(Unset{})
    {
        new (&u_.s) QString(QString::fromUtf8(utf8));
    }
    TScriptValue(const void*) = delete;

    // Scalars are copied as plain bits; only texts, objects and arrays own anything.
    TScriptValue(const TScriptValue& o) : kind_(o.kind_), u_(Unset{})
    {
        if (kind_ == TScriptValueKind::String)
            new (&u_.s) QString(o.u_.s);
        else if (holdsShared(kind_))
            new (&u_.h) std::shared_ptr<void>(o.u_.h);
        else
            u_.copyBits(o.u_);
    }
    // The value moved from keeps its kind with nothing in it, as a moved QString is empty.
    TScriptValue(TScriptValue&& o) noexcept : kind_(o.kind_), u_(Unset{})
    {
        if (kind_ == TScriptValueKind::String)
            new (&u_.s) QString(std::move(o.u_.s));
        else if (holdsShared(kind_))
            new (&u_.h) std::shared_ptr<void>(std::move(o.u_.h));
        else
            u_.copyBits(o.u_);
    }
    TScriptValue& operator=(const TScriptValue& o)
    {
        if (!ownsPayload() && !o.ownsPayload()) {
            kind_ = o.kind_;
            u_.copyBits(o.u_);
            return *this;
        }
        return assignSlow(o);
    }
    TScriptValue& operator=(TScriptValue&& o) noexcept
    {
        if (!ownsPayload() && !o.ownsPayload()) {
            kind_ = o.kind_;
            u_.copyBits(o.u_);
            return *this;
        }
        return assignSlow(std::move(o));
    }
    ~TScriptValue() { release(); }
    void swap(TScriptValue& o) noexcept
    {
        // QString and shared_ptr hold no pointers to themselves: both move by their bits
        alignas(TScriptValue) unsigned char t[sizeof(TScriptValue)];
        std::memcpy(t, static_cast<void*>(this), sizeof(TScriptValue));
        std::memcpy(static_cast<void*>(this), static_cast<void*>(&o), sizeof(TScriptValue));
        std::memcpy(static_cast<void*>(&o), t, sizeof(TScriptValue));
    }

    static TScriptValue null();
    static TScriptValue dateTime(TDateTime d);
    static TScriptValue currency(double c); // rounded to four decimals
    static TScriptValue object(QObject* o);
    static TScriptValue ownedObject(std::shared_ptr<QObject> o);
    static TScriptValue classRef(const TClassDesc* c);
    // A handle on an object that is no QObject; nil for a null address. Handle.h makes
    // them from typed pointers.
    static TScriptValue native(void* root, const std::type_info& rootType, const std::type_info& dynType,
                               std::weak_ptr<void> alive);
    static TScriptValue array(std::vector<TScriptValue> items, int low = 0);

    TScriptValueKind Kind() const { return kind_; }
    bool isEmpty() const { return kind_ == TScriptValueKind::Empty; }
    bool isNull() const { return kind_ == TScriptValueKind::Null; }
    bool isInt() const { return kind_ == TScriptValueKind::Integer; }
    bool isString() const { return kind_ == TScriptValueKind::String; }
    bool isObject() const { return kind_ == TScriptValueKind::Object; }
    bool isArray() const { return kind_ == TScriptValueKind::Array; }
    bool isNumeric() const;
    bool isNative() const { return kind_ == TScriptValueKind::Object && objectRef()->isNative(); }

    // Stores an integer, without touching text or heap parts when there are none.
    void setInt(qint64 v)
    {
        if (ownsPayload()) {
            *this = TScriptValue(v);
            return;
        }
        kind_ = TScriptValueKind::Integer;
        u_.i = v;
    }

    qint64 rawInt() const { return u_.i; }
    double rawDouble() const { return u_.d; }
    // The text of a String; of any other kind an empty text.
    const QString& rawString() const { return kind_ == TScriptValueKind::String ? u_.s : noText(); }
    QString& rawString() { return kind_ == TScriptValueKind::String ? u_.s : noText(); }

    // Conversions; EVariantError when the value has no such form.
    QString toString() const;           // Null and Empty give ""
    QString toStringStrict() const;     // Null is a conversion error
    qint64 toInt() const;               // reals rounded half to even
    double toDouble() const;
    bool toBool() const;
    TDateTime toDateTime() const;
    QChar toChar() const;               // first character; #0 for an empty text
    // nil for Empty/Null/nil objects; EScriptError "o objeto já foi liberado" for a dead one;
    // "Conversão de classe inválida" for a handle on an object that is no QObject.
    QObject* toObject() const;
    // The object's identity for comparisons: the QObject or the native address.
    const void* identity() const;
    const TClassDesc* toClassRef() const;
    const TArrayData& arrayData() const;
    TArrayData& mutableArray(); // copy on write
    const TObjectRef* objectRef() const;

    Variant toVariant() const;
    static TScriptValue fromVariant(const Variant& v);
    QVariant toQVariant() const;
    static TScriptValue fromQVariant(const QVariant& v);

    QString kindName() const;

private:
    friend struct TArrayData;
    static constexpr unsigned bit(TScriptValueKind k) { return 1u << unsigned(k); }
    static constexpr bool holdsShared(TScriptValueKind k)
    {
        return bit(k) & (bit(TScriptValueKind::Object) | bit(TScriptValueKind::Array));
    }
    bool ownsPayload() const
    {
        return bit(kind_) & (bit(TScriptValueKind::String) | bit(TScriptValueKind::Object) | bit(TScriptValueKind::Array));
    }
    TScriptValue& assignSlow(const TScriptValue& o);
    TScriptValue& assignSlow(TScriptValue&& o) noexcept;
    void release() noexcept
    {
        if (kind_ == TScriptValueKind::String)
            u_.s.~QString();
        else if (holdsShared(kind_))
            u_.h.~shared_ptr();
    }
    // An object or an array; the payload is made before the kind is set.
    TScriptValue(TScriptValueKind k, std::shared_ptr<void> h) noexcept : kind_(k), u_(Unset{})
    {
        new (&u_.h) std::shared_ptr<void>(std::move(h));
    }
    // What rawString gives for a value that is no text; callers never grow it.
    static QString& noText();

    struct Unset {}; // the constructor places the payload itself
    TScriptValueKind kind_ = TScriptValueKind::Empty;
    union Payload {
        Payload() : w{} {}
        explicit Payload(Unset) {}
        ~Payload() {}
        // A scalar's bits are its first word; that word alone is read back, as it was stored.
        void copyBits(const Payload& o)
        {
            w[0] = o.w[0];
            w[1] = w[2] = 0;
        }
        quintptr w[3];
        bool b;
        qint64 i;
        double d;
        const TClassDesc* c;
        QString s;               // String
        std::shared_ptr<void> h; // Object (TObjectRef) or Array (TArrayData)
    } u_;
};

// Operators with the variant rules.
TScriptValue opAdd(const TScriptValue& a, const TScriptValue& b);
TScriptValue opSub(const TScriptValue& a, const TScriptValue& b);
TScriptValue opMul(const TScriptValue& a, const TScriptValue& b);
TScriptValue opDivide(const TScriptValue& a, const TScriptValue& b);   // "/" always real
TScriptValue opIntDiv(const TScriptValue& a, const TScriptValue& b);   // div
TScriptValue opMod(const TScriptValue& a, const TScriptValue& b);
TScriptValue opAnd(const TScriptValue& a, const TScriptValue& b);      // logical on Booleans, bitwise on integers
TScriptValue opOr(const TScriptValue& a, const TScriptValue& b);
TScriptValue opXor(const TScriptValue& a, const TScriptValue& b);
TScriptValue opShl(const TScriptValue& a, const TScriptValue& b);
TScriptValue opShr(const TScriptValue& a, const TScriptValue& b);
TScriptValue opPower(const TScriptValue& a, const TScriptValue& b);
TScriptValue opNot(const TScriptValue& a);
TScriptValue opNeg(const TScriptValue& a);
// Comparison: -1, 0, 1; a Null operand makes every comparison but <> false.
int compareValues(const TScriptValue& a, const TScriptValue& b, bool& nullInvolved);
bool valuesEqual(const TScriptValue& a, const TScriptValue& b);
bool valueIn(const TScriptValue& item, const TScriptValue& set);
// Sets held as arrays of their members: + - * of two sets (ValueSets.cpp).
TScriptValue setUnion(const TScriptValue& a, const TScriptValue& b);
TScriptValue setDifference(const TScriptValue& a, const TScriptValue& b);
TScriptValue setIntersection(const TScriptValue& a, const TScriptValue& b);
bool setContains(const TScriptValue& a, const TScriptValue& b); // every member of b is in a (b <= a)

double roundHalfEven(double v);
// The value a typed property of kind takes from v: an integer refuses a real with a fraction
// ("Incompatible types"), a currency keeps four decimals; other kinds take v as it is.
TScriptValue coerceToKind(TScriptValueKind kind, const TScriptValue& v);

} // namespace zeq::script

// A script value: the tagged variant every expression yields; objects held as guarded handles.
#pragma once
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Variant.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QObject;

namespace zeq::script {

class ClassDesc;
class Value;

ZEQ_DECLARE_EXCEPTION(EScriptError, Exception)
ZEQ_DECLARE_EXCEPTION(EInvalidCast, Exception)
ZEQ_DECLARE_EXCEPTION(EDivByZero, Exception)

enum class ValueKind { Empty, Null, Boolean, Integer, Double, Currency, DateTime, String, Object, ClassRef, Array };

// An object as scripts hold it: a guarded pointer, never a raw address. `keep` holds
// objects the scripts own by reference count (record wrappers, exception objects).
struct ObjectRef
{
    QPointer<QObject> object;
    std::shared_ptr<QObject> keep;
    bool wasSet = false; // distinguishes a freed object from nil
};

struct ArrayData
{
    int low = 0;
    std::vector<Value> items;
};

// A script value with the conversions of the original runtime's variants: numeric text
// joins arithmetic, Null propagates, Booleans are -1 as integers, texts convert through
// the process format settings.
class Value
{
public:
    Value() = default;
    Value(bool v) : kind_(ValueKind::Boolean) { u_.b = v; }
    Value(int v) : kind_(ValueKind::Integer) { u_.i = v; }
    Value(qint64 v) : kind_(ValueKind::Integer) { u_.i = v; }
    Value(double v) : kind_(ValueKind::Double) { u_.d = v; }
    Value(const QString& v) : kind_(ValueKind::String), s_(v) {}
    Value(QString&& v) : kind_(ValueKind::String), s_(std::move(v)) {}
    Value(const char* utf8) : kind_(ValueKind::String), s_(QString::fromUtf8(utf8)) {}
    Value(const void*) = delete;

    static Value null();
    static Value dateTime(TDateTime d);
    static Value currency(double c); // rounded to four decimals
    static Value object(QObject* o);
    static Value ownedObject(std::shared_ptr<QObject> o);
    static Value classRef(const ClassDesc* c);
    static Value array(std::vector<Value> items, int low = 0);

    ValueKind kind() const { return kind_; }
    bool isEmpty() const { return kind_ == ValueKind::Empty; }
    bool isNull() const { return kind_ == ValueKind::Null; }
    bool isInt() const { return kind_ == ValueKind::Integer; }
    bool isString() const { return kind_ == ValueKind::String; }
    bool isObject() const { return kind_ == ValueKind::Object; }
    bool isArray() const { return kind_ == ValueKind::Array; }
    bool isNumeric() const;

    // Stores an integer, without touching text or heap parts when there are none.
    void setInt(qint64 v)
    {
        if (h_ || !s_.isNull()) {
            *this = Value(v);
            return;
        }
        kind_ = ValueKind::Integer;
        u_.i = v;
    }

    qint64 rawInt() const { return u_.i; }
    double rawDouble() const { return u_.d; }
    const QString& rawString() const { return s_; }
    QString& rawString() { return s_; }

    // Conversions; EVariantError when the value has no such form.
    QString toString() const;           // Null and Empty give ""
    QString toStringStrict() const;     // Null is a conversion error
    qint64 toInt() const;               // reals rounded half to even
    double toDouble() const;
    bool toBool() const;
    TDateTime toDateTime() const;
    QChar toChar() const;               // first character; #0 for an empty text
    // nil for Empty/Null/nil objects; EScriptError "object was freed" for a dead one.
    QObject* toObject() const;
    const ClassDesc* toClassRef() const;
    const ArrayData& arrayData() const;
    ArrayData& mutableArray(); // copy on write
    const ObjectRef* objectRef() const;

    Variant toVariant() const;
    static Value fromVariant(const Variant& v);
    QVariant toQVariant() const;
    static Value fromQVariant(const QVariant& v);

    QString kindName() const;

private:
    ValueKind kind_ = ValueKind::Empty;
    union { bool b; qint64 i; double d; const ClassDesc* c; } u_{};
    QString s_;
    std::shared_ptr<void> h_; // ObjectRef or ArrayData
};

// Operators with the variant rules.
Value opAdd(const Value& a, const Value& b);
Value opSub(const Value& a, const Value& b);
Value opMul(const Value& a, const Value& b);
Value opDivide(const Value& a, const Value& b);   // "/" always real
Value opIntDiv(const Value& a, const Value& b);   // div
Value opMod(const Value& a, const Value& b);
Value opAnd(const Value& a, const Value& b);      // logical on Booleans, bitwise on integers
Value opOr(const Value& a, const Value& b);
Value opXor(const Value& a, const Value& b);
Value opShl(const Value& a, const Value& b);
Value opShr(const Value& a, const Value& b);
Value opPower(const Value& a, const Value& b);
Value opNot(const Value& a);
Value opNeg(const Value& a);
// Comparison: -1, 0, 1; a Null operand makes every comparison but <> false.
int compareValues(const Value& a, const Value& b, bool& nullInvolved);
bool valuesEqual(const Value& a, const Value& b);
bool valueIn(const Value& item, const Value& set);

double roundHalfEven(double v);

} // namespace zeq::script

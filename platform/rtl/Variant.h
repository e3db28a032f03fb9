// Variant: the loosely typed value of scripts, fields and parameters.
#pragma once
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <variant>

ZEQ_DECLARE_EXCEPTION(EVariantError, Exception)
ZEQ_DECLARE_EXCEPTION(EVariantOverflowError, EVariantError)

enum class VariantKind { Empty, Null, Boolean, Integer, Int64, Double, DateTime, String, Bytes };

// A value of loosely typed code (scripts, fields, parameters), converting the way the
// original runtime's variants do: text through the process format settings, a Null
// refusing to become a number, an unassigned value reading as 0 / "" / False.
class Variant
{
public:
    Variant() = default; // Empty (unassigned)
    Variant(bool value);
    Variant(int value);
    Variant(long value);
    Variant(qint64 value);
    Variant(double value);
    Variant(const QString& value);
    Variant(const char* utf8);
    Variant(const QByteArray& value);
    Variant(const void*) = delete; // no pointer silently becoming a Boolean

    static Variant Null();
    static Variant FromDateTime(TDateTime value);

    VariantKind Kind() const { return kind_; }
    bool IsEmpty() const { return kind_ == VariantKind::Empty; }
    bool IsNull() const { return kind_ == VariantKind::Null; }
    bool IsNullOrEmpty() const { return IsEmpty() || IsNull(); }
    bool IsNumeric() const; // Integer, Int64 or Double

    // Conversions; EVariantError when the value has no such form (a Null as a number,
    // text that is no number), EVariantOverflowError when it does not fit.
    QString AsString() const; // Null and Empty give ""
    int AsInteger() const;
    qint64 AsInt64() const;
    double AsDouble() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    QByteArray AsBytes() const; // text as its Windows-1252 bytes

    // Same kind and value; Integer, Int64 and Double compare by value.
    bool operator==(const Variant& other) const;

    QVariant ToQVariant() const;               // Null → a null QVariant holding nullptr
    static Variant FromQVariant(const QVariant& value); // invalid → Empty, null → Null

    static QString KindName(VariantKind kind); // as in conversion messages: "Null", "Integer", ...

private:
    using Storage = std::variant<std::monostate, bool, qint64, double, QString, QByteArray>;
    [[noreturn]] void CastError(VariantKind target) const;
    double NumberOrThrow(VariantKind target) const;

    VariantKind kind_ = VariantKind::Empty;
    Storage value_;
};

// Variant conversions: text through the process format settings, reals to integers with
// banker's rounding.
#include "platform/rtl/Variant.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/FormatSettings.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstdint>

namespace {

// Converts a tagged value between its kinds, and to and from QVariant. kind_ decides how value_
// may be read: Integer and Int64 share the qint64 slot, Double and DateTime share the double slot,
// and Empty and Null both leave the storage unset, so kind_ has to be tested before std::get. The
// integer conversions first try a route that keeps every digit, and otherwise go through
// NumberOrThrow, round, and check the range. Failures end in CastError or ErroDeIntervalo, which
// take their wording from ValorDoErro and NomeDestino.
constexpr qint64 kJulianDayOfZero = 2415019; // 30 December 1899

// The original runtime turns a real into an integer with banker's rounding.
double RoundHalfEven(double v)
{
    const double r = std::round(v);
    // Only an exact half needs care, because std::round moves it away from zero. Halving first
    // lands on the even neighbour: 2.5 gives 2 * round(1.25) = 2, and 3.5 gives 2 * round(1.75) =
    // 4. NaN and infinities fail this test and pass through, so callers must check the range
    // afterwards.
    if (std::fabs(v - std::trunc(v)) == 0.5)
        return 2.0 * std::round(v / 2.0);
    return r;
}

// Compares on the integer side, since widening i to double would lose digits above 2^53:
// 9007199254740993 would then equal 9007199254740992.0.
bool SameIntegerAndReal(qint64 i, double d)
{
    // The upper bound is exclusive because 2^63 itself does not fit in a qint64. The negated form
    // also turns NaN away, so the cast below is defined for whatever gets past this line.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != std::trunc(d))
        return false;
    return static_cast<qint64>(d) == i;
}

} // namespace

Variant::Variant(bool value) : kind_(VariantKind::Boolean), value_(value) {}
// Widened to qint64 so that Integer and Int64 are read with the same std::get; only the kind
// remembers that the value fits in an int.
Variant::Variant(int value) : kind_(VariantKind::Integer), value_(qint64(value)) {}
Variant::Variant(long value) : kind_(VariantKind::Int64), value_(qint64(value)) {}
Variant::Variant(qint64 value) : kind_(VariantKind::Int64), value_(value) {}
Variant::Variant(double value) : kind_(VariantKind::Double), value_(value) {}
Variant::Variant(const QString& value) : kind_(VariantKind::String), value_(value) {}
// The kind is String whatever the pointer holds; a database-style Null comes only from Null().
Variant::Variant(const char* utf8) : kind_(VariantKind::String), value_(QString::fromUtf8(utf8)) {}
Variant::Variant(const QByteArray& value) : kind_(VariantKind::Bytes), value_(value) {}

// Differs from an Empty value by its kind alone, as the storage stays std::monostate in both.
Variant Variant::Null()
{
    Variant v;
    v.kind_ = VariantKind::Null;
    return v;
}

Variant Variant::FromDateTime(TDateTime value)
{
    Variant v(value);
    // The double constructor has tagged the value Double; retagging keeps the number and changes
    // how it prints and compares.
    v.kind_ = VariantKind::DateTime;
    return v;
}

// Boolean and DateTime are left out although NumberOrThrow can turn them into numbers. operator==
// relies on this to compare across kinds only among the three listed here.
bool Variant::IsNumeric() const
{
    return kind_ == VariantKind::Integer || kind_ == VariantKind::Int64 || kind_ == VariantKind::Double;
}

QString Variant::KindName(VariantKind kind)
{
    switch (kind) {
    case VariantKind::Empty: return QStringLiteral("Empty");
    case VariantKind::Null: return QStringLiteral("Null");
    case VariantKind::Boolean: return QStringLiteral("Boolean");
    case VariantKind::Integer: return QStringLiteral("Integer");
    case VariantKind::Int64: return QStringLiteral("Int64");
    case VariantKind::Double: return QStringLiteral("Double");
    case VariantKind::DateTime: return QStringLiteral("Date");
    case VariantKind::String: return QStringLiteral("String");
    case VariantKind::Bytes: return QStringLiteral("Array Byte");
    }
    // Reached only by a value outside the enumerators, as the switch handles each of them.
    return QString();
}

namespace {

// The kinds as a conversion's target, in the words users read.
QString NomeDestino(VariantKind kind)
{
    switch (kind) {
    case VariantKind::Integer:
    case VariantKind::Int64: return QStringLiteral("número inteiro");
    case VariantKind::Double: return QStringLiteral("número");
    case VariantKind::DateTime: return QStringLiteral("data");
    case VariantKind::Boolean: return QStringLiteral("valor lógico");
    case VariantKind::String: return QStringLiteral("texto");
    case VariantKind::Bytes: return QStringLiteral("dados binários");
    case VariantKind::Empty:
    case VariantKind::Null: break;
    }
    return QStringLiteral("valor");
}

// A long text is cut: the message names the value, it does not repeat a memo.
QString Trecho(const QString& text)
{
    constexpr int kMaximo = 60;
    // Counts UTF-16 units: a text of 60 is shown whole, one of 61 becomes its first 60 plus the
    // ellipsis.
    return text.size() <= kMaximo ? text : text.left(kMaximo) + QChar(0x2026);
}

// The value a failed conversion started from, as the message names it.
QString ValorDoErro(const Variant& v)
{
    // The conversions called below must not fail for the kind they are called on, since CastError
    // calls this function while building its own message. AsBoolean is therefore used just for a
    // Boolean, and AsString has no path to CastError.
    switch (v.Kind()) {
    case VariantKind::Empty: return QStringLiteral("um valor vazio");
    case VariantKind::Null: return QStringLiteral("um valor nulo");
    case VariantKind::Boolean:
        return v.AsBoolean() ? QStringLiteral("o valor lógico Verdadeiro") : QStringLiteral("o valor lógico Falso");
    case VariantKind::Integer:
    case VariantKind::Int64:
    case VariantKind::Double: return QStringLiteral("o número ") + v.AsString();
    case VariantKind::DateTime: return QStringLiteral("a data ") + v.AsString();
    case VariantKind::String: return QStringLiteral("o texto \"") + Trecho(v.AsString()) + u'"';
    case VariantKind::Bytes: return QStringLiteral("dados binários");
    }
    return QString();
}

[[noreturn]] void ErroDeIntervalo(const Variant& v, VariantKind target)
{
    QString valor = ValorDoErro(v);
    // Indexing the first character needs a non-empty text, which ValorDoErro gives for every
    // enumerator. An Int64 of 3000000000 read as Integer starts the message with "O número
    // 3000000000".
    valor[0] = valor[0].toUpper();
    throw EVariantOverflowError(QStringLiteral("%1 está fora do intervalo de um %2").arg(valor, NomeDestino(target)));
}

} // namespace

void Variant::CastError(VariantKind target) const
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the quoted value is
    // not mistaken for a placeholder.
    throw EVariantError(QStringLiteral("Não foi possível converter %1 em %2").arg(ValorDoErro(*this), NomeDestino(target)));
}

// The value as a real number on the way to `target`; text is read with the process settings.
double Variant::NumberOrThrow(VariantKind target) const
{
    switch (kind_) {
    case VariantKind::Empty: return 0;
    // True counts as -1, not 1, so AsInteger on a true Boolean gives -1.
    case VariantKind::Boolean: return std::get<bool>(value_) ? -1 : 0;
    case VariantKind::Integer:
    // A double holds integers exactly only up to 2^53, which is why AsInt64 and AsInteger read
    // integer kinds before coming here.
    case VariantKind::Int64: return static_cast<double>(std::get<qint64>(value_));
    case VariantKind::Double:
    case VariantKind::DateTime: return std::get<double>(value_);
    case VariantKind::String: {
        double d = 0;
        if (TryStrToFloat(std::get<QString>(value_), d))
            return d;
        break;
    }
    case VariantKind::Null:
    case VariantKind::Bytes: break;
    }
    // Null, Bytes and unreadable text arrive here. CastError never returns, so no value is needed
    // after it.
    CastError(target);
}

// Has a result for every kind and does not call CastError: Null gives an empty text here, while
// the numeric conversions refuse it.
QString Variant::AsString() const
{
    switch (kind_) {
    case VariantKind::Empty:
    case VariantKind::Null: return QString();
    case VariantKind::Boolean: return std::get<bool>(value_) ? QStringLiteral("True") : QStringLiteral("False");
    case VariantKind::Integer:
    case VariantKind::Int64: return IntToStr(std::get<qint64>(value_));
    case VariantKind::Double: return FloatToStr(std::get<double>(value_));
    case VariantKind::DateTime: return DateTimeToStr(std::get<double>(value_));
    case VariantKind::String: return std::get<QString>(value_);
    case VariantKind::Bytes: return AnsiToString(std::get<QByteArray>(value_));
    }
    return QString();
}

qint64 Variant::AsInt64() const
{
    if (kind_ == VariantKind::Integer || kind_ == VariantKind::Int64)
        return std::get<qint64>(value_);
    if (kind_ == VariantKind::String) {
        qint64 i = 0;
        // Integer text is parsed as an integer first, so "9007199254740993" keeps its last digit.
        // Other text falls through to the real number parser and is rounded.
        if (TryStrToInt64(std::get<QString>(value_), i))
            return i;
    }
    const double r = RoundHalfEven(NumberOrThrow(VariantKind::Int64));
    // Checked after rounding and before the cast, because casting an out-of-range double is
    // undefined. The negated test rejects NaN as well.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        ErroDeIntervalo(*this, VariantKind::Int64);
    return static_cast<qint64>(r);
}

// Collects the value in 64 bits whichever way it was obtained, then applies one range check. Text
// holding 3000000000 parses as an integer and fails that check.
int Variant::AsInteger() const
{
    qint64 v = 0;
    bool ranged = true;
    if (kind_ == VariantKind::Integer || kind_ == VariantKind::Int64) {
        v = std::get<qint64>(value_);
    } else if (kind_ == VariantKind::String && TryStrToInt64(std::get<QString>(value_), v)) {
    } else {
        const double r = RoundHalfEven(NumberOrThrow(VariantKind::Integer));
        // Tested on the rounded value: 2147483647.4 still fits, while 2147483647.5 rounds to
        // 2147483648 and does not. NaN fails both comparisons, leaving ranged false.
        ranged = r >= INT32_MIN && r <= INT32_MAX;
        v = ranged ? static_cast<qint64>(r) : 0;
    }
    if (!ranged || v < INT32_MIN || v > INT32_MAX)
        ErroDeIntervalo(*this, VariantKind::Integer);
    return static_cast<int>(v);
}

double Variant::AsDouble() const
{
    return NumberOrThrow(VariantKind::Double);
}

// Any non-zero number is true. Text may be the word True or False in any case, or else a number,
// so "0" is false and "-1" is true; other text, Null and Bytes throw.
bool Variant::AsBoolean() const
{
    switch (kind_) {
    case VariantKind::Empty: return false;
    case VariantKind::Boolean: return std::get<bool>(value_);
    case VariantKind::Integer:
    case VariantKind::Int64: return std::get<qint64>(value_) != 0;
    case VariantKind::Double:
    case VariantKind::DateTime: return std::get<double>(value_) != 0;
    case VariantKind::String: {
        const QString s = std::get<QString>(value_).trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        double d = 0;
        if (TryStrToFloat(s, d))
            return d != 0;
        break;
    }
    case VariantKind::Null:
    case VariantKind::Bytes: break;
    }
    CastError(VariantKind::Boolean);
}

// Text must satisfy the date parser and is not retried as a number. Other kinds are taken as a
// count of days from 30 December 1899, so Integer 2 means 1 January 1900.
TDateTime Variant::AsDateTime() const
{
    if (kind_ == VariantKind::String) {
        TDateTime d = 0;
        if (TryStrToDateTime(std::get<QString>(value_), d))
            return d;
        CastError(VariantKind::DateTime);
    }
    return NumberOrThrow(VariantKind::DateTime);
}

QByteArray Variant::AsBytes() const
{
    switch (kind_) {
    case VariantKind::Empty: return QByteArray();
    // CastError does not return, so this case cannot run on into the next one.
    case VariantKind::Null: CastError(VariantKind::Bytes);
    case VariantKind::Bytes: return std::get<QByteArray>(value_);
    // The bytes are those of the printed text: Integer 65 gives the two characters "65", not one
    // byte of value 65.
    default: return AnsiFromString(AsString());
    }
}

bool Variant::operator==(const Variant& other) const
{
    if (IsNumeric() && other.IsNumeric()) {
        const bool leftReal = kind_ == VariantKind::Double;
        const bool rightReal = other.kind_ == VariantKind::Double;
        if (leftReal && rightReal)
            return std::get<double>(value_) == std::get<double>(other.value_);
        if (!leftReal && !rightReal)
            return std::get<qint64>(value_) == std::get<qint64>(other.value_);
        // Exactly one side is real here, and the arguments are swapped so the integer goes first.
        return leftReal ? SameIntegerAndReal(std::get<qint64>(other.value_), std::get<double>(value_))
                        : SameIntegerAndReal(std::get<qint64>(value_), std::get<double>(other.value_));
    }
    // The kinds must match first, because Empty and Null store the same monostate, and a Double
    // and a DateTime may store the same number.
    return kind_ == other.kind_ && value_ == other.value_;
}

QVariant Variant::ToQVariant() const
{
    switch (kind_) {
    case VariantKind::Empty: return QVariant();
    case VariantKind::Null: return QVariant::fromValue(nullptr);
    case VariantKind::Boolean: return QVariant(std::get<bool>(value_));
    // Narrowing loses nothing, as the Integer kind is set only by the int constructor.
    case VariantKind::Integer: return QVariant(static_cast<int>(std::get<qint64>(value_)));
    case VariantKind::Int64: return QVariant(static_cast<qlonglong>(std::get<qint64>(value_)));
    case VariantKind::Double: return QVariant(std::get<double>(value_));
    case VariantKind::DateTime: return QVariant(DateTimeToQDateTime(std::get<double>(value_)));
    case VariantKind::String: return QVariant(std::get<QString>(value_));
    case VariantKind::Bytes: return QVariant(std::get<QByteArray>(value_));
    }
    return QVariant();
}

Variant Variant::FromQVariant(const QVariant& value)
{
    // Must come before the isNull() test, since an invalid QVariant also reports itself null and
    // would turn into Null instead of Empty.
    if (!value.isValid())
        return Variant();
    if (value.isNull())
        return Null();
    switch (value.typeId()) {
    case QMetaType::Bool: return Variant(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char: return Variant(value.toInt());
    case QMetaType::UInt: {
        const qint64 v = value.toUInt();
        // Picks the smallest kind that holds the value: 5 becomes Integer, 3000000000 becomes
        // Int64.
        return v <= INT32_MAX ? Variant(static_cast<int>(v)) : Variant(v);
    }
    case QMetaType::Long:
    case QMetaType::LongLong: return Variant(static_cast<qint64>(value.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        // Above INT64_MAX no integer kind fits, so the value goes on as a Double and may lose its
        // low digits.
        return v <= static_cast<qulonglong>(INT64_MAX) ? Variant(static_cast<qint64>(v)) : Variant(static_cast<double>(v));
    }
    case QMetaType::Float:
    case QMetaType::Double: return Variant(value.toDouble());
    case QMetaType::QDateTime: return FromDateTime(QDateTimeToDateTime(value.toDateTime()));
    // Counts days from day zero: 1 January 1900 is Julian day 2415021, which gives 2.
    case QMetaType::QDate: return FromDateTime(static_cast<double>(value.toDate().toJulianDay() - kJulianDayOfZero));
    case QMetaType::QTime: return FromDateTime(value.toTime().msecsSinceStartOfDay() / MSecsPerDay);
    case QMetaType::QByteArray: return Variant(value.toByteArray());
    // Types without a case of their own are kept as text; one that has no text form yields an
    // empty String, not Null.
    default: return Variant(value.toString());
    }
}

// Per-engine column types and the conversions between the drivers' values and ours.
#include "platform/sql/QtSqlTypes.h"

#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/DateTime.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlField>

// Translates column types and values in both directions between Qt Sql's drivers and the SQL
// layer. MapFirebird, MapOdbc and MapSqliteDeclared turn a column description into a TFieldType,
// ReadAsFor reduces that to a TReadAs, and ReadValue uses it to convert driver values to Variants.
// BindValue goes the other way and lets the parameter's type hint choose the QVariant type.
// Nothing is remembered between calls. The Map functions set just the column fields they have a
// value for, so the others keep what the caller put there.
TReadAs ReadAsFor(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftWideString: return TReadAs::Text;
    case ftFixedChar: return TReadAs::FixedText;
    case ftMemo:
    case ftWideMemo: return TReadAs::Memo;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftShortint:
    case ftByte: return TReadAs::Integer;
    case ftLargeint:
    case ftLongWord: return TReadAs::Int64;
    // Exact kinds share the floating-point reading: a NUMERIC column mapped to ftBCD reaches the
    // caller as a double Variant.
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle: return TReadAs::Float;
    case ftBoolean: return TReadAs::Boolean;
    case ftDate: return TReadAs::Date;
    case ftTime: return TReadAs::Time;
    case ftDateTime:
    case ftTimeStamp: return TReadAs::DateTime;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary: return TReadAs::Bytes;
    // ReadValue then leaves the choice of kind to Variant::FromQVariant.
    default: return TReadAs::Any;
    }
}

// Small integer types widen to ftInteger. UInt goes to ftLargeint because its maximum, 4294967295,
// does not fit a signed 32-bit int.
TFieldType TypeFromMeta(int metaType)
{
    switch (metaType) {
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return ftInteger;
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return ftLargeint;
    case QMetaType::Float:
    case QMetaType::Double: return ftFloat;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::QByteArray: return ftBlob;
    case QMetaType::QString: return ftString;
    default: return ftUnknown;
    }
}

namespace {
// An exact number: integer kinds when it has no decimals and fits, BCD otherwise.
void SetExactNumber(TSqlColumn& c, int precision, int scale)
{
    c.Precision = precision;
    c.Scale = scale;
    // Any 9-digit number fits 32 bits and any 18-digit number fits 64. So (9,0) gives ftInteger,
    // (10,0) gives ftLargeint, and (10,2) or (19,0) gives ftBCD. An unknown precision of 0 also
    // ends as ftBCD.
    if (scale == 0 && precision > 0 && precision <= 9)
        c.DataType = ftInteger;
    else if (scale == 0 && precision > 9 && precision <= 18)
        c.DataType = ftLargeint;
    else
        c.DataType = ftBCD;
}

// The most bytes one character can take in the character set; an unlisted name counts as one byte.
// MapFirebird divides by it, and DecodeText takes a result above 1 to mean UTF-8.
int FirebirdCharBytes(const QString& charset)
{
    const QString cs = charset.toUpper();
    if (cs == u"UTF8" || cs == u"UTF-8")
        return 4;
    if (cs == u"UNICODE_FSS")
        return 3;
    return 1;
}

} // namespace

void MapFirebird(const QSqlField& f, const QString& charset, TSqlColumn& c)
{
    // Qt hands on the XSQLVAR type; the low bit only says "nullable".
    const int sqlType = f.typeID() & ~1;
    const int len = f.length();
    // For numbers the field's precision() carries the scale; the declared precision, where known,
    // is in length().
    const int scale = f.precision();
    switch (sqlType) {
    case 448: // VARCHAR
    case 452: // CHAR
        c.DataType = sqlType == 448 ? ftString : ftFixedChar;
        // The length counts bytes, the column size counts characters: a length of 80 under UTF8
        // gives 80 / 4 = 20.
        c.Size = len / FirebirdCharBytes(charset);
        break;
    case 500: // SMALLINT
    case 496: // INTEGER
    case 580: // BIGINT
        // A scaled number is stored in an integer type, so the type code alone cannot tell NUMERIC
        // from a plain integer. The Double value type does.
        if (f.metaType().id() == QMetaType::Double) {
            // NUMERIC/DECIMAL: Qt puts the declared precision into the length when it can
            // read it from the catalogue, else the storage size stays there.
            int precision = len;
            // A length equal to the storage size is replaced by the digits that storage holds in
            // full: 4 bytes become 9 digits, 8 bytes become 18.
            if (sqlType == 496 && len == 4)
                precision = 9;
            else if (sqlType == 580 && len == 8)
                precision = 18;
            c.DataType = ftBCD;
            c.Precision = precision;
            c.Scale = scale;
        } else {
            c.DataType = sqlType == 500 ? ftSmallint : sqlType == 496 ? ftInteger : ftLargeint;
        }
        break;
    case 480: // DOUBLE PRECISION
    case 482: // FLOAT
        c.DataType = ftFloat;
        break;
    case 510: c.DataType = ftDateTime; break;
    case 570: c.DataType = ftDate; break;
    case 560: c.DataType = ftTime; break;
    case 520: // BLOB: a text blob carries its character set where numbers keep their scale
        c.DataType = scale != 0 ? ftMemo : ftBlob;
        break;
    case 32764: c.DataType = ftBoolean; break;
    // A type code not listed here is judged by the value type Qt gives the field.
    default: c.DataType = TypeFromMeta(f.metaType().id()); break;
    }
}

void MapOdbc(const QSqlField& f, TSqlColumn& c)
{
    // Qt reports an unknown length as -1. Turning it into 0 lets the variable-length cases below
    // treat it like a column without a limit.
    const int len = f.length() < 0 ? 0 : f.length();
    const int digits = f.precision() < 0 ? 0 : f.precision();
    switch (f.typeID()) {
    case 1: // CHAR
    case -8: // WCHAR
        c.DataType = ftFixedChar;
        c.Size = len;
        break;
    case 12: // VARCHAR; varchar(max) reports 0 or a huge size
        // A length of 8000 stays ftString with Size 8000; 0 or 8001 becomes ftMemo with Size 0,
        // since a memo has no fixed width.
        c.DataType = (len == 0 || len > 8000) ? ftMemo : ftString;
        c.Size = c.DataType == ftString ? len : 0;
        break;
    case -9: // WVARCHAR
        // The limit is half that of VARCHAR because wide characters are stored in two bytes each.
        c.DataType = (len == 0 || len > 4000) ? ftWideMemo : ftWideString;
        c.Size = c.DataType == ftWideString ? len : 0;
        break;
    case -1: c.DataType = ftMemo; break;
    case -10: c.DataType = ftWideMemo; break;
    case 2: // NUMERIC
    case 3: // DECIMAL
        // Here length() is the precision: NUMERIC(18,0) becomes ftLargeint, NUMERIC(18,2) becomes
        // ftBCD.
        SetExactNumber(c, len, digits);
        break;
    case 4: c.DataType = ftInteger; break;
    case 5: c.DataType = ftSmallint; break;
    case -6: c.DataType = ftByte; break;
    case -5: c.DataType = ftLargeint; break;
    case -7: c.DataType = ftBoolean; break;
    case 6:
    case 7:
    case 8: c.DataType = ftFloat; break;
    case 9:
    case 91: c.DataType = ftDate; break;
    case 10:
    case 92:
    case -154: c.DataType = ftTime; break;
    case 11:
    case 93:
    case -155: c.DataType = ftDateTime; break;
    case -2:
        c.DataType = ftBytes;
        c.Size = len;
        break;
    case -3: // VARBINARY; varbinary(max) reports 0 or a huge size
        c.DataType = (len == 0 || len > 8000) ? ftBlob : ftVarBytes;
        c.Size = c.DataType == ftVarBytes ? len : 0;
        break;
    case -4: c.DataType = ftBlob; break;
    case -11: // GUID
        c.DataType = ftString;
        // 32 hexadecimal digits, 4 hyphens and the two braces around them.
        c.Size = 38;
        break;
    default: c.DataType = TypeFromMeta(f.metaType().id()); break;
    }
}

// SQLite keeps whatever the CREATE TABLE said; read the usual type names from it.
void MapSqliteDeclared(const QString& decl, TSqlColumn& c)
{
    // Finds one or two numbers in parentheses: "decimal(10, 2)" gives first 10 and second 2,
    // "varchar(40)" gives 40 and 0. Without parentheses both are 0.
    static const QRegularExpression args(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const QRegularExpressionMatch m = args.match(decl);
    const int first = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int second = m.hasMatch() && m.capturedLength(2) > 0 ? m.captured(2).toInt() : 0;
    // The comparison is case-sensitive and the words are lower case, so "varchar(20)" is
    // recognised while "VARCHAR(20)" ends as ftUnknown.
    const auto has = [&](const char* word) { return decl.contains(QLatin1String(word)); };
    // These are substring tests, so their order matters: a longer name must come before a shorter
    // one it contains. "bigint" and "smallint" have to be tested before "int", and "datetime"
    // before "date" and "time", or they would get the wrong type.
    if (has("char") && !has("var")) {
        c.DataType = ftFixedChar;
        c.Size = first;
    } else if (has("char")) {
        c.DataType = ftString;
        c.Size = first;
    } else if (has("text") || has("clob")) {
        c.DataType = ftMemo;
    } else if (has("bigint") || has("int8")) {
        c.DataType = ftLargeint;
    } else if (has("smallint") || has("tinyint") || has("int2")) {
        c.DataType = ftSmallint;
    } else if (has("int")) {
        c.DataType = ftInteger;
    } else if (has("bool")) {
        c.DataType = ftBoolean;
    } else if (has("numeric") || has("decimal")) {
        // "numeric(9)" becomes ftInteger and "decimal(10,2)" becomes ftBCD. Without digits there
        // is no precision to choose by, so the column is read as floating point.
        if (m.hasMatch())
            SetExactNumber(c, first, second);
        else
            c.DataType = ftFloat;
    } else if (has("real") || has("floa") || has("doub")) {
        c.DataType = ftFloat;
    } else if (has("timestamp") || has("datetime")) {
        c.DataType = ftDateTime;
    } else if (has("date")) {
        c.DataType = ftDate;
    } else if (has("time")) {
        c.DataType = ftTime;
    } else if (has("blob") || has("binary")) {
        c.DataType = ftBlob;
    } else {
        // ReadAsFor maps this to Any, so the values keep the type SQLite stored them with.
        c.DataType = ftUnknown;
    }
}

namespace {
QString DecodeText(const QByteArray& bytes, const QString& charset)
{
    return FirebirdCharBytes(charset) > 1 ? QString::fromUtf8(bytes) : AnsiToString(bytes);
}

// Tries each format only when the one before left dt invalid. A bare date gets midnight as its
// time. Text that fits none returns an invalid QDateTime, which ReadValue answers by keeping the
// text.
QDateTime ParseDateTimeText(const QString& text)
{
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    return dt;
}

} // namespace

// A driver value as the column's kind of Variant.
Variant ReadValue(const QVariant& v, TReadAs as, const QString& charset)
{
    // Must come before the conversions: toLongLong or toBool would turn a NULL into 0 or false.
    if (v.isNull() || !v.isValid())
        return Variant::Null();
    const int id = v.typeId();
    switch (as) {
    case TReadAs::Text:
        if (id == QMetaType::QString) // read in place, no copy of the variant's text
            return Variant(*static_cast<const QString*>(v.constData()));
        return id == QMetaType::QByteArray ? Variant(DecodeText(v.toByteArray(), charset)) : Variant(v.toString());
    case TReadAs::FixedText: {
        // fixed-width text comes padded (to the byte width, with some drivers)
        QString s = id == QMetaType::QByteArray ? DecodeText(v.toByteArray(), charset) : v.toString();
        // Only trailing spaces go; leading ones and other white space stay. A value of nothing but
        // spaces becomes an empty string, not Null.
        qsizetype end = s.size();
        while (end > 0 && s[end - 1] == u' ')
            --end;
        s.truncate(end);
        return Variant(s);
    }
    case TReadAs::Memo: return id == QMetaType::QByteArray ? Variant(DecodeText(v.toByteArray(), charset)) : Variant(v.toString());
    case TReadAs::Integer:
    case TReadAs::Int64: {
        if (id == QMetaType::Double) // a number with decimals in an integer column stays what it is
            return Variant(v.toDouble());
        // the driver's own int and bigint skip the generic conversion
        bool ok = true;
        // The pointer casts are valid only because id has confirmed the exact stored type. Other
        // types go through toLongLong, which reports failure in ok.
        const qlonglong n = id == QMetaType::Int        ? *static_cast<const int*>(v.constData())
                            : id == QMetaType::LongLong ? *static_cast<const qlonglong*>(v.constData())
                                                        : v.toLongLong(&ok);
        // Text that is no number, which SQLite allows in an integer column, is handed on as it is
        // instead of becoming 0.
        if (!ok)
            return Variant::FromQVariant(v);
        // An Integer column holding 3000000000 falls through to the 64-bit Variant instead of
        // being cut. An Int64 column gives 64 bits even for small values.
        if (as == TReadAs::Integer && n >= INT32_MIN && n <= INT32_MAX)
            return Variant(static_cast<int>(n));
        return Variant(static_cast<qint64>(n));
    }
    case TReadAs::Float: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? Variant(d) : Variant::FromQVariant(v);
    }
    case TReadAs::Boolean:
        // toBool would make nearly any non-empty text true, "N" included, so text is passed on
        // unconverted.
        if (id == QMetaType::QString)
            return Variant::FromQVariant(v);
        return Variant(v.toBool());
    case TReadAs::Date:
    case TReadAs::Time:
    case TReadAs::DateTime: {
        if (id == QMetaType::QString) { // SQLite keeps them as ISO text
            const QString s = v.toString();
            if (as == TReadAs::Time) {
                const QTime t = QTime::fromString(s, Qt::ISODateWithMs);
                // A TDateTime counts days, so a time is a fraction of one: 06:00 is 21600000 /
                // 86400000 = 0.25. Text that is not a time stays text.
                return t.isValid() ? Variant::FromDateTime(t.msecsSinceStartOfDay() / MSecsPerDay) : Variant(s);
            }
            const QDateTime dt = ParseDateTimeText(s);
            return dt.isValid() ? Variant::FromDateTime(QDateTimeToDateTime(dt)) : Variant(s);
        }
        return Variant::FromQVariant(v);
    }
    // Text becomes its UTF-8 bytes, matching what BindValue sends when text is given for a binary
    // parameter.
    case TReadAs::Bytes: return id == QMetaType::QString ? Variant(v.toString().toUtf8()) : Variant(v.toByteArray());
    case TReadAs::Any: break;
    }
    return Variant::FromQVariant(v);
}

namespace {
// A NULL still needs a type when it is bound. The 64-bit kinds are tested before the integer
// group, and ftDate and ftTime before the date-time group, so that they get their own narrower
// match.
QMetaType NullTypeFor(TFieldType type)
{
    if (IsTextFieldType(type))
        return QMetaType::fromType<QString>();
    if (type == ftLargeint || type == ftLongWord)
        return QMetaType::fromType<qlonglong>();
    if (IsIntegerFieldType(type))
        return QMetaType::fromType<int>();
    if (IsFloatFieldType(type))
        return QMetaType::fromType<double>();
    if (type == ftBoolean)
        return QMetaType::fromType<bool>();
    if (type == ftDate)
        return QMetaType::fromType<QDate>();
    if (type == ftTime)
        return QMetaType::fromType<QTime>();
    if (IsDateTimeFieldType(type))
        return QMetaType::fromType<QDateTime>();
    if (IsBinaryFieldType(type))
        return QMetaType::fromType<QByteArray>();
    // untyped NULL: text converts implicitly to every other type on the servers we speak to
    return QMetaType::fromType<QString>();
}

// A date hint drops the time of day and a time hint drops the date; other hints keep both.
QVariant DateTimeValue(TDateTime value, TFieldType hint)
{
    const QDateTime dt = DateTimeToQDateTime(value);
    if (hint == ftDate)
        return QVariant(dt.date());
    if (hint == ftTime)
        return QVariant(dt.time());
    return QVariant(dt);
}

} // namespace

// A parameter as the typed driver value; the hint decides the type of a Null and of a
// value given in another kind (text for a number column, ...).
QVariant BindValue(const TSqlParam& p)
{
    const Variant& v = p.Value;
    const TFieldType hint = p.DataType;
    if (v.IsNullOrEmpty())
        return QVariant(NullTypeFor(hint));
    try {
        // Without a hint the Variant's own kind decides the driver type.
        if (hint == ftUnknown) {
            if (v.Kind() == VariantKind::DateTime)
                return QVariant(DateTimeToQDateTime(v.AsDateTime()));
            return v.ToQVariant();
        }
        if (hint == ftLargeint || hint == ftLongWord)
            return QVariant(static_cast<qlonglong>(v.AsInt64()));
        // An Int64 value keeps its 64 bits even under a smaller integer hint, so 3000000000 is not
        // forced through AsInteger.
        if (IsIntegerFieldType(hint))
            return v.Kind() == VariantKind::Int64 ? QVariant(static_cast<qlonglong>(v.AsInt64())) : QVariant(v.AsInteger());
        if (IsFloatFieldType(hint))
            return QVariant(v.AsDouble());
        if (hint == ftBoolean)
            return QVariant(v.AsBoolean());
        if (IsDateTimeFieldType(hint))
            return DateTimeValue(v.AsDateTime(), hint);
        if (IsBinaryFieldType(hint))
            return QVariant(v.Kind() == VariantKind::Bytes ? v.AsBytes() : v.AsString().toUtf8());
        if (IsTextFieldType(hint))
            return QVariant(v.AsString());
    } catch (const Exception& e) {
        // The Variant's own conversion error does not know which parameter it came from, so it is
        // rethrown with the name added.
        throw ESqlError(QStringLiteral("Parameter '%1': %2").arg(p.Name, e.Message()));
    }
    // Reached when a hint belongs to none of the groups above; the value then goes out by its own
    // kind.
    return v.ToQVariant();
}

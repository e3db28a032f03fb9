#include "platform/sql/QtSqlConnection.h"

#include "platform/rtl/AnsiCodec.h"
#include "platform/sql/NativeHandles.h"
#include "platform/sql/SqlDialect.h"
#include "platform/sql/SqlErrors.h"
#include "platform/sql/SqlParams.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>

namespace {
std::atomic<quint64> connectionCounter{0};

// How a column's driver values become Variants.
enum class TReadAs { Any, Text, FixedText, Memo, Integer, Int64, Float, Boolean, Date, Time, DateTime, Bytes };

struct TColumnPlan
{
    TSqlColumn Column;
    TReadAs ReadAs = TReadAs::Any;
};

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
    case ftGraphic: return TReadAs::Bytes;
    default: return TReadAs::Any;
    }
}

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

// An exact number: integer kinds when it has no decimals and fits, BCD otherwise.
void SetExactNumber(TSqlColumn& c, int precision, int scale)
{
    c.Precision = precision;
    c.Scale = scale;
    if (scale == 0 && precision > 0 && precision <= 9)
        c.DataType = ftInteger;
    else if (scale == 0 && precision > 9 && precision <= 18)
        c.DataType = ftLargeint;
    else
        c.DataType = ftBCD;
}

int FirebirdCharBytes(const QString& charset)
{
    const QString cs = charset.toUpper();
    if (cs == u"UTF8" || cs == u"UTF-8")
        return 4;
    if (cs == u"UNICODE_FSS")
        return 3;
    return 1;
}

void MapFirebird(const QSqlField& f, const QString& charset, TSqlColumn& c)
{
    // Qt hands on the XSQLVAR type; the low bit only says "nullable".
    const int sqlType = f.typeID() & ~1;
    const int len = f.length();
    const int scale = f.precision();
    switch (sqlType) {
    case 448: // VARCHAR
    case 452: // CHAR
        c.DataType = sqlType == 448 ? ftString : ftFixedChar;
        c.Size = len / FirebirdCharBytes(charset);
        break;
    case 500: // SMALLINT
    case 496: // INTEGER
    case 580: // BIGINT
        if (f.metaType().id() == QMetaType::Double) {
            // NUMERIC/DECIMAL: Qt puts the declared precision into the length when it can
            // read it from the catalogue, else the storage size stays there.
            int precision = len;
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
    default: c.DataType = TypeFromMeta(f.metaType().id()); break;
    }
}

void MapOdbc(const QSqlField& f, TSqlColumn& c)
{
    const int len = f.length() < 0 ? 0 : f.length();
    const int digits = f.precision() < 0 ? 0 : f.precision();
    switch (f.typeID()) {
    case 1: // CHAR
    case -8: // WCHAR
        c.DataType = ftFixedChar;
        c.Size = len;
        break;
    case 12: // VARCHAR; varchar(max) reports 0 or a huge size
        c.DataType = (len == 0 || len > 8000) ? ftMemo : ftString;
        c.Size = c.DataType == ftString ? len : 0;
        break;
    case -9: // WVARCHAR
        c.DataType = (len == 0 || len > 4000) ? ftWideMemo : ftWideString;
        c.Size = c.DataType == ftWideString ? len : 0;
        break;
    case -1: c.DataType = ftMemo; break;
    case -10: c.DataType = ftWideMemo; break;
    case 2: // NUMERIC
    case 3: // DECIMAL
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
        c.Size = 38;
        break;
    default: c.DataType = TypeFromMeta(f.metaType().id()); break;
    }
}

// SQLite keeps whatever the CREATE TABLE said; read the usual type names from it.
void MapSqliteDeclared(const QString& decl, TSqlColumn& c)
{
    static const QRegularExpression args(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const QRegularExpressionMatch m = args.match(decl);
    const int first = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int second = m.hasMatch() && m.capturedLength(2) > 0 ? m.captured(2).toInt() : 0;
    const auto has = [&](const char* word) { return decl.contains(QLatin1String(word)); };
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
        c.DataType = ftUnknown;
    }
}

QString DecodeText(const QByteArray& bytes, const QString& charset)
{
    return FirebirdCharBytes(charset) > 1 ? QString::fromUtf8(bytes) : AnsiToString(bytes);
}

QDateTime ParseDateTimeText(const QString& text)
{
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    return dt;
}

// A driver value as the column's kind of Variant.
Variant ReadValue(const QVariant& v, TReadAs as, const QString& charset)
{
    if (v.isNull() || !v.isValid())
        return Variant::Null();
    const int id = v.typeId();
    switch (as) {
    case TReadAs::Text: return id == QMetaType::QByteArray ? Variant(DecodeText(v.toByteArray(), charset)) : Variant(v.toString());
    case TReadAs::FixedText: {
        // fixed-width text comes padded (to the byte width, with some drivers)
        QString s = id == QMetaType::QByteArray ? DecodeText(v.toByteArray(), charset) : v.toString();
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
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok)
            return Variant::FromQVariant(v);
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
                return t.isValid() ? Variant::FromDateTime(t.msecsSinceStartOfDay() / MSecsPerDay) : Variant(s);
            }
            const QDateTime dt = ParseDateTimeText(s);
            return dt.isValid() ? Variant::FromDateTime(QDateTimeToDateTime(dt)) : Variant(s);
        }
        return Variant::FromQVariant(v);
    }
    case TReadAs::Bytes: return id == QMetaType::QString ? Variant(v.toString().toUtf8()) : Variant(v.toByteArray());
    case TReadAs::Any: break;
    }
    return Variant::FromQVariant(v);
}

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

QVariant DateTimeValue(TDateTime value, TFieldType hint)
{
    const QDateTime dt = DateTimeToQDateTime(value);
    if (hint == ftDate)
        return QVariant(dt.date());
    if (hint == ftTime)
        return QVariant(dt.time());
    return QVariant(dt);
}

// A parameter as the typed driver value; the hint decides the type of a Null and of a
// value given in another kind (text for a number column, ...).
QVariant BindValue(const TSqlParam& p)
{
    const Variant& v = p.Value;
    const TFieldType hint = p.DataType;
    if (v.IsNullOrEmpty())
        return QVariant(NullTypeFor(hint));
    try {
        if (hint == ftUnknown) {
            if (v.Kind() == VariantKind::DateTime)
                return QVariant(DateTimeToQDateTime(v.AsDateTime()));
            return v.ToQVariant();
        }
        if (hint == ftLargeint || hint == ftLongWord)
            return QVariant(static_cast<qlonglong>(v.AsInt64()));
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
        throw ESqlError(QStringLiteral("Parameter '%1': %2").arg(p.Name, e.Message()));
    }
    return v.ToQVariant();
}

// The statement's first keyword, lower case, past blanks and comments.
QString FirstWord(const QString& sql)
{
    static const QRegularExpression lead(QStringLiteral("^(?:\\s+|--[^\\n]*(?:\\n|$)|/\\*.*?\\*/)*(\\w+)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return lead.match(sql).captured(1).toLower();
}

bool IsDml(const QString& firstWord)
{
    return firstWord == u"insert" || firstWord == u"update" || firstWord == u"delete" || firstWord == u"merge";
}

bool IsValidTableName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*(\\.[A-Za-z_][A-Za-z0-9_$#]*)?$"));
    return re.match(name).hasMatch();
}

QString OdbcValue(const QString& value)
{
    // braces keep ";" and "=" inside a value
    if (value.contains(u';') || value.contains(u'{') || value.contains(u'}') || value.contains(u'=')
        || value.startsWith(u' ') || value.endsWith(u' ')) {
        QString v = value;
        return u'{' + v.replace(u'}', QLatin1String("}}")) + u'}';
    }
    return value;
}

// Qt puts "DSN=" in front of a connection string holding no DRIVER=, SERVER= or file DSN.
QString QtOdbcName(const QString& connection)
{
    if (connection.contains(QLatin1String(".dsn"), Qt::CaseInsensitive) || connection.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
        || connection.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return connection;
    if (connection.startsWith(QLatin1String("DSN="), Qt::CaseInsensitive))
        return connection.mid(4);
    return connection;
}
} // namespace

// A prepared INSERT, UPDATE or DELETE kept for the next run of the same text.
struct TQtSqlConnection::TPrepared
{
    QString Sql;
    TParsedSql Parsed;
    std::unique_ptr<QSqlQuery> Query;
};

// Runs one statement on a fresh query: raw text without parameters (so bodies of triggers
// and procedures keep their ":variables"), prepared with positional binding otherwise.
class TQtSqlConnection::TRunner
{
public:
    static void Run(const TQtSqlConnection& c, QSqlQuery& q, const QString& sql, const TSqlParams& params)
    {
        q.setForwardOnly(true);
        if (params.empty()) {
            if (!q.exec(sql))
                c.Raise(QString(), q.lastError(), c.OdbcState(q));
            return;
        }
        // without comments: Qt scans prepared text again for ":name" and "?"
        const TParsedSql parsed = ParseSqlParams(sql, TSqlParseOptions{true});
        const std::vector<const TSqlParam*> order = BindOrder(parsed, params);
        if (!q.prepare(parsed.Sql))
            c.Raise(QString(), q.lastError(), c.OdbcState(q));
        for (const TSqlParam* p : order)
            q.addBindValue(BindValue(*p));
        if (!q.exec())
            c.Raise(QString(), q.lastError(), c.OdbcState(q));
    }
};

TQtSqlConnection::TQtSqlConnection(TSqlConnectionSettings settings) : settings_(std::move(settings)) {}

TQtSqlConnection::~TQtSqlConnection()
{
    try {
        Close();
    } catch (...) {
    }
}

void TQtSqlConnection::SetSettings(TSqlConnectionSettings settings)
{
    if (Connected())
        throw ESqlError(QStringLiteral("Cannot change the settings of an open connection"));
    settings_ = std::move(settings);
}

const TSqlDialect& TQtSqlConnection::Dialect() const
{
    return DialectFor(settings_.Engine);
}

QString TQtSqlConnection::QtDriverName(TSqlEngine engine)
{
    switch (engine) {
    case TSqlEngine::Firebird: return QStringLiteral("QIBASE");
    case TSqlEngine::Sqlite: return QStringLiteral("QSQLITE");
    default: return QStringLiteral("QODBC");
    }
}

QString TQtSqlConnection::BuildOdbcConnectionString(const TSqlConnectionSettings& s)
{
    if (!s.OdbcConnectionString.isEmpty())
        return s.OdbcConnectionString;
    QStringList parts;
    const auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            parts << QLatin1String(key) + u'=' + OdbcValue(value);
    };
    if (s.Engine == TSqlEngine::SqlServer) {
        add("DRIVER", s.OdbcDriver);
        add("SERVER", s.Host);
        if (s.Port > 0)
            add("PORT", QString::number(s.Port));
        add("DATABASE", s.Database);
        add("UID", s.User);
        add("PWD", s.Password);
        add("TDS_Version", QStringLiteral("7.4"));
        add("ClientCharset", QStringLiteral("UTF-8"));
    } else {
        add("DSN", s.Dsn);
        add("DATABASE", s.Database);
        add("UID", s.User);
        add("PWD", s.Password);
    }
    return parts.join(u';');
}

void TQtSqlConnection::Open()
{
    if (Connected())
        return;
    const QString driver = QtDriverName(settings_.Engine);
    const QString name = QStringLiteral("zeq_sql_%1").arg(++connectionCounter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        if (!db.isValid()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw ESqlError(QStringLiteral("The SQL driver %1 is not available").arg(driver));
        }
        switch (settings_.Engine) {
        case TSqlEngine::Firebird: {
            QString database = settings_.Database;
            if (!settings_.Host.isEmpty())
                database = settings_.Host + (settings_.Port > 0 ? u'/' + QString::number(settings_.Port) : QString()) + u':' + database;
            db.setDatabaseName(database);
            db.setUserName(settings_.User);
            db.setPassword(settings_.Password);
            if (!settings_.CharSet.isEmpty())
                db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=") + settings_.CharSet);
            break;
        }
        case TSqlEngine::Sqlite: db.setDatabaseName(settings_.Database); break;
        case TSqlEngine::SqlServer:
        case TSqlEngine::Odbc:
            db.setDatabaseName(QtOdbcName(BuildOdbcConnectionString(settings_)));
            if (settings_.ConnectTimeout > 0)
                db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(settings_.ConnectTimeout));
            break;
        }
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            Raise(QStringLiteral("Cannot connect to the database: "), error);
        }
        db_ = db;
    }
    name_ = name;
    inTransaction_ = false;
}

void TQtSqlConnection::Close()
{
    if (name_.isEmpty())
        return;
    ClearPrepared();
    if (inTransaction_ && db_.isOpen())
        db_.rollback();
    inTransaction_ = false;
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
    name_.clear();
}

bool TQtSqlConnection::Connected() const
{
    return !name_.isEmpty() && db_.isOpen();
}

void TQtSqlConnection::RequireOpen() const
{
    if (!Connected())
        throw ESqlError(QStringLiteral("The connection is not open"));
}

QString TQtSqlConnection::OdbcState(const QSqlQuery& q) const
{
    if (settings_.Engine == TSqlEngine::Odbc || settings_.Engine == TSqlEngine::SqlServer)
        return OdbcSqlState(q);
    return QString();
}

void TQtSqlConnection::Raise(const QString& context, const QSqlError& error, const QString& sqlState) const
{
    QString message = error.databaseText().trimmed();
    if (message.isEmpty())
        message = error.text().trimmed();
    if (message.isEmpty())
        message = QStringLiteral("Unknown database error");
    const QString native = error.nativeErrorCode();
    throw ESqlError(context + message, ClassifySqlError(settings_.Engine, native, sqlState, message), native, sqlState);
}

TSqlResult TQtSqlConnection::Query(const QString& sql, const TSqlParams& params)
{
    RequireOpen();
    TSqlResult result;
    QSqlQuery q(db_);
    TRunner::Run(*this, q, sql, params);
    const QSqlRecord record = q.record();
    const int n = record.count();
    if (n == 0) {
        q.finish();
        return result;
    }
    std::vector<TSqliteColumnInfo> sqlite;
    if (settings_.Engine == TSqlEngine::Sqlite)
        sqlite = SqliteColumns(q, db_);
    std::vector<TColumnPlan> plan(n);
    bool inferLater = false;
    for (int i = 0; i < n; ++i) {
        const QSqlField f = record.field(i);
        TSqlColumn& c = plan[i].Column;
        c.Name = f.name().trimmed();
        switch (settings_.Engine) {
        case TSqlEngine::Firebird:
            MapFirebird(f, settings_.CharSet, c);
            c.Required = f.requiredStatus() == QSqlField::Required;
            break;
        case TSqlEngine::Sqlite:
            if (i < static_cast<int>(sqlite.size())) {
                MapSqliteDeclared(sqlite[i].DeclaredType, c);
                c.Required = sqlite[i].NotNull;
            }
            if (c.DataType == ftUnknown)
                inferLater = true; // an expression: typed by its values below
            break;
        default:
            MapOdbc(f, c);
            c.Required = f.requiredStatus() == QSqlField::Required;
            break;
        }
        plan[i].ReadAs = ReadAsFor(c.DataType);
    }
    std::vector<std::vector<QVariant>> raw;
    while (q.next()) {
        std::vector<Variant> row;
        row.reserve(n);
        if (inferLater) {
            std::vector<QVariant> values(n);
            for (int i = 0; i < n; ++i)
                values[i] = q.value(i);
            raw.push_back(std::move(values));
            continue;
        }
        for (int i = 0; i < n; ++i)
            row.push_back(ReadValue(q.value(i), plan[i].ReadAs, settings_.CharSet));
        result.Rows.push_back(std::move(row));
    }
    q.finish();
    if (inferLater) {
        for (int i = 0; i < n; ++i) {
            TSqlColumn& c = plan[i].Column;
            if (c.DataType != ftUnknown)
                continue;
            for (const auto& values : raw)
                if (!values[i].isNull()) {
                    c.DataType = TypeFromMeta(values[i].typeId());
                    break;
                }
            if (c.DataType == ftUnknown)
                c.DataType = TypeFromMeta(record.field(i).metaType().id());
            if (c.DataType == ftUnknown)
                c.DataType = ftString;
            plan[i].ReadAs = ReadAsFor(c.DataType);
        }
        result.Rows.reserve(raw.size());
        for (const auto& values : raw) {
            std::vector<Variant> row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row.push_back(ReadValue(values[i], plan[i].ReadAs, settings_.CharSet));
            result.Rows.push_back(std::move(row));
        }
    }
    result.Columns.reserve(n);
    for (auto& p : plan)
        result.Columns.push_back(std::move(p.Column));
    return result;
}

int TQtSqlConnection::AffectedRows(QSqlQuery& q, const QString& word, qint64 changesBefore) const
{
    if (q.isSelect())
        return -1;
    switch (settings_.Engine) {
    case TSqlEngine::Firebird:
        // the driver complains about DDL instead of answering
        return IsDml(word) ? q.numRowsAffected() : -1;
    case TSqlEngine::Sqlite:
        // SQLite repeats the last DML's count after DDL
        return SqliteTotalChanges(db_) == changesBefore ? 0 : q.numRowsAffected();
    default: return q.numRowsAffected();
    }
}

int TQtSqlConnection::Execute(const QString& sql, const TSqlParams& params)
{
    RequireOpen();
    const QString word = FirstWord(sql);
    const qint64 changesBefore = settings_.Engine == TSqlEngine::Sqlite ? SqliteTotalChanges(db_) : -1;
    if (IsDml(word) && !params.empty())
        return ExecutePrepared(sql, params, word, changesBefore);
    // prepared statements would keep their tables "in use" for DDL
    if (!IsDml(word) && word != u"select")
        ClearPrepared();
    QSqlQuery q(db_);
    TRunner::Run(*this, q, sql, params);
    const int affected = AffectedRows(q, word, changesBefore);
    q.finish();
    return affected;
}

int TQtSqlConnection::ExecutePrepared(const QString& sql, const TSqlParams& params, const QString& word, qint64 changesBefore)
{
    auto it = std::find_if(prepared_.begin(), prepared_.end(), [&](const auto& p) { return p->Sql == sql; });
    if (it == prepared_.end()) {
        auto p = std::make_unique<TPrepared>();
        p->Sql = sql;
        p->Parsed = ParseSqlParams(sql, TSqlParseOptions{true});
        p->Query = std::make_unique<QSqlQuery>(db_);
        p->Query->setForwardOnly(true);
        BindOrder(p->Parsed, params); // a missing parameter fails before the server is asked
        if (!p->Query->prepare(p->Parsed.Sql))
            Raise(QString(), p->Query->lastError(), OdbcState(*p->Query));
        if (prepared_.size() >= kMaxPrepared)
            prepared_.erase(prepared_.begin());
        prepared_.push_back(std::move(p));
        it = prepared_.end() - 1;
    } else if (it != prepared_.end() - 1) {
        std::rotate(it, it + 1, prepared_.end()); // most recently used last
        it = prepared_.end() - 1;
    }
    QSqlQuery& q = *(*it)->Query;
    const std::vector<const TSqlParam*> order = BindOrder((*it)->Parsed, params);
    for (size_t i = 0; i < order.size(); ++i)
        q.bindValue(static_cast<int>(i), BindValue(*order[i]));
    if (!q.exec()) {
        const QSqlError error = q.lastError();
        const QString state = OdbcState(q);
        prepared_.erase(it); // a failed statement is not trusted again
        Raise(QString(), error, state);
    }
    const int affected = AffectedRows(q, word, changesBefore);
    q.finish();
    return affected;
}

void TQtSqlConnection::ClearPrepared()
{
    prepared_.clear();
}

void TQtSqlConnection::StartTransaction()
{
    RequireOpen();
    if (inTransaction_)
        throw ESqlError(QStringLiteral("A transaction is already active"));
    ClearPrepared(); // a statement prepared outside runs in the transaction it started with
    if (!db_.transaction())
        Raise(QStringLiteral("Cannot start a transaction: "), db_.lastError());
    inTransaction_ = true;
}

void TQtSqlConnection::Commit()
{
    if (!inTransaction_)
        return;
    RequireOpen();
    inTransaction_ = false;
    ClearPrepared();
    if (!db_.commit()) {
        const QSqlError error = db_.lastError();
        db_.rollback(); // leaves the connection out of the failed transaction
        Raise(QString(), error);
    }
}

void TQtSqlConnection::Rollback()
{
    if (!inTransaction_)
        return;
    RequireOpen();
    inTransaction_ = false;
    ClearPrepared();
    if (!db_.rollback())
        Raise(QString(), db_.lastError());
}

QStringList TQtSqlConnection::TableNames()
{
    RequireOpen();
    QStringList names;
    for (const QString& t : db_.tables(QSql::Tables)) {
        const QString name = t.trimmed();
        if (settings_.Engine == TSqlEngine::Sqlite && name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        names << name;
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

std::vector<TSqlColumn> TQtSqlConnection::TableColumns(const QString& table)
{
    RequireOpen();
    if (!IsValidTableName(table))
        throw ESqlError(QStringLiteral("Invalid table name '%1'").arg(table));
    return Query(QStringLiteral("select * from ") + table + QStringLiteral(" where 1 = 0")).Columns;
}

QStringList TQtSqlConnection::PrimaryKey(const QString& table)
{
    RequireOpen();
    QStringList keys;
    if (settings_.Engine == TSqlEngine::Firebird || settings_.Engine == TSqlEngine::Sqlite) {
        // key order, which the drivers' own answer does not keep
        for (const auto& row : Query(Dialect().PrimaryKeyColumnsQuery(table)).Rows)
            keys << row.at(0).AsString().trimmed();
        return keys;
    }
    const QSqlIndex index = db_.primaryIndex(table);
    for (int i = 0; i < index.count(); ++i)
        keys << index.fieldName(i).trimmed();
    return keys;
}

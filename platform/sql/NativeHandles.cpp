// Reading the drivers' native handles: ODBC diagnostics, SQLite column metadata, Firebird's attachment.
#include "platform/sql/NativeHandles.h"

#include <QSqlDriver>
#include <QSqlResult>
#include <QVariant>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

namespace {
// A pointer a Qt driver hands out as a QVariant of the named pointer type.
template <typename T>
T* HandleOf(const QVariant& handle, const char* typeName)
{
    // constData() is untyped, so the name check has to come before the cast: another driver's
    // handle gives null here instead of a misread pointer.
    if (!handle.isValid() || qstrcmp(handle.typeName(), typeName) != 0)
        return nullptr;
    // The variant stores the pointer itself, hence the extra dereference.
    return *static_cast<T* const*>(handle.constData());
}
} // namespace

QString OdbcSqlState(const QSqlQuery& query)
{
    if (!query.result())
        return QString();
    // SQLHANDLE is an alias of void*, and the variant may carry either name.
    SQLHANDLE stmt = HandleOf<void>(query.result()->handle(), "SQLHANDLE");
    if (!stmt)
        stmt = HandleOf<void>(query.result()->handle(), "void*");
    if (!stmt)
        return QString();
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER native = 0;
    // The text is not used. A message cut to fit still counts as success, as
    // SQL_SUCCESS_WITH_INFO.
    SQLCHAR message[8];
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, &length);
    if (!SQL_SUCCEEDED(r))
        return QString();
    return QString::fromLatin1(reinterpret_cast<const char*>(state));
}

namespace {
SQLHANDLE OdbcConnectionHandle(const QSqlDatabase& db)
{
    if (!db.driver())
        return nullptr;
    SQLHANDLE con = HandleOf<void>(db.driver()->handle(), "SQLHANDLE");
    return con ? con : HandleOf<void>(db.driver()->handle(), "void*");
}

// A SQLUSMALLINT answer of SQLGetInfo; `otherwise` when there is none.
SQLUSMALLINT OdbcInfo(const QSqlDatabase& db, SQLUSMALLINT what, SQLUSMALLINT otherwise)
{
    // Fits only the SQLGetInfo items that are answered with a SQLUSMALLINT, since value has room
    // for no more.
    SQLHANDLE con = OdbcConnectionHandle(db);
    SQLUSMALLINT value = 0;
    if (!con || !SQL_SUCCEEDED(SQLGetInfo(con, what, &value, sizeof value, nullptr)))
        return otherwise;
    return value;
}
} // namespace

int OdbcMaxActiveStatements(const QSqlDatabase& db)
{
    return OdbcInfo(db, SQL_MAX_CONCURRENT_ACTIVITIES, 0);
}

bool OdbcCursorsSurviveTransactions(const QSqlDatabase& db)
{
    // SQL_CB_CLOSE and SQL_CB_DELETE both give false, and the fallback makes a silent driver count
    // as deleting. Preserving on commit alone is not enough.
    return OdbcInfo(db, SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CB_DELETE) == SQL_CB_PRESERVE
        && OdbcInfo(db, SQL_CURSOR_ROLLBACK_BEHAVIOR, SQL_CB_DELETE) == SQL_CB_PRESERVE;
}

std::vector<TSqliteColumnInfo> SqliteColumns(const QSqlQuery& query, const QSqlDatabase& db)
{
    std::vector<TSqliteColumnInfo> out;
    if (!query.result() || !db.driver())
        return out;
    sqlite3_stmt* stmt = HandleOf<sqlite3_stmt>(query.result()->handle(), "sqlite3_stmt*");
    sqlite3* con = HandleOf<sqlite3>(db.driver()->handle(), "sqlite3*");
    if (!stmt || !con)
        return out;
    const int n = sqlite3_column_count(stmt);
    // Entry i belongs to result column i; PlanColumns relies on that.
    out.resize(n);
    for (int i = 0; i < n; ++i) {
        if (const char* decl = sqlite3_column_decltype(stmt, i))
            out[i].DeclaredType = QString::fromUtf8(decl).toLower().simplified();
        // These name the table column behind a result column, past any alias; for an expression
        // they are null and NotNull stays false.
        const char* dbName = sqlite3_column_database_name(stmt, i);
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* column = sqlite3_column_origin_name(stmt, i);
        int notNull = 0;
        if (table && column
            && sqlite3_table_column_metadata(con, dbName, table, column, nullptr, nullptr, &notNull, nullptr, nullptr) == SQLITE_OK)
            out[i].NotNull = notNull != 0;
    }
    return out;
}

// Execute takes this before a statement and AffectedRows again after it: an unchanged total, say
// 12 and 12 around DDL, is reported as 0 rows instead of the last write's count.
qint64 SqliteTotalChanges(const QSqlDatabase& db)
{
    sqlite3* con = db.driver() ? HandleOf<sqlite3>(db.driver()->handle(), "sqlite3*") : nullptr;
    return con ? sqlite3_total_changes(con) : -1;
}

unsigned FirebirdAttachment(const QSqlDatabase& db)
{
    if (!db.driver() || db.driverName() != QLatin1String("QIBASE"))
        return 0;
    // The same number that isc_start_transaction reads through its database pointer, so it can key
    // the timeouts. A variant of another type gives 0, on which ApplyLockTimeout throws.
    const QVariant handle = db.driver()->handle();
    return handle.typeId() == QMetaType::UInt ? handle.toUInt() : 0;
}

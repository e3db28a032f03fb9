// What Qt's drivers know but do not pass on, read from their native handles.
#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <vector>

// What Qt's drivers know but do not pass on, read from the native handles.

// The SQLSTATE of the last ODBC error on the query's statement; empty when none.
QString OdbcSqlState(const QSqlQuery& query);
// How many statements an ODBC connection may have running at once; 0 when the driver sets no
// limit or the connection is not ODBC.
int OdbcMaxActiveStatements(const QSqlDatabase& db);
// Whether an ODBC connection's open cursors stay usable past a commit and a rollback; false
// when the driver does not say.
bool OdbcCursorsSurviveTransactions(const QSqlDatabase& db);

struct TSqliteColumnInfo
{
    QString DeclaredType; // as written in CREATE TABLE, lower case; empty for expressions
    bool NotNull = false;
};
// Per result column of an executed SQLite query; empty when the handle is not SQLite's.
std::vector<TSqliteColumnInfo> SqliteColumns(const QSqlQuery& query, const QSqlDatabase& db);
// The Firebird attachment handle of an open QIBASE connection; 0 when it is not one.
unsigned FirebirdAttachment(const QSqlDatabase& db);
// Rows changed by every INSERT, UPDATE and DELETE since the connection opened; -1 when unknown.
qint64 SqliteTotalChanges(const QSqlDatabase& db);

// Databases for tests, made and removed by the test: embedded Firebird, ODBC over SQLite, scripts.
#pragma once
#include "platform/sql/QtSqlConnection.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

// Firebird runs embedded in the test process: a database path without a host is opened by
// the Engine12 provider inside libfbclient, no server involved. The engine keeps its lock
// files in FIREBIRD_LOCK; unless the environment already sets it, this points it (once per
// process, before the engine starts) at "<temp>/zeq-firebird-<uid>", a private folder of
// the user that works for root and normal users alike and is shared by concurrent test
// processes, as the engine's default /tmp/firebird would be. Returns the folder.
QString PrepareFirebirdEnvironment();

// Where a Firebird server listens and the SYSDBA password it takes; no Host: embedded.
struct TFirebirdServerAddress
{
    QString Host;
    int Port = 0;
    QString Password;
};

// A fresh, empty Firebird database (UTF8, user SYSDBA) in its own temporary folder,
// created with isql-fb, embedded or through the server given; folder and file go away
// with the object. Close every connection to it first.
class FirebirdTestDatabase
{
public:
    explicit FirebirdTestDatabase(TFirebirdServerAddress server = {});
    FirebirdTestDatabase(const FirebirdTestDatabase&) = delete;
    FirebirdTestDatabase& operator=(const FirebirdTestDatabase&) = delete;

    bool IsValid() const { return error_.isEmpty(); }
    QString Error() const { return error_; }
    QString Path() const { return path_; }
    QString Folder() const { return dir_.path(); }

    TSqlConnectionSettings Settings() const;
    // An open connection to the database; ESqlError when it cannot open.
    std::unique_ptr<TQtSqlConnection> Connect() const;

private:
    TFirebirdServerAddress server_;
    QTemporaryDir dir_;
    QString path_;
    QString error_;
};

// The statements of an SQL script: ";"-terminated (or by the terminator that
// "SET TERM <t> ;" chooses, for trigger and procedure bodies); quotes and comments are
// respected, comment-only pieces dropped.
QStringList SplitSqlScript(const QString& script);
// Runs a script statement by statement. COMMIT / ROLLBACK lines end the connection's
// transaction when one is open and are skipped otherwise. ESqlError names the statement.
void RunSqlScript(TSqlConnection& connection, const QString& script);
void RunSqlScriptFile(TSqlConnection& connection, const QString& path);

// An ODBC data source "zeq_test" over a SQLite file, driven by the SQLite ODBC driver,
// declared in an odbcinst.ini and odbc.ini of a temporary folder. ODBCSYSINI and ODBCINI
// point there while the object lives and are put back afterwards.
class OdbcTestDsn
{
public:
    OdbcTestDsn();
    ~OdbcTestDsn();
    OdbcTestDsn(const OdbcTestDsn&) = delete;
    OdbcTestDsn& operator=(const OdbcTestDsn&) = delete;

    bool IsValid() const { return error_.isEmpty(); }
    QString Error() const { return error_; }
    QString Dsn() const { return QStringLiteral("zeq_test"); }
    QString DatabasePath() const { return dir_.filePath(QStringLiteral("odbc.db")); }
    QString Folder() const { return dir_.path(); }

    TSqlConnectionSettings Settings() const; // Engine Odbc through the DSN

    // The SQLite ODBC driver library, empty when it is not installed.
    static QString DriverPath();

private:
    QTemporaryDir dir_;
    QString error_;
    QByteArray oldSysIni_, oldIni_;
    bool hadSysIni_ = false, hadIni_ = false;
};

} // namespace testsupport

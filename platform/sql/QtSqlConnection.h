// The SQL layer over Qt Sql (Firebird, ODBC and SQL Server, SQLite) and its settings.
#pragma once
#include "platform/sql/SqlConnection.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <vector>

class QSqlError;
class QSqlQuery;

// How to reach a database. The password is never logged nor put into a message.
struct TSqlConnectionSettings
{
    TSqlEngine Engine = TSqlEngine::Firebird;
    // Firebird: the database file (with Host empty it is opened in-process by the embedded
    // engine); SQLite: a file or ":memory:"; SQL Server and ODBC: the database name.
    QString Database;
    QString Host; // Firebird or SQL Server server; empty for a local Firebird file
    int Port = 0; // 0: the default port
    QString User;
    QString Password;
    QString CharSet = QStringLiteral("UTF8"); // Firebird connection character set
    QString Dsn;                              // ODBC data source name
    QString OdbcDriver = QStringLiteral("FreeTDS"); // SQL Server: the ODBC driver
    QString OdbcConnectionString; // ODBC and SQL Server: used as given instead of the fields above
    int ConnectTimeout = 0;       // seconds (ODBC and SQL Server); 0: the driver's default
    // Seconds a statement waits for a lock another transaction holds before it fails; 0 no
    // wait, -1 no limit. Firebird: every transaction's lock timeout; SQL Server: the
    // session's LOCK_TIMEOUT; SQLite: the busy timeout. Not applied through plain ODBC.
    int LockTimeout = kDefaultLockTimeout;
};

// A connection over Qt Sql: QIBASE for Firebird, QODBC for ODBC and SQL Server (FreeTDS),
// QSQLITE for SQLite. A statement's rows are fetched at once and its cursor closed, except
// through OpenCursor.
// Use it from the thread that opened it.
class TQtSqlConnection : public TSqlConnection
{
public:
    explicit TQtSqlConnection(TSqlConnectionSettings settings);
    ~TQtSqlConnection() override;
    TQtSqlConnection(const TQtSqlConnection&) = delete;
    TQtSqlConnection& operator=(const TQtSqlConnection&) = delete;

    const TSqlConnectionSettings& Settings() const { return settings_; }
    void SetSettings(TSqlConnectionSettings settings); // ESqlError while open
    QString ConnectionName() const { return name_; }  // empty while closed

    TSqlEngine Engine() const override { return settings_.Engine; }
    const TSqlDialect& Dialect() const override;

    void Open() override;
    void Close() override;
    bool Connected() const override;

    TSqlResult Query(const QString& sql, const TSqlParams& params = {}) override;
    void QueryRows(const QString& sql, const TSqlParams& params, TSqlRowSink& sink) override;
    std::unique_ptr<TSqlCursor> OpenCursor(const QString& sql, const TSqlParams& params) override;
    int Execute(const QString& sql, const TSqlParams& params = {}) override;

    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return inTransaction_; }

    QStringList TableNames() override;
    std::vector<TSqlColumn> TableColumns(const QString& table) override;
    QStringList PrimaryKey(const QString& table) override;

    // The Qt driver of a kind: "QIBASE", "QODBC" or "QSQLITE".
    static QString QtDriverName(TSqlEngine engine);
    // The ODBC connection string the settings give (holds the password: never log it).
    static QString BuildOdbcConnectionString(const TSqlConnectionSettings& settings);

    void Savepoint(const QString& name) override;
    void RollbackToSavepoint(const QString& name) override;
    void ReleaseSavepoint(const QString& name) override;

private:
    class TRunner;
    class TCursor;
    struct TPrepared;
    static constexpr size_t kMaxPrepared = 16;

    void RequireOpen() const;
    void ApplyLockTimeout();
    void RunSavepoint(const QString& name, const QString& sql);
    int ExecutePrepared(const QString& sql, const TSqlParams& params, const QString& word, qint64 changesBefore);
    int RunPrepared(std::vector<std::unique_ptr<TPrepared>>::iterator it, const TSqlParams& params, qint64 changesBefore);
    int AffectedRows(QSqlQuery& query, const QString& word, qint64 changesBefore) const;
    void ClearPrepared();
    void ReadOutCursorsOfTransaction();
    void LoseCursors();
    QString OdbcState(const QSqlQuery& query) const;
    [[noreturn]] void Raise(const QString& context, const QSqlError& error, const QString& sqlState = {}) const;

    TSqlConnectionSettings settings_;
    QSqlDatabase db_;
    QString name_;
    bool inTransaction_ = false;
    // Parameterised INSERT / UPDATE / DELETE statements stay prepared until DDL, a
    // transaction boundary or Close; repeated writes skip the server's prepare.
    std::vector<std::unique_ptr<TPrepared>> prepared_;
    unsigned firebirdAttachment_ = 0; // registered for its lock timeout while open
    std::vector<TCursor*> cursors_;   // answers partly read, their statements open
};

// The SQL layer's contract: a connection, its parameters, results and errors.
#pragma once
#include "platform/rtl/Exception.h"
#include "platform/rtl/Variant.h"
#include "platform/sql/FieldTypes.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TSqlDialect;

// Seconds a statement waits by default for a lock another transaction holds.
constexpr int kDefaultLockTimeout = 30;

// Which engine a connection speaks to; decides the dialect.
enum class TSqlEngine { Firebird, SqlServer, Odbc, Sqlite };

// Why a statement failed, from native codes and SQLSTATEs.
enum class TSqlErrorKind { KeyViolation, ConnectionLost, Other };

class ESqlError : public Exception
{
public:
    ESqlError(QString message, TSqlErrorKind kind = TSqlErrorKind::Other, QString nativeCode = {}, QString sqlState = {})
        : Exception(std::move(message)), kind_(kind), nativeCode_(std::move(nativeCode)), sqlState_(std::move(sqlState))
    {
    }
    QString ClassName() const override { return QStringLiteral("ESqlError"); }
    TSqlErrorKind Kind() const { return kind_; }
    const QString& NativeCode() const { return nativeCode_; }
    const QString& SqlState() const { return sqlState_; }

private:
    TSqlErrorKind kind_;
    QString nativeCode_;
    QString sqlState_;
};

// One ":name" parameter of a statement. Values are always bound, never formatted into text.
struct TSqlParam
{
    QString Name;
    Variant Value;                 // Null binds SQL NULL
    TFieldType DataType = ftUnknown; // a hint for binding a Null or an ambiguous value
};
using TSqlParams = std::vector<TSqlParam>;

struct TSqlColumn
{
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;       // characters of text columns, bytes of fixed binary columns
    int Precision = 0;  // numeric columns
    int Scale = 0;
    bool Required = false;
};

// A statement's whole answer: its columns and every row, fetched at once.
struct TSqlResult
{
    std::vector<TSqlColumn> Columns;
    std::vector<std::vector<Variant>> Rows;
};

// A statement's answer as it is read: the columns once, then each row in turn (the
// values may live in a buffer the connection refills for the next row).
class TSqlRowSink
{
public:
    virtual ~TSqlRowSink() = default;
    virtual void Columns(const std::vector<TSqlColumn>& columns) = 0;
    virtual void Row(const std::vector<Variant>& values) = 0;
};

// A statement's answer read on demand: the columns, then rows as asked for. Reading out
// the last row, or destroying it, ends the statement.
class TSqlCursor
{
public:
    virtual ~TSqlCursor() = default;
    virtual const std::vector<TSqlColumn>& Columns() const = 0;
    // Hands up to count rows to the sink; fewer than count means the answer is read out.
    virtual int Fetch(int count, TSqlRowSink& sink) = 0;
    virtual bool AtEnd() const = 0;
};

// A connection to one database. Statements take ":name" parameters (quotes and comments
// are skipped when looking for them) bound by position. Errors raise ESqlError.
class TSqlConnection
{
public:
    virtual ~TSqlConnection() = default;

    virtual TSqlEngine Engine() const = 0;
    virtual const TSqlDialect& Dialect() const = 0;

    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool Connected() const = 0;

    // A statement returning rows.
    virtual TSqlResult Query(const QString& sql, const TSqlParams& params = {}) = 0;
    // The same answer handed over row by row, nothing of it kept here; by default read
    // through Query.
    virtual void QueryRows(const QString& sql, const TSqlParams& params, TSqlRowSink& sink);
    // The same answer read as asked for, the statement kept open meanwhile; by default
    // read whole through Query and handed out from memory.
    virtual std::unique_ptr<TSqlCursor> OpenCursor(const QString& sql, const TSqlParams& params);
    // A statement returning no rows; the rows it affected, -1 when the server does not say.
    virtual int Execute(const QString& sql, const TSqlParams& params = {}) = 0;

    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    // Savepoints of the open transaction (ESqlError when none is open); the name, a plain
    // identifier of the program's own, goes into the statement text. Rolling back to one
    // undoes what ran after it and keeps the transaction open. By default each runs the
    // dialect's statement through Execute; a connection that wraps another forwards them.
    virtual void Savepoint(const QString& name);
    virtual void RollbackToSavepoint(const QString& name);
    virtual void ReleaseSavepoint(const QString& name);

    // Catalogue.
    virtual QStringList TableNames() = 0;
    virtual std::vector<TSqlColumn> TableColumns(const QString& table) = 0;
    virtual QStringList PrimaryKey(const QString& table) = 0;

protected:
    // ESqlError unless the name is a plain identifier and a transaction is open.
    void CheckSavepoint(const QString& name) const;
};

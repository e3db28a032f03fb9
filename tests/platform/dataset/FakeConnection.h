/*
 * Lets dataset code run against a connection with no database behind it. Each statement,
 * transaction call and savepoint is appended to one shared Log, in call order, and tests read it
 * back whole or through the Kinds and Executes summaries. Queries and executes are logged before
 * their handler is called, so a handler that throws still leaves its statement in the log. Without
 * handlers a query answers an empty result and an execute reports one row. Transactions only flip
 * a flag; nothing is undone by a rollback.
 */
#pragma once
// A scripted TSqlConnection: records every statement and transaction call, answers
// queries and executes from handlers the test sets.
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlDialect.h"

#include <QStringList>
#include <functional>
#include <vector>

struct TFakeCall
{
    QString Kind; // "query", "execute", "start", "commit", "rollback", "savepoint"
    QString Sql;
    TSqlParams Params;

    // Takes the first parameter whose name matches, ignoring case. A missing name gives an empty
    // Variant, the same as a parameter holding one; ParamNames tells them apart.
    Variant Param(const QString& name) const
    {
        for (const auto& p : Params)
            if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
                return p.Value;
        return Variant();
    }
    QStringList ParamNames() const
    {
        QStringList n;
        for (const auto& p : Params)
            n << p.Name;
        return n;
    }
};

class TFakeConnection : public TSqlConnection
{
public:
    std::vector<TFakeCall> Log;
    std::function<TSqlResult(const QString& sql, const TSqlParams& params)> OnQuery;
    std::function<int(const QString& sql, const TSqlParams& params)> OnExecute; // default: 1 row
    // Returned by PrimaryKey whatever table is asked for, so a test with several tables has one
    // key for all of them.
    QStringList Key;

    TSqlEngine Engine() const override { return TSqlEngine::Sqlite; }
    // Must name the same engine as Engine(), so that SQL built from the dialect fits what the
    // connection claims to be.
    const TSqlDialect& Dialect() const override { return DialectFor(TSqlEngine::Sqlite); }
    void Open() override { open_ = true; }
    void Close() override { open_ = false; }
    bool Connected() const override { return open_; }

    TSqlResult Query(const QString& sql, const TSqlParams& params = {}) override
    {
        Log.push_back({QStringLiteral("query"), sql, params});
        return OnQuery ? OnQuery(sql, params) : TSqlResult{};
    }
    int Execute(const QString& sql, const TSqlParams& params = {}) override
    {
        Log.push_back({QStringLiteral("execute"), sql, params});
        return OnExecute ? OnExecute(sql, params) : 1;
    }
    void StartTransaction() override
    {
        // Logged even if a transaction is already open: nesting is not refused here, so a test has
        // to spot it in the log.
        Log.push_back({QStringLiteral("start"), {}, {}});
        inTransaction_ = true;
    }
    void Commit() override
    {
        Log.push_back({QStringLiteral("commit"), {}, {}});
        inTransaction_ = false;
    }
    void Rollback() override
    {
        Log.push_back({QStringLiteral("rollback"), {}, {}});
        inTransaction_ = false;
    }
    bool InTransaction() const override { return inTransaction_; }
    QStringList TableNames() override { return {}; }
    std::vector<TSqlColumn> TableColumns(const QString&) override { return {}; }
    QStringList PrimaryKey(const QString&) override { return Key; }

    // The kinds of the calls, e.g. "start execute execute commit".
    QString Kinds() const
    {
        QStringList k;
        for (const auto& c : Log)
            k << c.Kind;
        return k.join(u' ');
    }
    std::vector<TFakeCall> Executes() const
    {
        // Copies of the entries, so the result does not change as more calls are logged.
        std::vector<TFakeCall> out;
        for (const auto& c : Log)
            if (c.Kind == QLatin1String("execute"))
                out.push_back(c);
        return out;
    }

    // Savepoints are logged apart from the executes, their statement as the SQL.
    void Savepoint(const QString& name) override { LogSavepoint(name, Dialect().SavepointStatement(name)); }
    void RollbackToSavepoint(const QString& name) override
    {
        LogSavepoint(name, Dialect().RollbackToSavepointStatement(name));
    }
    void ReleaseSavepoint(const QString& name) override { LogSavepoint(name, Dialect().ReleaseSavepointStatement(name)); }

private:
    void LogSavepoint(const QString& name, const QString& sql)
    {
        // Checked before logging, so a name that makes this throw leaves no entry.
        CheckSavepoint(name);
        Log.push_back({QStringLiteral("savepoint"), sql, {}});
    }

    // Open from the start, so tests can use the connection without calling Open.
    bool open_ = true;
    bool inTransaction_ = false;
};

// A result with the given columns and rows.
inline TSqlResult MakeResult(const std::vector<TSqlColumn>& columns, const std::vector<std::vector<Variant>>& rows)
{
    // Column order must match the order of values in each row; nothing here compares their sizes.
    TSqlResult r;
    r.Columns = columns;
    r.Rows = rows;
    return r;
}

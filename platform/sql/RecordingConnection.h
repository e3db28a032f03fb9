// A connection that records every call and answers from a script: SQL texts checked to the letter.
#pragma once
#include "platform/sql/SqlConnection.h"

#include <QHash>
#include <optional>
#include <vector>

// A connection that runs nothing: it records every call in order and answers from a
// script. For checking statements as exact text, above all SQL Server's. Like the real
// connections it refuses statements before Open and a ":name" without its parameter.
class TRecordingConnection : public TSqlConnection
{
public:
    // Setup: a session statement the connection runs by itself right after Open (SQL
    // Server's lock timeout); not among Statements().
    enum class TCallKind { Open, Close, Query, Execute, StartTransaction, Commit, Rollback, TableNames, TableColumns, PrimaryKey, Setup };

    struct TCall
    {
        TCallKind Kind;
        QString Sql;       // Query, Execute and Setup: the text as given; catalogue calls: the table
        TSqlParams Params; // Query and Execute
    };

    // What one statement answers: rows, an affected-row count, or an error to raise.
    struct TAnswer
    {
        std::optional<TSqlResult> Result;
        int RowsAffected = 1;
        std::optional<ESqlError> Error;

        static TAnswer Rows(TSqlResult result);
        static TAnswer Affected(int rows);
        static TAnswer Fail(ESqlError error);
    };

    explicit TRecordingConnection(TSqlEngine engine = TSqlEngine::SqlServer);

    void SetEngine(TSqlEngine engine) { engine_ = engine; }
    // Seconds, as the real connections' setting; sent as SQL Server's session statement on Open.
    int LockTimeout() const { return lockTimeout_; }
    void SetLockTimeout(int seconds) { lockTimeout_ = seconds; }

    // Answers, used by Query and Execute in call order. When the queue is empty a rule
    // (below) answers, else Query gives no rows and Execute DefaultRowsAffected.
    void QueueAnswer(TAnswer answer);
    void QueueResult(TSqlResult result) { QueueAnswer(TAnswer::Rows(std::move(result))); }
    void QueueRowsAffected(int rows) { QueueAnswer(TAnswer::Affected(rows)); }
    void QueueError(ESqlError error) { QueueAnswer(TAnswer::Fail(std::move(error))); }
    // A standing answer for every statement containing `text` (case-insensitive); the
    // rule added last wins. Queued answers come first. Savepoint statements are recorded
    // as Execute calls too but answered by rules only: queued answers are the data's.
    void AnswerWhen(const QString& text, TAnswer answer);
    void SetDefaultRowsAffected(int rows) { defaultRowsAffected_ = rows; }
    size_t PendingAnswers() const { return queue_.size(); }

    // Raised by the next Open (once).
    void FailNextOpen(ESqlError error) { openError_ = std::move(error); }

    // Catalogue answers.
    void SetTableNames(QStringList names) { tables_ = std::move(names); }
    void SetTableColumns(const QString& table, std::vector<TSqlColumn> columns);
    void SetPrimaryKey(const QString& table, QStringList keys);

    const std::vector<TCall>& Calls() const { return calls_; }
    // The SQL of every Query and Execute, in order.
    QStringList Statements() const;
    void ClearCalls() { calls_.clear(); }

    TSqlEngine Engine() const override { return engine_; }
    const TSqlDialect& Dialect() const override;

    void Open() override;
    void Close() override;
    bool Connected() const override { return connected_; }

    TSqlResult Query(const QString& sql, const TSqlParams& params = {}) override;
    int Execute(const QString& sql, const TSqlParams& params = {}) override;

    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return inTransaction_; }

    QStringList TableNames() override;
    std::vector<TSqlColumn> TableColumns(const QString& table) override;
    QStringList PrimaryKey(const QString& table) override;

    void Savepoint(const QString& name) override;
    void RollbackToSavepoint(const QString& name) override;
    void ReleaseSavepoint(const QString& name) override;

private:
    void RecordSavepoint(const QString& name, const QString& sql);
    std::optional<TAnswer> NextAnswer(const QString& sql, bool queued = true);
    void RequireOpen() const;

    TSqlEngine engine_;
    bool connected_ = false;
    bool inTransaction_ = false;
    int defaultRowsAffected_ = 1;
    int lockTimeout_ = kDefaultLockTimeout;
    std::vector<TCall> calls_;
    std::vector<TAnswer> queue_;
    std::vector<std::pair<QString, TAnswer>> rules_;
    std::optional<ESqlError> openError_;
    QStringList tables_;
    QHash<QString, std::vector<TSqlColumn>> columns_;
    QHash<QString, QStringList> keys_;
};

// The recording stand-in for a database connection: calls in order, scripted answers.
#include "platform/sql/RecordingConnection.h"

#include "platform/sql/SqlDialect.h"
#include "platform/sql/SqlParams.h"

// Plays a database connection in memory, logging calls in calls_ and answering from what was set
// up beforehand. Query and Execute share one path: check that the connection is open, log, check
// the parameters, then ask NextAnswer, which looks in queue_ first and rules_ second. With no
// answer found, Query returns an empty result and Execute the default row count. Because logging
// precedes the scripted error, a failed statement is still in the log, while one refused on a
// closed connection is not.
TRecordingConnection::TAnswer TRecordingConnection::TAnswer::Rows(TSqlResult result)
{
    TAnswer a;
    a.Result = std::move(result);
    a.RowsAffected = -1; // a query run through Execute
    return a;
}

// Result stays unset, so Query returns an empty result when it meets such an answer.
TRecordingConnection::TAnswer TRecordingConnection::TAnswer::Affected(int rows)
{
    TAnswer a;
    a.RowsAffected = rows;
    return a;
}

// Query and Execute test Error before anything else in the answer, so it works for both.
TRecordingConnection::TAnswer TRecordingConnection::TAnswer::Fail(ESqlError error)
{
    TAnswer a;
    a.Error = std::move(error);
    return a;
}

TRecordingConnection::TRecordingConnection(TSqlEngine engine) : engine_(engine) {}

const TSqlDialect& TRecordingConnection::Dialect() const
{
    return DialectFor(engine_);
}

// Each queued answer serves one statement, in the order queued, whatever its text.
void TRecordingConnection::QueueAnswer(TAnswer answer)
{
    queue_.push_back(std::move(answer));
}

// A rule is not used up: it answers every statement containing the text, in any letter case,
// unless the queue or a later rule answers first.
void TRecordingConnection::AnswerWhen(const QString& text, TAnswer answer)
{
    rules_.emplace_back(text, std::move(answer));
}

void TRecordingConnection::SetTableColumns(const QString& table, std::vector<TSqlColumn> columns)
{
    // Names are upper-cased here and again on lookup, so "Orders" and "ORDERS" are the same table.
    columns_.insert(table.toUpper(), std::move(columns));
}

void TRecordingConnection::SetPrimaryKey(const QString& table, QStringList keys)
{
    keys_.insert(table.toUpper(), std::move(keys));
}

// Savepoint statements are included, as they are logged as Execute; the Setup entry made by Open
// is not.
QStringList TRecordingConnection::Statements() const
{
    QStringList out;
    for (const TCall& c : calls_)
        if (c.Kind == TCallKind::Query || c.Kind == TCallKind::Execute)
            out << c.Sql;
    return out;
}

void TRecordingConnection::Open()
{
    calls_.push_back({TCallKind::Open, {}, {}});
    if (openError_) {
        // The error is copied out first because reset() destroys the stored one. It is thrown
        // once, so the next Open succeeds.
        const ESqlError error = *openError_;
        openError_.reset();
        throw error;
    }
    connected_ = true;
    // Logged under its own kind, which keeps it out of Statements().
    if (engine_ == TSqlEngine::SqlServer)
        calls_.push_back({TCallKind::Setup, Dialect().LockTimeoutStatement(lockTimeout_), {}});
}

// An active transaction simply ends here, with no Rollback entry in the log.
void TRecordingConnection::Close()
{
    calls_.push_back({TCallKind::Close, {}, {}});
    connected_ = false;
    inTransaction_ = false;
}

void TRecordingConnection::RequireOpen() const
{
    if (!connected_)
        throw ESqlError(QStringLiteral("The connection is not open"));
}

std::optional<TRecordingConnection::TAnswer> TRecordingConnection::NextAnswer(const QString& sql, bool queued)
{
    if (queued && !queue_.empty()) {
        TAnswer a = std::move(queue_.front());
        queue_.erase(queue_.begin());
        return a;
    }
    // Searched from the newest rule back, so a rule added later overrides an earlier one that also
    // matches.
    for (auto it = rules_.rbegin(); it != rules_.rend(); ++it)
        if (sql.contains(it->first, Qt::CaseInsensitive))
            return it->second;
    return std::nullopt;
}

TSqlResult TRecordingConnection::Query(const QString& sql, const TSqlParams& params)
{
    RequireOpen();
    calls_.push_back({TCallKind::Query, sql, params});
    if (!params.empty())
        BindOrder(ParseSqlParams(sql), params); // a missing parameter fails as it would on a server
    // Comes after the parameter check, so a statement that fails there does not use up a queued
    // answer.
    const std::optional<TAnswer> a = NextAnswer(sql);
    if (!a)
        return {};
    if (a->Error)
        throw *a->Error;
    return a->Result ? *a->Result : TSqlResult{};
}

int TRecordingConnection::Execute(const QString& sql, const TSqlParams& params)
{
    RequireOpen();
    calls_.push_back({TCallKind::Execute, sql, params});
    if (!params.empty())
        BindOrder(ParseSqlParams(sql), params); // a missing parameter fails as it would on a server
    const std::optional<TAnswer> a = NextAnswer(sql);
    if (!a)
        return defaultRowsAffected_;
    if (a->Error)
        throw *a->Error;
    // An answer made with Rows gives -1 here.
    return a->RowsAffected;
}

void TRecordingConnection::Savepoint(const QString& name)
{
    RecordSavepoint(name, Dialect().SavepointStatement(name));
}

void TRecordingConnection::RollbackToSavepoint(const QString& name)
{
    RecordSavepoint(name, Dialect().RollbackToSavepointStatement(name));
}

void TRecordingConnection::ReleaseSavepoint(const QString& name)
{
    RecordSavepoint(name, Dialect().ReleaseSavepointStatement(name));
}

void TRecordingConnection::RecordSavepoint(const QString& name, const QString& sql)
{
    RequireOpen();
    CheckSavepoint(name);
    // The dialect returns an empty text when the engine has no statement for the step; nothing is
    // logged or answered then.
    if (sql.isEmpty())
        return;
    calls_.push_back({TCallKind::Execute, sql, {}});
    // Passing false leaves the queue alone, so savepoints do not shift the answers meant for Query
    // and Execute. A rule can still make one fail; its rows or count are ignored.
    const std::optional<TAnswer> a = NextAnswer(sql, false);
    if (a && a->Error)
        throw *a->Error;
}

void TRecordingConnection::StartTransaction()
{
    RequireOpen();
    // Logged before the check, so a refused second start shows in calls_ and the first transaction
    // stays active.
    calls_.push_back({TCallKind::StartTransaction, {}, {}});
    if (inTransaction_)
        throw ESqlError(QStringLiteral("A transaction is already active"));
    inTransaction_ = true;
}

// Needs neither an open connection nor an active transaction; like Rollback, it logs the call and
// clears the flag.
void TRecordingConnection::Commit()
{
    calls_.push_back({TCallKind::Commit, {}, {}});
    inTransaction_ = false;
}

void TRecordingConnection::Rollback()
{
    calls_.push_back({TCallKind::Rollback, {}, {}});
    inTransaction_ = false;
}

// The metadata calls return what was set up and never ask NextAnswer, so queued answers and rules
// do not affect them.
QStringList TRecordingConnection::TableNames()
{
    RequireOpen();
    calls_.push_back({TCallKind::TableNames, {}, {}});
    return tables_;
}

std::vector<TSqlColumn> TRecordingConnection::TableColumns(const QString& table)
{
    RequireOpen();
    calls_.push_back({TCallKind::TableColumns, table, {}});
    // A table that was not set up gives an empty list, not an error.
    return columns_.value(table.toUpper());
}

QStringList TRecordingConnection::PrimaryKey(const QString& table)
{
    RequireOpen();
    calls_.push_back({TCallKind::PrimaryKey, table, {}});
    return keys_.value(table.toUpper());
}

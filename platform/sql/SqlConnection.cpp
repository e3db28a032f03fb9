// The savepoint operations every connection shares: the dialect's statements.
#include "platform/sql/SqlConnection.h"

#include "platform/sql/SqlDialect.h"

#include <QRegularExpression>

// Builds row streaming, cursors and savepoints out of the two calls a connection must supply,
// Query and Execute. QueryRows and OpenCursor both hold the whole answer in memory before handing
// out the first row, then let go of each row once the sink has had it. The savepoint calls check
// the name and the transaction first, because the dialect places the name in the statement as
// plain text.
void TSqlConnection::QueryRows(const QString& sql, const TSqlParams& params, TSqlRowSink& sink)
{
    TSqlResult r = Query(sql, params);
    sink.Columns(r.Columns);
    for (auto& row : r.Rows) {
        sink.Row(row);
        row = {}; // handed on: no second copy beside the receiver's
    }
}

namespace {

class TBufferedCursor : public TSqlCursor
{
public:
    explicit TBufferedCursor(TSqlResult result) : result_(std::move(result)) {}
    const std::vector<TSqlColumn>& Columns() const override { return result_.Columns; }
    // The position moves by the rows handed out: with 5 rows, Fetch(3) returns 3, the next
    // Fetch(3) returns 2 and later ones 0.
    int Fetch(int count, TSqlRowSink& sink) override
    {
        int n = 0;
        for (; n < count && next_ < result_.Rows.size(); ++n, ++next_) {
            sink.Row(result_.Rows[next_]);
            result_.Rows[next_] = {};
        }
        return n;
    }
    bool AtEnd() const override { return next_ >= result_.Rows.size(); }

private:
    TSqlResult result_;
    size_t next_ = 0;
};

} // namespace

std::unique_ptr<TSqlCursor> TSqlConnection::OpenCursor(const QString& sql, const TSqlParams& params)
{
    return std::make_unique<TBufferedCursor>(Query(sql, params));
}

void TSqlConnection::CheckSavepoint(const QString& name) const
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw ESqlError(QStringLiteral("Invalid savepoint name '%1'").arg(name));
    if (!InTransaction())
        throw ESqlError(QStringLiteral("A savepoint needs an active transaction"));
}

void TSqlConnection::Savepoint(const QString& name)
{
    CheckSavepoint(name);
    Execute(Dialect().SavepointStatement(name));
}

void TSqlConnection::RollbackToSavepoint(const QString& name)
{
    CheckSavepoint(name);
    Execute(Dialect().RollbackToSavepointStatement(name));
}

void TSqlConnection::ReleaseSavepoint(const QString& name)
{
    CheckSavepoint(name);
    const QString sql = Dialect().ReleaseSavepointStatement(name);
    // SQL Server's dialect gives no release text, so nothing runs there, yet the check above still
    // refuses a bad name or a missing transaction.
    if (!sql.isEmpty())
        Execute(sql);
}

// The savepoint operations every connection shares: the dialect's statements.
#include "platform/sql/SqlConnection.h"

#include "platform/sql/SqlDialect.h"

#include <QRegularExpression>

void TSqlConnection::QueryRows(const QString& sql, const TSqlParams& params, TSqlRowSink& sink)
{
    TSqlResult r = Query(sql, params);
    sink.Columns(r.Columns);
    for (auto& row : r.Rows) {
        sink.Row(row);
        row = {}; // handed on: no second copy beside the receiver's
    }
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
    if (!sql.isEmpty())
        Execute(sql);
}

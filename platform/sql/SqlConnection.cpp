// The savepoint operations every connection shares: the dialect's statements.
#include "platform/sql/SqlConnection.h"

#include "platform/sql/SqlDialect.h"

#include <QRegularExpression>

void TSqlConnection::RunSavepoint(const QString& name, const QString& sql)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw ESqlError(QStringLiteral("Invalid savepoint name '%1'").arg(name));
    if (!InTransaction())
        throw ESqlError(QStringLiteral("A savepoint needs an active transaction"));
    if (!sql.isEmpty())
        RunSavepointStatement(sql);
}

void TSqlConnection::Savepoint(const QString& name)
{
    RunSavepoint(name, Dialect().SavepointStatement(name));
}

void TSqlConnection::RollbackToSavepoint(const QString& name)
{
    RunSavepoint(name, Dialect().RollbackToSavepointStatement(name));
}

void TSqlConnection::ReleaseSavepoint(const QString& name)
{
    RunSavepoint(name, Dialect().ReleaseSavepointStatement(name));
}

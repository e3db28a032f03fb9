// Every SQL text that differs between database kinds, one dialect per kind.
#pragma once
#include "platform/rtl/DateTime.h"
#include "platform/sql/SqlConnection.h"

#include <QString>
#include <QStringList>

// Every text that differs between database kinds. SQL Server keeps the framework's own
// statements to the letter; Firebird and SQLite get forms that work there. Names passed
// in are program or dictionary names; they go into literals quoted (quotes doubled).
// A function answering "" means the kind needs no such statement.
class TSqlDialect
{
public:
    TSqlEngine Engine() const { return engine_; }
    bool IsSqlServer() const { return engine_ == TSqlEngine::SqlServer; }
    bool IsFirebird() const { return engine_ == TSqlEngine::Firebird; }

    // Literals and names.
    static QString QuotedString(const QString& text);  // 'it''s'; ESqlError for a text holding a NUL
    QString QuoteIdentifier(const QString& name) const; // [a]]b] / "a""b"
    QString CatalogName(const QString& name) const;     // a name as the catalogue stores it (Firebird: upper case)
    int MaxIdentifierLength() const;
    QString DateLiteral(TDateTime value) const;
    QString DateTimeLiteral(TDateTime value) const; // milliseconds kept
    QString CurrentTimestamp() const;

    // Expressions and clauses.
    QString ConcatOperator() const;         // "+" / "||"
    QString SelectFirst(int rows) const;    // goes right after SELECT: " TOP n " / " FIRST n " / ""
    QString LimitClause(int rows) const;    // goes at the end: "" / "" / " LIMIT n"
    QString NoLockHint() const;             // after a table name: " with (nolock)" / ""
    QString BlobCast(const QString& expression) const; // a value cast to the unlimited binary type

    // Numbering.
    QString NextSequenceValue(const QString& sequence) const; // query answering one row, one column
    QString LastIdentity() const;                             // "" on Firebird (no identity columns)

    // Session set-up run after connecting.
    QStringList SessionStatements() const;
    // The session statement that bounds how long a statement waits for a lock held by
    // another transaction (seconds; 0 not at all, -1 no limit); "" where the connection
    // bounds it otherwise (Firebird per transaction, SQLite by a driver option).
    QString LockTimeoutStatement(int seconds) const;

    // Savepoints inside the open transaction; the name is the program's own.
    QString SavepointStatement(const QString& name) const;
    QString RollbackToSavepointStatement(const QString& name) const;
    QString ReleaseSavepointStatement(const QString& name) const; // "" on SQL Server (none there)
    QString CreateSystemLogTable() const;

    // Catalogue queries.
    QString TableExistsQuery(const QString& table) const;                          // one column: the name
    QString ColumnExistsQuery(const QString& table, const QString& column) const;  // one column: the name
    QString TableNamesQuery() const;                                               // column NomeTabela, sorted
    QString ColumnNamesQuery(const QString& table) const;                          // column NomeCampo, in table order
    QString PrimaryKeyColumnsQuery(const QString& table) const;                    // column NomeCampo, in key order
    QString PrimaryKeyExistsQuery(const QString& table) const;                     // one count: key "PK_" + table
    QString IndexExistsQuery(const QString& table, const QString& index) const;    // one count

    // Schema changes.
    QString DropColumn(const QString& table, const QString& column) const;
    QString DropIndex(const QString& table, const QString& index) const;
    // SQL Server only: the default constraint of a column (params :tabela, :campo) and the
    // ordinary index on a column (params :NOME_TABELA, :NOME_CAMPO), both of which block
    // dropping the column there.
    QString DefaultConstraintQuery() const;
    QString ColumnIndexQuery() const;

private:
    friend const TSqlDialect& DialectFor(TSqlEngine engine);
    explicit TSqlDialect(TSqlEngine engine) : engine_(engine) {}

    TSqlEngine engine_;
};

// The dialect of a kind. ODBC reaches SQL Server, so it answers the SQL Server dialect.
const TSqlDialect& DialectFor(TSqlEngine engine);

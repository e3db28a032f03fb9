// The texts of each database kind; SQL Server's as the framework writes them.
#include "platform/sql/SqlDialect.h"

namespace {
// Builds SQL text and runs none of it: names, values and row counts go in, and a statement or
// fragment in the engine's own form comes out. DialectFor picks one of three shared objects, and
// the engine kind stored in it drives the choices the methods make, with the default branches
// serving SQL Server. Catalogue queries take names as quoted literals or as parameters, while
// sequence, savepoint and schema-change statements insert them exactly as given.
QString Q(const QString& text)
{
    return TSqlDialect::QuotedString(text);
}

QString DateText(TDateTime value)
{
    return DateTimeToQDateTime(value).date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString TimeText(TDateTime value)
{
    return DateTimeToQDateTime(value).time().toString(QStringLiteral("HH:mm:ss.zzz"));
}
} // namespace

// The three objects are built once and live until the program ends, so callers may keep the
// reference. A dialect obtained for Odbc reports SqlServer as its engine, which is why IsSqlServer
// holds for it and no method needs an Odbc case.
const TSqlDialect& DialectFor(TSqlEngine engine)
{
    static const TSqlDialect firebird(TSqlEngine::Firebird);
    static const TSqlDialect sqlServer(TSqlEngine::SqlServer);
    static const TSqlDialect sqlite(TSqlEngine::Sqlite);
    switch (engine) {
    case TSqlEngine::Firebird: return firebird;
    case TSqlEngine::SqlServer:
    case TSqlEngine::Odbc: return sqlServer;
    case TSqlEngine::Sqlite: return sqlite;
    }
    // Reached only by a value outside the enumeration, since the switch covers the four engines.
    return firebird;
}

// Returns the text with its surrounding quotes, so callers must not add their own: O'Brien becomes
// 'O''Brien' and an empty text becomes ''.
QString TSqlDialect::QuotedString(const QString& text)
{
    // The client libraries end a statement at a NUL: the value would arrive cut.
    if (text.contains(QChar(u'\0')))
        throw ESqlError(QString::fromUtf8("O texto informado contém um caractere nulo (código 0), que não pode ir para o "
                                          "banco de dados. Remova-o e tente de novo."));
    QString doubled = text;
    doubled.replace(u'\'', QLatin1String("''"));
    return u'\'' + doubled + u'\'';
}

// The whole text is treated as one name: dbo.T becomes [dbo.T], a single identifier, not a schema
// and a table, so the parts must be quoted separately. On Firebird a quoted name is also
// case-sensitive, so it has to match the stored spelling.
QString TSqlDialect::QuoteIdentifier(const QString& name) const
{
    QString n = name;
    if (IsSqlServer())
        return u'[' + n.replace(u']', QLatin1String("]]")) + u']';
    return u'"' + n.replace(u'"', QLatin1String("\"\"")) + u'"';
}

QString TSqlDialect::CatalogName(const QString& name) const
{
    // Firebird folds unquoted names to upper case when it stores them and compares catalogue text
    // case-sensitively, so a table created as Cliente is found only as CLIENTE.
    return IsFirebird() ? name.toUpper() : name;
}

// A caller must test for 0 before comparing lengths, or every SQLite name would seem too long.
int TSqlDialect::MaxIdentifierLength() const
{
    switch (engine_) {
    case TSqlEngine::Firebird: return 31;
    case TSqlEngine::Sqlite: return 0; // no limit
    default: return 128;
    }
}

// The time of day is dropped. 5 March 2024 gives DATE '2024-03-05' on Firebird, '2024-03-05' on
// SQLite and '20240305' on SQL Server.
QString TSqlDialect::DateLiteral(TDateTime value) const
{
    switch (engine_) {
    // yyyymmdd is read the same under every "set dateformat"
    case TSqlEngine::Firebird: return QStringLiteral("DATE '%1'").arg(DateText(value));
    case TSqlEngine::Sqlite: return Q(DateText(value));
    default: return Q(DateText(value).remove(u'-'));
    }
}

QString TSqlDialect::DateTimeLiteral(TDateTime value) const
{
    switch (engine_) {
    case TSqlEngine::Firebird: return QStringLiteral("TIMESTAMP '%1 %2'").arg(DateText(value), TimeText(value));
    // the form Qt binds date-times in, so literals and parameters compare equal
    case TSqlEngine::Sqlite: return Q(DateText(value) + u'T' + TimeText(value));
    // ISO 8601 with "T" does not depend on "set dateformat" either
    default: return Q(DateText(value) + u'T' + TimeText(value));
    }
}

QString TSqlDialect::CurrentTimestamp() const
{
    switch (engine_) {
    case TSqlEngine::Firebird: return QStringLiteral("CURRENT_TIMESTAMP");
    // SQLite's 'now' is UTC, hence 'localtime'. %f writes seconds with three decimals, so the
    // result has the same shape as DateTimeLiteral, such as 2024-03-05T14:07:09.250, and the two
    // compare correctly as text.
    case TSqlEngine::Sqlite: return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime')");
    default: return QStringLiteral("getdate()");
    }
}

QString TSqlDialect::ConcatOperator() const
{
    // With "+" SQL Server adds numbers instead of joining them, so numeric operands need a cast to
    // text first.
    return IsSqlServer() ? QStringLiteral("+") : QStringLiteral("||");
}

// Works as a pair with LimitClause: a statement that uses both with the same count is limited once
// on each engine, because one of the two is empty. For 10 rows that is "select TOP 10 ..." on SQL
// Server and "... LIMIT 10" on SQLite.
QString TSqlDialect::SelectFirst(int rows) const
{
    switch (engine_) {
    case TSqlEngine::Firebird: return QStringLiteral(" FIRST %1 ").arg(rows);
    case TSqlEngine::Sqlite: return QString();
    default: return QStringLiteral(" TOP %1 ").arg(rows);
    }
}

QString TSqlDialect::LimitClause(int rows) const
{
    return engine_ == TSqlEngine::Sqlite ? QStringLiteral(" LIMIT %1").arg(rows) : QString();
}

QString TSqlDialect::NoLockHint() const
{
    // The hint lets a read pass other transactions' locks at the price of seeing uncommitted rows,
    // which may still be rolled back.
    return IsSqlServer() ? QStringLiteral(" with (nolock)") : QString();
}

QString TSqlDialect::BlobCast(const QString& expression) const
{
    switch (engine_) {
    case TSqlEngine::Firebird: return QStringLiteral("cast(%1 as blob sub_type 0)").arg(expression);
    case TSqlEngine::Sqlite: return QStringLiteral("cast(%1 as blob)").arg(expression);
    // The explicit (max) matters: a cast to varbinary without a length cuts the value at 30 bytes.
    default: return QStringLiteral("cast(%1 as varbinary(max))").arg(expression);
    }
}

// Running the query consumes a number, and a rollback does not give it back, so gaps are normal.
// Firebird selects from rdb$database because that table has exactly one row, which makes gen_id
// advance once.
QString TSqlDialect::NextSequenceValue(const QString& sequence) const
{
    switch (engine_) {
    case TSqlEngine::Firebird: return QStringLiteral("select gen_id(%1, 1) from rdb$database").arg(sequence);
    case TSqlEngine::Sqlite: return QString(); // no sequences
    default: return QStringLiteral("select next value for %1").arg(sequence);
    }
}

// Both forms answer for the current connection, so the query must run on the one that did the
// insert. scope_identity() also ignores identities generated by triggers the insert fired.
QString TSqlDialect::LastIdentity() const
{
    switch (engine_) {
    case TSqlEngine::Firebird: return QString();
    case TSqlEngine::Sqlite: return QStringLiteral("select last_insert_rowid()");
    default: return QStringLiteral("select scope_identity()");
    }
}

QStringList TSqlDialect::SessionStatements() const
{
    // Firebird reads 'mm/dd/yyyy' month first by itself; SQLite keeps dates as text.
    if (IsSqlServer())
        return {QStringLiteral("set dateformat mdy")};
    return {};
}

QString TSqlDialect::LockTimeoutStatement(int seconds) const
{
    if (!IsSqlServer())
        return QString();
    // SQL Server counts in milliseconds: 30 becomes 30000, 0 stays 0 and any negative value
    // becomes -1. The widening comes before the multiplication because more than 2147483 seconds
    // would overflow an int.
    const qint64 ms = seconds < 0 ? -1 : qint64(seconds) * 1000;
    return QStringLiteral("SET LOCK_TIMEOUT %1").arg(ms);
}

QString TSqlDialect::SavepointStatement(const QString& name) const
{
    // The parentheses make the name follow either keyword; without them it would be appended to
    // the second one only.
    return (IsSqlServer() ? QStringLiteral("SAVE TRANSACTION ") : QStringLiteral("SAVEPOINT ")) + name;
}

QString TSqlDialect::RollbackToSavepointStatement(const QString& name) const
{
    // On SQL Server the name is what keeps the transaction open: ROLLBACK TRANSACTION with no name
    // after it undoes the whole transaction.
    return (IsSqlServer() ? QStringLiteral("ROLLBACK TRANSACTION ") : QStringLiteral("ROLLBACK TO SAVEPOINT ")) + name;
}

QString TSqlDialect::ReleaseSavepointStatement(const QString& name) const
{
    return IsSqlServer() ? QString() : QStringLiteral("RELEASE SAVEPOINT ") + name;
}

QString TSqlDialect::CreateSystemLogTable() const
{
    switch (engine_) {
    case TSqlEngine::Firebird: return QStringLiteral("CREATE TABLE TLOG_SISTEMA (DATA TIMESTAMP, DESCRICAO VARCHAR(1000))");
    case TSqlEngine::Sqlite: return QStringLiteral("CREATE TABLE TLOG_SISTEMA (DATA TIMESTAMP, DESCRICAO VARCHAR(1000))");
    default: return QStringLiteral(" CREATE TABLE  TLOG_SISTEMA (  DATA       DATETIME,  DESCRICAO  VARCHAR(1000))");
    }
}

// Existence shows as a row and absence as an empty answer, not as a count. Firebird pads catalogue
// names with blanks, hence the trim, and SQLite needs "collate nocase" because its "=" is
// case-sensitive by default.
QString TSqlDialect::TableExistsQuery(const QString& table) const
{
    switch (engine_) {
    case TSqlEngine::Firebird:
        return QStringLiteral("select trim(rdb$relation_name) as Nome_tabela from rdb$relations where (rdb$relation_name = %1) ")
            .arg(Q(CatalogName(table)));
    case TSqlEngine::Sqlite:
        return QStringLiteral("select name as Nome_tabela from sqlite_master where (type = 'table') and (name = %1 collate nocase) ")
            .arg(Q(table));
    default: return QStringLiteral("select Name as Nome_tabela from sys.tables where (name = ") + Q(table) + QStringLiteral(") ");
    }
}

QString TSqlDialect::ColumnExistsQuery(const QString& table, const QString& column) const
{
    switch (engine_) {
    case TSqlEngine::Firebird:
        // Both values go in through one arg call, which replaces in a single pass, so a "%2"
        // inside a table name is left alone.
        return QStringLiteral("select trim(rdb$field_name) as name from rdb$relation_fields where (rdb$relation_name = %1) and (rdb$field_name = %2)")
            .arg(Q(CatalogName(table)), Q(CatalogName(column)));
    case TSqlEngine::Sqlite:
        return QStringLiteral("select name from pragma_table_info(%1) where (name = %2 collate nocase)").arg(Q(table), Q(column));
    default:
        return QStringLiteral("select colunas.name from sys.columns colunas inner join sys.tables tabela on tabela.object_id = colunas.object_id where (tabela.name = ")
            + Q(table) + QStringLiteral(") and ") + QStringLiteral("(colunas.name = ") + Q(column) + QStringLiteral(")");
    }
}

QString TSqlDialect::TableNamesQuery() const
{
    switch (engine_) {
    case TSqlEngine::Firebird:
        // The system flag can be null on user tables, so it is read as 0. Views share this
        // catalogue table and are told apart by their non-null view_blr.
        return QStringLiteral("select trim(rdb$relation_name) as NomeTabela from rdb$relations "
                              "where (coalesce(rdb$system_flag, 0) = 0) and (rdb$view_blr is null) order by rdb$relation_name");
    case TSqlEngine::Sqlite:
        // An underscore in LIKE matches any character, so it is escaped to hide only SQLite's own
        // tables such as sqlite_sequence; unescaped, a table named sqlite2log would vanish from
        // the list too.
        return QStringLiteral("select name as NomeTabela from sqlite_master where (type = 'table') and (name not like 'sqlite\\_%' escape '\\') order by name");
    default: return QStringLiteral("SELECT C.name as NomeTabela FROM sys.tables AS C WHERE (c.type_desc = 'USER_TABLE')order by c.name ");
    }
}

QString TSqlDialect::ColumnNamesQuery(const QString& table) const
{
    switch (engine_) {
    case TSqlEngine::Firebird:
        return QStringLiteral("select trim(rdb$field_name) as NomeCampo from rdb$relation_fields where (rdb$relation_name = %1) order by rdb$field_position")
            .arg(Q(CatalogName(table)));
    case TSqlEngine::Sqlite: return QStringLiteral("select name as NomeCampo from pragma_table_info(%1) order by cid").arg(Q(table));
    default:
        return QStringLiteral("select c.name as NomeCampo from sys.columns c inner join sys.tables t on t.object_id = c.object_id where (t.name = %1) order by c.column_id")
            .arg(Q(table));
    }
}

// Key order can differ from table order: a key declared as (B, A) lists B first even when A is the
// earlier column. SQLite's pk holds that position counted from 1, with 0 for columns outside the
// key.
QString TSqlDialect::PrimaryKeyColumnsQuery(const QString& table) const
{
    switch (engine_) {
    case TSqlEngine::Firebird:
        return QStringLiteral("select trim(s.rdb$field_name) as NomeCampo from rdb$relation_constraints c "
                              "inner join rdb$index_segments s on s.rdb$index_name = c.rdb$index_name "
                              "where (c.rdb$constraint_type = 'PRIMARY KEY') and (c.rdb$relation_name = %1) order by s.rdb$field_position")
            .arg(Q(CatalogName(table)));
    case TSqlEngine::Sqlite: return QStringLiteral("select name as NomeCampo from pragma_table_info(%1) where (pk > 0) order by pk").arg(Q(table));
    default:
        return QStringLiteral("select col.name as NomeCampo from sys.indexes ind "
                              "inner join sys.index_columns ic on ind.object_id = ic.object_id and ind.index_id = ic.index_id "
                              "inner join sys.columns col on ic.object_id = col.object_id and ic.column_id = col.column_id "
                              "inner join sys.tables t on ind.object_id = t.object_id "
                              "where (ind.is_primary_key = 1) and (t.name = %1) order by ic.key_ordinal")
            .arg(Q(table));
    }
}

// Test the count for more than 0, not for 1: on SQLite it counts key columns, so a two-column key
// answers 2. On the other engines only a key whose index is named PK_ plus the upper-case table
// name is found, so CLIENTE needs PK_CLIENTE.
QString TSqlDialect::PrimaryKeyExistsQuery(const QString& table) const
{
    const QString t = table.toUpper();
    switch (engine_) {
    case TSqlEngine::Firebird:
        return QStringLiteral("select count(*) from RDB$RELATION_CONSTRAINTS where (rdb$index_name = %1)").arg(Q(QStringLiteral("PK_") + t));
    // SQLite keeps no name for a primary key: any key counts
    case TSqlEngine::Sqlite: return QStringLiteral("select count(*) from pragma_table_info(%1) where (pk > 0)").arg(Q(t));
    default:
        return QStringLiteral("select count(*) from sysindexes where (id = object_id(%1)) and (NAME = %2)").arg(Q(t), Q(QStringLiteral("PK_") + t));
    }
}

// Firebird's RDB$INDEX_SEGMENTS has one row per indexed column, so a two-column index answers 2
// there and anything above 0 means it exists. The table narrows the search on SQL Server only,
// where two tables may each have an index of the same name.
QString TSqlDialect::IndexExistsQuery(const QString& table, const QString& index) const
{
    switch (engine_) {
    case TSqlEngine::Firebird:
        return QStringLiteral("select count(*) from RDB$INDEX_SEGMENTS where (rdb$index_name = %1)").arg(Q(index.toUpper()));
    case TSqlEngine::Sqlite:
        return QStringLiteral("select count(*) from sqlite_master where (type = 'index') and (name = %1 collate nocase)").arg(Q(index));
    default:
        return QStringLiteral("select count(*) from sysindexes where (id = object_id(%1)) and (NAME = %2)").arg(Q(table.toUpper()), Q(index.toUpper()));
    }
}

QString TSqlDialect::DropColumn(const QString& table, const QString& column) const
{
    // COLUMN is a reserved word on Firebird, not part of its DROP form
    if (IsFirebird())
        return QStringLiteral("alter table ") + table + QStringLiteral(" drop ") + column;
    return QStringLiteral("alter table ") + table + QStringLiteral(" drop column ") + column;
}

QString TSqlDialect::DropIndex(const QString& table, const QString& index) const
{
    // SQL Server index names are unique only within a table, so the table must qualify the name;
    // the other engines find the index by its name alone.
    if (IsSqlServer())
        return QStringLiteral("drop index ") + table + u'.' + index;
    return QStringLiteral("drop index ") + index;
}

// The names are bound as parameters here, unlike the quoted literals of the other catalogue
// queries. The constraint found has to be dropped before DropColumn's statement can succeed.
QString TSqlDialect::DefaultConstraintQuery() const
{
    if (!IsSqlServer())
        return QString();
    return QStringLiteral(
        "SELECT OBJECT_NAME(PARENT_OBJECT_ID) AS TABLE_NAME, COL_NAME (PARENT_OBJECT_ID, PARENT_COLUMN_ID) AS COLUMN_NAME, "
        "NAME AS DEFAULT_CONSTRAINT_NAME FROM SYS.DEFAULT_CONSTRAINTS where OBJECT_NAME(PARENT_OBJECT_ID)  = :tabela "
        "AND COL_NAME (PARENT_OBJECT_ID, PARENT_COLUMN_ID) = :campo");
}

// Primary keys, unique indexes and unique constraints are left out, so those still block dropping
// the column. An index over several columns is found through any one of them, and dropping it
// takes it away from the others as well.
QString TSqlDialect::ColumnIndexQuery() const
{
    if (!IsSqlServer())
        return QString();
    return QStringLiteral(
        "SELECT T.NAME AS TABELA, IND.NAME AS INDICE, COL.NAME AS COLUNA FROM SYS.INDEXES IND "
        "INNER JOIN SYS.INDEX_COLUMNS IC ON IND.OBJECT_ID = IC.OBJECT_ID AND IND.INDEX_ID = IC.INDEX_ID "
        "INNER JOIN SYS.COLUMNS COL ON IC.OBJECT_ID = COL.OBJECT_ID AND IC.COLUMN_ID = COL.COLUMN_ID "
        "INNER JOIN SYS.TABLES T ON IND.OBJECT_ID = T.OBJECT_ID WHERE IND.IS_PRIMARY_KEY = 0 AND IND.IS_UNIQUE = 0 "
        "AND IND.IS_UNIQUE_CONSTRAINT = 0 AND T.IS_MS_SHIPPED = 0 AND T.NAME = :NOME_TABELA AND COL.NAME = :NOME_CAMPO "
        "ORDER BY T.NAME, IND.NAME, IND.INDEX_ID, IC.INDEX_COLUMN_ID;");
}

// Every kind-dependent text, SQL Server's to the letter.
#include "platform/sql/SqlDialect.h"

#include <gtest/gtest.h>

namespace {

// Pins the SQL text that the SQL Server, Firebird and SQLite dialects produce. The three helpers
// fetch a dialect by reference through DialectFor, and the tests call its methods and compare the
// result, mostly as whole strings, so a changed blank or letter case fails too. No statement is
// run here. Where an engine has no counterpart for a piece, the expected answer is an empty string
// or list, and callers have to treat that as nothing to send or append.
const TSqlDialect& SqlServer()
{
    return DialectFor(TSqlEngine::SqlServer);
}
const TSqlDialect& Firebird()
{
    return DialectFor(TSqlEngine::Firebird);
}
const TSqlDialect& Sqlite()
{
    return DialectFor(TSqlEngine::Sqlite);
}

// Comparing addresses shows that ODBC gets the very same dialect object, not an equal copy.
// Engine() on it therefore answers SqlServer, so the dialect cannot tell a caller that the
// connection itself is ODBC.
TEST(SqlDialect, OdbcSpeaksSqlServer)
{
    EXPECT_EQ(&DialectFor(TSqlEngine::Odbc), &SqlServer());
    EXPECT_EQ(DialectFor(TSqlEngine::Odbc).Engine(), TSqlEngine::SqlServer);
    EXPECT_EQ(Firebird().Engine(), TSqlEngine::Firebird);
    EXPECT_EQ(Sqlite().Engine(), TSqlEngine::Sqlite);
}

TEST(SqlDialect, SqlServerStatementsAreTheFrameworksOwn)
{
    EXPECT_EQ(SqlServer().SessionStatements(), QStringList{"set dateformat mdy"});
    // The doubled and leading blanks in these texts are part of the expectation, because the
    // comparison is character by character.
    EXPECT_EQ(SqlServer().CreateSystemLogTable(), " CREATE TABLE  TLOG_SISTEMA (  DATA       DATETIME,  DESCRICAO  VARCHAR(1000))");
    EXPECT_EQ(SqlServer().TableExistsQuery("TLOG_SISTEMA"), "select Name as Nome_tabela from sys.tables where (name = 'TLOG_SISTEMA') ");
    EXPECT_EQ(SqlServer().ColumnExistsQuery("TINI", "VALOR"),
              "select colunas.name from sys.columns colunas inner join sys.tables tabela on tabela.object_id = colunas.object_id "
              "where (tabela.name = 'TINI') and (colunas.name = 'VALOR')");
    EXPECT_EQ(SqlServer().TableNamesQuery(), "SELECT C.name as NomeTabela FROM sys.tables AS C WHERE (c.type_desc = 'USER_TABLE')order by c.name ");
    EXPECT_EQ(SqlServer().NoLockHint(), " with (nolock)");
    EXPECT_EQ(SqlServer().BlobCast(":INFO_ANTERIOR"), "cast(:INFO_ANTERIOR as varbinary(max))");
    EXPECT_EQ(SqlServer().DropColumn("TX", "CAMPO"), "alter table TX drop column CAMPO");
    // SQL Server finds an index through its table, so the table name has to be part of the
    // statement; the other two dialects drop by index name alone.
    EXPECT_EQ(SqlServer().DropIndex("TX", "IDX1"), "drop index TX.IDX1");
    // This query and the next leave :tabela, :campo, :NOME_TABELA and :NOME_CAMPO for the caller
    // to bind, while the existence queries above embed the names as literals.
    EXPECT_EQ(SqlServer().DefaultConstraintQuery(),
              "SELECT OBJECT_NAME(PARENT_OBJECT_ID) AS TABLE_NAME, COL_NAME (PARENT_OBJECT_ID, PARENT_COLUMN_ID) AS COLUMN_NAME, "
              "NAME AS DEFAULT_CONSTRAINT_NAME FROM SYS.DEFAULT_CONSTRAINTS where OBJECT_NAME(PARENT_OBJECT_ID)  = :tabela "
              "AND COL_NAME (PARENT_OBJECT_ID, PARENT_COLUMN_ID) = :campo");
    EXPECT_EQ(SqlServer().ColumnIndexQuery(),
              "SELECT T.NAME AS TABELA, IND.NAME AS INDICE, COL.NAME AS COLUNA FROM SYS.INDEXES IND INNER JOIN SYS.INDEX_COLUMNS IC "
              "ON IND.OBJECT_ID = IC.OBJECT_ID AND IND.INDEX_ID = IC.INDEX_ID INNER JOIN SYS.COLUMNS COL ON IC.OBJECT_ID = COL.OBJECT_ID "
              "AND IC.COLUMN_ID = COL.COLUMN_ID INNER JOIN SYS.TABLES T ON IND.OBJECT_ID = T.OBJECT_ID WHERE IND.IS_PRIMARY_KEY = 0 "
              "AND IND.IS_UNIQUE = 0 AND IND.IS_UNIQUE_CONSTRAINT = 0 AND T.IS_MS_SHIPPED = 0 AND T.NAME = :NOME_TABELA "
              "AND COL.NAME = :NOME_CAMPO ORDER BY T.NAME, IND.NAME, IND.INDEX_ID, IC.INDEX_COLUMN_ID;");
    // The table name is upper-cased before it is used twice: "tx" gives object_id('TX') and the
    // key name 'PK_TX'. A primary key named in another way is not found by this query.
    EXPECT_EQ(SqlServer().PrimaryKeyExistsQuery("tx"), "select count(*) from sysindexes where (id = object_id('TX')) and (NAME = 'PK_TX')");
}

TEST(SqlDialect, LockTimeoutAndSavepointTexts)
{
    // SQL Server takes milliseconds, -1 for no limit; the others bound waits otherwise.
    EXPECT_EQ(SqlServer().LockTimeoutStatement(30), "SET LOCK_TIMEOUT 30000");
    EXPECT_EQ(SqlServer().LockTimeoutStatement(0), "SET LOCK_TIMEOUT 0");
    // A negative value must bypass the conversion from seconds: multiplied by 1000 it would become
    // -1000 instead of -1.
    EXPECT_EQ(SqlServer().LockTimeoutStatement(-1), "SET LOCK_TIMEOUT -1");
    EXPECT_EQ(SqlServer().LockTimeoutStatement(3000000), "SET LOCK_TIMEOUT 3000000000"); // past 32 bits of ms
    struct Case
    {
        const TSqlDialect* dialect;
        const char* save;
        const char* rollback;
        const char* release;
    };
    // SQL Server has no statement to release a savepoint, so its text is empty and there is
    // nothing to run for it.
    for (const Case& c : {Case{&SqlServer(), "SAVE TRANSACTION SP", "ROLLBACK TRANSACTION SP", ""},
                          Case{&Firebird(), "SAVEPOINT SP", "ROLLBACK TO SAVEPOINT SP", "RELEASE SAVEPOINT SP"},
                          Case{&Sqlite(), "SAVEPOINT SP", "ROLLBACK TO SAVEPOINT SP", "RELEASE SAVEPOINT SP"}}) {
        EXPECT_EQ(c.dialect->SavepointStatement("SP"), c.save);
        EXPECT_EQ(c.dialect->RollbackToSavepointStatement("SP"), c.rollback);
        EXPECT_EQ(c.dialect->ReleaseSavepointStatement("SP"), c.release);
    }
    // An empty text even for a positive timeout means that the limit cannot be set by a statement
    // from these two dialects.
    EXPECT_TRUE(Firebird().LockTimeoutStatement(30).isEmpty());
    EXPECT_TRUE(Sqlite().LockTimeoutStatement(30).isEmpty());
}

TEST(SqlDialect, SqlServerOnlyStatementsAreAbsentElsewhere)
{
    for (const TSqlDialect* d : {&Firebird(), &Sqlite()}) {
        EXPECT_TRUE(d->SessionStatements().isEmpty());
        EXPECT_TRUE(d->NoLockHint().isEmpty());
        EXPECT_TRUE(d->DefaultConstraintQuery().isEmpty());
        EXPECT_TRUE(d->ColumnIndexQuery().isEmpty());
        // Table queries do exist for these engines, but they must not read SQL Server's sys views;
        // ignoring case catches "SYS." as well.
        EXPECT_FALSE(d->TableNamesQuery().contains("sys.", Qt::CaseInsensitive));
        EXPECT_FALSE(d->TableExistsQuery("T").contains("sys.", Qt::CaseInsensitive));
    }
}

TEST(SqlDialect, NamesInLiteralsHaveTheirQuotesDoubled)
{
    EXPECT_EQ(TSqlDialect::QuotedString("it's"), "'it''s'");
    EXPECT_EQ(SqlServer().TableExistsQuery("a'b"), "select Name as Nome_tabela from sys.tables where (name = 'a''b') ");
    // Firebird stores unquoted names in upper case, so the name is folded before it is quoted: a'b
    // becomes 'A''B'.
    EXPECT_TRUE(Firebird().TableExistsQuery("a'b").contains("'A''B'"));
    // Three quotes end the argument: t' has its own quote doubled, then the closing one follows.
    EXPECT_TRUE(Sqlite().ColumnExistsQuery("t'", "c'").contains("pragma_table_info('t''')"));
    // A NUL would cut the statement the literal goes into.
    try {
        TSqlDialect::QuotedString(QStringLiteral("O'Neil") + QChar(u'\0') + QStringLiteral("x"));
        ADD_FAILURE() << "quoted";
    } catch (const ESqlError& e) {
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8("caractere nulo"))) << e.Message().toStdString();
    }
}

// One row per dialect, run through the same calls. The row limit has two possible places, behind
// "select" or at the end of the query, and each of these dialects fills exactly one of them:
// SelectFirst(5) gives " TOP 5 " or " FIRST 5 ", LimitClause(5) gives " LIMIT 5". A caller can
// thus append both without asking for the engine.
TEST(SqlDialect, KindDependentPieces)
{
    struct Row
    {
        const TSqlDialect* d;
        QString quoted, concat, first, limit, nextValue, identity, dropColumn, dropIndex;
        int maxName;
    };
    // In brackets only the closing one needs doubling, so a]b becomes [a]]b], while inside double
    // quotes it stays as it is. Firebird has no LastIdentity text, so there a new key has to be
    // fetched through NextSequenceValue before the insert; SQLite is the other way round.
    const Row rows[] = {
        {&SqlServer(), "[a]]b]", "+", " TOP 5 ", "", "select next value for G", "select scope_identity()",
         "alter table T drop column C", "drop index T.I", 128},
        {&Firebird(), "\"a]b\"", "||", " FIRST 5 ", "", "select gen_id(G, 1) from rdb$database", "", "alter table T drop C",
         "drop index I", 31},
        {&Sqlite(), "\"a]b\"", "||", "", " LIMIT 5", "", "select last_insert_rowid()", "alter table T drop column C",
         "drop index I", 0},
    };
    for (const Row& r : rows) {
        // Operator and row limit together name the row in a failure, since two of the rows share
        // "||".
        SCOPED_TRACE(r.concat.toStdString() + r.first.toStdString());
        EXPECT_EQ(r.d->QuoteIdentifier("a]b"), r.quoted);
        EXPECT_EQ(r.d->ConcatOperator(), r.concat);
        EXPECT_EQ(r.d->SelectFirst(5), r.first);
        EXPECT_EQ(r.d->LimitClause(5), r.limit);
        EXPECT_EQ(r.d->NextSequenceValue("G"), r.nextValue);
        EXPECT_EQ(r.d->LastIdentity(), r.identity);
        EXPECT_EQ(r.d->DropColumn("T", "C"), r.dropColumn);
        EXPECT_EQ(r.d->DropIndex("T", "I"), r.dropIndex);
        // SQLite sets no limit on names and answers 0, which must not be taken as a length to cut
        // to.
        EXPECT_EQ(r.d->MaxIdentifierLength(), r.maxName);
    }
    EXPECT_EQ(Firebird().QuoteIdentifier("a\"b"), "\"a\"\"b\"");
    // Firebird folds a name to the case its catalogue holds, while SQL Server keeps the spelling
    // it was given.
    EXPECT_EQ(Firebird().CatalogName("tIni"), "TINI");
    EXPECT_EQ(SqlServer().CatalogName("tIni"), "tIni");
    EXPECT_EQ(Firebird().BlobCast("?"), "cast(? as blob sub_type 0)");
}

TEST(SqlDialect, DateLiteralsDoNotDependOnSessionDateFormat)
{
    // A leap day with single-digit parts and 67 milliseconds shows the padding: 04, 05 and .067,
    // not .67.
    const TDateTime when = EncodeDateTime(2024, 2, 29, 13, 4, 5, 67);
    // SQL Server reads eight digits without separators as year, month, day under any dateformat,
    // which matters because SessionStatements sets mdy. With dashes, a datetime comparison could
    // swap month and day.
    EXPECT_EQ(SqlServer().DateLiteral(when), "'20240229'");
    EXPECT_EQ(SqlServer().DateTimeLiteral(when), "'2024-02-29T13:04:05.067'");
    EXPECT_EQ(Firebird().DateLiteral(when), "DATE '2024-02-29'");
    EXPECT_EQ(Firebird().DateTimeLiteral(when), "TIMESTAMP '2024-02-29 13:04:05.067'");
    EXPECT_EQ(Sqlite().DateLiteral(when), "'2024-02-29'");
    EXPECT_EQ(Sqlite().DateTimeLiteral(when), "'2024-02-29T13:04:05.067'");
    EXPECT_EQ(SqlServer().CurrentTimestamp(), "getdate()");
    EXPECT_EQ(Firebird().CurrentTimestamp(), "CURRENT_TIMESTAMP");
}

} // namespace

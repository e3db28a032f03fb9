// The Qt Sql connection against SQLite: values, transactions, errors, catalogue.
#include "platform/sql/QtSqlConnection.h"
#include "platform/sql/SqlDialect.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Exercises TQtSqlConnection against real SQLite databases, from binding and reading values to
// transactions, errors and catalogue queries. The fixture opens a new in-memory database with the
// table ALLKINDS for each test, so the tests share no rows. Values go in as named parameters with
// a type hint and come back as variants whose kind follows the column's declared type. The
// SqliteConnectionLife tests build their own connections, because they check opening, closing and
// settings.
TSqlConnectionSettings MemorySettings()
{
    TSqlConnectionSettings s;
    s.Engine = TSqlEngine::Sqlite;
    // SQLite gives each connection that opens this name a private database, which is gone once the
    // connection closes.
    s.Database = QStringLiteral(":memory:");
    return s;
}

// The column order matters: tests insert without a column list and read by position, S being 1 and
// BL 13. SQLite itself hardly enforces the declared types, but the connection derives its field
// types, sizes and precision from them.
const char* kAllKinds =
    "create table ALLKINDS (ID integer not null primary key, S varchar(20), C char(5), M text, I integer, SM smallint, "
    "B bigint, F double precision, N numeric(15,2), BO boolean, D date, TM time, TS timestamp, BL blob)";

class SqliteConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The connection does not open itself, so Open has to come before the first statement.
        db.Open();
        db.Execute(QString::fromLatin1(kAllKinds));
    }

    // Finds a result column by name, ignoring case. The returned reference points into r, so r
    // must stay alive while it is used.
    const TSqlColumn& Column(const TSqlResult& r, const char* name)
    {
        for (const auto& c : r.Columns)
            if (c.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return c;
        // Static, so that the reference is still valid after the return. The failure recorded next
        // does not stop the test, which goes on with this default column.
        static TSqlColumn none;
        ADD_FAILURE() << "no column " << name;
        return none;
    }

    // Created closed; googletest builds a new fixture object for each test, and with it a new
    // database.
    TQtSqlConnection db{MemorySettings()};
};

// Sends one value of each kind through a bound insert and reads it back, then checks the column
// descriptions of the same result.
TEST_F(SqliteConnection, EveryValueKindRoundTrips)
{
    const QString unicode = QString::fromUtf8("çãé€ 日本 😀 'q'");
    // The length is passed because the first byte is zero and would end a C string. 0xff is not
    // valid UTF-8, so a detour through text would show.
    const QByteArray bytes("\x00\x01\xff\x7f", 4);
    const TDateTime date = EncodeDate(2024, 2, 29);
    const TDateTime time = EncodeTime(13, 14, 15, 123);
    const TDateTime stamp = EncodeDateTime(1999, 12, 31, 23, 59, 58, 456);
    // The smallest int is written as -2147483647 - 1 because 2147483648 alone does not fit an int.
    // B holds nine billion, which needs 64 bits.
    const TSqlParams params = {
        {"ID", Variant(1), ftInteger},
        {"S", Variant(unicode), ftString},
        {"C", Variant("ab"), ftFixedChar},
        {"M", Variant(unicode + unicode), ftMemo},
        {"I", Variant(-2147483647 - 1), ftInteger},
        {"SM", Variant(7), ftSmallint},
        {"B", Variant(qint64(9000000000LL)), ftLargeint},
        {"F", Variant(1.5), ftFloat},
        {"N", Variant(12345.67), ftBCD},
        {"BO", Variant(true), ftBoolean},
        {"D", Variant::FromDateTime(date), ftDate},
        {"TM", Variant::FromDateTime(time), ftTime},
        {"TS", Variant::FromDateTime(stamp), ftDateTime},
        {"BL", Variant(bytes), ftBlob},
    };
    EXPECT_EQ(db.Execute("insert into ALLKINDS values (:ID, :S, :C, :M, :I, :SM, :B, :F, :N, :BO, :D, :TM, :TS, :BL)", params), 1);

    const TSqlResult r = db.Query("select * from ALLKINDS where ID = :ID", {{"ID", Variant(1), ftInteger}});
    ASSERT_EQ(r.Rows.size(), 1u);
    // Stops here on a mismatch, since the checks below index the row by fixed positions.
    ASSERT_EQ(r.Columns.size(), params.size());
    const auto& row = r.Rows[0];
    EXPECT_EQ(row[0], Variant(1));
    EXPECT_EQ(row[1], Variant(unicode));
    EXPECT_EQ(row[2], Variant("ab"));
    EXPECT_EQ(row[3], Variant(unicode + unicode));
    // SQLite keeps integers in up to 64 bits without telling the sizes apart, so the kind has to
    // come from the declared type: Integer for I, Int64 for B.
    EXPECT_EQ(row[4].Kind(), VariantKind::Integer);
    EXPECT_EQ(row[4].AsInteger(), -2147483647 - 1);
    EXPECT_EQ(row[5], Variant(7));
    EXPECT_EQ(row[6].Kind(), VariantKind::Int64);
    EXPECT_EQ(row[6].AsInt64(), 9000000000LL);
    EXPECT_EQ(row[7], Variant(1.5));
    EXPECT_DOUBLE_EQ(row[8].AsDouble(), 12345.67);
    // SQLite has no boolean storage; only the declared type turns the stored number back into
    // true.
    EXPECT_EQ(row[9], Variant(true));
    EXPECT_EQ(row[10].Kind(), VariantKind::DateTime);
    EXPECT_DOUBLE_EQ(row[10].AsDateTime(), date);
    EXPECT_EQ(row[11].Kind(), VariantKind::DateTime);
    // Date values count in days, so 1e-9 is about 0.09 ms. Losing a single millisecond, about
    // 1.2e-8 days, would fail.
    EXPECT_NEAR(row[11].AsDateTime(), time, 1e-9);
    EXPECT_NEAR(row[12].AsDateTime(), stamp, 1e-9);
    EXPECT_EQ(row[13], Variant(bytes));

    const std::pair<const char*, TFieldType> types[] = {
        {"ID", ftInteger}, {"S", ftString}, {"C", ftFixedChar}, {"M", ftMemo}, {"I", ftInteger}, {"SM", ftSmallint},
        {"B", ftLargeint}, {"F", ftFloat}, {"N", ftBCD}, {"BO", ftBoolean}, {"D", ftDate}, {"TM", ftTime},
        {"TS", ftDateTime}, {"BL", ftBlob}};
    for (const auto& [name, type] : types)
        EXPECT_EQ(Column(r, name).DataType, type) << name;
    EXPECT_EQ(Column(r, "S").Size, 20);
    EXPECT_EQ(Column(r, "C").Size, 5);
    EXPECT_EQ(Column(r, "N").Precision, 15);
    EXPECT_EQ(Column(r, "N").Scale, 2);
    // Required follows the "not null" in the table definition.
    EXPECT_TRUE(Column(r, "ID").Required);
    EXPECT_FALSE(Column(r, "S").Required);
}

TEST_F(SqliteConnection, NullsAreDistinctFromEmptyValues)
{
    TSqlParams nulls = {{"ID", Variant(1), ftInteger}};
    for (const char* name : {"S", "C", "M", "I", "SM", "B", "F", "N", "BO", "D", "TM", "TS", "BL"})
        nulls.push_back({name, Variant::Null(), ftUnknown});
    // Index 5 is SM, because ID takes index 0.
    nulls[5].DataType = ftLargeint; // a hint changes nothing about being NULL
    db.Execute("insert into ALLKINDS values (:ID, :S, :C, :M, :I, :SM, :B, :F, :N, :BO, :D, :TM, :TS, :BL)", nulls);
    db.Execute("insert into ALLKINDS (ID, S, BL) values (:ID, :S, :BL)",
               {{"ID", Variant(2), ftInteger}, {"S", Variant(""), ftString}, {"BL", Variant(QByteArray("")), ftBlob}});
    // an unassigned value binds NULL too
    db.Execute("insert into ALLKINDS (ID, S) values (:ID, :S)", {{"ID", Variant(3), ftInteger}, {"S", Variant(), ftString}});

    const TSqlResult r = db.Query("select * from ALLKINDS order by ID");
    ASSERT_EQ(r.Rows.size(), 3u);
    // Starts at 1 to skip ID, the one column of the first row that has a value.
    for (size_t i = 1; i < r.Columns.size(); ++i)
        EXPECT_TRUE(r.Rows[0][i].IsNull()) << r.Columns[i].Name.toStdString();
    EXPECT_EQ(r.Rows[1][1], Variant(""));
    // An empty blob has to come back as empty bytes. The two checks are both needed, since NULL
    // read as bytes could look empty as well.
    EXPECT_FALSE(r.Rows[1][13].IsNull());
    EXPECT_TRUE(r.Rows[1][13].AsBytes().isEmpty());
    EXPECT_TRUE(r.Rows[2][1].IsNull());
    // Rows 1 and 3 hold NULL; the empty string in row 2 does not count, hence 2.
    EXPECT_EQ(db.Query("select count(*) from ALLKINDS where S is null").Rows[0][0].AsInteger(), 2);
}

TEST_F(SqliteConnection, HintConvertsValuesOfAnotherKind)
{
    // The hint, not the kind of the variant, decides what is bound. BL shows it best: SQLite does
    // not convert for a blob column, so "abc" bound as text would stay text.
    db.Execute("insert into ALLKINDS (ID, I, S, BL) values (:ID, :I, :S, :BL)",
               {{"ID", Variant("5"), ftInteger}, {"I", Variant("42"), ftInteger}, {"S", Variant(12), ftString},
                {"BL", Variant("abc"), ftBlob}});
    // typeof gives the storage class of the value itself, not the type the column was declared
    // with.
    const TSqlResult r = db.Query("select ID, I, S, BL, typeof(I) from ALLKINDS");
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0][0], Variant(5));
    EXPECT_EQ(r.Rows[0][1], Variant(42));
    EXPECT_EQ(r.Rows[0][2], Variant("12"));
    EXPECT_EQ(r.Rows[0][3], Variant(QByteArray("abc")));
    EXPECT_EQ(r.Rows[0][4], Variant("integer"));

    try {
        db.Execute("insert into ALLKINDS (ID) values (:ID)", {{"ID", Variant("x"), ftInteger}});
        FAIL() << "no error";
    } catch (const ESqlError& e) {
        // The prefix shows that the conversion of the value failed and names the parameter,
        // instead of leaving it to an error from SQLite.
        EXPECT_TRUE(e.Message().startsWith("Parameter 'ID'"));
    }
}

TEST_F(SqliteConnection, RepeatedNameAndCommentsWithPlaceholderCharacters)
{
    // The single parameter X fills three placeholders, in either letter case. The colon and
    // question mark in the comment must not count, or the number of values would no longer match.
    db.Execute("insert into ALLKINDS (ID, I, SM) values (:X, :x, :X) -- why? :nothing",
               {{"X", Variant(9), ftInteger}});
    const TSqlResult r = db.Query("select ID, I, SM /* :a ? */ from ALLKINDS where ID = :X and I = :X -- ?",
                                  {{"X", Variant(9), ftInteger}});
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0][1], Variant(9));
    EXPECT_EQ(r.Rows[0][2], Variant(9));
}

// The client library ends a statement at a NUL and runs what came before it: here an
// update that would lose its condition.
TEST_F(SqliteConnection, AStatementHoldingANulIsRefusedWhole)
{
    // Both rows start with I = 0, so the count further down reveals an update that ran without its
    // condition: it would give 2.
    db.Execute("insert into ALLKINDS (ID, I) values (1, 0), (2, 0)");
    const QString nul(QChar(u'\0'));
    // Covers both forms of Execute, Query and OpenCursor, with the NUL between words, inside a
    // literal and at the very end. The lambdas capture db and nul by reference and are used only
    // within this test.
    const std::function<void()> roads[] = {
        [&] { db.Execute("update ALLKINDS set I = 1 " + nul + "where ID = 2"); },
        [&] { db.Execute("update ALLKINDS set I = :I " + nul + "where ID = 2", {{"I", Variant(1), ftInteger}}); },
        [&] { db.Query("select ID from ALLKINDS where S = 'a" + nul + "b'"); },
        [&] { db.OpenCursor("select ID from ALLKINDS where S = :S" + nul, {{"S", Variant("a"), ftString}}); },
    };
    for (const auto& road : roads) {
        try {
            road();
            // A nonfatal failure, so the remaining calls are still tried.
            ADD_FAILURE() << "the statement ran";
        } catch (const ESqlError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8("caractere nulo"))) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(db.Query("select count(*) from ALLKINDS where I = 1").Rows.at(0).at(0).AsInteger(), 0);
    // A NUL in a bound value is data, not part of the statement.
    db.Execute("update ALLKINDS set S = :S where ID = 2", {{"S", Variant("a" + nul + "b"), ftString}});
    // Three characters have to come back; a value cut at the NUL would be just "a".
    EXPECT_EQ(db.Query("select S from ALLKINDS where ID = 2").Rows.at(0).at(0), Variant("a" + nul + "b"));
}

TEST_F(SqliteConnection, ExecuteReportsAffectedRows)
{
    EXPECT_EQ(db.Execute("insert into ALLKINDS (ID) values (1)"), 1);
    EXPECT_EQ(db.Execute("insert into ALLKINDS (ID) values (2)"), 1);
    EXPECT_EQ(db.Execute("update ALLKINDS set I = 1"), 2);
    // A condition that matches no row is reported as 0, not as an error.
    EXPECT_EQ(db.Execute("update ALLKINDS set I = 1 where ID = :ID", {{"ID", Variant(99), ftInteger}}), 0);
    EXPECT_EQ(db.Execute("create table OTHER (A integer)"), 0); // not the previous statement's count
    EXPECT_EQ(db.Execute("delete from ALLKINDS"), 2);
}

TEST_F(SqliteConnection, ExpressionColumnsAreTypedByTheirValues)
{
    // One row is needed, because a computed column has no declared type and its type is taken from
    // the value found.
    db.Execute("insert into ALLKINDS (ID, S) values (1, 'x')");
    const TSqlResult r = db.Query("select count(*) as N, 'a' || S as T, 1.5 * 2 as F, null as Z from ALLKINDS");
    ASSERT_EQ(r.Columns.size(), 4u);
    EXPECT_EQ(r.Columns[0].Name, "N");
    // An integer expression counts as 64 bits, unlike the columns declared integer. 1.5 * 2 stays
    // a float although its value is whole.
    EXPECT_EQ(r.Columns[0].DataType, ftLargeint);
    EXPECT_EQ(r.Columns[1].DataType, ftString);
    EXPECT_EQ(r.Columns[2].DataType, ftFloat);
    EXPECT_EQ(r.Rows[0][0].AsInteger(), 1);
    EXPECT_EQ(r.Rows[0][1], Variant("ax"));
    EXPECT_TRUE(r.Rows[0][3].IsNull());
}

TEST_F(SqliteConnection, TransactionsCommitAndRollBack)
{
    EXPECT_FALSE(db.InTransaction());
    db.StartTransaction();
    EXPECT_TRUE(db.InTransaction());
    // Transactions do not nest. The refused call leaves the first one open, as the insert and
    // rollback after it rely on.
    EXPECT_THROW(db.StartTransaction(), ESqlError);
    db.Execute("insert into ALLKINDS (ID) values (1)");
    db.Rollback();
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(db.Query("select count(*) from ALLKINDS").Rows[0][0].AsInteger(), 0);

    db.StartTransaction();
    db.Execute("insert into ALLKINDS (ID) values (2)");
    db.Commit();
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(db.Query("select count(*) from ALLKINDS").Rows[0][0].AsInteger(), 1);
    db.Commit(); // nothing open: nothing happens
    db.Rollback();
}

// Row 2 is undone with SP1, while row 3 survives because SP2 is released and not rolled back. Rows
// 1 and 3 remain after the commit, hence the count of 2.
TEST_F(SqliteConnection, SavepointsUndoTheirPartAndKeepTheTransaction)
{
    db.StartTransaction();
    db.Execute("insert into ALLKINDS (ID) values (1)");
    db.Savepoint("SP1");
    db.Execute("insert into ALLKINDS (ID) values (2)");
    db.RollbackToSavepoint("SP1");
    EXPECT_TRUE(db.InTransaction());
    db.Savepoint("SP2");
    db.Execute("insert into ALLKINDS (ID) values (3)");
    db.ReleaseSavepoint("SP2");
    db.Commit();
    EXPECT_EQ(db.Query("select count(*) from ALLKINDS").Rows[0][0].AsInteger(), 2);
    // without a transaction a savepoint would open one behind the connection's back
    EXPECT_THROW(db.Savepoint("SP3"), ESqlError);
    EXPECT_FALSE(db.InTransaction());
}

TEST(SqliteConnectionLife, TheLockTimeoutIsTheBusyTimeout)
{
    // Seconds become milliseconds: 2 gives 2000. SQLite does not wait at all for zero or less, so
    // "no limit" (-1) cannot be passed on and becomes the largest 32-bit value, nearly 25 days.
    for (const auto& [seconds, ms] : {std::pair{kDefaultLockTimeout, 30000}, std::pair{0, 0}, std::pair{2, 2000},
                                      std::pair{-1, INT32_MAX}}) {
        TSqlConnectionSettings s = MemorySettings();
        s.LockTimeout = seconds;
        TQtSqlConnection db(s);
        db.Open();
        EXPECT_EQ(db.Query("pragma busy_timeout").Rows.at(0).at(0).AsInteger(), ms) << seconds;
    }
}

TEST_F(SqliteConnection, ErrorsAreClassified)
{
    db.Execute("insert into ALLKINDS (ID) values (1)");
    try {
        db.Execute("insert into ALLKINDS (ID) values (:ID)", {{"ID", Variant(1), ftInteger}});
        FAIL() << "no error";
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.Kind(), TSqlErrorKind::KeyViolation);
        // SQLite's extended code for a primary key; the general constraint code would be 19 and
        // would not tell the constraints apart.
        EXPECT_EQ(e.NativeCode(), "1555");
        EXPECT_TRUE(e.Message().contains("UNIQUE constraint failed"));
    }
    try {
        db.Query("selec 1");
        FAIL() << "no error";
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.Kind(), TSqlErrorKind::Other);
    }
    db.Execute("create table NN (A integer not null)");
    try {
        db.Execute("insert into NN (A) values (:A)", {{"A", Variant::Null(), ftInteger}});
        FAIL() << "no error";
    } catch (const ESqlError& e) {
        // A NOT NULL violation is a broken constraint too, but only duplicates count as
        // KeyViolation.
        EXPECT_EQ(e.Kind(), TSqlErrorKind::Other);
    }
}

TEST_F(SqliteConnection, CatalogueHelpers)
{
    // The key order (C, A) differs from the column order (A, B, C), so a helper that returned key
    // columns in table order would be caught.
    db.Execute("create table DETAIL (A integer, B varchar(3) not null, C integer, primary key (C, A))");
    db.Execute("create table aux (X integer primary key autoincrement)"); // brings sqlite_sequence along
    // The names are sorted without regard to case; a plain byte order would put aux last. SQLite's
    // own sqlite_sequence is left out.
    EXPECT_EQ(db.TableNames(), (QStringList{"ALLKINDS", "aux", "DETAIL"}));
    EXPECT_EQ(db.PrimaryKey("DETAIL"), (QStringList{"C", "A"}));
    EXPECT_EQ(db.PrimaryKey("ALLKINDS"), QStringList{"ID"});
    const auto cols = db.TableColumns("DETAIL");
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[1].Name, "B");
    EXPECT_EQ(cols[1].DataType, ftString);
    EXPECT_EQ(cols[1].Size, 3);
    EXPECT_TRUE(cols[1].Required);
    // Text that is not a plain table name is refused, and the count after it shows that DETAIL
    // still exists.
    EXPECT_THROW(db.TableColumns("DETAIL; drop table DETAIL"), ESqlError);
    EXPECT_EQ(db.TableNames().size(), 3);
}

// Runs the SQLite dialect's texts on a real database, which proves that they are valid SQL and not
// just the expected strings.
TEST_F(SqliteConnection, DialectCatalogueQueriesRunHere)
{
    const TSqlDialect& d = db.Dialect();
    db.Execute("create table DETAIL (A integer, B varchar(3), primary key (B, A))");
    db.Execute("create index IDX_DETAIL_A on DETAIL (A)");
    // The table and column queries answer by the number of rows, and they match names in any
    // letter case.
    EXPECT_EQ(db.Query(d.TableExistsQuery("detail")).Rows.size(), 1u);
    EXPECT_EQ(db.Query(d.TableExistsQuery("NOPE")).Rows.size(), 0u);
    EXPECT_EQ(db.Query(d.ColumnExistsQuery("DETAIL", "b")).Rows.size(), 1u);
    EXPECT_EQ(db.Query(d.ColumnExistsQuery("DETAIL", "Z")).Rows.size(), 0u);
    QStringList names;
    for (const auto& row : db.Query(d.TableNamesQuery()).Rows)
        names << row[0].AsString();
    EXPECT_EQ(names, (QStringList{"ALLKINDS", "DETAIL"}));
    names.clear();
    for (const auto& row : db.Query(d.ColumnNamesQuery("DETAIL")).Rows)
        names << row[0].AsString();
    EXPECT_EQ(names, (QStringList{"A", "B"}));
    // Here the answer is a number in the first cell, and it counts key columns: (B, A) gives 2.
    // Callers should test for more than zero, not for one.
    EXPECT_EQ(db.Query(d.PrimaryKeyExistsQuery("DETAIL")).Rows[0][0].AsInteger(), 2);
    EXPECT_EQ(db.Query(d.IndexExistsQuery("DETAIL", "idx_detail_a")).Rows[0][0].AsInteger(), 1);
    EXPECT_EQ(db.Query(d.IndexExistsQuery("DETAIL", "IDX_NONE")).Rows[0][0].AsInteger(), 0);
    db.Execute(d.DropIndex("DETAIL", "IDX_DETAIL_A"));
    db.Execute("insert into DETAIL values (1, 'x')");
    // The operator brings no blanks of its own, so the text around it supplies them; the value is
    // 'a' joined with 'x'.
    EXPECT_EQ(db.Query("select 'a' " + d.ConcatOperator() + " B from DETAIL" + d.LimitClause(1)).Rows[0][0], Variant("ax"));
    const TDateTime when = EncodeDateTime(2020, 5, 6, 7, 8, 9, 10);
    db.Execute("insert into ALLKINDS (ID, TS, D) values (1, :TS, :D)",
               {{"TS", Variant::FromDateTime(when), ftDateTime}, {"D", Variant::FromDateTime(DateOf(when)), ftDate}});
    // SQLite compares these dates as text, so the literals must be written exactly as the bound
    // values were stored, down to the milliseconds.
    EXPECT_EQ(db.Query("select ID from ALLKINDS where TS = " + d.DateTimeLiteral(when) + " and D = " + d.DateLiteral(when)).Rows.size(), 1u);
    const TSqlResult now = db.Query("select " + d.CurrentTimestamp() + " as NOW_TS");
    // An ISO text without a zone is read as local time, so a UTC clock would be off by the
    // machine's offset. The 120 seconds leave room for a slow run.
    EXPECT_NEAR(QDateTime::fromString(now.Rows[0][0].AsString(), Qt::ISODateWithMs).toSecsSinceEpoch(),
                QDateTime::currentSecsSinceEpoch(), 120);
    // The value is bound as a string on purpose, so the blob found by typeof can only come from
    // the cast.
    db.Execute("insert into ALLKINDS (ID, BL) values (2, " + d.BlobCast(":V") + ")", {{"V", Variant("text"), ftString}});
    EXPECT_EQ(db.Query("select typeof(BL) from ALLKINDS where ID = 2").Rows[0][0], Variant("blob"));
    db.Execute(d.CreateSystemLogTable());
    EXPECT_EQ(db.Query(d.TableExistsQuery("TLOG_SISTEMA")).Rows.size(), 1u);
}

TEST(SqliteConnectionLife, OpenCloseAndSeparateConnections)
{
    TQtSqlConnection a(MemorySettings());
    TQtSqlConnection b(MemorySettings());
    EXPECT_FALSE(a.Connected());
    // Using a closed connection raises an error; it is not opened on demand.
    EXPECT_THROW(a.Query("select 1"), ESqlError);
    a.Open();
    b.Open();
    EXPECT_TRUE(a.Connected());
    // Qt keeps its connections in a process-wide list by name, and adding a name again replaces
    // the earlier one, so each open connection needs its own.
    EXPECT_NE(a.ConnectionName(), b.ConnectionName());
    a.Execute("create table T (A integer)");
    EXPECT_EQ(a.TableNames(), QStringList{"T"});
    EXPECT_TRUE(b.TableNames().isEmpty());
    // Settings cannot be replaced while the connection is open.
    EXPECT_THROW(a.SetSettings(MemorySettings()), ESqlError);
    a.StartTransaction();
    a.Close(); // rolls back what was open
    EXPECT_FALSE(a.Connected());
    EXPECT_FALSE(a.InTransaction());
    EXPECT_TRUE(a.ConnectionName().isEmpty());
    // The same object can be opened again after Close.
    a.Open();
    EXPECT_TRUE(a.TableNames().isEmpty()); // a new in-memory database
}

TEST(SqliteConnectionLife, FileDatabaseAndOpenFailure)
{
    // Declared first and so destroyed last: the folder is removed only after the connections to
    // files in it are gone.
    QTemporaryDir dir;
    TSqlConnectionSettings s = MemorySettings();
    s.Database = dir.filePath("x.db");
    {
        // The inner scope destroys the connection before the file is opened again. No transaction
        // was started, so both statements are already permanent.
        TQtSqlConnection c(s);
        c.Open();
        c.Execute("create table T (A integer)");
        c.Execute("insert into T values (1)");
    }
    TQtSqlConnection again(s);
    again.Open();
    EXPECT_EQ(again.Query("select A from T").Rows.at(0).at(0), Variant(1));

    // SQLite creates a missing file but not a missing folder, which makes this path fail at Open.
    s.Database = dir.filePath("missing/folder/x.db");
    TQtSqlConnection bad(s);
    EXPECT_THROW(bad.Open(), ESqlError);
    // A failed Open must leave the object closed, not half connected.
    EXPECT_FALSE(bad.Connected());
}

} // namespace

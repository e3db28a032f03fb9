// The Qt Sql connection against an embedded Firebird database.
#include "platform/sql/SqlDialect.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Runs the connection class against a real Firebird database and checks values, metadata, row
// counts, transactions, error kinds, catalogue queries and lock timeouts. The fixture opens a
// connection and creates this schema before each of its tests, which then work through that
// connection. Tests about visibility or locks open a second attachment to the same database. The
// lock timeout suite makes its own database and connections, because the setting has to be in
// place before a connection opens.
const char* kSchema = R"sql(
-- every kind of column the framework uses
create table ALLKINDS (
  ID integer not null primary key,
  S varchar(20),
  W varchar(10) character set WIN1252 collate PXW_INTL850,
  C char(5),
  M blob sub_type 1,
  I integer,
  SM smallint,
  B bigint,
  F double precision,
  N numeric(15,2),
  N4 numeric(4,1),
  BO boolean,
  D date,
  TM time,
  TS timestamp,
  BL blob sub_type 0 segment size 80
);
create table DETAIL (A integer not null, B varchar(3) not null, C integer not null, constraint PK_DETAIL primary key (C, A));
create unique index UQ_DETAIL_B on DETAIL (B);
create table CHILD (ID integer not null primary key, ALL_ID integer references ALLKINDS (ID), V varchar(5) not null);
create generator G_TEST;
)sql";

class FirebirdConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp and keeps the test body from running, so a missing
        // database shows as one clear error and db stays null.
        ASSERT_TRUE(fdb.IsValid()) << fdb.Error().toStdString();
        db = fdb.Connect();
        testsupport::RunSqlScript(*db, QString::fromUtf8(kSchema));
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when no connection was made.
        if (db)
            db->Close();
    }

    const TSqlColumn& Column(const std::vector<TSqlColumn>& cols, const char* name)
    {
        for (const auto& c : cols)
            if (c.Name == QLatin1String(name))
                return c;
        // The function returns a reference, so a missing column needs an object that outlives the
        // call. The failure is recorded without stopping the test, and the caller goes on with an
        // empty column.
        static TSqlColumn none;
        ADD_FAILURE() << "no column " << name;
        return none;
    }

    int Count(const QString& sql)
    {
        // The access through at() throws when the query gives no row or no column, which fails the
        // test instead of reading past the end.
        return db->Query(sql).Rows.at(0).at(0).AsInteger();
    }

    // Declared before the connection, so the connection is destroyed first and the database object
    // is still there while it closes.
    testsupport::FirebirdTestDatabase fdb;
    std::unique_ptr<TQtSqlConnection> db;
};

TEST_F(FirebirdConnection, EveryValueKindRoundTripsWithItsMetadata)
{
    const QString unicode = QString::fromUtf8("çãé€ 日本 😀 'q'");
    // Column W is stored in WIN1252, so this text keeps to characters that set has; the Japanese
    // letters and the emoji of the other text have no code in it.
    const QString latin = QString::fromUtf8("Ação é€");
    // The length is given because the first byte is zero; without it the text would end there and
    // the array would be empty.
    const QByteArray bytes("\x00\x01\xff\x7f", 4);
    const TDateTime date = EncodeDate(2024, 2, 29);
    const TDateTime time = EncodeTime(13, 14, 15, 123);
    // This is day zero of the TDateTime count, so the value is a bare fraction just below 1, with
    // no whole days to tell it from a time.
    const TDateTime stamp = EncodeDateTime(1899, 12, 30, 23, 59, 58, 456);
    // The entries follow the order of the columns in the table, so row[i] below is the value bound
    // by params[i]. The integers include the lowest 32-bit value, and B needs more than 32 bits.
    const TSqlParams params = {
        {"ID", Variant(1), ftInteger},       {"S", Variant(unicode), ftString},    {"W", Variant(latin), ftString},
        {"C", Variant("ab"), ftFixedChar},   {"M", Variant(unicode), ftMemo},      {"I", Variant(-2147483647 - 1), ftInteger},
        {"SM", Variant(-7), ftSmallint},     {"B", Variant(qint64(-9000000000LL)), ftLargeint},
        {"F", Variant(1.25e-3), ftFloat},    {"N", Variant(12345678901.23), ftBCD}, {"N4", Variant(-12.3), ftBCD},
        {"BO", Variant(true), ftBoolean},    {"D", Variant::FromDateTime(date), ftDate},
        {"TM", Variant::FromDateTime(time), ftTime}, {"TS", Variant::FromDateTime(stamp), ftDateTime},
        {"BL", Variant(bytes), ftBlob},
    };
    EXPECT_EQ(db->Execute("insert into ALLKINDS values (:ID, :S, :W, :C, :M, :I, :SM, :B, :F, :N, :N4, :BO, :D, :TM, :TS, :BL)", params), 1);

    const TSqlResult r = db->Query("select * from ALLKINDS where ID = :ID", {{"ID", Variant(1), ftInteger}});
    ASSERT_EQ(r.Rows.size(), 1u);
    const auto& row = r.Rows[0];
    // Stops the test when the row is shorter than expected, before the fixed indexes below could
    // reach past its end.
    ASSERT_EQ(row.size(), params.size());
    EXPECT_EQ(row[1], Variant(unicode));
    EXPECT_EQ(row[2], Variant(latin));
    EXPECT_EQ(row[3], Variant("ab")); // fixed width comes back without its padding
    EXPECT_EQ(row[4], Variant(unicode));
    EXPECT_EQ(row[5], Variant(-2147483647 - 1));
    EXPECT_EQ(row[6], Variant(-7));
    EXPECT_EQ(row[7].Kind(), VariantKind::Int64);
    EXPECT_EQ(row[7].AsInt64(), -9000000000LL);
    EXPECT_DOUBLE_EQ(row[8].AsDouble(), 1.25e-3);
    EXPECT_DOUBLE_EQ(row[9].AsDouble(), 12345678901.23);
    EXPECT_DOUBLE_EQ(row[10].AsDouble(), -12.3);
    EXPECT_EQ(row[11], Variant(true));
    EXPECT_DOUBLE_EQ(row[12].AsDateTime(), date);
    // The tolerance is in days: 1e-9 of a day is about 0.09 milliseconds, so a value that is off
    // by a single millisecond still fails.
    EXPECT_NEAR(row[13].AsDateTime(), time, 1e-9);
    EXPECT_NEAR(row[14].AsDateTime(), stamp, 1e-9);
    EXPECT_EQ(row[15], Variant(bytes));

    struct Meta
    {
        const char* name;
        TFieldType type;
        int size, precision, scale;
    };
    // Size is filled for the text columns with a declared length, precision and scale for the
    // numeric ones. For S the size is 20, the declared characters and not the bytes they may take;
    // N has precision 15 and scale 2.
    const Meta metas[] = {
        {"ID", ftInteger, 0, 0, 0},  {"S", ftString, 20, 0, 0},   {"W", ftString, 10, 0, 0},   {"C", ftFixedChar, 5, 0, 0},
        {"M", ftMemo, 0, 0, 0},      {"I", ftInteger, 0, 0, 0},   {"SM", ftSmallint, 0, 0, 0}, {"B", ftLargeint, 0, 0, 0},
        {"F", ftFloat, 0, 0, 0},     {"N", ftBCD, 0, 15, 2},      {"N4", ftBCD, 0, 4, 1},      {"BO", ftBoolean, 0, 0, 0},
        {"D", ftDate, 0, 0, 0},      {"TM", ftTime, 0, 0, 0},     {"TS", ftDateTime, 0, 0, 0}, {"BL", ftBlob, 0, 0, 0},
    };
    // Two passes over the same expectations: first the columns that came with the query result,
    // then, for the null pointer, those read from the catalogue. Both sources must describe a
    // column alike.
    for (const std::vector<TSqlColumn>* cols : std::initializer_list<const std::vector<TSqlColumn>*>{&r.Columns, nullptr}) {
        const std::vector<TSqlColumn> table = db->TableColumns("ALLKINDS");
        const std::vector<TSqlColumn>& use = cols ? *cols : table;
        ASSERT_EQ(use.size(), std::size(metas));
        for (const Meta& m : metas) {
            const TSqlColumn& c = Column(use, m.name);
            EXPECT_EQ(c.DataType, m.type) << m.name;
            EXPECT_EQ(c.Size, m.size) << m.name;
            EXPECT_EQ(c.Precision, m.precision) << m.name;
            EXPECT_EQ(c.Scale, m.scale) << m.name;
            // ID is the one column of the table declared not null, so it alone may be reported as
            // required.
            EXPECT_EQ(c.Required, QLatin1String(m.name) == QLatin1String("ID")) << m.name;
        }
    }
}

TEST_F(FirebirdConnection, NullsBindWithOrWithoutTypeHints)
{
    TSqlParams params = {{"ID", Variant(2), ftInteger}};
    const char* names[] = {"S", "W", "C", "M", "I", "SM", "B", "F", "N", "N4", "BO", "D", "TM", "TS", "BL"};
    // The first insert gives each null no type at all, so the statement has to accept it for all
    // 15 kinds of column.
    for (const char* name : names)
        params.push_back({name, Variant::Null(), ftUnknown});
    db->Execute("insert into ALLKINDS values (:ID, :S, :W, :C, :M, :I, :SM, :B, :F, :N, :N4, :BO, :D, :TM, :TS, :BL)", params);
    // The second insert labels the nulls as text even where the column is a number, a date or a
    // Boolean. A null has to bind whatever the hint says.
    for (size_t i = 1; i < params.size(); ++i)
        params[i].DataType = ftString;
    params[0].Value = Variant(3);
    // Index 4 is M and index 15 is BL, as ID sits at index 0; these two get the hints for memo and
    // blob.
    params[4].DataType = ftMemo;
    params[15].DataType = ftBlob;
    db->Execute("insert into ALLKINDS values (:ID, :S, :W, :C, :M, :I, :SM, :B, :F, :N, :N4, :BO, :D, :TM, :TS, :BL)", params);
    // An empty text is not a null. This row must come back with an empty S and must stay out of
    // the count of nulls, which remains 2.
    db->Execute("insert into ALLKINDS (ID, S, BL) values (4, :S, :BL)", {{"S", Variant(""), ftString}, {"BL", Variant(QByteArray()), ftBlob}});

    const TSqlResult r = db->Query("select * from ALLKINDS order by ID");
    ASSERT_EQ(r.Rows.size(), 3u);
    // Rows 0 and 1 are the records with ID 2 and 3, one for each way of hinting; column 0 is
    // skipped because the key is never null.
    for (int row = 0; row < 2; ++row)
        for (size_t i = 1; i < r.Columns.size(); ++i)
            EXPECT_TRUE(r.Rows[row][i].IsNull()) << row << " " << r.Columns[i].Name.toStdString();
    EXPECT_EQ(r.Rows[2][1], Variant(""));
    EXPECT_EQ(Count("select count(*) from ALLKINDS where S is null"), 2);
}

TEST_F(FirebirdConnection, ExecuteCountsRowsAndDdlAnswersUnknown)
{
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(db->Execute("insert into ALLKINDS (ID, I) values (:ID, :ID)", {{"ID", Variant(id), ftInteger}}), 1);
    EXPECT_EQ(db->Execute("update ALLKINDS set S = 'x' where I >= :I", {{"I", Variant(2), ftInteger}}), 2);
    EXPECT_EQ(db->Execute("/* leading comment */ update ALLKINDS set S = 'y' where I > 100"), 0);
    EXPECT_EQ(db->Execute("delete from ALLKINDS where ID = 1"), 1);
    // placeholder characters inside comments are no parameters
    EXPECT_EQ(db->Execute("update ALLKINDS set S = :S /* :X ? */ where ID = :ID -- why? :Y", {{"S", Variant("c"), ftString}, {"ID", Variant(2), ftInteger}}), 1);
    EXPECT_EQ(db->Query("select ID from ALLKINDS where S = :S -- ? :Z", {{"S", Variant("c"), ftString}}).Rows.size(), 1u);
    // The answer -1 means that there is no row count. It must differ from 0, which an update gives
    // when it ran and matched nothing; a select passed to Execute also answers -1.
    EXPECT_EQ(db->Execute("create table T2 (A integer)"), -1);
    EXPECT_EQ(db->Execute("select count(*) from ALLKINDS"), -1);
}

TEST_F(FirebirdConnection, TransactionsAreVisibleOnlyAfterCommit)
{
    auto other = fdb.Connect(); // a second attachment in the same process
    EXPECT_FALSE(db->InTransaction());
    db->StartTransaction();
    EXPECT_TRUE(db->InTransaction());
    // A second start is refused and leaves the first transaction open, so the insert below still
    // belongs to it and the rollback undoes it.
    EXPECT_THROW(db->StartTransaction(), ESqlError);
    db->Execute("insert into ALLKINDS (ID) values (1)");
    EXPECT_EQ(Count("select count(*) from ALLKINDS"), 1); // its own transaction sees it
    EXPECT_EQ(other->Query("select count(*) from ALLKINDS").Rows[0][0].AsInteger(), 0);
    db->Rollback();
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Count("select count(*) from ALLKINDS"), 0);

    db->StartTransaction();
    db->Execute("insert into ALLKINDS (ID) values (2)");
    db->Execute("insert into ALLKINDS (ID) values (3)");
    db->Commit();
    EXPECT_FALSE(db->InTransaction());
    // Both rows become visible together: the other attachment saw none before the commit and sees
    // two after it.
    EXPECT_EQ(other->Query("select count(*) from ALLKINDS").Rows[0][0].AsInteger(), 2);
    // outside a transaction every statement stands on its own
    db->Execute("insert into ALLKINDS (ID) values (4)");
    EXPECT_EQ(other->Query("select count(*) from ALLKINDS").Rows[0][0].AsInteger(), 3);
    other->Close();
}

TEST_F(FirebirdConnection, RepeatedWritesStayCorrectAcrossTransactionsErrorsAndDdl)
{
    const QString insert = "insert into ALLKINDS (ID, S) values (:ID, :S)";
    // The statement text is the same on each call and only the values change, so a statement kept
    // from an earlier call is put to use again after errors, commits and rollbacks.
    const auto run = [&](int id) { return db->Execute(insert, {{"ID", Variant(id), ftInteger}, {"S", Variant(QString::number(id)), ftString}}); };
    EXPECT_EQ(run(1), 1);
    EXPECT_EQ(run(2), 1);
    EXPECT_THROW(run(2), ESqlError);
    // The failed duplicate must not spoil the statement for the next call with the same text.
    EXPECT_EQ(run(3), 1);

    // the same text inside a transaction runs in that transaction
    db->StartTransaction();
    EXPECT_EQ(run(4), 1);
    db->Rollback();
    db->StartTransaction();
    EXPECT_EQ(run(5), 1);
    db->Commit();
    EXPECT_EQ(run(6), 1);
    QStringList ids;
    for (const auto& row : db->Query("select S from ALLKINDS order by ID").Rows)
        ids << row[0].AsString();
    // 4 is missing because its transaction was rolled back, and 2 appears once because its second
    // insert failed.
    EXPECT_EQ(ids, (QStringList{"1", "2", "3", "5", "6"}));

    // a table written through a kept statement can still be dropped
    db->Execute("create table SCRATCH (A integer)");
    db->Execute("insert into SCRATCH values (:A)", {{"A", Variant(1), ftInteger}});
    db->Execute("drop table SCRATCH");
    // Firebird does not drop a table that is still in use, so a statement held open on it would
    // make the drop fail.
    EXPECT_FALSE(db->TableNames().contains("SCRATCH"));
}

TEST_F(FirebirdConnection, ErrorsAreClassified)
{
    db->Execute("insert into ALLKINDS (ID) values (1)");
    db->Execute("insert into DETAIL values (1, 'a', 1)");
    struct Case
    {
        const char* sql;
        TSqlErrorKind kind;
        const char* text;
    };
    // Only a repeated primary or unique key counts as a key violation; a missing parent row, a
    // null in a required column and bad SQL are all Other. In the second row the primary key (2,
    // 2) is new but B repeats 'a', so the message must name the unique index.
    const Case cases[] = {
        {"insert into ALLKINDS (ID) values (1)", TSqlErrorKind::KeyViolation, "PRIMARY or UNIQUE KEY"},
        {"insert into DETAIL values (2, 'a', 2)", TSqlErrorKind::KeyViolation, "UQ_DETAIL_B"},
        {"insert into CHILD values (1, 99, 'x')", TSqlErrorKind::Other, "FOREIGN KEY"},
        {"insert into CHILD (ID, V) values (1, null)", TSqlErrorKind::Other, "V"},
        {"selec 1 from rdb$database", TSqlErrorKind::Other, "Token unknown"},
        {"select * from NO_SUCH_TABLE", TSqlErrorKind::Other, "NO_SUCH_TABLE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            db->Execute(c.sql);
            ADD_FAILURE() << "no error";
        } catch (const ESqlError& e) {
            EXPECT_EQ(e.Kind(), c.kind);
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.text))) << e.Message().toStdString();
            // The text differs from case to case, but each error must also carry a code from the
            // database.
            EXPECT_FALSE(e.NativeCode().isEmpty());
        }
    }
    // the same through a bound parameter, inside a transaction that stays usable
    db->StartTransaction();
    try {
        db->Execute("insert into ALLKINDS (ID) values (:ID)", {{"ID", Variant(1), ftInteger}});
        ADD_FAILURE() << "no error";
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.Kind(), TSqlErrorKind::KeyViolation);
        EXPECT_EQ(e.NativeCode(), "-803");
    }
    // The error undoes the failed statement alone. The transaction goes on, takes the row with ID
    // 2 and commits it, which makes two rows with the one from the start.
    EXPECT_TRUE(db->InTransaction());
    db->Execute("insert into ALLKINDS (ID) values (2)");
    db->Commit();
    EXPECT_EQ(Count("select count(*) from ALLKINDS"), 2);
}

TEST_F(FirebirdConnection, OpenFailureAndPasswordNotInMessage)
{
    TSqlConnectionSettings s = fdb.Settings();
    // No database exists at this path, so opening has to fail.
    s.Database = fdb.Folder() + "/missing.fdb";
    s.Password = "S3cret-Pw";
    // Building the connection does not connect yet, which is why it can stand outside the try
    // block; the error comes from Open.
    TQtSqlConnection bad(s);
    try {
        bad.Open();
        FAIL() << "no error";
    } catch (const ESqlError& e) {
        EXPECT_FALSE(e.Message().contains("S3cret-Pw"));
        EXPECT_TRUE(e.Message().startsWith("Cannot connect to the database: "));
    }
    EXPECT_FALSE(bad.Connected());
}

TEST_F(FirebirdConnection, CatalogueHelpers)
{
    EXPECT_EQ(db->TableNames(), (QStringList{"ALLKINDS", "CHILD", "DETAIL"}));
    // The key columns come in the order of the constraint, C before A, and not in the order of the
    // table, where A is first.
    EXPECT_EQ(db->PrimaryKey("DETAIL"), (QStringList{"C", "A"}));
    // The name is matched without regard to case, though the catalogue stores it in capitals.
    EXPECT_EQ(db->PrimaryKey("detail"), (QStringList{"C", "A"}));
    EXPECT_EQ(db->PrimaryKey("ALLKINDS"), QStringList{"ID"});
    const auto cols = db->TableColumns("DETAIL");
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[1].Name, "B");
    EXPECT_EQ(cols[1].Size, 3);
    EXPECT_TRUE(cols[1].Required);
    // A table name with further SQL behind it is refused with an error and gives no columns.
    EXPECT_THROW(db->TableColumns("DETAIL where 1=1 --"), ESqlError);
}

TEST_F(FirebirdConnection, DialectTextsWorkOnFirebird)
{
    const TSqlDialect& d = db->Dialect();
    ASSERT_TRUE(d.IsFirebird());
    // Runs a query and gives its first column as texts, so that answers can be compared as plain
    // lists.
    auto column = [&](const QString& sql) {
        QStringList out;
        for (const auto& row : db->Query(sql).Rows)
            out << row.at(0).AsString();
        return out;
    };
    // The answer is the name as the catalogue stores it, in capitals, whatever the case of the
    // question.
    EXPECT_EQ(column(d.TableExistsQuery("detail")), QStringList{"DETAIL"});
    EXPECT_TRUE(column(d.TableExistsQuery("NOPE")).isEmpty());
    EXPECT_EQ(column(d.ColumnExistsQuery("Detail", "b")), QStringList{"B"});
    EXPECT_TRUE(column(d.ColumnExistsQuery("DETAIL", "Z")).isEmpty());
    EXPECT_EQ(column(d.TableNamesQuery()), (QStringList{"ALLKINDS", "CHILD", "DETAIL"}));
    EXPECT_EQ(column(d.ColumnNamesQuery("DETAIL")), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(column(d.PrimaryKeyColumnsQuery("DETAIL")), (QStringList{"C", "A"}));
    EXPECT_EQ(Count(d.PrimaryKeyExistsQuery("detail")), 1);
    EXPECT_EQ(Count(d.PrimaryKeyExistsQuery("ALLKINDS")), 0); // its key is not named PK_ALLKINDS
    EXPECT_EQ(Count(d.IndexExistsQuery("DETAIL", "uq_detail_b")), 1);
    EXPECT_EQ(Count(d.IndexExistsQuery("DETAIL", "NOPE")), 0);

    // The drop texts are run for real and then checked with the queries tested above, so a
    // statement that runs without effect would still fail.
    db->Execute(d.DropIndex("DETAIL", "UQ_DETAIL_B"));
    EXPECT_EQ(Count(d.IndexExistsQuery("DETAIL", "UQ_DETAIL_B")), 0);
    db->Execute(d.DropColumn("ALLKINDS", "N4"));
    EXPECT_TRUE(column(d.ColumnExistsQuery("ALLKINDS", "N4")).isEmpty());

    // The stamp has milliseconds, so the search below finds its row only if the literal keeps
    // them; D gets the date part alone.
    const TDateTime when = EncodeDateTime(2020, 5, 6, 7, 8, 9, 10);
    db->Execute("insert into ALLKINDS (ID, S, TS, D) values (1, 'x', :TS, :D)",
                {{"TS", Variant::FromDateTime(when), ftDateTime}, {"D", Variant::FromDateTime(DateOf(when)), ftDate}});
    db->Execute("insert into ALLKINDS (ID, S) values (2, 'y')");
    // The limit is asked for through both helpers, one at the head and one at the end of the
    // query. Two records exist, and only the first may come back, joined as "ax".
    EXPECT_EQ(db->Query("select" + d.SelectFirst(1) + "'a' " + d.ConcatOperator() + " S from ALLKINDS order by ID" + d.LimitClause(1)).Rows,
              (std::vector<std::vector<Variant>>{{Variant("ax")}}));
    EXPECT_EQ(Count("select count(*) from ALLKINDS" + d.NoLockHint() + " where TS = " + d.DateTimeLiteral(when) + " and D = " +
                    d.DateLiteral(when)),
              1);
    const TSqlResult now = db->Query("select " + d.CurrentTimestamp() + " from rdb$database");
    // The clock of the database and that of the test may differ by up to 120 seconds, written here
    // as a fraction of a day.
    EXPECT_NEAR(now.Rows[0][0].AsDateTime(), Now(), 120.0 / SecsPerDay);
    // The generator is new in this schema, so its first value is 1; the same query run again must
    // move on to 2.
    EXPECT_EQ(db->Query(d.NextSequenceValue("G_TEST")).Rows[0][0].AsInteger(), 1);
    EXPECT_EQ(db->Query(d.NextSequenceValue("G_TEST")).Rows[0][0].AsInteger(), 2);
    db->Execute("update ALLKINDS set BL = " + d.BlobCast(":V") + " where ID = 2", {{"V", Variant(QString::fromUtf8("ç")), ftString}});
    // The text put into the blob comes back as raw bytes, here the two bytes of the letter in
    // UTF-8.
    EXPECT_EQ(db->Query("select BL from ALLKINDS where ID = 2").Rows[0][0], Variant(QString::fromUtf8("ç").toUtf8()));
    db->Execute(d.CreateSystemLogTable());
    EXPECT_EQ(column(d.TableExistsQuery("TLOG_SISTEMA")), QStringList{"TLOG_SISTEMA"});
    EXPECT_TRUE(d.SessionStatements().isEmpty());
}

TEST_F(FirebirdConnection, ScriptsWithTriggerBodiesAndCommits)
{
    // While the terminator is ^, a semicolon belongs to the trigger body, and the body runs up to
    // "end^". The values inserted at the end hold a semicolon and comment signs within quotes,
    // where they must count as plain text.
    const QString script = QString::fromUtf8(R"sql(
create table NUMBERED (ID integer not null primary key, NOTE varchar(40));
create generator G_NUMBERED;
set term ^ ;
create trigger NUMBERED_BI for NUMBERED before insert as
  declare variable next_id integer;
begin
  -- a ";" inside the body must not end the statement
  next_id = gen_id(G_NUMBERED, 1);
  if (new.ID is null) then new.ID = :next_id;
end^
set term ; ^
commit;
insert into NUMBERED (NOTE) values ('a;b');
insert into NUMBERED (NOTE) values ('/* not a comment */');
)sql");
    testsupport::RunSqlScript(*db, script);
    const TSqlResult r = db->Query("select ID, NOTE from NUMBERED order by ID");
    ASSERT_EQ(r.Rows.size(), 2u);
    // The insert left ID out, so this 1 was set by the trigger from the generator, which shows
    // that the whole body was stored.
    EXPECT_EQ(r.Rows[0][0], Variant(1));
    EXPECT_EQ(r.Rows[0][1], Variant("a;b"));
    EXPECT_EQ(r.Rows[1][1], Variant("/* not a comment */"));
    try {
        testsupport::RunSqlScript(*db, "insert into NUMBERED (NOTE) values ('ok');\ninsert into NOWHERE values (1);");
        FAIL() << "no error";
    } catch (const ESqlError& e) {
        // The error names the statement that failed, so the culprit can be found in a long script;
        // the one before it was valid.
        EXPECT_TRUE(e.Message().contains("insert into NOWHERE values (1)"));
    }
}

TEST_F(FirebirdConnection, SavepointsUndoTheirPartAndKeepTheTransaction)
{
    db->StartTransaction();
    db->Execute("insert into ALLKINDS (ID) values (1)");
    db->Savepoint("SP1");
    db->Execute("update ALLKINDS set I = 5 where ID = 1");
    db->Execute("insert into ALLKINDS (ID) values (2)");
    db->RollbackToSavepoint("SP1");
    EXPECT_TRUE(db->InTransaction());
    EXPECT_EQ(Count("select count(*) from ALLKINDS where ID = 1 and I is null"), 1);
    EXPECT_EQ(Count("select count(*) from ALLKINDS"), 1);
    db->Savepoint("SP2");
    db->Execute("insert into ALLKINDS (ID) values (3)");
    db->ReleaseSavepoint("SP2");
    db->Commit();
    // The rows are 1 and 3. Releasing a savepoint keeps the work done since it was set, and the
    // commit makes it lasting.
    EXPECT_EQ(Count("select count(*) from ALLKINDS"), 2);

    EXPECT_THROW(db->Savepoint("SP3"), ESqlError); // no transaction
    db->StartTransaction();
    // A savepoint name with further SQL in it is refused, and the count at the end shows that the
    // table is still there.
    EXPECT_THROW(db->Savepoint("SP; drop table ALLKINDS"), ESqlError);
    EXPECT_THROW(db->RollbackToSavepoint("NEVER_MADE"), ESqlError);
    db->Rollback();
    EXPECT_EQ(Count("select count(*) from ALLKINDS"), 2);
}

// The lock timeout each transaction of an attachment gets, as the engine reports it.
struct LockTimeoutCase
{
    const char* name;
    std::optional<int> setting; // nullopt: the default
    int reported;               // MON$LOCK_TIMEOUT: -1 waits without limit, 0 not at all
};

// Not built on the other fixture, because that one has already connected with the default settings
// when the test begins.
class FirebirdLockTimeout : public ::testing::TestWithParam<LockTimeoutCase>
{
};

TEST_P(FirebirdLockTimeout, EveryTransactionOfTheAttachmentGetsTheSetting)
{
    testsupport::FirebirdTestDatabase fdb;
    ASSERT_TRUE(fdb.IsValid()) << fdb.Error().toStdString();
    TSqlConnectionSettings s = fdb.Settings();
    if (GetParam().setting)
        s.LockTimeout = *GetParam().setting;
    TQtSqlConnection db(s);
    db.Open();
    // Asks the engine's monitoring table about the very transaction the query runs in, so the
    // answer is the timeout in force and not merely the one requested.
    const QString mine = "select MON$LOCK_TIMEOUT from MON$TRANSACTIONS where MON$TRANSACTION_ID = CURRENT_TRANSACTION";
    db.StartTransaction();
    EXPECT_EQ(db.Query(mine).Rows.at(0).at(0).AsInteger(), GetParam().reported) << "explicit transaction";
    db.Commit();
    // A statement outside an explicit transaction runs in one of its own, which must get the same
    // timeout.
    EXPECT_EQ(db.Query(mine).Rows.at(0).at(0).AsInteger(), GetParam().reported) << "statement on its own";
    db.Close();
    // the same handle number may come back for another attachment with other settings
    TQtSqlConnection plain(fdb.Settings());
    plain.Open();
    // The second connection uses unchanged settings and must report the default, so nothing of the
    // first connection's timeout may carry over.
    EXPECT_EQ(plain.Query(mine).Rows.at(0).at(0).AsInteger(), kDefaultLockTimeout);
}

const LockTimeoutCase kLockTimeouts[] = {
    {"Default", std::nullopt, 30},
    {"Short", 2, 2},
    {"NoWait", 0, 0},
    {"NoLimit", -1, -1},
};
INSTANTIATE_TEST_SUITE_P(Settings, FirebirdLockTimeout, ::testing::ValuesIn(kLockTimeouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirebirdConnection, ARowLockedElsewhereFailsTheStatementAfterTheTimeout)
{
    db->Execute("insert into ALLKINDS (ID, I) values (1, 0)");
    TSqlConnectionSettings s = fdb.Settings();
    // The wait needs a limit: the lock is held by this same thread, so without one the update
    // below would wait for a commit that can never come.
    s.LockTimeout = 1;
    TQtSqlConnection waiting(s);
    waiting.Open();
    db->StartTransaction();
    // The change stays uncommitted, which keeps the row locked against the other attachment.
    db->Execute("update ALLKINDS set I = 1 where ID = 1");
    waiting.StartTransaction();
    try {
        waiting.Execute("update ALLKINDS set I = 2 where ID = 1");
        FAIL() << "the lock held elsewhere was not reported";
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.Kind(), TSqlErrorKind::Other) << e.Message().toStdString();
    }
    EXPECT_TRUE(waiting.InTransaction()); // the failed statement leaves the transaction usable
    waiting.Rollback();
    db->Commit();
    // The value 1 comes from the transaction that held the lock; the rival's 2 was never stored.
    EXPECT_EQ(Count("select I from ALLKINDS where ID = 1"), 1);
    waiting.Close();
}

} // namespace

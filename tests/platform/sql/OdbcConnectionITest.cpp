// The Qt Sql connection through unixODBC and the SQLite ODBC driver.
#include "platform/sql/SqlDialect.h"
#include "tests/support/TestDatabase.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// One connection carries the whole run, and each step builds on the rows the earlier ones left:
// two inserts, a typed read, a rolled back delete, schema lookups, a refused insert. T has to hold
// exactly rows 1 and 2 from the first query on, so an extra insert changes the later counts.
TEST(OdbcConnection, ConnectsThroughADsnOfATemporaryOdbcIni)
{
    testsupport::OdbcTestDsn dsn;
    ASSERT_TRUE(dsn.IsValid()) << dsn.Error().toStdString();
    EXPECT_EQ(TQtSqlConnection::BuildOdbcConnectionString(dsn.Settings()), "DSN=zeq_test");
    TQtSqlConnection db(dsn.Settings());
    db.Open();
    ASSERT_TRUE(db.Connected());
    EXPECT_TRUE(db.Dialect().IsSqlServer()); // ODBC stands for SQL Server reached through ODBC

    db.Execute("create table T (ID integer not null primary key, S varchar(20), B bigint, F double, D date, TS timestamp)");
    const QString text = QString::fromUtf8("çãé€ 日本");
    const TDateTime stamp = EncodeDateTime(2023, 1, 2, 3, 4, 5, 600);
    // The 1 is the affected row count. B gets 2^40 = 1099511627776, too big for 32 bits, so a
    // narrowing anywhere on the way in or out shows up in the read below.
    EXPECT_EQ(db.Execute("insert into T values (:ID, :S, :B, :F, :D, :TS)",
                         {{"ID", Variant(1), ftInteger}, {"S", Variant(text), ftString}, {"B", Variant(qint64(1) << 40), ftLargeint},
                          {"F", Variant(2.5), ftFloat}, {"D", Variant::FromDateTime(EncodeDate(2023, 1, 2)), ftDate},
                          {"TS", Variant::FromDateTime(stamp), ftDateTime}}),
              1);
    // B, F, D and TS are left out and stay null. S is bound as an explicit Null, with ftString
    // giving the parameter its type.
    db.Execute("insert into T (ID, S) values (:ID, :S)", {{"ID", Variant(2), ftInteger}, {"S", Variant::Null(), ftString}});

    const TSqlResult r = db.Query("select * from T where ID >= :ID order by ID", {{"ID", Variant(1), ftInteger}});
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Rows[0][0], Variant(1));
    EXPECT_EQ(r.Rows[0][1], Variant(text));
    EXPECT_EQ(r.Rows[0][2].AsInt64(), qint64(1) << 40);
    EXPECT_EQ(r.Rows[0][3], Variant(2.5));
    EXPECT_DOUBLE_EQ(r.Rows[0][4].AsDateTime(), EncodeDate(2023, 1, 2));
    // A TDateTime counts days, so 1e-9 is about 0.09 ms: rounding passes, but losing the 600 ms
    // fails.
    EXPECT_NEAR(r.Rows[0][5].AsDateTime(), stamp, 1e-9);
    EXPECT_TRUE(r.Rows[1][1].IsNull());
    ASSERT_EQ(r.Columns.size(), 6u);
    EXPECT_EQ(r.Columns[0].DataType, ftInteger);
    EXPECT_EQ(r.Columns[1].DataType, ftString);
    EXPECT_EQ(r.Columns[1].Size, 20);
    EXPECT_EQ(r.Columns[2].DataType, ftLargeint);
    EXPECT_EQ(r.Columns[3].DataType, ftFloat);
    EXPECT_EQ(r.Columns[4].DataType, ftDate);
    EXPECT_EQ(r.Columns[5].DataType, ftDateTime);

    db.StartTransaction();
    db.Execute("delete from T");
    db.Rollback();
    // Still 2 because the delete ran inside the transaction. Had it been committed on its own, the
    // rollback would leave 0.
    EXPECT_EQ(db.Query("select count(*) from T").Rows[0][0].AsInteger(), 2);

    EXPECT_EQ(db.TableNames(), QStringList{"T"});
    EXPECT_EQ(db.PrimaryKey("T"), QStringList{"ID"});

    try {
        // ID 1 is taken since the first insert, so the primary key refuses this one.
        db.Execute("insert into T (ID) values (1)");
        FAIL() << "no error";
    } catch (const ESqlError& e) {
        EXPECT_TRUE(e.Message().contains("UNIQUE constraint failed"));
        EXPECT_FALSE(e.SqlState().isEmpty()); // read from the statement handle
    }
    db.Close();
    EXPECT_TRUE(QFileInfo::exists(dsn.DatabasePath()));
}

TEST(OdbcConnection, UnknownDsnFailsAndEnvironmentIsRestored)
{
    // Read before the DSN object exists, as its constructor changes the variable. The inner block
    // ends that object's life before the final comparison.
    const QByteArray before = qgetenv("ODBCINI");
    {
        testsupport::OdbcTestDsn dsn;
        ASSERT_TRUE(dsn.IsValid());
        EXPECT_NE(qgetenv("ODBCINI"), before);
        TSqlConnectionSettings s = dsn.Settings();
        // Only the name changes. ODBCINI still points to the temporary file, which has no such
        // entry, so Open has to fail. The password is there to prove that the error text leaves it
        // out.
        s.Dsn = "no_such_dsn";
        s.Password = "S3cret-Pw";
        TQtSqlConnection db(s);
        try {
            db.Open();
            FAIL() << "no error";
        } catch (const ESqlError& e) {
            EXPECT_FALSE(e.Message().contains("S3cret-Pw"));
        }
    }
    EXPECT_EQ(qgetenv("ODBCINI"), before);
}

TEST(OdbcConnection, ConnectionStringsQuoteValues)
{
    TSqlConnectionSettings s;
    s.Engine = TSqlEngine::SqlServer;
    s.Host = "srv\\INST";
    s.Port = 1433;
    s.Database = "ZEQ";
    s.User = "sa";
    s.Password = "p;w}d";
    // A semicolon would end the value early, so the password goes in braces and its own closing
    // brace is doubled: p;w}d becomes {p;w}}d}. Values without such characters, like srv\INST,
    // stay bare.
    EXPECT_EQ(TQtSqlConnection::BuildOdbcConnectionString(s),
              "DRIVER=FreeTDS;SERVER=srv\\INST;PORT=1433;DATABASE=ZEQ;UID=sa;PWD={p;w}}d};TDS_Version=7.4;ClientCharset=UTF-8");
    s.Engine = TSqlEngine::Odbc;
    s.Dsn = "MYDSN";
    // Host and Port are still set, but the DSN takes the place of driver, server and port.
    // Database, user and password are still appended.
    EXPECT_EQ(TQtSqlConnection::BuildOdbcConnectionString(s), "DSN=MYDSN;DATABASE=ZEQ;UID=sa;PWD={p;w}}d}");
    s.OdbcConnectionString = "DSN=given";
    // A complete string wins over the other fields: neither MYDSN nor the user and password are
    // added to it.
    EXPECT_EQ(TQtSqlConnection::BuildOdbcConnectionString(s), "DSN=given");
}

} // namespace

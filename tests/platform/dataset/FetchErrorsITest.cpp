// A database error while the rows of an answer are read raises on every road that reads
// them, on Firebird, SQLite and ODBC alike: the rows read before it never pass for the
// whole answer.
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Provider.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/Restore.h"
#include "platform/sql/QtSqlConnection.h"

#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kPrefix = QStringLiteral("Erro ao ler o resultado da consulta: ");

struct TCountingSink : TSqlRowSink
{
    int Rows = 0;
    void Columns(const std::vector<TSqlColumn>&) override {}
    void Row(const std::vector<Variant>&) override { ++Rows; }
};

// A statement whose rows fail part-way, and a piece of the database's text for it.
struct TFailing
{
    const char* Sql;
    const char* Reason;
};

struct TRoad
{
    const char* Name;
    std::function<void(TSqlConnection&, const QString&)> Read;
    bool InTransaction = false;
};

const std::vector<TRoad>& Roads()
{
    static const std::vector<TRoad> roads = {
        {"the connection's query", [](TSqlConnection& db, const QString& sql) { db.Query(sql); }},
        {"rows handed over one by one",
         [](TSqlConnection& db, const QString& sql) {
             TCountingSink sink;
             db.QueryRows(sql, {}, sink);
         }},
        {"a cursor read to its end",
         [](TSqlConnection& db, const QString& sql) {
             TCountingSink sink;
             auto cursor = db.OpenCursor(sql, {});
             while (!cursor->AtEnd())
                 cursor->Fetch(1, sink);
         }},
        // The commit reads ahead what the transaction would take with it; the failure is
        // the reader's, not the commit's.
        {"a cursor whose transaction ends while it is read",
         [](TSqlConnection& db, const QString& sql) {
             db.StartTransaction();
             TRestore ended([&] {
                 if (db.InTransaction())
                     db.Rollback();
             });
             TCountingSink sink;
             auto cursor = db.OpenCursor(sql, {});
             cursor->Fetch(1, sink);
             EXPECT_NO_THROW(db.Commit());
             while (!cursor->AtEnd())
                 cursor->Fetch(1, sink);
         },
         true},
        {"a query dataset opened whole",
         [](TSqlConnection& db, const QString& sql) {
             TSQLQuery q;
             q.SetConnection(&db);
             q.SetSQL(sql);
             TRestore closed([&] { EXPECT_FALSE(q.Active()); });
             q.Open();
         }},
        {"a client dataset read in packets",
         [](TSqlConnection& db, const QString& sql) {
             TSQLQuery source;
             source.SetConnection(&db);
             source.SetSQL(sql);
             TDataSetProvider provider;
             provider.SetDataSet(&source);
             TClientDataSet cds;
             cds.SetProvider(&provider);
             cds.SetPacketRecords(1);
             cds.Open();
             while (!cds.Eof())
                 cds.Next();
         }},
    };
    return roads;
}

// readsAtExecuteInTransaction: a driver that reads the whole answer when the statement
// runs inside a transaction fails it there, without the reading's prefix.
void EveryRoadRaises(TSqlConnection& db, const std::vector<TFailing>& failing, bool readsAtExecuteInTransaction = false)
{
    for (const TFailing& f : failing) {
        for (const TRoad& road : Roads()) {
            SCOPED_TRACE(std::string(road.Name) + ": " + f.Sql);
            try {
                road.Read(db, QString::fromUtf8(f.Sql));
                ADD_FAILURE() << "the answer ended without an error";
            } catch (const ESqlError& e) {
                if (!(road.InTransaction && readsAtExecuteInTransaction)) {
                    EXPECT_TRUE(e.Message().startsWith(kPrefix)) << e.Message().toStdString();
                }
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(f.Reason), Qt::CaseInsensitive)) << e.Message().toStdString();
            }
            // The connection goes on, outside any transaction.
            EXPECT_FALSE(db.InTransaction());
            EXPECT_EQ(db.Query(QStringLiteral("select count(*) from T")).Rows.at(0).at(0).AsInteger(), 5);
        }
    }
}

// Five rows; SQLite's abs() overflows on the second.
void FillSqlite(TSqlConnection& db)
{
    db.Execute(QStringLiteral("create table T (ID integer not null primary key, V bigint)"));
    db.Execute(QStringLiteral("insert into T values (1, 5), (2, -9223372036854775807 - 1), (3, 7), (4, 8), (5, 9)"));
}

const std::vector<TFailing> kSqliteFailing = {
    {"select ID, abs(V) from T order by ID", "integer overflow"}, // an expression column, typed by its values
    {"select ID from T where abs(V) > 0 order by ID", "integer overflow"},
};

TEST(FetchErrors, FirebirdDivisionByZeroAndACastFailingInRowThree)
{
    testsupport::FirebirdTestDatabase fdb;
    ASSERT_TRUE(fdb.IsValid()) << fdb.Error().toStdString();
    auto db = fdb.Connect();
    db->Execute(QStringLiteral("create table T (ID integer not null primary key, TXT varchar(10))"));
    db->Execute(QStringLiteral("insert into T select 1, '1' from rdb$database union all select 2, '2' from rdb$database "
                               "union all select 3, 'x' from rdb$database union all select 4, '4' from rdb$database "
                               "union all select 5, '5' from rdb$database"));
    EveryRoadRaises(*db, {
                             {"select 1/0 from rdb$database", "divide by zero"},
                             {"select ID, cast(TXT as integer) from T order by ID", "conversion error"},
                             {"select ID from T where cast(TXT as integer) > 0 order by ID", "conversion error"},
                             {"select count(*) from T where cast(TXT as integer) = 1", "conversion error"},
                         });
    db->Close();
}

TEST(FetchErrors, SqliteOverflowInRowTwo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TSqlConnectionSettings s;
    s.Engine = TSqlEngine::Sqlite;
    s.Database = dir.filePath(QStringLiteral("t.db"));
    TQtSqlConnection db(s);
    db.Open();
    FillSqlite(db);
    EveryRoadRaises(db, kSqliteFailing);
}

TEST(FetchErrors, OdbcOverflowInRowTwo)
{
    testsupport::OdbcTestDsn dsn;
    ASSERT_TRUE(dsn.IsValid()) << dsn.Error().toStdString();
    // Row by row, as a server's driver reads: by default this driver reads the whole
    // answer when the statement runs, so its errors come from there.
    TSqlConnectionSettings s = dsn.Settings();
    s.OdbcConnectionString = QStringLiteral("DSN=") + dsn.Dsn() + QStringLiteral(";StepAPI=1");
    TQtSqlConnection db(s);
    db.Open();
    FillSqlite(db);
    EveryRoadRaises(db, kSqliteFailing, true);
    db.Close();
}

} // namespace

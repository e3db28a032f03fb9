// Applying a change log to an embedded Firebird database: in the resolver's own
// transaction or in a caller's, stopped or carried on, and against a row locked elsewhere.
#include "platform/dataset/Provider.h"
#include "platform/dataset/Query.h"

#include "tests/platform/dataset/Printers.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

enum class TTransaction { Own, CallerCommits, CallerRollsBack };

struct ApplyCase
{
    const char* name;
    int maxErrors;
    TTransaction transaction;
    const char* database; // CODIGO of every row once the caller is done
    const char* pending;  // CODIGO of every change still in the log, in log order
};

void PrintTo(const ApplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class FirebirdApply : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fdb.IsValid()) << fdb.Error().toStdString();
        db = fdb.Connect();
        db->Execute("create table TCLI (CODIGO integer not null primary key, NOME varchar(20))");
        db->Execute("create table TDUP (A integer, B varchar(5))"); // no key: rows may repeat
        for (const char* row : {"(1, 'um')", "(2, 'dois')", "(3, 'tres')"})
            db->Execute(QStringLiteral("insert into TCLI values ") + row);
        for (const char* row : {"(1, 'x')", "(1, 'x')", "(2, 'y')"})
            db->Execute(QStringLiteral("insert into TDUP values ") + row);
    }
    void TearDown() override
    {
        cds.Close();
        source.Close();
        if (db)
            db->Close();
    }
    void OpenOn(TSqlConnection& connection, const QString& sql, TUpdateMode mode)
    {
        source.SetConnection(&connection);
        source.SetSQL(sql);
        provider.SetDataSet(&source);
        provider.SetUpdateMode(mode);
        cds.SetProvider(&provider);
        cds.Open();
    }
    // What the database holds, as committed.
    QString Rows(const QString& sql)
    {
        QStringList out;
        for (const auto& row : db->Query(sql).Rows) {
            QStringList values;
            for (const Variant& v : row)
                values << v.AsString();
            out << values.join(u'/');
        }
        return out.join(u',');
    }
    QString Pending() const
    {
        QStringList out;
        for (const TRecord& r : cds.Delta().Rows)
            out << r.at(0).AsString();
        return out.join(u',');
    }

    testsupport::FirebirdTestDatabase fdb;
    std::unique_ptr<TQtSqlConnection> db;
    TSQLQuery source;
    TDataSetProvider provider;
    TClientDataSet cds;
};

class FirebirdApplyStops : public FirebirdApply, public ::testing::WithParamInterface<ApplyCase>
{
};

// Rows 10, 2 (a duplicate key) and 11 appended: whatever stops the apply and whatever the
// caller does afterwards, a change that is not in the database is still in the log.
TEST_P(FirebirdApplyStops, EveryChangeNotInTheDatabaseStaysInTheLog)
{
    const ApplyCase& c = GetParam();
    OpenOn(*db, "select * from TCLI order by CODIGO", upWhereKeyOnly);
    cds.AppendRecord({Variant(10), Variant("dez")});
    cds.AppendRecord({Variant(2), Variant("dois outra vez")});
    cds.AppendRecord({Variant(11), Variant("onze")});
    std::vector<TSqlErrorKind> refused;
    cds.OnReconcileError = [&](TCustomClientDataSet*, EReconcileError& e, TUpdateKind, TReconcileAction& action) {
        refused.push_back(e.Kind());
        action = raSkip;
    };
    if (c.transaction != TTransaction::Own)
        db->StartTransaction();
    EXPECT_EQ(cds.ApplyUpdates(c.maxErrors), 1);
    EXPECT_EQ(refused, std::vector<TSqlErrorKind>{TSqlErrorKind::KeyViolation});
    EXPECT_EQ(Pending(), c.pending);
    if (c.transaction == TTransaction::Own) {
        EXPECT_FALSE(db->InTransaction());
    } else {
        ASSERT_TRUE(db->InTransaction()); // left to the caller
        if (c.maxErrors == 0) { // the caller's transaction holds nothing of the stopped apply
            EXPECT_EQ(Rows("select CODIGO from TCLI order by CODIGO"), "1,2,3");
        }
        if (c.transaction == TTransaction::CallerCommits)
            db->Commit();
        else
            db->Rollback();
    }
    EXPECT_EQ(Rows("select CODIGO from TCLI order by CODIGO"), c.database);
    EXPECT_EQ(Rows("select NOME from TCLI where CODIGO = 2"), "dois");
}

const ApplyCase kStops[] = {
    {"OwnStopsAtTheFirstRefusal", 0, TTransaction::Own, "1,2,3", "10,2,11"},
    {"OwnCarriesOn", -1, TTransaction::Own, "1,2,3,10,11", "2"},
    {"StoppedThenTheCallerCommits", 0, TTransaction::CallerCommits, "1,2,3", "10,2,11"},
    {"StoppedThenTheCallerRollsBack", 0, TTransaction::CallerRollsBack, "1,2,3", "10,2,11"},
    {"CarriedOnThenTheCallerCommits", -1, TTransaction::CallerCommits, "1,2,3,10,11", "2"},
    // what the apply wrote in the caller's transaction is the caller's to take back
    {"CarriedOnThenTheCallerRollsBack", -1, TTransaction::CallerRollsBack, "1,2,3", "2"},
};
INSTANTIATE_TEST_SUITE_P(Cases, FirebirdApplyStops, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

// An update that finds two rows stops the apply: undone, in either transaction.
TEST_F(FirebirdApply, ATouchOfMoreThanOneRowUndoesTheWholeApply)
{
    for (const bool callers : {false, true}) {
        OpenOn(*db, "select * from TDUP order by A, B", upWhereAll);
        ASSERT_TRUE(cds.Locate("A", Variant(2)));
        cds.Edit();
        cds.FieldByName("B")->SetAsString("z"); // finds its one row
        cds.Post();
        cds.First();
        cds.Edit();
        cds.FieldByName("B")->SetAsString("w"); // finds both copies
        cds.Post();
        if (callers)
            db->StartTransaction();
        EXPECT_EQ(cds.ApplyUpdates(-1), 1) << callers;
        EXPECT_EQ(cds.ChangeCount(), 2) << callers;
        if (callers) {
            EXPECT_TRUE(db->InTransaction());
            db->Commit();
        }
        EXPECT_EQ(Rows("select A, B from TDUP order by A, B"), "1/x,1/x,2/y") << callers;
        cds.Close();
        source.Close();
    }
}

// A row another attachment holds locked: the change waits the connection's lock timeout,
// is refused through the reconcile event and stays in the log for the next apply.
TEST_F(FirebirdApply, ARowLockedElsewhereIsRefusedAfterTheTimeoutAndKept)
{
    TSqlConnectionSettings s = fdb.Settings();
    s.LockTimeout = 1;
    TQtSqlConnection waiting(s);
    waiting.Open();
    OpenOn(waiting, "select * from TCLI order by CODIGO", upWhereKeyOnly);
    ASSERT_TRUE(cds.Locate("CODIGO", Variant(1)));
    cds.Edit();
    cds.FieldByName("NOME")->SetAsString("novo");
    cds.Post();
    std::vector<TUpdateKind> reported;
    cds.OnReconcileError = [&](TCustomClientDataSet*, EReconcileError& e, TUpdateKind kind, TReconcileAction&) {
        EXPECT_EQ(e.Kind(), TSqlErrorKind::Other) << e.Message().toStdString();
        EXPECT_EQ(e.Context(), "UPDATE TCLI SET NOME = :NOME WHERE CODIGO = :OLD_CODIGO");
        reported.push_back(kind);
    };

    db->StartTransaction();
    db->Execute("update TCLI set NOME = 'preso' where CODIGO = 1");
    for (const int maxErrors : {0, -1}) {
        reported.clear();
        EXPECT_EQ(cds.ApplyUpdates(maxErrors), 1) << maxErrors;
        EXPECT_EQ(reported, std::vector<TUpdateKind>{ukModify}) << maxErrors;
        EXPECT_EQ(cds.ChangeCount(), 1) << maxErrors;
        EXPECT_FALSE(waiting.InTransaction());
    }
    db->Rollback();

    reported.clear();
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(Rows("select NOME from TCLI where CODIGO = 1"), "novo");
    cds.Close();
    source.Close();
    waiting.Close();
}

} // namespace

// The engine against a real database: SQLite in memory through the Qt driver.
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Provider.h"
#include "platform/dataset/Query.h"
#include "platform/sql/QtSqlConnection.h"

#include "tests/platform/dataset/Printers.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Edits travel the full path here: the client dataset loads rows through the provider and query,
// keeps changes to itself until ApplyUpdates, and then has them written as SQL to SQLite. Results
// are read back by plain queries on the same connection, which matters because an in-memory
// database belongs to the connection that opened it. Each test therefore starts from a new table.
// The last test leaves the client dataset out and writes straight from the query on Post.
TSqlConnectionSettings Memory()
{
    TSqlConnectionSettings s;
    s.Engine = TSqlEngine::Sqlite;
    s.Database = QStringLiteral(":memory:");
    return s;
}

// db is declared first so that it is destroyed last, after the objects that use it.
struct Sqlite : ::testing::Test
{
    TQtSqlConnection db{Memory()};
    TSQLQuery source;
    TDataSetProvider provider;
    TClientDataSet cds;

    void SetUp() override
    {
        db.Open();
        db.Execute("create table TCLI (COD_EMPRESA integer not null, CODIGO integer not null, NOME varchar(40), "
                   "VALOR double precision, primary key (COD_EMPRESA, CODIGO))");
        // Rows (1, 1) and (2, 1) share a CODIGO, so a WHERE with half the key would hit both.
        db.Execute("insert into TCLI values (1, 1, 'Ana', 10.5), (1, 2, 'O''Neil', null), (2, 1, 'Caio', 3)");
        source.SetConnection(&db);
        source.SetSQL("select * from TCLI where COD_EMPRESA = :EMP order by CODIGO");
        source.ParamByName("EMP").SetAsInteger(1);
        provider.SetDataSet(&source);
        provider.SetUpdateMode(upWhereKeyOnly);
        cds.SetProvider(&provider);
        cds.Open();
    }
    QString Names(int empresa)
    {
        const TSqlResult r = db.Query("select NOME from TCLI where COD_EMPRESA = :E order by CODIGO",
                                      {{"E", Variant(empresa), ftInteger}});
        QStringList out;
        // Empty strings and nulls come out alike.
        for (const auto& row : r.Rows)
            out << (row[0].IsNullOrEmpty() ? QStringLiteral("<null>") : row[0].AsString());
        return out.join(u',');
    }
};

} // namespace

TEST_F(Sqlite, EditInsertDeleteReachTheTable)
{
    ASSERT_EQ(cds.RecordCount(), 2);
    cds.Locate("CODIGO", Variant(2));
    cds.Edit();
    cds.FieldByName("NOME")->SetAsString("O'Neil Jr");
    cds.Post();
    cds.AppendRecord({Variant(1), Variant(3), Variant("Davi"), Variant::Null()});
    cds.First();
    cds.Delete();
    EXPECT_EQ(cds.ApplyUpdates(-1), 0);
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(Names(1), "O'Neil Jr,Davi");
    EXPECT_EQ(Names(2), "Caio"); // the key found only its own record
}

TEST_F(Sqlite, ChangedByAnotherUserAndKeyViolation)
{
    // The key alone would still find the row and hide the outside change; comparing VALOR with the
    // loaded 10.5 finds nothing once it is 99.
    provider.SetUpdateMode(upWhereAll);
    db.Execute("update TCLI set VALOR = 99 where COD_EMPRESA = 1 and CODIGO = 1"); // behind our back
    cds.First();
    cds.Edit();
    cds.FieldByName("NOME")->SetAsString("Ana Maria");
    cds.Post();
    // Key (1, 2) already belongs to O'Neil, so the insert breaks the primary key.
    cds.AppendRecord({Variant(1), Variant(2), Variant("dup"), Variant::Null()});

    std::vector<QString> messages;
    std::vector<TSqlErrorKind> kinds;
    cds.OnReconcileError = [&](TCustomClientDataSet* d, EReconcileError& e, TUpdateKind kind, TReconcileAction& action) {
        messages.push_back(e.Message());
        kinds.push_back(e.Kind());
        if (kind == ukModify) {
            EXPECT_EQ(d->FieldByName("VALOR")->CurValue(), Variant(99.0));
            action = raMerge; // keep our name, over the database's record
        } else {
            action = raCancel;
        }
    };
    // Both failures count, although the handler settles them within this call: the merge writes
    // the name and the cancel drops the insert, so no change is left pending.
    EXPECT_EQ(cds.ApplyUpdates(-1), 2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], QString::fromUtf8("Registro não encontrado ou alterado por outro usuário"));
    EXPECT_EQ(kinds[1], TSqlErrorKind::KeyViolation);
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(Names(1), "Ana Maria,O'Neil");
    const TSqlResult r = db.Query("select VALOR from TCLI where COD_EMPRESA = 1 and CODIGO = 1");
    EXPECT_EQ(r.Rows[0][0], Variant(99.0)); // merge wrote only what we changed
}

TEST_F(Sqlite, CallersTransactionIsLeftToTheCaller)
{
    db.StartTransaction();
    cds.First();
    cds.Delete();
    EXPECT_EQ(cds.ApplyUpdates(-1), 0);
    EXPECT_TRUE(db.InTransaction());
    // Had the apply committed by itself, this rollback could not bring Ana back.
    db.Rollback();
    EXPECT_EQ(Names(1), "Ana,O'Neil");
}

TEST_F(Sqlite, QueryWithMasterAndWriteThrough)
{
    TMemTable empresas;
    empresas.FieldDefs().Add("EMP", ftInteger);
    empresas.CreateDataSet();
    empresas.AppendRecord({Variant(1)});
    empresas.AppendRecord({Variant(2)});
    empresas.First();
    TDataSource ms;
    ms.SetDataSet(&empresas);

    TSQLQuery q;
    q.SetConnection(&db);
    q.SetSQL("select * from TCLI where COD_EMPRESA = :EMP");
    // EMP takes its value from the field of that name in the master's current record, so moving to
    // the second master record reloads the detail: two rows for 1, one for 2.
    q.SetDataSource(&ms);
    q.SetUpdateMode(upWhereKeyOnly);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    empresas.Next();
    EXPECT_EQ(q.RecordCount(), 1);
    q.Edit();
    q.FieldByName("VALOR")->SetAsFloat(4.25);
    q.Post(); // written at once
    EXPECT_EQ(db.Query("select VALOR from TCLI where COD_EMPRESA = 2").Rows[0][0], Variant(4.25));
}

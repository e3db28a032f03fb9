// Client dataset + provider + query source, applying through a scripted connection.
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Provider.h"
#include "platform/dataset/Query.h"

#include "tests/platform/dataset/FakeConnection.h"
#include "tests/platform/dataset/Printers.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Changes travel from cds through the provider to the scripted connection, which logs the
// statements and returns whatever exec says. SetUp leaves cds open on three records with an empty
// log, so a test sees only its own traffic.
struct Apply : ::testing::Test
{
    TFakeConnection conn;
    TSQLQuery q;
    TDataSetProvider p;
    TClientDataSet cds;
    // The database's current row for a SELECT by key, when the test sets one.
    std::optional<std::vector<Variant>> serverRow;
    // Returns the number of rows affected: 1 accepts a statement and 0 refuses it, as when its
    // WHERE matched no row. It is looked up on each call, so a test can replace it after SetUp.
    std::function<int(const QString&, const TSqlParams&)> exec = [](const QString&, const TSqlParams&) { return 1; };

    void SetUp() override
    {
        conn.Key = {"ID"};
        conn.OnQuery = [this](const QString& sql, const TSqlParams&) {
            const std::vector<TSqlColumn> cols = {{"ID", ftInteger}, {"NOME", ftString, 20}, {"VALOR", ftFloat}};
            // The reread of a single row is recognised by its exact beginning, column order
            // included; other queries get the three starting rows.
            if (sql.startsWith("SELECT ID, NOME, VALOR FROM T WHERE"))
                return MakeResult(cols, serverRow ? std::vector<std::vector<Variant>>{*serverRow}
                                                  : std::vector<std::vector<Variant>>{});
            return MakeResult(cols, {{Variant(1), Variant("ana"), Variant(1.0)},
                                     {Variant(2), Variant("bia"), Variant(2.0)},
                                     {Variant(3), Variant("caio"), Variant(3.0)}});
        };
        conn.OnExecute = [this](const QString& sql, const TSqlParams& params) { return exec(sql, params); };
        q.SetConnection(&conn);
        q.SetSQL("select * from T");
        p.SetDataSet(&q);
        p.SetUpdateMode(upWhereKeyOnly);
        cds.SetProvider(&p);
        cds.Open();
        conn.Log.clear();
    }
    // A failed ASSERT leaves only this helper, not the test that called it, which then goes on at
    // the old record.
    void Go(int id) { ASSERT_TRUE(cds.Locate("ID", Variant(id))); }
    void Set(const char* field, const Variant& v)
    {
        cds.Edit();
        cds.FieldByName(field)->SetValue(v);
        cds.Post();
    }
    // Leaves out selects, starts and commits, so expectations name just the statements that write.
    QStringList Statements() const
    {
        QStringList s;
        for (const auto& c : conn.Executes())
            s << c.Sql;
        return s;
    }
};

} // namespace

TEST_F(Apply, FetchesThroughTheProviderAndClosesTheSource)
{
    EXPECT_EQ(cds.RecordCount(), 3);
    // The rows are all in the client by now, so the source has no reason to stay open.
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(cds.FieldByName("NOME")->Size(), 20);
}

TEST_F(Apply, AppliesInLogOrderInOneTransaction)
{
    // The edits visit records 2, 3, 4 and 1, so an apply in record order would show up as a
    // different list of statements.
    Go(2);
    Set("NOME", Variant("BIA"));
    Go(3);
    cds.Delete();
    // VALOR is null in the new record and is therefore missing from the INSERT below.
    cds.AppendRecord({Variant(4), Variant("davi"), Variant::Null()});
    Go(1);
    Set("VALOR", Variant(10.0));
    EXPECT_EQ(cds.ApplyUpdates(-1), 0);
    EXPECT_EQ(Statements(), (QStringList{"UPDATE T SET NOME = :NOME WHERE ID = :OLD_ID", "DELETE FROM T WHERE ID = :OLD_ID",
                                         "INSERT INTO T (ID, NOME) VALUES (:ID, :NOME)",
                                         "UPDATE T SET VALOR = :VALOR WHERE ID = :OLD_ID"}));
    EXPECT_EQ(conn.Log.front().Kind, "start");
    EXPECT_EQ(conn.Log.back().Kind, "commit");
    EXPECT_EQ(cds.ChangeCount(), 0);
    // One record deleted and one inserted bring the count back to three.
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.FieldByName("ID")->AsInteger(), 1); // stays on its record
    // After a successful apply the new value becomes the original one, from which the next change
    // is measured.
    EXPECT_EQ(cds.FieldByName("VALOR")->OldValue(), Variant(10.0));
    EXPECT_EQ(cds.ApplyUpdates(-1), 0); // nothing left: no statement
    EXPECT_EQ(conn.Executes().size(), 4u);
}


// A journal attached while a save's transaction is open: when it is rolled back, every
// change the applies took out of the log is pending again (status, original values, log
// order, a deleted record hidden again), the record as it is now; once committed, nothing
// comes back, and an inner journal forgotten hands its records to the outer one.
TEST_F(Apply, AJournalPutsAppliedChangesBackInTheLog)
{
    Go(2);
    Set("NOME", Variant("BIA"));
    Go(3);
    cds.Delete();
    cds.AppendRecord({Variant(4), Variant("davi"), Variant::Null()});
    {
        TApplyJournal diario;
        diario.Attach(&cds);
        // Must run after Attach: the journal can only put back what the applies took out of the
        // log while it was attached.
        EXPECT_EQ(cds.ApplyUpdates(-1), 0);
        EXPECT_EQ(cds.ChangeCount(), 0);
        // Record 4 has left the log as applied, so this edit is a change to an existing record
        // until Undo makes it an insert again.
        Go(4);
        Set("NOME", Variant("DAVI")); // changed again before the rollback
        diario.Undo();
    }
    // Three and not four: the later edit of record 4 is absorbed into its insert, which now
    // carries DAVI.
    EXPECT_EQ(cds.ChangeCount(), 3);
    EXPECT_EQ(cds.RecordCount(), 3);
    const TDataPacket delta = cds.Delta();
    ASSERT_EQ(delta.Rows.size(), 3u);
    // The order is that of the original edits, since applying in another one could break what the
    // database expects.
    EXPECT_EQ(delta.Status, (std::vector<TUpdateStatus>{usModified, usDeleted, usInserted}));
    // Columns are addressed by position: 0 is ID and 1 is NOME. Rows holds the present values and
    // Originals those from before the change.
    EXPECT_EQ(delta.Rows[0][1], Variant("BIA"));
    EXPECT_EQ(delta.Originals[0][1], Variant("bia"));
    EXPECT_EQ(delta.Rows[1][0], Variant(3));
    EXPECT_EQ(delta.Originals[1][1], Variant("caio"));
    EXPECT_EQ(delta.Rows[2][1], Variant("DAVI"));
    // An inserted record has no earlier state, so its originals are empty.
    EXPECT_TRUE(delta.Originals[2].empty());
    conn.Log.clear();
    // Applying again must send the same kinds of statement; an UPDATE for record 4 would find no
    // row in a database that rolled the insert back.
    EXPECT_EQ(cds.ApplyUpdates(-1), 0);
    EXPECT_EQ(Statements(), (QStringList{"UPDATE T SET NOME = :NOME WHERE ID = :OLD_ID", "DELETE FROM T WHERE ID = :OLD_ID",
                                         "INSERT INTO T (ID, NOME) VALUES (:ID, :NOME)"}));

    Go(1);
    Set("NOME", Variant("ANA"));
    {
        TApplyJournal fora;
        fora.Attach(&cds);
        {
            TApplyJournal dentro;
            dentro.Attach(&cds);
            EXPECT_EQ(cds.ApplyUpdates(-1), 0);
            // Forget on the inner journal is not final: its records pass to fora, whose Undo can
            // still bring the change back.
            dentro.Forget();
        }
        EXPECT_EQ(cds.ChangeCount(), 0);
        fora.Undo();
    }
    EXPECT_EQ(cds.ChangeCount(), 1);
    {
        TApplyJournal diario;
        diario.Attach(&cds);
        EXPECT_EQ(cds.ApplyUpdates(-1), 0);
        // With no outer journal attached, Forget settles the change for good, and ANA is the
        // original value from now on.
        diario.Forget();
    }
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(cds.FieldByName("NOME")->OldValue(), Variant("ANA"));
}
TEST_F(Apply, RefusedChangeReachesTheHandlerOnItsRecord)
{
    Go(1);
    Set("NOME", Variant("ANA"));
    Go(2);
    Set("NOME", Variant("BIA"));
    // Leaves the cursor away from the refused record, so the test can tell that the handler is
    // moved to record 2 and the position restored afterwards.
    Go(3);
    // With key-only updates the old key comes last among the parameters, so this refuses record 2
    // and accepts record 1.
    exec = [](const QString&, const TSqlParams& params) { return params.back().Value == Variant(2) ? 0 : 1; };
    // The row as another user left it. It is what CurValue shows inside the handler, beside the
    // edited value and the original.
    serverRow = std::vector<Variant>{Variant(2), Variant("bia changed"), Variant(2.0)};
    int calls = 0;
    cds.OnReconcileError = [&](TCustomClientDataSet* d, EReconcileError& e, TUpdateKind kind, TReconcileAction& action) {
        ++calls;
        EXPECT_EQ(e.Message(), QString::fromUtf8("Registro não encontrado ou alterado por outro usuário"));
        EXPECT_EQ(e.Context(), "UPDATE T SET NOME = :NOME WHERE ID = :OLD_ID");
        EXPECT_EQ(kind, ukModify);
        EXPECT_EQ(d->FieldByName("ID")->AsInteger(), 2);
        EXPECT_EQ(d->FieldByName("NOME")->Value(), Variant("BIA"));
        EXPECT_EQ(d->FieldByName("NOME")->OldValue(), Variant("bia"));
        EXPECT_EQ(d->FieldByName("NOME")->CurValue(), Variant("bia changed"));
        // The handler is entered with skip already chosen, so one that does nothing leaves the
        // change pending.
        EXPECT_EQ(action, raSkip);
    };
    // The result counts refused changes; record 1 went through and is no longer in the log.
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cds.ChangeCount(), 1); // skipped: still pending
    EXPECT_EQ(cds.FieldByName("ID")->AsInteger(), 3); // position restored
    Go(2);
    EXPECT_EQ(cds.UpdateStatus(), usModified);
    // The server's value is kept only while the error is being handled.
    EXPECT_TRUE(cds.FieldByName("NOME")->CurValue().IsEmpty());
}

TEST_F(Apply, ReconcileActions)
{
    struct Row
    {
        const char* name;
        TUpdateMode mode;
        TReconcileAction action;
        bool serverHasRow;
        std::function<void(TCustomClientDataSet*)> handler;
        // Shows whether the action settled the change: 0 when it has left the log, 1 when it still
        // waits to be applied.
        int changeCountAfter;
        const char* nomeAfter; // nullptr: the record is gone
        int statements;
    };
    // Cancel brings back the old value, and refresh takes the server's row or drops the record
    // when there is none. Merge and correct send the change again, hence two statements; the
    // correction that is refused throughout costs the first attempt plus three more, four in all.
    const Row rows[] = {
        {"skip", upWhereKeyOnly, raSkip, true, nullptr, 1, "BIA", 1},
        {"cancel", upWhereKeyOnly, raCancel, true, nullptr, 0, "bia", 1},
        {"refresh", upWhereKeyOnly, raRefresh, true, nullptr, 0, "from server", 1},
        {"refreshGone", upWhereKeyOnly, raRefresh, false, nullptr, 0, nullptr, 1},
        {"mergeByKey", upWhereAll, raMerge, true, nullptr, 0, "BIA", 2},
        {"correct", upWhereKeyOnly, raCorrect, true,
         [](TCustomClientDataSet* d) {
             d->Edit();
             d->FieldByName("VALOR")->SetAsFloat(99);
             d->Post();
         },
         0, "BIA", 2},
        // re-applied at most three times, then left in the log
        {"correctStillRefused", upWhereKeyOnly, raCorrect, true, nullptr, 1, "BIA", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The skip and correctStillRefused cases leave a change pending, which must be dropped
        // before the dataset is closed and reused.
        cds.CancelUpdates();
        cds.Close();
        p.SetUpdateMode(row.mode);
        cds.Open();
        conn.Log.clear();
        Go(2);
        Set("NOME", Variant("BIA"));
        serverRow = row.serverHasRow ? std::optional(std::vector<Variant>{Variant(2), Variant("from server"), Variant(2.0)})
                                     : std::nullopt;
        // Refused while the WHERE carries the old name (upWhereAll) or for key-only
        // statements as long as the handler did not correct the value.
        exec = [&row](const QString& sql, const TSqlParams& params) {
            // For the merge case the first UPDATE compares the old name and is refused; the one
            // sent after raMerge finds the row by key alone and gets through.
            if (row.mode == upWhereAll)
                return sql.contains("OLD_NOME") ? 0 : 1;
            // Sending VALOR shows that the handler's correction reached the new statement, so that
            // one is accepted.
            for (const auto& prm : params)
                if (prm.Name == "VALOR")
                    return 1;
            return 0;
        };
        cds.OnReconcileError = [&row](TCustomClientDataSet* d, EReconcileError&, TUpdateKind, TReconcileAction& action) {
            if (row.handler)
                row.handler(d);
            action = row.action;
        };
        // One refusal is reported even when the action then resolves it, so a result above 0 does
        // not mean that changes are still pending.
        EXPECT_EQ(cds.ApplyUpdates(-1), 1);
        EXPECT_EQ(cds.ChangeCount(), row.changeCountAfter);
        if (row.nomeAfter) {
            Go(2);
            EXPECT_EQ(cds.FieldByName("NOME")->AsString(), row.nomeAfter);
        } else {
            EXPECT_FALSE(cds.Locate("ID", Variant(2)));
        }
        // The select that rereads the server's row isn't an execute, so refresh counts a single
        // statement.
        EXPECT_EQ(static_cast<int>(conn.Executes().size()), row.statements);
    }
}

TEST_F(Apply, AbortStopsTheReports)
{
    Go(1);
    Set("NOME", Variant("x"));
    Go(2);
    Set("NOME", Variant("y"));
    exec = [](const QString&, const TSqlParams&) { return 0; };
    int calls = 0;
    cds.OnReconcileError = [&](TCustomClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction& action) {
        ++calls;
        action = raAbort;
    };
    // Both changes were refused and are counted, though abort in the first report keeps the second
    // from reaching the handler.
    EXPECT_EQ(cds.ApplyUpdates(-1), 2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cds.ChangeCount(), 2);
}

TEST_F(Apply, MaxErrorsRollsBackAndKeepsEverything)
{
    Go(1);
    Set("NOME", Variant("x"));
    Go(2);
    Set("NOME", Variant("y"));
    // Throws instead of returning 0: here the database itself rejects the statement, and the kind
    // of its error must reach the handler.
    exec = [](const QString&, const TSqlParams& params) {
        if (params.back().Value == Variant(2))
            throw ESqlError("violation of PRIMARY or UNIQUE KEY constraint", TSqlErrorKind::KeyViolation, "335544665");
        return 1;
    };
    TSqlErrorKind seen = TSqlErrorKind::Other;
    cds.OnReconcileError = [&](TCustomClientDataSet*, EReconcileError& e, TUpdateKind, TReconcileAction&) { seen = e.Kind(); };
    // With a limit of 0 the first error is already too many, so the transaction is rolled back.
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    EXPECT_EQ(seen, TSqlErrorKind::KeyViolation);
    EXPECT_EQ(conn.Kinds().split(' ').filter("rollback").size(), 1);
    EXPECT_EQ(cds.ChangeCount(), 2); // the first change was rolled back with the rest
}

TEST_F(Apply, HandlerMayApplyAgainItself)
{
    Go(2);
    cds.Delete();
    int nested = -1;
    exec = [](const QString& sql, const TSqlParams&) { return sql.startsWith("DELETE") ? 0 : 1; };
    cds.OnReconcileError = [&](TCustomClientDataSet* d, EReconcileError&, TUpdateKind kind, TReconcileAction& action) {
        EXPECT_EQ(kind, ukDelete);
        EXPECT_EQ(d->FieldByName("NOME")->AsString(), "bia"); // a deleted record stays readable
        EXPECT_THROW(d->Edit(), EDatabaseError);
        // Takes the deletion out of the log, so the nested ApplyUpdates has nothing to send and
        // returns 0.
        d->RevertRecord(); // undelete, then apply what is left from inside
        nested = d->ApplyUpdates(-1);
        // The outer apply must cope with a record whose change the handler has already removed.
        action = raCancel; // nothing left for the outer loop to do
    };
    // The outer result still counts the refusal, although nothing is pending when it returns.
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(cds.RecordCount(), 3);
}

TEST_F(Apply, WithoutProviderOrKey)
{
    TClientDataSet lone;
    EXPECT_THROW(lone.Open(), EDatabaseError);
    // Without a key from the connection and with no key flag on a field, no WHERE can be built for
    // a key-only update.
    conn.Key.clear();
    TDataSetProvider p2;
    p2.SetDataSet(&q);
    p2.SetUpdateMode(upWhereKeyOnly);
    TClientDataSet c2;
    c2.SetProvider(&p2);
    c2.Open();
    c2.Delete();
    QString message;
    c2.OnReconcileError = [&](TCustomClientDataSet*, EReconcileError& e, TUpdateKind, TReconcileAction&) { message = e.Message(); };
    EXPECT_EQ(c2.ApplyUpdates(-1), 1);
    EXPECT_EQ(message, "Unable to find record. No key specified.");
    // The error is raised before a statement is sent; a DELETE without a condition would have
    // reached the whole table.
    EXPECT_TRUE(conn.Executes().empty());
}

TEST_F(Apply, KeyFlagsOnTheClientFields)
{
    // With no key from the connection, the pfInKey flag set on the client's field has to supply
    // it.
    conn.Key.clear();
    cds.FieldByName("NOME")->SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
    Go(1);
    Set("VALOR", Variant(5.0));
    EXPECT_EQ(cds.ApplyUpdates(-1), 0);
    // NOME identifies the row by its old value and isn't in the SET part, since only VALOR
    // changed.
    EXPECT_EQ(Statements(), QStringList{"UPDATE T SET VALOR = :VALOR WHERE NOME = :OLD_NOME"});
}

TEST_F(Apply, ProviderTableNameAndCommandText)
{
    // A table named on the provider wins over the one in the source's select.
    p.SetTableName("TOTHER");
    Go(1);
    cds.Delete();
    cds.ApplyUpdates(-1);
    EXPECT_EQ(Statements(), QStringList{"DELETE FROM TOTHER WHERE ID = :OLD_ID"});

    cds.Close();
    cds.SetCommandText("select * from T where ID = 2");
    EXPECT_THROW(cds.Open(), EDatabaseError); // not allowed by the options
    // The client may replace the source's text only with this option set; the same Open that just
    // failed now succeeds and leaves the new text on the query.
    p.SetOptions(poAllowCommandText);
    cds.Open();
    EXPECT_EQ(q.SQL(), "select * from T where ID = 2");
}

// A source that is no query: the provider needs nothing beyond the source interface.
class TScriptedSource : public TMemTable, public TProviderSource
{
public:
    TSqlConnection* connection = nullptr;
    QString table;
    QString text;
    TSqlConnection* SourceConnection() const override { return connection; }
    QString SourceUpdateTable() const override { return table; }
    QString SourceCommandText() const override { return text; }
    void SetSourceCommandText(const QString& t) override { text = t; }
};

TEST_F(Apply, AnySourceWithTheProviderInterfaceWillDo)
{
    TScriptedSource src;
    src.connection = &conn;
    src.text = "select * from TFROMSQL";
    src.FieldDefs().Add("ID", ftInteger);
    src.FieldDefs().Add("NOME", ftString, 20);
    src.CreateDataSet();
    src.AppendRecord({Variant(7), Variant("g")});
    TDataSetProvider prov;
    prov.SetDataSet(&src);
    prov.SetUpdateMode(upWhereKeyOnly);
    prov.SetOptions(poAllowCommandText);
    EXPECT_EQ(prov.Connection(), &conn);
    // With no update table given, the name is taken from the FROM of the command text; once the
    // source names one, as below, that name wins.
    EXPECT_EQ(prov.ResolvedTableName(), "TFROMSQL");
    src.table = "TUPD";
    EXPECT_EQ(prov.ResolvedTableName(), "TUPD");

    TClientDataSet c;
    c.SetProvider(&prov);
    c.SetCommandText("select * from TUPD where ID = 7");
    c.Open();
    // The client's text was passed on to the source before reading. This source only stores it, so
    // record 7 comes back because it was there from the start.
    EXPECT_EQ(src.text, "select * from TUPD where ID = 7");
    ASSERT_EQ(c.RecordCount(), 1);
    c.Delete();
    conn.Log.clear();
    EXPECT_EQ(c.ApplyUpdates(0), 0);
    EXPECT_EQ(Statements(), QStringList{"DELETE FROM TUPD WHERE ID = :OLD_ID"});

    // without the interface: no connection, no table, no command text
    TMemTable plain;
    plain.FieldDefs().Add("ID", ftInteger);
    plain.CreateDataSet();
    // The same provider is pointed at a table that doesn't implement TProviderSource. Reading it
    // is possible, but there is nowhere to send a command text, so the Open below fails even
    // though the option allows one.
    prov.SetDataSet(&plain);
    EXPECT_EQ(prov.Connection(), nullptr);
    EXPECT_EQ(prov.ResolvedTableName(), "");
    TClientDataSet d;
    d.SetProvider(&prov);
    d.SetCommandText("select 1");
    EXPECT_THROW(d.Open(), EDatabaseError);
}

TEST_F(Apply, SourceFieldFlagsTravelWithThePacket)
{
    conn.Key.clear();
    TSQLQuery src;
    src.SetConnection(&conn);
    src.SetSQL("select * from T");
    // The key has to travel with the packet though the client shows no field for it; without its
    // value the update could not find the row.
    src.CreateField("ID", ftInteger)->SetProviderFlags(pfInWhere | pfInKey | pfHidden); // the key, not shown
    src.CreateField("NOME", ftString, 20);
    src.CreateField("VALOR", ftFloat)->SetProviderFlags(pfInWhere); // never written
    TDataSetProvider prov;
    prov.SetDataSet(&src);
    prov.SetUpdateMode(upWhereKeyOnly);
    TClientDataSet c;
    c.SetProvider(&prov);
    c.Open();
    // The hidden field can't be found by name and isn't counted, which leaves two fields.
    EXPECT_EQ(c.FindField("ID"), nullptr);
    EXPECT_EQ(c.FieldCount(), 2);
    c.Next();
    c.Edit();
    c.FieldByName("NOME")->SetAsString("B");
    c.FieldByName("VALOR")->SetAsFloat(7);
    c.Post();
    conn.Log.clear();
    EXPECT_EQ(c.ApplyUpdates(-1), 0);
    ASSERT_EQ(conn.Executes().size(), 1u);
    // VALOR was changed too, but its flags lack pfInUpdate, so it stays out of the SET part and
    // the change is still applied.
    EXPECT_EQ(conn.Executes()[0].Sql, "UPDATE T SET NOME = :NOME WHERE ID = :OLD_ID");
    // The second record's key reaches the statement although the client could not see it.
    EXPECT_EQ(conn.Executes()[0].Param("OLD_ID"), Variant(2));
}

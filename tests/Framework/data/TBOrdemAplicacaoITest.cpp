// Orders and their items where the database ties each item to its order (a foreign key),
// on Firebird embedded: a new order goes in before its items, its items' deletes before it.
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/TBSuiteFirebird.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Links the two tables as master and detail through fonte and keeps the order counter found at the
// start in contador. TearDown deletes what was numbered above it, so one test's orders do not
// reach the next.
class TBOrdemAplicacao : public TSuiteFirebird<TBOrdemAplicacao>
{
protected:
    static void SetUpTestSuite()
    {
        // With this key Firebird refuses an item whose order is missing, and the delete of an
        // order that still has items, so writes sent in the wrong order fail instead of going
        // unnoticed.
        PreparaBanco({"ALTER TABLE TPEDIDO_ITEM ADD CONSTRAINT FK_ITEM_PEDIDO FOREIGN KEY (COD_EMPRESA, COD_PEDIDO) "
                      "REFERENCES TPEDIDO (COD_EMPRESA, CODIGO)"});
    }

    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        // A fatal assertion in the base SetUp ends only that function, so it has to be checked
        // here before the tables are built.
        if (HasFatalFailure())
            return;
        ped = Tabela("TBPed", "TPEDIDO");
        fonte.SetDataSet(ped.get());
        item = Tabela("TBItem", "TPEDIDO_ITEM");
        // The two lists pair up by position: COD_EMPRESA with COD_EMPRESA, and the order's CODIGO
        // with the item's COD_PEDIDO.
        item->SetMasterFields("COD_EMPRESA;CODIGO");
        item->SetIndexFieldNames("COD_EMPRESA;COD_PEDIDO");
        item->SetMasterSource(&fonte);
        ped->Open();
        item->Open();
        contador = Numero("select VALOR from TGENERAT where COD_EMPRESA = 1 and TABELA = 'TPEDIDO'");
    }
    void TearDown() override
    {
        item.reset();
        ped.reset();
        // Items go before orders because of the foreign key. The deletes name no company, so the
        // order that the renumbering test adds to company 2 goes too.
        for (const QString& s : {QStringLiteral("delete from TPEDIDO_ITEM where COD_PEDIDO > %1"),
                                 QStringLiteral("delete from TPEDIDO where CODIGO > %1"),
                                 QStringLiteral("update TGENERAT set VALOR = %1 where COD_EMPRESA = 1 and TABELA = 'TPEDIDO'")})
            Executa(s.arg(contador));
        TSuiteFirebird::TearDown();
    }

    std::unique_ptr<TTB> Tabela(const QString& nome, const QString& tabela)
    {
        auto t = std::make_unique<TTB>();
        t->SetName(nome);
        t->SetConnection(&con);
        t->SetTableName(tabela);
        return t;
    }
    // Read on a connection of its own: the tables' may hold a transaction.
    int Numero(const QString& sql)
    {
        auto c = banco->Connect();
        const TSqlResult r = c->Query(sql);
        c->Close();
        // -1 stands for no row or a null, which keeps it apart from a count of 0.
        return r.Rows.empty() || r.Rows.front().front().IsNullOrEmpty() ? -1 : r.Rows.front().front().AsInteger();
    }
    void Executa(const QString& sql)
    {
        auto c = banco->Connect();
        c->Execute(sql);
        c->Close();
    }
    int Itens(int pedido) { return Numero(QStringLiteral("select count(*) from TPEDIDO_ITEM where COD_PEDIDO = %1").arg(pedido)); }
    int Pedidos(int pedido) { return Numero(QStringLiteral("select count(*) from TPEDIDO where CODIGO = %1").arg(pedido)); }

    // A new order with two new items, posted; true when the order's save went through.
    bool NovoPedido()
    {
        ped->Novo();
        ped->FieldByName("COD_EMPRESA")->SetAsInteger(1);
        for (const char* produto : {"ARRUELA", "PINO"}) {
            // The items are saved while their order is still being inserted, so the tables
            // themselves must hold them back until the order is written.
            item->Novo();
            item->FieldByName("PRODUTO")->SetAsString(produto);
            item->Grava();
        }
        return ped->Grava();
    }

    std::unique_ptr<TTB> ped, item;
    TDS fonte;
    int contador = 0;
};

TEST_F(TBOrdemAplicacao, ANewOrderIsWrittenBeforeItsNewItems)
{
    struct Caso
    {
        const char* nome;
        bool aplicaAoGravar; // each save applied at once, or one apply at the end
    };
    for (const Caso& c : {Caso{"applied at each save", true}, Caso{"one apply for the batch", false}}) {
        SCOPED_TRACE(c.nome);
        TDialogosGravados dialogos;
        ped->SetProp_AplicaUpdates(c.aplicaAoGravar);
        item->SetProp_AplicaUpdates(c.aplicaAoGravar);
        ASSERT_TRUE(NovoPedido());
        const int numero = ped->FieldByName("CODIGO")->AsInteger();
        if (!c.aplicaAoGravar) {
            EXPECT_EQ(Pedidos(numero), 0); // held until the apply
            // Called on the order's table alone, yet the checks below expect the items written too
            // and no change left pending in either table.
            EXPECT_EQ(ped->ApplyUpdates(-1), 0);
        }
        EXPECT_EQ(Pedidos(numero), 1);
        EXPECT_EQ(Itens(numero), 2);
        EXPECT_EQ(ped->ChangeCount(), 0);
        EXPECT_EQ(item->ChangeCount(), 0);
        // The text after << is evaluated only when the check fails, so front() is not reached on
        // an empty list.
        EXPECT_TRUE(dialogos->Messages().empty()) << dialogos->Messages().front().text.toStdString();
    }
}

TEST_F(TBOrdemAplicacao, AnOrdersItemsAreDeletedBeforeIt)
{
    ASSERT_TRUE(NovoPedido());
    const int numero = ped->FieldByName("CODIGO")->AsInteger();
    ASSERT_EQ(Itens(numero), 2);
    TDialogosGravados dialogos;
    ped->SetProp_AplicaUpdates(false);
    item->SetProp_AplicaUpdates(false);
    ASSERT_TRUE(ped->Locate("CODIGO", Variant(numero)));
    while (!item->IsEmpty())
        item->Delete();
    ped->Delete();
    EXPECT_EQ(ped->ApplyUpdates(-1), 0);
    EXPECT_EQ(Itens(numero), 0);
    EXPECT_EQ(Pedidos(numero), 0);
    EXPECT_TRUE(dialogos->Messages().empty()) << dialogos->Messages().front().text.toStdString();
}

TEST_F(TBOrdemAplicacao, ARenumberedOrderTakesItsItemsToTheNewNumber)
{
    TDialogosGravados dialogos;
    // These rows take numbers without moving the counter. With contador at 10, 11 is taken in
    // company 1 and 14 in company 2, and the new order must end as 15, past both.
    Executa(QStringLiteral("insert into TPEDIDO (COD_EMPRESA, CODIGO) values (1, %1)").arg(contador + 1));
    Executa(QStringLiteral("insert into TPEDIDO (COD_EMPRESA, CODIGO) values (2, %1)").arg(contador + 4));
    ASSERT_TRUE(NovoPedido());
    EXPECT_EQ(ped->FieldByName("CODIGO")->AsInteger(), contador + 5);
    EXPECT_EQ(Itens(contador + 5), 2);
    // Order contador + 1 exists in company 1, so the foreign key would accept items left on that
    // number; only this count shows that they moved.
    EXPECT_EQ(Itens(contador + 1), 0);
    EXPECT_EQ(item->ChangeCount(), 0);
    EXPECT_TRUE(dialogos->Messages().empty()) << dialogos->Messages().front().text.toStdString();
}

} // namespace

// Numbering, saving, deletion and reconcile of tables on Firebird, embedded and through a server.
#include "Framework/data/PrecisaoDecimal.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/TBSuiteFirebird.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

using namespace testsupport;

namespace {

class TBGravacaoFirebird : public TSuiteFirebirdModos<TBGravacaoFirebird>
{
protected:
    // One database for the suite; each test uses its own counters and rows or puts them back.
    void SetUp() override
    {
        TSuiteFirebirdModos::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_GE(con.PosTabela("TPEDIDO"), 0);
    }
    void TearDown() override
    {
        XIgnoraLogZEQ = false;
        TSuiteFirebird::TearDown();
    }

    std::unique_ptr<TTB> Tabela(const QString& nome, const QString& tabela, TQORConnection* c = nullptr)
    {
        auto t = std::make_unique<TTB>();
        t->SetName(nome);
        t->SetConnection(c ? c : &con);
        t->SetTableName(tabela);
        return t;
    }

    // The items of the orders, as the detail of ped through fonte.
    std::unique_ptr<TTB> Itens(TDS& fonte)
    {
        auto item = Tabela("TBItem", "TPEDIDO_ITEM");
        item->SetMasterFields("COD_EMPRESA;CODIGO");
        item->SetIndexFieldNames("COD_EMPRESA;COD_PEDIDO");
        item->SetMasterSource(&fonte);
        return item;
    }

    // What a statement answers in a connection of its own (the table's may hold a transaction).
    Variant Valor(const QString& sql)
    {
        auto c = banco->Connect();
        const TSqlResult r = c->Query(sql);
        c->Close();
        return r.Rows.empty() || r.Rows.front().empty() ? Variant::Null() : r.Rows.front().front();
    }
    void Executa(const QString& sql)
    {
        auto c = banco->Connect();
        c->Execute(sql);
        c->Close();
    }
    int Contador(int empresa, const QString& chave)
    {
        const Variant v = Valor(QStringLiteral("select VALOR from TGENERAT where COD_EMPRESA = %1 and TABELA = '%2'")
                                    .arg(empresa)
                                    .arg(chave));
        return v.IsNullOrEmpty() ? -1 : v.AsInteger();
    }
    int ContaLinhas(const QString& sql) { return Valor(sql).AsInteger(); }

    // Statements run when the test ends, also when it fails halfway.
    struct TLimpeza
    {
        TBGravacaoFirebird* Teste;
        QStringList Sql;
        ~TLimpeza()
        {
            for (const QString& s : Sql)
                Teste->Executa(s);
        }
    };
    // Puts back the TPEDIDO counter and drops the orders and items numbered above it.
    QStringList VoltaPedidos(int c)
    {
        return {QStringLiteral("delete from TPEDIDO_ITEM where COD_PEDIDO > %1").arg(c),
                QStringLiteral("delete from TPEDIDO where CODIGO > %1").arg(c),
                QStringLiteral("update TGENERAT set VALOR = %1 where COD_EMPRESA = 1 and TABELA = 'TPEDIDO'").arg(c)};
    }
};

TEST_P(TBGravacaoFirebird, NumberingFromTheCounterTable)
{
    // TCIDADE has no company column: 0 and no counter statement at all.
    auto cidade = Tabela("TBCid", "TCIDADE");
    cidade->SetAutoIncremento("CODIGO");
    fab.Log->clear();
    EXPECT_EQ(cidade->Incremento(), 0);
    EXPECT_FALSE(fab.Log->join(u'\n').contains("TGENERAT"));
    EXPECT_EQ(cidade->AutoInc(), -1); // no second numbered field

    auto obs = Tabela("TBObs", "U_OBSERVACAO");
    obs->SetAutoIncremento("CODIGO");
    std::vector<int> avisados;
    obs->DepoisIncremento = [&](TTB*, int n) { avisados.push_back(n); };
    ASSERT_EQ(Contador(1, "U_OBSERVACAO"), -1);
    EXPECT_EQ(obs->Incremento(), 1); // creates the counter row
    EXPECT_EQ(Contador(1, "U_OBSERVACAO"), 1);
    EXPECT_EQ(obs->Incremento(), 2);
    EXPECT_EQ(avisados, (std::vector<int>{1, 2}));

    // The second numbered field has a counter of its own: table name + field name.
    obs->SetProp_AutoInc("DESCRICAO");
    EXPECT_EQ(obs->AutoInc(), 1);
    EXPECT_EQ(Contador(1, "U_OBSERVACAODESCRICAO"), 1);

    // An existing counter goes on from its value.
    const int pedido = Contador(1, "TPEDIDO");
    auto ped = Tabela("TBPed", "TPEDIDO");
    ped->SetAutoIncremento("CODIGO");
    EXPECT_EQ(ped->Incremento(), pedido + 1);
    EXPECT_EQ(Contador(1, "TPEDIDO"), pedido + 1);
    Executa(QStringLiteral("update TGENERAT set VALOR = %1 where COD_EMPRESA = 1 and TABELA = 'TPEDIDO'").arg(pedido));
}

TEST_P(TBGravacaoFirebird, CompanyOfTheRecordOrCompanyOne)
{
    auto obs = Tabela("TBObs", "U_OBSERVACAO");
    obs->SetFilter("U_COD_EMPRESA = 2");
    obs->SetFiltered(true);
    obs->Open();
    obs->Append();
    obs->FieldByName("U_COD_EMPRESA")->SetAsInteger(7);
    const int antes1 = Contador(1, "U_OBSERVACAO");
    EXPECT_EQ(obs->Incremento(), 1);
    EXPECT_EQ(Contador(7, "U_OBSERVACAO"), 1);
    obs->prop_IgnoraEmpresaIncremento = true;
    const int n = obs->Incremento();
    EXPECT_EQ(n, antes1 < 0 ? 1 : antes1 + 1);
    EXPECT_EQ(Contador(1, "U_OBSERVACAO"), n);
    EXPECT_EQ(Contador(7, "U_OBSERVACAO"), 1);
    obs->Cancel();
}

TEST_P(TBGravacaoFirebird, NumberingNeverEndsTheCallersTransaction)
{
    auto ped = Tabela("TBPed", "TPEDIDO");
    ped->SetAutoIncremento("CODIGO");
    const int antes = Contador(1, "TPEDIDO");
    con.StartTransaction();
    con.SqlConnection().Execute("insert into TCIDADE (CODIGO, NOME) values (900, 'DESFEITA')");
    const int n = ped->Incremento();
    EXPECT_TRUE(con.InTransaction());
    con.Rollback();
    EXPECT_EQ(n, antes + 1);
    EXPECT_EQ(Contador(1, "TPEDIDO"), antes + 1); // committed on its own
    EXPECT_EQ(ContaLinhas("select count(*) from TCIDADE where CODIGO = 900"), 0);
    Executa(QStringLiteral("update TGENERAT set VALOR = %1 where COD_EMPRESA = 1 and TABELA = 'TPEDIDO'").arg(antes));
}

TEST_P(TBGravacaoFirebird, FailuresComeBackAsErrorMessage)
{
    // A counter key longer than the column is refused, not cut.
    auto longa = Tabela(QStringLiteral("TBLonga"), "TPEDIDO");
    longa->SetProp_AutoInc(QString(160, u'X'));
    try {
        longa->AutoInc();
        FAIL() << "numbered";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Error Message: ")) << e.Message().toStdString();
    }

    // A counter table that refuses every write: a bounded number of attempts, then the error.
    Executa("create exception E_CONTADOR 'contador bloqueado'");
    Executa("create trigger T_CONTADOR for TGENERAT before update or insert as begin "
            "if (new.TABELA = 'TPEDIDO_ITEM') then exception E_CONTADOR; end");
    auto item = Tabela("TBItem", "TPEDIDO_ITEM");
    item->SetAutoIncremento("ITEM");
    try {
        item->Incremento();
        FAIL() << "numbered";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Error Message: ")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("contador bloqueado")) << e.Message().toStdString();
    }
    Executa("drop trigger T_CONTADOR");
    Executa("drop exception E_CONTADOR");
}

// Two stations numbering at once, each on its own attachment and thread.
TEST_P(TBGravacaoFirebird, TwoStationsNeverShareANumber)
{
    constexpr int kPorEstacao = 1000;
    const QString chave = "TSOL_MAX_OS";
    const int inicio = std::max(0, Contador(1, chave));
    std::vector<int> numeros[2];
    QString erros[2];
    auto estacao = [&](int i) {
        try {
            TFabricaFixa f;
            f.Settings = banco->Settings();
            TQORConnection c;
            c.SetDriverName("FB");
            c.SetFabricaConexao(f.Fabrica());
            c.SetProp_CarregarTabelasSistema(false); // the dictionary is loaded already
            c.Open();
            TTB t;
            t.SetName(QStringLiteral("TBEstacao%1").arg(i));
            t.SetConnection(&c);
            t.SetTableName("TSOL_MAX_OS");
            t.SetAutoIncremento("CODIGO");
            for (int n = 0; n < kPorEstacao; ++n)
                numeros[i].push_back(t.Incremento());
        } catch (const Exception& e) {
            erros[i] = e.Message();
        }
    };
    std::thread a(estacao, 0), b(estacao, 1);
    a.join();
    b.join();
    ASSERT_TRUE(erros[0].isEmpty()) << erros[0].toStdString();
    ASSERT_TRUE(erros[1].isEmpty()) << erros[1].toStdString();
    std::set<int> todos(numeros[0].begin(), numeros[0].end());
    todos.insert(numeros[1].begin(), numeros[1].end());
    EXPECT_EQ(todos.size(), 2u * kPorEstacao); // no number handed out twice
    EXPECT_EQ(*todos.begin(), inicio + 1);
    EXPECT_EQ(*todos.rbegin(), inicio + 2 * kPorEstacao); // and none lost
    EXPECT_EQ(Contador(1, chave), inicio + 2 * kPorEstacao);
}


// Four stations saving numbered orders with their items at once, each on its own
// attachment and thread: every order gets its own number, none is skipped, and each keeps
// every item saved with it.
TEST_P(TBGravacaoFirebird, FourStationsSaveNumberedOrdersWithTheirItems)
{
    constexpr int kEstacoes = 4;
    constexpr int kPorEstacao = 1000;
    constexpr int kItens = 2;
    const int c = std::max(0, Contador(1, "TPEDIDO"));
    TLimpeza limpa{this, VoltaPedidos(c)};
    std::vector<int> numeros[kEstacoes];
    QString erros[kEstacoes];
    auto estacao = [&](int i) {
        try {
            TFabricaFixa f;
            f.Settings = banco->Settings();
            TQORConnection cx;
            cx.SetDriverName("FB");
            cx.SetFabricaConexao(f.Fabrica());
            cx.SetProp_CarregarTabelasSistema(false); // the dictionary is loaded already
            cx.Open();
            auto ped = Tabela(QStringLiteral("TBPed%1").arg(i), "TPEDIDO", &cx);
            TDS fonte;
            fonte.SetDataSet(ped.get());
            auto item = Tabela(QStringLiteral("TBItem%1").arg(i), "TPEDIDO_ITEM", &cx);
            item->SetMasterFields("COD_EMPRESA;CODIGO");
            item->SetIndexFieldNames("COD_EMPRESA;COD_PEDIDO");
            item->SetMasterSource(&fonte);
            ped->SetFilter(QStringLiteral("CODIGO > %1").arg(c));
            ped->SetFiltered(true);
            ped->Open();
            item->Open();
            for (int n = 0; n < kPorEstacao; ++n) {
                ped->Novo();
                ped->FieldByName("COD_EMPRESA")->SetAsInteger(1);
                ped->FieldByName("TOTAL")->SetAsFloat(i * 10000 + n); // whose save it was
                for (int k = 1; k <= kItens; ++k) {
                    item->Novo();
                    item->FieldByName("ITEM")->SetAsInteger(k);
                    item->FieldByName("PRODUTO")->SetAsString(QStringLiteral("E%1-%2").arg(i).arg(n));
                    item->Grava();
                }
                if (!ped->Grava())
                    throw Exception(QStringLiteral("save %1 refused").arg(n));
                numeros[i].push_back(ped->FieldByName("CODIGO")->AsInteger());
            }
        } catch (const Exception& e) {
            erros[i] = e.Message();
        }
    };
    std::vector<std::thread> estacoes;
    for (int i = 0; i < kEstacoes; ++i)
        estacoes.emplace_back(estacao, i);
    for (std::thread& t : estacoes)
        t.join();
    for (const QString& e : erros)
        ASSERT_TRUE(e.isEmpty()) << e.toStdString();

    constexpr int kTotal = kEstacoes * kPorEstacao;
    std::set<int> todos;
    for (const auto& l : numeros)
        todos.insert(l.begin(), l.end());
    EXPECT_EQ(todos.size(), size_t(kTotal)); // no number handed out twice
    EXPECT_EQ(*todos.begin(), c + 1);
    EXPECT_EQ(*todos.rbegin(), c + kTotal); // and none skipped
    EXPECT_EQ(Contador(1, "TPEDIDO"), c + kTotal);
    const QString acima = QString::number(c);
    EXPECT_EQ(ContaLinhas("select count(distinct CODIGO) from TPEDIDO where COD_EMPRESA = 1 and CODIGO > " + acima), kTotal);
    EXPECT_EQ(ContaLinhas("select count(*) from TPEDIDO_ITEM where COD_PEDIDO > " + acima), kTotal * kItens);
    // Each order holds its own items: the station and save its total names, both items.
    EXPECT_EQ(ContaLinhas("select count(*) from TPEDIDO p where p.CODIGO > " + acima
                          + " and (select count(*) from TPEDIDO_ITEM i where i.COD_EMPRESA = p.COD_EMPRESA"
                            " and i.COD_PEDIDO = p.CODIGO and i.PRODUTO = 'E' || cast(p.TOTAL / 10000 as integer)"
                            " || '-' || mod(cast(p.TOTAL as integer), 10000)) <> "
                          + QString::number(kItens)),
              0);
}


// A new order saved on a number another station took meanwhile.
TEST_P(TBGravacaoFirebird, CollidingNumberIsRenumberedAndTheDetailsFollow)
{
    TDialogosGravados dialogos;
    auto ped = Tabela("TBPed", "TPEDIDO");
    TDS fonte;
    fonte.SetDataSet(ped.get());
    auto item = Itens(fonte);
    ped->Open();
    item->Open();
    ASSERT_EQ(ped->AutoIncremento(), "CODIGO");
    const int c = Contador(1, "TPEDIDO");
    TLimpeza limpa{this, VoltaPedidos(c)};
    Executa(QStringLiteral("insert into TPEDIDO (COD_EMPRESA, CODIGO) values (1, %1)").arg(c + 1));
    Executa(QStringLiteral("insert into TPEDIDO (COD_EMPRESA, CODIGO) values (2, %1)").arg(c + 4));

    ped->Novo();
    ped->FieldByName("COD_EMPRESA")->SetAsInteger(1);
    for (const char* produto : {"ARRUELA", "PINO"}) {
        item->Novo();
        EXPECT_EQ(item->FieldByName("COD_EMPRESA")->AsInteger(), 1);
        item->FieldByName("PRODUTO")->SetAsString(produto);
        item->Grava();
    }
    EXPECT_EQ(ContaLinhas("select count(*) from TPEDIDO_ITEM where PRODUTO = 'ARRUELA'"), 0); // held
    EXPECT_TRUE(ped->Grava());

    // The highest number of the table plus one, the counter moved past it, nothing left pending.
    EXPECT_EQ(ped->FieldByName("CODIGO")->AsInteger(), c + 5);
    EXPECT_EQ(Contador(1, "TPEDIDO"), c + 5);
    EXPECT_EQ(ped->ChangeCount(), 0);
    EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO where COD_EMPRESA = 1 and CODIGO = %1").arg(c + 5)), 1);
    EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO_ITEM where COD_PEDIDO = %1").arg(c + 5)), 2);
    EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO_ITEM where COD_PEDIDO = %1").arg(c + 1)), 0);
    EXPECT_TRUE(dialogos->Messages().empty());
}

// A renumbered record whose counter cannot be moved forward fails its save, and the message
// says which counter: "Erro: " the main one, "Error Message: " the second.
TEST_P(TBGravacaoFirebird, ACounterThatCannotMoveForwardFailsTheRenumberedSave)
{
    struct TCaso
    {
        const char* Segundo; // the table's second numbered field, or none
        const char* Recusa;  // the counter writes the trigger refuses
        const char* Prefixo;
    };
    const TCaso casos[] = {
        {"", "new.TABELA = 'TPEDIDO' and new.VALOR > %1", "Erro: "},
        {"COD_CLIENTE", "new.TABELA = 'TPEDIDOCOD_CLIENTE' and new.VALOR > 800000", "Error Message: "},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Prefixo);
        TDialogosGravados dialogos;
        const int c = Contador(1, "TPEDIDO");
        QStringList limpeza = {QStringLiteral("drop trigger T_RENUMERA"), QStringLiteral("drop exception E_RENUMERA"),
                               QStringLiteral("delete from TGENERAT where TABELA = 'TPEDIDOCOD_CLIENTE'")};
        limpeza += VoltaPedidos(c);
        TLimpeza limpa{this, limpeza};
        // The number the record takes is already stored: only renumbering can save it, and
        // the second counter's renumbered value goes past what numbering ever gives.
        Executa(QStringLiteral("insert into TPEDIDO (COD_EMPRESA, CODIGO) values (1, %1)").arg(c + 1));
        Executa(QStringLiteral("insert into TPEDIDO (COD_EMPRESA, CODIGO, COD_CLIENTE) values (2, %1, 900000)").arg(c + 2));
        Executa("create exception E_RENUMERA 'contador travado'");
        Executa(QStringLiteral("create trigger T_RENUMERA for TGENERAT before update or insert as begin "
                               "if (%1) then exception E_RENUMERA; end")
                    .arg(QString::fromLatin1(caso.Recusa).replace(QLatin1String("%1"), QString::number(c + 1))));

        auto ped = Tabela("TBPed", "TPEDIDO");
        ped->SetProp_AutoInc(QString::fromLatin1(caso.Segundo));
        ped->Open();
        ASSERT_EQ(ped->AutoIncremento(), "CODIGO");
        ped->Novo();
        ped->FieldByName("COD_EMPRESA")->SetAsInteger(1);
        try {
            ped->Grava();
            ADD_FAILURE() << "saved";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromLatin1(caso.Prefixo))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("contador travado")) << e.Message().toStdString();
        }
        EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO where COD_EMPRESA = 1 and CODIGO > %1").arg(c + 1)), 0);
        ped->Cancela();
        ped->Close();
    }
}

// Refusals renumbering cannot cure go to the designer's handler, once, without looping.
TEST_P(TBGravacaoFirebird, OtherRefusalsReachTheDesignersHandler)
{
    TDialogosGravados dialogos;
    struct Caso
    {
        const char* tabela;
        const char* numerado; // "" when the table numbers nothing
        const char* colisao;  // the row put there behind the table's back
    };
    for (const Caso& k : {Caso{"TCIDADE", "", "insert into TCIDADE (CODIGO, NOME) values (950, 'X')"},
                          Caso{"TSOL_MAX_OS", "VALOR", "insert into TSOL_MAX_OS (COD_EMPRESA, CODIGO) values (1, 950)"}}) {
        SCOPED_TRACE(k.tabela);
        Executa(k.colisao);
        auto t = Tabela("TBCaso", k.tabela);
        int chamadas = 0;
        QString mensagem;
        t->OnReconcileError = [&](TCustomClientDataSet*, EReconcileError& e, TUpdateKind kind, TReconcileAction& a) {
            ++chamadas;
            mensagem = e.Message();
            EXPECT_EQ(kind, ukInsert);
            a = raCancel;
        };
        t->Open();
        t->SetAutoIncremento(k.numerado);
        t->Novo();
        if (QString(k.tabela) == "TCIDADE") {
            t->FieldByName("CODIGO")->SetAsInteger(950);
        } else {
            t->FieldByName("COD_EMPRESA")->SetAsInteger(1);
            t->FieldByName("CODIGO")->SetAsInteger(950); // the key is not the numbered field
        }
        EXPECT_THROW(t->Grava(), EAbort); // cancelled: no save
        EXPECT_GE(chamadas, 1);
        EXPECT_LE(chamadas, 1);
        EXPECT_TRUE(mensagem.toUpper().contains("PRIMARY")) << mensagem.toStdString();
        EXPECT_EQ(t->ChangeCount(), 0); // cancelled by the handler
    }
    Executa("delete from TCIDADE where CODIGO = 950");
    Executa("delete from TSOL_MAX_OS where CODIGO = 950");
    EXPECT_TRUE(dialogos->Messages().empty());
}

// A customer's order edited to a value a unique column already holds: renumbering cannot
// cure that, so the refusal goes straight to the dialog and, whatever the answer, the order
// keeps its number and its items stay with it, in memory and in the database.
TEST_P(TBGravacaoFirebird, RefusalOfAUniqueColumnIsNeverRenumbered)
{
    const int c = Contador(1, "TPEDIDO");
    TLimpeza limpa{this, VoltaPedidos(c) << "alter table TPEDIDO drop constraint UQ_TPEDIDO_TOTAL"};
    Executa("alter table TPEDIDO add constraint UQ_TPEDIDO_TOTAL unique (TOTAL)");
    Executa(QStringLiteral("insert into TPEDIDO (COD_EMPRESA, CODIGO, TOTAL) values (1, %1, 100)").arg(c + 1));
    Executa(QStringLiteral("insert into TPEDIDO (COD_EMPRESA, CODIGO, TOTAL) values (1, %1, 200)").arg(c + 2));
    for (int i = 1; i <= 2; ++i)
        Executa(QStringLiteral("insert into TPEDIDO_ITEM (COD_EMPRESA, COD_PEDIDO, ITEM) values (1, %1, %2)").arg(c + 2).arg(i));
    Executa(QStringLiteral("update TGENERAT set VALOR = %1 where COD_EMPRESA = 1 and TABELA = 'TPEDIDO'").arg(c + 2));

    auto abre = [&](TTB& ped, TTB& item) {
        ped.SetFilter(QStringLiteral("CODIGO > %1").arg(c));
        ped.SetFiltered(true);
        ped.Open();
        item.Open();
    };
    auto emBanco = [&](const QString& onde) { return ContaLinhas("select count(*) from " + onde); };
    auto comoEstavam = [&](TTB& item) {
        EXPECT_EQ(emBanco(QStringLiteral("TPEDIDO where CODIGO > %1").arg(c)), 2);
        EXPECT_EQ(emBanco(QStringLiteral("TPEDIDO where CODIGO = %1 and TOTAL = 200").arg(c + 2)), 1);
        EXPECT_EQ(emBanco(QStringLiteral("TPEDIDO_ITEM where COD_PEDIDO = %1").arg(c + 2)), 2);
        EXPECT_EQ(emBanco(QStringLiteral("TPEDIDO_ITEM where COD_PEDIDO > %1").arg(c + 2)), 0);
        EXPECT_EQ(Contador(1, "TPEDIDO"), c + 2);
        EXPECT_EQ(item.ChangeCount(), 0);
        ASSERT_EQ(item.RecordCount(), 2);
        for (int i = 1; i <= 2; ++i) {
            item.SetRecNo(i);
            EXPECT_EQ(item.FieldByName("COD_PEDIDO")->AsInteger(), c + 2);
        }
    };

    struct Caso
    {
        const char* nome;
        int resposta; // the dialog's button, -1 when closed
        bool pendente;
    };
    // Whatever the answer, the save did not happen and the post says so.
    for (const Caso& k : {Caso{"Ignorar", 1, true}, Caso{"Cancelar", 2, true}, Caso{"Recarregar", 3, false},
                          Caso{"closed", -1, true}}) {
        SCOPED_TRACE(k.nome);
        TDialogosGravados dialogos;
        dialogos->QueueAnswer(k.resposta);
        auto ped = Tabela("TBPed", "TPEDIDO");
        TDS fonte;
        fonte.SetDataSet(ped.get());
        auto item = Itens(fonte);
        abre(*ped, *item);
        ASSERT_TRUE(ped->Locate("CODIGO", Variant(c + 2)));
        ASSERT_EQ(item->RecordCount(), 2);
        fab.Log->clear();
        ped->Editar();
        ped->FieldByName("TOTAL")->SetAsFloat(100);
        EXPECT_THROW(ped->Grava(), EAbort);
        EXPECT_EQ(ped->State(), dsBrowse);

        ASSERT_EQ(dialogos->Messages().size(), 1u);
        EXPECT_EQ(dialogos->Messages()[0].title, U("Erro de atualização - Alteração"));
        EXPECT_FALSE(fab.Log->join(u'\n').contains("select max(", Qt::CaseInsensitive));
        EXPECT_EQ(ped->FieldByName("CODIGO")->AsInteger(), c + 2);
        EXPECT_EQ(ped->ChangeCount(), k.pendente ? 1 : 0);
        EXPECT_EQ(ped->FieldByName("TOTAL")->AsFloat(), k.pendente ? 100.0 : 200.0);
        comoEstavam(*item);

        // A later save of the same order is an ordinary update of it.
        ped->Editar();
        ped->FieldByName("TOTAL")->SetAsFloat(300);
        ped->Grava();
        EXPECT_EQ(ped->ChangeCount(), 0);
        EXPECT_EQ(emBanco(QStringLiteral("TPEDIDO where CODIGO = %1 and TOTAL = 300").arg(c + 2)), 1);
        EXPECT_EQ(emBanco(QStringLiteral("TPEDIDO where CODIGO > %1").arg(c)), 2);
        Executa(QStringLiteral("update TPEDIDO set TOTAL = 200 where CODIGO = %1").arg(c + 2));
    }

    // A new order refused by the same column keeps the number it was given.
    TDialogosGravados dialogos;
    dialogos->QueueAnswer(1); // Ignorar
    auto ped = Tabela("TBPed", "TPEDIDO");
    TDS fonte;
    fonte.SetDataSet(ped.get());
    auto item = Itens(fonte);
    abre(*ped, *item);
    fab.Log->clear();
    ped->Novo();
    ped->FieldByName("COD_EMPRESA")->SetAsInteger(1);
    ped->FieldByName("TOTAL")->SetAsFloat(200);
    EXPECT_THROW(ped->Grava(), EAbort);
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].title, U("Erro de atualização - Inclusão"));
    EXPECT_FALSE(fab.Log->join(u'\n').contains("select max(", Qt::CaseInsensitive));
    EXPECT_EQ(ped->FieldByName("CODIGO")->AsInteger(), c + 3);
    EXPECT_EQ(ped->ChangeCount(), 1);
    EXPECT_EQ(Contador(1, "TPEDIDO"), c + 3);
    EXPECT_EQ(emBanco(QStringLiteral("TPEDIDO where CODIGO > %1").arg(c + 2)), 0);
    ped->Cancela();
}

// A save the database refused is no save, whoever answers for the refusal: the post raises
// the silent abort (the dialog or the handler has told the user), and a batch apply gives
// its error count unless the refusal was called off, which is an abort as well.
TEST_P(TBGravacaoFirebird, ARefusedSaveNeverLooksDone)
{
    const int c = Contador(1, "TPEDIDO");
    TLimpeza limpa{this, VoltaPedidos(c) << "alter table TPEDIDO drop constraint CK_TPEDIDO_TOTAL"};
    Executa("alter table TPEDIDO add constraint CK_TPEDIDO_TOTAL check (TOTAL is null or TOTAL <> 13)");
    auto novoPedido = [&](TTB& ped, double total) {
        ped.Novo();
        ped.FieldByName("COD_EMPRESA")->SetAsInteger(1);
        ped.FieldByName("TOTAL")->SetAsFloat(total);
    };
    auto abre = [&](TTB& ped) {
        ped.SetFilter(QStringLiteral("CODIGO > %1").arg(c));
        ped.SetFiltered(true);
        ped.Open();
    };

    // The stock dialog, on a post: every answer stops the caller; the record stays to correct
    // unless "Recarregar" dropped it.
    struct Resposta
    {
        const char* nome;
        int botao;
        int pendentes;
    };
    for (const Resposta& k : {Resposta{"Ignorar", 1, 1}, Resposta{"Cancelar", 2, 1}, Resposta{"fechado", -1, 1},
                              Resposta{"Recarregar", 3, 0}}) {
        SCOPED_TRACE(k.nome);
        TDialogosGravados dialogos;
        dialogos->QueueAnswer(k.botao);
        auto ped = Tabela("TBPed", "TPEDIDO");
        abre(*ped);
        novoPedido(*ped, 13);
        EXPECT_THROW(ped->Grava(), EAbort);
        ASSERT_EQ(dialogos->Messages().size(), 1u);
        EXPECT_EQ(dialogos->Messages()[0].title, U("Erro de atualização - Inclusão"));
        EXPECT_TRUE(dialogos->Messages()[0].text.contains("CK_TPEDIDO_TOTAL")) << dialogos->Messages()[0].text.toStdString();
        EXPECT_EQ(ped->State(), dsBrowse);
        EXPECT_EQ(ped->ChangeCount(), k.pendentes);
        EXPECT_EQ(ped->RecordCount(), k.pendentes);
        EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO where CODIGO > %1").arg(c)), 0);
        if (k.pendentes) {
            ped->Editar();
            ped->FieldByName("TOTAL")->SetAsFloat(14);
            EXPECT_TRUE(ped->Grava());
            EXPECT_EQ(ped->ChangeCount(), 0);
            EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO where CODIGO > %1 and TOTAL = 14").arg(c)), 1);
            Executa(QStringLiteral("delete from TPEDIDO where CODIGO > %1").arg(c));
        }
    }

    // A batch: "Ignorar" leaves the refused change counted, "Cancelar" calls the apply off;
    // either way none of it stays in the database.
    struct Lote
    {
        const char* nome;
        int botao;
        bool aborta;
    };
    for (const Lote& k : {Lote{"Ignorar", 1, false}, Lote{"Cancelar", 2, true}}) {
        SCOPED_TRACE(k.nome);
        TDialogosGravados dialogos;
        dialogos->QueueAnswer(k.botao);
        auto ped = Tabela("TBPed", "TPEDIDO");
        ped->SetProp_AplicaUpdates(false);
        abre(*ped);
        novoPedido(*ped, 5);
        ped->Grava();
        novoPedido(*ped, 13);
        ped->Grava();
        ASSERT_EQ(ped->ChangeCount(), 2);
        if (k.aborta)
            EXPECT_THROW(ped->ApplyUpdates(-1), EAbort);
        else
            EXPECT_EQ(ped->ApplyUpdates(-1), 1);
        EXPECT_EQ(dialogos->Messages().size(), 1u);
        // One save, whole or nothing: the change the database took goes back as well.
        EXPECT_EQ(ped->ChangeCount(), 2);
        EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO where CODIGO > %1").arg(c)), 0);
        ped->Cancela();
        Executa(QStringLiteral("delete from TPEDIDO where CODIGO > %1").arg(c));
    }

    // The designer's handler answers instead of the dialog: only a correction that the
    // database takes makes the post a save.
    struct Manipulador
    {
        const char* nome;
        TReconcileAction acao;
        bool corrige;
        bool grava;
    };
    for (const Manipulador& k : {Manipulador{"raAbort", raAbort, false, false}, Manipulador{"raSkip", raSkip, false, false},
                                 Manipulador{"raCancel", raCancel, false, false},
                                 Manipulador{"raCorrect", raCorrect, true, true},
                                 Manipulador{"raCorrect still refused", raCorrect, false, false}}) {
        SCOPED_TRACE(k.nome);
        TDialogosGravados dialogos;
        auto ped = Tabela("TBPed", "TPEDIDO");
        int chamadas = 0;
        ped->OnReconcileError = [&](TCustomClientDataSet* d, EReconcileError&, TUpdateKind, TReconcileAction& acao) {
            ++chamadas;
            if (k.corrige) {
                d->Edit();
                d->FieldByName("TOTAL")->SetAsFloat(14);
                d->Post();
            }
            acao = k.acao;
        };
        abre(*ped);
        novoPedido(*ped, 13);
        if (k.grava)
            EXPECT_TRUE(ped->Grava());
        else
            EXPECT_THROW(ped->Grava(), EAbort);
        EXPECT_GE(chamadas, 1);
        EXPECT_TRUE(dialogos->Messages().empty());
        EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO where CODIGO > %1").arg(c)), k.grava ? 1 : 0);
        ped->Cancela();
        Executa(QStringLiteral("delete from TPEDIDO where CODIGO > %1").arg(c));
    }
}

// An order whose third item the database refuses: none of the order reaches the database,
// the dialog shows why, and the order with its three items stays pending, to be corrected
// and saved again.
TEST_P(TBGravacaoFirebird, ARefusedItemLeavesNoneOfTheOrder)
{
    const int c = Contador(1, "TPEDIDO");
    TLimpeza limpa{this, VoltaPedidos(c) << "alter table TPEDIDO_ITEM drop constraint CK_TPEDIDO_ITEM_QTDE"
                                         << "delete from THISTORICO_ALTERACOES where ALTERACAO = 'Pedido novo'"};
    Executa("alter table TPEDIDO_ITEM add constraint CK_TPEDIDO_ITEM_QTDE check (QTDE is null or QTDE <> 13)");
    struct Caso
    {
        const char* nome;
        int botao;
        bool transacao; // the caller's transaction open around the save
    };
    for (const Caso& k : {Caso{"Ignorar", 1, false}, Caso{"Cancelar", 2, false}, Caso{"Ignorar, caller's", 1, true}}) {
        SCOPED_TRACE(k.nome);
        TDialogosGravados dialogos;
        dialogos->QueueAnswer(k.botao);
        auto ped = Tabela("TBPed", "TPEDIDO");
        TDS fonte;
        fonte.SetDataSet(ped.get());
        auto item = Itens(fonte);
        // The screen's own history row of the new order belongs to the order's save.
        ped->BeforePost = [&](TDataSet* d) {
            if (d->State() == dsInsert)
                ped->RegistraHistoricoAlteracao("Pedido novo", "CODIGO", "", d->FieldByName("CODIGO")->AsString(), "");
        };
        const auto historicos = [&](const QString& chave) {
            return ContaLinhas("select count(*) from THISTORICO_ALTERACOES where ALTERACAO = 'Pedido novo' and "
                               "TABELA_INDICE_PRIMARIO = '" + chave + "'");
        };
        ped->SetFilter(QStringLiteral("CODIGO > %1").arg(c));
        ped->SetFiltered(true);
        ped->Open();
        item->Open();
        ped->Novo();
        ped->FieldByName("COD_EMPRESA")->SetAsInteger(1);
        for (int i = 1; i <= 3; ++i) {
            item->Novo();
            item->FieldByName("ITEM")->SetAsInteger(i);
            item->FieldByName("QTDE")->SetAsFloat(i == 3 ? 13 : i);
            item->Grava();
        }
        if (k.transacao) {
            con.StartTransaction();
            con.SqlConnection().Execute("insert into TCIDADE (CODIGO, NOME) values (901, 'DO CHAMADOR')");
        }
        EXPECT_THROW(ped->Grava(), EAbort);
        if (k.transacao) {
            // Back to the savepoint only: the caller's own work stays, for the caller to commit.
            EXPECT_TRUE(con.InTransaction());
            con.Commit();
            EXPECT_EQ(ContaLinhas("select count(*) from TCIDADE where CODIGO = 901"), 1);
            Executa("delete from TCIDADE where CODIGO = 901");
        }
        ASSERT_EQ(dialogos->Messages().size(), 1u);
        EXPECT_EQ(dialogos->Messages()[0].title, U("Erro de atualização - Inclusão"));
        EXPECT_TRUE(dialogos->Messages()[0].text.contains("CK_TPEDIDO_ITEM_QTDE")) << dialogos->Messages()[0].text.toStdString();
        EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO where CODIGO > %1").arg(c)), 0);
        EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO_ITEM where COD_PEDIDO > %1").arg(c)), 0);
        EXPECT_EQ(ped->State(), dsBrowse);
        EXPECT_EQ(ped->ChangeCount(), 1);
        EXPECT_EQ(ped->UpdateStatus(), usInserted);
        EXPECT_EQ(item->ChangeCount(), 3);
        EXPECT_EQ(item->RecordCount(), 3);
        const int numero = ped->FieldByName("CODIGO")->AsInteger();
        EXPECT_GT(numero, c);
        EXPECT_EQ(historicos(QStringLiteral("1;%1").arg(numero)), 0);

        // Corrected in the screen's way: the order edited, its item fixed, the order saved.
        ped->Editar();
        ASSERT_TRUE(item->Locate("ITEM", Variant(3)));
        item->Edit();
        item->FieldByName("QTDE")->SetAsFloat(3);
        item->Post();
        EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO_ITEM where COD_PEDIDO > %1").arg(c)), 0);
        EXPECT_TRUE(ped->Grava());
        EXPECT_EQ(ped->ChangeCount(), 0);
        EXPECT_EQ(item->ChangeCount(), 0);
        EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO where CODIGO = %1").arg(numero)), 1);
        EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO_ITEM where COD_PEDIDO = %1").arg(numero)), 3);
        EXPECT_EQ(historicos(QStringLiteral("1;%1").arg(numero)), 1);
        EXPECT_EQ(dialogos->Messages().size(), 1u);
        Executa(QStringLiteral("delete from TPEDIDO_ITEM where COD_PEDIDO > %1").arg(c));
        Executa(QStringLiteral("delete from TPEDIDO where CODIGO > %1").arg(c));
    }
}

// A detail first opened while its master's record is new or edited joined after the hold:
// releasing the master leaves its own setting alone, so its rows still reach the database
// at once.
TEST_P(TBGravacaoFirebird, DetailOpenedWhileItsMasterIsHeldKeepsItsSetting)
{
    const int c = Contador(1, "TPEDIDO");
    TLimpeza limpa{this, VoltaPedidos(c)};
    auto ped = Tabela("TBPed", "TPEDIDO");
    ped->SetFilter(QStringLiteral("CODIGO > %1").arg(c));
    ped->SetFiltered(true);
    ped->Open();
    for (const char* passo : {"Novo", "Editar"}) {
        SCOPED_TRACE(passo);
        TDS fonte;
        fonte.SetDataSet(ped.get());
        auto item = Itens(fonte);
        if (QString(passo) == "Novo") {
            ped->Novo();
            ped->FieldByName("COD_EMPRESA")->SetAsInteger(1);
        } else {
            ped->Editar();
        }
        item->Open(); // registers with the held master
        ped->Grava();
        EXPECT_TRUE(item->prop_AplicaUpdates());
        item->Novo();
        item->FieldByName("ITEM")->SetAsInteger(QString(passo) == "Novo" ? 1 : 2);
        item->Grava();
        EXPECT_EQ(item->ChangeCount(), 0);
        EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO_ITEM where COD_PEDIDO = %1").arg(c + 1)),
                  QString(passo) == "Novo" ? 1 : 2);
        item->SetMasterSource(nullptr);
    }
}

TEST_P(TBGravacaoFirebird, BeforePostChecksAndRounds)
{
    TDialogosGravados dialogos;
    auto cid = Tabela("TBCid", "TCIDADE");
    cid->prop_TabelaVaziaPrimeiraExecucao = true;
    cid->Open();
    for (TSatrib& c : XTabelasSistema.at(static_cast<size_t>(cid->xPosTabela)).Campos)
        if (c.Campo.compare("NOME", Qt::CaseInsensitive) == 0)
            c.Obrigatorio = true;
    cid->Close();
    cid->SetProp_AplicaUpdates(false);
    cid->Open();
    cid->Novo();
    cid->FieldByName("NOME")->SetAsString(U("  \t "));
    EXPECT_THROW(cid->Grava(), EAbort);
    EXPECT_EQ(cid->State(), dsInsert);
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text, U(" O campo \"Nome\" não pode estar vazio"));
    // The numbered field is never refused as required.
    cid->FieldByName("NOME")->SetAsString("LIMEIRA");
    cid->SetAutoIncremento("CODIGO");
    EXPECT_TRUE(cid->Grava()); // CODIGO is required but numbered (no number here: TCIDADE has no company)
    EXPECT_TRUE(cid->FieldByName("CODIGO")->IsNull());
    cid->Cancela();

    const int antes = TPrecisaoDecimal::CasasValor;
    TPrecisaoDecimal::CasasValor = 2;
    auto item = Tabela("TBItem", "TPEDIDO_ITEM");
    item->SetProp_AplicaUpdates(false);
    item->SetAutoIncremento(QString());
    item->Open();
    item->Novo();
    item->FieldByName("COD_EMPRESA")->SetAsInteger(1);
    item->FieldByName("COD_PEDIDO")->SetAsInteger(1);
    item->FieldByName("ITEM")->SetAsInteger(99);
    item->FieldByName("VALOR")->SetAsFloat(1.23456);
    item->FieldByName("QTDE")->SetAsFloat(1.23456); // the quantity count is 0: left alone
    item->Grava();
    EXPECT_DOUBLE_EQ(item->FieldByName("VALOR")->AsFloat(), 1.23);
    EXPECT_DOUBLE_EQ(item->FieldByName("QTDE")->AsFloat(), 1.23456);
    for (TSatrib& c : XTabelasSistema.at(static_cast<size_t>(item->xPosTabela)).Campos)
        if (c.Campo.compare("VALOR", Qt::CaseInsensitive) == 0)
            c.Precisao_decimal = 3; // the field's own count wins
    item->Editar();
    item->FieldByName("VALOR")->SetAsFloat(1.23456);
    item->Grava();
    EXPECT_DOUBLE_EQ(item->FieldByName("VALOR")->AsFloat(), 1.235);
    TPrecisaoDecimal::CasasValor = antes;
    EXPECT_EQ(item->ChangeCount(), 1);
    EXPECT_TRUE(item->Cancela());
    EXPECT_EQ(item->ChangeCount(), 0);
}

TEST_P(TBGravacaoFirebird, CancelaDropsEveryPendingPost)
{
    auto cid = Tabela("TBCid", "TCIDADE");
    cid->SetProp_AplicaUpdates(false);
    cid->Open();
    for (int i = 0; i < 3; ++i) {
        cid->Novo();
        cid->FieldByName("CODIGO")->SetAsInteger(700 + i);
        cid->Grava();
    }
    EXPECT_EQ(cid->ChangeCount(), 3);
    cid->Novo();
    cid->Cancela();
    EXPECT_EQ(cid->ChangeCount(), 0);
    EXPECT_EQ(cid->RecordCount(), 0);
}

TEST_P(TBGravacaoFirebird, DeletionAsksAndGivesTheNumberBack)
{
    TDialogosGravados dialogos;
    auto ped = Tabela("TBPed", "TPEDIDO");
    ped->Open();
    EXPECT_FALSE(ped->Apaga());
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text, "Arquivo Vazio ! ");

    const int c = Contador(1, "TPEDIDO");
    TLimpeza limpa{this, VoltaPedidos(c)};
    for (int i = 0; i < 2; ++i) {
        ped->Novo();
        ped->FieldByName("COD_EMPRESA")->SetAsInteger(1);
        ped->Grava();
    }
    ASSERT_EQ(Contador(1, "TPEDIDO"), c + 2);
    ASSERT_TRUE(ped->Locate("CODIGO", Variant(c + 1)));

    dialogos->Clear();
    dialogos->QueueAnswer(2); // "Não"
    EXPECT_FALSE(ped->Apaga());
    EXPECT_EQ(dialogos->Messages().at(0).text, "Deseja apagar o registro agora?");
    EXPECT_FALSE(ped->Apaga("Apagar?", TTB::tmsgInfo, false)); // asks nothing, deletes nothing
    EXPECT_EQ(ped->RecordCount(), 2);

    // An older record: the counter stays.
    dialogos->QueueAnswer(1);
    EXPECT_TRUE(ped->Apaga());
    EXPECT_EQ(Contador(1, "TPEDIDO"), c + 2);

    // The justification is asked again until given; the last number is given back.
    ped->prop_JustificaExclusao = true;
    ASSERT_TRUE(ped->Locate("CODIGO", Variant(c + 2)));
    dialogos->Clear();
    dialogos->QueueAnswer(1);
    dialogos->QueueAnswer(1, "  ");
    dialogos->QueueAnswer(1, U("duplicado por engano"));
    EXPECT_TRUE(ped->Apaga());
    EXPECT_EQ(ped->JustificativaExclusao(), U("duplicado por engano"));
    const auto m = dialogos->Messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[2].title, U("Justificar Exclusão"));
    EXPECT_EQ(m[1].title, U("Justificar Exclusão"));
    EXPECT_EQ(m[1].text, "Movivo:");
    EXPECT_EQ(Contador(1, "TPEDIDO"), c + 1);
    EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO where CODIGO > %1").arg(c)), 0);
    EXPECT_EQ(ped->RecordCount(), 0);

    // Cancelling the justification keeps the record.
    ped->Novo();
    ped->FieldByName("COD_EMPRESA")->SetAsInteger(1);
    ped->Grava();
    dialogos->QueueAnswer(1);
    dialogos->QueueAnswer(2);
    EXPECT_FALSE(ped->Apaga());
    EXPECT_EQ(ped->RecordCount(), 1);
}


// The last number goes back only with a delete the database took: a refused delete and a
// delete rolled back with the caller's transaction leave the counter where it was.
TEST_P(TBGravacaoFirebird, NumberGoesBackOnlyWithTheAppliedDelete)
{
    const int c = Contador(1, "TPEDIDO");
    TLimpeza limpa{this, QStringList{"drop trigger T_SEM_APAGAR", "drop exception E_SEM_APAGAR"} + VoltaPedidos(c)};
    Executa("create exception E_SEM_APAGAR 'pedido protegido'");
    Executa("create trigger T_SEM_APAGAR for TPEDIDO before delete as begin "
            "if (old.TOTAL = 13) then exception E_SEM_APAGAR; end");
    auto ped = Tabela("TBPed", "TPEDIDO");
    ped->SetFilter(QStringLiteral("CODIGO > %1").arg(c));
    ped->SetFiltered(true);
    ped->Open();
    auto novo = [&](double total) {
        ped->Novo();
        ped->FieldByName("COD_EMPRESA")->SetAsInteger(1);
        ped->FieldByName("TOTAL")->SetAsFloat(total);
        ped->Grava();
        return ped->FieldByName("CODIGO")->AsInteger();
    };

    {
        TDialogosGravados dialogos;
        dialogos->QueueAnswer(3); // Recarregar: the record comes back, and the delete did not happen
        ASSERT_EQ(novo(13), c + 1);
        const QString logDoPedido = QStringLiteral("select count(*) from TLOG_ZEQ where CHAVE_PRIMARIA = '1;%1'").arg(c + 1);
        const int logsAntes = ContaLinhas(logDoPedido); // other tests' deletions of the number
        EXPECT_THROW(ped->Apaga(QString(), TTB::tmsgConfirmacao, true), EAbort);
        ASSERT_EQ(dialogos->Messages().size(), 1u);
        EXPECT_EQ(dialogos->Messages()[0].title, U("Erro de atualização - Exclusão"));
        EXPECT_EQ(ped->RecordCount(), 1);
        EXPECT_EQ(ped->ChangeCount(), 0);
        EXPECT_EQ(Contador(1, "TPEDIDO"), c + 1);
        EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO where CODIGO = %1").arg(c + 1)), 1);
        // the field log of a delete that did not happen is no more there than the delete
        EXPECT_EQ(ContaLinhas(logDoPedido), logsAntes);
        Executa(QStringLiteral("update TPEDIDO set TOTAL = 0 where CODIGO = %1").arg(c + 1));
        ped->Close();
        ped->Open();
    }

    struct Caso
    {
        const char* nome;
        bool confirma;
    };
    for (const Caso& k : {Caso{"rolled back", false}, Caso{"committed", true}}) {
        SCOPED_TRACE(k.nome);
        const int n = novo(0);
        ASSERT_EQ(Contador(1, "TPEDIDO"), n);
        con.StartTransaction();
        EXPECT_TRUE(ped->Apaga(QString(), TTB::tmsgConfirmacao, true));
        EXPECT_TRUE(con.InTransaction());
        if (k.confirma)
            con.Commit();
        else
            con.Rollback();
        EXPECT_EQ(Contador(1, "TPEDIDO"), k.confirma ? n - 1 : n);
        EXPECT_EQ(ContaLinhas(QStringLiteral("select count(*) from TPEDIDO where CODIGO = %1").arg(n)), k.confirma ? 0 : 1);
        Executa(QStringLiteral("delete from TPEDIDO where CODIGO = %1").arg(n));
        Executa(QStringLiteral("update TGENERAT set VALOR = %1 where COD_EMPRESA = 1 and TABELA = 'TPEDIDO'").arg(n - 1));
        ped->Close();
        ped->Open();
    }
}

TEST_P(TBGravacaoFirebird, HistoryRowsOfARecordWithATwoFieldKey)
{
    TLimpeza limpa{this, {"delete from THISTORICO_ALTERACOES", "delete from TPEDIDO where CODIGO = 510"}};
    Executa("insert into TPEDIDO (COD_EMPRESA, CODIGO, TOTAL) values (1, 510, 30)");
    Executa("insert into THISTORICO_ALTERACOES (ID, TABELA_LINK, TABELA_INDICE_PRIMARIO) values ('OUTRO', 'TPEDIDO', '1;511')");
    XUsuario = U("JOSÉ");
    XCodUsuario = 3;
    auto ped = Tabela("TBPed", "TPEDIDO");
    ped->SetFilter("CODIGO = 510");
    ped->SetFiltered(true);
    ped->Open();
    ASSERT_EQ(ped->RecordCount(), 1);
    ped->RegistraHistoricoAlteracao(U("Alteração do total"), "TOTAL", "30", "45,50", U("pedido d'ÁVILA"));
    auto c = banco->Connect();
    const TSqlResult r = c->Query("select TABELA_LINK, TABELA_INDICE_PRIMARIO, COD_USUARIO, NOME_USUARIO, ALTERACAO, "
                                  "CAMPO_ALTERADO, INFO_ANTERIOR, INFO_NOVA, OBS, ID from THISTORICO_ALTERACOES "
                                  "where TABELA_INDICE_PRIMARIO = '1;510'");
    c->Close();
    ASSERT_EQ(r.Rows.size(), 1u);
    const auto& l = r.Rows[0];
    EXPECT_EQ(l[0].AsString(), "TPEDIDO");
    EXPECT_EQ(l[2].AsInteger(), 3);
    EXPECT_EQ(l[3].AsString(), U("JOSÉ"));
    EXPECT_EQ(l[4].AsString(), U("Alteração do total"));
    EXPECT_EQ(l[5].AsString(), "TOTAL");
    EXPECT_EQ(QString::fromUtf8(l[6].AsBytes()), "30");
    EXPECT_EQ(QString::fromUtf8(l[7].AsBytes()), "45,50");
    EXPECT_EQ(QString::fromUtf8(l[8].AsBytes()), U("pedido d'ÁVILA"));
    EXPECT_EQ(l[9].AsString().size(), 15);

    ped->ApagaHistoricoAlteracao();
    EXPECT_EQ(ContaLinhas("select count(*) from THISTORICO_ALTERACOES where TABELA_INDICE_PRIMARIO = '1;510'"), 0);
    EXPECT_EQ(ContaLinhas("select count(*) from THISTORICO_ALTERACOES"), 1); // another record's row stays
    XUsuario.clear();
    XCodUsuario = 0;
}

TEST_P(TBGravacaoFirebird, FieldLogOfADeletedRecord)
{
    TLimpeza limpa{this, {"delete from TLOG_ZEQ", "delete from TPEDIDO where CODIGO in (520, 521, 522)"}};
    Executa("delete from TLOG_ZEQ"); // other tests' deletions logged too
    Executa("insert into TPEDIDO (COD_EMPRESA, CODIGO, TOTAL) values (1, 520, 30)");
    Executa("insert into TPEDIDO (COD_EMPRESA, CODIGO, TOTAL) values (1, 521, 31)");
    Executa("insert into TPEDIDO (COD_EMPRESA, CODIGO, TOTAL) values (1, 522, 32)");
    auto ped = Tabela("TBPed", "TPEDIDO");
    ped->SetFilter("CODIGO >= 520");
    ped->SetFiltered(true);
    ped->SetIndexFieldNames("CODIGO");
    ped->Open();
    ASSERT_EQ(ped->RecordCount(), 3);
    ASSERT_FALSE(ped->prop_CamposLog().contains("COD_CLIENTE")); // a lookup: not watched

    // Switched off for the process: no row.
    XIgnoraLogZEQ = true;
    EXPECT_TRUE(ped->Apaga(QString(), TTB::tmsgConfirmacao, true));
    EXPECT_EQ(ContaLinhas("select count(*) from TLOG_ZEQ"), 0);
    XIgnoraLogZEQ = false;

    // The first row of an empty log is code 0; a null field writes no line.
    ASSERT_TRUE(ped->Locate("CODIGO", Variant(521)));
    EXPECT_TRUE(ped->Apaga(QString(), TTB::tmsgConfirmacao, true));
    auto c = banco->Connect();
    TSqlResult r = c->Query("select COD_EMPRESA, TABELA, USUARIO, CODIGO, CHAVE_PRIMARIA, OPERACAO, LOG, DATA from TLOG_ZEQ");
    c->Close();
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0][0].AsInteger(), 1);
    EXPECT_EQ(r.Rows[0][1].AsString(), "TPEDIDO");
    EXPECT_EQ(r.Rows[0][2].AsString(), "UTILITARIO_ZEQ");
    EXPECT_EQ(r.Rows[0][3].AsInteger(), 0);
    EXPECT_EQ(r.Rows[0][4].AsString(), "1;521");
    EXPECT_EQ(r.Rows[0][5].AsString(), "APAGAR");
    EXPECT_EQ(r.Rows[0][6].AsString(), U("Empresa: De   Para (1)\r\nNúmero: De   Para (521)\r\nTotal: De   Para (31)\r\n"));
    EXPECT_FALSE(r.Rows[0][7].IsNullOrEmpty());
    EXPECT_EQ(ContaLinhas("select count(*) from TPEDIDO where CODIGO = 521"), 0);

    // An empty list of watched fields writes nothing; the next code follows the highest.
    Executa("update TLOG_ZEQ set CODIGO = 9");
    XUsuario = "ANA";
    ASSERT_TRUE(ped->Locate("CODIGO", Variant(522)));
    EXPECT_TRUE(ped->Apaga(QString(), TTB::tmsgConfirmacao, true));
    EXPECT_EQ(ContaLinhas("select count(*) from TLOG_ZEQ where CODIGO = 10 and USUARIO = 'ANA'"), 1);
    XUsuario.clear();
}

// A log that cannot be written stops the deletion.
TEST_P(TBGravacaoFirebird, FailingFieldLogKeepsTheRecord)
{
    TLimpeza limpa{this, {"drop trigger T_LOG_RECUSA", "drop exception E_LOG_RECUSA", "delete from TPEDIDO where CODIGO = 530"}};
    Executa("insert into TPEDIDO (COD_EMPRESA, CODIGO, TOTAL) values (1, 530, 30)");
    Executa("create exception E_LOG_RECUSA 'log recusado'");
    Executa("create trigger T_LOG_RECUSA for TLOG_ZEQ before insert as begin exception E_LOG_RECUSA; end");
    auto ped = Tabela("TBPed", "TPEDIDO");
    ped->SetFilter("CODIGO = 530");
    ped->SetFiltered(true);
    ped->Open();
    EXPECT_THROW(ped->Apaga(QString(), TTB::tmsgConfirmacao, true), Exception);
    EXPECT_EQ(ped->RecordCount(), 1);
    EXPECT_EQ(ContaLinhas("select count(*) from TPEDIDO where CODIGO = 530"), 1);
}

TEST_P(TBGravacaoFirebird, ArrumaIncrementosBringsTheCounterUpToTheData)
{
    TLimpeza limpa{this, {"delete from TGENERAT where TABELA = 'U_OBSERVACAO' and COD_EMPRESA = 4",
                          "delete from U_OBSERVACAO where U_COD_EMPRESA = 4"}};
    Executa("insert into U_OBSERVACAO (U_COD_EMPRESA, CODIGO) values (4, 41)");
    auto obs = Tabela("TBObs", "U_OBSERVACAO");
    obs->SetFilter("U_COD_EMPRESA = 4");
    obs->SetFiltered(true);
    obs->Open();
    ASSERT_EQ(obs->AutoIncremento(), "CODIGO");
    obs->ArrumaIncrementos(); // no counter yet: made where the data is
    EXPECT_EQ(Contador(4, "U_OBSERVACAO"), 42);
    Executa("update TGENERAT set VALOR = 3 where TABELA = 'U_OBSERVACAO' and COD_EMPRESA = 4");
    obs->ArrumaIncrementos();
    EXPECT_EQ(Contador(4, "U_OBSERVACAO"), 42);
}

TEST_P(TBGravacaoFirebird, NewRecordTakesDefaultsCodesAndTheMastersLink)
{
    TDialogosGravados dialogos;
    auto ped = Tabela("TBPed", "TPEDIDO");
    ped->SetFilter("CODIGO = 1");
    ped->SetFiltered(true);
    TDS fonte;
    fonte.SetDataSet(ped.get());
    auto item = Itens(fonte);
    item->SetProp_AplicaUpdates(false);
    ped->Open();
    item->Open();
    for (TSatrib& c : XTabelasSistema.at(static_cast<size_t>(item->xPosTabela)).Campos) {
        if (c.Campo == "PRODUTO")
            c.ValorPadrao = " NOVO";
        if (c.Campo == "QTDE")
            c.ValorPadrao = "2";
    }
    item->Novo();
    EXPECT_EQ(item->FieldByName("COD_EMPRESA")->AsInteger(), 1);
    EXPECT_EQ(item->FieldByName("COD_PEDIDO")->AsInteger(), 1);
    EXPECT_EQ(item->FieldByName("PRODUTO")->AsString(), " NOVO"); // untrimmed
    EXPECT_DOUBLE_EQ(item->FieldByName("QTDE")->AsFloat(), 2.0);
    item->Cancela();

    // A code field gets a fresh code, greater than the last, whatever it held.
    for (TSatrib& c : XTabelasSistema.at(static_cast<size_t>(item->xPosTabela)).Campos)
        if (c.Campo == "PRODUTO")
            c.Tipo = "ftGUID";
    item->Novo();
    const QString primeiro = item->FieldByName("PRODUTO")->AsString();
    item->Cancela();
    item->Novo();
    const QString segundo = item->FieldByName("PRODUTO")->AsString();
    item->Cancela();
    EXPECT_EQ(primeiro.size(), 15);
    EXPECT_GT(segundo, primeiro);
    EXPECT_EQ(item->FUltimoCodigoGerado(), segundo);

    // A master being inserted: its link fields are still "0", the company its own.
    ped->Novo();
    ped->FieldByName("COD_EMPRESA")->SetAsInteger(2);
    item->Novo();
    EXPECT_EQ(item->FieldByName("COD_EMPRESA")->AsInteger(), 2);
    EXPECT_EQ(item->FieldByName("COD_PEDIDO")->AsInteger(), 0);
    EXPECT_TRUE(ped->XEditandoFilhos());
    item->Cancel();
    ped->Cancela();
    EXPECT_FALSE(ped->XEditandoFilhos());
    EXPECT_TRUE(item->prop_AplicaUpdates() == false); // given back as it was
    EXPECT_TRUE(dialogos->Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Embarcado, TBGravacaoFirebird, ::testing::Values(TModoFirebird::Embarcado), NomeModo);
INSTANTIATE_TEST_SUITE_P(Servidor, TBGravacaoFirebird, ::testing::Values(TModoFirebird::Servidor), NomeModo);

} // namespace

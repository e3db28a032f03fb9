// Service tracking, material descriptions, production steps and inspection quota types on
// Firebird embedded.
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesCustos.h"
#include "Framework/functions/FuncoesNumeros.h"
#include "platform/dataset/ClientDataSet.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testsupport;

namespace {

// One Firebird database serves the whole suite. The tests that write either count rows per company
// or empty TPROPRO first, so a new test should not assume an untouched table beyond what the seed
// gives it.
class CustosFirebird : public TSuiteFirebird<CustosFirebird>
{
protected:
    // GoogleTest calls this once, before the first test of the suite. SARQUIVO, SATRIB and
    // TSOL_MAX_OS are used here without being created, so they have to come from the base fixture.
    // The statements depend on their order: tables before rows, and the added TSOL_MAX_OS columns
    // before the inserts that fill them.
    static void SetUpTestSuite()
    {
        // The rows are chosen to expose wrong joins. Format 1 also exists for company 2, request
        // G4 belongs to order 51, and the requests of order 50 are inserted as 3, 1, 2 so that
        // insertion order differs from request order. In TSOL_MAX_OS the column COD_OS holds a
        // budget code (300, 301) when MODULO_ORIGEM is P88 and a service order (50, 51) when it is
        // M14.
        PreparaBanco({
            "create table TTIPO_COTA (COD_EMPRESA integer, CODIGO integer, NOME varchar(30))",
            "insert into TTIPO_COTA values (1, 0, 'NORMAL')",
            // material types and formats
            "create table TTIPO_ME (COD_EMPRESA integer, CODIGO integer, DESCRICAO varchar(40))",
            "create table TFORMATO_ME (COD_EMPRESA integer, CODIGO integer, DESCRICAO varchar(40), "
            "DESCRICAO_D1 varchar(10), DESCRICAO_D2 varchar(10), DESCRICAO_D3 varchar(10), DESCRICAO_D4 varchar(10))",
            "insert into TTIPO_ME values (1, 1, 'Aço')",
            "insert into TFORMATO_ME values (1, 1, 'Chapa', 'mm', NULL, 'cm', '')",
            "insert into TFORMATO_ME values (1, 2, 'Barra', '', 'kg', NULL, NULL)",
            "insert into TFORMATO_ME values (2, 1, 'Outra', 'x', 'y', 'z', 'w')",
            // production-process steps
            "create table TPROPRO (COD_EMPRESA integer not null, CODIGO varchar(20) not null, SEQ integer, "
            "constraint PK_TPROPRO primary key (COD_EMPRESA, CODIGO))",
            "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, COD_MODULO, DESCRICAO_TABELA) "
            "values ('TPROPRO', 'TPROPRO', 1, 1, 'Etapas')",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) "
            "values ('TPROPRO', 1, 'COD_EMPRESA', 'Empresa', 'ftInteger', 0, 1, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) "
            "values ('TPROPRO', 2, 'CODIGO', 'Código', 'ftString', 20, 1, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) "
            "values ('TPROPRO', 3, 'SEQ', 'Sequência', 'ftInteger', 0, 0, 1)",
            // service orders, their requests, budgets; the request lines extend the fixture's TSOL_MAX_OS
            "create table TOS_SOLICITACAO_NECESSIDADE (COD_EMPRESA integer, COD_OS integer, COD_SOLICITACAO integer, "
            "GUID_SOLICITACAO varchar(50))",
            "create table TSOL_MAX (COD_EMPRESA integer, GUID_LINHA varchar(50), COD_PRODUTO integer, SITUACAO varchar(20), "
            "DT_NECESSIDADE timestamp, DETALHE varchar(100), OBS varchar(200), QTDE double precision, "
            "QTDE_COMPROMETIDA double precision, QTDE_ENTREGUE double precision, QTDE_ENTREGUE_COMPROMET double precision)",
            "alter table TSOL_MAX_OS add GUID_PAI varchar(50), add QTDE double precision, "
            "add QTDE_ENTREGUE double precision, add GUID_LM varchar(50), add COD_OS integer, add COD_OS_AUX integer, "
            "add MODULO_ORIGEM varchar(10)",
            "create table TORCAMENTO (COD_EMPRESA integer, CODIGO integer, N_ORCAMENTO varchar(20), VERSAO varchar(20), "
            "COD_CLIENTE integer, RESPONSAVEL varchar(60), DT_PREVISAO_ENTREGA timestamp, DT_APROVACAO timestamp, "
            "CLIENTE_ENTREGA varchar(60))",
            "create table TORCAMENTO_ITENS (COD_EMPRESA integer, GUID_LINHA varchar(50), COD_ORCAMENTO integer, "
            "DESCRICAO varchar(100), OBS_PARA_PRODUCAO varchar(100), N_PEDIDO varchar(20), N_PEDIDO_ITEM varchar(20))",
            "create table TOS (COD_EMPRESA integer, CODIGO integer, N_OS varchar(10), TITULO varchar(60), "
            "DT_PREVISTA timestamp, QTDE_PROD_TOTAL double precision)",
            "create table TOS_AUX (COD_EMPRESA integer, COD_OS integer, CODIGO integer, COD_OS_COMPLETO varchar(15), "
            "SUBTITULO varchar(60))",
            // order 50: two budget lines (with and without version), one service line, one line with stock left
            "insert into TOS values (1, 50, 'S-50', 'Eixo', '2026-07-01 00:00:00', 2)",
            "insert into TOS values (1, 51, 'S-51', 'Outro', NULL, 0)",
            "insert into TOS_AUX values (1, 50, 1, '50.1', 'Usinagem')",
            "insert into TORCAMENTO values (1, 300, 'ORC-9', '2', 1, 'Rui', '2026-06-20 00:00:00', NULL, 'Cliente final')",
            "insert into TORCAMENTO values (1, 301, 'ORC-10', '', 2, NULL, NULL, '2026-05-02 10:00:00', NULL)",
            "insert into TORCAMENTO_ITENS values (1, 'LM1', 300, 'Molde', 'urgente', 'P-1', '1')",
            "insert into TORCAMENTO_ITENS values (1, 'LM2', 301, 'Tampa', NULL, 'P-2', '3')",
            "insert into TOS_SOLICITACAO_NECESSIDADE values (1, 50, 3, 'G3')",
            "insert into TOS_SOLICITACAO_NECESSIDADE values (1, 50, 1, 'G1')",
            "insert into TOS_SOLICITACAO_NECESSIDADE values (1, 50, 2, 'G2')",
            "insert into TOS_SOLICITACAO_NECESSIDADE values (1, 51, 4, 'G4')",
            "insert into TSOL_MAX values (1, 'G1', 7, 'ABERTA', '2026-06-10 00:00:00', NULL, NULL, 5, 5, 0, 0)",
            "insert into TSOL_MAX values (1, 'G2', 8, 'ABERTA', NULL, NULL, NULL, 4, 4, 0, 0)",
            "insert into TSOL_MAX values (1, 'G3', 9, 'PARCIAL', '2026-06-15 00:00:00', 'Ø 40', 'ver desenho', 3, 1, 2, 0.5)",
            "insert into TSOL_MAX values (1, 'G4', 9, 'ABERTA', NULL, NULL, NULL, 9, 0, 0, 0)",
            "insert into TSOL_MAX_OS (COD_EMPRESA, CODIGO, GUID_PAI, QTDE, QTDE_ENTREGUE, GUID_LM, COD_OS, COD_OS_AUX, "
            "MODULO_ORIGEM) values (1, 11, 'G1', 5, 1, 'LM1', 300, NULL, 'P88')",
            "insert into TSOL_MAX_OS (COD_EMPRESA, CODIGO, GUID_PAI, QTDE, QTDE_ENTREGUE, GUID_LM, COD_OS, COD_OS_AUX, "
            "MODULO_ORIGEM) values (1, 12, 'G2', 4, 0, 'LM2', 301, NULL, 'P88')",
            "insert into TSOL_MAX_OS (COD_EMPRESA, CODIGO, GUID_PAI, QTDE, QTDE_ENTREGUE, GUID_LM, COD_OS, COD_OS_AUX, "
            "MODULO_ORIGEM) values (1, 13, 'G3', 1, 0, 'LM1', 50, 1, 'M14')",
            "insert into TSOL_MAX_OS (COD_EMPRESA, CODIGO, GUID_PAI, QTDE, QTDE_ENTREGUE, GUID_LM, COD_OS, COD_OS_AUX, "
            "MODULO_ORIGEM) values (1, 14, 'G4', 9, 0, NULL, 51, NULL, 'M14')",
        });
    }

    // The argument is pasted right after "from", so it may carry a where clause along with the
    // table name. A count yields one row even when nothing matches, so zero comes back as 0 and
    // not as null.
    int Conta(const QString& sql) { return Escalar(QStringLiteral("select count(*) from ") + sql).AsInteger(); }

    // The step being edited: in memory, as the screens hand it over.
    static std::unique_ptr<TClientDataSet> Etapa()
    {
        // The order of the definitions matters: NewStepTakesTheNextFreeSequenceAndCode fills a
        // record by position, with Codigo seventh.
        auto d = std::make_unique<TClientDataSet>();
        d->FieldDefs().Add(QStringLiteral("hr_estimadas"), ftFloat);
        d->FieldDefs().Add(QStringLiteral("travar_hr_total"), ftInteger);
        d->FieldDefs().Add(QStringLiteral("hr_estimadas_UNI"), ftFloat);
        d->FieldDefs().Add(QStringLiteral("estimativa_time_uni"), ftString, 10);
        d->FieldDefs().Add(QStringLiteral("tempo_setup"), ftTime);
        d->FieldDefs().Add(QStringLiteral("tempo_setup_time"), ftTime);
        d->FieldDefs().Add(QStringLiteral("Codigo"), ftString, 20);
        d->FieldDefs().Add(QStringLiteral("Seq"), ftInteger);
        d->FieldDefs().Add(QStringLiteral("total_hrs"), ftFloat);
        d->FieldDefs().Add(QStringLiteral("TOTAL_HRS_TIME"), ftString, 10);
        // The in-memory table is built from the definitions above, so a field added after this
        // call would not be part of it.
        d->CreateDataSet();
        return d;
    }
};

// Company 1 starts with code 0 only and company 2 with nothing; both must end with two rows. A
// second call for company 1 proves that existing codes are looked up and not inserted again.
TEST_F(CustosFirebird, InspectionQuotaTypesOnce)
{
    VerificaTipoDeCotaInspecao(&con, 1); // NORMAL was there already
    VerificaTipoDeCotaInspecao(&con, 1);
    VerificaTipoDeCotaInspecao(&con, 2);
    EXPECT_EQ(Conta(QStringLiteral("TTIPO_COTA where COD_EMPRESA = 1")), 2);
    EXPECT_EQ(Conta(QStringLiteral("TTIPO_COTA where COD_EMPRESA = 2")), 2);
    EXPECT_EQ(Escalar(QStringLiteral("select NOME from TTIPO_COTA where COD_EMPRESA = 2 and CODIGO = 1")).AsString(),
              U("REINSPEÇÃO"));
    // The routine must finish its own transaction, or the next statements on this connection would
    // run inside it.
    EXPECT_FALSE(con.InTransaction());
}

// The text is type, format, then the measures whose label is neither null nor empty. For format 1
// the labels are mm, null, cm and empty, so 1.5 and 3 appear while 2 and 4 are dropped. Numbers
// use a decimal comma.
TEST_F(CustosFirebird, MaterialDescriptionFromTheLabelledMeasures)
{
    // Only the difference counts, because the fixture may already have opened connections through
    // the same factory.
    const int aberturas = fab.Aberturas;
    // Labels 1 and 3 only (2 null, 4 empty).
    EXPECT_EQ(DescricaoMedidasME(1, 1, 1, 1.5, 2, 3, 4, &con), U("Aço Chapa -   1,5 mm   x   3 cm"));
    EXPECT_EQ(fab.Aberturas, aberturas + 1); // Firebird: an attachment of its own, let go afterwards
    // The separator comes with every labelled measure after the first, also when the first has no label.
    EXPECT_EQ(DescricaoMedidasME(1, 1, 2, 1, 2.25, 0, 0, &con), U("Aço Barra -      x   2,25 kg"));
    EXPECT_EQ(DescricaoMedidasME(1, 9, 1, 1, 1, 1, 1, &con), QString()); // no such type
}

// A failing query does not reach the caller as an exception: the routine shows one message and
// returns an empty string, the same result as for an unknown type. Only the dialog tells the two
// apart.
TEST_F(CustosFirebird, MaterialDescriptionErrorInAMessageBox)
{
    // The recorder has to exist before the call, so that the message is captured and does not wait
    // for a user.
    TDialogosGravados dialogos;
    auto vazio = NovoBancoFirebird(); // the fixture without the material tables
    ASSERT_TRUE(vazio->IsValid());
    TQORConnection outra;
    TFabricaFixa f;
    ConectaFirebird(outra, f, *vazio, cache.path());
    EXPECT_EQ(DescricaoMedidasME(1, 1, 1, 1, 1, 1, 1, &outra), QString());
    // Fatal on purpose: front() below needs at least one recorded event.
    ASSERT_EQ(dialogos->Events().size(), 1u);
    EXPECT_TRUE(dialogos->Trace().front().contains(QStringLiteral("TTIPO_ME"), Qt::CaseInsensitive))
        << dialogos->Trace().front().toStdString();
    // Locals are destroyed in reverse order, so f would go before outra. Closing here ends the
    // connection while the factory and the database are both still there.
    outra.Close();
}

// An unlocked total is divided by the quantity, a locked one is taken whole as the hours per unit.
// The setup is then added to the estimated hours once, not per unit: 10 hours for 4 pieces give 10
// / 4 = 2.5 each, and with 1.5 of setup a total of 11.5, shown as 11:30:00.
TEST_F(CustosFirebird, StepHoursAndTotals)
{
    auto tb = NovaTabela(QStringLiteral("TBProPro"), QStringLiteral("TPROPRO"));
    const struct
    {
        double horas, quantidade;
        // 1 locks the total and 0 leaves it open; only the open one needs a quantity other than
        // zero.
        int travar;
        double setup; // hours
        double porUnidade;
        const char* textoUnidade;
        double total;
        const char* textoTotal;
    } casos[] = {
        {10, 4, 0, 1.5, 2.5, "02:30:00", 11.5, "11:30:00"},
        {10, 4, 1, 0, 10, "10:00:00", 10, "10:00:00"},
        {1, 3, 0, 0.25, 1.0 / 3, "00:20:00", 1.25, "01:15:00"},
        {7, 0, 1, 0, 7, "07:00:00", 7, "07:00:00"}, // a locked total needs no quantity
    };
    auto d = Etapa();
    for (const auto& c : casos) {
        // The calculation works on a record still being inserted. Cancel at the end of the pass
        // throws it away, so each case begins with blank fields.
        d->Append();
        d->FieldByName(QStringLiteral("hr_estimadas"))->SetAsFloat(c.horas);
        d->FieldByName(QStringLiteral("travar_hr_total"))->SetAsInteger(c.travar);
        // A date-time counts in days, so hours are divided by 24: 1.5 hours become 0.0625.
        d->FieldByName(QStringLiteral("tempo_setup_time"))->SetAsDateTime(c.setup / 24);
        // A code already present is left alone even though the keep flag is false, which keeps the
        // contents of TPROPRO out of these cases.
        d->FieldByName(QStringLiteral("Codigo"))->SetAsString(QStringLiteral("FIXO")); // no numbering
        CalcularProPro(*d, *tb, c.quantidade, false, QStringLiteral("OP"), QStringLiteral("7"));
        EXPECT_NEAR(d->FieldByName(QStringLiteral("hr_estimadas_UNI"))->AsFloat(), c.porUnidade, 1e-9) << c.horas;
        EXPECT_EQ(d->FieldByName(QStringLiteral("estimativa_time_uni"))->AsString(), U(c.textoUnidade));
        // The total contains the setup, which has gone through a time field as a fraction of a
        // day; the tolerance is wider than for the hours per unit.
        EXPECT_NEAR(d->FieldByName(QStringLiteral("total_hrs"))->AsFloat(), c.total, 1e-6);
        EXPECT_EQ(d->FieldByName(QStringLiteral("TOTAL_HRS_TIME"))->AsString(), U(c.textoTotal));
        EXPECT_EQ(d->FieldByName(QStringLiteral("Codigo"))->AsString(), QStringLiteral("FIXO"));
        d->Cancel();
    }

    // No quantity with an unlocked total: the division error, and no field written.
    d->Append();
    d->FieldByName(QStringLiteral("hr_estimadas"))->SetAsFloat(8);
    d->FieldByName(QStringLiteral("travar_hr_total"))->SetAsInteger(0);
    d->FieldByName(QStringLiteral("tempo_setup_time"))->SetAsDateTime(1.0 / 24);
    // The division has to come before the first assignment. If a field were written earlier, the
    // user would be left with a half-calculated step after the error.
    EXPECT_THROW(CalcularProPro(*d, *tb, 0, false, QStringLiteral("OP"), QStringLiteral("7")), EZeroDivide);
    for (const char* f : {"hr_estimadas_UNI", "estimativa_time_uni", "tempo_setup", "Codigo", "Seq", "total_hrs"})
        EXPECT_TRUE(d->FieldByName(QString::fromLatin1(f))->IsNull()) << f;
}

// Sequence and code advance in tens and are checked for being free separately. Rows 10, 20, 30
// lead to 40, and rows 10, 20, 40 lead to 50. If only the code of 40 is taken, the sequence stays
// 40 while the code moves on to OP00750, so the two need not match.
TEST_F(CustosFirebird, NewStepTakesTheNextFreeSequenceAndCode)
{
    const struct
    {
        const char* nome;
        // Pairs of sequence and code already stored for company 1 before the step is added.
        std::vector<std::pair<int, const char*>> linhas;
        bool manter;
        const char* codigoAntes;
        // Null means that the field is empty and a sequence must be found. A given value such as
        // 15 is kept, and the code still comes out as OP00740, so it is not derived from the given
        // sequence.
        Variant seqAntes;
        int seq;
        // Prefix, order number filled to three digits, then the step: "OP", "7" and 40 make
        // OP00740.
        const char* codigo;
    } casos[] = {
        {"three rows, 40 free", {{10, "A"}, {20, "B"}, {30, "C"}}, false, "", Variant::Null(), 40, "OP00740"},
        {"40 taken", {{10, "A"}, {20, "B"}, {40, "C"}}, false, "", Variant::Null(), 50, "OP00750"},
        {"code of 40 taken", {{10, "OP00740"}, {20, "B"}, {30, "C"}}, false, "", Variant::Null(), 40, "OP00750"},
        {"sequence given", {{10, "A"}, {20, "B"}, {30, "C"}}, false, "", Variant(15), 15, "OP00740"},
        {"keep the code", {{10, "A"}, {20, "B"}, {30, "C"}}, true, "MEU", Variant::Null(), 40, "MEU"},
        {"empty table", {}, false, "", Variant::Null(), 10, "OP00710"},
    };
    auto tb = NovaTabela(QStringLiteral("TBProPro"), QStringLiteral("TPROPRO"));
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case states its complete table, so rows from the case before must go first; they
        // would also clash on the primary key.
        ASSERT_TRUE(con.ExecuteDirect(QStringLiteral("delete from TPROPRO")));
        // TPROPRO has the columns company, code, sequence, so the pair goes in reversed: %1 is the
        // code and %2 the sequence.
        for (const auto& [seq, codigo] : c.linhas)
            ASSERT_TRUE(con.ExecuteDirect(
                QStringLiteral("insert into TPROPRO values (1, '%1', %2)").arg(QString::fromLatin1(codigo)).arg(seq)));
        auto d = Etapa();
        d->Append();
        d->FieldByName(QStringLiteral("hr_estimadas"))->SetAsFloat(1);
        // Locking the total keeps the hours out of the way, since only numbering matters here.
        d->FieldByName(QStringLiteral("travar_hr_total"))->SetAsInteger(1);
        d->FieldByName(QStringLiteral("Codigo"))->SetAsString(QString::fromLatin1(c.codigoAntes));
        d->FieldByName(QStringLiteral("Seq"))->SetValue(c.seqAntes);
        // With the keep flag set, the code "MEU" survives but the sequence is still filled with
        // 40.
        CalcularProPro(*d, *tb, 1, c.manter, QStringLiteral("OP"), QStringLiteral("7"));
        EXPECT_EQ(d->FieldByName(QStringLiteral("Seq"))->AsInteger(), c.seq);
        EXPECT_EQ(d->FieldByName(QStringLiteral("Codigo"))->AsString(), QString::fromLatin1(c.codigo));
    }

    // An edited step keeps its sequence and code.
    auto d = Etapa();
    // AppendRecord posts the row, with values in the order of Etapa's fields: 2 hours, locked, and
    // an empty code in seventh place.
    d->AppendRecord({Variant(2.0), Variant(1), Variant(), Variant(), Variant(), Variant(), Variant(""), Variant(), Variant(),
                     Variant()});
    // The step has neither sequence nor code and yet gets none. What decides is that the record is
    // being edited and not inserted.
    d->Edit();
    CalcularProPro(*d, *tb, 1, false, QStringLiteral("OP"), QStringLiteral("7"));
    EXPECT_TRUE(d->FieldByName(QStringLiteral("Seq"))->IsNull());
    EXPECT_TRUE(d->FieldByName(QStringLiteral("Codigo"))->AsString().isEmpty());
    // A quote in the code prefix stays inside its literal.
    ASSERT_TRUE(con.ExecuteDirect(QStringLiteral("delete from TPROPRO")));
    // Here the code is null and not an empty string as in the cases above; both count as missing.
    auto q = Etapa();
    q->Append();
    q->FieldByName(QStringLiteral("hr_estimadas"))->SetAsFloat(1);
    q->FieldByName(QStringLiteral("travar_hr_total"))->SetAsInteger(1);
    // TPROPRO is empty, so the step is 10. Pasted into the SQL as it is, the quote would end the
    // literal early and break the search for a free code.
    CalcularProPro(*q, *tb, 1, false, QStringLiteral("O'P"), QStringLiteral("7"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("Codigo"))->AsString(), QStringLiteral("O'P00710"));
}

// Order 50 gives four rows: one for each request line of G1, G2 and G3, and one for what G3 still
// wants from stock. G1 (5 asked, 5 committed) and G2 (4 and 4) have nothing left and add no stock
// row. G4 stays out because it belongs to order 51.
TEST_F(CustosFirebird, TrackingListOfAnOrder)
{
    // The list arrives already open with a foreign field, as when a screen reuses it. The call
    // must replace the structure and not add to it.
    TClientDataSet lista;
    lista.FieldDefs().Add(QStringLiteral("antigo"), ftInteger);
    lista.CreateDataSet();
    const TRetornoPadrao r = RastreioServico(&con, 1, 50, &lista);
    ASSERT_TRUE(r.Result) << r.msg_retorno.toStdString();
    EXPECT_EQ(lista.FindField(QStringLiteral("antigo")), nullptr); // redefined
    // Fatal, because the checks below walk through the rows with Next and rely on there being
    // four.
    ASSERT_EQ(lista.RecordCount(), 4);
    // The list is handed back on its first row and with its controls enabled, ready to be shown.
    EXPECT_EQ(lista.RecNo(), 1);
    EXPECT_FALSE(lista.ControlsDisabled());

    // Reads from the current record, so the same field name means another row after each Next.
    auto campo = [&](const char* n) { return lista.FieldByName(QString::fromLatin1(n)); };
    // Budget with version.
    EXPECT_EQ(campo("origem")->AsString(), U("Orçamento"));
    // Number, "/" and version, "-" and client: ORC-9, 2 and client 1 of budget 300. The quote in
    // the client name must pass through unchanged.
    EXPECT_EQ(campo("produzido_para")->AsString(), U("Orçamento: ORC-9/2-JOÃO D'ÁVILA"));
    EXPECT_EQ(campo("numero_versao_orc")->AsString(), U("ORC-9/2"));
    EXPECT_EQ(campo("cliente")->AsString(), U("JOÃO D'ÁVILA"));
    EXPECT_EQ(campo("pedido")->AsString(), U("P-1"));
    EXPECT_EQ(campo("responsavel")->AsString(), U("Rui"));
    EXPECT_EQ(campo("obs_para_producao")->AsString(), U("urgente"));
    // Request 1 comes first although request 3 was inserted before it.
    EXPECT_EQ(campo("cod_solicitacao")->AsInteger(), 1);
    // Both quantities come from the line in TSOL_MAX_OS (5 and 1). The request G1 itself has 0
    // delivered, so reading TSOL_MAX would show here.
    EXPECT_DOUBLE_EQ(campo("qtde_solicitada")->AsFloat(), 5);
    EXPECT_DOUBLE_EQ(campo("qtde_entregue")->AsFloat(), 1);
    EXPECT_EQ(campo("prev_entrega_orc")->AsDateTime(), EncodeDate(2026, 6, 20));
    // A missing date stays null; it must not turn into day zero.
    EXPECT_TRUE(campo("data_aprovacao_orc")->IsNull());
    // Fields of the requesting service stay null on budget rows, even though COD_OS is filled
    // there with the budget code.
    EXPECT_TRUE(campo("numero_serv_solicitante")->IsNull());
    EXPECT_TRUE(campo("prev_entrega")->IsNull());
    // Budget without version: no "/".
    lista.Next();
    EXPECT_EQ(campo("produzido_para")->AsString(), U("Orçamento: ORC-10-MARIA SILVA"));
    EXPECT_EQ(campo("numero_versao_orc")->AsString(), U("ORC-10"));
    EXPECT_EQ(campo("data_aprovacao_orc")->AsDateTime(), EncodeDateTime(2026, 5, 2, 10, 0, 0, 0));
    // Request G2 has no date of need, and the row appears all the same.
    EXPECT_TRUE(campo("dt_necessidade")->IsNull());
    // Service line.
    lista.Next();
    EXPECT_EQ(campo("origem")->AsString(), U("Serviço"));
    EXPECT_EQ(campo("produzido_para")->AsString(), U("Serviço: 50 Eixo"));
    EXPECT_EQ(campo("numero_serv_solicitante")->AsString(), U("S-50"));
    // The line points to budget item LM1, which leads to budget 300 and from there to client 1.
    EXPECT_EQ(campo("cliente")->AsString(), U("JOÃO D'ÁVILA")); // through the budget item
    // COD_OS 50 and COD_OS_AUX 1 together find the row in TOS_AUX; its subtitle becomes the
    // description below.
    EXPECT_EQ(campo("cod_os_completo")->AsString(), U("50.1"));
    EXPECT_EQ(campo("descricao_ordem_servico")->AsString(), U("Usinagem"));
    EXPECT_EQ(campo("prev_entrega")->AsDateTime(), EncodeDate(2026, 7, 1));
    // Item LM1 does have order number P-1 and budget 300 a version, but a service row leaves both
    // fields empty and takes only the client from there.
    EXPECT_TRUE(campo("pedido")->IsNull());
    EXPECT_TRUE(campo("numero_versao_orc")->IsNull());
    // What stock still has to deliver.
    lista.Next();
    EXPECT_EQ(campo("origem")->AsString(), U("Estoque"));
    EXPECT_EQ(campo("produzido_para")->AsString(), U("Estoque"));
    EXPECT_EQ(campo("cod_solicitacao")->AsInteger(), 3);
    // Request G3 asks for 3 and has 1 committed, so 3 - 1 = 2 remain for stock, both as requested
    // and as available.
    EXPECT_DOUBLE_EQ(campo("qtde_solicitada")->AsFloat(), 2);
    EXPECT_DOUBLE_EQ(campo("qtde_solicitada_comprometida")->AsFloat(), 1);
    EXPECT_DOUBLE_EQ(campo("qtde_solicitada_disponivel")->AsFloat(), 2);
    // 2 delivered less the 0.5 that went to the committed part. Without the subtraction that half
    // would count for stock as well as for the service.
    EXPECT_DOUBLE_EQ(campo("qtde_entregue")->AsFloat(), 1.5);
    EXPECT_DOUBLE_EQ(campo("qtde_prod_total")->AsFloat(), 2);
    EXPECT_EQ(campo("detalhe")->AsString(), U("Ø 40"));
    EXPECT_TRUE(campo("cliente")->IsNull());
    EXPECT_TRUE(campo("prev_entrega")->IsNull()); // not filled for stock rows
}

// The structure is defined before anything is read. An order without requests is a success with
// all fields and no rows, and a failed query leaves the same empty shape behind, so a bound screen
// finds its columns either way.
TEST_F(CustosFirebird, TrackingListEmptyOrFailed)
{
    TClientDataSet lista;
    TRetornoPadrao r = RastreioServico(&con, 1, 0, &lista);
    EXPECT_TRUE(r.Result);
    // The count together with the names at both ends, 0 and 35, catches a field that was added,
    // dropped or moved to the edge.
    EXPECT_EQ(lista.FieldCount(), 36);
    EXPECT_EQ(lista.Fields(0)->FieldName(), QStringLiteral("produzido_para"));
    EXPECT_EQ(lista.Fields(0)->DisplayLabel(), QStringLiteral("Produzido Para"));
    EXPECT_EQ(lista.Fields(0)->Size(), 100);
    EXPECT_EQ(lista.Fields(35)->FieldName(), QStringLiteral("obs_para_producao"));
    EXPECT_EQ(lista.FieldByName(QStringLiteral("n_servico"))->DisplayLabel(), U("Nº do serviço"));
    EXPECT_EQ(lista.FieldByName(QStringLiteral("obs"))->Size(), 1998);
    EXPECT_EQ(lista.RecordCount(), 0);

    // A null list is reported through the result with a fixed text, not by an exception.
    r = RastreioServico(&con, 1, 50, nullptr);
    EXPECT_FALSE(r.Result);
    EXPECT_EQ(r.msg_retorno, U("O clientdataset não está criado"));

    // This connection was not opened, so the query fails after the list has been redefined.
    TQORConnection fechada;
    r = RastreioServico(&fechada, 1, 50, &lista);
    EXPECT_FALSE(r.Result);
    // Only the start is compared, since what follows is the text of the underlying error.
    EXPECT_TRUE(r.msg_retorno.startsWith(U("Erro ao realizar rastreio de serviço. Mensagem: "))) << r.msg_retorno.toStdString();
    EXPECT_EQ(lista.FieldCount(), 36);
    EXPECT_EQ(lista.RecordCount(), 0);
    // The failing path must also enable the controls again; otherwise the screens bound to the
    // list would stop refreshing.
    EXPECT_FALSE(lista.ControlsDisabled());
}

} // namespace

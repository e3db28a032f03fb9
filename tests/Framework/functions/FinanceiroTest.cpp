// Histories of financial entries and bank-collection accounts on in-memory datasets.
#include "Framework/functions/FuncoesFinanceiro.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/rtl/DateTime.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The literals hold accented letters in UTF-8. Read as Latin-1, each of those letters would become
// two wrong characters and no comparison would match.
QString U(const char* s) { return QString::fromUtf8(s); }

// One field of an in-memory dataset. Tamanho stays 0 for the types that need no length.
struct TCampo
{
    const char* Nome;
    TFieldType Tipo;
    int Tamanho = 0;
};

// The definitions have to be complete before CreateDataSet, which builds the dataset from them and
// leaves it open without rows. The caller owns the result.
std::unique_ptr<TClientDataSet> NovoDataSet(const std::vector<TCampo>& campos)
{
    auto d = std::make_unique<TClientDataSet>();
    for (const TCampo& c : campos)
        d->FieldDefs().Add(QString::fromLatin1(c.Nome), c.Tipo, c.Tamanho);
    d->CreateDataSet();
    return d;
}

// Appends one posted row and leaves the dataset browsing on it, so a test that needs editing must
// call Edit afterwards. Fields not listed stay null; an empty list gives a row of nulls, which the
// bank-file tests use for their log.
void Linha(TDataSet& d, std::initializer_list<std::pair<const char*, Variant>> valores)
{
    d.Append();
    for (const auto& [campo, valor] : valores)
        d.FieldByName(QString::fromLatin1(campo))->SetValue(valor);
    d.Post();
}

// Fixes the two outside inputs of a history, the user name and the clock. Expected blocks can then
// be written out in full, and two blocks made in one test carry the same first line.
class Financeiro : public ::testing::Test
{
protected:
    void SetUp() override
    {
        usuario = std::exchange(XUsuario, QStringLiteral("ANA"));
        // The 30 seconds do not show in the history, which prints 14:05.
        SetClock([] { return EncodeDateTime(2026, 3, 9, 14, 5, 30, 0); });
    }
    void TearDown() override
    {
        SetClock(nullptr);
        XUsuario = usuario;
    }

    // A payable entry; without dt_pagamento or with DIAS_CARENCIA in place of carencia on request.
    static std::unique_ptr<TClientDataSet> Pagar(bool comPagamento = true, bool comCarencia = true)
    {
        // The field list itself varies, since the routine under test behaves differently when a
        // field does not exist and when it is merely null.
        std::vector<TCampo> campos = {
            {"cod_fornecedor", ftInteger}, {"fornecedor", ftString, 60}, {"dt_abertura", ftDate},
            {"dt_vencimento", ftDate},     {"pago", ftSmallint},         {"previsao", ftSmallint},
            {"historico", ftString, 60},   {"tp_doc", ftString, 10},     {"documento", ftString, 20},
            {"valor", ftFloat},            {"parcela", ftInteger},       {"n_parcelas", ftInteger},
            {"multa", ftFloat},            {"juros_dia", ftFloat},       {"vl_juros_reais", ftFloat},
            {"obs", ftMemo},               {"log", ftMemo},
            {comCarencia ? "carencia" : "DIAS_CARENCIA", ftInteger}};
        if (comPagamento)
            campos.push_back({"dt_pagamento", ftDate});
        auto d = NovoDataSet(campos);
        // The values are chosen for their printed form: -1234.5 becomes (1.234,50), 0.033 becomes
        // 0,03 and 1234567.891 becomes 1.234.567,89. Carência is 5 under one field name and 7
        // under the other, so the output tells which was read. Pago is 1 even when the payment
        // date field is left out.
        Linha(*d, {{"cod_fornecedor", 12}, {"fornecedor", U("AÇO FORTE")},
                   {"dt_abertura", Variant::FromDateTime(EncodeDate(2026, 3, 1))},
                   {"dt_vencimento", Variant::FromDateTime(EncodeDate(2026, 4, 1))}, {"pago", 1}, {"previsao", 0},
                   {"historico", U("Compra de aço")}, {"tp_doc", "NF"}, {"documento", "1234"}, {"valor", -1234.5},
                   {"parcela", 1}, {"n_parcelas", 3}, {"multa", 2.0}, {"juros_dia", 0.033},
                   {"vl_juros_reais", 1234567.891}, {"obs", U("entrega parcial")},
                   {comCarencia ? "carencia" : "DIAS_CARENCIA", comCarencia ? 5 : 7}});
        // Set in a second edit, because the field may not exist and the value list above is fixed.
        if (comPagamento) {
            d->Edit();
            d->FieldByName(QStringLiteral("dt_pagamento"))->SetAsDateTime(EncodeDate(2026, 3, 20));
            d->Post();
        }
        return d;
    }
    // Two account rows, 1000 and 234.5, which add up to the size of the entry's value, 1234.5.
    static std::unique_ptr<TClientDataSet> Planos()
    {
        auto d = NovoDataSet({{"numero_plano_contas", ftString, 20}, {"valor", ftFloat}});
        Linha(*d, {{"numero_plano_contas", "1.01"}, {"valor", 1000.0}});
        Linha(*d, {{"numero_plano_contas", "1.02"}, {"valor", 234.5}});
        return d;
    }
    // Checks that the history ends with a line break and removes it before splitting; otherwise
    // the list would end with an empty line and all the counts in the tests would be one too high.
    static QStringList Linhas(const TDataSet& d)
    {
        QString t = d.FieldByName(QStringLiteral("log"))->AsString();
        EXPECT_TRUE(t.endsWith(QLatin1String("\r\n")));
        t.chop(2);
        return t.split(QStringLiteral("\r\n"));
    }

    QString usuario;
};

TEST_F(Financeiro, PayableBlockLineByLine)
{
    auto e = Pagar();
    auto p = Planos();
    // Puts the cursor on row 2, so that a routine that walks the rows and fails to come back is
    // noticed by the RecNo check.
    p->Last();
    e->Edit();
    // The same dataset is passed as account rows and as other costs. The list below has no part
    // for other costs, so in that case the rows are written once, under the accounts.
    MontaLogLancamentoFinanceiro(*e, *p, 1, p.get(), nfF01, U("baixa pelo caixa"));
    const QStringList esperado = {
        U("Usuário:\tANA Data : 09/03/2026 14:05"),
        U("Dt. Lançamento: 01/03/2026"),
        U("Módulo de Origem: F01 - Contas à Pagar"),
        U("Fornecedor: 12 AÇO FORTE"),
        U("Dt. Vencimento: 01/04/2026"),
        U("Dt. Pagamento: 20/03/2026"),
        U("Pago: SIM"),
        U("Previsão: NÃO"),
        U("Histórico: Compra de aço"),
        U("Tipo Documento: NF"),
        U("Documento: 1234"),
        U("Valor da Parcela: (1.234,50)"),
        U("Parcelas: 1 de 3"),
        U("Dias Carência: 5"),
        U("Multa (%): 2,00"),
        U("Juros dia (%): 0,03"),
        U("Juros dia ($): 1.234.567,89"),
        U("Obs. Lançamento : entrega parcial"),
        U("Obs. : baixa pelo caixa"),
        U("Detalhamento:"),
        U("Plano: 1.01\tValor:\t1.000,00"),
        U("Plano: 1.02\tValor:\t234,50"),
    };
    // Comparing whole lists checks the order and the number of lines as well as their text: 22
    // with an observation, which the line-break test relies on.
    EXPECT_EQ(Linhas(*e), esperado);
    EXPECT_EQ(e->State(), dsEdit); // posting stays with the caller
    EXPECT_EQ(p->RecNo(), 2);      // the rows keep their position
}

TEST_F(Financeiro, SecondBlockAfterOneSeparator)
{
    auto e = Pagar();
    auto p = Planos();
    e->Edit();
    MontaLogLancamentoFinanceiro(*e, *p, 1, nullptr, nfF01, QString());
    const QStringList primeiro = Linhas(*e);
    // The separator stands between blocks, so a history with a single block has none.
    EXPECT_FALSE(primeiro.contains(QString(56, u'=')));
    EXPECT_FALSE(primeiro.contains(U("Obs. : "))); // no observation line without the text
    MontaLogLancamentoFinanceiro(*e, *p, 1, nullptr, nfF01, QString());
    const QStringList dois = Linhas(*e);
    // Without an observation a block has 21 lines, so two of them and the separator make 43.
    // Fatal, since the positions read next depend on it.
    ASSERT_EQ(dois.size(), 2 * primeiro.size() + 1);
    EXPECT_EQ(dois.mid(0, primeiro.size()), primeiro);
    EXPECT_EQ(dois.at(primeiro.size()), QString(56, u'='));
    // The second block equals the first because neither the entry nor the clock changed in
    // between.
    EXPECT_EQ(dois.mid(primeiro.size() + 1), primeiro);
}

TEST_F(Financeiro, PaymentDateAbsentZeroOrNull)
{
    // This entry has no dt_pagamento field at all and carries DIAS_CARENCIA, while its pago is
    // still 1.
    auto sem = Pagar(false, false);
    auto p = Planos();
    sem->Edit();
    MontaLogLancamentoFinanceiro(*sem, *p, 1, nullptr, nfF01, QString());
    QStringList l = Linhas(*sem);
    // The line keeps its place with nothing after the label, so the positions that follow do not
    // move.
    EXPECT_EQ(l.at(5), U("Dt. Pagamento: "));
    EXPECT_EQ(l.at(6), U("Pago: NÃO")); // whatever pago says
    EXPECT_EQ(l.at(13), U("Dias Carência: 7")); // DIAS_CARENCIA in place of carencia

    // A zero date and a null both print as no date, yet Pago still follows the pago field and says
    // SIM. It is the absence of the field, tested above, that forces NÃO.
    for (const Variant& zero : {Variant::FromDateTime(0), Variant::Null()}) {
        auto e = Pagar();
        e->Edit();
        e->FieldByName(QStringLiteral("dt_pagamento"))->SetValue(zero);
        MontaLogLancamentoFinanceiro(*e, *p, 1, nullptr, nfF01, QString());
        l = Linhas(*e);
        EXPECT_EQ(l.at(5), U("Dt. Pagamento: "));
        EXPECT_EQ(l.at(6), U("Pago: SIM"));
    }
}

TEST_F(Financeiro, ReceivableWithBearerAndOtherCosts)
{
    auto e = NovoDataSet({{"cod_cliente", ftInteger}, {"cliente", ftString, 60}, {"cod_portador", ftInteger},
                          {"portador", ftString, 60}, {"dt_abertura", ftDate}, {"dt_vencimento", ftDate},
                          {"previsao", ftSmallint}, {"historico", ftString, 60}, {"tp_doc", ftString, 10},
                          {"documento", ftString, 20}, {"valor", ftFloat}, {"parcela", ftInteger},
                          {"n_parcelas", ftInteger}, {"carencia", ftInteger}, {"multa", ftFloat},
                          {"juros_dia", ftFloat}, {"vl_juros_reais", ftFloat}, {"obs", ftMemo}, {"log", ftMemo}});
    // The row is not posted, so the dataset stays in insert state, and the fields not set here,
    // valor among them, are null when the history is built.
    e->Append();
    e->FieldByName(QStringLiteral("cod_cliente"))->SetAsInteger(3);
    e->FieldByName(QStringLiteral("cliente"))->SetAsString(U("JOÃO"));
    e->FieldByName(QStringLiteral("cod_portador"))->SetAsInteger(9);
    e->FieldByName(QStringLiteral("portador"))->SetAsString(U("BANCO"));
    e->FieldByName(QStringLiteral("previsao"))->SetAsInteger(1);
    auto p = Planos();
    // Other costs have columns of their own, a service order and a description in place of an
    // account number.
    auto custos = NovoDataSet({{"cod_os_completo", ftString, 15}, {"descricao", ftString, 60}, {"valor", ftFloat}});
    Linha(*custos, {{"cod_os_completo", "OS-7.1"}, {"descricao", U("Usinagem")}, {"valor", 50.0}});
    // Here 0 goes with the customer's fields and nfF02, where the payable tests pass 1 with nfF01.
    MontaLogLancamentoFinanceiro(*e, *p, 0, custos.get(), nfF02, QString()); // inserting counts
    const QStringList l = Linhas(*e);
    EXPECT_EQ(l.at(2), U("Módulo de Origem: F02 - Contas à Receber"));
    EXPECT_EQ(l.at(3), U("Cliente: 3 JOÃO"));
    EXPECT_EQ(l.at(4), U("Portador: 9 BANCO"));
    // The bearer takes a line of its own after the customer, so the payment date stands at 6 here
    // and at 5 in a payable entry. This dataset has neither dt_pagamento nor pago, hence the empty
    // date and NÃO.
    EXPECT_EQ(l.at(6), U("Dt. Pagamento: "));
    EXPECT_EQ(l.at(7), U("Pago: NÃO"));
    EXPECT_EQ(l.at(8), U("Previsão: SIM"));
    ASSERT_GE(l.size(), 2);
    // Other costs close the block, after the account rows: one heading, then a line with order,
    // description and value.
    EXPECT_EQ(l.mid(l.size() - 2),
              (QStringList{U("Vínculo Outros Custos: "), U("Ordem de Serviço: OS-7.1 - Usinagem\tValor:\t50,00")}));
}

TEST_F(Financeiro, PayableTakesClientCodeWhenTheEntryHasOne)
{
    auto e = Pagar();
    // A field can be added only while the dataset is closed. Creating it again starts without
    // rows, so the entry is written anew with the few values this test needs.
    e->Close();
    e->FieldDefs().Add(QStringLiteral("cod_cliente"), ftInteger);
    e->CreateDataSet();
    Linha(*e, {{"cod_cliente", 44}, {"cod_fornecedor", 12}, {"fornecedor", "X"}});
    auto p = Planos();
    e->Edit();
    MontaLogLancamentoFinanceiro(*e, *p, 1, nullptr, nfF01, QString());
    // Code 44 from cod_cliente wins over 12 from cod_fornecedor, while the label and the name
    // remain the supplier's.
    EXPECT_EQ(Linhas(*e).at(3), U("Fornecedor: 44 X"));
}

// A history is read line by line: a value's line breaks must not start lines of their own,
// such as a separator or a "Usuário:" line naming someone else.
TEST_F(Financeiro, LineBreaksInValuesStayOnTheirLine)
{
    const QString separador(56, u'=');
    // Linha is the position of the changed field within the first block. A CR+LF pair becomes one
    // space, so two pairs leave two spaces; a lone CR, a lone LF and the Unicode line separator
    // U+2028 become one space each.
    const struct
    {
        const char* campo;
        QString valor;
        int linha;
        QString esperado;
    } casos[] = {
        {"historico", U("Compra\r\n----\r\nUsuário: outro"), 8, U("Histórico: Compra ---- Usuário: outro")},
        {"fornecedor", U("X\rY"), 3, U("Fornecedor: 12 X Y")},
        {"obs", U("a\n") + separador + U("\r\nc"), 17, U("Obs. Lançamento : a ") + separador + U(" c")},
        {"obs", U("\r\n\r\n"), 17, U("Obs. Lançamento :   ")},
        {"documento", U("1\u2028") + U("2"), 10, U("Documento: 1 2")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.valor.toStdString());
        auto e = Pagar();
        auto p = Planos();
        e->Edit();
        e->FieldByName(QString::fromLatin1(c.campo))->SetAsString(c.valor);
        // The observation is an argument and not a field, so it gets its own line break to test.
        // This first block has 22 lines.
        MontaLogLancamentoFinanceiro(*e, *p, 1, nullptr, nfF01, U("baixa\r\nUsuário:\tBIA"));
        MontaLogLancamentoFinanceiro(*e, *p, 1, nullptr, nfF01, QString());
        const QStringList l = Linhas(*e);
        // 22 lines with the observation, one separator and 21 lines without it make 44. A line
        // break that got through would raise the count.
        ASSERT_EQ(l.size(), 22 + 1 + 21);
        EXPECT_EQ(l.at(c.linha), c.esperado);
        // The tab stays as it was: line breaks are what gets replaced, since a tab cannot start a
        // new line.
        EXPECT_EQ(l.at(18), U("Obs. : baixa Usuário:\tBIA"));
        // Whole lines are counted. The row of equal signs inside the obs value is part of a longer
        // line and must not count as a second separator.
        EXPECT_EQ(l.count(separador), 1);
        EXPECT_EQ(l.indexOf(separador), 22);
        // The user line may open the blocks at 0 and 23 and stand nowhere else, whatever the
        // values contain.
        for (int i = 0; i < l.size(); ++i)
            EXPECT_EQ(l.at(i).startsWith(U("Usuário:")), i == 0 || i == 23) << l.at(i).toStdString();
    }

    // The bank-file block: its one free text is the user's name.
    XUsuario = U("ANA\r\nUsuário:\tBIA");
    auto conta = NovoDataSet({{"codigo", ftInteger}, {"boleto_impresso", ftSmallint}, {"envidado_cnab", ftSmallint},
                              {"baixado_com_cnab", ftSmallint}, {"CNAB_PAG_DATA_CREDITO", ftDateTime},
                              {"CNAB_PAG_VL_TAXA_COBRANCA", ftFloat}, {"valores_padr_fin", ftSmallint}});
    auto log = NovoDataSet({{"log", ftMemo}});
    // The log needs a row to edit; all its fields may be null.
    Linha(*log, {});
    // An insert is enough for the account to count as being edited. Its fields stay null, and the
    // block still comes out with its nine lines.
    conta->Append();
    log->Edit();
    MontaLogCNAB(*conta, *log, nfF36);
    const QStringList l = Linhas(*log);
    ASSERT_EQ(l.size(), 9);
    EXPECT_EQ(l.at(0), U("Usuário:\tANA Usuário:\tBIA Data : 09/03/2026 14:05"));
}

TEST_F(Financeiro, OnlyWhileEditingAndNothingOnAMissingField)
{
    auto e = Pagar();
    auto p = Planos();
    // Outside edit and insert the call writes nothing and raises no error.
    MontaLogLancamentoFinanceiro(*e, *p, 1, nullptr, nfF01, QString()); // browsing
    EXPECT_TRUE(e->FieldByName(QStringLiteral("log"))->IsNull());

    e->Edit();
    // A known text in the log shows whether a failed call left part of a block behind.
    e->FieldByName(QStringLiteral("log"))->SetAsString(QStringLiteral("antes\r\n"));
    // The missing field belongs to the account rows, which stand at the end of the block. The log
    // must be unchanged even though the lines before them could already be made, so the text may
    // not be stored piece by piece.
    auto semValor = NovoDataSet({{"numero_plano_contas", ftString, 20}});
    Linha(*semValor, {{"numero_plano_contas", "1.01"}});
    EXPECT_THROW(MontaLogLancamentoFinanceiro(*e, *semValor, 1, nullptr, nfF01, QString()), EDatabaseError);
    EXPECT_EQ(e->FieldByName(QStringLiteral("log"))->AsString(), QStringLiteral("antes\r\n"));
    // A receivable needs the customer's fields: a payable entry has none.
    EXPECT_THROW(MontaLogLancamentoFinanceiro(*e, *p, 0, nullptr, nfF02, QString()), EDatabaseError);
    EXPECT_EQ(e->FieldByName(QStringLiteral("log"))->AsString(), QStringLiteral("antes\r\n"));
}

TEST_F(Financeiro, BankFileBlock)
{
    // The account and the log are separate datasets here, unlike the entry above, which carries
    // its own log field.
    auto conta = NovoDataSet({{"codigo", ftInteger}, {"boleto_impresso", ftSmallint}, {"envidado_cnab", ftSmallint},
                              {"baixado_com_cnab", ftSmallint}, {"CNAB_PAG_DATA_CREDITO", ftDateTime},
                              {"CNAB_PAG_VL_TAXA_COBRANCA", ftFloat}, {"valores_padr_fin", ftSmallint}});
    auto log = NovoDataSet({{"log", ftMemo}});
    Linha(*log, {});
    // For the three flags 1 alone is yes, and 2 counts as no; valores_padr_fin gives yes with 2
    // and no with 0. A null credit date is printed as the zero date, 30/12/1899, where the payment
    // date of an entry would be left blank.
    const struct
    {
        int flag;
        int padrao;
        Variant credito;
        const char* sim;
        const char* textoCredito;
        const char* padraoTexto;
    } casos[] = {
        {1, 2, Variant::FromDateTime(EncodeDateTime(2026, 5, 4, 10, 30, 0, 0)), "SIM", "04/05/2026 10:30:00", "SIM"},
        {0, 0, Variant::FromDateTime(EncodeDate(2026, 5, 4)), "NÃO", "04/05/2026", "NÃO"}, // midnight: date only
        {2, 0, Variant::Null(), "NÃO", "30/12/1899", "NÃO"},
    };
    int blocos = 0;
    for (const auto& c : casos) {
        // A new account row for each case, while the log keeps its single row, so the history
        // grows from case to case.
        conta->Append();
        conta->FieldByName(QStringLiteral("codigo"))->SetAsInteger(31);
        for (const char* f : {"boleto_impresso", "envidado_cnab", "baixado_com_cnab"})
            conta->FieldByName(QString::fromLatin1(f))->SetAsInteger(c.flag);
        conta->FieldByName(QStringLiteral("CNAB_PAG_DATA_CREDITO"))->SetValue(c.credito);
        // A negative fee goes in parentheses without its sign: -3.5 becomes (3,50).
        conta->FieldByName(QStringLiteral("CNAB_PAG_VL_TAXA_COBRANCA"))->SetAsFloat(-3.5);
        conta->FieldByName(QStringLiteral("valores_padr_fin"))->SetAsInteger(c.padrao);
        log->Edit();
        MontaLogCNAB(*conta, *log, nfF36);
        log->Post();
        conta->Post();
        ++blocos;
        const QStringList l = Linhas(*log);
        const QStringList esperado = {
            U("Usuário:\tANA Data : 09/03/2026 14:05"),
            U("Código Conta: 31"),
            U("Boleto Impresso: ") + U(c.sim),
            U("Gerado Arquivo de Remessa: ") + U(c.sim),
            U("Baixado com CNAB: ") + U(c.sim),
            U("Data Efetivação de Crédito: ") + U(c.textoCredito),
            U("Valor Taxa de Cobrança: (3,50)"),
            U("Utilizados valores padrões de juros, multa, desconto e dias de protesto: ") + U(c.padraoTexto),
            U("Módulo de Origem: F36 - CNAB"),
        };
        // Nine lines a block and one separator between blocks: 9, 19 and 29 lines after the first,
        // second and third case.
        ASSERT_EQ(l.size(), blocos * 10 - 1);
        // The newest block is the last, so the final nine lines are compared.
        EXPECT_EQ(l.mid(l.size() - 9), esperado) << c.textoCredito;
    }
    // The log already holds three blocks, so its length before the call is the measure and not an
    // empty text.
    const qsizetype antes = log->FieldByName(QStringLiteral("log"))->AsString().size();
    MontaLogCNAB(*conta, *log, nfF36); // the account is not being edited
    EXPECT_EQ(log->FieldByName(QStringLiteral("log"))->AsString().size(), antes);
}

} // namespace

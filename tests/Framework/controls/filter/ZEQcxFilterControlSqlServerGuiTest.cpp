// The advanced filter control on SQL Server through the recording driver: the statement to
// the letter, and the date error the server reports.
#include "Framework/controls/filter/ZEQcxFilterControl.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/data/TBSqlServerSupport.h"

using namespace testsupport;

namespace {

using Item = TGridFilterItem;
using TAnswer = TRecordingConnection::TAnswer;

// Gives each test a SQL Server connection that answers from canned rows, so statements can be
// compared to the letter with no server. SetUp registers the dictionary answers by a fragment of
// the statement, then binds a filter for company 3 to TCLIENTES, whose key is COD_EMPRESA;CODIGO.
class FiltroAvancadoSqlServer : public TSuiteSqlServerGravada
{
protected:
    void SetUp() override
    {
        TSTabela t;
        t.NomeTabela = "TCLIENTES";
        t.IndicePrimario = "COD_EMPRESA;CODIGO";
        Conecta(t);
        XCodUsuario = 7;
        // Picks a column's type by its name: N and MANTER_SINC_USUARIO hold numbers and are
        // integers, any other column is text.
        const auto inteiro = [](const QString& c) { return c == "N" || c == "MANTER_SINC_USUARIO" ? ftInteger : ftString; };
        // A count of 1 answers the lookup for a COD_EMPRESA attribute; the expected statements
        // accordingly carry "TCLIENTES.cod_empresa = 3".
        Rec().AnswerWhen("from satrib where arquivo = :pArquivo and upper(nome) = 'COD_EMPRESA'",
                         TAnswer::Rows(Linhas({"N"}, {{Variant(1)}}, inteiro)));
        // With 0 here users are not synchronised, and SessaoVisao gives the current user's code,
        // "7".
        Rec().AnswerWhen("from tempresa", TAnswer::Rows(Linhas({"MANTER_SINC_USUARIO"}, {{Variant(0)}}, inteiro)));
        Rec().AnswerWhen("from TINI", TAnswer::Rows(Linhas({"SESSAO", "CHAVE"}, {})));
        // The rows below are positional, so each needs its eight values in this order.
        const QStringList colunas{"ARQUIVO", "DESCRICAO_TABELA", "NOME", "DISCRIMINACAO", "TIPO", "TIPO_CONTROLE",
                                  "PROPRIEDADE_CONTROLE", "NOME_ARQUIVO"};
        // The TIPO value decides how a literal is written later: CADASTRO as ftDate gives
        // '20240203' in quotes, LIMITE as ftFloat gives 10.5 without them.
        Rec().AnswerWhen("where sarquivo.nome_arquivo = :pArquivo",
                         TAnswer::Rows(Linhas(colunas, {{"TCLIENTES", "Clientes", "CODIGO", "Código", "ftInteger", "", "", "TCLIENTES"},
                                                        {"TCLIENTES", "Clientes", "NOME", "Nome", "ftString", "", "", "TCLIENTES"},
                                                        {"TCLIENTES", "Clientes", "CADASTRO", "Cadastro", "ftDate", "", "", "TCLIENTES"},
                                                        {"TCLIENTES", "Clientes", "LIMITE", "Limite", "ftFloat", "", "", "TCLIENTES"}})));
        // Asked for the clients' children and again for the contacts' own: the same rows, read once.
        Rec().AnswerWhen("where sarquivo.arquivo_pai = :pArquivo",
                         TAnswer::Rows(Linhas(colunas, {{"TCLIENTES_CONTATOS", "Contatos", "CONTATO", "Contato", "ftString", "", "",
                                                         "TCLIENTES_CONTATOS"}})));
        // One row for each field of the relation. The two rows become the two halves of the join's
        // ON clause, and CODIGO against COD_CLIENTE shows that parent and child names may differ.
        Rec().AnswerWhen("from sarq_relaciona_pai",
                         TAnswer::Rows(Linhas({"ARQUIVO_PAI", "CAMPO_PAI", "ARQUIVO_FILHO", "CAMPO_FILHO"},
                                              {{"TCLIENTES", "COD_EMPRESA", "TCLIENTES_CONTATOS", "COD_EMPRESA"},
                                               {"TCLIENTES", "CODIGO", "TCLIENTES_CONTATOS", "COD_CLIENTE"}})));
        // A condition that is never true returns columns and no rows. The key fields come under
        // their own names, the others as table__field, the form the criteria use.
        Rec().AnswerWhen("where 1=2", TAnswer::Rows(Linhas({"COD_EMPRESA", "CODIGO", "TCLIENTES__CODIGO", "TCLIENTES__NOME",
                                                            "TCLIENTES__CADASTRO", "TCLIENTES__LIMITE", "TCLIENTES_CONTATOS__CONTATO"},
                                                           {})));
        tabela.SetName("TBPesquisa");
        tabela.SetConnection(&con);
        tabela.SetTableName("TCLIENTES");
        // The dataset is handed over last, once the table has its connection and name and the
        // filter its company.
        filtro.SetCodEmpresa(3);
        filtro.SetDataSet(&tabela);
    }
    void TearDown() override
    {
        // The user code is a global and would otherwise stay 7 for the tests that follow.
        XCodUsuario = 0;
        TSuiteSqlServerGravada::TearDown();
    }

    // Members are built in the order declared, so dialogs must come before escopo, which is
    // initialised from it. Destruction runs backwards: the filter goes before the table it was
    // given.
    std::shared_ptr<TRecordingDialogService> dialogs = std::make_shared<TRecordingDialogService>();
    TScopedDialogService escopo{dialogs};
    TTB tabela;
    TZEQcxFilterControl filtro;
};

// Takes one condition for each of blank text, wildcard text, a date range and a decimal, over
// parent and child, and checks the two statements built from the same criteria.
TEST_F(FiltroAvancadoSqlServer, StatementOverTwoRelatedTables)
{
    EXPECT_EQ(filtro.SessaoVisao(), QStringLiteral("7")); // users not synchronised
    TGridFilterCriteria c;
    c.Root().Items.push_back(Item::Condition("TCLIENTES__NOME", foBlanks));
    c.Root().Items.push_back(Item::Condition("TCLIENTES_CONTATOS__CONTATO", foLike, {Variant("Jo*o")}));
    c.Root().Items.push_back(Item::Condition("TCLIENTES__CADASTRO", foBetween,
                                             {Variant::FromDateTime(EncodeDate(2024, 2, 3)), Variant::FromDateTime(EncodeDate(2024, 12, 1))}));
    c.Root().Items.push_back(Item::Condition("TCLIENTES__LIMITE", foGreaterEqual, {Variant(10.5)}));
    filtro.SetCriteria(c);
    // Both statements share this tail. The company condition stands outside the parentheses that
    // hold the user's conditions, so an "or" among those could not let in another company's rows.
    const QString origem = QStringLiteral(
        " from TCLIENTES  left outer join TCLIENTES_CONTATOS on TCLIENTES_CONTATOS.COD_EMPRESA = TCLIENTES.COD_EMPRESA and "
        "TCLIENTES_CONTATOS.COD_CLIENTE = TCLIENTES.CODIGO where TCLIENTES.cod_empresa = 3 and "
        "((coalesce(TCLIENTES.NOME, '' ) COLLATE Latin1_General_CI_AI = '' ) and "
        "(TCLIENTES_CONTATOS.CONTATO COLLATE Latin1_General_CI_AI like 'Jo%o') and "
        "(TCLIENTES.CADASTRO between '20240203' and '20241201') and (TCLIENTES.LIMITE >= 10.5))");
    // The key fields lead the list without an alias, which is why CODIGO appears twice: once as
    // key and once as TCLIENTES__CODIGO.
    filtro.SetCamposRetorno(crTodosCamposTodasTabelas);
    EXPECT_EQ(filtro.CommandText(),
              QStringLiteral("select distinct TCLIENTES.COD_EMPRESA, TCLIENTES.CODIGO, TCLIENTES.CODIGO as TCLIENTES__CODIGO, "
                             "TCLIENTES.NOME as TCLIENTES__NOME, TCLIENTES.CADASTRO as TCLIENTES__CADASTRO, TCLIENTES.LIMITE as "
                             "TCLIENTES__LIMITE, TCLIENTES_CONTATOS.CONTATO as TCLIENTES_CONTATOS__CONTATO") +
                  origem);
    // The count runs over the distinct keys, because the join repeats a client for each matching
    // contact: one client with two such contacts is two joined rows but counts as 1.
    filtro.SetCamposRetorno(crTotalRegistroTabelaPrincipal);
    EXPECT_EQ(filtro.CommandText(), QStringLiteral("select count(*) as total from (select distinct TCLIENTES.COD_EMPRESA, "
                                                   "TCLIENTES.CODIGO") + origem + QStringLiteral(") registros"));
}

// Makes the server refuse the filter's query and checks the one message the user sees for it.
TEST_F(FiltroAvancadoSqlServer, ServerErrorsBecomeTheirMessages)
{
    struct Caso
    {
        QString erro;
        QString mensagem;
    };
    // The out-of-range date error is replaced by advice to check the dates. Another error keeps
    // the server's text after a fixed heading and a carriage return.
    const Caso casos[] = {
        {QString::fromUtf8("A conversão de um tipo de dados varchar em um tipo de dados datetime resultou em um valor fora do intervalo."),
         QStringLiteral("Verifique as datas informadas no filtro.")},
        {QStringLiteral("Invalid column name"), QStringLiteral("Erro ao executar o filtro: \rInvalid column name")},
    };
    for (const Caso& c : casos) {
        // Each round registers its own failure under the same fragment, and the second round
        // passes only if the newer one is served.
        Rec().AnswerWhen("select distinct", TAnswer::Fail(ESqlError(c.erro)));
        // Without this the second round would also count the first round's message and the size
        // check would fail.
        dialogs->Clear();
        filtro.AplicaFiltro();
        // A failed query must leave the table closed, and AplicaFiltro must report the error in a
        // dialog rather than let it escape to the caller.
        EXPECT_FALSE(tabela.Active());
        ASSERT_EQ(dialogs->Messages().size(), 1u);
        EXPECT_EQ(dialogs->Messages()[0].text, c.mensagem);
    }
}

} // namespace

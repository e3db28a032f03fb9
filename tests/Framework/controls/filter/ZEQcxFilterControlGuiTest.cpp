// The advanced filter control on Firebird embedded: the dictionary's searchable fields and
// relations, the statement its conditions become, the rows it selects, and saved filters.
#include "Framework/controls/filter/FiltroEditor.h"
#include "Framework/controls/filter/ZEQcxFilterControl.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesIni.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/grid/GridView.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Telas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>
#include <set>

using namespace testsupport;

namespace {

using Item = TGridFilterItem;

// Column list shared by the dictionary's field rows: each row appends its own thirteen-value tuple
// in this order. The tests turn mostly on CHAVE_DE_PESQUISA (seventh), PESQUISA_VISIVEL (ninth),
// and TIPO_CONTROLE with PROPRIEDADE_CONTROLE, which choose the editor and its values.
const char* const kSatrib =
    "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL, "
    "PESQUISA_VISIVEL, TIPO_CONTROLE, PROPRIEDADE_CONTROLE, SEQUENCIA_PESQUISA, PRINCIPAL) values ";

// Fixture for the filter tests. The tables and the dictionary are prepared once for the suite;
// each test gets its own controls, tables and recording dialog service. The client rows are what
// most expected results are traced from, so changing a name, limit or date there changes the
// numbers in several tests.
class FiltroAvancado : public TSuiteFirebird<FiltroAvancado>
{
protected:
    // Builds the whole script as one ordered list: the tables first, then the dictionary rows
    // describing them, then the data. A new table needs both its create statement and its SARQUIVO
    // and SATRIB rows, since the control finds fields and joins through the dictionary.
    static void SetUpTestSuite()
    {
        // Held as std::string because the rows below are joined with +, which does not work
        // between two character pointers.
        static const std::string s = kSatrib;
        static const std::vector<std::string> sqls = {
            "create table TCLIENTES (COD_EMPRESA integer not null, CODIGO integer not null, NOME varchar(60), "
            "TIPO varchar(1), ATIVO varchar(1), CADASTRO date, LIMITE double precision, FOTO blob, OBS blob sub_type text, "
            "constraint PK_TCLIENTES primary key (COD_EMPRESA, CODIGO))",
            "create table TCLIENTES_CONTATOS (COD_EMPRESA integer not null, COD_CLIENTE integer not null, SEQ integer not null, "
            "CONTATO varchar(60), EMAIL varchar(60), constraint PK_TCLIENTES_CONTATOS primary key (COD_EMPRESA, COD_CLIENTE, SEQ))",
            "create table TPRODUTOS (CODIGO integer not null primary key, DESCRICAO varchar(60), DETALHES blob sub_type text)",
            "create table TPRECOS (CODIGO integer not null primary key, PRECO numeric(15,2))",
            "create table TCICLO_A (ID integer not null primary key, NOME varchar(20))",
            "create table TCICLO_B (ID integer not null primary key, ID_A integer, NOME varchar(20))",
            // Dictionary: clients with contacts (marked) and notes (unmarked, whose marked child
            // must not come through); products without a company; two tables in a circle.
            "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, ARQUIVO_PAI, COD_MODULO, DESCRICAO_TABELA) "
            "values ('TCLIENTES', 'TCLIENTES', 1, 1, NULL, 1, 'Clientes')",
            "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, ARQUIVO_PAI, COD_MODULO, DESCRICAO_TABELA) "
            "values ('TCLIENTES_CONTATOS', 'TCLIENTES_CONTATOS', 1, 1, 'TCLIENTES', 1, 'Contatos')",
            "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, ARQUIVO_PAI, COD_MODULO, DESCRICAO_TABELA) "
            "values ('TCLIENTES_NOTAS', 'TCLIENTES_NOTAS', 1, 0, 'TCLIENTES', 1, 'Notas')",
            "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, ARQUIVO_PAI, COD_MODULO, DESCRICAO_TABELA) "
            "values ('TCLIENTES_NOTAS_ITEM', 'TCLIENTES_NOTAS_ITEM', 1, 1, 'TCLIENTES_NOTAS', 1, 'Itens das notas')",
            "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, ARQUIVO_PAI, COD_MODULO, DESCRICAO_TABELA) "
            "values ('TPRODUTOS', 'TPRODUTOS', 1, 1, NULL, 1, 'Produtos')",
            "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, ARQUIVO_PAI, COD_MODULO, DESCRICAO_TABELA) "
            "values ('TPRECOS', 'TPRECOS', 1, 1, NULL, 1, 'Preços')",
            "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, ARQUIVO_PAI, COD_MODULO, DESCRICAO_TABELA) "
            "values ('TCICLO_A', 'TCICLO_A', 1, 1, 'TCICLO_B', 1, 'Ciclo A')",
            "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, ARQUIVO_PAI, COD_MODULO, DESCRICAO_TABELA) "
            "values ('TCICLO_B', 'TCICLO_B', 1, 1, 'TCICLO_A', 1, 'Ciclo B')",
            s + "('TCLIENTES', 1, 'COD_EMPRESA', 'Empresa', 'ftInteger', 0, 1, 1, 0, NULL, NULL, NULL, 0)",
            s + "('TCLIENTES', 2, 'CODIGO', 'Código', 'ftInteger', 0, 1, 1, 1, NULL, NULL, 1, 1)",
            s + "('TCLIENTES', 3, 'NOME', 'Nome', 'ftString', 60, 0, 1, 1, NULL, NULL, 2, 0)",
            s + "('TCLIENTES', 4, 'TIPO', 'Tipo', 'ftString', 1, 0, 1, 1, 'Lista', NULL, 3, 0)",
            s + "('TCLIENTES', 5, 'ATIVO', 'Ativo', 'ftString', 1, 0, 1, 1, 'CheckBox', 'S;N', 4, 0)",
            s + "('TCLIENTES', 6, 'CADASTRO', 'Cadastro', 'ftDate', 0, 0, 1, 1, NULL, NULL, 5, 0)",
            s + "('TCLIENTES', 7, 'LIMITE', 'Limite', 'ftFloat', 0, 0, 1, 1, NULL, NULL, 6, 0)",
            s + "('TCLIENTES', 8, 'FOTO', 'Foto', 'ftBlob', 0, 0, 1, 1, NULL, NULL, 7, 0)",
            s + "('TCLIENTES', 9, 'OBS', 'Observação', 'ftMemo', 0, 0, 1, 0, NULL, NULL, 8, 0)",
            s + "('TCLIENTES_CONTATOS', 1, 'COD_EMPRESA', 'Empresa', 'ftInteger', 0, 1, 1, 0, NULL, NULL, NULL, 0)",
            s + "('TCLIENTES_CONTATOS', 2, 'COD_CLIENTE', 'Cliente', 'ftInteger', 0, 1, 1, 0, NULL, NULL, NULL, 0)",
            s + "('TCLIENTES_CONTATOS', 3, 'SEQ', 'Sequência', 'ftInteger', 0, 1, 1, 0, NULL, NULL, NULL, 0)",
            s + "('TCLIENTES_CONTATOS', 4, 'CONTATO', 'Contato', 'ftString', 60, 0, 1, 1, NULL, NULL, 1, 1)",
            s + "('TCLIENTES_CONTATOS', 5, 'EMAIL', 'E-mail', 'ftString', 60, 0, 1, 1, NULL, NULL, 2, 0)",
            s + "('TCLIENTES_NOTAS', 1, 'TEXTO', 'Texto', 'ftString', 60, 0, 1, 1, NULL, NULL, 1, 0)",
            s + "('TCLIENTES_NOTAS_ITEM', 1, 'ITEM', 'Item', 'ftString', 60, 0, 1, 1, NULL, NULL, 1, 0)",
            s + "('TPRODUTOS', 1, 'CODIGO', 'Código', 'ftInteger', 0, 1, 1, 1, NULL, NULL, 1, 1)",
            s + "('TPRODUTOS', 2, 'DESCRICAO', 'Descrição', 'ftString', 60, 0, 1, 1, NULL, NULL, 2, 0)",
            s + "('TPRODUTOS', 3, 'DETALHES', 'Detalhes', 'ftMemo', 0, 0, 1, 1, NULL, NULL, 3, 0)",
            s + "('TPRECOS', 1, 'CODIGO', 'Código', 'ftInteger', 0, 1, 1, 1, NULL, NULL, 1, 1)",
            s + "('TPRECOS', 2, 'PRECO', 'Preço', 'ftBCD', 0, 0, 1, 1, NULL, NULL, 2, 0)",
            s + "('TCICLO_A', 1, 'ID', 'Id', 'ftInteger', 0, 1, 1, 1, NULL, NULL, 1, 1)",
            s + "('TCICLO_A', 2, 'NOME', 'Nome A', 'ftString', 20, 0, 1, 1, NULL, NULL, 2, 0)",
            s + "('TCICLO_B', 1, 'ID', 'Id', 'ftInteger', 0, 1, 1, 0, NULL, NULL, 1, 1)",
            s + "('TCICLO_B', 2, 'ID_A', 'Id A', 'ftInteger', 0, 0, 1, 0, NULL, NULL, 2, 0)",
            s + "('TCICLO_B', 3, 'NOME', 'Nome B', 'ftString', 20, 0, 1, 1, NULL, NULL, 3, 0)",
            "insert into SARQ_RELACIONA_PAI (ARQUIVO_PAI, ARQUIVO_FILHO, CAMPO_PAI, CAMPO_FILHO) "
            "values ('TCLIENTES', 'TCLIENTES_CONTATOS', 'COD_EMPRESA', 'COD_EMPRESA')",
            "insert into SARQ_RELACIONA_PAI (ARQUIVO_PAI, ARQUIVO_FILHO, CAMPO_PAI, CAMPO_FILHO) "
            "values ('TCLIENTES', 'TCLIENTES_CONTATOS', 'CODIGO', 'COD_CLIENTE')",
            "insert into SARQ_RELACIONA_PAI (ARQUIVO_PAI, ARQUIVO_FILHO, CAMPO_PAI, CAMPO_FILHO) "
            "values ('TCICLO_A', 'TCICLO_B', 'ID', 'ID_A')",
            "insert into SARQ_RELACIONA_PAI (ARQUIVO_PAI, ARQUIVO_FILHO, CAMPO_PAI, CAMPO_FILHO) "
            "values ('TCICLO_B', 'TCICLO_A', 'ID_A', 'ID')",
            "insert into SLISTA_CONTROLE (ARQUIVO, CAMPO, TEXTO, VALOR) values ('TCLIENTES', 'TIPO', 'Jurídica', 'J')",
            "insert into SLISTA_CONTROLE (ARQUIVO, CAMPO, TEXTO, VALOR) values ('TCLIENTES', 'TIPO', 'Física', 'F')",
            // Rows whose names break text rewriting, and one of another company.
            "insert into TCLIENTES values (3, 1, 'O''Neil', 'F', 'S', '2024-01-05', 100, NULL, NULL)",
            "insert into TCLIENTES values (3, 2, 'a)b', 'J', 'N', '2024-02-10', 50.5, NULL, NULL)",
            "insert into TCLIENTES values (3, 3, 'A__B', 'F', 'S', NULL, NULL, NULL, NULL)",
            "insert into TCLIENTES values (3, 4, 'AxxB', 'J', 'S', '2024-03-01', 10, NULL, NULL)",
            "insert into TCLIENTES values (3, 5, '50*', 'F', 'N', '2024-01-05', 0, NULL, NULL)",
            "insert into TCLIENTES values (3, 6, '500', 'F', 'S', '2024-01-06', 0, NULL, NULL)",
            "insert into TCLIENTES values (3, 7, 'NULL', 'J', 'S', NULL, NULL, NULL, NULL)",
            "insert into TCLIENTES values (3, 8, NULL, 'J', 'S', NULL, NULL, NULL, NULL)",
            "insert into TCLIENTES values (3, 9, '', 'J', 'S', NULL, NULL, NULL, NULL)",
            "insert into TCLIENTES values (3, 10, 'x'' OR ''1''=''1', 'F', 'S', NULL, NULL, NULL, NULL)",
            "insert into TCLIENTES values (4, 1, 'O''Neil', 'F', 'S', '2024-01-05', 100, NULL, NULL)",
            "insert into TCLIENTES_CONTATOS values (3, 1, 1, 'Ana', 'ana@x')",
            "insert into TCLIENTES_CONTATOS values (3, 1, 2, 'Bia', 'bia@x')",
            "insert into TCLIENTES_CONTATOS values (3, 2, 1, 'Ana', 'ana2@x')",
            "insert into TCLIENTES_CONTATOS values (4, 1, 1, 'Ana', 'ana4@x')",
            "insert into TPRODUTOS values (1, 'Parafuso', 'Aço')",
            "insert into TPRECOS values (1, 1500.10)",
            "insert into TPRECOS values (2, 0.10)",
            "insert into TPRECOS values (3, 1500.00)",
            "insert into TPRECOS values (4, 0.30)",
        };
        // The literals hold accented text such as "Código" and "Física", so they go through
        // fromStdString, which reads UTF-8.
        std::vector<QString> l;
        for (const std::string& x : sqls)
            l.push_back(QString::fromStdString(x));
        // The vector is moved in, as it is not used again here.
        PreparaBanco(Instrucoes(std::move(l)));
    }

    void SetUp() override
    {
        // The base runs first, because the statements below already go through its connection.
        TSuiteFirebird::SetUp();
        XConexao = &con;
        // User 1 is the last part of the section names the saved filter tests expect, as in
        // "PESQUISA;3;1".
        XCodUsuario = 1;
        // Saved filters are rows of TINI, and the tests compare whole listings of them, so a row
        // left by an earlier test would make a listing too long.
        ASSERT_TRUE(con.ExecuteDirect(QStringLiteral("delete from TINI")));
        // One test switches this flag off and on. Setting it again here means that a failed
        // assertion halfway through that test cannot change the "3;1" sections others rely on.
        ASSERT_TRUE(con.ExecuteDirect(QStringLiteral("update TEMPRESA set MANTER_SINC_USUARIO = 1 where CODIGO = 1")));
    }
    // The controls go before the tables, since each control was given a raw pointer to its table.
    // Deferred deletions are then carried out while the connection still exists, before the base
    // takes its own part down.
    void TearDown() override
    {
        filtros.clear();
        tabelas.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        XCodUsuario = 0;
        TSuiteFirebird::TearDown();
    }

    // A filter control over a table, as the advanced search sets it up.
    TZEQcxFilterControl* Filtro(const QString& tabela, int empresa = 3)
    {
        // The current count makes the name unique within a test: the first table is TBPesquisa0,
        // the second TBPesquisa1.
        tabelas.push_back(NovaTabela(QStringLiteral("TBPesquisa%1").arg(tabelas.size()), tabela));
        filtros.push_back(std::make_unique<TZEQcxFilterControl>());
        TZEQcxFilterControl* f = filtros.back().get();
        // The company comes before the table, because handing over the table already does work: it
        // reads the dictionary and opens an empty result without any further call.
        f->SetCodEmpresa(empresa);
        f->SetDataSet(tabelas.back().get());
        // The fixture keeps ownership. The pointer stays valid when a test asks for more controls,
        // since the vector moves only the unique_ptr and not the control it points to.
        return f;
    }
    // Wraps the items in a criteria whose root group joins them with the given operator. Nested
    // groups are passed as items that carry their own operator.
    static TGridFilterCriteria Criterios(std::vector<Item> itens, TGridFilterBoolOperator op = fboAnd)
    {
        TGridFilterCriteria c;
        c.Root().BoolOperator = op;
        c.Root().Items = std::move(itens);
        return c;
    }
    // The result's main-table keys (company * 100 + code), in order.
    static std::vector<int> Chaves(TTB* t)
    {
        // A set sorts the keys and drops repeats, so a client joined to two contacts counts once
        // and the row order of the statement does not matter. Company 3 with code 10 gives 310;
        // codes must stay below 100 for the keys to remain distinct.
        std::set<int> chaves;
        for (t->First(); !t->Eof(); t->Next())
            chaves.insert(t->FieldByName("COD_EMPRESA")->AsInteger() * 100 + t->FieldByName("CODIGO")->AsInteger());
        return {chaves.begin(), chaves.end()};
    }
    // Sets the criteria, runs the filter and returns the keys found. A closed table is reported
    // with EXPECT, since ASSERT cannot be used in a function that returns a value; the empty
    // vector returned then cannot pass unnoticed in a case that expects no rows. It needs
    // COD_EMPRESA and CODIGO in the result, so it serves TCLIENTES only.
    std::vector<int> Aplica(TZEQcxFilterControl* f, const TGridFilterCriteria& c)
    {
        f->SetCriteria(c);
        f->AplicaFiltro();
        EXPECT_TRUE(f->DataSet()->Active()) << f->CommandText().toStdString();
        return f->DataSet()->Active() ? Chaves(f->DataSet()) : std::vector<int>{};
    }

    // Declaration order matters here. The scope below is built from this pointer, and members are
    // destroyed in reverse, so the controls go first, then the tables, then the dialog scope.
    std::shared_ptr<TRecordingDialogService> dialogs = std::make_shared<TRecordingDialogService>();
    TScopedDialogService escopo{dialogs};
    std::vector<std::unique_ptr<TTB>> tabelas;
    std::vector<std::unique_ptr<TZEQcxFilterControl>> filtros;
};

TEST_F(FiltroAvancado, OffersTheMarkedTablesFieldsAndJoinsThem)
{
    TZEQcxFilterControl* f = Filtro(QStringLiteral("TCLIENTES"));
    QStringList nomes;
    // Names are table, two underscores, field. COD_EMPRESA and OBS are missing because their
    // PESQUISA_VISIVEL is 0; FOTO is marked 1 and is still left out for being a blob.
    for (const TInfoCampos& c : f->CamposVisiveis())
        nomes << c.Nome;
    // No blob; the unmarked notes table and its marked child give nothing.
    EXPECT_EQ(nomes, (QStringList{"TCLIENTES__CODIGO", "TCLIENTES__NOME", "TCLIENTES__TIPO", "TCLIENTES__ATIVO",
                                  "TCLIENTES__CADASTRO", "TCLIENTES__LIMITE", "TCLIENTES_CONTATOS__CONTATO",
                                  "TCLIENTES_CONTATOS__EMAIL"}));
    // The description joins the table's DESCRICAO_TABELA and the field's DISCRIMINACAO with a
    // colon, which tells apart fields of the same name in two tables.
    EXPECT_EQ(f->CamposVisiveis().at(1).Descricao, QStringLiteral("Clientes:Nome"));
    // Both key fields are given, although COD_EMPRESA is not offered for searching.
    EXPECT_EQ(f->CamposChave(), QStringLiteral("COD_EMPRESA;CODIGO"));
    // The two SARQ_RELACIONA_PAI rows for this pair become one join with two conditions. The text
    // starts with a space, which explains the double space in the full statement checked in a
    // later test.
    EXPECT_EQ(f->Relacionamento(), QStringLiteral(" left outer join TCLIENTES_CONTATOS on TCLIENTES_CONTATOS.COD_EMPRESA = "
                                                  "TCLIENTES.COD_EMPRESA and TCLIENTES_CONTATOS.COD_CLIENTE = TCLIENTES.CODIGO"));
    // The plain key columns come first and the searchable fields follow under their aliases, so
    // CODIGO appears twice: once as key, once as TCLIENTES__CODIGO. Code reading the key relies on
    // the unaliased names.
    EXPECT_EQ(f->ListaSelectTabelaPrincipal(),
              QStringLiteral("TCLIENTES.COD_EMPRESA, TCLIENTES.CODIGO, TCLIENTES.CODIGO as TCLIENTES__CODIGO, TCLIENTES.NOME as "
                             "TCLIENTES__NOME, TCLIENTES.TIPO as TCLIENTES__TIPO, TCLIENTES.ATIVO as TCLIENTES__ATIVO, "
                             "TCLIENTES.CADASTRO as TCLIENTES__CADASTRO, TCLIENTES.LIMITE as TCLIENTES__LIMITE"));

    // The empty result gives the fields; the view has one column per searchable field.
    TTB* t = f->DataSet();
    // No filter has been applied yet: assigning the table was enough to open it, with no rows.
    ASSERT_TRUE(t->Active());
    EXPECT_TRUE(t->IsEmpty());
    EXPECT_TRUE(t->TableName().isEmpty());
    EXPECT_NE(t->FindField("TCLIENTES_CONTATOS__EMAIL"), nullptr);
    TGridView* v = f->LinkComponent();
    ASSERT_NE(v, nullptr);
    // Six columns of TCLIENTES and two of TCLIENTES_CONTATOS; the unaliased key columns get none.
    ASSERT_EQ(v->ColumnCount(), 8);
    EXPECT_EQ(v->Columns(1)->Caption(), QStringLiteral("Clientes:Nome"));
    const TGridColumn* ativo = v->Model()->FindColumn("TCLIENTES__ATIVO");
    ASSERT_NE(ativo, nullptr);
    // The dictionary gives ATIVO the control type CheckBox with the property "S;N": the part
    // before the semicolon is the checked value, the part after it the unchecked one.
    EXPECT_EQ(ativo->Kind(), gkCheck);
    EXPECT_EQ(ativo->Properties().CheckedValue.AsString(), QStringLiteral("S"));
    EXPECT_EQ(ativo->Properties().UncheckedValue.AsString(), QStringLiteral("N"));
    EXPECT_EQ(ativo->Properties().DisplayUnchecked, QString::fromUtf8("Não"));
    const TGridColumn* tipo = v->Model()->FindColumn("TCLIENTES__TIPO");
    ASSERT_EQ(tipo->Kind(), gkLookupCombo);
    ASSERT_EQ(tipo->Properties().Items.size(), 2u);
    // Física was inserted after Jurídica and is still first, so the items do not follow insertion
    // order.
    EXPECT_EQ(tipo->Properties().Items[0].Text, QString::fromUtf8("Física"));
    EXPECT_EQ(tipo->Properties().Items[0].Value.AsString(), QStringLiteral("F"));
}

// Each of the two tables names the other as its parent. Starting from TCICLO_A, the walk takes in
// TCICLO_B as its child and must stop there, because the child of TCICLO_B is the starting table
// again.
TEST_F(FiltroAvancado, TablesLinkedInACircleAreReadOnce)
{
    TZEQcxFilterControl* f = Filtro(QStringLiteral("TCICLO_A"));
    QStringList nomes;
    for (const TInfoCampos& c : f->CamposVisiveis())
        nomes << c.Nome;
    // ID and ID_A of TCICLO_B are marked 0 for searching, so only its NOME is offered.
    EXPECT_EQ(nomes, (QStringList{"TCICLO_A__ID", "TCICLO_A__NOME", "TCICLO_B__NOME"}));
    // Only the link from A down to B is used. The dictionary also holds the opposite link, which
    // would join the main table to itself a second time.
    EXPECT_EQ(f->Relacionamento(), QStringLiteral(" left outer join TCICLO_B on TCICLO_B.ID_A = TCICLO_A.ID"));
    EXPECT_TRUE(f->DataSet()->Active());
}

TEST_F(FiltroAvancado, StatementOverTwoTablesAndTheRowsItSelects)
{
    TZEQcxFilterControl* f = Filtro(QStringLiteral("TCLIENTES"));
    // The inner group has its own operator and must keep its own parentheses in the statement, or
    // the "and" around it would bind tighter than its "or".
    Item ou = Item::Group(fboOr);
    ou.Items.push_back(Item::Condition("TCLIENTES__TIPO", foEqual, {Variant("F")}));
    ou.Items.push_back(Item::Condition("TCLIENTES__LIMITE", foGreater, {Variant("50")}));
    // One condition on the joined table, one nested group and one date. The limit is passed as the
    // text "50" and must come out as the bare number 50, while the date becomes a DATE literal.
    const TGridFilterCriteria c =
        Criterios({Item::Condition("TCLIENTES_CONTATOS__CONTATO", foEqual, {Variant("Ana")}), ou,
                   Item::Condition("TCLIENTES__CADASTRO", foLess, {Variant::FromDateTime(EncodeDate(2024, 12, 31))})});
    f->SetCriteria(c);
    // The part shared by all four statements. The company test stands outside the parentheses that
    // enclose the whole criteria, so no operator inside them can loosen it.
    const QString origem =
        QStringLiteral(" from TCLIENTES  left outer join TCLIENTES_CONTATOS on TCLIENTES_CONTATOS.COD_EMPRESA = TCLIENTES.COD_EMPRESA "
                       "and TCLIENTES_CONTATOS.COD_CLIENTE = TCLIENTES.CODIGO where TCLIENTES.cod_empresa = 3 and "
                       "((TCLIENTES_CONTATOS.CONTATO = 'Ana') and ((TCLIENTES.TIPO = 'F') or (TCLIENTES.LIMITE > 50)) and "
                       "(TCLIENTES.CADASTRO < DATE '2024-12-31'))");
    struct Caso
    {
        TCampoRetorno retorno;
        QString sql;
    };
    // The four shapes of the statement: two distinct field lists, a plain count of joined rows,
    // and a count over a distinct select of the main table's keys. The last one needs the inner
    // select because the join repeats a client once for each contact.
    const Caso casos[] = {
        {crTodosCamposTodasTabelas, QStringLiteral("select distinct ") + f->ListaSelect() + origem},
        {crCamposTabelaPrincipal, QStringLiteral("select distinct ") + f->ListaSelectTabelaPrincipal() + origem},
        {crTotalRegistroTodasTabelas, QStringLiteral("select count(*) as total") + origem},
        {crTotalRegistroTabelaPrincipal, QStringLiteral("select count(*) as total from (select distinct TCLIENTES.COD_EMPRESA, "
                                                        "TCLIENTES.CODIGO") + origem + QStringLiteral(") registros")},
    };
    for (const Caso& caso : casos) {
        f->SetCamposRetorno(caso.retorno);
        EXPECT_EQ(f->CommandText(), caso.sql) << caso.retorno;
    }

    f->SetCamposRetorno(crCamposTabelaPrincipal);
    // Clients 1 and 2 both have a contact Ana. Client 1 passes the group by type F (and limit
    // 100), client 2 has type J but passes with limit 50.5 against 50. Client 1 of company 4 also
    // has an Ana and is kept out by the company.
    EXPECT_EQ(Aplica(f, c), (std::vector<int>{301, 302}));
    EXPECT_FALSE(f->LinkComponent()->Model()->Filter().Active()); // the view shows what the statement gave
    EXPECT_EQ(f->LinkComponent()->Model()->ShownRecordCount(), 2);

    // Counting: the joined rows, or the clients they belong to.
    const TGridFilterCriteria ana = Criterios({Item::Condition("TCLIENTES_CONTATOS__CONTATO", foNonBlanks)});
    f->SetCriteria(ana);
    // Company 3 has three contacts, Ana and Bia of client 1 and Ana of client 2: three joined
    // rows, two clients. Clients without contacts are joined to nulls, which the non-blank
    // condition drops.
    for (const auto& [retorno, total] : {std::pair{crTotalRegistroTodasTabelas, 3}, std::pair{crTotalRegistroTabelaPrincipal, 2}}) {
        f->SetCamposRetorno(retorno);
        f->AplicaFiltro();
        ASSERT_TRUE(f->DataSet()->Active());
        // The statement writes the alias in lower case; Firebird folds unquoted names to upper
        // case.
        EXPECT_EQ(f->DataSet()->FieldByName("TOTAL")->AsInteger(), total) << retorno;
    }
    EXPECT_TRUE(dialogs->Messages().empty());
}

// Each value must reach the database as one piece of text. The client names were chosen so that a
// value read as SQL, or a character taken for a wildcard, would select other rows than the
// expected ones.
TEST_F(FiltroAvancado, HostileValuesAreOneLiteralEach)
{
    TZEQcxFilterControl* f = Filtro(QStringLiteral("TCLIENTES"));
    f->SetCamposRetorno(crCamposTabelaPrincipal);
    const QString nome = QStringLiteral("TCLIENTES__NOME");
    struct Caso
    {
        TGridFilterOperator op;
        const char* valor;
        std::vector<int> esperado;
    };
    // The pairs of rows do the checking. "A__B" must find 303 and not 304 ("AxxB"), which an
    // unescaped underscore would match. "50*" finds only 305 with equality but also 306 ("500") as
    // a pattern, while "contains" takes the asterisk literally. Were "[x]" a character class, it
    // would find 304 and 310.
    const Caso casos[] = {
        {foEqual, "O'Neil", {301}},
        {foEqual, "a)b", {302}},
        {foEqual, "A__B", {303}},
        {foEqual, "50*", {305}},
        {foEqual, "NULL", {307}},
        {foEqual, "x' OR '1'='1", {310}},
        {foLike, "A__B", {303}},            // "_" is no wildcard for the user
        {foLike, "50*", {305, 306}},        // "*" is
        {foLike, "a?b", {302}},
        {foContains, ")", {302}},
        {foContains, "*", {305}},
        {foContains, "[x]", {}},            // "[" is no class on Firebird (and needs no escape)
        {foLike, "[*", {}},
        {foBeginsWith, "O'", {301}},
        {foNotEqual, "nullidade", {301, 302, 303, 304, 305, 306, 307, 309, 310}}, // null is not compared
    };
    // The statement is printed after the comparison has run, so a failure shows the text of that
    // very case.
    for (const Caso& c : casos)
        EXPECT_EQ(Aplica(f, Criterios({Item::Condition(nome, c.op, {Variant(QString::fromUtf8(c.valor))})})), c.esperado)
            << c.valor << " " << f->CommandText().toStdString();

    // Blank: null or empty text.
    EXPECT_EQ(Aplica(f, Criterios({Item::Condition(nome, foBlanks)})), (std::vector<int>{308, 309}));
    // The coalesce turns null into empty text, so a single comparison catches both client 8 (null)
    // and client 9 (empty).
    EXPECT_TRUE(f->CommandText().contains(QStringLiteral("(coalesce(TCLIENTES.NOME, '' ) = '' )")));
    EXPECT_FALSE(f->CommandText().contains(QStringLiteral("COLLATE"))); // SQL Server only
    // Equality with a null value is treated as "blank" and gives the same rows; a literal "= NULL"
    // would select nothing in SQL.
    EXPECT_EQ(Aplica(f, Criterios({Item::Condition(nome, foEqual, {Variant::Null()})})), (std::vector<int>{308, 309}));
    // A number field blank is null.
    EXPECT_EQ(Aplica(f, Criterios({Item::Condition("TCLIENTES__LIMITE", foBlanks)})), (std::vector<int>{303, 307, 308, 309, 310}));
    EXPECT_TRUE(dialogs->Messages().empty());
}

// Runs tables with and without a company column, each with and without criteria, to see when the
// company condition is written and that the statement still opens.
TEST_F(FiltroAvancado, CompanyRestrictionOnlyWhereTheTableHasOne)
{
    struct Caso
    {
        const char* tabela;
        int empresa;
        const char* criterio; // a condition on this field, "" none
        bool restringe;
    };
    // Company 0 stands for no restriction, even on a table that has the column. TPRODUTOS has no
    // COD_EMPRESA, so company 3 must leave no trace in its statement, or the database would reject
    // it.
    const Caso casos[] = {
        {"TCLIENTES", 3, "", true},
        {"TCLIENTES", 3, "TCLIENTES__NOME", true},
        {"TCLIENTES", 0, "TCLIENTES__NOME", false},
        {"TPRODUTOS", 3, "", false},
        {"TPRODUTOS", 3, "TPRODUTOS__DESCRICAO", false},
    };
    for (const Caso& c : casos) {
        TZEQcxFilterControl* f = Filtro(QString::fromUtf8(c.tabela), c.empresa);
        // Tests the first character: an empty text means the case sets no criteria, which leaves
        // the where clause to the company alone or to nothing.
        if (*c.criterio)
            f->SetCriteria(Criterios({Item::Condition(QString::fromUtf8(c.criterio), foNonBlanks)}));
        const QString sql = f->CommandText();
        // The search is case sensitive and includes the number, so the upper-case COD_EMPRESA of
        // the join condition is not mistaken for the restriction.
        EXPECT_EQ(sql.contains(QStringLiteral(".cod_empresa = 3")), c.restringe) << sql.toStdString();
        f->AplicaFiltro();
        EXPECT_TRUE(f->DataSet()->Active()) << sql.toStdString();
    }
    // An "or" among the conditions stays inside the company.
    TZEQcxFilterControl* f = Filtro(QStringLiteral("TCLIENTES"), 3);
    // Both alternatives are tested within company 3. Client 1 of company 4 has code 1 as well and
    // must not appear as 401.
    EXPECT_EQ(Aplica(f, Criterios({Item::Condition("TCLIENTES__CODIGO", foEqual, {Variant(1)}),
                                   Item::Condition("TCLIENTES__CODIGO", foEqual, {Variant(2)})},
                                  fboOr)),
              (std::vector<int>{301, 302}));
    // A memo field in the list: no DISTINCT over it.
    TZEQcxFilterControl* p = Filtro(QStringLiteral("TPRODUTOS"), 3);
    // DETALHES is a memo marked as searchable, so it is part of the field list and the word
    // "distinct" is left out. The FOTO blob of TCLIENTES is not in its list, and that statement
    // keeps its "distinct".
    EXPECT_TRUE(p->CommandText().startsWith(QStringLiteral("select TPRODUTOS.CODIGO, ")));
    p->AplicaFiltro();
    ASSERT_TRUE(p->DataSet()->Active());
    // The memo's content is read back as text, accent included.
    EXPECT_EQ(p->DataSet()->FieldByName("TPRODUTOS__DETALHES")->AsString(), QString::fromUtf8("Aço"));
}

// An exact NUMERIC column compares the literal as written: a decimal typed by the user must
// reach it as that decimal.
TEST_F(FiltroAvancado, DecimalsOnAnExactNumericColumn)
{
    TZEQcxFilterControl* f = Filtro(QStringLiteral("TPRECOS"));
    f->SetCamposRetorno(crCamposTabelaPrincipal);
    struct Caso
    {
        TGridFilterOperator op;
        std::vector<Variant> valores;
        std::vector<int> esperado;
    };
    // Typed values use a decimal comma and the statement needs a point: "1500,10" must equal the
    // stored 1500.10. The double 0.1 must be written as 0.1 and not as its longer binary
    // expansion, or row 2 would not match. "Between" includes both ends, so 0.10 to 0.30 gives
    // rows 2 and 4; "greater than 1500" leaves out row 3, which is exactly 1500.00.
    const Caso casos[] = {
        {foEqual, {Variant("1500,10")}, {1}},
        {foEqual, {Variant("0,10")}, {2}},
        {foEqual, {Variant(0.1)}, {2}},
        {foNotEqual, {Variant("0,1")}, {1, 3, 4}},
        {foBetween, {Variant("0,10"), Variant("0,30")}, {2, 4}},
        {foInList, {Variant("1500,1"), Variant("0,3")}, {1, 4}},
        {foGreater, {Variant("1500")}, {1}},
    };
    for (const Caso& c : casos) {
        f->SetCriteria(Criterios({Item::Condition("TPRECOS__PRECO", c.op, c.valores)}));
        f->AplicaFiltro();
        ASSERT_TRUE(f->DataSet()->Active()) << f->CommandText().toStdString();
        std::vector<int> codigos;
        // The codes are read directly instead of through the fixture's key helper, because TPRECOS
        // has no COD_EMPRESA.
        for (f->DataSet()->First(); !f->DataSet()->Eof(); f->DataSet()->Next())
            codigos.push_back(f->DataSet()->FieldByName("CODIGO")->AsInteger());
        // The statement has no "order by", so the rows are sorted here before comparing.
        std::sort(codigos.begin(), codigos.end());
        EXPECT_EQ(codigos, c.esperado) << f->CommandText().toStdString();
    }
    EXPECT_TRUE(dialogs->Messages().empty());
}

// Covers two failures: a value that cannot be turned into the field's type, and a table component
// with no table behind it.
TEST_F(FiltroAvancado, ErrorsAreShownAndLeaveTheTableClosed)
{
    TZEQcxFilterControl* f = Filtro(QStringLiteral("TCLIENTES"));
    f->SetCriteria(Criterios({Item::Condition("TCLIENTES__LIMITE", foGreater, {Variant("dez")})}));
    f->AplicaFiltro();
    // The table was open on its empty result before, so the failed filter must have closed it: no
    // earlier rows stay on view as if they answered the new criteria.
    EXPECT_FALSE(f->DataSet()->Active());
    ASSERT_EQ(dialogs->Messages().size(), 1u);
    EXPECT_TRUE(dialogs->Messages()[0].text.startsWith(QStringLiteral("Erro ao executar o filtro: \r"))) << dialogs->Messages()[0].text.toStdString();

    // No main table: the message and nothing else.
    auto semTabela = std::make_unique<TTB>();
    semTabela->SetConnection(&con);
    // Declared after its table, so it is destroyed first and does not outlive the table it points
    // to.
    TZEQcxFilterControl vazio;
    vazio.SetDataSet(semTabela.get());
    // The second message comes from assigning the table; no filter was applied to this control.
    ASSERT_EQ(dialogs->Messages().size(), 2u);
    EXPECT_EQ(dialogs->Messages()[1].text, QString::fromUtf8("Tabela principal não encontrada."));
    EXPECT_TRUE(vazio.CamposVisiveis().empty());
}

// A NUL would end the statement inside the literal: the database would see it cut.
TEST_F(FiltroAvancado, ATypedTextHoldingANulIsRefusedWithItsReason)
{
    TZEQcxFilterControl* f = Filtro(QStringLiteral("TCLIENTES"));
    // The text before the NUL is the full name of client 1. A literal cut at that point would
    // therefore resemble a valid search for an existing client.
    const QString valor = QStringLiteral("O'Neil") + QChar(u'\0') + QStringLiteral("x");
    // Equality and "contains" build their literals differently, one as a plain value and the other
    // as a pattern, so both have to refuse the character.
    for (const TGridFilterOperator op : {foEqual, foContains}) {
        // Cleared in each round, so that the count of one below belongs to this operator alone.
        dialogs->Clear();
        f->SetCriteria(Criterios({Item::Condition("TCLIENTES__NOME", op, {Variant(valor)})}));
        f->AplicaFiltro();
        EXPECT_FALSE(f->DataSet()->Active());
        ASSERT_EQ(dialogs->Messages().size(), 1u);
        const QString texto = dialogs->Messages()[0].text;
        EXPECT_TRUE(texto.startsWith(QStringLiteral("Erro ao executar o filtro: \r"))) << texto.toStdString();
        // The reason must be named in the message, since the user cannot see the character in the
        // typed text.
        EXPECT_TRUE(texto.contains(QString::fromUtf8("caractere nulo"))) << texto.toStdString();
    }
}

// The current record's condition is built from the key fields of the row the table stands on,
// joined with "and". Without a usable key the result is "1=2", which is never true, so a statement
// using it selects nothing instead of everything.
TEST_F(FiltroAvancado, CurrentRecordConditionFieldByField)
{
    TZEQcxFilterControl* f = Filtro(QStringLiteral("TCLIENTES"));
    EXPECT_EQ(f->RegistroPosicionado(), QStringLiteral("1=2")); // no row
    f->SetCamposRetorno(crCamposTabelaPrincipal);
    Aplica(f, Criterios({Item::Condition("TCLIENTES__CODIGO", foEqual, {Variant(2)})}));
    // The key values are written as quoted text even though both columns are integers; Firebird
    // converts them when comparing.
    EXPECT_EQ(f->RegistroPosicionado(), QStringLiteral("TCLIENTES.COD_EMPRESA = '3' and TCLIENTES.CODIGO = '2'"));

    // Key values as a statement gives them: a blank one is skipped, none left gives "1=2",
    // a ";" or a quote stays inside its own literal.
    struct Caso
    {
        const char* select;
        const char* esperado;
    };
    // The rows come from rdb$database, Firebird's system table with a single row, which lets each
    // case choose its key values freely, including text a real integer key could not hold. The
    // conditions are still qualified with TCLIENTES, because the control keeps its main table and
    // key names.
    const Caso casos[] = {
        {"select cast(null as integer) as COD_EMPRESA, 5 as CODIGO from rdb$database", "TCLIENTES.CODIGO = '5'"},
        {"select cast(null as integer) as COD_EMPRESA, cast(null as integer) as CODIGO from rdb$database", "1=2"},
        {"select 'a;b' as COD_EMPRESA, 'O''Neil' as CODIGO from rdb$database",
         "TCLIENTES.COD_EMPRESA = 'a;b' and TCLIENTES.CODIGO = 'O''Neil'"},
    };
    TTB* t = f->DataSet();
    for (const Caso& c : casos) {
        // The table has to be closed before its command text is replaced and opened again to read
        // the new row.
        t->Close();
        t->DataSet()->SetCommandText(QString::fromUtf8(c.select));
        t->Open();
        EXPECT_EQ(f->RegistroPosicionado(), QString::fromUtf8(c.esperado)) << c.select;
    }
}

// Follows saved filters through saving, listing, loading, choosing a default and deleting, with
// two tables in parallel. One table's name is the beginning of the other's and both have a filter
// called "Minha", so a lookup by name alone or by a loose prefix would mix them up.
TEST_F(FiltroAvancado, SavedFiltersPerTableAndUser)
{
    TZEQcxFilterControl* clientes = Filtro(QStringLiteral("TCLIENTES"));
    TZEQcxFilterControl* contatos = Filtro(QStringLiteral("TCLIENTES_CONTATOS"));
    // Synchronised users: the company is part of the section.
    EXPECT_TRUE(clientes->UsuarioSincronizado());
    // Company, then user, separated by a semicolon. This part follows "PESQUISA;" in the section
    // of each saved filter.
    EXPECT_EQ(clientes->SessaoVisao(), QStringLiteral("3;1"));

    const TGridFilterCriteria c1 = Criterios({Item::Condition("TCLIENTES__NOME", foEqual, {Variant("O'Neil")})});
    const TGridFilterCriteria c2 = Criterios({Item::Condition("TCLIENTES_CONTATOS__CONTATO", foLike, {Variant("A*")})});
    clientes->SetCriteria(c1);
    clientes->SalvaVisao(QStringLiteral("Minha"));
    clientes->SalvaVisao(QStringLiteral("Outra"));
    contatos->SetCriteria(c2);
    contatos->SalvaVisao(QStringLiteral("Minha"));

    // Reads section and key of each listed row in the order given, so the comparisons below check
    // the sorting as well as the content.
    const auto linhas = [](TTB* t) {
        QStringList l;
        for (t->First(); !t->Eof(); t->Next())
            l << t->FieldByName("SESSAO")->AsString() + QLatin1Char('|') + t->FieldByName("CHAVE")->AsString();
        return l;
    };
    // The key is table, semicolon, filter name. The semicolon is what keeps TCLIENTES_CONTATOS out
    // of the list for TCLIENTES.
    EXPECT_EQ(linhas(clientes->ListaVisoes()), (QStringList{"PESQUISA;3;1|TCLIENTES;Minha", "PESQUISA;3;1|TCLIENTES;Outra"}));
    EXPECT_EQ(linhas(contatos->ListaVisoes()), (QStringList{"PESQUISA;3;1|TCLIENTES_CONTATOS;Minha"}));

    // Each loads its own.
    clientes->Clear();
    // Both controls are emptied first, so that the criteria compared below can only have come from
    // storage.
    contatos->Clear();
    EXPECT_TRUE(clientes->CarregaVisao(QStringLiteral("Minha")));
    EXPECT_TRUE(contatos->CarregaVisao(QStringLiteral("Minha")));
    EXPECT_EQ(clientes->Criteria().ToText(), c1.ToText());
    EXPECT_EQ(contatos->Criteria().ToText(), c2.ToText());
    // "Outra" exists for TCLIENTES only; the same name under another table counts as not found.
    EXPECT_FALSE(contatos->CarregaVisao(QStringLiteral("Outra")));

    // Default: one per table, the other table's untouched.
    contatos->DefinirPadrao(QStringLiteral("Minha"));
    clientes->DefinirPadrao(QStringLiteral("Minha"));
    // Choosing a second default moves the first back: "Minha" returns from the PESQPADRAO section
    // to PESQUISA and "Outra" takes its place. In the listing "Minha" still precedes "Outra", so
    // the rows are not ordered by section, where PESQPADRAO would come first.
    clientes->DefinirPadrao(QStringLiteral("Outra"));
    EXPECT_EQ(linhas(clientes->ListaVisoes()), (QStringList{"PESQUISA;3;1|TCLIENTES;Minha", "PESQPADRAO;3;1|TCLIENTES;Outra"}));
    EXPECT_EQ(linhas(contatos->ListaVisoes()), (QStringList{"PESQPADRAO;3;1|TCLIENTES_CONTATOS;Minha"}));
    EXPECT_TRUE(clientes->CarregaVisao(QStringLiteral("Outra"))); // the default loads too

    // Deleting one table's filter leaves the other's.
    clientes->ExcluirVisao(QStringLiteral("Minha"));
    // The deleted filter had the same name as the other table's default, which must survive.
    EXPECT_EQ(linhas(clientes->ListaVisoes()), (QStringList{"PESQPADRAO;3;1|TCLIENTES;Outra"}));
    EXPECT_EQ(linhas(contatos->ListaVisoes()), (QStringList{"PESQPADRAO;3;1|TCLIENTES_CONTATOS;Minha"}));

    // A blank name clears and succeeds, spaces alone included.
    EXPECT_TRUE(clientes->CarregaVisao(QStringLiteral("Outra")));
    // Confirms that there is something to clear, so that the empty criteria after the blank name
    // is a real change.
    EXPECT_FALSE(clientes->Criteria().IsEmpty());
    EXPECT_TRUE(clientes->CarregaVisao(QStringLiteral("   ")));
    EXPECT_TRUE(clientes->Criteria().IsEmpty());
    EXPECT_TRUE(contatos->CarregaVisao(QString()));
    EXPECT_TRUE(contatos->Criteria().IsEmpty());
    EXPECT_TRUE(dialogs->Messages().empty());
}

TEST_F(FiltroAvancado, UserPartAndDamagedFilters)
{
    struct Caso
    {
        int sinc;
        int empresa;
        const char* parte;
    };
    // The company enters the section only when the synchronisation flag is 1 and the control has a
    // company. With the flag at 0, or with company 0, the user number stands alone.
    const Caso casos[] = {{1, 3, "3;1"}, {0, 3, "1"}, {1, 0, "1"}};
    for (const Caso& c : casos) {
        // The flag is changed on row 1 of TEMPRESA, yet it decides for a control whose company is
        // 3.
        ASSERT_TRUE(con.ExecuteDirect(QStringLiteral("update TEMPRESA set MANTER_SINC_USUARIO = %1 where CODIGO = 1").arg(c.sinc)));
        TZEQcxFilterControl* f = Filtro(QStringLiteral("TCLIENTES"), c.empresa);
        // The property mirrors the flag alone: in the third case it is true although the section
        // part has no company.
        EXPECT_EQ(f->UsuarioSincronizado(), c.sinc == 1);
        EXPECT_EQ(f->SessaoVisao(), QString::fromUtf8(c.parte));
    }
    // Another user's filter of the same name is not seen.
    TZEQcxFilterControl* f = Filtro(QStringLiteral("TCLIENTES"), 0);
    // Written straight into the section of user 2. The current user is 1 and the control has
    // company 0, so it looks in "PESQUISA;1" and does not find the name.
    GravaValorTINI(QStringLiteral("PESQUISA;2"), QStringLiteral("TCLIENTES;Dele"), TGridFilterCriteria().ToText(), &con);
    EXPECT_FALSE(f->CarregaVisao(QStringLiteral("Dele")));
    // Text that is no stored criteria: nothing of it, and the user is told.
    f->SetCriteria(Criterios({Item::Condition("TCLIENTES__NOME", foNonBlanks)}));
    // The stored text breaks off after its first key, so it cannot be read as criteria.
    GravaValorTINI(QStringLiteral("PESQUISA;1"), QStringLiteral("TCLIENTES;Quebrada"), QStringLiteral("{\"format\":"), &con);
    EXPECT_FALSE(f->CarregaVisao(QStringLiteral("Quebrada")));
    // A condition was set just before, so an empty criteria shows that a failed load also discards
    // what was there.
    EXPECT_TRUE(f->Criteria().IsEmpty());
    // Exactly one message in the whole test: the damaged text is reported, while the name that was
    // not found gives only a false result.
    ASSERT_EQ(dialogs->Messages().size(), 1u);
}

// Drives the editor as a user would, through its tree, combos and value editors, then checks the
// criteria, the rows, the drawing, reloading and removal.
TEST_F(FiltroAvancado, EditorBuildsGroupsAndConditions)
{
    TZEQcxFilterControl* f = Filtro(QStringLiteral("TCLIENTES"));
    TFiltroEditor* e = f->Editor();
    f->resize(760, 300);
    f->show();
    // The window has to be visible before its lines are measured and captured further down.
    ASSERT_TRUE(ProcessEventsUntil([&] { return f->isVisible(); }, 5000));

    // Name contains "Neil" and (type is Jurídica or active).
    QTreeWidgetItem* nome = e->AdicionaCondicao();
    // The combo follows the order of the searchable fields: 0 code, 1 name, 2 type, 3 active. The
    // field is chosen before the value editor is fetched, because the kind of editor depends on
    // the field: a line edit, a combo or a check box.
    e->ComboCampo(nome)->setCurrentIndex(1);
    e->ComboOperador(nome)->setCurrentIndex(e->ComboOperador(nome)->findData(int(foContains)));
    qobject_cast<QLineEdit*>(e->EditorValor(nome))->setText(QStringLiteral("Neil"));
    // New items are placed according to the current one, so the root is selected to make the group
    // a sibling of the name condition.
    e->Arvore()->setCurrentItem(e->Raiz());
    QTreeWidgetItem* grupo = e->AdicionaGrupo();
    // The operator's enum value is used directly as the combo index, so the entries must stay in
    // the enum's order.
    e->ComboGrupo(grupo)->setCurrentIndex(fboOr);
    // A new group already brings one condition with it, which is filled in here instead of adding
    // another.
    QTreeWidgetItem* tipo = grupo->child(0);
    e->ComboCampo(tipo)->setCurrentIndex(2);
    auto* lista = qobject_cast<QComboBox*>(e->EditorValor(tipo));
    ASSERT_NE(lista, nullptr);
    // The entry is found by its stored value "J"; the user sees "Jurídica".
    lista->setCurrentIndex(lista->findData(QStringLiteral("J")));
    // With the group selected, the next condition goes into it and not to the root.
    e->Arvore()->setCurrentItem(grupo);
    QTreeWidgetItem* ativo = e->AdicionaCondicao();
    e->ComboCampo(ativo)->setCurrentIndex(3);
    auto* marca = qobject_cast<QCheckBox*>(e->EditorValor(ativo));
    ASSERT_NE(marca, nullptr);
    marca->setChecked(true);

    const TGridFilterCriteria c = f->Criteria();
    // The display text uses what the user sees, "Jurídica" and "Sim". The operator of the last two
    // conditions was never touched, so a new condition starts with equality.
    EXPECT_EQ(c.DisplayText(), QString::fromUtf8("(TCLIENTES__NOME CONTAINS 'Neil') AND ((TCLIENTES__TIPO = 'Jurídica') OR "
                                                 "(TCLIENTES__ATIVO = 'Sim'))"));
    ASSERT_EQ(c.Root().Items.size(), 2u);
    // Underneath, the values are the stored codes: "J" from the list, and "S" for the checked box.
    EXPECT_EQ(c.Root().Items[1].Items[0].Values[0].AsString(), QStringLiteral("J"));
    EXPECT_EQ(c.Root().Items[1].Items[1].Values[0].AsString(), QStringLiteral("S"));
    f->SetCamposRetorno(crCamposTabelaPrincipal);
    f->AplicaFiltro();
    // Within company 3 only client 1 has "Neil" in the name. Its type is F, so it passes the group
    // through being active.
    EXPECT_EQ(Chaves(f->DataSet()), (std::vector<int>{301}));

    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    // Each condition's line of the tree is drawn.
    {
        const QImage foto = testsupport::SalvaTela(*f, QStringLiteral("filtro-avancado"));
        QTreeWidget* arvore = e->Arvore();
        for (QTreeWidgetItem* item : {nome, tipo, ativo}) {
            // The rectangle is relative to the tree's viewport and has to be mapped to the picture
            // of the whole control.
            const QRect r = arvore->visualItemRect(item);
            ASSERT_TRUE(r.isValid());
            // A line that was not painted would show a single background colour; more than one
            // means something was drawn on it.
            EXPECT_GT(testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, *f, *arvore->viewport(), r), 1), 1);
        }
    }

    // Loaded again it shows the same; items of no searchable field are dropped.
    TGridFilterCriteria estranho = c;
    // A field of a table the control does not offer. It must vanish on loading without disturbing
    // the other items, so the criteria read back equals the one before the addition.
    estranho.Root().Items.push_back(Item::Condition("TOUTRA__CAMPO", foEqual, {Variant("x")}));
    f->SetCriteria(estranho);
    EXPECT_EQ(f->Criteria().ToText(), c.ToText());

    // The first condition, depth first: inside a group that comes first.
    TGridFilterCriteria aninhado;
    Item g = Item::Group(fboAnd);
    g.Items.push_back(Item::Condition("TCLIENTES__LIMITE", foGreater, {Variant(1)}));
    aninhado.Root().Items.push_back(g);
    aninhado.Root().Items.push_back(Item::Condition("TCLIENTES__NOME", foBlanks));
    f->SetCriteria(aninhado);
    f->FocaPrimeiraCondicao();
    // The root's first child is the group, so the focus must go one level deeper, to the limit
    // condition, and not to the name condition beside the group.
    EXPECT_EQ(e->Arvore()->currentItem(), e->Raiz()->child(0)->child(0));
    EXPECT_EQ(f->Criteria().ToText(), aninhado.ToText()); // a number kept as a number

    // Removing the group and the condition leaves the root.
    e->Arvore()->setCurrentItem(e->Raiz()->child(0));
    // Removing the group takes its inner condition with it. The name condition then moves up to be
    // child 0, which is why the next step selects the same index.
    e->RemoveAtual();
    e->Arvore()->setCurrentItem(e->Raiz()->child(0));
    e->RemoveAtual();
    e->Arvore()->setCurrentItem(e->Raiz());
    // Removing with the root selected has no effect: the tree keeps its root, so conditions can be
    // added again.
    e->RemoveAtual();
    EXPECT_NE(e->Raiz(), nullptr);
    EXPECT_TRUE(f->Criteria().IsEmpty());
}

} // namespace

// The general search screen on Firebird embedded, driven by key presses offscreen.
#include "tests/Framework/fixtures/ModuloDados.h"
#include "Framework/search/FMPesquisa.h"
#include "Framework/search/Pesquisa.h"
#include "Framework/search/TelasPesquisaLista.h"

#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesIni.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "platform/ui/grid/GridView.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "tests/support/Telas.h"
#include "tests/support/EventLoop.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The saved searches and a product table with an active flag, beside the shared fixture.
const char* const kProdutos[] = {
    "CREATE TABLE SPESQ (ARQUIVO VARCHAR(60), SEQ INTEGER, NOMEPESQUISA VARCHAR(60), INDICE VARCHAR(200), "
    "TITULO VARCHAR(100))",
    "CREATE TABLE TPRODUTO (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, NOME VARCHAR(60), INATIVO SMALLINT, "
    "DATA_CADASTRO DATE, CONSTRAINT PK_TPRODUTO PRIMARY KEY (COD_EMPRESA, CODIGO))",
    "INSERT INTO SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, COD_MODULO) VALUES ('TPRODUTO', "
    "'TPRODUTO', 1, 0, 1)",
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, "
    "VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TPRODUTO', 1, 'COD_EMPRESA', 'Empresa', 'ftInteger', 0, 1, 0, 0, "
    "NULL, 0)",
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, "
    "VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TPRODUTO', 2, 'CODIGO', 'Código', 'ftInteger', 0, 1, 1, 1, 1, 1)",
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, "
    "VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TPRODUTO', 3, 'NOME', 'Descrição', 'ftString', 20, 0, 1, 1, 2, 0)",
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, "
    "VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TPRODUTO', 4, 'INATIVO', 'Inativo', 'ftSmallint', 0, 0, 0, 1, "
    "NULL, 0)",
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, "
    "VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TPRODUTO', 5, 'DATA_CADASTRO', 'Cadastro', 'ftDate', 0, 0, 1, 1, "
    "3, 0)",
    "INSERT INTO SPESQ VALUES ('TPRODUTO', 1, 'TPRODUTO_P_NOME', 'COD_EMPRESA;NOME', 'Descrição')",
    "INSERT INTO SPESQ VALUES ('TPRODUTO', 2, 'TPRODUTO_P_CODI', 'COD_EMPRESA;CODIGO', 'Código')",
    "INSERT INTO SPESQ VALUES ('TPRODUTO', 3, 'TPRODUTO_P_DATA', 'COD_EMPRESA;DATA_CADASTRO', 'Data de cadastro')",
    "INSERT INTO SPESQ VALUES ('TCLIENTE', 1, 'TCLIENTE_P_NOME', 'COD_EMPRESA;NOME', 'Nome')",
    "INSERT INTO TPRODUTO VALUES (1, 1, 'Luis Carlos', NULL, '2024-03-05')",
    "INSERT INTO TPRODUTO VALUES (1, 2, 'Brasil Tintas', 0, '2024-03-06')",
    "INSERT INTO TPRODUTO VALUES (1, 3, 'José Inativo', 1, '2024-03-05')",
    "INSERT INTO TPRODUTO VALUES (1, 4, 'TECIDO 100% ALGODÃO', 0, NULL)",
    "INSERT INTO TPRODUTO VALUES (1, 5, 'TECIDO 100 ALGODAO', 0, NULL)",
    "INSERT INTO TPRODUTO VALUES (1, 6, 'Lua Nova', 0, NULL)",
    "INSERT INTO TPRODUTO VALUES (2, 1, 'Luis da Filial', 0, NULL)",
    // Budgets: their cost columns are not for a technical estimator's eyes.
    "CREATE TABLE TORCAMENTO (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, DESCRICAO VARCHAR(60), "
    "VALOR NUMERIC(15,2), MARGEM_LUCRO NUMERIC(15,2), CONSTRAINT PK_TORCAMENTO PRIMARY KEY (COD_EMPRESA, CODIGO))",
    "INSERT INTO SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, COD_MODULO) VALUES ('TORCAMENTO', "
    "'TORCAMENTO', 1, 0, 1)",
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, "
    "VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TORCAMENTO', 1, 'COD_EMPRESA', 'Empresa', 'ftInteger', 0, 1, 0, 0, "
    "NULL, 0)",
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, "
    "VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TORCAMENTO', 2, 'CODIGO', 'Código', 'ftInteger', 0, 1, 1, 1, 1, 1)",
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, "
    "VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TORCAMENTO', 3, 'DESCRICAO', 'Descrição', 'ftString', 20, 0, 1, 1, "
    "2, 0)",
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, "
    "VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TORCAMENTO', 4, 'VALOR', 'Valor', 'ftCurrency', 0, 0, 1, 1, 3, 0)",
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, "
    "VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TORCAMENTO', 5, 'MARGEM_LUCRO', 'Margem', 'ftFloat', 0, 0, 1, 1, "
    "4, 0)",
    "INSERT INTO SPESQ VALUES ('TORCAMENTO', 1, 'TORCAMENTO_P_DESC', 'COD_EMPRESA;DESCRICAO', 'Descrição')",
    "INSERT INTO TORCAMENTO VALUES (1, 1, 'Obra da escola', 1500.00, 12.5)",
    // Parts: a name as long as its field, a 4-character reference, wildcard characters in
    // the names and a moment of issue that the results never show.
    "CREATE TABLE TPECA (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, NOME VARCHAR(60), REF VARCHAR(4), "
    "EMISSAO TIMESTAMP, CONSTRAINT PK_TPECA PRIMARY KEY (COD_EMPRESA, CODIGO))",
    "INSERT INTO SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, COD_MODULO) VALUES ('TPECA', 'TPECA', 1, "
    "0, 1)",
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, "
    "VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TPECA', 1, 'COD_EMPRESA', 'Empresa', 'ftInteger', 0, 1, 0, 0, "
    "NULL, 0)",
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, "
    "VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TPECA', 2, 'CODIGO', 'Código', 'ftInteger', 0, 1, 1, 1, 1, 1)",
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, "
    "VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TPECA', 3, 'NOME', 'Descrição', 'ftString', 60, 0, 1, 1, 2, 0)",
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, "
    "VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TPECA', 4, 'REF', 'Referência', 'ftString', 4, 0, 1, 1, 3, 0)",
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, "
    "VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TPECA', 5, 'EMISSAO', 'Emissão', 'ftDateTime', 0, 0, 0, 0, "
    "NULL, 0)",
    "INSERT INTO SPESQ VALUES ('TPECA', 1, 'TPECA_P_NOME', 'COD_EMPRESA;NOME', 'Descrição')",
    "INSERT INTO SPESQ VALUES ('TPECA', 2, 'TPECA_P_REF', 'COD_EMPRESA;REF', 'Referência')",
    "INSERT INTO SPESQ VALUES ('TPECA', 3, 'TPECA_P_EMIS', 'COD_EMPRESA;EMISSAO', 'Emissão')",
    "INSERT INTO TPECA VALUES (1, 1, 'PARAFUSO SEXTAVADO INOX A4 M12 X 150 ROSCA TOTAL CABECA 19MM', 'R123', "
    "'2024-03-05 10:30:00')",
    "INSERT INTO TPECA VALUES (1, 2, 'PARAFUSO SEXTAVADO INOX A4 M12 X 150 ROSCA TOTAL CABECA 17MM', 'XR12', "
    "'2024-03-05 00:00:00')",
    "INSERT INTO TPECA VALUES (1, 3, 'PECA_', 'P_1', '2024-03-06 08:00:00')",
    "INSERT INTO TPECA VALUES (1, 4, 'PECA_1', 'P%1', '2024-03-04 23:59:59')",
    "INSERT INTO TPECA VALUES (1, 5, 'PECAXA', 'PX1', NULL)",
    "INSERT INTO TPECA VALUES (1, 6, '50% OFF', 'R900', NULL)",
    "INSERT INTO TPECA VALUES (1, 7, '50 OFF', 'R950', NULL)",
};

// Exactly 60 characters, the TAMANHO that the dictionary gives TPECA.NOME. It differs from
// kParafuso17 only at character 58, so the first 57 characters match both parts and anything
// longer from the left matches one. Keep both constants equal to the inserted rows.
const char* const kParafuso19 = "PARAFUSO SEXTAVADO INOX A4 M12 X 150 ROSCA TOTAL CABECA 19MM";
const char* const kParafuso17 = "PARAFUSO SEXTAVADO INOX A4 M12 X 150 ROSCA TOTAL CABECA 17MM";

// What every run of the screen needs, whatever the database: the connection, the
// recorded dialogs, and the screen opened and driven by a script.
class TelaBase : public ::testing::Test
{
protected:
    // Abre opens con on the test database.
    void Conecta(const std::function<void()>& Abre)
    {
        // The dictionary, user and session globals belong to the whole process, so they are set
        // before Abre connects. User 7 also becomes part of the session names under which choices
        // are kept in TINI, which the tests spell out as "1;7TPRODUTO".
        XTabelasSistema.clear();
        XCodUsuario = 7;
        XSessaoSemEmpresa = false;
        Abre();
        ASSERT_TRUE(con.Connected());
        // The connection must have loaded the dictionary with the extra tables, or every later
        // request would name an unknown table. A failed ASSERT here leaves only this helper, but a
        // fatal failure during SetUp also makes gtest skip the test body.
        ASSERT_GE(con.PosTabela("TPRODUTO"), 0);
        // The screens save their last choices in TINI and a suite may share one database. Without
        // this, a test could start on the search or option that an earlier one left behind.
        con.SqlConnection().Execute("delete from TINI");
    }
    void TearDown() override
    {
        // Runs even when SetUp or the test failed, so user 7 and a session without a company never
        // reach the next test.
        XTabelasSistema.clear();
        XCodUsuario = 0;
        XSessaoSemEmpresa = false;
    }

    // A request for the screen on a table of the test database, company 1.
    TPedidoPesquisaGeral Pedido(const QString& tabela)
    {
        // The request keeps plain pointers to the fixture's con, which outlives the screens that
        // the tests run. Callers change single fields afterwards, such as the company, the filter
        // or ConexaoXTB.
        TPedidoPesquisaGeral p;
        p.ConexaoPesquisa = &con;
        p.ConexaoXTB = &con;
        p.Xtabela = tabela;
        p.XCodEmpresa = 1;
        return p;
    }

    // Opens the screen on a table; Roteiro drives it while it is shown.
    bool Abre(const QString& tabela, const std::function<void(TFMPesquisa&)>& roteiro, QString* chave = nullptr,
              const QString& nome = QString())
    {
        // A new screen for each call, so what carries over from one call to the next has gone
        // through the database and not through the widget.
        TFMPesquisa tela;
        // Replaces the modal loop: Executa calls this function at the point where it would wait
        // for the user, and the script runs to its end without blocking. An ASSERT that fails in a
        // script leaves only the script, and the run then goes on to the close below.
        tela.SetExecucaoModal([&](QDialog& d) {
            d.show();
            roteiro(tela);
            // A script that leaves the screen open counts as a cancel. One that already chose a
            // row or pressed Escape has hidden the dialog, and its own result is kept.
            if (d.isVisible())
                d.reject();
            return d.result();
        });
        TPedidoPesquisaGeral p = Pedido(tabela);
        p.XNomePesquisa = nome;
        const bool ok = tela.Executa(p);
        // The key is read while the screen still exists, and whatever the result was. It is the
        // primary key joined by semicolons: company 1 and code 6 give "1;6".
        if (chave)
            *chave = static_cast<TTB*>(tela.XTB())->RetornaValoresIndicePrimario();
        return ok;
    }

    // Types over whatever the box held, with real key events, so the box's own handling such as
    // upper case and maximum length takes part, and then searches with Enter. Without the clear, a
    // second search on the same screen would add to the first text.
    static void Digita(TFMPesquisa& t, const QString& texto)
    {
        t.EPesquisa->clear();
        QTest::keyClicks(t.EPesquisa, texto);
        QTest::keyClick(t.EPesquisa, Qt::Key_Return);
    }

    // Moves to a saved search in the list, as the user does.
    static void Busca(TFMPesquisa& t, int linha)
    {
        // Rows count from 0 while SEQ in SPESQ counts from 1, so linha 2 of TPRODUTO is the search
        // by date of registration. The change of row is what makes the screen follow with its
        // searched field and editor.
        t.TBPesquisa->setFocus();
        t.TBPesquisa->setCurrentCell(linha, 0);
    }

    // The NOME of each result row, in the order of the results, so a comparison also checks the
    // sorting unless the test sorts first. It needs a table with a NOME field, which is why the
    // TORCAMENTO test reads its results another way.
    static QStringList Nomes(TFMPesquisa& t)
    {
        QStringList r;
        TDataSet* d = t.XTB();
        for (int i = 0; i < d->RowCount(); ++i)
            r.append(d->RowValue(i, d->FieldByName("NOME")).AsString());
        return r;
    }

    // Members are destroyed in reverse order: con goes before the factory that makes its
    // connections and before the directory that holds its dictionary cache. Keep con declared
    // after both.
    QTemporaryDir cache;
    TFabricaFixa fab;
    TQORConnection con;
    TDialogosGravados dialogos;
};

// Runs on one Firebird database built once for the suite. The rows of kProdutos are therefore
// shared by all its tests and must not be changed by them; only TINI is emptied between tests.
class TelaGeral : public TelaBase
{
protected:
    // Static because gtest calls it once, before there is any fixture object. That is also why
    // banco is a static member.
    static void SetUpTestSuite() { banco = NovoBancoFirebird(Instrucoes(kProdutos)); }
    static void TearDownTestSuite() { banco.reset(); }

    void SetUp() override
    {
        // Checked for each test, so a database that could not be built fails every test with its
        // own error text instead of a later connection failure.
        ASSERT_TRUE(banco->IsValid()) << banco->Error().toStdString();
        Conecta([&] { ConectaFirebird(con, fab, *banco, cache.path()); });
    }

    static inline std::unique_ptr<FirebirdFixture> banco;
};

// The whole path on the default search: type, Enter, move down to the grid, Enter on the row, and
// read the key of the chosen record after the screen has closed.
TEST_F(TelaGeral, TypeSearchAndChooseGivesTheKey)
{
    QString chave;
    const bool ok = Abre("TPRODUTO", [](TFMPesquisa& t) {
        EXPECT_EQ(t.windowTitle(), "Pesquisa");
        EXPECT_EQ(t.BuscaAtual()->NomePesquisa, "TPRODUTO_P_NOME");
        // COD_EMPRESA is selected although it is not visible in searches, because it is part of
        // the key. INATIVO is neither a key nor visible in searches, so it is left out.
        EXPECT_EQ(t.XCamposSelect, "COD_EMPRESA, CODIGO, NOME, DATA_CADASTRO");
        // The limit is the dictionary's TAMANHO for NOME, 20, and not the 60 characters of the
        // database column.
        EXPECT_EQ(t.EPesquisa->maxLength(), 20);
        // Offscreen there may be no focused widget at all. The test fails only when another widget
        // has the focus.
        EXPECT_TRUE(t.EPesquisa->hasFocus() || !QApplication::focusWidget());
        Digita(t, "lu");
        EXPECT_EQ(t.EPesquisa->text(), "LU");
        // Enter searches and leaves the screen open; the company's rows only, in name order.
        EXPECT_TRUE(t.isVisible());
        // "Luis da Filial" also begins with LU but belongs to company 2.
        EXPECT_EQ(Nomes(t), (QStringList{"Lua Nova", "Luis Carlos"}));
        QTest::keyClick(t.EPesquisa, Qt::Key_Down);
        // Records count from 1 and the search leaves the first one current, so one Down lands on
        // Luis Carlos, whose code is 1. That gives the key "1;1" checked below.
        EXPECT_EQ(t.XTB()->RecNo(), 2);
        QTest::keyClick(t.TBGridPesq->Views(0)->TreeView(), Qt::Key_Return);
        EXPECT_FALSE(t.isVisible());
    }, &chave);
    EXPECT_TRUE(ok);
    EXPECT_EQ(chave, "1;1");
    EXPECT_TRUE(dialogos->Messages().empty());
}

// Text that comes without key presses is upper case too.
TEST_F(TelaGeral, PastedTextIsUpperCase)
{
    Abre("TPRODUTO", [](TFMPesquisa& t) {
        t.EPesquisa->clear();
        QTest::keyClicks(t.EPesquisa, "lu");
        QApplication::clipboard()->setText(QString::fromUtf8("ís car"));
        // Puts the text in without a key event, so a conversion that listened only to key presses
        // would leave "ís car" in lower case.
        t.EPesquisa->paste();
        EXPECT_EQ(t.EPesquisa->text(), QString::fromUtf8("LUÍS CAR"));
        EXPECT_EQ(t.EPesquisa->cursorPosition(), 8);
        // Pasted in the middle, the cursor stays after what was pasted.
        t.EPesquisa->setCursorPosition(2);
        QApplication::clipboard()->setText("x");
        // "x" at position 2 of "LUÍS CAR" gives "LUXÍS CAR" with the cursor at 3.
        // QLineEdit::setText moves the cursor to the end, so a conversion that rewrites the text
        // has to put the cursor back, or the next key would land after "CAR".
        QTest::keyClick(t.EPesquisa, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(t.EPesquisa->text(), QString::fromUtf8("LUXÍS CAR"));
        EXPECT_EQ(t.EPesquisa->cursorPosition(), 3);
    });
}

// Each call to Abre builds a new screen, so what the second one shows can only have come from
// TINI.
TEST_F(TelaGeral, ChoicesAreRememberedOnTheNextOpen)
{
    Abre("TPRODUTO", [](TFMPesquisa& t) {
        // Nothing remembered: the name search, "Iniciando com", "Ativo", no phonetic matching.
        EXPECT_EQ(t.BuscaAtual()->NomePesquisa, "TPRODUTO_P_NOME");
        EXPECT_EQ(t.RGOpcao->checkedId(), opIniciandoCom);
        EXPECT_EQ(t.GrupoAtivos->checkedId(), faAtivo);
        EXPECT_FALSE(t.cbBuscaFonetica->isChecked());
        t.TBPesquisa->setFocus();
        t.TBPesquisa->setCurrentCell(1, 0);
        t.RGOpcao->button(opContendo)->click();
        t.GrupoAtivos->button(faTodos)->click();
        t.cbBuscaFonetica->click();
        // The screen is cancelled, yet the choices must be kept: saving them depends on closing,
        // not on choosing a record.
        QTest::keyClick(&t, Qt::Key_Escape);
    });
    // The session name is built from company, user and table: "1;7TPRODUTO". Leaving the screen on
    // opContendo stores 2, and the last run of this test, which stays on opIniciandoCom, stores 0.
    EXPECT_EQ(LeValorTINI("OPCAO_PESQ_PADRAO_1;7TPRODUTO", "INDEX", "", &con), "2");
    EXPECT_EQ(LeValorTINI("NOME_PESQ_PADRAO_1;7TPRODUTO", "NOME_PESQUISA", "", &con), "TPRODUTO_P_CODI");
    Abre("TPRODUTO", [](TFMPesquisa& t) {
        EXPECT_EQ(t.BuscaAtual()->NomePesquisa, "TPRODUTO_P_CODI");
        EXPECT_EQ(t.RGOpcao->checkedId(), opContendo);
        EXPECT_EQ(t.GrupoAtivos->checkedId(), faTodos);
        EXPECT_TRUE(t.cbBuscaFonetica->isChecked());
    });
    // A screen opened on a named search does not replace the remembered name.
    Abre("TPRODUTO", [](TFMPesquisa& t) { EXPECT_EQ(t.BuscaAtual()->NomePesquisa, "TPRODUTO_P_NOME"); }, nullptr,
         "NOME");
    EXPECT_EQ(LeValorTINI("NOME_PESQ_PADRAO_1;7TPRODUTO", "NOME_PESQUISA", "", &con), "TPRODUTO_P_CODI");
    // Three screens have closed under this session name by now. A single row shows that saving
    // replaces the old value and does not insert another one.
    EXPECT_EQ(con.SqlConnection().Query("select count(*) from TINI where SESSAO = 'OPCAO_PESQ_PADRAO_1;7TPRODUTO'")
                  .Rows.at(0).at(0).AsInteger(),
              1);
    // Without a company the session name loses its "1;" part, so nothing is remembered under it
    // yet and the screen starts on its defaults again. TearDown puts the flag back.
    XSessaoSemEmpresa = true;
    Abre("TPRODUTO", [](TFMPesquisa& t) { EXPECT_EQ(t.RGOpcao->checkedId(), opIniciandoCom); });
    EXPECT_EQ(LeValorTINI("OPCAO_PESQ_PADRAO_7TPRODUTO", "INDEX", "", &con), "0");
}

// Each case opens its own screen and sets the match option, the active filter and the phonetic box
// explicitly, because the screen starts with what the case before it left in TINI.
TEST_F(TelaGeral, MatchOptionsActiveFilterAndPhoneticOnFirebird)
{
    struct Caso
    {
        TOpcaoPesquisa opcao;
        TFiltroAtivos ativos;
        bool fonetica;
        QString texto;
        QStringList nomes;
    };
    // The seven rows of TPRODUTO are chosen so that each setting changes the answer. JOSE finds a
    // row with faTodos and none with faAtivo, since that product has INATIVO 1, and LUA finds
    // nothing with opExato although it begins "Lua Nova".
    const Caso casos[] = {
        {opIniciandoCom, faAtivo, false, "LUIS", {"Luis Carlos"}}, // NULL counts as active
        {opIniciandoCom, faTodos, false, "JOSE", {U("José Inativo")}}, // accents and case ignored
        {opIniciandoCom, faAtivo, false, "JOSE", {}},
        {opIniciandoCom, faInativo, false, "J", {U("José Inativo")}},
        {opExato, faAtivo, false, "LUA NOVA", {"Lua Nova"}},
        {opExato, faAtivo, false, "LUA", {}},
        {opContendo, faAtivo, false, "100%", {U("TECIDO 100% ALGODÃO")}}, // "%" typed matches itself
        {opContendo, faAtivo, false, "ALGODAO", {"TECIDO 100 ALGODAO", U("TECIDO 100% ALGODÃO")}},
        {opContendo, faAtivo, false, "TINTA", {"Brasil Tintas"}},
        {opIniciandoCom, faAtivo, true, "LUIZ", {"Luis Carlos"}},
        {opIniciandoCom, faAtivo, true, "BRAZIL", {"Brasil Tintas"}},
        {opIniciandoCom, faTodos, true, U("JOSÉ"), {U("José Inativo")}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        // The recorder belongs to the fixture and keeps messages from one case to the next, so the
        // count below would be wrong without this.
        dialogos->Clear();
        Abre("TPRODUTO", [&](TFMPesquisa& t) {
            t.RGOpcao->button(c.opcao)->click();
            t.GrupoAtivos->button(c.ativos)->click();
            // Sets the state outright. A click would toggle it, and the box may open already
            // checked from the case before.
            t.cbBuscaFonetica->setChecked(c.fonetica);
            Digita(t, c.texto);
            EXPECT_EQ(Nomes(t), c.nomes);
            // No rows: the information box, and the screen stays open.
            ASSERT_EQ(dialogos->Messages().size(), c.nomes.isEmpty() ? 1u : 0u);
            if (c.nomes.isEmpty()) {
                EXPECT_EQ(dialogos->Messages().back().text, U("Pesquisa não encontrada"));
            }
            EXPECT_TRUE(t.isVisible());
        });
    }
}

// The phonetic search passes every row through the function: the wait window shows while
// it works and is gone before the answer (or the "not found" box); the other searches show
// none.
TEST_F(TelaGeral, APhoneticSearchShowsTheWaitWindowWhileItWorks)
{
    // The recorder writes each dialog event as one line of text, and this is the line for the wait
    // window being shown. The comparison is on the exact text.
    const QString espera = U("WaitShown Executando a busca fonética. Aguarde... 0/0");
    struct Caso
    {
        bool fonetica;
        QString texto;
        std::vector<QString> trace;
    };
    // Order matters: for NINGUEM the "WaitClosed" line must come before the message, since a wait
    // window still open would sit in front of the box the user has to answer.
    const Caso casos[] = {
        {true, "LUIZ", {espera, "WaitClosed"}},
        {true, "NINGUEM", {espera, "WaitClosed", U("Message Informação: Pesquisa não encontrada")}},
        {false, "LUIS", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        Abre("TPRODUTO", [&](TFMPesquisa& t) {
            t.cbBuscaFonetica->setChecked(c.fonetica);
            // Cleared after the options are set, so the trace holds only what the search itself
            // produced.
            dialogos->Clear();
            Digita(t, c.texto);
            EXPECT_EQ(dialogos->Trace(), c.trace);
        });
    }
}

TEST_F(TelaGeral, ADateSearchUsesTheDateEditorAndIsExact)
{
    Abre("TPRODUTO", [](TFMPesquisa& t) {
        t.TBPesquisa->setFocus();
        // Row 2 is the search on DATA_CADASTRO, and moving to it swaps the text box for the date
        // editor.
        t.TBPesquisa->setCurrentCell(2, 0);
        EXPECT_TRUE(t.TBData1->isVisibleTo(&t));
        EXPECT_FALSE(t.EPesquisa->isVisibleTo(&t));
        // Chosen on purpose so that the test can see the search put the option back to opExato.
        t.RGOpcao->button(opContendo)->click();
        t.TBData1->setDate(QDate(2024, 3, 5));
        QTest::keyClick(t.TBData1, Qt::Key_Return);
        EXPECT_EQ(t.RGOpcao->checkedId(), opExato);
        // "José Inativo" has the same date, 5 March, but the active filter still applies and drops
        // it. "Brasil Tintas" is one day later.
        EXPECT_EQ(Nomes(t), QStringList{"Luis Carlos"});
    });
}

// "Contendo" up to the box's length, on a long and on a short field: the wildcards must fit
// in the parameter, and the search after it must find the table as usual.
TEST_F(TelaGeral, ContainingUpToTheBoxLengthInEveryField)
{
    const QString longo = QString::fromLatin1(kParafuso19);
    struct Caso
    {
        int busca; // 0 the name (60), 1 the reference (4)
        QString texto;
        QStringList nomes;
    };
    // Text as long as the field is the hard case: 60 characters with a wildcard on each side make
    // 62, and 4 make 6, both more than the column holds. R12 lies at the start of R123 and at the
    // end of XR12, so it proves that both sides are open.
    const Caso casos[] = {
        {0, longo, {kParafuso19}},                        // the box's length
        {0, longo.mid(1), {kParafuso19}},                 // one under it
        {0, longo.left(59), {kParafuso19}},               // one under, from the other end
        {0, longo.left(57), {kParafuso17, kParafuso19}},  // what both share
        {1, "R123", {kParafuso19}},
        {1, "R12", {kParafuso17, kParafuso19}},
        {1, "9", {"50 OFF", "50% OFF"}},
    };
    // All cases run on one screen, so each search also starts from the state in which the one
    // before it left the table.
    Abre("TPECA", [&](TFMPesquisa& t) {
        t.RGOpcao->button(opContendo)->click();
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.texto.toStdString());
            dialogos->Clear();
            Busca(t, c.busca);
            // The box's limit must follow the search on each move, 60 for NOME and 4 for REF. A
            // limit left over from the reference would cut the next long name short.
            ASSERT_EQ(t.EPesquisa->maxLength(), c.busca == 0 ? 60 : 4);
            Digita(t, c.texto);
            EXPECT_EQ(t.EPesquisa->text(), c.texto); // the box took all of it
            QStringList nomes = Nomes(t);
            nomes.sort();
            EXPECT_EQ(nomes, c.nomes);
            // gtest evaluates what is streamed after the macro only when the check fails, so
            // front() is not reached on an empty list.
            EXPECT_TRUE(dialogos->Messages().empty()) << dialogos->Messages().front().text.toStdString();
            // The next search runs on an open table.
            Busca(t, 0);
            // The option is still "Contendo", and "50 OFF" is not contained in "50% OFF", so one
            // row is the right answer whatever case came before.
            Digita(t, "50 OFF");
            EXPECT_EQ(Nomes(t), QStringList{"50 OFF"});
            EXPECT_TRUE(dialogos->Messages().empty()) << dialogos->Messages().front().text.toStdString();
        }
    });
}

// A search the database refuses is reported, and the next one still finds the table open.
TEST_F(TelaGeral, AFailedSearchLeavesTheTableOpen)
{
    Abre("TPECA", [&](TFMPesquisa& t) {
        // Xfiltro2 is an extra condition that goes into the search. A column that does not exist
        // makes the database refuse the statement, which stands for any failure while searching.
        t.Xfiltro2 = "NO_SUCH_COLUMN = 1";
        Digita(t, "PECA");
        ASSERT_EQ(dialogos->Messages().size(), 1u);
        EXPECT_TRUE(t.isVisible());
        dialogos->Clear();
        t.Xfiltro2.clear();
        // With the condition removed, the same screen must search normally. PECAX begins only
        // PECAXA, so a leftover result of the first search, with PECA typed, could not pass for
        // this one.
        Digita(t, "PECAX");
        EXPECT_EQ(Nomes(t), QStringList{"PECAXA"});
        EXPECT_TRUE(dialogos->Messages().empty()) << dialogos->Messages().front().text.toStdString();
    });
}

// "%" and "_" typed are the characters themselves, whatever the option.
TEST_F(TelaGeral, WildcardCharactersTypedMatchThemselvesInEveryOption)
{
    struct Caso
    {
        TOpcaoPesquisa opcao;
        int busca; // 0 the name, 1 the reference
        const char* texto;
        QStringList nomes;
    };
    // Each text would find more rows if its "%" or "_" worked as a wildcard. PECA_ would also
    // begin PECAXA, 50% would also begin "50 OFF", and P_1 would also match the references P%1 and
    // PX1.
    const Caso casos[] = {
        {opIniciandoCom, 0, "PECA_", {"PECA_", "PECA_1"}},
        {opExato, 0, "PECA_", {"PECA_"}},
        {opContendo, 0, "ECA_", {"PECA_", "PECA_1"}},
        {opIniciandoCom, 0, "50%", {"50% OFF"}},
        {opExato, 0, "50%", {}},
        {opExato, 0, "50% OFF", {"50% OFF"}},
        {opContendo, 0, "0%", {"50% OFF"}},
        {opIniciandoCom, 1, "P_", {"PECA_"}},
        {opExato, 1, "P%1", {"PECA_1"}},
        {opExato, 1, "P_1", {"PECA_"}},
        {opContendo, 1, "%", {"PECA_1"}},
    };
    Abre("TPECA", [&](TFMPesquisa& t) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(c.texto) + " option " + std::to_string(c.opcao));
            dialogos->Clear();
            t.RGOpcao->button(c.opcao)->click();
            Busca(t, c.busca);
            Digita(t, c.texto);
            QStringList nomes = Nomes(t);
            // The searches go by name or by reference, so the rows come in different orders.
            // Sorting leaves only which rows were found to compare.
            nomes.sort();
            EXPECT_EQ(nomes, c.nomes);
            ASSERT_EQ(dialogos->Messages().size(), c.nomes.isEmpty() ? 1u : 0u);
        }
    });
}

// The moment of issue is no result column: the dictionary says it holds a time of day, so
// the day searched is the whole day.
TEST_F(TelaGeral, ADateSearchCoversTheWholeDayWithTheColumnNotShown)
{
    Abre("TPECA", [](TFMPesquisa& t) {
        Busca(t, 2);
        ASSERT_TRUE(t.TBData1->isVisibleTo(&t));
        // With no such field in the results, its type cannot be taken from there.
        EXPECT_EQ(t.XTB()->FindField("EMISSAO"), nullptr);
        t.TBData1->setDate(QDate(2024, 3, 5));
        QTest::keyClick(t.TBData1, Qt::Key_Return);
        QStringList nomes = Nomes(t);
        nomes.sort();
        // On 5 March there are rows at 00:00:00 and at 10:30:00, and both must be found. The rows
        // at 23:59:59 the day before and at 08:00:00 the day after sit outside the two ends.
        EXPECT_EQ(nomes, (QStringList{kParafuso17, kParafuso19}));
    });
}

TEST_F(TelaGeral, ATableWithoutActiveFlagAndAnEmptyConfirm)
{
    QString chave;
    const bool ok = Abre("TCLIENTE", [](TFMPesquisa& t) {
        // With no active flag in the table there is nothing for this group to filter, so it is
        // hidden, and the options box has its own width for that layout.
        EXPECT_TRUE(t.RGAtivos->isHidden());
        EXPECT_EQ(t.GBOpcao->width(), 250);
        // The apostrophe is part of the typed text and must reach the database as data. It must
        // not end a quoted string and break the statement.
        Digita(t, "JOAO D'");
        EXPECT_EQ(Nomes(t), QStringList{U("JOÃO D'ÁVILA")});
        Digita(t, "NINGUEM");
        EXPECT_TRUE(Nomes(t).isEmpty());
        t.BtnOK->click();
    }, &chave);
    // Pressing OK with no row found gives no record, so the run counts as cancelled. The one
    // message comes from the NINGUEM search; OK adds none.
    EXPECT_FALSE(ok);
    ASSERT_EQ(dialogos->Messages().size(), 1u);
}

TEST_F(TelaGeral, AnImmediateSearchWithoutRowsAsksOnce)
{
    TFMPesquisa tela;
    int mostradas = 0;
    tela.SetExecucaoModal([&](QDialog& d) {
        d.show();
        ++mostradas;
        // The message box closing gives the screen back its activation: no second search.
        d.activateWindow();
        // Delivers the activation that is still queued. Without it, a second search started by
        // that event would go unseen here.
        QApplication::processEvents();
        d.reject();
        return d.result();
    });
    TPedidoPesquisaGeral p = Pedido("TPRODUTO");
    p.XCodEmpresa = 3; // no rows for this company
    // Makes the screen search at once, without waiting for typed text. Company 3 has no rows, so
    // that search ends in the "not found" box.
    p.xFiltrado = true;
    EXPECT_FALSE(tela.Executa(p));
    EXPECT_EQ(mostradas, 1);
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text, U("Pesquisa não encontrada"));
}

TEST_F(TelaGeral, ExtraButtonsAndTheCallersResultsTable)
{
    // Declared before the screen so that it outlives it: the screen works with the caller's table
    // through a plain pointer.
    TTB propria;
    propria.SetName("TBProdutos");
    propria.SetConnection(&con);
    propria.SetTableName("TPRODUTO");
    TComponent* enviou = nullptr;
    TFMPesquisa tela;
    tela.SetExecucaoModal([&](QDialog& d) {
        d.show();
        EXPECT_TRUE(tela.BtnUserButton1->isVisibleTo(&tela));
        // Only the first button was given a caption and a handler, so the second stays hidden.
        EXPECT_FALSE(tela.BtnUserButton2->isVisibleTo(&tela));
        EXPECT_EQ(tela.BtnUserButton1->text(), "Extra");
        tela.BtnUserButton1->click();
        Digita(tela, "BRA");
        tela.BtnOK->click();
        return d.result();
    });
    TPedidoPesquisaGeral p = Pedido("TPRODUTO");
    p.UserCaption1 = "Extra";
    p.UserButtom1 = [&](TComponent* s) { enviou = s; };
    p.TTBPesquisa = &propria;
    EXPECT_TRUE(tela.Executa(p));
    // The handler gets its sender as a TComponent, while the screen holds the button by its widget
    // type. The cast finds the TComponent part of the same object, so that the two pointers can be
    // compared.
    EXPECT_EQ(enviou, dynamic_cast<TComponent*>(tela.BtnUserButton1));
    // The chosen record, "Brasil Tintas" with code 2, is handed over in the caller's table. The
    // screen's own table must stay closed in this mode.
    EXPECT_EQ(propria.RetornaValoresIndicePrimario(), "1;2");
    EXPECT_FALSE(static_cast<TTB*>(tela.XTB())->Active());
}

TEST_F(TelaGeral, RegisteredForTheTables)
{
    // The registry is shared by the whole process. It is copied here and put back at the end, so
    // that the later tests do not get screens driven by this script.
    const TTelasPesquisa antes = TelasPesquisa();
    // Registers the factories together with the function that runs in place of the modal loop, so
    // a screen made later by Geral() is driven by this script without the test touching it first.
    RegistraTelasPesquisa([](QDialog& d) {
        d.show();
        auto& t = static_cast<TFMPesquisa&>(d);
        Digita(t, "LUA");
        QTest::keyClick(t.TBGridPesq->Views(0)->TreeView(), Qt::Key_Return);
        return d.result();
    });
    ASSERT_TRUE(TelasPesquisa().Geral);
    auto tela = TelasPesquisa().Geral();
    TPedidoPesquisaGeral p = Pedido("TPRODUTO");
    EXPECT_TRUE(tela->Executa(p));
    EXPECT_EQ(static_cast<TTB*>(tela->XTB())->RetornaValoresIndicePrimario(), "1;6");
    TelasPesquisa() = antes;
}

// Starts from the table and not from the screen: Pesquisa on a TTB has to find the registered
// factory, run the screen and bring the choice back into the same table.
TEST_F(TelaGeral, ATableSearchRunsTheRegisteredScreen)
{
    const TTelasPesquisa antes = TelasPesquisa();
    RegistraTelasPesquisa([](QDialog& d) {
        d.show();
        auto& t = static_cast<TFMPesquisa&>(d);
        // The name given is "codi" in lower case, and it must still select TPRODUTO_P_CODI, the
        // second saved search, and not the default one.
        EXPECT_EQ(t.BuscaAtual()->NomePesquisa, "TPRODUTO_P_CODI");
        t.RGOpcao->button(opExato)->click();
        Digita(t, "6");
        QTest::keyClick(t.TBGridPesq->Views(0)->TreeView(), Qt::Key_Return);
        return d.result();
    });
    TTB produtos;
    produtos.SetName("TBProduto");
    produtos.SetConnection(&con);
    produtos.SetTableName("TPRODUTO");
    produtos.SetIndexFieldNames("COD_EMPRESA;CODIGO");
    EXPECT_TRUE(produtos.Pesquisa("codi", 1));
    ASSERT_TRUE(produtos.Active());
    // The table comes back open on the chosen record alone, although TPRODUTO has six rows for
    // this company.
    EXPECT_EQ(produtos.RecordCount(), 1);
    EXPECT_EQ(produtos.FieldByName("NOME")->AsString(), "Lua Nova");
    TelasPesquisa() = antes;
}

// Confirms whatever it is shown.
class TAvancadaQueConfirma : public ITelaPesquisaAvancada
{
public:
    // Keeps a pointer to the test's string, where it notes the table it was run for. The object
    // itself is destroyed before the test looks at the result.
    explicit TAvancadaQueConfirma(QString* tabela) : tabela_(tabela) {}
    bool Executa(TTB* Tabela, const QString&) override
    {
        *tabela_ = Tabela->TableName();
        return true;
    }
    bool MudouVisao() const override { return false; }

private:
    QString* tabela_;
};

TEST_F(TelaGeral, TheAdvancedSearchWhereTheTableHasIt)
{
    const TTelasPesquisa antes = TelasPesquisa();
    QString mostrada;
    // The factory is called anew for each advanced search, and all its screens write into the same
    // string. It captures that string by reference, so the registry must be restored before this
    // test ends.
    TelasPesquisa().Avancada = [&] { return std::make_unique<TAvancadaQueConfirma>(&mostrada); };
    // TPRODUTO is registered with PESQUISA_AVANCADA 0, so the button has to stay hidden even
    // though a factory for the advanced screen exists.
    Abre("TPRODUTO", [](TFMPesquisa& t) { EXPECT_FALSE(t.BtnPesqAvancada->isVisibleTo(&t)); });
    const bool ok = Abre("TCLIENTE", [](TFMPesquisa& t) {
        ASSERT_TRUE(t.BtnPesqAvancada->isVisibleTo(&t));
        t.BtnPesqAvancada->click();
        // Confirming the advanced search also closes the general screen, which is what makes the
        // run succeed although nothing was typed here.
        EXPECT_FALSE(t.isVisible());
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(mostrada, "TCLIENTE");
    TelasPesquisa() = antes;
}

// Stands for the product registration form.
class TFMProduto : public QWidget
{
    Q_OBJECT
};

// Takes the request and cancels.
class TTelaQueCancela : public ITelaPesquisa
{
public:
    // The name is written through this pointer because the caller owns the screen and destroys it
    // after the run, out of the test's reach.
    explicit TTelaQueCancela(QString* nome) : nome_(nome) {}
    bool Executa(const TPedidoTelaPesquisa& Pedido) override
    {
        *nome_ = Pedido.XNomePesquisa;
        return false;
    }
    // Nothing is ever chosen here, so there is no results table to offer. Executa returning false
    // has to keep the caller from using it.
    TTB* TabelaResultado() override { return nullptr; }

private:
    QString* nome_;
};

// Runs the same search component twice, with only the active window changed between the runs, so a
// difference in the name passed on can come only from that window.
TEST_F(TelaGeral, TheProductScreenTakesTheNameOnlyFromTheProductForm)
{
    TTB empresa;
    empresa.SetName("TBEmpresa");
    empresa.SetConnection(&con);
    empresa.SetTableName("TEMPRESA");
    empresa.SetFilter("CODIGO = 1");
    empresa.SetFiltered(true);
    empresa.Open();
    // A value that neither run expects, so a screen that was never run cannot pass for one that
    // received an empty name.
    QString nome = "?";
    TPesquisaQOR p;
    p.SetProp_TBEmpresa(&empresa);
    p.SetProp_NomePesquisa("CODI");
    p.SetFabricaTela([&](TTTelaPesquisa, TComponent*) { return std::make_unique<TTelaQueCancela>(&nome); });
    for (const bool doProduto : {true, false}) {
        std::unique_ptr<QWidget> form = doProduto ? std::make_unique<TFMProduto>() : std::make_unique<QWidget>();
        form->show();
        // Offscreen there is no window manager to activate the form when it is shown, so it is
        // made active by hand and checked before the search looks for the active window.
        QApplication::setActiveWindow(form.get());
        ASSERT_EQ(QApplication::activeWindow(), form.get());
        EXPECT_TRUE(p.Executa().isEmpty());
        EXPECT_EQ(nome, doProduto ? QString("CODI") : QString()) << doProduto;
    }
}

// The results grid's layouts menu and the list's after-scroll handler are the screen's own:
// made otherwise before a run, the screen refuses to show, whichever kind it is.
TEST_F(TelaGeral, TheLayoutsMenuAndTheListsAfterScrollAreTheScreensOwn)
{
    using TCria = std::function<std::unique_ptr<TFMPesquisa>()>;
    // Functions and not ready screens, because every combination needs an untouched one: four
    // kinds times two wrong settings make eight screens.
    const std::pair<const char*, TCria> telas[] = {
        {"geral", [] { return std::make_unique<TFMPesquisa>(); }},
        {"produto", [] { return std::make_unique<TFMPesquisa_>(); }},
        {"nota fiscal", [] { return std::make_unique<TFMPesquisaNotaFiscal>(); }},
        {"fornecedor", [] { return std::make_unique<TFMPesqFornecedor>(); }},
    };
    // Each entry spoils one setting and carries the exact message expected for it, so a refusal
    // for the wrong reason fails too.
    const std::pair<std::function<void(TFMPesquisa&)>, QString> erros[] = {
        {[](TFMPesquisa& t) { t.TBGridPesq->SetProp_CarregarMenuVisoesLayout(true); },
         QString::fromUtf8("Deve inicar sem visão para não criar menu errado")},
        {[](TFMPesquisa& t) { t.TBPesquisaAfterScroll = [] {}; },
         QStringLiteral("TBPesquisa.AfterScroll deve ser informado via programacao")},
    };
    for (const auto& [nome, cria] : telas)
        for (const auto& [prepara, erro] : erros) {
            SCOPED_TRACE(std::string(nome) + ": " + erro.toStdString());
            std::unique_ptr<TFMPesquisa> tela = cria();
            // The fault has to come from prepara. A screen that was already made with the menu or
            // the handler would be refused for both entries and prove nothing.
            EXPECT_FALSE(tela->TBGridPesq->prop_CarregarMenuVisoesLayout()) << "made without the menu";
            EXPECT_FALSE(tela->TBPesquisaAfterScroll);
            bool mostrada = false;
            tela->SetExecucaoModal([&](QDialog& d) {
                mostrada = true;
                return d.result();
            });
            prepara(*tela);
            try {
                tela->Executa(Pedido("TPRODUTO"));
                // Reached only when Executa returns without throwing. The mostrada check after the
                // handler then tells whether the screen got as far as being shown.
                ADD_FAILURE() << "shown";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), erro);
            }
            EXPECT_FALSE(mostrada);
        }

    // The screen's own are set while it is shown and the handler goes when it closes, so the
    // same screen runs again.
    TFMPesquisa tela;
    int corridas = 0;
    tela.SetExecucaoModal([&](QDialog& d) {
        d.show();
        EXPECT_TRUE(tela.TBPesquisaAfterScroll);
        EXPECT_TRUE(tela.TBGridPesq->prop_CarregarMenuVisoesLayout());
        // Moving in the list as the user does runs it: the searched field follows. The second
        // run starts where the first one left.
        const bool primeira = corridas == 0;
        // 20 is the dictionary size of NOME. 30 is what the box allows for CODIGO, whose size
        // there is 0. The first run leaves the screen on CODIGO, so the second one opens with 30
        // and goes back to 20.
        EXPECT_EQ(tela.EPesquisa->maxLength(), primeira ? 20 : 30);
        Busca(tela, primeira ? 1 : 0);
        EXPECT_EQ(tela.BuscaAtual()->NomePesquisa, primeira ? "TPRODUTO_P_CODI" : "TPRODUTO_P_NOME");
        EXPECT_EQ(tela.EPesquisa->maxLength(), primeira ? 30 : 20);
        ++corridas;
        d.reject();
        return d.result();
    });
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(tela.Executa(Pedido("TPRODUTO")));
        // Has to be empty again after each run, because a handler still set makes the next Executa
        // refuse to show, as the loop above has checked.
        EXPECT_FALSE(tela.TBPesquisaAfterScroll);
    }
    EXPECT_EQ(corridas, 2);
    EXPECT_TRUE(dialogos->Messages().empty());
}

TEST_F(TelaGeral, TheScreenAsShown)
{
    Abre("TPRODUTO", [](TFMPesquisa& t) {
        t.GrupoAtivos->button(faTodos)->click();
        // Two names begin with T, the two TECIDO rows, which leaves room below them in the grid
        // for the blank area checked at the end.
        Digita(t, "T");
        QApplication::processEvents();
        const QImage imagem = SalvaTela(t, QStringLiteral("pesquisa-geral"));
        // Each row found is drawn with its values; the rows end where the results end.
        QTreeView* grade = t.TBGridPesq->Views(0)->TreeView();
        QWidget* area = grade->viewport();
        const int linhas = grade->model()->rowCount();
        // With no rows the loop would check nothing and the test would pass on an empty picture.
        ASSERT_GT(linhas, 0);
        QRect ultima;
        for (int linha = 0; linha < linhas; ++linha) {
            const QRect r = grade->visualRect(grade->model()->index(linha, 0));
            // Rows past the bottom of the viewport are not in the picture, so only those wholly
            // inside are checked and ultima stays on the last of them.
            if (r.bottom() > area->height())
                break;
            ultima = r;
            // A row that was painted with its values has more than one colour, the background and
            // the text. A single colour would mean a blank row.
            EXPECT_GT(CoresNaRegiao(imagem, RegiaoNaTela(imagem, t, *area, QRect(0, r.top(), area->width(), r.height())), 1),
                      1)
                << linha;
        }
        ASSERT_TRUE(ultima.isValid());
        // Looks below the rows only when more than 12 pixels are left, and starts 4 pixels down so
        // that the edge of the last row stays out of the region. One colour there means that
        // nothing was drawn after the results.
        if (area->height() - ultima.bottom() > 12) {
            const QRect abaixo(0, ultima.bottom() + 4, area->width(), area->height() - ultima.bottom() - 4);
            EXPECT_EQ(CoresNaRegiao(imagem, RegiaoNaTela(imagem, t, *area, abaixo)), 1);
        }
    });
}

// The same screen on an SQLite file: the quick run of the whole path.
class TelaSqlite : public TelaBase
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(banco.IsValid()) << banco.Error().toStdString();
        {
            // The tables are made through a connection of their own, closed and released at the
            // end of this block, so the screen's connection opens the finished file and finds the
            // new tables in the dictionary.
            auto c = banco.Connect();
            c->Open();
            for (const char* sql : kProdutos)
                c->Execute(QString::fromUtf8(sql));
            c->Close();
        }
        Conecta([&] {
            fab.Settings = banco.Settings();
            con.SetFabricaConexao(fab.Fabrica());
            con.SetPastaCacheDicionario(cache.path());
            con.Open();
        });
    }
    // Not static, unlike the Firebird one: each test gets a new file with the rows inserted again,
    // so no test sees what another one stored.
    SqliteFixture banco;
};

TEST_F(TelaSqlite, TypeSearchAndChooseGivesTheKey)
{
    QString chave;
    const bool ok = Abre("TPRODUTO", [](TFMPesquisa& t) {
        Digita(t, "lu");
        EXPECT_EQ(Nomes(t), (QStringList{"Lua Nova", "Luis Carlos"}));
        // Moves from Lua Nova to Luis Carlos and into the grid, so the Enter on the next line
        // chooses code 1.
        QTest::keyClick(t.EPesquisa, Qt::Key_Down);
        QTest::keyClick(t.TBGridPesq->Views(0)->TreeView(), Qt::Key_Return);
        EXPECT_FALSE(t.isVisible());
    }, &chave);
    EXPECT_TRUE(ok);
    EXPECT_EQ(chave, "1;1");
    EXPECT_TRUE(dialogos->Messages().empty());
}

TEST_F(TelaSqlite, TheResultsGridIsTheFrameworksWithTheDictionarysColumns)
{
    Abre("TPRODUTO", [](TFMPesquisa& t) {
        TQORcxGrid* g = t.TBGridPesq;
        // Its deferred set-up runs with the event loop.
        ASSERT_TRUE(ProcessEventsUntil([g] { return g->SetupFeito(); }, 5000));
        EXPECT_EQ(g->prop_NomeFormINI, "PESQ_PADRAO_TPRODUTO");
        EXPECT_TRUE(g->prop_CarregarMenuVisoesLayout()) << "switched on once the columns are made";
        EXPECT_TRUE(g->prop_SalvarAutomaticamenteUltimoLayout());
        EXPECT_EQ(g->prop_NavegadorBotoes(), nbNavegacao);
        TGridView* v = g->Views(0);
        // The results have four fields but the grid shows three columns: COD_EMPRESA is read for
        // the key and has no column.
        ASSERT_EQ(v->ColumnCount(), 3);
        const char* const campos[] = {"CODIGO", "NOME", "DATA_CADASTRO"};
        const char* const titulos[] = {"Código", "Descrição", "Cadastro"};
        for (int i = 0; i < 3; ++i) {
            TGridColumn* c = v->Columns(i);
            SCOPED_TRACE(campos[i]);
            EXPECT_EQ(c->FieldName(), campos[i]);
            EXPECT_EQ(c->Name(), QStringLiteral("TBGridPesq") + campos[i]);
            EXPECT_EQ(c->Caption(), QString::fromUtf8(titulos[i]));
            // An upper limit only. The exact width depends on the font of the machine that runs
            // the test.
            EXPECT_LE(c->Width(), 400);
            EXPECT_FALSE(g->PropertiesClassName(c).isEmpty()) << "an editor from the dictionary";
        }
        // Navigation only: no editing buttons, and the grid's own extra buttons.
        EXPECT_FALSE(v->Navigator()->ButtonVisible(nbInsert));
        EXPECT_FALSE(v->Navigator()->ButtonVisible(nbDelete));
        EXPECT_TRUE(v->Navigator()->ButtonVisible(nbFirst));
        EXPECT_FALSE(v->Model()->Editing());
        // A second activation builds the same columns again, not twice as many.
        t.MontaGridPesquisa();
        // The count is the same after the columns were built twice, so building must first remove
        // the columns that are already there.
        EXPECT_EQ(v->ColumnCount(), 3);
    });
}


TEST_F(TelaSqlite, ABudgetSearchShowsNoCostColumnsToATechnicalEstimator)
{
    for (const bool tecnico : {false, true}) {
        SCOPED_TRACE(tecnico ? "technical estimator" : "other user");
        // The flag tells the data module whether the user is a technical estimator. The module is
        // declared before the connection that points to it, so it is destroyed after it.
        TModuloDados modulo(tecnico);
        TQORConnection conexao(&modulo);
        conexao.SetFabricaConexao(fab.Fabrica());
        conexao.SetPastaCacheDicionario(cache.path());
        conexao.Open();
        ASSERT_TRUE(conexao.Connected());
        TFMPesquisa tela;
        // Filled by the script while the search results are still open, and compared after the
        // run, when the screen has already been closed.
        QStringList campos, lidos;
        QString sql;
        tela.SetExecucaoModal([&](QDialog& d) {
            d.show();
            Digita(tela, "Obra");
            EXPECT_EQ(tela.XTB()->RecordCount(), 1);
            TGridView* v = tela.TBGridPesq->Views(0);
            for (int i = 0; i < v->ColumnCount(); ++i)
                campos << v->Columns(i)->FieldName();
            // The fields are collected beside the columns because hiding a column would not be
            // enough: the value would still have been read, and a layout could show it.
            for (int i = 0; i < tela.XTB()->FieldCount(); ++i)
                lidos << tela.XTB()->Fields(i)->FieldName();
            sql = static_cast<TTB*>(tela.XTB())->DataSet()->CommandText();
            d.reject();
            return d.result();
        });
        TPedidoPesquisaGeral p = Pedido("TORCAMENTO");
        // Only the connection of the results table is replaced. The one in ConexaoPesquisa stays
        // the fixture's own, which has no data module, so the restriction must come from the
        // connection that reads the budgets.
        p.ConexaoXTB = &conexao;
        tela.Executa(p);
        EXPECT_EQ(campos, tecnico ? QStringList({"CODIGO", "DESCRICAO"})
                                  : QStringList({"CODIGO", "DESCRICAO", "VALOR", "MARGEM_LUCRO"}));
        // Not read at all: a layout that makes the columns again finds nothing to show.
        const QStringList todos{"COD_EMPRESA", "CODIGO", "DESCRICAO", "VALOR", "MARGEM_LUCRO"};
        // The company is read for both users since it belongs to the key. For the technical
        // estimator, VALOR and MARGEM_LUCRO are missing from the fields as well as from the grid.
        EXPECT_EQ(lidos, tecnico ? QStringList({"COD_EMPRESA", "CODIGO", "DESCRICAO"}) : todos);
        // The statement itself is the last proof: for the technical estimator the cost columns
        // must not even be named in what is sent to the database.
        EXPECT_EQ(sql.contains("VALOR"), !tecnico) << sql.toStdString();
        EXPECT_EQ(sql.contains("MARGEM_LUCRO"), !tecnico) << sql.toStdString();
    }
}

} // namespace

#include "FMPesquisaGuiTest.moc"

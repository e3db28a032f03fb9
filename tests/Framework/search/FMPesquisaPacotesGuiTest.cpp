// The general search screen over 30 products: its answer comes in packets of 10 as the
// result grid scrolls, and the grid keeps one line per row.
#include "tests/Framework/fixtures/ModuloDados.h"
#include "Framework/search/FMPesquisa.h"

#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/ui/grid/GridView.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "tests/support/EventLoop.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Checks that the search screen reads a result piecemeal instead of all at once. The statements
// built by Produtos create a product table, the dictionary rows describing its columns and thirty
// products; the suite turns them into one Firebird database, and each test opens its own
// connection to it. The test hands the screen a replacement for its modal run, and inside that
// call RolaAteOFim searches with an empty text and scrolls until the thirtieth row has arrived.
// The data set's row count is what shows how much has been read at each point.
std::vector<QString> Produtos()
{
    std::vector<QString> l = {
        "CREATE TABLE SPESQ (ARQUIVO VARCHAR(60), SEQ INTEGER, NOMEPESQUISA VARCHAR(60), INDICE VARCHAR(200), "
        "TITULO VARCHAR(100))",
        "CREATE TABLE TPRODUTO (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, NOME VARCHAR(60), "
        "CONSTRAINT PK_TPRODUTO PRIMARY KEY (COD_EMPRESA, CODIGO))",
        "INSERT INTO SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, COD_MODULO) VALUES ('TPRODUTO', "
        "'TPRODUTO', 1, 0, 1)",
        "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, "
        "PESQUISA_VISIVEL, VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TPRODUTO', 1, 'COD_EMPRESA', 'Empresa', "
        "'ftInteger', 0, 1, 0, 0, NULL, 0)",
        "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, "
        "PESQUISA_VISIVEL, VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TPRODUTO', 2, 'CODIGO', 'Código', "
        "'ftInteger', 0, 1, 1, 1, 1, 1)",
        "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, "
        "PESQUISA_VISIVEL, VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('TPRODUTO', 3, 'NOME', 'Descrição', "
        "'ftString', 60, 0, 1, 1, 2, 0)",
        "INSERT INTO SPESQ VALUES ('TPRODUTO', 1, 'TPRODUTO_P_NOME', 'COD_EMPRESA;NOME', 'Descrição')",
    };
    // The number is padded to two digits so that text order and code order agree: 'Produto 02'
    // sorts before 'Produto 10', and row 30 is 'Produto 30' either way.
    for (int i = 1; i <= 30; ++i)
        l.push_back(QStringLiteral("INSERT INTO TPRODUTO VALUES (1, %1, 'Produto %2')").arg(i).arg(i, 2, 10, QLatin1Char('0')));
    return l;
}

class TelaPacotes : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { banco = NovoBancoFirebird(Instrucoes(Produtos())); }
    static void TearDownTestSuite() { banco.reset(); }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing database is
        // reported here with its own error.
        ASSERT_TRUE(banco->IsValid()) << banco->Error().toStdString();
        XTabelasSistema.clear();
        XCodUsuario = 7;
        XSessaoSemEmpresa = false;
        ConectaFirebird(con, fab, *banco, cache.path());
        ASSERT_TRUE(con.Connected());
        // The database outlives a single test, so rows left in TINI by an earlier one are removed
        // before the screen opens.
        con.SqlConnection().Execute("delete from TINI");
    }
    void TearDown() override
    {
        XTabelasSistema.clear();
        XCodUsuario = 0;
    }

    static inline std::unique_ptr<FirebirdFixture> banco;
    QTemporaryDir cache;
    TFabricaFixa fab;
    TQORConnection con;
    TDialogosGravados dialogos;
};

} // namespace

namespace {

void RolaAteOFim(TFMPesquisa& tela)
{
    // "Starting with" an empty text matches every product, so the whole table is the answer.
    tela.RGOpcao->button(opIniciandoCom)->setChecked(true);
    tela.EPesquisa->clear();
    QTest::keyClick(tela.EPesquisa, Qt::Key_Return);
    TDataSet* xtb = tela.XTB();
    TGridView* grade = tela.TBGridPesq->Views(0);
    QTreeView* arvore = grade->TreeView();
    EXPECT_TRUE(arvore->uniformRowHeights()) << "one line per row, all alike";
    EXPECT_FALSE(grade->CellAutoHeight());
    const int primeiras = xtb->RowCount();
    EXPECT_GE(primeiras, 10);
    EXPECT_LT(primeiras, 30) << "only what the grid shows is read";
    // A tall view may already have asked for a second packet, so 10 and 20 are both accepted, but
    // not 13.
    EXPECT_EQ(primeiras % 10, 0);
    EXPECT_TRUE(xtb->CanFetchMore());
    EXPECT_EQ(xtb->FieldByName("NOME")->AsString(), "Produto 01");

    // Scrolling to the end reads on, whole packets (as many as the view then shows the
    // last of), in the search's order.
    for (int lidas = primeiras; lidas < 30;) {
        // The maximum grows with each packet, so it is read again on every pass.
        arvore->verticalScrollBar()->setValue(arvore->verticalScrollBar()->maximum());
        // Waits for growth beyond the last count, for instance from 10 to 20. If nothing arrives
        // in ten seconds the assertion leaves the function, so the loop cannot spin forever.
        ASSERT_TRUE(ProcessEventsUntil([&] { return xtb->RowCount() > lidas; }, 10000));
        EXPECT_EQ(xtb->RowCount() % 10, 0);
        lidas = xtb->RowCount();
    }
    // Row 29 counts from zero. The value is taken from the grid's model, not the data set, so the
    // last packet must have reached the view as well.
    EXPECT_EQ(grade->Model()->index(29, grade->ColumnByFieldName("NOME")->Index()).data().toString(), "Produto 30");
}

} // namespace

TEST_F(TelaPacotes, AnEmptySearchReadsAPacketAndScrollingReadsTheRest)
{
    TFMPesquisa tela;
    tela.SetExecucaoModal([&](QDialog& d) {
        // The height must stay too small for thirty rows; otherwise all of them would be read at
        // once and the check for fewer than 30 would fail.
        d.resize(700, 300);
        d.show();
        RolaAteOFim(tela);
        d.reject();
        return d.result();
    });
    TPedidoPesquisaGeral p;
    p.ConexaoPesquisa = &con;
    p.ConexaoXTB = &con;
    p.Xtabela = "TPRODUTO";
    p.XCodEmpresa = 1;
    tela.Executa(p);
    EXPECT_TRUE(dialogos->Messages().empty());
}

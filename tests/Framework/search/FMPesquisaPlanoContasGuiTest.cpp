// The chart-of-accounts tree on Firebird embedded: opened by the search component, the
// active filter, the jump fields, the confirm rule and the general search nested in it.
#include "Framework/search/FMPesquisa.h"
#include "Framework/search/FMPesquisaPlanoContas.h"
#include "Framework/search/Pesquisa.h"

#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/ui/grid/GridView.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "tests/support/Telas.h"
#include "tests/Framework/search/TabelaTeste.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Company 1: nine groups, five sub-groups in each, six accounts in each sub-group (the
// sixth inactive, the fifth with no flag); odd groups are receivable. Company 2: two rows.
std::vector<QString> Contas()
{
    // The INSERT further down names no columns, so its values must follow this order exactly; a
    // column added or moved here needs the same change there.
    std::vector<QString> r = TabelaTeste("TTP_MOVI", {{"COD_EMPRESA", "ftInteger", 0, true},
                                                       {"CODIGO", "ftInteger", 0, true},
                                                       {"CODIGO_PAI", "ftInteger", 0, false},
                                                       {"NUMERO_CONTA", "ftString", 30, false},
                                                       {"NOME", "ftString", 60, false},
                                                       {"LANCAVEL", "ftSmallint", 0, false},
                                                       {"INATIVO", "ftSmallint", 0, false},
                                                       {"TIPO", "ftString", 1, false},
                                                       {"TIPO_CONTA", "ftSmallint", 0, false},
                                                       {"CODIGO_INTEGRACAO", "ftString", 20, false}});
    r.push_back("CREATE TABLE SPESQ (ARQUIVO VARCHAR(60), SEQ INTEGER, NOMEPESQUISA VARCHAR(60), INDICE VARCHAR(200), "
                "TITULO VARCHAR(100))");
    r.push_back("INSERT INTO SPESQ VALUES ('TTP_MOVI', 1, 'TTP_MOVI_P_NOME', 'COD_EMPRESA;NOME', 'Nome')");
    // The parent and the inactive flag come as text so that NULL can be written without quotes.
    // The code fills both places marked %2: 4203 becomes the key 4203 and the integration code
    // 'CI4203'.
    auto conta = [&r](int empresa, int codigo, QString pai, const QString& numero, const QString& nome, int lancavel,
                      const QString& inativo, char tipo, int tipoConta) {
        r.push_back(QStringLiteral("INSERT INTO TTP_MOVI VALUES (%1, %2, %3, '%4', '%5', %6, %7, '%8', %9, 'CI%2')")
                        .arg(empresa)
                        .arg(codigo)
                        .arg(pai, numero, nome)
                        .arg(lancavel)
                        .arg(inativo)
                        .arg(QChar(tipo))
                        .arg(tipoConta));
    };
    for (int g = 1; g <= 9; ++g) {
        const char tipo = g % 2 ? 'E' : 'S';
        const QString ng = QString::number(g);
        conta(1, g * 1000, "NULL", ng, "GRUPO " + ng, 0, "0", tipo, 0);
        for (int s = 1; s <= 5; ++s) {
            const QString ns = ng + ".0" + QString::number(s);
            conta(1, g * 1000 + s * 100, QString::number(g * 1000), ns, "SUBGRUPO " + ns, 0, "0", tipo, 0);
            for (int l = 1; l <= 6; ++l) {
                const QString nl = ns + ".0" + QString::number(l);
                // A few mixed-case, accented names, as users type them.
                const QString nome = nl == "9.05.01"   ? QString::fromUtf8("Material de Consumo")
                                     : nl == "9.05.02" ? QString::fromUtf8("Manutenção Predial")
                                     : nl == "9.05.03" ? QString::fromUtf8("Elétrica e Água")
                                                       : "CONTA " + nl;
                // Codes are built from the three levels: group 4, sub-group 2, account 3 gives
                // 4203 under parent 4200, numbered 4.02.03. The tests rely on this to tell a row's
                // key from its name.
                conta(1, g * 1000 + s * 100 + l, QString::number(g * 1000 + s * 100), nl, nome, 1,
                      l == 6 ? "1" : l == 5 ? "NULL" : "0", tipo, l % 8);
            }
        }
    }
    // The second company reuses code 1000 and number 1 and is receivable too, so a read that
    // forgot the company would show up as extra rows.
    conta(2, 1000, "NULL", "1", "GRUPO DA FILIAL", 0, "0", 'E', 0);
    conta(2, 1001, "1000", "1.01", "CONTA DA FILIAL", 1, "0", 'E', 1);
    return r;
}

// 9 groups + 45 sub-groups + 270 accounts make 324; one inactive account in each of the 45
// sub-groups makes 45. Both must change together with the loops in Contas.
constexpr int kEmpresa1 = 324, kInativas = 45;

// Gives each test a fresh connection to a database shared by its suite. Tests run the search
// component through Pesquisa, which hands them the tree screen while it is open, and then check
// the returned key, the table and the tree. The database is meant to be read only by these tests,
// as it is not rebuilt between them.
class PlanoContas : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { banco = NovoBancoFirebird(Instrucoes(Contas())); }
    static void TearDownTestSuite() { banco.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(banco->IsValid()) << banco->Error().toStdString();
        // This table list and the user code are globals, so they are reset before connecting and
        // again in TearDown; otherwise one test's state would reach the next.
        XTabelasSistema.clear();
        XCodUsuario = 7;
        ConectaFirebird(con, fab, *banco, cache.path());
        ASSERT_TRUE(con.Connected());
        empresa.SetName("TBEmpresa");
        empresa.SetConnection(&con);
        empresa.SetTableName("TEMPRESA");
        // Leaves company 1 as the current row, which the component receives as its company table.
        empresa.SetFilter("CODIGO = 1");
        empresa.SetFiltered(true);
        empresa.Open();
    }
    void TearDown() override
    {
        XTabelasSistema.clear();
        XCodUsuario = 0;
    }

    // Runs the component for a kind; Roteiro drives the screen while it is shown.
    QString Pesquisa(TTTelaPesquisa tipo, const std::function<void(TFMPesquisaPlanoContas&)>& roteiro,
                     const QString& whereAdicional = QString())
    {
        TPesquisaQOR p;
        p.SetProp_Connection(&con);
        p.SetProp_TBEmpresa(&empresa);
        p.SetTipoTelaPesquisa(tipo);
        p.SetProp_WhereAdicional(whereAdicional);
        // The component asks this factory for its screen, which is the only point where the test
        // can reach it before it runs. The screen is the real one; just its modal run is replaced.
        p.SetFabricaTela([&](TTTelaPesquisa t, TComponent* dono) {
            std::unique_ptr<ITelaPesquisa> tela = CriaTelaPesquisa(t, dono);
            auto* plano = dynamic_cast<TFMPesquisaPlanoContas*>(tela.get());
            EXPECT_NE(plano, nullptr);
            if (plano)
                plano->ExecucaoModal = [plano, &roteiro](QDialog& d) {
                    d.show();
                    roteiro(*plano);
                    // A script that leaves the screen open counts as cancelling it, so Pesquisa
                    // then returns an empty key. A script that confirmed has already closed it,
                    // and its result is kept.
                    if (d.isVisible())
                        d.reject();
                    return d.result();
                };
            return tela;
        });
        // The factory and the script are captured by reference, which holds because the whole
        // search runs inside this call.
        return p.Executa();
    }

    // Reads the table's current row, while NoAtual reads the tree's; comparing the two shows
    // whether they moved together.
    static QString Atual(TFMPesquisaPlanoContas& t, const char* campo = "NUMERO_CONTA")
    {
        return t.Tabela->FieldByName(campo)->AsString();
    }
    // The account of the tree's current node.
    static QString NoAtual(TFMPesquisaPlanoContas& t)
    {
        const QModelIndex i = t.dxDBTreeView1->currentIndex();
        return i.isValid() ? i.data(Qt::DisplayRole).toString() : QString();
    }
    // Searches all levels, since accounts lie two below the groups, and wants the whole name with
    // the same case. An unknown name gives an invalid index, so a misspelt one selects nothing.
    static QModelIndex No(TFMPesquisaPlanoContas& t, const QString& nome)
    {
        const QModelIndexList l =
            t.Arvore->match(t.Arvore->index(0, 0), Qt::DisplayRole, nome, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return l.isEmpty() ? QModelIndex() : l.first();
    }

    // Members are destroyed in reverse order: the company table goes before its connection, and
    // the connection before the factory and the cache directory. Keep this order when adding
    // fields.
    QTemporaryDir cache;
    TFabricaFixa fab;
    TQORConnection con;
    TTB empresa;
    TDialogosGravados dialogos;
    // Static, so the derived fixture uses the same pointer; its suite builds a database of its own
    // through the inherited suite functions after the earlier one was dropped.
    static inline std::unique_ptr<FirebirdFixture> banco;
};

TEST_F(PlanoContas, TheTreeFollowsTheParentColumnAndMovesTheTable)
{
    Pesquisa(tpPlanoContasTodos, [](TFMPesquisaPlanoContas& t) {
        EXPECT_EQ(t.windowTitle(), "Plano de Contas - Geral");
        EXPECT_EQ(t.Tabela->RecordCount(), kEmpresa1 - kInativas);
        // Only the groups have no parent, so nine rows stand at the top level.
        ASSERT_EQ(t.Arvore->rowCount(), 9);
        const QModelIndex grupo = No(t, "GRUPO 4");
        ASSERT_TRUE(grupo.isValid());
        EXPECT_EQ(t.Arvore->rowCount(grupo), 5);
        const QModelIndex sub = No(t, "SUBGRUPO 4.02");
        EXPECT_EQ(sub.parent(), grupo);
        EXPECT_EQ(t.Arvore->rowCount(sub), 5); // the inactive sixth is not shown
        EXPECT_EQ(t.Arvore->index(0, 0, sub).data().toString(), "CONTA 4.02.01");
        // Choosing a node moves the table and shows the account below.
        t.dxDBTreeView1->setCurrentIndex(No(t, "CONTA 4.02.03"));
        EXPECT_EQ(Atual(t), "4.02.03");
        EXPECT_EQ(t.DBNumeroConta->text(), "4.02.03");
        EXPECT_EQ(t.DBCodIntegracao->text(), "CI4203");
        // The account's type is its position within the sub-group, so the third account carries
        // type 3, which the combo shows by this text.
        EXPECT_EQ(t.DBTipoConta->currentText(), "Despesa Variavel");
    });
}

// Options 0, 1 and 2 show active, inactive and all accounts. Each group holds 1 + 5 + 30 = 36
// rows, 31 of them active, so the five receivable groups give 180 in all or 155 active, and the
// four payable ones 20 inactive.
TEST_F(PlanoContas, ActiveFilterAndKinds)
{
    struct Caso
    {
        TTTelaPesquisa tipo;
        int opcao;
        int contas;
    };
    const Caso casos[] = {
        {tpPlanoContasTodos, 0, kEmpresa1 - kInativas}, // no flag counts as active
        {tpPlanoContasTodos, 1, kInativas},
        {tpPlanoContasTodos, 2, kEmpresa1},
        {tpPlanoContasReceber, 2, 5 * 36},
        {tpPlanoContasReceber, 0, 5 * 31},
        {tpPlanoContasPagar, 1, 4 * 5},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.tipo << " " << c.opcao);
        Pesquisa(c.tipo, [&](TFMPesquisaPlanoContas& t) {
            t.GrupoAtivos->button(c.opcao)->click();
            EXPECT_EQ(t.Tabela->RecordCount(), c.contas);
            int linhas = 0;
            // Counts the nodes at every level; a std::function is needed because the lambda calls
            // itself.
            const std::function<void(const QModelIndex&)> conta = [&](const QModelIndex& pai) {
                for (int i = 0; i < t.Arvore->rowCount(pai); ++i) {
                    ++linhas;
                    conta(t.Arvore->index(i, 0, pai));
                }
            };
            conta(QModelIndex());
            // With only inactive accounts, their sub-groups and groups are filtered out, yet all
            // 45 must still appear in the tree: a row whose parent is absent may not be lost.
            EXPECT_EQ(linhas, c.contas);
            for (int i = 0; i < t.Tabela->RowCount(); ++i)
                EXPECT_EQ(t.Tabela->RowValue(i, t.Tabela->FieldByName("COD_EMPRESA")).AsInteger(), 1);
        });
    }
}

TEST_F(PlanoContas, TheStatementTheTreeIsReadWith)
{
    Pesquisa(
        tpPlanoContasReceber,
        [](TFMPesquisaPlanoContas& t) {
            // The conditions come in a fixed order: kind, company as a parameter, the caller's
            // restriction, then the active filter. The doubled spaces belong to the text, as the
            // active condition brings its own on both sides.
            EXPECT_EQ(t.Tabela->DataSet()->CommandText().toStdString(),
                      "Select * from TTP_MOVI where TIPO = 'E' and (COD_EMPRESA = :COD_EMPRESA) and NUMERO_CONTA like "
                      "'1%' and  ((INATIVO is NULL) or (INATIVO = 0))  order by COD_EMPRESA,NUMERO_CONTA");
            // Group 1 alone: one group, five sub-groups and 25 active accounts.
            EXPECT_EQ(t.Tabela->RecordCount(), 31);
        },
        "NUMERO_CONTA like '1%'");
    // The inactive choice tests the flag alone, without the NULL case that counts as active;
    // showing all adds no condition.
    EXPECT_EQ(CondicaoAtivosPlanoContas(1), " (INATIVO = 1) ");
    EXPECT_EQ(CondicaoAtivosPlanoContas(2), "");
}

TEST_F(PlanoContas, JumpFieldsGoToTheFirstMatch)
{
    struct Caso
    {
        const char* campo;
        const char* texto;
        const char* conta; // the current account afterwards
    };
    const Caso casos[] = {
        {"edNumeroConta", "1.0", "1.01"},
        {"edNumeroConta", "5.03.0", "5.03.01"},
        {"edNumeroConta", "7.04.04", "7.04.04"},
        {"edNomeConta", "conta 2.03", "2.03.01"}, // typed in lower case, matched in upper
        // Mixed-case names: each letter typed keeps the match, accents or none.
        {"edNomeConta", "manutencao pre", "9.05.02"},
        {"edNomeConta", "MANUTENÇÃO", "9.05.02"},
        {"edNomeConta", "eletrica e agua", "9.05.03"},
        {"edNomeConta", "mat", "9.05.01"},
        {"edCodIntegracao", "CI820", "8.02"},
        {"edNumeroConta", "X", "3.01"}, // no match: where it was
    };
    Pesquisa(tpPlanoContasTodos, [&](TFMPesquisaPlanoContas& t) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.texto);
            t.dxDBTreeView1->setCurrentIndex(No(t, "SUBGRUPO 3.01"));
            auto* e = t.findChild<QLineEdit*>(c.campo);
            ASSERT_NE(e, nullptr);
            e->clear();
            // Clearing the field changes its text and may move the position, so the starting node
            // is chosen again. The case without a match depends on it: typing "X" has to leave
            // 3.01 current.
            t.dxDBTreeView1->setCurrentIndex(No(t, "SUBGRUPO 3.01"));
            // Letters go in one by one, so each prefix runs its own jump: "5.03.0" passes through
            // group 5 and 5.03 before it settles on 5.03.01.
            QTest::keyClicks(e, c.texto);
            EXPECT_EQ(Atual(t), c.conta);
            EXPECT_EQ(NoAtual(t), Atual(t, "NOME"));
            // Moving the tree's node may not pull the focus out of the field. With no focus widget
            // at all, as when the window is not active, there is nothing to check.
            EXPECT_TRUE(e->hasFocus() || !QApplication::focusWidget());
            // The cursor has to stay at the end, or the next letter would land inside the text
            // already typed.
            EXPECT_EQ(e->cursorPosition(), e->text().size());
        }
    });
}

// The payable kind takes only accounts, while the general kind takes groups too. The key is
// company and code, so account 2.01.02 comes back as "1;2102".
TEST_F(PlanoContas, GroupsMayBeChosenOnlyWhereAnyAccountMay)
{
    struct Caso
    {
        TTTelaPesquisa tipo;
        const char* conta;
        QString chave; // empty: refused
    };
    const Caso casos[] = {
        {tpPlanoContasPagar, "CONTA 2.01.02", "1;2102"},
        {tpPlanoContasPagar, "SUBGRUPO 2.01", ""},
        {tpPlanoContasTodos, "GRUPO 2", "1;2000"},
        {tpPlanoContasTodos, "CONTA 3.05.01", "1;3501"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.conta);
        dialogos->Clear();
        const QString chave = Pesquisa(c.tipo, [&](TFMPesquisaPlanoContas& t) {
            t.dxDBTreeView1->setFocus();
            t.dxDBTreeView1->setCurrentIndex(No(t, c.conta));
            QTest::keyClick(t.dxDBTreeView1, Qt::Key_Return);
            EXPECT_EQ(t.isVisible(), c.chave.isEmpty());
            if (t.isVisible()) {
                // A double click on the tree is the same confirm.
                const QRect r = t.dxDBTreeView1->visualRect(t.dxDBTreeView1->currentIndex());
                QTest::mouseDClick(t.dxDBTreeView1->viewport(), Qt::LeftButton, {}, r.center());
                EXPECT_TRUE(t.isVisible());
            }
        });
        EXPECT_EQ(chave, c.chave);
        if (c.chave.isEmpty()) {
            // One message for Return and one for the double click, each refused while the screen
            // stays open.
            ASSERT_EQ(dialogos->Messages().size(), 2u);
            EXPECT_EQ(dialogos->Messages().back().text, QString::fromUtf8("Não é permitido selecionar grupos de contas"));
        } else {
            EXPECT_TRUE(dialogos->Messages().empty());
        }
    }
    // Cancel gives nothing.
    EXPECT_EQ(Pesquisa(tpPlanoContasTodos, [](TFMPesquisaPlanoContas& t) { t.BtnCancelar->click(); }), "");
}

// The general search opened from the tree, driven by its own script.
class PlanoContasPesquisaPadrao : public PlanoContas
{
protected:
    void SetUp() override
    {
        PlanoContas::SetUp();
        // The registered screens are global; the copy is taken before they are replaced, and
        // TearDown puts it back for later tests.
        antes = TelasPesquisa();
        RegistraTelasPesquisa([this](QDialog& d) {
            d.show();
            // This run serves the screens created through the registration. The tree's own run is
            // replaced again by Pesquisa, so in these tests it is the nested general search that
            // arrives here.
            if (auto* g = dynamic_cast<TFMPesquisa*>(&d))
                geral(*g);
            if (d.isVisible())
                d.reject();
            return d.result();
        });
    }
    void TearDown() override
    {
        TelasPesquisa() = antes;
        PlanoContas::TearDown();
    }
    TTelasPesquisa antes;
    // Must be set before the tree's search button is clicked, since calling an empty std::function
    // throws.
    std::function<void(TFMPesquisa&)> geral;
};

TEST_F(PlanoContasPesquisaPadrao, ARowChosenThereIsConfirmedHere)
{
    geral = [](TFMPesquisa& g) {
        g.EPesquisa->clear();
        QTest::keyClicks(g.EPesquisa, "CONTA 6.04.0");
        QTest::keyClick(g.EPesquisa, Qt::Key_Return);
        // Sub-group 6.04 has six accounts, but the inactive one is left out of the general search
        // as well.
        EXPECT_EQ(g.XTB()->RecordCount(), 5);
        // Down moves from the first row found to the second, which is why 6402 is expected and not
        // 6401.
        QTest::keyClick(g.EPesquisa, Qt::Key_Down);
        QTest::keyClick(g.TBGridPesq->Views(0)->TreeView(), Qt::Key_Return);
    };
    // The script does nothing after the click, so the key can only come from the row chosen in the
    // nested search, which confirms the tree too.
    const QString chave = Pesquisa(tpPlanoContasPagar, [](TFMPesquisaPlanoContas& t) { t.BtnPesqPadrao->click(); });
    EXPECT_EQ(chave, "1;6402");
}

TEST_F(PlanoContasPesquisaPadrao, CancellingThereKeepsTheRestrictionsHere)
{
    geral = [](TFMPesquisa& g) {
        // Only the accounts the tree may show are offered: group 4 is payable, but outside
        // the caller's restriction.
        g.EPesquisa->clear();
        QTest::keyClicks(g.EPesquisa, "CONTA 4.0");
        QTest::keyClick(g.EPesquisa, Qt::Key_Return);
        EXPECT_EQ(g.XTB()->RecordCount(), 0);
        g.BtnCancelar->click();
    };
    Pesquisa(
        tpPlanoContasPagar,
        [](TFMPesquisaPlanoContas& t) {
            // Group 2 with its five sub-groups and 25 active accounts; the same count after
            // cancelling shows that the nested search left the table as it was.
            EXPECT_EQ(t.Tabela->RecordCount(), 31);
            t.BtnPesqPadrao->click();
            EXPECT_TRUE(t.isVisible());
            // The caller's restriction and the active filter still hold.
            EXPECT_EQ(t.Tabela->RecordCount(), 31);
            EXPECT_EQ(t.Tabela->Filter(), "TIPO = 'S'");
            EXPECT_TRUE(t.Tabela->Filtered());
            // One top-level node, group 2, so the tree was not refilled with the other payable
            // groups.
            EXPECT_EQ(t.Arvore->rowCount(), 1);
        },
        "NUMERO_CONTA like '2%'");
}

TEST_F(PlanoContas, TheScreenAsShown)
{
    Pesquisa(tpPlanoContasPagar, [](TFMPesquisaPlanoContas& t) {
        t.dxDBTreeView1->expandAll();
        QTest::keyClicks(t.edNumeroConta, "4.02.03");
        // Lets pending layout and paint events run before the picture is taken.
        QApplication::processEvents();
        const QImage imagem = SalvaTela(t, QStringLiteral("pesquisa-plano-contas"));
        // More than one colour in the region means something is drawn over the background; the
        // text itself is not compared.
        EXPECT_GT(CoresNaRegiao(imagem, RegiaoNaTela(imagem, t, *t.edNumeroConta)), 1); // the typed number
        // The expanded tree draws its accounts row by row, children included.
        QTreeView* arvore = t.dxDBTreeView1;
        QWidget* area = arvore->viewport();
        int linhas = 0;
        // Starts at the topmost row in view, wherever the jump scrolled to, and follows the
        // expanded rows downwards, six at most.
        for (QModelIndex i = arvore->indexAt(QPoint(1, 1)); i.isValid() && linhas < 6; i = arvore->indexBelow(i)) {
            const QRect r = arvore->visualRect(i);
            // A row reaching past the lower edge is only partly painted, so the check stops there.
            if (r.bottom() > area->height())
                break;
            EXPECT_GT(CoresNaRegiao(imagem, RegiaoNaTela(imagem, t, *area, QRect(0, r.top(), area->width(), r.height())), 1),
                      1)
                << i.data().toString().toStdString();
            ++linhas;
        }
        // Guards against a loop that ended at once and so proved nothing, for instance with an
        // empty tree.
        EXPECT_GE(linhas, 3);
    });
}

} // namespace

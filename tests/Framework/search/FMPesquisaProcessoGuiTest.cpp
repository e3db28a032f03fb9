// The production-process screen on Firebird embedded: the process filter, the service
// orders that follow the step, the key that comes back, and the screen-size rule.
#include "Framework/search/FMPesquisaPlanoContas.h"
#include "Framework/search/FMPesquisaProcesso.h"
#include "Framework/search/Pesquisa.h"

#include "Framework/controls/classic/TBGrid.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/GridDataModel.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "tests/support/Telas.h"
#include "tests/Framework/search/TabelaTeste.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// A step's code is one of these names plus the last digit of its order number, so step 3 of order
// 13 is "SOLDA3". The position in the array gives SEQ, which starts at 1. Renaming or reordering
// them changes the keys and counts that the tests expect.
const char* const kEtapas[] = {"CORTE", "DOBRA", "SOLDA", "PINTURA", "MONTAGEM"};

// Company 1: sixty service orders of five steps each, and one step whose code has a
// quote; company 2: one order.
std::vector<QString> Processos()
{
    // The inserts below name no columns, so their values land by position and this order must not
    // change. The four columns flagged true are also the parts of the key that the screen returns,
    // in this order.
    std::vector<QString> r = TabelaTeste("TPRO_PRO", {{"COD_EMPRESA", "ftInteger", 0, true},
                                                       {"COD_OS", "ftInteger", 0, true},
                                                       {"COD_OS_AUX", "ftInteger", 0, true},
                                                       {"SEQ", "ftInteger", 0, true},
                                                       {"AUT_", "ftInteger", 0, false},
                                                       {"CODIGO", "ftString", 20, false},
                                                       {"COD_OS_COMPLETO", "ftString", 20, false},
                                                       {"HR_ESTIMADAS", "ftFloat", 0, false},
                                                       {"HS_REALIZADAS", "ftFloat", 0, false},
                                                       {"FINALIZADO", "ftSmallint", 0, false}});
    const std::vector<QString> os = TabelaTeste("TOS", {{"COD_EMPRESA", "ftInteger", 0, true},
                                                        {"CODIGO", "ftInteger", 0, true},
                                                        {"N_OS", "ftString", 20, false},
                                                        {"TITULO", "ftString", 60, false},
                                                        {"SOLICITANTE", "ftString", 40, false},
                                                        {"N_PEDIDO", "ftString", 20, false},
                                                        {"CLIENTE", "ftString", 40, false},
                                                        {"APROVADO", "ftSmallint", 0, false},
                                                        {"CONCLUIDO", "ftSmallint", 0, false},
                                                        {"DT_ENTRADA", "ftDate", 0, false},
                                                        {"DT_APROVACAO", "ftDate", 0, false},
                                                        {"DT_PREVISTA", "ftDate", 0, false},
                                                        {"DT_CONCLUSAO", "ftDate", 0, false}});
    // Both tables' statements must come before the first insert, because the list is built in the
    // order in which it has to run.
    r.insert(r.end(), os.begin(), os.end());
    int aut = 0;
    // Each arg call fills the lowest marker still left, so the calls must stay in the order of %1
    // to %8, and a code may not hold a marker of its own. Quotes are doubled for the SQL literal:
    // "A'B1" is written as 'A''B1'. Step 3 gets 4.5 estimated hours, 3 done hours and FINALIZADO
    // 1, so odd steps are finished and even ones are not.
    auto etapa = [&](int empresa, int ordem, int seq, const QString& codigo) {
        r.push_back(QStringLiteral("INSERT INTO TPRO_PRO VALUES (%1, %2, 0, %3, %4, '%5', '%2/0', %6, %7, %8)")
                        .arg(empresa)
                        .arg(ordem)
                        .arg(seq)
                        .arg(++aut)
                        .arg(QString(codigo).replace("'", "''"))
                        .arg(seq * 1.5)
                        .arg(seq)
                        .arg(seq % 2));
    };
    // The order number is repeated in the texts, which lets a test recognise the row: order 13 has
    // N_OS 'OS-13' and, as 13 % 7 is 6, 'Cliente 6'.
    auto ordem = [&](int empresa, int codigo) {
        r.push_back(QStringLiteral("INSERT INTO TOS VALUES (%1, %2, 'OS-%2', 'Serviço %2', 'Contato %2', 'PED-%2', "
                                   "'Cliente %3', 1, 0, '2024-03-05', '2024-03-06', '2024-04-01', NULL)")
                        .arg(empresa)
                        .arg(codigo)
                        .arg(codigo % 7));
    };
    // Sixty orders of five steps make 300 rows. With only ten different last digits, each code is
    // shared by six orders: SOLDA3 belongs to 3, 13, 23, 33, 43 and 53.
    for (int o = 1; o <= 60; ++o) {
        ordem(1, o);
        for (int s = 1; s <= 5; ++s)
            etapa(1, o, s, QString::fromUtf8(kEtapas[s - 1]) + QString::number(o % 10));
    }
    // This step brings company 1 to 301 rows, the total expected for an empty filter.
    ordem(1, 61);
    etapa(1, 61, 1, "A'B1");
    // Order 1 and code CORTE1 exist in company 1 too. If the company condition were lost, CORTE1
    // would find seven rows instead of six.
    ordem(2, 1);
    etapa(2, 1, 1, "CORTE1");
    return r;
}

// The screen on a monitor of the test's choosing, known before the creation steps run.
class TProcessoNoMonitor : public TFMPesquisaPRO_PRO
{
public:
    // The size is captured by value, since the parameter is gone by the time the screen asks for
    // it.
    explicit TProcessoNoMonitor(QSize monitor) { TamanhoMonitor = [monitor] { return monitor; }; }
};

// The database is built once and shared by the whole suite, while connection, cache folder and
// company table are new for each test. A test that wrote to the database would change what the
// later ones find.
class ProcessoProdutivo : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { banco = NovoBancoFirebird(Instrucoes(Processos())); }
    static void TearDownTestSuite() { banco.reset(); }

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running on a database that was not
        // created.
        ASSERT_TRUE(banco->IsValid()) << banco->Error().toStdString();
        // This list outlives the fixture, so it is emptied before and after each test to keep one
        // test's tables from reaching the next.
        XTabelasSistema.clear();
        ConectaFirebird(con, fab, *banco, cache.path());
        ASSERT_TRUE(con.Connected());
        empresa.SetName("TBEmpresa");
        empresa.SetConnection(&con);
        empresa.SetTableName("TEMPRESA");
        // The filter is set before Open, so the table opens on company 1, whose rows the expected
        // counts are based on.
        empresa.SetFilter("CODIGO = 1");
        empresa.SetFiltered(true);
        empresa.Open();
    }
    void TearDown() override { XTabelasSistema.clear(); }

    // Runs the component; Roteiro drives the screen while it is shown on a monitor of that size.
    QString Pesquisa(const std::function<void(TFMPesquisaPRO_PRO&)>& roteiro, QSize monitor = QSize(1280, 1024))
    {
        // The key is whatever Executa returns after the factory's screen has closed. The script is
        // captured by reference, which holds because it is called only while Executa is running.
        TPesquisaQOR p;
        p.SetProp_Connection(&con);
        p.SetProp_TBEmpresa(&empresa);
        p.SetTipoTelaPesquisa(tpProcessoProdutivo);
        p.SetFabricaTela([&](TTTelaPesquisa t, TComponent*) {
            EXPECT_EQ(t, tpProcessoProdutivo);
            auto* pro = TTTela::Criar<TProcessoNoMonitor>(monitor);
            // This stands in for the blocking dialog loop: show, run the script, hand back the
            // result. The raw pointer stays valid because the callback is stored in the very
            // screen it points to, whose ownership passes to the component on return.
            pro->ExecucaoModal = [pro, &roteiro](QDialog& d) {
                d.show();
                QApplication::setActiveWindow(&d);
                roteiro(*pro);
                // A script may end with the screen still open; it then counts as cancelled. A
                // screen already closed by a button keeps its own result.
                if (d.isVisible())
                    d.reject();
                return d.result();
            };
            return std::unique_ptr<ITelaPesquisa>(pro);
        });
        return p.Executa();
    }

    static void Filtra(TFMPesquisaPRO_PRO& t, const QString& texto)
    {
        // Clearing first keeps the previous case's text out of the new one. Real key events are
        // sent so that the box's own input handling takes part, such as turning "solda3" into
        // "SOLDA3"; Return then applies the filter.
        t.EProcesso->clear();
        QTest::keyClicks(t.EProcesso, texto);
        QTest::keyClick(t.EProcesso, Qt::Key_Return);
    }
    static QStringList Codigos(TFMPesquisaPRO_PRO& t)
    {
        // Gives the distinct codes in the order of their first row, so six rows of SOLDA3 come
        // back as a single entry.
        QStringList r;
        for (int i = 0; i < t.Tabela->RowCount(); ++i)
            r.append(t.Tabela->RowValue(i, t.Tabela->FieldByName("CODIGO")).AsString());
        r.removeDuplicates();
        return r;
    }

    QTemporaryDir cache;
    TFabricaFixa fab;
    TQORConnection con;
    // Declared after the connection it points to, so it is destroyed first.
    TTB empresa;
    TDialogosGravados dialogos;
    static inline std::unique_ptr<FirebirdFixture> banco;
};

// An empty text gives no condition at all, which lists every step. Otherwise each typed quote is
// doubled, so a text that begins with a quote shows three in a row: the one opening the literal
// and the doubled pair.
TEST(ProcessoProdutivoFiltro, TheTypedCodeIsAQuotedPrefix)
{
    EXPECT_EQ(FiltroProcesso(""), "");
    EXPECT_EQ(FiltroProcesso("SOLDA"), " codigo like 'SOLDA%'");
    EXPECT_EQ(FiltroProcesso("A'B"), " codigo like 'A''B%'");
    EXPECT_EQ(FiltroProcesso("'); delete from TOS; --"), " codigo like '''); delete from TOS; --%'");
}

TEST(ProcessoProdutivoFabrica, TheFactoryGivesTheTwoScreens)
{
    TDialogosGravados dialogos; // the offscreen monitor is too small for the process screen
    // The returned owner is a temporary, so the screen is destroyed at the end of the statement
    // and the cast pointer is only compared with null.
    EXPECT_NE(dynamic_cast<TFMPesquisaPRO_PRO*>(CriaTelaPesquisa(tpProcessoProdutivo, nullptr).get()), nullptr);
    for (TTTelaPesquisa t : {tpPlanoContasPagar, tpPlanoContasReceber, tpPlanoContasTodos})
        EXPECT_NE(dynamic_cast<TFMPesquisaPlanoContas*>(CriaTelaPesquisa(t, nullptr).get()), nullptr);
}

TEST_F(ProcessoProdutivo, FilterChooseAndTheKeyComesBack)
{
    const QString chave = Pesquisa([](TFMPesquisaPRO_PRO& t) {
        EXPECT_EQ(t.windowTitle(), "Pesquisa por Processo Produtivo");
        EXPECT_TRUE(t.x1024);
        EXPECT_TRUE(t.isVisible());
        Filtra(t, "solda3");
        EXPECT_EQ(t.EProcesso->text(), "SOLDA3");
        // The two spaces after "where" come from the leading space of FiltroProcesso. Sorting by
        // the key columns fixes the row order, which the step to the second row below depends on.
        EXPECT_EQ(t.Tabela->DataSet()->CommandText().toStdString(),
                  "Select * from TPRO_PRO where  codigo like 'SOLDA3%' and (COD_EMPRESA = :COD_EMPRESA) order by "
                  "COD_EMPRESA,COD_OS,COD_OS_AUX,SEQ");
        EXPECT_EQ(Codigos(t), QStringList{"SOLDA3"});
        EXPECT_EQ(t.Tabela->RecordCount(), 6); // orders 3, 13, ... 53
        // Moves from order 3 to order 13, so a key taken from the first row would not pass.
        t.Tabela->Next();
        // The service order follows the step.
        EXPECT_EQ(t.TBOS->RecordCount(), 1);
        EXPECT_EQ(t.TBOS->FieldByName("N_OS")->AsString(), "OS-13");
        EXPECT_EQ(t.TBGrid1->ColumnByFieldName("FINALIZADO")->Kind(), gkCheck);
        for (TTBGrid* g : {t.TBGrid1, t.TBGrid2})
            EXPECT_FALSE(g->Model()->Editing());
        t.BtnOK->click();
        EXPECT_FALSE(t.isVisible());
    });
    // Company 1, order 13, COD_OS_AUX 0 and SEQ 3, as SOLDA is the third step.
    EXPECT_EQ(chave, "1;13;0;3");
}

TEST_F(ProcessoProdutivo, ProcessTexts)
{
    struct Caso
    {
        const char* texto;
        int etapas;
        QStringList codigos; // empty: not checked
    };
    // PINTURA has one step in each of the sixty orders; CORTE1 is found in orders 1, 11, 21, 31,
    // 41 and 51. Order 61 adds nothing to either, having only the quoted step.
    const Caso casos[] = {
        {"", 301, {}}, // every step of the company, none of company 2
        {"A'B", 1, {"A'B1"}}, // the quote is part of the text
        {"PINTURA", 60, {}},
        {"CORTE1", 6, {"CORTE1"}},
        {"NADA", 0, {}},
    };
    // All cases run on one open screen, so each also shows that a new filter replaces the one
    // before, even after a search with no rows.
    Pesquisa([&](TFMPesquisaPRO_PRO& t) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.texto);
            Filtra(t, QString::fromUtf8(c.texto));
            EXPECT_EQ(t.Tabela->RecordCount(), c.etapas);
            if (!c.codigos.isEmpty()) {
                EXPECT_EQ(Codigos(t), c.codigos);
            }
            for (int i = 0; i < t.Tabela->RowCount(); ++i)
                EXPECT_EQ(t.Tabela->RowValue(i, t.Tabela->FieldByName("COD_EMPRESA")).AsInteger(), 1);
        }
        for (const auto& m : dialogos->Messages())
            ADD_FAILURE() << m.text.toStdString();
        t.BtnCancelar->click();
    });
}

TEST_F(ProcessoProdutivo, CancelGivesNothing)
{
    // Rows are found before the cancel, so the empty key is due to the button and not to an empty
    // list.
    EXPECT_EQ(Pesquisa([](TFMPesquisaPRO_PRO& t) {
                  Filtra(t, "CORTE");
                  t.BtnCancelar->click();
              }),
              "");
}

TEST_F(ProcessoProdutivo, ASmallMonitorClosesTheScreen)
{
    struct Caso
    {
        QSize monitor;
        bool aberta;
    };
    // The second size is exactly the minimum, which must still be accepted.
    for (const Caso& c : {Caso{QSize(800, 600), false}, Caso{QSize(1024, 768), true}}) {
        SCOPED_TRACE(c.monitor.width());
        // The recorder belongs to the fixture, so without this the first case's message would be
        // counted in the second.
        dialogos->Clear();
        Pesquisa(
            [&](TFMPesquisaPRO_PRO& t) {
                // Waits until visibility equals what the case expects: with aberta false the
                // condition becomes isVisible() != true. The wait lets events run, as the closing
                // may come after the screen is shown.
                EXPECT_TRUE(QTest::qWaitFor([&] { return t.isVisible() != !c.aberta; }));
                EXPECT_EQ(t.isVisible(), c.aberta);
            },
            c.monitor);
        ASSERT_EQ(dialogos->Messages().size(), c.aberta ? 0u : 1u);
        if (!c.aberta) {
            EXPECT_EQ(dialogos->Messages().back().text,
                      QString::fromUtf8("Resolução mínima para essa tela deve ser 1024x768"));
        }
    }
}

TEST_F(ProcessoProdutivo, OnActivationTheScreenIsMaximised)
{
    Pesquisa([](TFMPesquisaPRO_PRO& t) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&t));
        EXPECT_TRUE(QTest::qWaitFor([&] { return t.isMaximized(); }));
        Filtra(t, "MONTAGEM");
        // A failure here leaves only the lambda; Pesquisa then still closes the screen.
        ASSERT_GT(t.Tabela->RecordCount(), 0);
        // Lets pending paint events finish before the picture is taken.
        QApplication::processEvents();
        // The filter typed and the processes found are drawn.
        const QImage foto = SalvaTela(t, QStringLiteral("pesquisa-processo"));
        // More than one colour in the region means that something was drawn over the background.
        EXPECT_GT(CoresNaRegiao(foto, RegiaoNaTela(foto, t, *t.EProcesso)), 1);
        QTreeView* grade = t.TBGrid1->TreeView();
        // Only the first row's strip is checked, in viewport coordinates, so that nothing else in
        // the grid can supply the second colour.
        const QRect primeira = grade->visualRect(grade->model()->index(0, 0));
        ASSERT_TRUE(primeira.isValid());
        EXPECT_GT(CoresNaRegiao(foto, RegiaoNaTela(foto, t, *grade->viewport(),
                                                   QRect(0, primeira.top(), grade->viewport()->width(), primeira.height())),
                                1),
                  1);
    });
}

} // namespace

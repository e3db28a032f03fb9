// The grid's saved layouts in TINI (SQLite fixture), its view popup menu and the manager dialog.
#include "Framework/controls/grid/GerenciarVisoes.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/controls/grid/QORcxGridPopupMenu.h"
#include "Framework/data/QORConnection.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesIni.h"
#include "Framework/functions/FuncoesSistema.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/grid/GridLayout.h"
#include "tests/Framework/controls/Telas.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"
#include "tests/platform/ui/grid/GridFixture.h"

#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

using namespace testsupport;

class TFMClientes : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

namespace {

void Mensagens()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The modal steps answered by the test.
class TGradeVisoes : public TQORcxGrid
{
public:
    using TQORcxGrid::TQORcxGrid;
    std::function<bool(TFMGerenciarVisoes&)> AoGerenciar;
    QString Arquivo;
    int Gerenciamentos = 0;

protected:
    bool ExecutaGerenciarVisoes(TFMGerenciarVisoes& d) override
    {
        ++Gerenciamentos;
        return AoGerenciar ? AoGerenciar(d) : false;
    }
    QString EscolheArquivoVisao(bool) override { return Arquivo; }
};

class Visoes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(banco.IsValid()) << banco.Error().toStdString();
        fab.Settings = banco.Settings();
        con.SetFabricaConexao(fab.Fabrica());
        con.SetProp_CarregarTabelasSistema(false);
        con.Open();
        ASSERT_TRUE(con.Connected());
        XConexao = &con;
        XCodEmpresaAtual = 1;
        XCodUsuario = 7;
        XSessaoSemEmpresa = false;
        XSemUltimaVisao = false;
        gridtest::FillCustomers(ds, 30);
        fonte.SetDataSet(&ds);
        form.setObjectName("FMClientes");
        form.resize(800, 400);
        new QVBoxLayout(&form);
    }
    void TearDown() override
    {
        grade.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        XConexao = nullptr;
        XCodEmpresaAtual = 0;
        XCodUsuario = 0;
        XSessaoSemEmpresa = false;
        XSemUltimaVisao = false;
    }

    // The grid of the form, set up (the default or last layout applied).
    TGradeVisoes& Abre(const std::function<void(TGradeVisoes&)>& prepara = {})
    {
        grade.reset();
        grade = std::make_unique<TGradeVisoes>(nullptr, &form);
        grade->SetName("cxGrid1");
        form.layout()->addWidget(grade.get());
        grade->CriaVisao();
        View()->setObjectName("cxGrid1DBTableView1");
        View()->SetDataSource(&fonte);
        View()->Model()->CreateDefaultColumns();
        if (prepara)
            prepara(*grade);
        grade->Loaded();
        Mensagens();
        return *grade;
    }
    // Closing the grid keeps or drops the last layout.
    void Fecha()
    {
        grade.reset();
        Mensagens();
    }
    TGridView* View() const { return grade->Views(0); }
    QString Layout() const { return GridLayout::Store(*View()); }
    QString S() { return grade->NomeSessaoLayout(View()); }
    qint64 Linhas(const QString& sessao, const QString& chave)
    {
        return con.SqlConnection()
            .Query("select count(*) from TINI where SESSAO = :s and CHAVE = :c",
                   {{"s", Variant(sessao), ftString}, {"c", Variant(chave), ftString}})
            .Rows[0][0]
            .AsInt64();
    }
    QStringList Lista()
    {
        QStringList l;
        grade->VisaoViewListar(View(), l, false);
        return l;
    }
    // A change every layout shows.
    void Muda(int largura = 222)
    {
        View()->ColumnByFieldName("NOME")->SetWidth(largura);
        View()->ColumnByFieldName("ATIVO")->SetVisible(false);
        View()->Model()->SortBy(View()->ColumnByFieldName("VALOR"), Qt::DescendingOrder);
    }
    QMenu* Menu() const { return grade->PopupMenuVisao(View()); }
    QMenu* SubmenuVisoes() const
    {
        for (QAction* a : Menu()->actions())
            if (a->objectName() == "VISOES_")
                return a->menu();
        return nullptr;
    }
    QAction* Item(QMenu* m, const QString& texto) const
    {
        for (QAction* a : m->actions())
            if (a->text() == texto)
                return a;
        return nullptr;
    }
    QStringList Textos(QMenu* m) const
    {
        QStringList t;
        for (QAction* a : m->actions())
            t << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return t;
    }
    QStringList Mostradas()
    {
        QStringList t;
        for (const TMessageRequest& r : dialogos->Messages())
            t << r.text;
        return t;
    }

    SqliteFixture banco;
    TFabricaFixa fab;
    TQORConnection con;
    TDialogosGravados dialogos;
    TClientDataSet ds;
    TDataSource fonte;
    TFMClientes form;
    std::unique_ptr<TGradeVisoes> grade;
};

// --- section names ---

TEST_F(Visoes, SectionNameFromFormViewCompanyAndUser)
{
    Abre();
    TTB principal;
    principal.SetTableName("TCLIENTE.DB");
    const QString base211 = QString(211, u'a');
    const struct
    {
        const char* caso;
        QString nomeFormIni;
        bool semEmpresa;
        QString esperado;
    } casos[] = {
        {"class, view, company and user", "", false, "LG_TFMClientescxGrid1DBTableView1_1;7"},
        {"without company", "", true, "LG_TFMClientescxGrid1DBTableView1_7"},
        {"ini name trimmed", "  Clientes ", false, "LG_Clientes_1;7"},
        {"215 characters kept", base211, false, "LG_" + base211 + "_1;7"},
        {"216 characters digested", base211 + "b", false, "LG_" + md5Texto(base211 + "b_1;7")},
    };
    for (const auto& c : casos) {
        grade->prop_NomeFormINI = c.nomeFormIni;
        XSessaoSemEmpresa = c.semEmpresa;
        EXPECT_EQ(S(), c.esperado) << c.caso;
    }
    EXPECT_EQ(S().size(), 35);
    // Another user or company is never given a name computed for the one before.
    grade->prop_NomeFormINI.clear();
    XSessaoSemEmpresa = false;
    XCodUsuario = 50;
    EXPECT_EQ(S(), "LG_TFMClientescxGrid1DBTableView1_1;50");
    XCodEmpresaAtual = 2;
    EXPECT_EQ(S(), "LG_TFMClientescxGrid1DBTableView1_2;50");

    // On the advanced search form: the main table's name, shared by everybody.
    form.setObjectName("FMPesqPadraoAvancada");
    EXPECT_EQ(S(), "{D9904051-0243-4668-A19F-BB6FAE146EDC}");
    grade->SetTabelaPrincipal(&principal);
    EXPECT_EQ(S(), "TCLIENTE");
    XCodUsuario = 5;
    EXPECT_EQ(S(), "TCLIENTE");
    grade->SetTabelaPrincipal(nullptr);
}

// --- the store ---

TEST_F(Visoes, SaveChangeLoadGivesTheSavedLayoutBack)
{
    Abre();
    std::vector<QString> eventos;
    grade->OnAntesCarregarVisao = [&](QObject*, const QString& n) { eventos.push_back("antes " + n); };
    grade->OnDepoisCarregarVisao = [&](QObject*, const QString& n) { eventos.push_back("depois " + n); };
    Muda();
    View()->SetFindPanelMode(fpAlways);
    const QString salvo = Layout();
    grade->VisaoViewSalvar(View(), "Minha");
    View()->Model()->MoveColumn(4, 0);
    View()->ColumnByFieldName("NOME")->SetWidth(50);
    View()->SetFindPanelMode(fpNever);
    View()->Model()->ClearSort();
    ASSERT_NE(Layout(), salvo);

    grade->VisaoViewCarregar(View(), "Minha");
    // The find panel follows after the restore.
    EXPECT_EQ(View()->FindPanelMode(), fpNever);
    Mensagens();
    EXPECT_EQ(Layout(), salvo);
    EXPECT_EQ(eventos, (std::vector<QString>{"antes Minha", "depois Minha"}));
    EXPECT_FALSE(grade->IsLocked());

    // A name without a row changes nothing and raises nothing after the first event.
    eventos.clear();
    View()->ColumnByFieldName("NOME")->SetWidth(60);
    const QString antes = Layout();
    grade->VisaoViewCarregar(View(), "Nenhuma");
    EXPECT_EQ(Layout(), antes);
    EXPECT_EQ(eventos, (std::vector<QString>{"antes Nenhuma"}));
}

TEST_F(Visoes, AnotherUserNeitherSeesNorChangesTheLayouts)
{
    Abre();
    Muda();
    grade->VisaoViewSalvar(View(), "Do cinco");
    XCodUsuario = 5;
    grade->VisaoViewSalvar(View(), "Do cinco");
    const QString doCinco = Layout();

    XCodUsuario = 50;
    EXPECT_TRUE(Lista().isEmpty());
    View()->ColumnByFieldName("NOME")->SetWidth(90);
    const QString antes = Layout();
    grade->VisaoViewCarregar(View(), "Do cinco");
    EXPECT_EQ(Layout(), antes);
    dialogos->Clear();
    grade->VisaoViewDefinirPadrao(View(), "Do cinco");
    EXPECT_EQ(dialogos->Trace(), (std::vector<QString>{"SystemMessage " + QCoreApplication::applicationName() + ": erro ao definir padrao"}));
    EXPECT_FALSE(grade->VisaoViewExitePadrao(View()));
    EXPECT_FALSE(grade->VisaoViewExcluir(View(), "Do cinco"));
    grade->VisaoViewSalvar(View(), "Do cinquenta");

    XCodUsuario = 5;
    EXPECT_EQ(Lista(), QStringList{"Do cinco"});
    EXPECT_FALSE(grade->VisaoViewExitePadrao(View()));
    grade->VisaoViewCarregar(View(), "Do cinco");
    Mensagens();
    EXPECT_EQ(Layout(), doCinco);
    EXPECT_TRUE(grade->VisaoViewExcluir(View(), "Do cinco"));
    EXPECT_TRUE(Lista().isEmpty());
    XCodUsuario = 50;
    EXPECT_EQ(Lista(), QStringList{"Do cinquenta"});
}

TEST_F(Visoes, DefaultMarkAndSavingOverTheDefault)
{
    Abre();
    for (const char* nome : {"B", "A", "  com brancos  "})
        grade->VisaoViewSalvar(View(), nome);
    EXPECT_EQ(Lista(), (QStringList{"  com brancos  ", "A", "B"}));
    grade->VisaoViewDefinirPadrao(View(), "A");
    EXPECT_TRUE(grade->VisaoViewExitePadrao(View()));
    EXPECT_EQ(Linhas(S() + "PESQPADRAO", "A"), 1);
    grade->VisaoViewDefinirPadrao(View(), "B");
    EXPECT_EQ(Linhas(S() + "PESQPADRAO", "A"), 0);
    EXPECT_EQ(Linhas(S() + "PESQPADRAO", "B"), 1);
    // Saving over the default leaves an ordinary layout, still one row.
    grade->VisaoViewSalvar(View(), "B");
    EXPECT_FALSE(grade->VisaoViewExitePadrao(View()));
    EXPECT_EQ(Linhas(S(), "B"), 1);
    EXPECT_EQ(Lista(), (QStringList{"  com brancos  ", "A", "B"}));
}

// --- the last layout ---

TEST_F(Visoes, LastLayoutKeptAtCloseAndAppliedOnReopen)
{
    Abre();
    const QString desenho = grade->LayoutPadraoSistema(View());
    ASSERT_FALSE(desenho.isEmpty());
    Muda(333);
    const QString mudado = Layout();
    const QString s = S();
    Fecha();
    EXPECT_EQ(Linhas(s, "LG_ULTIMA_VISAO"), 1);

    Abre();
    EXPECT_EQ(Layout(), mudado);
    // The design is still what the grid was before any layout.
    EXPECT_EQ(grade->LayoutPadraoSistema(View()), desenho);
    EXPECT_TRUE(Lista().isEmpty()); // the last layout is not listed
    Fecha();

    // Without the last layout the design shows.
    XSemUltimaVisao = true;
    Abre();
    EXPECT_EQ(Layout(), desenho);
    Fecha();
    XSemUltimaVisao = false;

    // Back to the design: the row goes at close.
    Abre();
    GridLayout::Restore(*View(), desenho);
    Fecha();
    EXPECT_EQ(Linhas(s, "LG_ULTIMA_VISAO"), 0);
    Abre();
    EXPECT_EQ(Layout(), desenho);

    // Not kept when switched off.
    grade->SetProp_SalvarAutomaticamenteUltimoLayout(false);
    Muda(444);
    Fecha();
    EXPECT_EQ(Linhas(s, "LG_ULTIMA_VISAO"), 0);
}

TEST_F(Visoes, LastLayoutOfAGridClosedWithItsFormGoesToTheFormsSection)
{
    auto* tela = new TFMClientes;
    new QVBoxLayout(tela);
    auto* g = new TGradeVisoes(nullptr, tela);
    tela->layout()->addWidget(g);
    g->CriaVisao();
    g->Views(0)->setObjectName("cxGrid1DBTableView1");
    g->Views(0)->SetDataSource(&fonte);
    g->Views(0)->Model()->CreateDefaultColumns();
    g->Loaded();
    Mensagens();
    g->Views(0)->ColumnByFieldName("NOME")->SetWidth(301);
    delete tela; // the grid goes with its form
    EXPECT_EQ(Linhas("LG_TFMClientescxGrid1DBTableView1_1;7", "LG_ULTIMA_VISAO"), 1);
}

TEST_F(Visoes, WithADefaultTheLastLayoutGoesAndTheDefaultComesBack)
{
    Abre();
    Muda(255);
    const QString padrao = Layout();
    grade->VisaoViewSalvar(View(), "Padrao");
    grade->VisaoViewDefinirPadrao(View(), "Padrao");
    View()->ColumnByFieldName("NOME")->SetWidth(99);
    const QString s = S();
    GravaValorTINI(s, "LG_ULTIMA_VISAO", Layout(), &con);
    Fecha();
    EXPECT_EQ(Linhas(s, "LG_ULTIMA_VISAO"), 0);
    Abre();
    EXPECT_EQ(Layout(), padrao);
}

// --- the popup menu ---

TEST_F(Visoes, MenuHoldsButtonsLayoutsAndFormattingOnceHoweverOftenItIsBuilt)
{
    Abre();
    QMenu* menu = Menu();
    ASSERT_NE(menu, nullptr);
    QAction* doForm = new QAction("Item do form", menu);
    menu->insertAction(SubmenuVisoes()->menuAction(), doForm); // as an item of the form's design
    grade->VisaoCriaMenuPopup(View(), false);

    // The extra buttons on by default, in their order; the standard buttons only show
    // default hints and get no item.
    QStringList esperado{TQORcxGrid::HintPainelAgrupar(), TQORcxGrid::HintPainelFiltro(), TQORcxGrid::HintTelaCheia(),
                         TQORcxGrid::HintExportar(),      TQORcxGrid::HintImprimir(),     TQORcxGrid::HintRecursosUteis()};
    esperado << "-" << "Item do form" << QString::fromUtf8("Visões") << QString::fromUtf8("Formatação Condicional");
    EXPECT_EQ(Textos(menu), esperado);
    EXPECT_EQ(menu->actions().at(static_cast<int>(esperado.size()) - 4)->objectName(), "cxGrid1DBTableView1SeparadorVisoes");
    EXPECT_EQ(menu->actions().front()->objectName(), QStringLiteral("cxGrid1DBTableView1Button%1").arg(nbStandardCount));

    // Saving twice from the menu and managing: still one of each.
    for (const char* nome : {"Um", "Dois"}) {
        dialogos->QueueAnswer(1, nome);
        Item(SubmenuVisoes(), QString::fromUtf8("Salvar visão"))->trigger();
    }
    grade->AoGerenciar = [](TFMGerenciarVisoes&) { return true; };
    Item(SubmenuVisoes(), QString::fromUtf8("Gerenciar visões"))->trigger();
    EXPECT_EQ(grade->Gerenciamentos, 1);
    EXPECT_EQ(Textos(menu), esperado);
    EXPECT_EQ(Textos(SubmenuVisoes()),
              (QStringList{QString::fromUtf8("Padrão do Sistema"), "Dois", "Um", "-", QString::fromUtf8("Salvar visão"),
                           QString::fromUtf8("Gerenciar visões"), "-", QString::fromUtf8("Exportar visão"),
                           QString::fromUtf8("Importar visão")}));
    for (QAction* a : SubmenuVisoes()->actions()) {
        if (!a->isSeparator()) {
            EXPECT_EQ(a->property("zeqVisao").value<QObject*>(), View()) << a->text().toStdString();
        }
    }
}

// The menu the screen gave the view becomes the grid's: its items after the button items.
TEST_F(Visoes, TheViewsOwnMenuIsTakenOverWithItsItems)
{
    QMenu daTela(&form);
    daTela.setObjectName("pmClientes");
    int enviados = 0;
    daTela.addAction("Imprimir etiqueta");
    QObject::connect(daTela.addAction("Enviar e-mail"), &QAction::triggered, [&] { ++enviados; });
    Abre([&](TGradeVisoes& g) { g.Views(0)->SetPopupMenu(&daTela); });
    EXPECT_EQ(Menu(), &daTela);
    EXPECT_EQ(View()->PopupMenu(), nullptr); // the view lets it go
    EXPECT_EQ(grade->GridPopupMenu()->PopupMenuOf(View()), &daTela);
    EXPECT_EQ(daTela.objectName(), "pmClientes");
    const QStringList textos = Textos(&daTela);
    const int sep = static_cast<int>(textos.indexOf("-"));
    ASSERT_GT(sep, 0);
    EXPECT_EQ(textos.front(), TQORcxGrid::HintPainelAgrupar());
    EXPECT_EQ(textos.mid(sep + 1), (QStringList{"Imprimir etiqueta", "Enviar e-mail", QString::fromUtf8("Visões"),
                                                 QString::fromUtf8("Formatação Condicional")}));
    Item(&daTela, "Enviar e-mail")->trigger();
    EXPECT_EQ(enviados, 1);
    // Built again, the screen's items stay once.
    grade->VisaoCriaMenuPopup(View(), false);
    EXPECT_EQ(Textos(&daTela), textos);
    // The screen's menu outlives the grid: its items still work, the grid's do nothing.
    grade.reset();
    Item(&daTela, "Enviar e-mail")->trigger();
    Item(&daTela, TQORcxGrid::HintPainelAgrupar())->trigger();
    EXPECT_EQ(enviados, 2);
}

TEST_F(Visoes, ButtonItemsFollowTheirButtonsAndRunThem)
{
    Abre();
    QMenu* menu = Menu();
    TGridNavigator* nav = View()->Navigator();
    const int agrupar = nbStandardCount; // the first extra button
    ASSERT_EQ(nav->ButtonHint(agrupar), TQORcxGrid::HintPainelAgrupar());
    QAction* item = menu->findChild<QAction*>(QStringLiteral("cxGrid1DBTableView1Button%1").arg(agrupar));
    ASSERT_NE(item, nullptr);
    nav->SetCustomButtonEnabled(agrupar, false);
    emit menu->aboutToShow();
    EXPECT_FALSE(item->isEnabled());
    nav->SetCustomButtonEnabled(agrupar, true);
    emit menu->aboutToShow();
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_TRUE(View()->GroupByBoxVisible());
    // Disabled since the menu opened.
    nav->SetCustomButtonEnabled(agrupar, false);
    item->trigger();
    EXPECT_TRUE(View()->GroupByBoxVisible());
    EXPECT_EQ(Mostradas(), QStringList{QString::fromUtf8("Essa Função está desabilitada")});
}

// Only buttons with a hint of their own get an item, and never a hidden one.
TEST_F(Visoes, ButtonItemsOnlyForVisibleButtonsWithTheirOwnHint)
{
    TGridNavigator* nav = nullptr;
    Abre([&](TGradeVisoes& g) {
        nav = g.Views(0)->Navigator();
        nav->SetButtonHint(nbRefresh, "Recarregar"); // hidden by every standard set
        nav->SetButtonHint(nbPost, "Gravar");        // shown
        nav->AddCustomButton("Da tela");
        nav->SetButtonVisible(nav->AddCustomButton("Escondido"), false);
    });
    auto item = [&](int b) {
        return Menu()->findChild<QAction*>(QStringLiteral("cxGrid1DBTableView1Button%1").arg(b));
    };
    for (int b = 0; b < nbStandardCount; ++b) {
        SCOPED_TRACE(nav->ButtonHint(b).toStdString());
        EXPECT_EQ(item(b) != nullptr, b == nbPost);
    }
    const QStringList textos = Textos(Menu());
    EXPECT_EQ(textos.mid(0, 4),
              (QStringList{"Gravar", "Da tela", TQORcxGrid::HintPainelAgrupar(), TQORcxGrid::HintPainelFiltro()}));
    EXPECT_FALSE(textos.contains("Escondido"));
    EXPECT_FALSE(textos.contains("Recarregar"));

    // A button hidden after the menu was built leaves it when the menu opens.
    const int treino = nav->ButtonCount() - 1; // the training button, the last extra one
    ASSERT_NE(item(treino), nullptr);
    nav->SetButtonVisible(treino, false);
    emit Menu()->aboutToShow();
    EXPECT_FALSE(item(treino)->isVisible());
}

TEST_F(Visoes, NamesWithMarksAndSemicolonsAreCarriedWhole)
{
    Abre();
    const QString desenho = Layout();
    Muda();
    const QString salvo = Layout();
    for (const char* nome : {"P&D", "cliente;novo"})
        grade->VisaoViewSalvar(View(), nome);
    grade->VisaoCriaMenuPopup(View(), false);
    QAction* pd = Item(SubmenuVisoes(), "P&&D");
    ASSERT_NE(pd, nullptr);
    GridLayout::Restore(*View(), desenho);
    pd->trigger();
    Mensagens();
    EXPECT_EQ(Layout(), salvo);

    // The manager shows and acts on the whole key.
    std::vector<QString> vistas;
    grade->AoGerenciar = [&](TFMGerenciarVisoes& d) {
        for (int i = 0; i < d.RecordCount(); ++i)
            vistas.push_back(d.Visao(i));
        d.SetLinhaAtual(1);
        d.DefinirComoPadrao();
        d.SetLinhaAtual(0);
        d.Excluir();
        return true;
    };
    Item(SubmenuVisoes(), QString::fromUtf8("Gerenciar visões"))->trigger();
    EXPECT_EQ(vistas, (std::vector<QString>{"P&D", "cliente;novo"}));
    EXPECT_EQ(Lista(), QStringList{"cliente;novo"});
    EXPECT_EQ(Linhas(S() + "PESQPADRAO", "cliente;novo"), 1);
    EXPECT_EQ(Textos(SubmenuVisoes()).mid(0, 2), (QStringList{QString::fromUtf8("Padrão do Sistema"), "cliente;novo"}));

    // Cancelled: nothing changes.
    grade->AoGerenciar = [](TFMGerenciarVisoes& d) {
        d.Excluir();
        return false;
    };
    Item(SubmenuVisoes(), QString::fromUtf8("Gerenciar visões"))->trigger();
    EXPECT_EQ(Lista(), QStringList{"cliente;novo"});
}

TEST_F(Visoes, SaveFromTheMenuAsksAgainForABlankName)
{
    Abre();
    dialogos->QueueAnswer(1, "   ");
    dialogos->QueueAnswer(1, "");
    dialogos->QueueAnswer(1, " nome com brancos ");
    Item(SubmenuVisoes(), QString::fromUtf8("Salvar visão"))->trigger();
    const auto pedidos = dialogos->Messages();
    ASSERT_EQ(pedidos.size(), 3u);
    EXPECT_EQ(pedidos[0].title, QString::fromUtf8("Salvar visão"));
    EXPECT_EQ(pedidos[0].text, QString::fromUtf8("Digite o nome da visão (visão salva por usuário):"));
    EXPECT_TRUE(pedidos[0].showTextField);
    EXPECT_EQ(Lista(), QStringList{" nome com brancos "});
    EXPECT_NE(Item(SubmenuVisoes(), " nome com brancos "), nullptr);
    // Cancelled: nothing saved.
    dialogos->QueueAnswer(2, "outra");
    Item(SubmenuVisoes(), QString::fromUtf8("Salvar visão"))->trigger();
    EXPECT_EQ(Lista(), QStringList{" nome com brancos "});
}

TEST_F(Visoes, SystemDefaultItemRestoresTheDesign)
{
    Abre();
    const QString desenho = Layout();
    std::vector<QString> eventos;
    grade->OnAntesCarregarVisao = [&](QObject*, const QString& n) { eventos.push_back("antes " + n); };
    grade->OnDepoisCarregarVisao = [&](QObject*, const QString& n) { eventos.push_back("depois " + n); };
    Muda();
    View()->CreateColumn()->SetWidth(70); // neither field nor caption: freed by the restore
    Item(SubmenuVisoes(), QString::fromUtf8("Padrão do Sistema"))->trigger();
    Mensagens();
    EXPECT_EQ(Layout(), desenho);
    EXPECT_EQ(eventos, (std::vector<QString>{"antes PADRAO", "depois PADRAO"}));
}

TEST_F(Visoes, IniExportImportRoundTripAndGarbage)
{
    QTemporaryDir pasta;
    Abre();
    Muda();
    const QString exportado = Layout();
    grade->Arquivo = pasta.filePath("visao.ini");
    Item(SubmenuVisoes(), QString::fromUtf8("Exportar visão"))->trigger();
    QFile f(grade->Arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), exportado);
    f.close();

    GridLayout::Restore(*View(), grade->LayoutPadraoSistema(View()));
    std::vector<QString> eventos;
    grade->OnAntesCarregarVisao = [&](QObject*, const QString& n) { eventos.push_back("antes " + n); };
    grade->OnDepoisCarregarVisao = [&](QObject*, const QString& n) { eventos.push_back("depois " + n); };
    Item(SubmenuVisoes(), QString::fromUtf8("Importar visão"))->trigger();
    Mensagens();
    EXPECT_EQ(Layout(), exportado);
    EXPECT_EQ(eventos, (std::vector<QString>{"antes ", "depois "}));
    EXPECT_EQ(Mostradas(), QStringList{QString::fromUtf8("A visão foi importada porém não foi salva. Caso queria manter a "
                                                         "visão no sistema salve utilizando \"Salvar visão\"")});
    EXPECT_TRUE(Lista().isEmpty()); // imported, not saved

    // Garbage: "Erro:" and the view as it was, still usable.
    for (const QByteArray& lixo : {QByteArray("\x89PNG\r\n\x1a\n\0\0garbage", 16), QByteArray("[View]\nVersion=1\n[Column]\nName=ID\nWidth=-3\n")}) {
        dialogos->Clear();
        GravaArquivo(grade->Arquivo, lixo);
        Item(SubmenuVisoes(), QString::fromUtf8("Importar visão"))->trigger();
        ASSERT_EQ(Mostradas().size(), 1);
        EXPECT_TRUE(Mostradas().front().startsWith("Erro:")) << Mostradas().front().toStdString();
        EXPECT_EQ(Layout(), exportado);
        EXPECT_FALSE(grade->IsLocked());
    }
    // No file chosen: nothing.
    dialogos->Clear();
    grade->Arquivo.clear();
    Item(SubmenuVisoes(), QString::fromUtf8("Importar visão"))->trigger();
    EXPECT_TRUE(dialogos->Trace().empty());
}

// --- older operations ---

TEST_F(Visoes, OlderOperationsKeepEveryLayoutOfTheUserInOneSection)
{
    Abre();
    TTB principal;
    principal.SetTableName("TCLIENTE.DB");
    grade->SetTabelaPrincipal(&principal);
    Muda();
    const QString salvo = Layout();
    grade->SalvaVisao("Antiga");
    EXPECT_EQ(Linhas("GRID;7", "TCLIENTE;Antiga"), 1);
    GravaValorTINI("GRID;7", "OUTRA;Antiga", "x", &con); // another table's, same name
    View()->ColumnByFieldName("NOME")->SetWidth(40);
    EXPECT_FALSE(grade->CarregaVisao("  "));
    EXPECT_FALSE(grade->CarregaVisao("Nenhuma"));
    EXPECT_TRUE(grade->CarregaVisao("Antiga"));
    Mensagens();
    EXPECT_EQ(Layout(), salvo);
    const std::vector<TLinhaVisao> lista = grade->ListaVisoes();
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].Chave, "TCLIENTE;Antiga");

    grade->AoGerenciar = [](TFMGerenciarVisoes& d) {
        EXPECT_EQ(d.Visao(0), "Antiga");
        d.Excluir();
        return true;
    };
    grade->GerenciarVisoes();
    // The delete finds the row SalvaVisao wrote, and only this table's.
    EXPECT_EQ(Linhas("GRID;7", "TCLIENTE;Antiga"), 0);
    EXPECT_EQ(Linhas("GRID;7", "OUTRA;Antiga"), 1);
    grade->SetTabelaPrincipal(nullptr);
}

// --- the popup-menu component ---

TEST_F(Visoes, FindPanelHeaderItemIsLastCheckedWhileAlwaysShownAndToggles)
{
    Abre();
    for (TGridFindPanelMode modo : {fpAlways, fpManual, fpNever}) {
        View()->SetFindPanelMode(modo);
        QMenu menu;
        View()->FillHeaderMenu(menu, View()->Columns(0));
        const QList<QAction*> itens = menu.actions();
        ASSERT_GE(itens.size(), 2);
        QAction* ultimo = itens.back();
        EXPECT_TRUE(itens.at(itens.size() - 2)->isSeparator());
        EXPECT_EQ(ultimo->text(), "Painel de filtro");
        EXPECT_TRUE(ultimo->isCheckable());
        EXPECT_EQ(ultimo->isChecked(), modo == fpAlways) << modo;
        EXPECT_TRUE(ultimo->isEnabled());
        ultimo->trigger();
        EXPECT_EQ(View()->FindPanelMode(), modo == fpAlways ? fpNever : fpAlways) << modo;
    }
}

TEST_F(Visoes, PopupOpensOnCellsAndEmptySpaceOnceForEachView)
{
    Abre();
    View()->Model()->SetFindText("Cliente 3"); // two rows, room below them
    form.show();
    ProcessEventsUntil([&] { return View()->isVisible(); }, 5000);
    TQORcxGridPopupMenu* comp = grade->GridPopupMenu();
    ASSERT_NE(comp, nullptr);
    QTreeView* tree = View()->TreeView();
    const QPoint celula = tree->visualRect(View()->Model()->IndexOfDataRow(0, 1)).center();
    const QPoint vazio(5, tree->viewport()->height() - 3);
    ASSERT_FALSE(tree->indexAt(vazio).isValid());
    EXPECT_EQ(TQORcxGridPopupMenu::HitAt(View(), celula), ghCell);
    EXPECT_EQ(TQORcxGridPopupMenu::HitAt(View(), vazio), ghNone);
    EXPECT_EQ(comp->MenuAt(View(), celula), Menu());
    EXPECT_EQ(comp->MenuAt(View(), vazio), Menu());
    // A second component or registration leaves one entry per view.
    grade->Loaded();
    Mensagens();
    EXPECT_EQ(comp->Count(), 1);
    TQORcxGridPopupMenu outro;
    QMenu so;
    outro.RegisterPopupMenu(View(), &so, ghCell);
    outro.RegisterPopupMenu(View(), &so, ghCell);
    EXPECT_EQ(outro.Count(), 1);
    EXPECT_EQ(outro.MenuAt(View(), vazio), nullptr);
    EXPECT_EQ(outro.MenuAt(View(), celula), &so);
}

// --- pictures ---

TEST_F(Visoes, ManagerDialogAndPopupMenuPictures)
{
    Abre();
    for (const char* nome : {"Vendas por região", "Clientes ativos"})
        grade->VisaoViewSalvar(View(), nome);
    grade->VisaoViewDefinirPadrao(View(), "Clientes ativos");
    grade->VisaoCriaMenuPopup(View(), false);
    form.show();
    ProcessEventsUntil([&] { return View()->isVisible(); }, 5000);

    TFMGerenciarVisoes dialogo(&form, {{S(), "Vendas por região"}, {S() + "PESQPADRAO", "Clientes ativos"}});
    EXPECT_EQ(dialogo.windowTitle(), QString::fromUtf8("Gerenciar Visões"));
    EXPECT_EQ(dialogo.BotaoDefinirPadrao()->text(), QString::fromUtf8("&Definir como padrão"));
    EXPECT_FALSE(dialogo.Padrao(0));
    EXPECT_TRUE(dialogo.Padrao(1));
    dialogo.show();
    ProcessEventsUntil([&] { return dialogo.isVisible(); }, 5000);
    SalvaTela(dialogo, "gerenciar-visoes");
    dialogo.done(QDialog::Rejected);

    QMenu* menu = Menu();
    menu->popup(form.mapToGlobal(QPoint(40, 40)));
    ProcessEventsUntil([&] { return menu->isVisible(); }, 5000);
    SalvaTela(*menu, "menu-visao");
    SubmenuVisoes()->popup(form.mapToGlobal(QPoint(240, 40)));
    ProcessEventsUntil([&] { return SubmenuVisoes()->isVisible(); }, 5000);
    SalvaTela(*SubmenuVisoes(), "menu-visoes-submenu");
    SubmenuVisoes()->hide();
    menu->hide();
}

// --- images ---

// The extra navigator buttons in the order they are added, each with its own setting
// and a distinct index; Imprimir's names no image.
struct TBotaoExtra
{
    QString hint;
    qint32* indice;
    int valor;
};

std::vector<TBotaoExtra> BotoesExtras()
{
    return {
        {TQORcxGrid::HintPainelAgrupar(), &XIndiceImagemPainelAgrupar, 1},
        {TQORcxGrid::HintPainelFiltro(), &XIndiceImagemPainelFiltro, 2},
        {TQORcxGrid::HintTelaCheia(), &XIndiceImagemTelaCheia, 3},
        {TQORcxGrid::HintExportar(), &XIndiceImagemExportar, 4},
        {TQORcxGrid::HintImprimir(), &XIndiceImagemImprimir, 40},
        {TQORcxGrid::HintSelecionarTodos(), &XIndiceImagemSelecionarTodos, 5},
        {TQORcxGrid::HintDuplicar(), &XIndiceImagemDuplicar, 6},
        {TQORcxGrid::HintRecursosUteis(), &XIndiceImagemRecursosUteis, 0},
    };
}

class VisoesImagens : public Visoes
{
protected:
    void SetUp() override
    {
        Visoes::SetUp();
        // The two lists' images differ, so an icon tells which list it came from.
        for (int i = 0; i < 8; ++i) {
            QPixmap b(16, 16), m(16, 16);
            b.fill(QColor::fromHsv(i * 40, 255, 250));
            m.fill(QColor::fromHsv(i * 40, 255, 120));
            botoes.Add(b);
            menu.Add(m);
        }
        for (const TBotaoExtra& e : BotoesExtras())
            *e.indice = e.valor;
    }
    void TearDown() override
    {
        Visoes::TearDown();
        XListaImagens = nullptr;
        XListaImagensMenu = nullptr;
        for (const TBotaoExtra& e : BotoesExtras())
            *e.indice = 0;
    }
    // Every extra button on.
    TGradeVisoes& AbreComTodos(const std::function<void(TGradeVisoes&)>& prepara = {})
    {
        return Abre([&](TGradeVisoes& g) {
            g.SetProp_BotaoSelecionarTodos(true);
            g.SetProp_FuncaoDuplicarRegistro(true);
            if (prepara)
                prepara(g);
        });
    }
    TImageList botoes, menu;
};

TEST_F(VisoesImagens, ExtraButtonsShowTheImageOfTheirOwnSetting)
{
    XListaImagens = &botoes;
    AbreComTodos();
    TGridNavigator* nav = View()->Navigator();
    EXPECT_EQ(nav->Images(), &botoes);
    const auto extras = BotoesExtras();
    ASSERT_EQ(nav->ButtonCount(), nbStandardCount + static_cast<int>(extras.size()));
    for (size_t k = 0; k < extras.size(); ++k) {
        const TBotaoExtra& e = extras[k];
        SCOPED_TRACE(e.hint.toStdString());
        const int b = nbStandardCount + static_cast<int>(k);
        ASSERT_EQ(nav->ButtonHint(b), e.hint);
        EXPECT_EQ(nav->ButtonImageIndex(b), e.valor);
        QToolButton* botao = nav->Button(b);
        if (botoes.HasImage(e.valor)) {
            EXPECT_EQ(botao->icon().cacheKey(), botoes.Icon(e.valor).cacheKey());
            EXPECT_TRUE(botao->text().isEmpty());
        } else {
            EXPECT_TRUE(botao->icon().isNull());
            EXPECT_EQ(botao->text(), e.hint.left(1));
        }
    }

    // A list the screen gave its navigator is kept.
    TImageList daTela;
    QPixmap p(16, 16);
    p.fill(Qt::black);
    for (int i = 0; i < 8; ++i)
        daTela.Add(p);
    AbreComTodos([&](TGradeVisoes& g) { g.Views(0)->Navigator()->SetImages(&daTela); });
    nav = View()->Navigator();
    EXPECT_EQ(nav->Images(), &daTela);
    EXPECT_EQ(nav->Button(nbStandardCount)->icon().cacheKey(), daTela.Icon(extras[0].valor).cacheKey());

    // Without the library's list the buttons keep their letters.
    Fecha();
    XListaImagens = nullptr;
    AbreComTodos();
    nav = View()->Navigator();
    EXPECT_EQ(nav->Images(), nullptr);
    for (size_t k = 0; k < extras.size(); ++k) {
        QToolButton* botao = nav->Button(nbStandardCount + static_cast<int>(k));
        EXPECT_TRUE(botao->icon().isNull()) << k;
        EXPECT_EQ(botao->text(), extras[k].hint.left(1)) << k;
    }
}

TEST_F(VisoesImagens, MenuItemsShowTheMenuListsImageOfTheirButtonsIndex)
{
    XListaImagens = &botoes;
    XListaImagensMenu = &menu;
    AbreComTodos();
    TGridNavigator* nav = View()->Navigator();
    QMenu* m = Menu();
    int comImagem = 0;
    auto confere = [&](bool daListaDoMenu) {
        for (int b = 0; b < nav->ButtonCount(); ++b) {
            SCOPED_TRACE(nav->ButtonHint(b).toStdString());
            QAction* a = m->findChild<QAction*>(QStringLiteral("cxGrid1DBTableView1Button%1").arg(b));
            if (b < nbStandardCount) {
                EXPECT_EQ(a, nullptr);
                continue;
            }
            ASSERT_NE(a, nullptr);
            const int indice = nav->ButtonImageIndex(b);
            const QIcon esperado = daListaDoMenu ? menu.Icon(indice) : nav->Button(b)->icon();
            EXPECT_EQ(a->icon().isNull(), esperado.isNull());
            if (!esperado.isNull()) {
                EXPECT_EQ(a->icon().cacheKey(), esperado.cacheKey());
                ++comImagem;
            }
        }
    };
    confere(true);
    EXPECT_EQ(comImagem, 7); // every extra button but Imprimir; no standard one

    // Without the library's menu list an item shows what its button shows.
    XListaImagensMenu = nullptr;
    grade->VisaoCriaMenuPopup(View(), false);
    comImagem = 0;
    confere(false);
    EXPECT_EQ(comImagem, 7);
}

} // namespace

#include "QORcxGridVisoesGuiTest.moc"

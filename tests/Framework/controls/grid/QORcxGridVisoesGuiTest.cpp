// The grid's saved layouts in TINI: section names, saving and loading per user, the default
// mark, the last layout kept at close, and the older one-section operations.
#include "tests/Framework/controls/grid/QORcxGridVisoesFixture.h"
#include "Framework/controls/grid/GerenciarVisoes.h"
#include "Framework/forms/Aplicacao.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesIni.h"
#include "Framework/functions/FuncoesSistema.h"

using namespace visoestest;

namespace {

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
    // A name without a row says so and leaves the default where it was, nothing half done.
    dialogos->Clear();
    grade->VisaoViewDefinirPadrao(View(), "Nenhuma");
    EXPECT_EQ(dialogos->Trace(), (std::vector<QString>{"SystemMessage " + QCoreApplication::applicationName() + ": erro ao definir padrao"}));
    EXPECT_EQ(Linhas(S() + "PESQPADRAO", "B"), 1);
    EXPECT_EQ(Linhas(S(), "B"), 0);
    EXPECT_FALSE(con.SqlConnection().InTransaction());
    // Saving over the default leaves an ordinary layout, still one row.
    grade->VisaoViewSalvar(View(), "B");
    EXPECT_FALSE(grade->VisaoViewExitePadrao(View()));
    EXPECT_EQ(Linhas(S(), "B"), 1);
    EXPECT_EQ(Lista(), (QStringList{"  com brancos  ", "A", "B"}));
}

// --- the last layout ---

TEST_F(Visoes, TheProgramsEndKeepsTheLastLayoutBeforeTheDatabaseCloses)
{
    Abre();
    Muda(333);
    const QString s = S();
    FimLimpo();
    ASSERT_FALSE(con.Connected());
    con.Open(); // the file stays: read what the end left in it
    EXPECT_EQ(Linhas(s, "LG_ULTIMA_VISAO"), 1);
    Fecha();
}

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

} // namespace

#include "moc_QORcxGridVisoesFixture.cpp"

// The advanced search screen over the fixture's clients on Firebird embedded: saved views
// (conditions per user, result layouts shared), the main-table-only setting, and the
// calling table positioned on OK.
#include "tests/Framework/fixtures/ModuloDados.h"
#include "Framework/controls/grid/GerenciarVisoes.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/controls/filter/UPesqPadraoAvancada.h"
#include "Framework/controls/filter/ZEQcxFilterControl.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesIni.h"
#include "Framework/search/FMPesquisa.h"
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/GridView.h"
#include "tests/support/Telas.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "tests/support/EventLoop.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Opens the advanced search screen for a calling table of clients and checks what survives it:
// saved views, a per-table setting, and the row on which the caller is left. Tests set conditions
// and a column width, save or confirm, then build a new screen to see what comes back. A saved
// view has two rows in TINI, conditions under the key "table;view" and layout under the table's
// section, and some tests count those rows directly. Prompts take answers queued in dialogos,
// while the view manager is handed to Gerenciar, which deletes the names listed in Excluir. SetUp
// empties TINI, so no test sees views saved by another.
const QString kNome = QStringLiteral("TCLIENTE__NOME");

// A single equality condition on the client's name. It serves both as input and as the expected
// value, where two criteria are compared through their text form.
TGridFilterCriteria NomeIgual(const char* nome)
{
    TGridFilterCriteria c;
    c.Root().Items.push_back(TGridFilterItem::Condition(kNome, foEqual, {Variant(QString::fromUtf8(nome))}));
    return c;
}

class PesquisaAvancada : public TSuiteFirebird<PesquisaAvancada>
{
protected:
    // Runs once for the whole suite, so client 70 and the budget table are shared by the tests. A
    // test that changes them has to put them back, as the "row gone" case does.
    static void SetUpTestSuite()
    {
        // Client 70 is the one RITA the searches must find. The budget table is also registered in
        // SARQUIVO and SATRIB, field by field, so that the search screen can offer its columns.
        PreparaBanco({"insert into TCLIENTE (COD_EMPRESA, CODIGO, NOME, TIPO, ATIVO) values (1, 70, 'RITA', 'F', 1)",
                      // Budgets: their cost columns are not for a technical estimator's eyes.
                      "CREATE TABLE TORCAMENTO (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, "
                      "DESCRICAO VARCHAR(60), VALOR NUMERIC(15,2), MARGEM_LUCRO NUMERIC(15,2), "
                      "CONSTRAINT PK_TORCAMENTO PRIMARY KEY (COD_EMPRESA, CODIGO))",
                      "INSERT INTO SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, COD_MODULO, "
                      "DESCRICAO_TABELA) VALUES ('TORCAMENTO', 'TORCAMENTO', 1, 1, 1, 'Orçamentos')",
                      "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, "
                      "PESQUISA_VISIVEL, VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES "
                      "('TORCAMENTO', 1, 'COD_EMPRESA', 'Empresa', 'ftInteger', 0, 1, 0, 0, NULL, 0)",
                      "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, "
                      "PESQUISA_VISIVEL, VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES "
                      "('TORCAMENTO', 2, 'CODIGO', 'Código', 'ftInteger', 0, 1, 1, 1, 1, 1)",
                      "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, "
                      "PESQUISA_VISIVEL, VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES "
                      "('TORCAMENTO', 3, 'DESCRICAO', 'Descrição', 'ftString', 60, 0, 1, 1, 2, 0)",
                      "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, "
                      "PESQUISA_VISIVEL, VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES "
                      "('TORCAMENTO', 4, 'VALOR', 'Valor', 'ftCurrency', 0, 0, 1, 1, 3, 0)",
                      "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, "
                      "PESQUISA_VISIVEL, VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES "
                      "('TORCAMENTO', 5, 'MARGEM_LUCRO', 'Margem', 'ftFloat', 0, 0, 1, 1, 4, 0)",
                      "INSERT INTO TORCAMENTO VALUES (1, 1, 'Obra da escola', 1500.00, 12.5)"});
    }
    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        // The screen reads the connection, user and company from globals. Several tests switch the
        // user in mid-test, so the values are set afresh here.
        XConexao = &con;
        XCodUsuario = 1;
        XCodEmpresaAtual = 1;
        XSessaoSemEmpresa = false;
        // Views and settings are rows in TINI. A leftover default view would be loaded by the next
        // screen and change its starting conditions.
        ASSERT_TRUE(con.ExecuteDirect(QStringLiteral("delete from TINI")));
        AbreChamadora();
    }
    // The calling table, on client 1.
    void AbreChamadora()
    {
        // Replaces the previous calling table with a new one, which also discards its filter and
        // flags. Loops call this again for each case.
        clientes = NovaTabela(QStringLiteral("TBCliente"), QStringLiteral("TCLIENTE"));
        // The filter leaves exactly one row, client 1, so a caller that ends up on client 70 must
        // have been moved by the screen.
        clientes->SetFilter(QStringLiteral("COD_EMPRESA = 1 and CODIGO = 1"));
        clientes->SetFiltered(true);
        clientes->Open();
        ASSERT_EQ(clientes->RecordCount(), 1);
    }
    void TearDown() override
    {
        XCodUsuario = 0;
        XCodEmpresaAtual = 0;
        TSuiteFirebird::TearDown();
    }

    std::unique_ptr<TFMPesqPadraoAvancada> Tela(const QString& visao = QString(), TTB* tabela = nullptr)
    {
        // An empty view name asks for the default view, and a null table means the client table.
        // The callback sends the dialog the screen would run to Gerenciar, so nothing waits for a
        // user.
        return std::make_unique<TFMPesqPadraoAvancada>(nullptr, tabela ? tabela : clientes.get(), visao,
                                                       [this](QDialog& d) { return Gerenciar(d); });
    }
    // The view manager: deletes the rows named in Excluir and confirms.
    int Gerenciar(QDialog& d)
    {
        // The cast also checks that the screen opened the view manager and not some other dialog;
        // anything else is rejected.
        auto* g = dynamic_cast<TFMGerenciarVisoes*>(&d);
        EXPECT_NE(g, nullptr);
        if (!g)
            return QDialog::Rejected;
        for (const QString& nome : Excluir)
            for (int i = 0; i < g->RecordCount(); ++i)
                if (g->Visao(i) == nome) {
                    // Deletion acts on the current row, so the row is selected first. The loop
                    // then stops, because the indexes after it have shifted.
                    g->SetLinhaAtual(i);
                    g->Excluir();
                    break;
                }
        // Closes the manager as if confirmed; the result is returned just as a modal run would
        // return it.
        g->done(QDialog::Accepted);
        return g->result();
    }
    // Saves the screen's conditions and layout under a name typed in the prompt.
    void Salva(TFMPesqPadraoAvancada& t, const QString& nome)
    {
        // The answer must be queued before the click, since the prompt is answered while
        // SalvarClick runs. The 1 confirms the prompt; a 2 cancels it.
        dialogos->QueueAnswer(1, nome);
        t.SalvarClick();
    }
    static TGridColumn* ColunaNome(TFMPesqPadraoAvancada& t) { return t.cxTableView()->ColumnByFieldName(kNome); }
    // Reads each item's data and not its caption, because the caption has every "&" doubled for
    // display.
    static QStringList Nomes(TFMPesqPadraoAvancada& t)
    {
        QStringList n;
        for (QAction* a : t.ItensVisao())
            n << a->data().toString();
        return n;
    }
    // The name of the first checked view, or a null string when none is checked.
    static QString Marcada(TFMPesqPadraoAvancada& t)
    {
        for (QAction* a : t.ItensVisao())
            if (a->isChecked())
                return a->data().toString();
        return QString();
    }
    int Linhas(const QString& sql) { return Escalar(sql).AsInteger(); }

    TDialogosGravados dialogos;
    std::unique_ptr<TTB> clientes;
    QStringList Excluir;
};

TEST_F(PesquisaAvancada, WithoutSavedViewsThereIsNoViewList)
{
    auto t = Tela();
    EXPECT_EQ(t->windowTitle(), QStringLiteral("Pesquisa Avançada"));
    EXPECT_FALSE(t->mSelecionarItem->isVisible());
    EXPECT_FALSE(t->mBarra->isVisible());
    EXPECT_TRUE(t->ItensVisao().isEmpty());
    // The result columns exist before any search has run, which lets tests set widths on a new
    // screen.
    ASSERT_NE(ColunaNome(*t), nullptr);
}

TEST_F(PesquisaAvancada, ClearingAndExpandingTheResult)
{
    auto t = Tela();
    // isVisible is true only when the parents are shown as well, so the check on GroupBox2 needs
    // the screen open. isHidden reports the group's own state.
    t->show();
    t->ZEQcxFilterControl1->SetCriteria(NomeIgual("RITA"));
    t->Limpar1Click();
    EXPECT_TRUE(t->ZEQcxFilterControl1->Criteria().IsEmpty());
    // The action toggles: the first trigger hides the conditions and gives image 17, the second
    // shows them again and gives 16. The result group stays visible both times.
    for (bool escondida : {true, false}) {
        t->acExpandeTela->trigger();
        EXPECT_EQ(t->grpCondicao->isHidden(), escondida);
        EXPECT_EQ(t->ImagemExpande(), escondida ? 17 : 16);
        EXPECT_TRUE(t->GroupBox2->isVisible());
    }
}

TEST_F(PesquisaAvancada, TheNamedViewOrElseTheDefaultOneIsLoaded)
{
    {
        auto t = Tela();
        t->ZEQcxFilterControl1->SetCriteria(NomeIgual("RITA"));
        // The two views get different widths, 211 and 122, so the width alone tells which layout
        // was loaded later.
        ColunaNome(*t)->SetWidth(211);
        Salva(*t, QStringLiteral("A & B"));
        t->ZEQcxFilterControl1->SetCriteria(NomeIgual("ANA"));
        ColunaNome(*t)->SetWidth(122);
        Salva(*t, QStringLiteral("Padrão"));
        // Marks the second view as the default. The block then ends and destroys the screen, so
        // the later ones can only get the views from the database.
        t->ZEQcxFilterControl1->DefinirPadrao(QStringLiteral("Padrão"));
        EXPECT_TRUE(t->FMudouVisao);
        EXPECT_TRUE(t->mSelecionarItem->isVisible());
        EXPECT_EQ(Nomes(*t), (QStringList{QStringLiteral("A & B"), QStringLiteral("Padrão")}));
    }
    struct TCaso
    {
        const char* pedida;
        const char* carregada;
        const char* nome;
        int largura;
    };
    // With no name asked for, the default is loaded: ANA at width 122. Asking for "A & B" must win
    // over the default and give RITA at 211.
    for (const TCaso& c : {TCaso{"", "Padrão", "ANA", 122}, TCaso{"A & B", "A & B", "RITA", 211}}) {
        SCOPED_TRACE(c.pedida);
        auto t = Tela(QString::fromUtf8(c.pedida));
        // Loading a view does not count as a change; only the saving above raised this flag.
        EXPECT_FALSE(t->FMudouVisao);
        EXPECT_EQ(Marcada(*t), QString::fromUtf8(c.carregada));
        EXPECT_EQ(t->ZEQcxFilterControl1->Criteria().ToText(), NomeIgual(c.nome).ToText());
        EXPECT_EQ(ColunaNome(*t)->Width(), c.largura);
    }
    // Choosing an item by hand loads it by its whole name, "&" included.
    auto t = Tela();
    // Neither saved layout has width 50, so the 211 read at the end must come from the chosen
    // view.
    ColunaNome(*t)->SetWidth(50);
    // Qt takes a single "&" in an action's text as a shortcut mark, so the caption doubles it
    // while the data keeps the real name.
    EXPECT_EQ(t->ItensVisao().at(0)->text(), QStringLiteral("A && B")); // shown with its "&"
    EXPECT_EQ(t->ItensVisao().at(0)->objectName(), QStringLiteral("Visao1"));
    t->ItensVisao().at(0)->trigger();
    EXPECT_EQ(Marcada(*t), QStringLiteral("A & B"));
    EXPECT_EQ(t->ZEQcxFilterControl1->Criteria().ToText(), NomeIgual("RITA").ToText());
    EXPECT_EQ(ColunaNome(*t)->Width(), 211);
}

TEST_F(PesquisaAvancada, SavingUnderAnExistingNameReplacesConditionsAndLayout)
{
    auto t = Tela();
    // A blank name is asked for again; cancelling saves nothing.
    dialogos->QueueAnswer(1, QStringLiteral("  "));
    // Follows the blank answer with a cancel. Both prompts are recorded, hence the two messages,
    // and the change flag stays down.
    dialogos->QueueAnswer(2);
    t->SalvarClick();
    EXPECT_FALSE(t->FMudouVisao);
    EXPECT_EQ(dialogos->Messages().size(), 2u);
    EXPECT_EQ(dialogos->Messages()[0].title, QStringLiteral("Salvar visão"));
    EXPECT_EQ(dialogos->Messages()[0].text, QStringLiteral("Digite o nome da visão:"));

    // Two saves under one name, first ANA at 150 and then RITA at 260. The second must replace the
    // first in both parts.
    for (auto [nome, largura] : {std::pair{"ANA", 150}, std::pair{"RITA", 260}}) {
        t->ZEQcxFilterControl1->SetCriteria(NomeIgual(nome));
        ColunaNome(*t)->SetWidth(largura);
        Salva(*t, QStringLiteral("Minha"));
    }
    // One row for the conditions and one for the layout; a second insert in place of an update
    // would make either count 2.
    EXPECT_EQ(Linhas("select count(*) from TINI where CHAVE = 'TCLIENTE;Minha'"), 1);
    EXPECT_EQ(Linhas("select count(*) from TINI where SESSAO = 'TCLIENTE' and CHAVE = 'Minha'"), 1);
    EXPECT_EQ(Nomes(*t), QStringList{QStringLiteral("Minha")});
    auto outra = Tela(QStringLiteral("Minha"));
    EXPECT_EQ(outra->ZEQcxFilterControl1->Criteria().ToText(), NomeIgual("RITA").ToText());
    EXPECT_EQ(ColunaNome(*outra)->Width(), 260);
}

TEST_F(PesquisaAvancada, TheMainTableOnlySettingIsKeptPerTable)
{
    // A second table that never had the setting stored, to show that it still starts checked after
    // the clients' one was turned off.
    auto pedidos = NovaTabela(QStringLiteral("TBPedido"), QStringLiteral("TPEDIDO"));
    {
        auto t = Tela();
        EXPECT_TRUE(t->cbSomenteDadosTabelaPrincipal->isChecked());
        t->cbSomenteDadosTabelaPrincipal->setChecked(false);
        // The setting is read back by new screens after this click, so it must have reached the
        // database by then.
        t->BitBtn2->click();
    }
    EXPECT_FALSE(Tela()->cbSomenteDadosTabelaPrincipal->isChecked());
    EXPECT_TRUE(Tela(QString(), pedidos.get())->cbSomenteDadosTabelaPrincipal->isChecked());
    EXPECT_EQ(LeValorTINI(TFMPesqPadraoAvancada::NomeSessaoNomePesquisa() + QStringLiteral("TCLIENTE"),
                          QStringLiteral("PESQ_TAB_PRINCIPAL"), QString(), &con),
              QStringLiteral("0"));
    // The section name carries the session numbers. With the flag below on, the part after the
    // semicolon is dropped and "1;1" becomes "1".
    EXPECT_EQ(TFMPesqPadraoAvancada::NomeSessaoNomePesquisa(), QStringLiteral("NOME_PESQ_PADRAO_AVANCADO_1;1"));
    XSessaoSemEmpresa = true;
    EXPECT_EQ(TFMPesqPadraoAvancada::NomeSessaoNomePesquisa(), QStringLiteral("NOME_PESQ_PADRAO_AVANCADO_1"));
    XSessaoSemEmpresa = false;
}

// How the screen is left, and where the calling table stands afterwards.
struct TCasoSaida
{
    const char* nome;
    // Receives the connection as well, so that a case can change the database behind the open
    // screen before leaving it.
    std::function<void(TFMPesqPadraoAvancada&, TQORConnection&)> Sai;
    int resultado;
    int codigo; // the calling table's CODIGO afterwards; 0: it holds no row
};

TEST_F(PesquisaAvancada, OkPositionsTheCallerOnTheChosenRow)
{
    const std::vector<TCasoSaida> casos = {
        {"OK", [](TFMPesqPadraoAvancada& t, TQORConnection&) { t.BtnOk->click(); }, QDialog::Accepted, 70},
        {"double click", [](TFMPesqPadraoAvancada& t, TQORConnection&) { t.cxTableViewDblClick(); }, QDialog::Accepted, 70},
        {"Esc", [](TFMPesqPadraoAvancada& t, TQORConnection&) { QTest::keyClick(&t, Qt::Key_Escape); }, QDialog::Rejected, 1},
        {"row gone before OK",
         [](TFMPesqPadraoAvancada& t, TQORConnection& c) {
             // Renumbering the client after the search leaves the chosen row with a key that no
             // longer exists. OK then ends as rejected and the caller holds no row. The second
             // update restores the data shared by the suite.
             c.ExecuteDirect(QStringLiteral("update TCLIENTE set CODIGO = 71 where CODIGO = 70"));
             t.BtnOk->click();
             c.ExecuteDirect(QStringLiteral("update TCLIENTE set CODIGO = 70 where CODIGO = 71"));
         },
         QDialog::Rejected, 0},
    };
    for (const TCasoSaida& c : casos) {
        SCOPED_TRACE(c.nome);
        // The case before may have left the caller on client 70 or empty, and the Esc case must
        // find it on client 1.
        AbreChamadora();
        auto t = Tela();
        t->show();
        t->activateWindow();
        // Window activation arrives through the event loop, so the test waits for it, up to 5000
        // ms, before sending keys.
        ASSERT_TRUE(ProcessEventsUntil([&] { return t->isActiveWindow(); }, 5000));
        t->ZEQcxFilterControl1->SetCriteria(NomeIgual("RITA"));
        // F3 runs the search. It finds one record, so the current row is already client 70 and no
        // row has to be picked before leaving.
        QTest::keyClick(t.get(), Qt::Key_F3);
        ASSERT_TRUE(t->TBPesquisa->Active());
        ASSERT_EQ(t->TBPesquisa->RecordCount(), 1);
        c.Sai(*t, con);
        EXPECT_EQ(t->result(), c.resultado);
        EXPECT_TRUE(t->isHidden());
        ASSERT_TRUE(clientes->Active());
        EXPECT_EQ(clientes->RecordCount(), c.codigo ? 1 : 0);
        if (c.codigo) {
            EXPECT_EQ(clientes->FieldByName(QStringLiteral("CODIGO"))->AsInteger(), c.codigo);
        }
    }
}

TEST_F(PesquisaAvancada, UsersShareResultLayoutsButNotConditions)
{
    {
        auto t = Tela();
        t->ZEQcxFilterControl1->SetCriteria(NomeIgual("RITA"));
        ColunaNome(*t)->SetWidth(233);
        Salva(*t, QStringLiteral("Comum"));
    }
    XCodUsuario = 2;
    {
        auto t = Tela(QStringLiteral("Comum"));
        // User 2 has no conditions saved under this name, so asking for the view by name neither
        // lists it nor fills in any condition.
        EXPECT_FALSE(t->mSelecionarItem->isVisible());
        EXPECT_TRUE(t->ZEQcxFilterControl1->Criteria().IsEmpty());
        // Width 90 is set first, so the 233 after loading can only be the layout that user 1
        // saved.
        ColunaNome(*t)->SetWidth(90);
        t->QORcxGrid1->VisaoViewCarregar(t->cxTableView(), QStringLiteral("Comum"));
        EXPECT_EQ(ColunaNome(*t)->Width(), 233);
        t->ZEQcxFilterControl1->SetCriteria(NomeIgual("ANA"));
        Salva(*t, QStringLiteral("Comum"));
    }
    // Each user now has a conditions row of their own under the same key, while the layout remains
    // a single row.
    EXPECT_EQ(Linhas("select count(*) from TINI where CHAVE = 'TCLIENTE;Comum'"), 2);
    // Deleting one's own view keeps the layout another user's view still names.
    const char* layout = "select count(*) from TINI where SESSAO = 'TCLIENTE' and CHAVE = 'Comum'";
    Excluir = {QStringLiteral("Comum")};
    // User 1 deletes first: the layout count stays 1 because user 2's view still uses it. When
    // user 2 deletes as well, nobody names it and it drops to 0.
    for (int usuario : {1, 2}) {
        SCOPED_TRACE(usuario);
        XCodUsuario = usuario;
        auto t = Tela();
        t->GerenciarClick();
        EXPECT_TRUE(t->FMudouVisao);
        EXPECT_TRUE(t->ItensVisao().isEmpty());
        EXPECT_EQ(Linhas(layout), usuario == 1 ? 1 : 0);
    }
    EXPECT_EQ(Linhas("select count(*) from TINI where CHAVE = 'TCLIENTE;Comum'"), 0);
}


TEST_F(PesquisaAvancada, ATechnicalEstimatorsBudgetSearchReadsNoCostField)
{
    // Another user's layout of the costs, shared with every user of the table.
    {
        auto orcamentos = NovaTabela(QStringLiteral("TBOrcamento"), QStringLiteral("TORCAMENTO"));
        auto t = Tela(QString(), orcamentos.get());
        // Makes sure the cost column is in the grid before saving; otherwise the shared layout
        // would hold no costs and the later checks would prove nothing.
        ASSERT_NE(t->cxTableView()->ColumnByFieldName(QStringLiteral("TORCAMENTO__VALOR")), nullptr);
        Salva(*t, QStringLiteral("Custos"));
    }
    const QStringList custos{"TORCAMENTO__VALOR", "TORCAMENTO__MARGEM_LUCRO"};
    // The ordinary user runs first as the control case: the same steps must show the costs there,
    // so their absence for the technical estimator is due to the role.
    for (const bool tecnico : {false, true}) {
        SCOPED_TRACE(tecnico ? "technical estimator" : "other user");
        // The role belongs to the data module given to the connection, so each run needs its own
        // connection and a budget table opened through it.
        TModuloDados modulo(tecnico);
        TQORConnection conexao(&modulo);
        Conecta(conexao, fab);
        ASSERT_TRUE(conexao.Connected());
        TTB orcamentos;
        orcamentos.SetConnection(&conexao);
        orcamentos.SetTableName(QStringLiteral("TORCAMENTO"));
        auto t = Tela(QStringLiteral("Custos"), &orcamentos);
        t->btnPesquisa->click();
        ASSERT_TRUE(t->TBPesquisa->Active());
        ASSERT_EQ(t->TBPesquisa->RecordCount(), 1);
        // A field without cost data must be present for both roles, so hiding the costs does not
        // empty the search.
        EXPECT_EQ(t->TBPesquisa->FindField(QStringLiteral("TORCAMENTO__DESCRICAO")) != nullptr, true);
        for (const QString& c : custos) {
            SCOPED_TRACE(c.toStdString());
            EXPECT_EQ(t->TBPesquisa->FindField(c) != nullptr, !tecnico) << "read by the statement";
            EXPECT_EQ(t->cxTableView()->ColumnByFieldName(c) != nullptr, !tecnico) << "a column of the result";
            bool condicao = false;
            // The third place a cost could show up: besides the statement and the grid, the list
            // of fields offered for building conditions must leave it out too.
            for (const TInfoCampos& i : t->ZEQcxFilterControl1->CamposVisiveis())
                condicao = condicao || i.Nome == c;
            EXPECT_EQ(condicao, !tecnico) << "offered for conditions";
        }
        // The shared layout loaded again and searched with brings no cost back.
        t->QORcxGrid1->VisaoViewCarregar(t->cxTableView(), QStringLiteral("Custos"));
        t->btnPesquisa->click();
        ASSERT_TRUE(t->TBPesquisa->Active());
        EXPECT_EQ(t->TBPesquisa->FindField(custos[0]) != nullptr, !tecnico);
    }
}

TEST_F(PesquisaAvancada, ATableOpensTheRegisteredScreen)
{
    // The registered screens are global. They are copied here and put back at the end, because the
    // lambda below holds references to locals of this test.
    const TTelasPesquisa antes = TelasPesquisa();
    bool salvar = false;
    RegistraTelasPesquisa([&](QDialog& d) {
        auto& t = static_cast<TFMPesqPadraoAvancada&>(d);
        // The dialog is shown and driven from code, with no modal loop. The picture is taken
        // before OK, since OK hides the window, and the result is read after it.
        d.show();
        t.ZEQcxFilterControl1->SetCriteria(NomeIgual("RITA"));
        t.btnPesquisa->click();
        if (salvar)
            Salva(t, QStringLiteral("Nova"));
        SalvaTela(t, QStringLiteral("pesquisa-avancada"));
        t.BtnOk->click();
        return d.result();
    });
    // The first run only searches and the second also saves a view. Both must land on client 70,
    // but only the second may tell the caller, through FRecarregaVisao, to reload its views.
    for (bool s : {false, true}) {
        salvar = s;
        AbreChamadora();
        EXPECT_TRUE(clientes->PesquisaAvancada(QString()));
        EXPECT_EQ(clientes->FieldByName(QStringLiteral("CODIGO"))->AsInteger(), 70);
        EXPECT_EQ(clientes->FRecarregaVisao, s);
    }
    TelasPesquisa() = antes;
}

} // namespace

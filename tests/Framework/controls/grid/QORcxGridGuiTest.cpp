// The framework grid over its 1,000-row table: the deferred set-up, the navigator and its extra
// buttons, editing and the keys that post, the delete guard, duplication and full screen.
#include "tests/Framework/controls/grid/QORcxGridFixture.h"

#include "platform/dataset/Restore.h"

#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>

using namespace frameworkgridtest;

namespace {

// The customers' company has a default in the dictionary; these rows must start without one.
void SemEmpresaPadrao()
{
    // Works on the dictionary held in memory, through references so the clearing reaches the
    // global list itself. TearDown empties that list, so the change lasts for one test. The tests
    // call this before Grade opens the table; with a default in place COD_EMPRESA would not start
    // null, and the null checks below depend on it.
    for (TSTabela& t : XTabelasSistema)
        if (t.NomeTabela.compare(QLatin1String("TCLIENTE"), Qt::CaseInsensitive) == 0)
            for (TSatrib& a : t.Campos)
                if (a.Campo == QLatin1String("COD_EMPRESA"))
                    a.ValorPadrao.clear();
}

// Builds the grid by hand instead of through Grade, because Grade opens the table and runs the
// messages itself and would hide the state between Loaded and the first data.
TEST_F(GradeFirebird, SetUpWaitsForTheDataAndConfiguresTheColumnsOnce)
{
    grade = std::make_unique<TGradeTeste>(nullptr, &janela);
    grade->CriaVisao();
    grade->Views(0)->SetDataSource(&fonte);
    grade->CriaCampo("NOME", false, 0, false);
    grade->Loaded();
    EXPECT_TRUE(grade->IsLocked()); // the table is still closed
    EXPECT_FALSE(grade->SetupFeito());
    tb.Open();
    // Running the messages here lets any step that was put off to the event loop finish before the
    // results are read.
    Mensagens();
    EXPECT_TRUE(grade->SetupFeito());
    EXPECT_FALSE(grade->IsLocked());
    // The suite's set-up inserts kLinhas - 3 = 997 rows beside the three already there, which
    // gives 1,000.
    EXPECT_EQ(tb.RecordCount(), kLinhas);
    // The first data change gave the column its dictionary settings; a framework table keeps its caption.
    EXPECT_EQ(grade->Views(0)->Columns(0)->HeaderHint(), "Nome completo");
    EXPECT_EQ(grade->Views(0)->Columns(0)->Caption(), "Nome");
    // This one default summary is the count shown on group rows. Its number is checked again after
    // the second Loaded, where a set-up that added it twice would give 2.
    ASSERT_EQ(grade->Views(0)->Model()->DefaultGroupSummaryItems().size(), 1u);
    // The behaviour options every table view gets.
    TGridView* v = grade->Views(0);
    EXPECT_TRUE(v->IndicatorVisible());
    EXPECT_TRUE(v->CellHints());
    EXPECT_FALSE(v->CellAutoHeight()) << "one line per row; rows grow only when a column or the layout asks";
    EXPECT_TRUE(v->ColumnsQuickCustomization());
    EXPECT_EQ(v->CellTextMaxLineCount(), 3);
    // A column taken out of customisation leaves the chooser.
    grade->CriaCampo("CODIGO", false, 0, false);
    grade->RemoverCampo("CODIGO", 0);
    // The lookup by name still finds the column, so RemoverCampo takes it out of the chooser and
    // not out of the view.
    EXPECT_FALSE(v->ColumnByFieldName("CODIGO")->VisibleForCustomization());
    // A second set-up keeps one count and one hook of each handler.
    grade->Loaded();
    Mensagens();
    EXPECT_EQ(grade->Views(0)->Model()->DefaultGroupSummaryItems().size(), 1u);
    TGridNavigator* nav = grade->Views(0)->Navigator();
    // An extra button's index depends on which switches are on, so the button is found by its
    // hint, starting after the standard ones.
    for (int i = nbStandardCount; i < nav->ButtonCount(); ++i)
        if (nav->ButtonHint(i) == TQORcxGrid::HintPainelAgrupar())
            nav->Click(i);
    // The button toggles the panel, so a handler hooked twice would open it and close it again.
    // The list of clicks would then hold two entries instead of one.
    EXPECT_TRUE(grade->Views(0)->GroupByBoxVisible());
    EXPECT_EQ(grade->Cliques.size(), 1);

    // Over an open table the set-up runs at once.
    TGradeTeste aberta;
    aberta.CriaVisao();
    aberta.Views(0)->SetDataSource(&fonte);
    // No messages are run between this call and the checks, which is what proves that the set-up
    // does not wait when the data is already there.
    aberta.Loaded();
    EXPECT_TRUE(aberta.SetupFeito());
    EXPECT_FALSE(aberta.IsLocked());
}

// However often the screen calls Loaded, the set-up takes the lock once and gives it back.
TEST_F(GradeFirebird, LoadedTwiceLeavesNoWaitSign)
{
    // The first case runs Loaded, Loaded, Open; the second runs Loaded, Open, Loaded, and its last
    // Open finds the table already open. Both must end with the set-up done and the lock given
    // back.
    const struct
    {
        const char* caso;
        bool abreEntre; // the table opens between the two calls
    } casos[] = {{"both before the data", false}, {"the second over open data", true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The first case leaves the table open, so it is closed here to let the next grid start
        // without data.
        tb.Close();
        grade = std::make_unique<TGradeTeste>(nullptr, &janela);
        janela.layout()->addWidget(grade.get());
        grade->CriaVisao();
        grade->Views(0)->SetDataSource(&fonte);
        grade->CriaCampo("NOME", false, 0, false);
        // The window has to be on screen for the last check to mean something: a label inside a
        // hidden window reports that it is not visible whatever its own state is.
        janela.show();
        grade->Loaded();
        if (c.abreEntre)
            tb.Open();
        grade->Loaded();
        tb.Open();
        Mensagens();
        EXPECT_TRUE(grade->SetupFeito());
        EXPECT_FALSE(grade->IsLocked());
        // The label is looked up by its text, and the assertion that it exists comes first, so a
        // changed text fails the test instead of passing as a hidden label.
        const QLabel* aviso = nullptr;
        for (const QLabel* l : grade->findChildren<QLabel*>())
            if (l->text() == "Por favor aguarde...")
                aviso = l;
        ASSERT_NE(aviso, nullptr);
        EXPECT_FALSE(aviso->isVisible());
    }
}

TEST_F(GradeFirebird, NavigatorSets)
{
    // One row of expectations for a button set. The values are given by position, so the order of
    // these fields must match the rows below. altera stands for both inserting and deleting in the
    // model, and insereApaga for the two buttons that do the same.
    struct Caso
    {
        TNavegadorBotoes set;
        bool altera, edita, linhaNova, navega, insereApaga, grava, navegador, autoEdit;
    };
    // The sets are applied one after the other to the same grid, so each must also undo what the
    // one before it turned on. For example nbNenhum follows nbCRUDComLinhaInsercao and has to
    // switch off the new-item row, the editing and the navigator.
    const Caso casos[] = {
        {nbNavegacao, false, false, false, true, false, false, true, false},
        {nbCRUD, true, true, false, true, true, true, true, true},
        {nbCRUDComLinhaInsercao, true, true, true, true, true, true, true, true},
        {nbNenhum, false, false, false, false, false, false, false, false},
        {nbSomenteEdicao, false, true, false, true, false, true, true, true},
    };
    TGradeTeste& g = Grade({"NOME"});
    EXPECT_EQ(g.prop_NavegadorBotoes(), nbCRUDComLinhaInsercao);
    const int extras = View()->Navigator()->ButtonCount();
    // The six are group panel, filter panel, full screen, export, print and the training link. The
    // next test turns print off and the two optional ones on, which gives seven.
    EXPECT_EQ(extras, nbStandardCount + 6); // every switch on by default except select-all and duplicate
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.set);
        g.SetProp_NavegadorBotoes(c.set);
        TGridDataModel* m = View()->Model();
        TGridNavigator* n = View()->Navigator();
        EXPECT_EQ(m->Inserting(), c.altera);
        EXPECT_EQ(m->Deleting(), c.altera);
        EXPECT_EQ(m->Editing(), c.edita);
        EXPECT_EQ(m->NewItemRowVisible(), c.linhaNova);
        EXPECT_EQ(n->ButtonVisible(nbFirst), c.navega);
        EXPECT_EQ(n->ButtonVisible(nbLast), c.navega);
        EXPECT_EQ(n->ButtonVisible(nbInsert), c.insereApaga);
        EXPECT_EQ(n->ButtonVisible(nbDelete), c.insereApaga);
        EXPECT_EQ(n->ButtonVisible(nbPost), c.grava);
        EXPECT_EQ(n->ButtonVisible(nbCancel), c.grava);
        EXPECT_FALSE(n->ButtonVisible(nbRefresh));
        EXPECT_EQ(View()->NavigatorVisible(), c.navegador);
        EXPECT_EQ(fonte.AutoEdit(), c.autoEdit);
        EXPECT_EQ(n->ButtonCount(), extras); // the extra buttons are added once
    }
    // The view's own settings stay under nbDefinidoView.
    g.SetProp_NavegadorBotoes(nbNenhum);
    // Editing is turned on by hand after nbNenhum turned it off. nbDefinidoView must then touch
    // nothing: editing stays on as set here, and the navigator stays hidden as nbNenhum left it.
    View()->Model()->SetEditing(true);
    g.SetProp_NavegadorBotoes(nbDefinidoView);
    EXPECT_TRUE(View()->Model()->Editing());
    EXPECT_FALSE(View()->NavigatorVisible());
}

TEST_F(GradeFirebird, ExtraButtonsGoOnTheFirstTableViewOnly)
{
    // The switches are set before the views are created. View 0 is of another kind and views 1 and
    // 2 are table views, so the first table view is not the first view.
    grade = std::make_unique<TGradeTeste>(nullptr, &janela);
    grade->SetProp_BotaoSelecionarTodos(true);
    grade->SetProp_FuncaoDuplicarRegistro(true);
    grade->SetProp_BotaoImprimir(false);
    grade->CriaVisao(tvgOutra);
    grade->CriaVisao();
    grade->CriaVisao();
    grade->Views(1)->SetDataSource(&fonte);
    grade->Views(2)->SetDataSource(&fonte);
    tb.Open();
    grade->Loaded();
    // The result is -1 and not 0, which lets a caller tell a view that has no selectable records
    // from a table view with nothing selected.
    EXPECT_EQ(grade->SelectedRecordCount(), -1); // view 0 is not a table view
    EXPECT_TRUE(grade->GetValueField(0, "NOME").IsNullOrEmpty());
    QStringList hints;
    for (int i = nbStandardCount; i < grade->Views(1)->Navigator()->ButtonCount(); ++i)
        hints.append(grade->Views(1)->Navigator()->ButtonHint(i));
    // The list is compared in the order in which the buttons are added. Print is missing because
    // its switch was turned off above.
    EXPECT_EQ(hints, (QStringList{"Painel de agrupar", "Painel de filtro", "Tela cheia", "Exportar (Ctrl+Shift+E)",
                                  "Selecionar todos", "Duplicar registro (Ctrl+D)",
                                  U("Treinamento: Grade de Dados – Recursos Úteis")}));
    EXPECT_EQ(grade->Views(2)->Navigator()->ButtonCount(), nbStandardCount);
    EXPECT_TRUE(grade->Views(1)->MultiSelect());
    EXPECT_FALSE(grade->PossuiNiveis());
    // The three views above were created without a second argument. Passing 1 here is what makes
    // PossuiNiveis answer true.
    grade->CriaVisao(tvgTabela, 1);
    EXPECT_TRUE(grade->PossuiNiveis());
}

TEST_F(GradeFirebird, EditACellAndPost)
{
    Grade();
    QWidget* editor = Edita(Celula(5, "NOME"));
    ASSERT_TRUE(qobject_cast<QLineEdit*>(editor));
    qobject_cast<QLineEdit*>(editor)->setText("CLIENTE EDITADO");
    // This moves the editor's text into the field and leaves the record in edit state. Writing the
    // row is a separate step, done by the navigator's post button below.
    View()->PostEditingData();
    EXPECT_EQ(tb.State(), dsEdit);
    View()->Navigator()->Click(nbPost);
    EXPECT_EQ(tb.State(), dsBrowse);
    EXPECT_EQ(tb.FieldByName("NOME")->AsString(), "CLIENTE EDITADO");
    EXPECT_EQ(Celula(5, "NOME").data().toString(), "CLIENTE EDITADO");
    EXPECT_TRUE(dialogos->Messages().empty());
    Grava("grade-1000-linhas");
}

TEST_F(GradeFirebird, EnterOnTheLastColumnOfTheNewItemRowPostsAndStartsTheNext)
{
    // The last column is the last on screen, also after the user dragged a header.
    for (const bool arrastado : {false, true}) {
        SCOPED_TRACE(arrastado ? "NOME dragged to the front" : "as designed");
        // The second pass builds a new grid, so the columns are back in the designed order before
        // the header is moved.
        Grade({"COD_EMPRESA", "CODIGO", "NOME"});
        std::vector<std::pair<const char*, const char*>> valores = {
            {"COD_EMPRESA", "1"}, {"CODIGO", "5000"}, {"NOME", "NOVO CLIENTE"}};
        if (arrastado) {
            QHeaderView* h = View()->TreeView()->header();
            // moveSection takes positions on screen, while the column's index is the logical one
            // and does not change when a header is dragged. visualIndex turns the one into the
            // other.
            h->moveSection(h->visualIndex(Coluna("NOME")->Index()), 0);
            // Rotating by two turns COD_EMPRESA, CODIGO, NOME into NOME, COD_EMPRESA, CODIGO, the
            // new order on screen. The last entry must be the last visible column, since that is
            // where Enter is pressed.
            std::rotate(valores.begin(), valores.begin() + 2, valores.end());
        }
        const int antes = tb.RecordCount();
        for (const auto& [campo, valor] : valores) {
            View()->FocusNewItemRow(Coluna(campo));
            ASSERT_TRUE(View()->ShowEditor()) << campo;
            auto* e = qobject_cast<QLineEdit*>(View()->ActiveEditor());
            ASSERT_TRUE(e) << campo;
            e->setText(valor);
            // Enter is sent for the last column alone; the values before it are put into the
            // pending record without posting. In the dragged pass the last column is CODIGO, so a
            // grid that went by the designed order would not post here.
            if (QString(campo) == valores.back().first)
                Tecla(e, Qt::Key_Return); // the last editable column
            else
                View()->PostEditingData();
        }
        Mensagens();
        // The next row is started in the new-item row, its editor open.
        EXPECT_EQ(tb.State(), dsInsert);
        EXPECT_EQ(View()->Model()->RowKind(View()->TreeView()->currentIndex()), grkNewItem);
        EXPECT_NE(View()->ActiveEditor(), nullptr);
        if (!arrastado)
            Grava("grade-linha-nova");
        // The row that Enter started is dropped first, so the count below includes the posted row
        // and not the empty one.
        tb.Cancel();
        EXPECT_EQ(tb.RecordCount(), antes + 1);
        EXPECT_TRUE(tb.Locate("CODIGO", Variant(5000)));
        EXPECT_EQ(tb.FieldByName("NOME")->AsString(), "NOVO CLIENTE");
        EXPECT_TRUE(dialogos->Messages().empty());
        // The suite shares its database: the other tests count and sort the rows.
        tb.Close();
        // Left in place, the row would break the sort test: NOVO CLIENTE comes after MARIA SILVA
        // in the alphabet and would be first in descending order. It would also make 1,001 rows
        // where other tests expect kLinhas.
        con.SqlConnection().Execute("delete from TCLIENTE where CODIGO = 5000");
    }
}

TEST_F(GradeFirebird, EnterBeforeTheLastColumnGoesToTheNextCell)
{
    Grade({"COD_EMPRESA", "CODIGO", "NOME"});
    // CODIGO is the column before the last, so Enter has a cell to move to and must not post.
    auto* e = qobject_cast<QLineEdit*>(Edita(Celula(2, "CODIGO")));
    ASSERT_TRUE(e);
    Tecla(e, Qt::Key_Return);
    Mensagens();
    EXPECT_EQ(View()->TreeView()->currentIndex(), Celula(2, "NOME"));
    EXPECT_NE(View()->ActiveEditor(), nullptr) << "the next cell's editor is open";
    View()->PostEditingData();
    tb.Cancel();
    EXPECT_TRUE(dialogos->Messages().empty());
}

TEST_F(GradeFirebird, AFailedPostStartsNoSecondRow)
{
    // Must come before the grid opens the table. With a default company COD_EMPRESA would not be
    // null and BeforePost below would let the row through.
    SemEmpresaPadrao();
    tb.prop_VerificaSeCamposObrigatorios = false; // the designer's check refuses the row, not the table's
    // The exception stops the post, and the grid shows its text in a message box, which dialogos
    // records.
    tb.BeforePost = [](TDataSet* d) {
        if (d->FieldByName("COD_EMPRESA")->IsNull()) // CODIGO is numbered by the table
            throw Exception(U("Informe a empresa"));
    };
    Grade({"COD_EMPRESA", "CODIGO", "NOME"});
    const int antes = tb.RecordCount();
    View()->FocusNewItemRow(Coluna("NOME"));
    ASSERT_TRUE(View()->ShowEditor());
    auto* e = qobject_cast<QLineEdit*>(View()->ActiveEditor());
    ASSERT_TRUE(e);
    e->setText("SEM CHAVE");
    Tecla(e, Qt::Key_Return);
    Mensagens();
    // Still in insert state, with one message: the refused row is kept for correction. The later
    // check on NOME shows that it is the same row and not a new empty one.
    EXPECT_EQ(tb.State(), dsInsert);
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text, U("Informe a empresa"));
    // Ctrl+S on the same row shows the error again and starts no other row either.
    ASSERT_TRUE(View()->ShowEditor());
    e = qobject_cast<QLineEdit*>(View()->ActiveEditor());
    ASSERT_TRUE(e);
    Tecla(e, Qt::Key_S, Qt::ControlModifier);
    Mensagens();
    EXPECT_EQ(dialogos->Messages().size(), 2u);
    EXPECT_EQ(tb.State(), dsInsert);
    EXPECT_EQ(tb.FieldByName("NOME")->AsString(), "SEM CHAVE");
    tb.Cancel();
    EXPECT_EQ(tb.RecordCount(), antes);
}

TEST_F(GradeFirebird, CtrlSPostsAnEditAndStartsANewRow)
{
    Grade({"COD_EMPRESA", "CODIGO", "NOME"});
    auto* e = qobject_cast<QLineEdit*>(Edita(Celula(2, "NOME")));
    ASSERT_TRUE(e);
    // The text is in the editor alone when Ctrl+S arrives, so the key has to take it from there
    // before it posts.
    e->setText("GRAVADO COM CTRL S");
    Tecla(e, Qt::Key_S, Qt::ControlModifier);
    Mensagens();
    EXPECT_EQ(tb.State(), dsInsert); // the edit was posted and a new row started
    EXPECT_EQ(View()->Model()->RowKind(View()->TreeView()->currentIndex()), grkNewItem);
    // Drops the new row and leaves the edit, which was already posted. That is why the name can
    // still be located below.
    tb.Cancel();
    EXPECT_TRUE(tb.Locate("NOME", Variant(QString("GRAVADO COM CTRL S"))));
    EXPECT_EQ(tb.UpdateStatus(), usUnmodified); // the table applies each post at once
}

TEST_F(GradeFirebird, DeleteGuard)
{
    TGradeTeste& g = Grade({"CODIGO", "NOME"}, true, [](TGradeTeste& g) { g.SetProp_BotaoSelecionarTodos(true); });
    // The deletes stay in the change log, so the suite's database keeps its rows.
    tb.SetProp_AplicaUpdates(false);
    QItemSelectionModel* sel = View()->TreeView()->selectionModel();
    const int antes = tb.RecordCount();
    // Selects whole rows straight through the selection model. The earlier selection is cleared
    // first, so a step acts on exactly the rows it names.
    auto seleciona = [&](std::initializer_list<int> linhas) {
        sel->clearSelection();
        for (int l : linhas)
            sel->select(Celula(l, "NOME"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    seleciona({0, 1});
    EXPECT_EQ(g.SelectedRecordCount(), 2);
    // Kept before anything is deleted, so that after the multiple delete the test can look for
    // this name and show that the second selected row went too.
    const QString segundo = g.GetValueField(1, "NOME").AsString();
    EXPECT_EQ(segundo, Celula(1, "NOME").data().toString());
    EXPECT_TRUE(g.GetValueField(1, "nome").IsNullOrEmpty()); // the field name is compared exactly
    View()->Navigator()->Click(nbDelete);
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text, U("Não é possível excluir mais de uma linha simultâneamente."));
    EXPECT_EQ(tb.RecordCount(), antes);
    EXPECT_EQ(g.Cliques.back(), static_cast<int>(nbDelete)); // the overridable step still ran

    // Allowed, the delete asks once for all the rows; the guard above asked nothing more.
    g.SetProp_PermitirExclusaoMultiplasLinhas(true);
    seleciona({0, 1});
    dialogos->Clear();
    // The answer has to be queued before the click, because the question is asked while the click
    // runs. Here 1 is \"Sim\" and 2 is \"Não\".
    dialogos->QueueAnswer(1);
    View()->Navigator()->Click(nbDelete);
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text, U("Deseja apagar os 2 registros selecionados?"));
    EXPECT_EQ(tb.RecordCount(), antes - 2);
    EXPECT_FALSE(tb.Locate("NOME", Variant(segundo)));

    // One row: "Não" keeps it, "Sim" deletes it.
    g.SetProp_PermitirExclusaoMultiplasLinhas(false);
    // \"Não\" comes first so that the row is still there for \"Sim\". Two rows are already gone,
    // so the counts are antes - 2 after the first answer and antes - 3 after the second.
    for (int resposta : {2, 1}) {
        seleciona({0});
        dialogos->Clear();
        dialogos->QueueAnswer(resposta);
        View()->Navigator()->Click(nbDelete);
        ASSERT_EQ(dialogos->Messages().size(), 1u);
        EXPECT_EQ(dialogos->Messages()[0].text, U("Deseja apagar o registro agora?"));
        EXPECT_EQ(tb.RecordCount(), resposta == 1 ? antes - 3 : antes - 2);
    }
    // Throws away the three deletes held in the change log before the table is closed.
    tb.CancelUpdates();
}

TEST_F(GradeFirebird, DuplicateLeavesOutKeysAndIgnoredFields)
{
    // With a default company the new record would get a COD_EMPRESA of its own, and the test could
    // not tell whether the key had been left out of the copy.
    SemEmpresaPadrao();
    TGradeTeste& g = Grade({"COD_EMPRESA", "CODIGO", "NOME", "TIPO", "LIMITE"}, true, [](TGradeTeste& g) {
        g.SetProp_FuncaoDuplicarRegistro(true);
        // The spaces and the lower-case name are deliberate: the list must be trimmed and matched
        // without regard to case, unlike the field name given to GetValueField.
        g.SetProp_CamposIgnoradosAoDuplicar(" LIMITE, nome ");
    });
    QStringList ordem;
    // Writes down the table's state as well as the order. It must be dsBrowse, which shows that
    // the event comes before the insert, while the fields still hold the source row.
    g.OnAntesDuplicacao = [&](QObject*) { ordem << "antes" << QString::number(tb.State()); };
    g.OnDepoisDuplicacao = [&](QObject*) { ordem << "depois"; };
    // Moving the tree's current cell also moves the table to that record, so TIPO can be read from
    // tb on the next line.
    View()->TreeView()->setCurrentIndex(Celula(10, "NOME"));
    const QString tipo = tb.FieldByName("TIPO")->AsString();
    const int antes = tb.RecordCount();
    View()->Navigator()->Click(BotaoExtra(TQORcxGrid::HintDuplicar()));
    EXPECT_EQ(ordem, (QStringList{"antes", QString::number(dsBrowse), "depois"}));
    EXPECT_EQ(tb.State(), dsInsert);
    EXPECT_TRUE(tb.FieldByName("CODIGO")->IsNull());
    EXPECT_TRUE(tb.FieldByName("COD_EMPRESA")->IsNull());
    EXPECT_TRUE(tb.FieldByName("NOME")->IsNull());
    EXPECT_TRUE(tb.FieldByName("LIMITE")->IsNull());
    // TIPO is the one column of this grid that is neither a key nor on the ignored list, so it
    // alone shows that values are copied at all.
    EXPECT_EQ(tb.FieldByName("TIPO")->AsString(), tipo);
    tb.Cancel();

    // Ctrl+D in a cell editor does the same.
    auto* e = Edita(Celula(3, "TIPO"));
    ASSERT_TRUE(e);
    Tecla(e, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(tb.State(), dsInsert);
    tb.Cancel();
    EXPECT_EQ(tb.RecordCount(), antes);
}

TEST_F(GradeFirebird, SortGroupAndFindPanel)
{
    Grade();
    TGridDataModel* m = View()->Model();
    m->SortBy(Coluna("NOME"), Qt::DescendingOrder);
    EXPECT_EQ(m->index(1, Coluna("NOME")->Index()).data().toString(), "MARIA SILVA"); // after the new-item row

    View()->Navigator()->Click(BotaoExtra(TQORcxGrid::HintPainelFiltro()));
    EXPECT_EQ(View()->FindPanelMode(), fpAlways);
    EXPECT_EQ(View()->FindPanelInfoText(), "Digite um texto para filtrar...");
    // The inserted names run from CLIENTE 0001 to CLIENTE 0997, so this text matches the last of
    // them and no other. The filter acts as the text changes, with no messages run in between.
    View()->FindPanelEdit()->setText("CLIENTE 0997"); // typed into the find panel
    EXPECT_EQ(m->ShownRecordCount(), 1);
    Grava("grade-painel-filtro");
    // The text is cleared before the panel is hidden, so that the groups below count the whole
    // table and not the one row found.
    m->SetFindText(QString());
    View()->Navigator()->Click(BotaoExtra(TQORcxGrid::HintPainelFiltro()));
    EXPECT_EQ(View()->FindPanelMode(), fpNever);

    View()->Navigator()->Click(BotaoExtra(TQORcxGrid::HintPainelAgrupar()));
    EXPECT_TRUE(View()->GroupByBoxVisible());
    Coluna("TIPO")->SetGroupIndex(0);
    QStringList grupos;
    // Group rows are picked by kind, since the new-item row is also at the top level of the model.
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->RowKind(m->index(r, 0)) == grkGroup)
            grupos << m->index(r, 0).data().toString();
    ASSERT_EQ(grupos.size(), 2);
    // The order of the groups is not what is tested, so the texts are sorted to put F before J.
    grupos.sort();
    // Of the 997 inserted rows the 332 whose number divides by 3 are J and the other 665 are F.
    // The three rows that were there before add two F and one J, which gives 667 and 333.
    EXPECT_TRUE(grupos[0].contains("F") && grupos[0].endsWith("(Quantidade=667)")) << grupos[0].toStdString();
    EXPECT_TRUE(grupos[1].contains("J") && grupos[1].endsWith("(Quantidade=333)")) << grupos[1].toStdString();
    View()->TreeView()->expandAll();
    Grava("grade-agrupada");
}

TEST_F(GradeFirebird, FullScreenMovesTheGridAndPutsItBack)
{
    TGradeTeste& g = Grade({"NOME"});
    const int botao = BotaoExtra(TQORcxGrid::HintTelaCheia());
    ASSERT_GE(botao, 0);
    const QString titulo = QApplication::applicationDisplayName();
    // The lambda holds titulo by reference, so titulo has to be declared before volta in order to
    // outlive it.
    TRestore volta([&] { QApplication::setApplicationDisplayName(titulo); }); // later tests see their own
    QApplication::setApplicationDisplayName("Sistema de teste");
    bool aberta = false;
    // This runs in place of the dialog's modal loop, while the grid is still inside the form. It
    // is the one moment at which the full-screen state can be checked; once the click returns the
    // grid is back.
    g.AoAbrirTelaCheia = [&](QDialog& form) {
        aberta = true;
        EXPECT_EQ(g.parentWidget(), &form);
        EXPECT_EQ(form.windowTitle(), "Sistema de teste");
        EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
        // The button is disabled while the grid is in the form, so full screen cannot be opened
        // from within itself.
        EXPECT_FALSE(View()->Navigator()->ButtonEnabled(botao));
        EXPECT_GT(form.minimumWidth(), 0);
    };
    View()->Navigator()->Click(botao);
    EXPECT_TRUE(aberta);
    EXPECT_EQ(g.parentWidget(), &janela);
    EXPECT_EQ(janela.layout()->indexOf(&g), 0);
    EXPECT_TRUE(View()->Navigator()->ButtonEnabled(botao));

    View()->Navigator()->Click(BotaoExtra(TQORcxGrid::HintRecursosUteis()));
    ASSERT_EQ(g.Enderecos.size(), 1);
    EXPECT_TRUE(g.Enderecos[0].endsWith("/treinamentos/grade-de-dados-recursos-uteis/"));
    EXPECT_TRUE(g.Enderecos[0].startsWith("https://"));
}

// Back from full screen the grid takes the same slot of whatever held it.
TEST_F(GradeFirebird, FullScreenGivesTheGridBackItsPlaceInAnyParent)
{
    using TMonta = std::function<void(QWidget* conteiner, QWidget* grade)>;
    using TLugar = std::function<QString(QWidget* grade)>;
    // For each kind of parent, monta puts the grid in the middle of two neighbours where the
    // parent can hold several widgets, and lugar describes its place as text, or \"fora\" when it
    // is not there. Comparing the text before and after covers the position and the settings that
    // go with it.
    const struct
    {
        const char* caso;
        TMonta monta;
        TLugar lugar;
    } casos[] = {
        {"splitter",
         [](QWidget* c, QWidget* g) {
             auto* d = new QSplitter(c);
             c->layout()->addWidget(d);
             d->addWidget(new QLabel("a"));
             d->addWidget(g);
             d->addWidget(new QLabel("b"));
             d->setSizes({100, 600, 300});
         },
         [](QWidget* g) {
             auto* d = qobject_cast<QSplitter*>(g->parentWidget());
             if (!d)
                 return QString("fora");
             // Shares in tenths: the splitter may end a pixel wider.
             QStringList t{QString::number(d->indexOf(g))};
             int soma = 0;
             for (int l : d->sizes())
                 soma += l;
             // The floating-point factor keeps the division from being cut to whole numbers. Sizes
             // of 100, 600 and 300 give 1, 6 and 3, so with the grid at index 1 the text is \"1 1
             // 6 3\".
             for (int l : d->sizes())
                 t << QString::number(qRound(10.0 * l / soma));
             return t.join(' ');
         }},
        {"stacked widget",
         [](QWidget* c, QWidget* g) {
             auto* p = new QStackedWidget(c);
             c->layout()->addWidget(p);
             p->addWidget(new QLabel("a"));
             p->addWidget(g);
             p->addWidget(new QLabel("b"));
             // The grid's page is made current so that the grid is visible, and so that losing the
             // current page on the way out and back shows in the text, which should read \"1 1
             // 3\".
             p->setCurrentIndex(1);
         },
         [](QWidget* g) {
             auto* p = qobject_cast<QStackedWidget*>(g->parentWidget());
             return p ? QStringLiteral("%1 %2 %3").arg(p->indexOf(g)).arg(p->currentIndex()).arg(p->count()) : "fora";
         }},
        {"tab widget",
         [](QWidget* c, QWidget* g) {
             auto* a = new QTabWidget(c);
             c->layout()->addWidget(a);
             a->addTab(new QLabel("a"), "A");
             a->addTab(g, "Clientes");
             a->addTab(new QLabel("b"), "B");
             // A tab's text and tooltip belong to the tab and are lost when its page is removed,
             // so they have to be put back with the page.
             a->setTabToolTip(1, "Os clientes");
             a->setCurrentIndex(1);
         },
         [](QWidget* g) {
             QTabWidget* a = nullptr;
             // A page's direct parent is the tab widget's internal stack and not the tab widget
             // itself, so the search goes up through the parents.
             for (QWidget* w = g->parentWidget(); w && !a; w = w->parentWidget())
                 a = qobject_cast<QTabWidget*>(w);
             if (!a || a->indexOf(g) < 0)
                 return QString("fora");
             const int i = a->indexOf(g);
             return QStringLiteral("%1 %2 %3 %4 %5").arg(i).arg(a->tabText(i), a->tabToolTip(i)).arg(a->currentIndex()).arg(a->count());
         }},
        {"grid layout",
         [](QWidget* c, QWidget* g) {
             auto* w = new QWidget(c);
             c->layout()->addWidget(w);
             auto* l = new QGridLayout(w);
             l->addWidget(new QLabel("a"), 0, 0);
             // Row 1, column 0, one row high and two columns wide, aligned to the top. The span
             // and the alignment are not the defaults, so putting the grid back by row and column
             // alone would change the text.
             l->addWidget(g, 1, 0, 1, 2, Qt::AlignTop);
             l->addWidget(new QLabel("b"), 2, 1);
         },
         [](QWidget* g) {
             auto* l = g->parentWidget() ? qobject_cast<QGridLayout*>(g->parentWidget()->layout()) : nullptr;
             const int i = l ? l->indexOf(g) : -1;
             if (i < 0)
                 return QString("fora");
             int r, c, rs, cs;
             l->getItemPosition(i, &r, &c, &rs, &cs);
             return QStringLiteral("%1 %2 %3 %4 %5").arg(r).arg(c).arg(rs).arg(cs).arg(int(l->itemAt(i)->alignment()));
         }},
        {"form layout",
         [](QWidget* c, QWidget* g) {
             auto* w = new QWidget(c);
             c->layout()->addWidget(w);
             auto* l = new QFormLayout(w);
             l->addRow("Um", new QLabel("a"));
             // The layout makes the row's label from this text. The grid must come back as the
             // field of row 1 among three rows, without adding a row or losing its label.
             l->addRow("Grade", g);
             l->addRow("Dois", new QLabel("b"));
         },
         [](QWidget* g) {
             auto* l = g->parentWidget() ? qobject_cast<QFormLayout*>(g->parentWidget()->layout()) : nullptr;
             if (!l)
                 return QString("fora");
             int linha = -1;
             QFormLayout::ItemRole papel;
             l->getWidgetPosition(g, &linha, &papel);
             return QStringLiteral("%1 %2 %3").arg(linha).arg(int(papel)).arg(l->rowCount());
         }},
        {"scroll area",
         [](QWidget* c, QWidget* g) {
             auto* a = new QScrollArea(c);
             c->layout()->addWidget(a);
             a->setWidgetResizable(true);
             a->setWidget(g);
         },
         [](QWidget* g) {
             QScrollArea* a = nullptr;
             for (QWidget* w = g->parentWidget(); w && !a; w = w->parentWidget())
                 a = qobject_cast<QScrollArea*>(w);
             // The widget of a scroll area is a child of its viewport, so both the area's own
             // record and the real parent are checked.
             return a && a->widget() == g && g->parentWidget() == a->viewport() ? QString("dentro") : QString("fora");
         }},
        {"main window",
         [](QWidget* c, QWidget* g) {
             auto* j = new QMainWindow(c, Qt::Widget);
             j->setWindowFlags(Qt::Widget); // a main window is a window of its own otherwise
             c->layout()->addWidget(j);
             j->setCentralWidget(g);
         },
         [](QWidget* g) {
             auto* j = qobject_cast<QMainWindow*>(g->parentWidget());
             return j && j->centralWidget() == g ? QString("central") : QString("fora");
         }},
    };
    // The table is open before the grids are built, so in each case Loaded finds data and does its
    // set-up at once.
    tb.Open();
    janela.show();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        auto* conteiner = new QWidget(&janela);
        new QVBoxLayout(conteiner);
        janela.layout()->addWidget(conteiner);
        grade = std::make_unique<TGradeTeste>(nullptr, conteiner);
        grade->CriaVisao();
        grade->Views(0)->SetDataSource(&fonte);
        grade->CriaCampo("NOME", false, 0, false);
        c.monta(conteiner, grade.get());
        grade->Loaded();
        Mensagens();
        ASSERT_TRUE(ProcessEventsUntil([&] { return grade->isVisible(); }, 5000));
        const QString antes = c.lugar(grade.get());
        // If the description failed to find the grid in the first place, \"fora\" would equal
        // \"fora\" at the end and the case would pass without testing anything.
        ASSERT_NE(antes, "fora");
        const int botao = BotaoExtra(TQORcxGrid::HintTelaCheia());
        ASSERT_GE(botao, 0);
        bool aberta = false;
        grade->AoAbrirTelaCheia = [&](QDialog& form) {
            aberta = grade->parentWidget() == &form;
            EXPECT_EQ(c.lugar(grade.get()), "fora");
        };
        View()->Navigator()->Click(botao);
        EXPECT_TRUE(aberta);
        EXPECT_EQ(c.lugar(grade.get()), antes);
        EXPECT_TRUE(grade->isVisible());
        // The grid is owned by the unique_ptr and is also a Qt child inside the container.
        // Destroying it first takes it out of its parent; the other order would delete it with the
        // container and then a second time through the pointer.
        grade.reset(); // before the container that holds it
        delete conteiner;
    }
}

TEST_F(GradeFirebird, KeysButtonsAndCellEditorInit)
{
    QStringList ordem;
    TGradeTeste& g = Grade({"CODIGO", "NOME", "COD_CIDADE"}, true, [&](TGradeTeste& g) {
        g.SetProp_BotaoSelecionarTodos(true);
        // The screen's handler is set before Loaded runs, so the grid's own key handling has to be
        // added to it and not put in its place.
        g.Views(0)->OnKeyDown = [&](TGridView*, int& key, Qt::KeyboardModifiers) {
            if (key == Qt::Key_E)
                ordem << "da tela";
        };
    });
    View()->TreeView()->setCurrentIndex(Celula(0, "NOME"));
    Tecla(View()->TreeView(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(g.Exportacoes, 1);
    EXPECT_EQ(ordem, QStringList{"da tela"}); // the screen's own handler ran first
    // Without Shift the shortcut must not export, so the count stays at 1. The print and export
    // buttons below then bring it to 2 exports and 1 print.
    Tecla(View()->TreeView(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(g.Exportacoes, 1);

    View()->Navigator()->Click(BotaoExtra(TQORcxGrid::HintExportar()));
    View()->Navigator()->Click(BotaoExtra(TQORcxGrid::HintImprimir()));
    EXPECT_EQ(g.Exportacoes, 2);
    EXPECT_EQ(g.Impressoes, 1);
    View()->Navigator()->Click(BotaoExtra(TQORcxGrid::HintSelecionarTodos()));
    // The selection covers the 1,000 records; the new-item row is not counted.
    EXPECT_EQ(g.SelectedRecordCount(), kLinhas);

    // The screen decides a cell is read-only when its editor opens.
    QStringList entradas;
    bool bloqueia = true;
    // Called when a cell's editor opens, with the answer returned through readOnly. bloqueia is
    // captured by reference, so changing it later changes the answer without setting the handler
    // again.
    g.OnColEnter = [&](QObject* band, TGridColumn*, QWidget* editor, const QString& campo, bool& readOnly) {
        EXPECT_EQ(band, View());
        EXPECT_NE(editor, nullptr);
        entradas << campo;
        readOnly = bloqueia && (campo == "NOME" || campo == "COD_CIDADE");
    };
    // The select-all button above left every record selected, so the selection is cleared before
    // single cells are edited.
    View()->ClearSelection();
    auto* nome = qobject_cast<QLineEdit*>(Edita(Celula(1, "NOME")));
    ASSERT_TRUE(nome);
    EXPECT_TRUE(nome->isReadOnly());
    // A read-only editor is also taken out of the Tab order, besides refusing text.
    EXPECT_FALSE(nome->focusPolicy() & Qt::TabFocus);
    auto* cidade = qobject_cast<QLineEdit*>(Edita(Celula(1, "COD_CIDADE")));
    ASSERT_TRUE(cidade);
    // The list is checked before front() is called on it, which is not allowed on an empty list.
    ASSERT_FALSE(cidade->actions().isEmpty());
    EXPECT_FALSE(cidade->actions().front()->isEnabled()); // the search button follows the read-only state
    auto* codigo = qobject_cast<QLineEdit*>(Edita(Celula(1, "CODIGO")));
    ASSERT_TRUE(codigo);
    EXPECT_FALSE(codigo->isReadOnly());
    // One entry per opened editor, in the order of opening: the question is asked once for each,
    // and also for CODIGO, which stays editable.
    EXPECT_EQ(entradas, (QStringList{"NOME", "COD_CIDADE", "CODIGO"}));

    // The answer held for those cells only: asked again, the column edits.
    bloqueia = false;
    auto* outro = qobject_cast<QLineEdit*>(Edita(Celula(2, "NOME")));
    ASSERT_TRUE(outro);
    EXPECT_FALSE(outro->isReadOnly());
    // The answer is applied to the editor and not stored in the column. Stored there, one locked
    // cell would lock the whole column.
    EXPECT_FALSE(View()->ColumnByFieldName("NOME")->Properties().ReadOnly);
    outro->setText("NOME NOVO");
    View()->PostEditingData();
    EXPECT_EQ(Celula(2, "NOME").data().toString(), "NOME NOVO");
    auto* cidade2 = qobject_cast<QLineEdit*>(Edita(Celula(2, "COD_CIDADE")));
    ASSERT_TRUE(cidade2);
    ASSERT_FALSE(cidade2->actions().isEmpty());
    // The search button is enabled again in another row of the same column, so its state too is
    // decided anew with each editor.
    EXPECT_TRUE(cidade2->actions().front()->isEnabled());
}

} // namespace

// The grid's view popup menu and what it reaches (the layouts, the buttons, ini export and
// import), the popup-menu component, the manager dialog, and the images of the extra buttons.
#include "tests/Framework/controls/grid/QORcxGridVisoesFixture.h"
#include "Framework/controls/grid/GerenciarVisoes.h"
#include "Framework/controls/grid/QORcxGridPopupMenu.h"
#include "platform/ui/ImageList.h"
#include "tests/support/Telas.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace visoestest;

namespace {

// --- the popup menu ---

TEST_F(Visoes, MenuHoldsButtonsLayoutsAndFormattingOnceHoweverOftenItIsBuilt)
{
    Abre();
    QMenu* menu = Menu();
    ASSERT_NE(menu, nullptr);
    // The item is a child of the menu and sits before the layouts submenu, so the rebuild two
    // lines down must keep an item the grid did not create.
    QAction* doForm = new QAction("Item do form", menu);
    menu->insertAction(SubmenuVisoes()->menuAction(), doForm); // as an item of the form's design
    grade->VisaoCriaMenuPopup(View(), false);

    // The extra buttons on by default, in their order; the standard buttons only show
    // default hints and get no item.
    QStringList esperado{TQORcxGrid::HintPainelAgrupar(), TQORcxGrid::HintPainelFiltro(), TQORcxGrid::HintTelaCheia(),
                         TQORcxGrid::HintExportar(),      TQORcxGrid::HintImprimir(),     TQORcxGrid::HintRecursosUteis()};
    esperado << "-" << "Item do form" << QString::fromUtf8("Visões") << QString::fromUtf8("Formatação Condicional");
    EXPECT_EQ(Textos(menu), esperado);
    // Ten texts are expected, so 10 - 4 gives index 6: the separator right after the six button
    // items.
    EXPECT_EQ(menu->actions().at(static_cast<int>(esperado.size()) - 4)->objectName(), "cxGrid1DBTableView1SeparadorVisoes");
    // Item names carry the navigator index of their button. The first extra button comes right
    // after the standard ones, so its index is nbStandardCount.
    EXPECT_EQ(menu->actions().front()->objectName(), QStringLiteral("cxGrid1DBTableView1Button%1").arg(nbStandardCount));

    // Saving twice from the menu and managing: still one of each.
    for (const char* nome : {"Um", "Dois"}) {
        // The answer is queued before the trigger because the action runs its slot before
        // trigger() returns, and the name dialog takes its reply from the queue. The first
        // argument is the button: 1 accepts, 2 cancels.
        dialogos->QueueAnswer(1, nome);
        Item(SubmenuVisoes(), QString::fromUtf8("Salvar visão"))->trigger();
    }
    grade->AoGerenciar = [](TFMGerenciarVisoes&) { return true; };
    Item(SubmenuVisoes(), QString::fromUtf8("Gerenciar visões"))->trigger();
    EXPECT_EQ(grade->Gerenciamentos, 1);
    EXPECT_EQ(Textos(menu), esperado);
    // Layouts are listed by name and not by the order of saving: "Um" was saved first but stands
    // after "Dois". The system default stays on top, outside that order.
    EXPECT_EQ(Textos(SubmenuVisoes()),
              (QStringList{QString::fromUtf8("Padrão do Sistema"), "Dois", "Um", "-", QString::fromUtf8("Salvar visão"),
                           QString::fromUtf8("Gerenciar visões"), "-", QString::fromUtf8("Exportar visão"),
                           QString::fromUtf8("Importar visão")}));
    for (QAction* a : SubmenuVisoes()->actions()) {
        if (!a->isSeparator()) {
            // Fixed entries and layout entries alike carry their view in this property.
            EXPECT_EQ(a->property("zeqVisao").value<QObject*>(), View()) << a->text().toStdString();
        }
    }
}

// The menu the screen gave the view becomes the grid's: its items after the button items.
TEST_F(Visoes, TheViewsOwnMenuIsTakenOverWithItsItems)
{
    // The menu is on the stack with the form as parent. It is destroyed when the test body ends,
    // before the fixture's form, and so leaves the form's children before the form could delete
    // it.
    QMenu daTela(&form);
    daTela.setObjectName("pmClientes");
    int enviados = 0;
    daTela.addAction("Imprimir etiqueta");
    QObject::connect(daTela.addAction("Enviar e-mail"), &QAction::triggered, [&] { ++enviados; });
    // The menu is handed over inside the callback, so the view already has it when the grid builds
    // its popup.
    Abre([&](TGradeVisoes& g) { g.Views(0)->SetPopupMenu(&daTela); });
    EXPECT_EQ(Menu(), &daTela);
    EXPECT_EQ(View()->PopupMenu(), nullptr); // the view lets it go
    EXPECT_EQ(grade->GridPopupMenu()->PopupMenuOf(View()), &daTela);
    EXPECT_EQ(daTela.objectName(), "pmClientes");
    const QStringList textos = Textos(&daTela);
    // The first separator ends the button items. Requiring an index above 0 rules out both a
    // missing separator (-1) and one at the top with no button items before it.
    const int sep = static_cast<int>(textos.indexOf("-"));
    ASSERT_GT(sep, 0);
    EXPECT_EQ(textos.front(), TQORcxGrid::HintPainelAgrupar());
    EXPECT_EQ(textos.mid(sep + 1), (QStringList{"Imprimir etiqueta", "Enviar e-mail", QString::fromUtf8("Visões"),
                                                 QString::fromUtf8("Formatação Condicional")}));
    // The count shows that the screen's own connection to the action survived the takeover.
    Item(&daTela, "Enviar e-mail")->trigger();
    EXPECT_EQ(enviados, 1);
    // Built again, the screen's items stay once.
    grade->VisaoCriaMenuPopup(View(), false);
    EXPECT_EQ(Textos(&daTela), textos);
    // The screen's menu outlives the grid: its items still work, the grid's do nothing.
    grade.reset();
    // The first trigger raises the count from 1 to 2. The second one runs an item whose grid is
    // gone, and must neither crash nor change the count.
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
    // The item takes over the button's state at aboutToShow. The signal is emitted by hand because
    // this test never opens the menu.
    emit menu->aboutToShow();
    EXPECT_FALSE(item->isEnabled());
    nav->SetCustomButtonEnabled(agrupar, true);
    emit menu->aboutToShow();
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_TRUE(View()->GroupByBoxVisible());
    // Disabled since the menu opened.
    nav->SetCustomButtonEnabled(agrupar, false);
    // No aboutToShow came after the button was disabled, so the item is still enabled and its slot
    // runs. The message proves that the slot checks the button again and does not rely on the
    // item's state.
    item->trigger();
    EXPECT_TRUE(View()->GroupByBoxVisible());
    EXPECT_EQ(Mostradas(), QStringList{QString::fromUtf8("Essa Função está desabilitada")});
}

// Only buttons with a hint of their own get an item, and never a hidden one.
TEST_F(Visoes, ButtonItemsOnlyForVisibleButtonsWithTheirOwnHint)
{
    // Set inside the callback and used after it, so that the hints and extra buttons are in place
    // before the grid adds its own.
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
        // Only nbPost meets both conditions. nbRefresh has its own hint but is hidden, and the
        // other standard buttons have just the default hints.
        EXPECT_EQ(item(b) != nullptr, b == nbPost);
    }
    const QStringList textos = Textos(Menu());
    // Items follow the button indexes: the standard button first, then the screen's button, added
    // during the callback, then the grid's extra ones.
    EXPECT_EQ(textos.mid(0, 4),
              (QStringList{"Gravar", "Da tela", TQORcxGrid::HintPainelAgrupar(), TQORcxGrid::HintPainelFiltro()}));
    EXPECT_FALSE(textos.contains("Escondido"));
    EXPECT_FALSE(textos.contains("Recarregar"));

    // A button hidden after the menu was built leaves it when the menu opens.
    const int treino = nav->ButtonCount() - 1; // the training button, the last extra one
    ASSERT_NE(item(treino), nullptr);
    nav->SetButtonVisible(treino, false);
    emit Menu()->aboutToShow();
    // The item is hidden and not deleted: the lookup by name still has to find it here.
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
    // Qt reads a single ampersand in an action's text as a shortcut mark, so the name "P&D" is
    // written "P&&D" in the menu. The name under which the layout is stored keeps one ampersand.
    QAction* pd = Item(SubmenuVisoes(), "P&&D");
    ASSERT_NE(pd, nullptr);
    // Back to the design first. Otherwise the view would already equal the saved layout and the
    // comparison would pass without any load.
    GridLayout::Restore(*View(), desenho);
    pd->trigger();
    Mensagens();
    EXPECT_EQ(Layout(), salvo);

    // The manager shows and acts on the whole key.
    std::vector<QString> vistas;
    grade->AoGerenciar = [&](TFMGerenciarVisoes& d) {
        for (int i = 0; i < d.RecordCount(); ++i)
            vistas.push_back(d.Visao(i));
        // Rows are in the order listed in vistas below, so row 1 is "cliente;novo" and row 0 is
        // "P&D". Each action works on the current row, which is why the row is set before each
        // one.
        d.SetLinhaAtual(1);
        d.DefinirComoPadrao();
        d.SetLinhaAtual(0);
        d.Excluir();
        return true;
    };
    Item(SubmenuVisoes(), QString::fromUtf8("Gerenciar visões"))->trigger();
    // Keys elsewhere use the semicolon as a separator, so a name cut at it would show up here as
    // "cliente" or "novo". The capital P sorts before the small c.
    EXPECT_EQ(vistas, (std::vector<QString>{"P&D", "cliente;novo"}));
    EXPECT_EQ(Lista(), QStringList{"cliente;novo"});
    // The default is marked by the section the row is in, the view's section name plus PESQPADRAO,
    // and not by a flag in its value.
    EXPECT_EQ(Linhas(S() + "PESQPADRAO", "cliente;novo"), 1);
    EXPECT_EQ(Textos(SubmenuVisoes()).mid(0, 2), (QStringList{QString::fromUtf8("Padrão do Sistema"), "cliente;novo"}));

    // Cancelled: nothing changes.
    grade->AoGerenciar = [](TFMGerenciarVisoes& d) {
        // A delete made in the dialog reaches the store only if the dialog is accepted. Returning
        // false cancels it, so the row must still be there afterwards.
        d.Excluir();
        return false;
    };
    Item(SubmenuVisoes(), QString::fromUtf8("Gerenciar visões"))->trigger();
    EXPECT_EQ(Lista(), QStringList{"cliente;novo"});
}

// A blank answer brings the question back until a name or a cancel comes. Three spaces and the
// empty text are both refused, so the third answer is the one used and three dialogs are recorded.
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
    // Spaces alone count as blank, but a real name is stored with the spaces around it, and the
    // menu item is found under that same text.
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
    // Nothing has been saved or changed yet, so the layout read here is the design that the menu
    // item must bring back.
    const QString desenho = Layout();
    std::vector<QString> eventos;
    grade->OnAntesCarregarVisao = [&](QObject*, const QString& n) { eventos.push_back("antes " + n); };
    grade->OnDepoisCarregarVisao = [&](QObject*, const QString& n) { eventos.push_back("depois " + n); };
    Muda();
    View()->CreateColumn()->SetWidth(70); // neither field nor caption: freed by the restore
    Item(SubmenuVisoes(), QString::fromUtf8("Padrão do Sistema"))->trigger();
    Mensagens();
    EXPECT_EQ(Layout(), desenho);
    // The events carry the fixed name "PADRAO" and not the text of the menu item, so handlers can
    // recognise this case.
    EXPECT_EQ(eventos, (std::vector<QString>{"antes PADRAO", "depois PADRAO"}));
}

TEST_F(Visoes, IniExportImportRoundTripAndGarbage)
{
    QTemporaryDir pasta;
    Abre();
    Muda();
    const QString exportado = Layout();
    // This path is used as the file chosen for both export and import. Left empty, it means that
    // no file was chosen, as the last step of the test does.
    grade->Arquivo = pasta.filePath("visao.ini");
    Item(SubmenuVisoes(), QString::fromUtf8("Exportar visão"))->trigger();
    QFile f(grade->Arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), exportado);
    f.close();

    // The view goes back to the design so that only a real import can make it equal the exported
    // layout again.
    GridLayout::Restore(*View(), grade->LayoutPadraoSistema(View()));
    std::vector<QString> eventos;
    grade->OnAntesCarregarVisao = [&](QObject*, const QString& n) { eventos.push_back("antes " + n); };
    grade->OnDepoisCarregarVisao = [&](QObject*, const QString& n) { eventos.push_back("depois " + n); };
    Item(SubmenuVisoes(), QString::fromUtf8("Importar visão"))->trigger();
    Mensagens();
    EXPECT_EQ(Layout(), exportado);
    // An imported layout has no name, so both events fire with an empty one. That is why the texts
    // end in a space.
    EXPECT_EQ(eventos, (std::vector<QString>{"antes ", "depois "}));
    EXPECT_EQ(Mostradas(), QStringList{QString::fromUtf8("A visão foi importada porém não foi salva. Caso queria manter a "
                                                         "visão no sistema salve utilizando \"Salvar visão\"")});
    EXPECT_TRUE(Lista().isEmpty()); // imported, not saved

    // Garbage: "Erro:" and the view as it was, still usable.
    for (const QByteArray& lixo : {QByteArray("\x89PNG\r\n\x1a\n\0\0garbage", 16), QByteArray("[View]\nVersion=1\n[Column]\nName=ID\nWidth=-3\n")}) {
        // Cleared on each pass so that exactly one message belongs to this input. The first input
        // is binary and needs an explicit length because of its zero bytes. The second has the
        // shape of a layout but a column width of -3, which must be refused as well.
        dialogos->Clear();
        GravaArquivo(grade->Arquivo, lixo);
        Item(SubmenuVisoes(), QString::fromUtf8("Importar visão"))->trigger();
        ASSERT_EQ(Mostradas().size(), 1);
        EXPECT_TRUE(Mostradas().front().startsWith("Erro:")) << Mostradas().front().toStdString();
        // A rejected file must not be applied in part: the view keeps the layout from the good
        // import, and no lock is left on the grid.
        EXPECT_EQ(Layout(), exportado);
        EXPECT_FALSE(grade->IsLocked());
    }
    // No file chosen: nothing.
    dialogos->Clear();
    grade->Arquivo.clear();
    Item(SubmenuVisoes(), QString::fromUtf8("Importar visão"))->trigger();
    EXPECT_TRUE(dialogos->Trace().empty());
}
// --- the popup-menu component ---

TEST_F(Visoes, FindPanelHeaderItemIsLastCheckedWhileAlwaysShownAndToggles)
{
    Abre();
    for (TGridFindPanelMode modo : {fpAlways, fpManual, fpNever}) {
        View()->SetFindPanelMode(modo);
        // A new menu on each pass, so that it holds the entries of a single fill and the last one
        // reflects the current mode.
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
        // The item knows two results only: fpAlways goes to fpNever, while fpManual and fpNever
        // both go to fpAlways. Toggling twice from fpManual therefore does not lead back to it.
        EXPECT_EQ(View()->FindPanelMode(), modo == fpAlways ? fpNever : fpAlways) << modo;
    }
}

TEST_F(Visoes, PopupOpensOnCellsAndEmptySpaceOnceForEachView)
{
    Abre();
    View()->Model()->SetFindText("Cliente 3"); // two rows, room below them
    form.show();
    // The positions below come from the tree's geometry, so the view has to be visible before they
    // are read.
    ProcessEventsUntil([&] { return View()->isVisible(); }, 5000);
    TQORcxGridPopupMenu* comp = grade->GridPopupMenu();
    ASSERT_NE(comp, nullptr);
    QTreeView* tree = View()->TreeView();
    const QPoint celula = tree->visualRect(View()->Model()->IndexOfDataRow(0, 1)).center();
    // A point three pixels above the bottom of the viewport. The assertion after it confirms that
    // no row reaches down there, which the filter to two rows is meant to ensure.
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
    // This menu was registered for cells only, so empty space gives no menu, although the same
    // point gives one in the grid's own component.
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

    // Each row is a pair of section and key. The dialog tells the default by the PESQPADRAO ending
    // of the section, so only the second row counts as one.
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
    // popup() returns at once, unlike exec(), so the test can wait for the menu and take its
    // picture while it is open.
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
    // Points at the global setting, so that SetUp can write the values and TearDown can clear them
    // through the same table.
    qint32* indice;
    int valor;
};

// The order is that of the buttons and not of the values: entry k must describe the button at
// nbStandardCount + k. The lists filled in SetUp have indexes 0 to 7, so 40 is out of their range,
// while 0 is a valid image.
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

// Adds two distinguishable image lists and a known index for each extra button. The lists only
// come into use when a test assigns them to the global pointers, which it does before opening the
// grid.
class VisoesImagens : public Visoes
{
protected:
    void SetUp() override
    {
        Visoes::SetUp();
        // The two lists' images differ, so an icon tells which list it came from.
        for (int i = 0; i < 8; ++i) {
            QPixmap b(16, 16), m(16, 16);
            // Each index has its own hue, 0 to 280 in steps of 40, and the two lists differ in
            // brightness, 250 against 120. Both the index and the list can thus be told from the
            // colour.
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
        // The globals may hold the addresses of this fixture's members. Left set, they would
        // dangle in the next test, and the indexes would carry over too.
        XListaImagens = nullptr;
        XListaImagensMenu = nullptr;
        for (const TBotaoExtra& e : BotoesExtras())
            *e.indice = 0;
    }
    // Every extra button on.
    TGradeVisoes& AbreComTodos(const std::function<void(TGradeVisoes&)>& prepara = {})
    {
        return Abre([&](TGradeVisoes& g) {
            // These two buttons are off by default; with them the six usual ones become eight. The
            // caller's own preparation runs last and can still change any setting.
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
    // Checked with an assertion because the loop below turns each table position into a button
    // index.
    ASSERT_EQ(nav->ButtonCount(), nbStandardCount + static_cast<int>(extras.size()));
    for (size_t k = 0; k < extras.size(); ++k) {
        const TBotaoExtra& e = extras[k];
        SCOPED_TRACE(e.hint.toStdString());
        const int b = nbStandardCount + static_cast<int>(k);
        ASSERT_EQ(nav->ButtonHint(b), e.hint);
        // The index is kept even where the list has no such image: Imprimir still reports 40 and
        // shows the framework's picture.
        EXPECT_EQ(nav->ButtonImageIndex(b), e.valor);
        QToolButton* botao = nav->Button(b);
        EXPECT_TRUE(botao->text().isEmpty());
        // Copies of an icon share their cache key, so equal keys mean the very icon of the list
        // and not just one that looks the same.
        if (botoes.HasImage(e.valor))
            EXPECT_EQ(botao->icon().cacheKey(), botoes.Icon(e.valor).cacheKey());
        else // the framework's own picture
            EXPECT_FALSE(botao->icon().isNull());
    }

    // A list the screen gave its navigator is kept.
    TImageList daTela;
    QPixmap p(16, 16);
    p.fill(Qt::black);
    for (int i = 0; i < 8; ++i)
        daTela.Add(p);
    AbreComTodos([&](TGradeVisoes& g) { g.Views(0)->Navigator()->SetImages(&daTela); });
    // Fetched again because the earlier pointer belongs to the navigator of the grid opened
    // before.
    nav = View()->Navigator();
    EXPECT_EQ(nav->Images(), &daTela);
    // The index is still 1, but it is now looked up in the screen's list, although the global list
    // is set as well.
    EXPECT_EQ(nav->Button(nbStandardCount)->icon().cacheKey(), daTela.Icon(extras[0].valor).cacheKey());

    // Without the library's list the buttons show the framework's own pictures, no two alike.
    Fecha();
    XListaImagens = nullptr;
    AbreComTodos();
    nav = View()->Navigator();
    EXPECT_EQ(nav->Images(), nullptr);
    std::vector<QImage> vistas;
    for (size_t k = 0; k < extras.size(); ++k) {
        QToolButton* botao = nav->Button(nbStandardCount + static_cast<int>(k));
        ASSERT_FALSE(botao->icon().isNull()) << k;
        EXPECT_TRUE(botao->text().isEmpty()) << k;
        // Separate icons have different cache keys even when they look alike, so the drawn pixels
        // are compared here, each picture against all those before it.
        const QImage imagem = botao->icon().pixmap(16, 16).toImage();
        for (size_t j = 0; j < vistas.size(); ++j)
            EXPECT_NE(imagem, vistas[j]) << k << " " << j;
        vistas.push_back(imagem);
    }
}

TEST_F(VisoesImagens, MenuItemsShowTheMenuListsImageOfTheirButtonsIndex)
{
    XListaImagens = &botoes;
    XListaImagensMenu = &menu;
    AbreComTodos();
    TGridNavigator* nav = View()->Navigator();
    QMenu* m = Menu();
    // Counts the icons really compared, so that the loop cannot pass by finding none. It also
    // catches an early return, since a failed assertion inside the lambda leaves only the lambda.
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
            // With the menu list in use, index 1 gives that list's darker image. Imprimir's 40 is
            // not in it, so its item must show the icon of its button.
            const int indice = nav->ButtonImageIndex(b);
            // An index the menu list lacks gives what the button shows.
            const QIcon esperado =
                daListaDoMenu && menu.HasImage(indice) ? menu.Icon(indice) : nav->Button(b)->icon();
            EXPECT_EQ(a->icon().isNull(), esperado.isNull());
            if (!esperado.isNull()) {
                EXPECT_EQ(a->icon().cacheKey(), esperado.cacheKey());
                ++comImagem;
            }
        }
    };
    confere(true);
    EXPECT_EQ(comImagem, 8); // every extra button, Imprimir with its button's picture; no standard one

    // Without the library's menu list an item shows what its button shows.
    XListaImagensMenu = nullptr;
    // The items get their icons when the menu is built, so a change of list needs a rebuild. The
    // rebuild fills the same menu object, which keeps m valid for the second check.
    grade->VisaoCriaMenuPopup(View(), false);
    comImagem = 0;
    confere(false);
    EXPECT_EQ(comImagem, 8);
}

} // namespace

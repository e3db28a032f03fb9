// The lazy page control and the layout control: pages build their field controls on first
// show, nested page controls follow their outer page, tabs are found by caption.
#include "Framework/controls/skins/FuncoesInterface.h"
#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/skins/QORcxPageControl.h"
#include "Framework/controls/skins/QORdxLayoutControl.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Skins.h"
#include "tests/support/Telas.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Stands for a field control: builds its editor only when told, one posted message later.
class TCampoAdiado : public QWidget
{
    Q_OBJECT
public:
    // The layout belongs to the widget, and event() relies on it to place the editor.
    explicit TCampoAdiado(QWidget* parent = nullptr) : QWidget(parent) { new QVBoxLayout(this); }
    // Q_INVOKABLE lets the method be called by name through the meta-object, without knowing this
    // class. The order matters: the request is counted before the hook runs, and the message is
    // posted after it, so a hook that throws leaves Pedidos at 1 and no editor built.
    Q_INVOKABLE void ForcarCriarComponentes()
    {
        ++Pedidos;
        if (AoPedir)
            AoPedir();
        QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(QEvent::User + 7)));
    }
    // Pedidos counts build requests and Construcoes counts editors made, so a test can tell
    // "asked" from "built" and catch a second request.
    int Pedidos = 0;
    int Construcoes = 0;
    std::function<void()> AoPedir;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != static_cast<QEvent::Type>(QEvent::User + 7))
            return QWidget::event(e);
        // Nothing here guards against repetition: two requests would add two editors, and the
        // counter would show it.
        ++Construcoes;
        layout()->addWidget(new QLineEdit(QStringLiteral("campo"), this));
        return true;
    }
};

// A null receiver and type 0 deliver the posted events of all receivers and types, so a test can
// finish deferred building without running an event loop.
void Drena()
{
    // Build requests, then the field controls' own messages.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents(nullptr, 0);
}

// The field always becomes a child of the parent, and joins its layout only if there is one.
TCampoAdiado* Campo(QWidget* pai)
{
    auto* c = new TCampoAdiado(pai);
    if (pai && pai->layout())
        pai->layout()->addWidget(c);
    return c;
}

// Gives each page a layout, which Campo then uses to place the fields.
TQORcxTabSheet* Pagina(TQORcxPageControl& pc, const QString& caption)
{
    TQORcxTabSheet* p = pc.AddPage(caption);
    new QVBoxLayout(p);
    return p;
}

TEST(PaginaAdiada, SecondPageBuildsOnlyWhenFirstSelectedAndOnlyOnce)
{
    TQORcxPageControl pc;
    TQORcxTabSheet* p1 = Pagina(pc, QStringLiteral("Geral"));
    TQORcxTabSheet* p2 = Pagina(pc, QStringLiteral("Outros"));
    TQORcxTabSheet* vazia = Pagina(pc, QStringLiteral("Vazia"));
    TCampoAdiado* primeiro = Campo(p1);
    TCampoAdiado* campos[3] = {Campo(p2), Campo(p2), Campo(p2)};
    // The first page becomes active without being selected by the test, so draining is enough to
    // build its field; the other pages must stay untouched.
    Drena();
    EXPECT_TRUE(p1->Visitada());
    EXPECT_EQ(primeiro->Construcoes, 1);
    for (TCampoAdiado* c : campos)
        EXPECT_EQ(c->Construcoes, 0);
    EXPECT_FALSE(p2->Visitada());

    pc.SetActivePage(p2);
    for (TCampoAdiado* c : campos)
        EXPECT_EQ(c->Construcoes, 0) << "built before the posted request ran";
    Drena();
    for (TCampoAdiado* c : campos)
        EXPECT_EQ(c->Construcoes, 1);
    EXPECT_TRUE(p2->Visitada());

    // Going back to a visited page must send no new request, so Pedidos stays at 1 for each field.
    pc.SetActivePage(p1);
    pc.SetActivePage(p2);
    Drena();
    for (TCampoAdiado* c : campos)
        EXPECT_EQ(c->Pedidos, 1);

    // A page with no field controls is not marked as visited even after being selected and
    // drained.
    pc.SetActivePage(vazia);
    Drena();
    EXPECT_FALSE(vazia->Visitada());
}

TEST(PaginaAdiada, TwoRequestsBeforeTheFirstRunBuildOnce)
{
    TQORcxPageControl pc;
    Pagina(pc, QStringLiteral("A"));
    TQORcxTabSheet* p2 = Pagina(pc, QStringLiteral("B"));
    TCampoAdiado* c = Campo(p2);
    Drena();
    pc.SetActivePage(p2);
    // Asks for the active page again while the first request is still queued; the two must end in
    // one build.
    pc.ReativaPaginaAtiva();
    Drena();
    EXPECT_EQ(c->Pedidos, 1);
}

TEST(PaginaAdiada, FieldControlsInsideAPanelOfThePageAreBuiltToo)
{
    TQORcxPageControl pc;
    Pagina(pc, QStringLiteral("A"));
    TQORcxTabSheet* p2 = Pagina(pc, QStringLiteral("B"));
    // The field is a grandchild of the page, so the search has to go deeper than the page's direct
    // children.
    auto* caixa = new QGroupBox(QStringLiteral("Caixa"), p2);
    new QVBoxLayout(caixa);
    TCampoAdiado* c = Campo(caixa);
    Drena();
    pc.SetActivePage(p2);
    Drena();
    EXPECT_EQ(c->Construcoes, 1);
}

TEST(PaginaAdiada, AFieldControlDeletedWhileThePageBuildsIsPassedOver)
{
    TQORcxPageControl pc;
    Pagina(pc, QStringLiteral("A"));
    TQORcxTabSheet* p2 = Pagina(pc, QStringLiteral("B"));
    TCampoAdiado* primeiro = Campo(p2);
    // QPointer turns null when the field is destroyed, so the hook below never deletes it twice.
    QPointer<TCampoAdiado> segundo = Campo(p2);
    Drena();
    // The first one's request frees the second before the walk reaches it.
    primeiro->AoPedir = [&] { delete segundo.data(); };
    pc.SetActivePage(p2);
    // Delivers only the page control's own messages: the walk over the fields runs here, while the
    // message posted by the first field waits for the drain.
    QCoreApplication::sendPostedEvents(&pc, 0);
    EXPECT_EQ(primeiro->Pedidos, 1);
    Drena();
    // Reaching this point is the check: the walk did not touch the deleted field.
    SUCCEED();
}

// A field control that fails while its page is built is shown as an error; the page, its
// control and the other fields of the page are built all the same.
TEST(PaginaAdiada, AFieldControlThatFailsIsReportedAndTheOthersAreBuilt)
{
    // The recorder must be installed before the page builds, or the error box would go to the
    // service otherwise in use.
    auto dialogos = std::make_shared<TRecordingDialogService>();
    TScopedDialogService escopo(dialogos);
    TQORcxPageControl pc;
    Pagina(pc, QStringLiteral("A"));
    TQORcxTabSheet* p2 = Pagina(pc, QStringLiteral("B"));
    TCampoAdiado* falha = Campo(p2);
    TCampoAdiado* outro = Campo(p2);
    // Throws from inside the build request, before the field posts its message, so this field gets
    // no editor while the one after it must.
    falha->AoPedir = [] { throw Exception(QStringLiteral("tabela recusou o campo")); };
    Drena();
    pc.SetActivePage(p2);
    Drena();
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text, QStringLiteral("tabela recusou o campo"));
    EXPECT_EQ(outro->Construcoes, 1);
    EXPECT_TRUE(p2->Visitada());
    EXPECT_EQ(pc.currentWidget(), p2);
}

// An inner lazy page control on the second page of an outer one, placed directly or
// through a layout control.
TEST(PaginaAdiada, NestedPageControlBuildsWhenTheOuterPageIsFirstShown)
{
    for (bool noLayout : {false, true}) {
        TQORcxPageControl externo;
        Pagina(externo, QStringLiteral("Externa 1"));
        TQORcxTabSheet* e2 = Pagina(externo, QStringLiteral("Externa 2"));
        // Created without a parent; either branch below then puts it under the outer page, by
        // setParent or by hosting it in a layout item.
        auto* interno = new TQORcxPageControl;
        if (noLayout) {
            auto* layout = new TQORdxLayoutControl(e2);
            e2->layout()->addWidget(layout);
            layout->Root()->CreateItem(QString(), interno);
        } else {
            interno->setParent(e2);
            e2->layout()->addWidget(interno);
        }
        TQORcxTabSheet* i1 = Pagina(*interno, QStringLiteral("Interna 1"));
        TCampoAdiado* c = Campo(i1);
        Drena();
        // The inner page is the active one of its own control, yet it must wait because the outer
        // page has not been shown.
        EXPECT_EQ(c->Construcoes, 0) << noLayout;
        EXPECT_FALSE(i1->Visitada()) << noLayout;

        // Selecting the inner page while the outer one is unvisited posts nothing.
        interno->SetActivePage(nullptr);
        // Selection was cleared first so that this is a real change of page and not a repeat of
        // the current one.
        interno->SetActivePage(i1);
        Drena();
        EXPECT_EQ(c->Construcoes, 0) << noLayout;

        // Showing the outer page must set off the inner control's active page as well, and the
        // field still builds only once.
        externo.SetActivePage(e2);
        Drena();
        EXPECT_TRUE(e2->Visitada()) << noLayout;
        EXPECT_TRUE(i1->Visitada()) << noLayout;
        EXPECT_EQ(c->Construcoes, 1) << noLayout;
    }
}

TEST(PaginaAdiada, FindTabByCaptionIsExact)
{
    TQORcxPageControl pc;
    Pagina(pc, QStringLiteral("Geral"));
    TQORcxTabSheet* p2 = Pagina(pc, QStringLiteral("Endereço"));
    // A failed search, here by letter case alone, returns false and leaves the active page where
    // it was.
    EXPECT_FALSE(pc.FindTabByCaption(QStringLiteral("endereço")));
    EXPECT_EQ(pc.ActivePage(), pc.Pages(0));
    EXPECT_TRUE(pc.FindTabByCaption(QStringLiteral("Endereço")));
    EXPECT_EQ(pc.ActivePage(), p2);
    EXPECT_EQ(pc.currentWidget(), p2);
}

TEST(LayoutControl, FindTabByCaptionSelectsTheGroupAndItsParents)
{
    TQORdxLayoutControl layout;
    TdxLayoutGroup* abas = layout.Root()->CreateGroup(QStringLiteral("Abas"), ldTabbed);
    abas->CreateGroup(QStringLiteral("Principal"));
    TdxLayoutGroup* detalhes = abas->CreateGroup(QStringLiteral("Detalhes"), ldTabbed);
    detalhes->CreateGroup(QStringLiteral("Itens"));
    TdxLayoutGroup* fundo = detalhes->CreateGroup(QStringLiteral("Totais"));
    // A tabbed group selects its first child by itself, so the search below has to change both
    // levels.
    EXPECT_EQ(abas->ItemIndex(), 0);
    EXPECT_EQ(detalhes->ItemIndex(), 0);

    EXPECT_FALSE(layout.FindTabByCaption(QStringLiteral("totais")));
    EXPECT_EQ(abas->ItemIndex(), 0);
    // "Totais" is the second tab of "Detalhes", itself the second tab of "Abas"; selecting only
    // the inner one would leave it hidden.
    EXPECT_TRUE(layout.FindTabByCaption(QStringLiteral("Totais")));
    EXPECT_EQ(detalhes->SelectedItem(), fundo);
    EXPECT_EQ(abas->SelectedItem(), detalhes);
}

TEST(LayoutControl, ItemsMoveBetweenGroupsButNeverIntoThemselves)
{
    TQORdxLayoutControl layout;
    TdxLayoutGroup* a = layout.Root()->CreateGroup(QStringLiteral("A"));
    TdxLayoutGroup* b = a->CreateGroup(QStringLiteral("B"));
    auto* edit = new QLineEdit;
    TdxLayoutItem* item = layout.Root()->CreateItem(QStringLiteral("Campo"), edit);
    // The index is a position within the new parent. The hosted control goes along with its item
    // and is still found and counted once.
    item->Move(b, 0);
    EXPECT_EQ(item->Parent(), b);
    EXPECT_EQ(layout.FindItem(edit), item);
    EXPECT_EQ(layout.HostedControls().size(), 1);
    a->Move(b, 0); // would make a cycle
    EXPECT_EQ(a->Parent(), layout.Root());
    // A null parent means the root, and an index past the end is cut to the last place: with "A"
    // already there, 99 becomes 1.
    item->Move(nullptr, 99);
    EXPECT_EQ(item->Parent(), layout.Root());
    EXPECT_EQ(layout.Root()->IndexOf(item), layout.Root()->Count() - 1);
    // The layout does not keep a dangling entry when a hosted control is destroyed from outside.
    delete edit;
    EXPECT_TRUE(layout.HostedControls().isEmpty());
}

TEST(LayoutControl, LoadingSpreadsTheLayoutLookAndFeels)
{
    TLayoutLookAndFeelList lista;
    // Entry 0 is for the layout control itself and entry 1 for its items and groups, the root
    // included; different names show which entry reached which object.
    lista.Items(0).SkinName = QStringLiteral("Layout");
    lista.Items(0).NativeStyle = false;
    lista.Items(1).SkinName = QStringLiteral("Item");
    // The global points to a local list, so it has to be cleared before the test ends.
    XListaLookAndFeelLayout = &lista;
    QWidget form;
    auto* layout = new TQORdxLayoutControl(&form);
    TdxLayoutItem* item = layout->Root()->CreateItem(QStringLiteral("Campo"), new QLineEdit);
    layout->Loaded();
    XListaLookAndFeelLayout = nullptr;
    EXPECT_EQ(layout->LookAndFeel().SkinName, "Layout");
    EXPECT_FALSE(layout->LookAndFeel().NativeStyle);
    EXPECT_EQ(item->LookAndFeel().SkinName, "Item");
    EXPECT_EQ(layout->Root()->LookAndFeel().SkinName, "Item");
}

// The global skin reaches the form's group boxes: a field control's style takes its name, a
// plain group box (in the layout or elsewhere on the form) is painted with it.
TEST(LayoutControl, LoadingGivesTheFormsGroupBoxesAndFieldControlsTheSkin)
{
    TSkin azul;
    azul.Name = QStringLiteral("Office2010Blue");
    azul.Palette = QPalette(QColor(200, 220, 250));
    // A window colour of its own makes the skin recognisable in the palettes checked below.
    azul.Palette.setColor(QPalette::Window, QColor(10, 20, 30));
    ASSERT_TRUE(TSkinRegistry::Register(azul));
    QWidget form;
    new QVBoxLayout(&form);
    auto* layout = new TQORdxLayoutControl(&form);
    form.layout()->addWidget(layout);
    auto* caixa = new QGroupBox(QStringLiteral("Dados"));
    new QVBoxLayout(caixa);
    // This field sits inside a group box hosted by the layout, so it is reached only if the skin
    // goes down into hosted controls.
    auto* campoNaCaixa = new TQORControle(caixa);
    caixa->layout()->addWidget(campoNaCaixa);
    layout->Root()->CreateItem(QStringLiteral("Caixa"), caixa);
    auto* campo = new TQORControle;
    layout->Root()->CreateItem(QStringLiteral("Campo"), campo);
    // Child of the form but not hosted by the layout, which shows that loading works on the whole
    // form.
    auto* foraDoLayout = new QGroupBox(QStringLiteral("Outros"), &form);
    form.layout()->addWidget(foraDoLayout);
    auto* semCaixa = new QLineEdit(&form);
    // Read before loading, to prove afterwards that a plain edit keeps its own palette.
    const QColor janela = semCaixa->palette().color(QPalette::Window);

    // The skin name is global and the registry is shared, so both are put back right after loading
    // to keep later tests unaffected. The checks then rely on what loading left in the controls.
    XNomeSkin = azul.Name;
    layout->Loaded();
    XNomeSkin.clear();
    TSkinRegistry::Unregister(azul.Name);

    for (QGroupBox* g : {caixa, foraDoLayout})
        EXPECT_EQ(g->palette().color(QPalette::Window), QColor(10, 20, 30)) << g->title().toStdString();
    EXPECT_EQ(semCaixa->palette().color(QPalette::Window), janela); // not a group box
    for (TQORControle* c : {campo, campoNaCaixa}) {
        auto* estilo = dynamic_cast<ISkinnableEdit*>(c);
        ASSERT_NE(estilo, nullptr);
        EXPECT_EQ(estilo->StyleLookAndFeel().SkinName, azul.Name);
    }
}

TEST(PaginaAdiada, ScreenShot)
{
    QWidget tela;
    tela.resize(640, 400);
    auto* v = new QVBoxLayout(&tela);
    auto* pc = new TQORcxPageControl(&tela);
    v->addWidget(pc);
    TQORcxTabSheet* p1 = Pagina(*pc, QStringLiteral("Geral"));
    TQORcxTabSheet* p2 = Pagina(*pc, QStringLiteral("Detalhes"));
    auto* layout = new TQORdxLayoutControl(p1);
    p1->layout()->addWidget(layout);
    TdxLayoutGroup* dados = layout->Root()->CreateGroup(QStringLiteral("Dados"));
    auto* nome = new TQORcxTextEdit;
    nome->setText(QStringLiteral("Maria"));
    dados->CreateItem(QStringLiteral("Nome"), nome);
    dados->CreateItem(QStringLiteral("Data"), new TQORcxDBDateEdit);
    TdxLayoutGroup* abas = layout->Root()->CreateGroup(QStringLiteral("Abas"), ldTabbed);
    abas->CreateGroup(QStringLiteral("Endereço"))->CreateItem(QStringLiteral("Rua"), new TQORcxTextEdit);
    abas->CreateGroup(QStringLiteral("Contato"))->CreateItem(QStringLiteral("Fone"), new TQORcxTextEdit);
    layout->Root()->CreateItem(QString(), new TQORcxButton);
    // Index 2 is the button's item, after the groups "Dados" and "Abas". The cast is unchecked, so
    // adding a root item before it would break this line and the one that fetches the button
    // again.
    static_cast<QPushButton*>(layout->Root()->Items(2)->Control())->setText(QStringLiteral("Gravar"));
    TCampoAdiado* adiado = Campo(p2);
    tela.show();
    Drena();
    auto* gravar = static_cast<QPushButton*>(layout->Root()->Items(2)->Control());
    const QImage primeira = SalvaTela(tela, QStringLiteral("pagina-adiada-1"));
    // More than one colour in the region means something was painted over the background.
    EXPECT_GT(CoresNaRegiao(primeira, RegiaoNaTela(primeira, tela, *nome)), 1);   // its text
    EXPECT_GT(CoresNaRegiao(primeira, RegiaoNaTela(primeira, tela, *gravar)), 1); // its caption
    // The second page's field must still be unbuilt although the window has been shown and
    // drained.
    EXPECT_EQ(adiado->Construcoes, 0);

    pc->SetActivePage(p2);
    Drena();
    ASSERT_EQ(adiado->Construcoes, 1);
    // The editor exists only after the field handled its message, so it is looked up here and not
    // kept from the setup.
    auto* construido = adiado->findChild<QLineEdit*>();
    ASSERT_NE(construido, nullptr);
    const QImage segunda = SalvaTela(tela, QStringLiteral("pagina-adiada-2"));
    // The page shows the editor built on first showing, with its text, where the first page's
    // edit was the picture changed.
    EXPECT_GT(CoresNaRegiao(segunda, RegiaoNaTela(segunda, tela, *construido)), 1);
    // The region is taken where the first page's edit was, and the same rectangle is cut from both
    // pictures, so a difference means the page really changed on screen.
    const QRect ondeEstavaNome = RegiaoNaTela(primeira, tela, *nome);
    EXPECT_NE(primeira.copy(ondeEstavaNome), segunda.copy(ondeEstavaNome));
}

} // namespace

#include "QORcxPageControlGuiTest.moc"

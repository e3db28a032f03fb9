// Style and skin start-up, the control and edit skins, edit and menu helpers, first pages.
#include "tests/Framework/fixtures/ModuloDados.h"
#include "Framework/controls/classic/EditFrame.h"
#include "Framework/controls/skins/FuncoesInterface.h"
#include "Framework/controls/fields/QORControle.h"
#include "Framework/data/QORConnection.h"
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/GridView.h"
#include "Framework/controls/skins/QORcxControles.h"
#include "Framework/controls/skins/QORcxPageControl.h"
#include "Framework/controls/skins/QORdxLayoutControl.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Skins.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testsupport::TModuloDados;

// Puts the globals the routines read back as they were, the application's style too.
class Interface : public ::testing::Test
{
protected:
    // Keeps the style by name and not by pointer, since setting another style deletes the current
    // one. The skin registered here has a different value in each colour channel, so a swap of red
    // and blue would show in the colour checks.
    void SetUp() override
    {
        estilo_ = QApplication::style()->name();
        paleta_ = QApplication::palette();
        TSkin azul;
        azul.Name = QStringLiteral("Office2010Blue");
        azul.Palette = QPalette(QColor(200, 220, 250));
        azul.Palette.setColor(QPalette::Window, QColor(10, 20, 30));
        azul.Palette.setColor(QPalette::WindowText, QColor(40, 50, 60));
        ASSERT_TRUE(TSkinRegistry::Register(azul));
    }
    // The style is put back before the palette, so that changing the style cannot alter the
    // palette restored. A test that changes another global has to reset it here or by itself, or
    // the change leaks into the next test.
    void TearDown() override
    {
        TSkinRegistry::Unregister(QStringLiteral("Office2010Blue"));
        QApplication::setStyle(estilo_);
        QApplication::setPalette(paleta_);
        qApp->setStyleSheet(QString());
        XNomeSkin.clear();
        XNomeEstilo.clear();
        XCorJanelaEstilo = 13619151;
        XCorFonteEstilo = 0;
        // A test points this at a list on its own stack, so it must not outlive that test.
        XListaLookAndFeelLayout = nullptr;
    }

    QString estilo_;
    QPalette paleta_;
    QTemporaryDir pasta_;
};

// Two spellings of the marker, each in its own folder, show that its case does not matter. An
// empty file is enough.
TEST_F(Interface, NoSkinMarkerKeepsTheStyleAndTheFallbackColours)
{
    for (const char* marca : {"NoSkin.zeq", "NOSKIN.ZEQ"}) {
        QTemporaryDir pasta;
        QFile f(pasta.filePath(QString::fromLatin1(marca)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        QApplication::setStyle(QStringLiteral("Fusion"));
        // Values that match neither the fallback nor the skin, so the checks below can tell that
        // AplicaSkin wrote the colours.
        XCorJanelaEstilo = 5;
        XCorFonteEstilo = 6;
        AplicaSkin(QStringLiteral("Office2010Blue"), pasta.path());
        EXPECT_EQ(QApplication::style()->name().toLower(), "fusion") << marca;
        // These colours show that the skin was skipped: applied, it would have given 0x1E140A for
        // the window, while its style is Fusion as well. The name is still recorded.
        EXPECT_EQ(XCorJanelaEstilo, 13619151);
        EXPECT_EQ(XCorFonteEstilo, 0);
        EXPECT_EQ(XNomeEstilo, "Office2010Blue");
    }
}

// Three kinds of name in a row: ZEQ with the Windows style, a registered skin, and one that is
// unknown. Each call has to replace what the one before left, so the order matters: the unknown
// name is tried while the skin's colours are still set.
TEST_F(Interface, StyleByName)
{
    AplicaSkin(QStringLiteral("ZEQ"), pasta_.path());
    EXPECT_EQ(QApplication::style()->name().toLower(), "windows");
    EXPECT_EQ(XCorJanelaEstilo, 13619151);
    EXPECT_EQ(XCorFonteEstilo, 0);
    EXPECT_EQ(XNomeEstilo, "ZEQ");

    AplicaSkin(QStringLiteral("Office2010Blue"), pasta_.path());
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    // The colour is stored with blue in the high byte: 30, 20 and 10 are 1E, 14 and 0A.
    EXPECT_EQ(XCorJanelaEstilo, 0x1E140A); // red 10, green 20, blue 30
    EXPECT_EQ(XCorFonteEstilo, 0x3C3228);
    // Index 29 gives the skin's window colour. The neighbouring 30 and the negative index give 0
    // and do not fail.
    EXPECT_EQ(CorDoEstilo(QStringLiteral("Office2010Blue"), 29), 0x1E140A);
    EXPECT_EQ(CorDoEstilo(QStringLiteral("Office2010Blue"), 30), 0);
    EXPECT_EQ(CorDoEstilo(QStringLiteral("Office2010Blue"), -1), 0);

    // An unknown name raises no error. The colours go back to the fallback, and the name is
    // recorded all the same.
    EXPECT_NO_THROW(AplicaSkin(QStringLiteral("SemTal"), pasta_.path()));
    EXPECT_EQ(XCorJanelaEstilo, 13619151);
    EXPECT_EQ(XNomeEstilo, "SemTal");
    EXPECT_EQ(CorDoEstilo(QStringLiteral("SemTal"), 29), 0);
}

// Two different names are used so that they cannot be confused: the style comes from the hook's
// argument, ZEQ, while the layout list takes its skin from XNomeSkin.
TEST_F(Interface, StartUpRunsTheStyleStepAndHandsTheSkinToTheLayoutList)
{
    TLayoutLookAndFeelList lista;
    XListaLookAndFeelLayout = &lista;
    XNomeSkin = QStringLiteral("Office2010Blue");
    // Ends the test here if no start-up step was installed, before the call below.
    ASSERT_TRUE(FuncoesHooks().AplicaSkin);
    FuncoesHooks().AplicaSkin(QStringLiteral("ZEQ"));
    EXPECT_EQ(XNomeEstilo, "ZEQ");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lista.Items(i).SkinName, "Office2010Blue");
        EXPECT_FALSE(lista.Items(i).NativeStyle);
    }
}

// The same calls are made twice, first with no global skin and then with one. The first round has
// to leave the controls native. In the second, the plain QLineEdit has no such settings and only
// has to be tolerated.
TEST_F(Interface, ControlAndEditSkinsNeedAGlobalSkin)
{
    TQORcxTextEdit edit;
    TQORcxDBDateEdit data;
    QLineEdit semAparencia;
    AplicaSkinControle(&edit);
    AplicaSkinEdit(&data);
    EXPECT_TRUE(edit.LookAndFeel().SkinName.isEmpty());
    EXPECT_TRUE(edit.LookAndFeel().NativeStyle);
    EXPECT_FALSE(data.StyleFocusedThickBorder());

    XNomeSkin = QStringLiteral("Office2010Blue");
    AplicaSkinControle(&edit);
    AplicaSkinEdit(&data);
    AplicaSkinControle(&semAparencia);
    AplicaSkinEdit(&semAparencia);
    EXPECT_EQ(edit.LookAndFeel().SkinName, "Office2010Blue");
    EXPECT_FALSE(edit.LookAndFeel().NativeStyle);
    // The window colour of the registered palette, so the skin reached the control's painting and
    // not only its settings.
    EXPECT_EQ(edit.palette().color(QPalette::Window), QColor(10, 20, 30));
    EXPECT_EQ(data.StyleLookAndFeel().SkinName, "Office2010Blue");
    EXPECT_FALSE(data.StyleLookAndFeel().NativeStyle);
    EXPECT_TRUE(data.StyleFocusedThickBorder());
    // The date edit gets the skin through its style settings, and its own LookAndFeel stays
    // native.
    EXPECT_TRUE(data.LookAndFeel().NativeStyle);
}

// Only "Blue" is translated. With an empty global name the button keeps its native look, and
// another name such as "X" goes through unchanged, registered or not.
TEST_F(Interface, ButtonSkinBlueBecomesOffice2010Blue)
{
    struct Caso { const char* global; const char* skin; bool nativo; };
    const Caso casos[] = {{"Blue", "Office2010Blue", false}, {"", "", true}, {"X", "X", false}};
    for (const Caso& c : casos) {
        XNomeSkin = QString::fromLatin1(c.global);
        // A new button for each case, so that nothing set by the previous Loaded() remains.
        TQORcxButton b;
        b.Loaded();
        EXPECT_EQ(b.LookAndFeel().SkinName, QString::fromLatin1(c.skin)) << c.global;
        EXPECT_EQ(b.LookAndFeel().NativeStyle, c.nativo) << c.global;
    }
}

TEST_F(Interface, LoadingTheFamilyTakesTheGlobalSkin)
{
    XNomeSkin = QStringLiteral("Office2010Blue");
    TQORcxLabel rotulo;
    TQORcxDBMemo memo;
    TQORcxDBDateEdit data;
    rotulo.Loaded();
    memo.Loaded();
    data.Loaded();
    EXPECT_TRUE(rotulo.Transparent());
    EXPECT_EQ(rotulo.LookAndFeel().SkinName, "Office2010Blue");
    EXPECT_EQ(memo.LookAndFeel().SkinName, "Office2010Blue");
    // The date edit takes its skin from a message it posted to itself.
    EXPECT_FALSE(data.StyleFocusedThickBorder());
    // Delivers the events waiting for this one edit, of whatever type. Between Loaded() and this
    // line the edit still has its old look.
    QCoreApplication::sendPostedEvents(&data, 0);
    EXPECT_TRUE(data.StyleFocusedThickBorder());
    EXPECT_EQ(data.StyleLookAndFeel().SkinName, "Office2010Blue");

    // The page control always takes the global name, also an empty one.
    XNomeSkin.clear();
    TQORcxPageControl paginas;
    // Unlike the button, the page control turns the native look off even when the global name is
    // empty.
    paginas.Loaded();
    EXPECT_EQ(paginas.LookAndFeel().SkinName, "");
    EXPECT_FALSE(paginas.LookAndFeel().NativeStyle);
}

TEST_F(Interface, DataAwareSkinnedControlsShowTheirField)
{
    // The controls below are declared after the table and the source, so they are destroyed first
    // and do not outlive the data they show.
    TMemTable t;
    t.FieldDefs().Add("NOME", ftString, 10);
    t.FieldDefs().Add("QTD", ftInteger);
    TDataSource ds;
    ds.SetDataSet(&t);
    t.CreateDataSet();
    t.AppendRecord({Variant("Ana"), Variant(3)});
    t.First();
    TQORcxDBTextEdit texto;
    texto.SetDataSource(&ds);
    texto.SetDataField("NOME");
    TQORcxDBSpinEdit numero;
    numero.SetDataSource(&ds);
    numero.SetDataField("QTD");
    EXPECT_EQ(texto.text(), "Ana");
    EXPECT_EQ(numero.value(), 3);
}

TEST_F(Interface, EditAndMenuHelpers)
{
    TEditFrame frame;
    // Starts from values other than those expected, so that the checks prove EstiloEdit replaces
    // them.
    frame.NonFocusBorders = efBottom;
    frame.NonFocusColor = clRed;
    EstiloEdit(frame);
    EXPECT_TRUE(frame.Enabled);
    EXPECT_EQ(frame.NonFocusBorders, efAll);
    EXPECT_EQ(frame.NonFocusStyle, efsEtched);
    EXPECT_EQ(frame.NonFocusColor, clWindow);

    QLineEdit senha;
    PasswordCharEdit(&senha);
    EXPECT_EQ(senha.echoMode(), QLineEdit::Password);
    // Asks with the edit itself as the widget, as the star belongs to this edit's style and not to
    // the application's.
    EXPECT_EQ(senha.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &senha), '*');

    QMenu menu;
    menu.addAction(QStringLiteral("Primeiro"));
    // The action lives on the stack and the menu does not own it. It is destroyed before the menu,
    // and a QAction takes itself out of the widgets it was added to.
    QAction item(QStringLiteral("Novo"));
    AdicionaMenu(&menu, &item);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions().last(), &item);
}

TEST_F(Interface, APasswordEditMasksWithStarsAndFollowsEveryLaterStyle)
{
    // Fixes the starting style, so the frame width measured below is known to be Fusion's.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QLineEdit senha;
    senha.setText(QStringLiteral("abc"));
    PasswordCharEdit(&senha);
    PasswordCharEdit(&senha); // twice changes nothing
    EXPECT_EQ(senha.displayText(), "***");
    // The frame width tells which style a widget really uses. Comparing the password edit with a
    // new plain one shows whether it followed the application.
    const auto moldura = [](const QWidget& w) {
        return w.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &w);
    };
    const int fusion = moldura(senha);
    for (const char* nome : {"ZEQ", "Office2010Blue"}) {
        AplicaSkin(QString::fromLatin1(nome), pasta_.path());
        QLineEdit comum;
        EXPECT_EQ(moldura(senha), moldura(comum)) << nome;
        EXPECT_EQ(senha.displayText(), "***") << nome;
        EXPECT_EQ(senha.echoMode(), QLineEdit::Password);
        // Checked for ZEQ only, because it brings the Windows style. Office2010Blue goes back to
        // Fusion, where the width is the starting one again.
        if (QString::fromLatin1(nome) == QLatin1String("ZEQ")) {
            EXPECT_NE(moldura(senha), fusion); // the edit really changed style
        }
    }
}

// The search climbs past the panel to the outermost widget. A form gives itself, and null gives
// null.
TEST_F(Interface, FormOfAControl)
{
    QWidget form;
    QWidget painel(&form);
    QLineEdit edit(&painel);
    EXPECT_EQ(RetornaFormDoControle(&edit), &form);
    EXPECT_EQ(RetornaFormDoControle(&form), &form);
    EXPECT_EQ(RetornaFormDoControle(nullptr), nullptr);
}

// Puts a tab widget, a tabbed layout group and a page control on their second page under one
// parent, then expects a single call to bring each of them back to its first.
TEST_F(Interface, FirstPagesOfEveryKindOfPageControl)
{
    QWidget tela;
    QTabWidget abas(&tela);
    abas.addTab(new QWidget, QStringLiteral("A"));
    abas.addTab(new QWidget, QStringLiteral("B"));
    abas.setCurrentIndex(1);
    TQORdxLayoutControl layout(&tela);
    TdxLayoutGroup* grupo = layout.Root()->CreateGroup(QStringLiteral("Grupo"), ldTabbed);
    grupo->CreateGroup(QStringLiteral("G1"));
    grupo->CreateGroup(QStringLiteral("G2"));
    grupo->SetItemIndex(1);
    TQORcxPageControl lazy(&tela);
    TQORcxTabSheet* p1 = lazy.AddPage(QStringLiteral("P1"));
    lazy.AddPage(QStringLiteral("P2"));
    new QLineEdit(p1);
    // Delivers what building the pages has posted, so that the events handled at the end come from
    // AtivaPrimeiraPagina.
    QCoreApplication::sendPostedEvents(&lazy, 0);
    lazy.SetActivePage(lazy.Pages(1));
    // The tag carries the visited state: with 0, Visitada() is false until the posted event below
    // has been handled.
    p1->SetTag(0); // as if the first page had not been shown yet

    AtivaPrimeiraPagina(&tela);
    EXPECT_EQ(abas.currentIndex(), 0);
    EXPECT_EQ(grupo->ItemIndex(), 0);
    EXPECT_EQ(lazy.ActivePage(), p1);
    // Activating the page does not mark it at once. That waits for the event loop.
    EXPECT_FALSE(p1->Visitada());
    QCoreApplication::sendPostedEvents(&lazy, 0);
    EXPECT_TRUE(p1->Visitada()); // going back to the first page marked it for building
}

TEST_F(Interface, FieldControlsCreatedAtRunTimeGetUniqueNames)
{
    TComponent dono;
    TDataSource fonte;
    QWidget tela;
    // The two numbers are top and then left, so 10, 20 puts the control at x 20 and y 10.
    TQORControle* a = CriaQORControle(&dono, &fonte, QStringLiteral("NOME"), &tela, 10, 20, 0, nullptr);
    TQORControle* b = CriaQORControle(&dono, &fonte, QStringLiteral("CODIGO"), &tela, 40, 20, 0, nullptr);
    EXPECT_EQ(a->Name(), "TQORControle1");
    EXPECT_EQ(b->Name(), "TQORControle2");
    EXPECT_EQ(a->Owner(), &dono);
    EXPECT_EQ(a->parentWidget(), &tela);
    EXPECT_EQ(a->pos(), QPoint(20, 10));
    EXPECT_EQ(a->DataField(), "NOME");
    EXPECT_EQ(a->DataSource(), &fonte);
    // With the first one freed the count gives a name the second still holds.
    delete a;
    // One control is left, so counting suggests TQORControle2 again. As b holds that name, the
    // search has to go on to 3.
    TQORControle* c = CriaQORControle(&dono, &fonte, QStringLiteral("TIPO"), &tela, 0, 0, 0, nullptr);
    EXPECT_EQ(c->Name(), "TQORControle3");
    EXPECT_NE(c->Name(), b->Name());
}

TEST_F(Interface, FieldControlOnALayoutGoesIntoTheGroupOrTheRoot)
{
    TComponent dono;
    TDataSource fonte;
    TQORdxLayoutControl layout;
    TdxLayoutGroup* grupo = layout.Root()->CreateGroup(QStringLiteral("Dados"));
    grupo->CreateItem(QStringLiteral("Primeiro"), new QLineEdit);
    grupo->CreateItem(QStringLiteral("Segundo"), new QLineEdit);
    // Index 1 puts the new item between Primeiro at 0 and Segundo, which moves to 2.
    TQORControle* noGrupo = CriaQORControle(&dono, &fonte, QStringLiteral("NOME"), &layout, 0, 0, 1, grupo);
    TdxLayoutItem* item = layout.FindItem(noGrupo);
    // FindItem is checked before its result is used, as a control missing from the layout would
    // give null.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Parent(), grupo);
    EXPECT_EQ(grupo->IndexOf(item), 1);

    // Scripts give no group: the item stays in the root group, shown.
    TQORControle* semGrupo = CriaQORControle(&dono, &fonte, QStringLiteral("TIPO"), &layout, 0, 0, 0, nullptr);
    item = layout.FindItem(semGrupo);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Parent(), layout.Root());
    EXPECT_TRUE(item->Visible());
}


// An owner without the method that the search grid code asks its module for. The Q_OBJECT in a
// source file is why the .moc file is included at the end.
class TModuloSemMetodo : public QObject, public TComponent
{
    Q_OBJECT
};

TSatrib Atributo(const char* campo, const char* tipo)
{
    TSatrib a;
    a.Campo = QString::fromLatin1(campo);
    a.Tipo = QString::fromLatin1(tipo);
    return a;
}

// The columns are matched with a dictionary of tables and field types. For a technical estimator,
// VALOR, MARGEM_LUCRO and PERCENTUAL_COMISSAO have to go. TOTAL_GERAL is a currency as well but
// stays as the first field of its table, DESCRICAO is a text, and XYZ is not in the dictionary.
TEST_F(Interface, SearchGridLosesCostColumnsForATechnicalEstimator)
{
    // The dictionary is a global that TearDown does not touch, so this test empties it at both
    // ends.
    XTabelasSistema.clear();
    TSTabela orcamento;
    orcamento.NomeTabela = QStringLiteral("TORCAMENTO");
    orcamento.Campos = {Atributo("TOTAL_GERAL", "ftCurrency"), Atributo("VALOR", "ftCurrency"),
                        Atributo("MARGEM_LUCRO", "ftFloat"), Atributo("DESCRICAO", "ftString")};
    TSTabela itens;
    itens.NomeTabela = QStringLiteral("TORCAMENTO_ITENS");
    // PERCENTUAL_COMISSAO is put second, since as the first field of its table it would be kept.
    itens.Campos = {Atributo("COD_EMPRESA", "ftInteger"), Atributo("PERCENTUAL_COMISSAO", "ftFloat")};
    XTabelasSistema = {orcamento, itens};
    const QStringList colunas = {"TORCAMENTO__TOTAL_GERAL", "TORCAMENTO__VALOR", "TORCAMENTO__MARGEM_LUCRO",
                                 "TORCAMENTO__DESCRICAO", "TORCAMENTO_ITENS__PERCENTUAL_COMISSAO", "TORCAMENTO__XYZ"};
    // Builds a new grid for each call, because the adjustment removes columns for good. With a
    // prefix, the part up to the double underscore is replaced: TORCAMENTO__VALOR becomes
    // TBGridPesqVALOR. The single underscore in TORCAMENTO_ITENS does not match.
    auto grade = [&](const QString& prefixo) {
        auto g = std::make_unique<TGridView>();
        for (const QString& c : colunas)
            g->CreateColumn()->SetName(prefixo.isEmpty() ? c : prefixo + c.mid(c.indexOf(QLatin1String("__")) + 2));
        return g;
    };
    auto nomes = [](TGridView& g) {
        QStringList n;
        for (int i = 0; i < g.ColumnCount(); ++i)
            n << g.Columns(i)->Name();
        return n;
    };
    {
        TModuloDados tecnico(true);
        TQORConnection con(&tecnico);
        auto g = grade(QString());
        AjustaColunasGridPesquisa(g.get(), &con, true);
        // The first field of a table stays, as does anything not in the dictionary.
        EXPECT_EQ(nomes(*g), QStringList({"TORCAMENTO__TOTAL_GERAL", "TORCAMENTO__DESCRICAO", "TORCAMENTO__XYZ"}));
        // Here the column names carry no table, so the field name alone has to find the dictionary
        // entry. The same three columns are expected to remain.
        auto semPrefixo = grade(QStringLiteral("TBGridPesq"));
        AjustaColunasGridPesquisa(semPrefixo.get(), &con, false);
        EXPECT_EQ(nomes(*semPrefixo).size(), 3);
    }
    // An owner that answers no and one that lacks the method have the same effect: the six columns
    // stay.
    for (bool comMetodo : {true, false}) {
        TModuloDados outro(false);
        TModuloSemMetodo semMetodo;
        // The cast gives both branches one type, as the two modules share only base classes.
        TQORConnection con(comMetodo ? static_cast<TComponent*>(&outro) : &semMetodo);
        auto g = grade(QString());
        AjustaColunasGridPesquisa(g.get(), &con, true);
        EXPECT_EQ(g->ColumnCount(), colunas.size());
    }
    // A connection without an owner is an error and not a plain no: the call has to raise the
    // message checked below.
    TQORConnection semDono;
    auto g = grade(QString());
    try {
        AjustaColunasGridPesquisa(g.get(), &semDono, true);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Owner do connection não atribuído!"));
    }
    XTabelasSistema.clear();
}

TEST_F(Interface, UtilityScriptsOnlyShowAMessage)
{
    // The test keeps its own pointer to the recorder so that it can read the messages, while
    // servico puts it in place until the test ends.
    auto rec = std::make_shared<TRecordingDialogService>();
    TScopedDialogService servico(rec);
    ExecutaScript(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    CadastroPadrao(QStringLiteral("a"), QStringLiteral("b"));
    // The two calls together leave a single message. The size is an ASSERT because the next line
    // reads the first entry.
    ASSERT_EQ(rec->Messages().size(), 1u);
    EXPECT_EQ(rec->Messages()[0].text, "Nao executa script em utlitario");
}

} // namespace

#include "FuncoesInterfaceGuiTest.moc"

// The example screen end to end on Firebird embedded: its stored script handles the
// button, the change of the city code, a double click on the grid and the table's
// BeforePost, looks the city up through the connection and shows a message.
#include "examples/screen/TelaExemplo.h"

#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/data/PesquisaTabela.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/search/FMPesquisa.h"
#include "platform/ui/Colors.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/binding/DBControl.h"
#include "platform/ui/grid/GridNavigator.h"
#include "platform/ui/grid/GridView.h"
#include "tests/Framework/forms/ExampleScreenFixture.h"
#include "tests/support/Telas.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace testsupport;
using zeq::example::TTelaExemplo;

namespace {

// The database is prepared once for the suite, while the screen is built anew for each test. Edits
// that are cancelled leave no trace, but a test that posts has to put the rows back by SQL at its
// end, because later tests start from the same customers.
class TelaExemploFirebird : public TTelaExemploSuite<TelaExemploFirebird>
{
protected:
    // The screen as shown (also written to ZEQ_SHOT_DIR when that names a folder).
    QImage Foto(const char* nome) { return SalvaTela(*tela, QLatin1String(nome)); }
    // The rectangle is in window coordinates, and the tests use it directly as pixel positions in
    // the pictures from Foto. That holds as long as a picture has one pixel per widget unit.
    QRect NaTela(const QWidget* w) const { return QRect(w->mapTo(tela.get(), QPoint(0, 0)), w->size()); }
    // What the picture shows inside an editor, above its text.
    static QColor DentroDe(const QImage& foto, const QRect& editor)
    {
        // Halfway across and 4 pixels down, the point is past the editor's edge yet above its
        // letters. An editor at left 100, top 50 and 80 wide is sampled at (140, 54).
        return foto.pixelColor(editor.left() + editor.width() / 2, editor.top() + 4);
    }
    // Null when the inner control is not a line edit, so callers check the result before typing
    // into it or photographing it.
    static QLineEdit* Edicao(TQORControle* c) { return qobject_cast<QLineEdit*>(c->prop_Controle()); }
    // False has two meanings here: the control can be written to, or it is not a data-bound
    // control at all. The dynamic_cast is what crosses from the widget type to TDBControl.
    static bool SomenteLeitura(TQORControle* c)
    {
        auto* db = dynamic_cast<TDBControl*>(c->prop_Controle());
        return db && db->ReadOnly();
    }
    TGridView* Visao() const { return tela->GradeClientes->Views(0); }
    QString Campo(const char* nome) const { return tela->TBClientes->FieldByName(QString::fromLatin1(nome))->AsString(); }
    // Typing into a field editor as a user does: click, select what it shows, type, Tab.
    void Digita(TQORControle* c, const QString& texto)
    {
        QLineEdit* e = Edicao(c);
        // A failed ASSERT leaves this helper but not the test that called it, which goes on to its
        // own checks with nothing typed.
        ASSERT_NE(e, nullptr);
        QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(5, e->height() / 2));
        // Focus may arrive after the click has returned. Keys sent earlier could miss the editor's
        // own handling on entry, so selecting and typing wait for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return e->hasFocus(); }));
        e->selectAll();
        QTest::keyClicks(e, texto);
        // Leaving the editor ends the typing as a user would end it. The callers read the table's
        // field right after this key, without waiting.
        QTest::keyClick(e, Qt::Key_Tab);
    }
};

// The search screens the city's search opens, driven as a user drives them; the
// registry goes back to what it was when the test ends.
class TPesquisaDirigida
{
public:
    // The registry is copied into antes_ before the constructor's body replaces its entry, and the
    // destructor assigns that copy back. The registered function keeps this object's address, so
    // the object has to outlive any search opened through it.
    explicit TPesquisaDirigida(std::function<void(TFMPesquisa&)> Dirige) : antes_(TelasPesquisa())
    {
        RegistraTelasPesquisa([this, Dirige = std::move(Dirige)](QDialog& d) {
            ++Aberturas;
            // Shown without exec(), so there is no nested event loop: Dirige runs straight
            // through, and the dialog's result is read as soon as it returns. TPesquisaModal below
            // covers the case where the loop matters.
            d.show();
            // The cast is unchecked. It relies on the registry handing over TFMPesquisa dialogs
            // and nothing else.
            Dirige(static_cast<TFMPesquisa&>(d));
            return d.result();
        });
    }
    ~TPesquisaDirigida() { TelasPesquisa() = antes_; }
    int Aberturas = 0;

private:
    TTelasPesquisa antes_;
};

// Looks for a text in the search screen and picks the first row found with Enter.
void EscolheCidade(TFMPesquisa& t, const QString& texto)
{
    // The two Enters go to different widgets: the first, in the text box, runs the search, and the
    // second, in the result grid, takes its current row. Nothing waits between them, so the rows
    // must be there when the first key returns. With "CAMP" the pick is CAMPINAS, code 2.
    t.EPesquisa->clear();
    QTest::keyClicks(t.EPesquisa, texto);
    QTest::keyClick(t.EPesquisa, Qt::Key_Return);
    QTest::keyClick(t.TBGridPesq->Views(0)->TreeView(), Qt::Key_Return);
}

TEST_F(TelaExemploFirebird, TheScriptRunsOnOpen)
{
    // GoogleTest evaluates the streamed message only when the check fails, that is, when there is
    // at least one notice. That is why front() can stand here although the list is expected to be
    // empty.
    EXPECT_TRUE(Avisos().empty()) << Texto(Avisos().front()).toStdString();
    EXPECT_EQ(Situacao(), QStringLiteral("Clientes: %1").arg(tela->TBClientes->RecordCount()));
    // Without this check an empty table would satisfy the line above with "Clientes: 0".
    EXPECT_GT(tela->TBClientes->RecordCount(), 0);
}

TEST_F(TelaExemploFirebird, AChangedCityCodeIsLookedUpThroughTheConnection)
{
    TTB& t = *tela->TBClientes;
    ASSERT_TRUE(t.Locate(QStringLiteral("CODIGO"), Variant(1)));
    t.Edit();
    struct Caso
    {
        int codigo;
        const char* cidade;
    };
    // Customer 1 starts on city 1, so the sequence 2, 1, 99 makes each assignment a real change.
    // Code 99 matches no city and has to empty the name left by the case before it.
    const Caso casos[] = {{2, "CAMPINAS"}, {1, "SÃO PAULO"}, {99, ""}};
    for (const Caso& caso : casos) {
        t.FieldByName(QStringLiteral("COD_CIDADE"))->SetAsInteger(caso.codigo);
        EXPECT_EQ(t.FieldByName(QStringLiteral("NOME_CIDADE"))->AsString(), QString::fromUtf8(caso.cidade)) << caso.codigo;
    }
    // The changes were made on the open record and not posted, so cancelling is all the cleanup
    // the database needs.
    t.Cancel();
    EXPECT_TRUE(Avisos().empty()) << Texto(Avisos().front()).toStdString();
}

TEST_F(TelaExemploFirebird, TheButtonSavesThroughBeforePostAndShowsAMessage)
{
    TTB& t = *tela->TBClientes;
    ASSERT_TRUE(t.Locate(QStringLiteral("CODIGO"), Variant(2)));
    t.Edit();
    t.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("maria silva"));
    // Only the code is set. The city name expected in the database below must therefore come from
    // the lookup that this change sets off.
    t.FieldByName(QStringLiteral("COD_CIDADE"))->SetAsInteger(1);
    // The handler, the post and the message all finish inside the click, so the checks that follow
    // need no wait.
    QTest::mouseClick(tela->BtnGravar, Qt::LeftButton);

    const auto avisos = Avisos();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(Texto(avisos[0]), "Cliente MARIA SILVA gravado"); // upper-cased before the post
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(Situacao(), QString::fromUtf8("Gravações: 1"));
    // Read by SQL and not from the dataset, so it shows what reached the table: the upper-cased
    // name together with the city name found for code 1.
    EXPECT_EQ(Escalar(QStringLiteral("select NOME || '/' || NOME_CIDADE from TCLIENTE where COD_EMPRESA = 1 and CODIGO = 2"))
                  .AsString(),
              QString::fromUtf8("MARIA SILVA/SÃO PAULO"));
    // Plain SQL goes round the dataset and its BeforePost, so putting customer 2 back shows no
    // message and runs no script.
    con.SqlConnection().Execute(QStringLiteral(
        "update TCLIENTE set NOME = 'MARIA SILVA', COD_CIDADE = 2, NOME_CIDADE = 'CAMPINAS' where COD_EMPRESA = 1 and CODIGO = 2"));
}

TEST_F(TelaExemploFirebird, BeforePostRefusesAnEmptyNameAndTheScreenStaysUsable)
{
    TTB& t = *tela->TBClientes;
    t.First();
    t.Edit();
    // Two blanks and not an empty string: a name made of spaces alone must be refused too.
    t.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("  "));
    QTest::mouseClick(tela->BtnGravar, Qt::LeftButton);

    const auto avisos = Avisos();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_TRUE(Texto(avisos[0]).contains(QStringLiteral("Informe o nome do cliente"))) << Texto(avisos[0]).toStdString();
    // A refused post leaves the record open with what was typed, so the user can correct it. The
    // test has to cancel it itself.
    EXPECT_EQ(t.State(), dsEdit);
    EXPECT_NE(Situacao(), QString::fromUtf8("Gravações: 1")); // the routine stopped at the refused post
    t.Cancel();
    EXPECT_TRUE(tela->isVisible());
}

TEST_F(TelaExemploFirebird, ADoubleClickOnTheGridNamesTheCurrentCustomer)
{
    TTB& t = *tela->TBClientes;
    ASSERT_TRUE(t.Locate(QStringLiteral("CODIGO"), Variant(2)));
    // A scroll area receives mouse input through its viewport, so the double click is sent there
    // and the control is first cast to reach it.
    auto* linhas = qobject_cast<QAbstractScrollArea*>(tela->GradeClientesLinhas);
    ASSERT_NE(linhas, nullptr);
    QTest::mouseDClick(linhas->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // Nome() is read after the double click, so the comparison follows whichever customer is
    // current by then, even if the click moved the table away from customer 2.
    EXPECT_EQ(Situacao(), QStringLiteral("Cliente escolhido: ") + Nome());
}

TEST_F(TelaExemploFirebird, TheDemonstrationRunsThroughAndTheScreenIsGrabbed)
{
    ASSERT_TRUE(tela->ExecutaRotina(QStringLiteral("Demonstra")));
    const auto avisos = Avisos();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(Texto(avisos[0]), QString::fromUtf8("Cliente JOÃO D'ÁVILA SOUZA gravado"));
    EXPECT_EQ(tela->TBClientes->FieldByName(QStringLiteral("NOME_CIDADE"))->AsString(), "CAMPINAS");
    // On screen the saved customer's name and the city looked up stand in their fields.
    QCoreApplication::sendPostedEvents();
    const QImage foto = Foto("tela-exemplo");
    for (TQORControle* c : {tela->CampoNome, tela->CampoNomeCidade}) {
        ASSERT_NE(Edicao(c), nullptr);
        // More than one colour in the editor's area means something is drawn on its background; a
        // blank editor would give a single colour.
        EXPECT_GT(CoresNaRegiao(foto, NaTela(Edicao(c))), 1) << c->DataField().toStdString();
    }
    // The demonstration saved customer 1 under another name and city. The doubled apostrophe is
    // SQL's way of writing one inside a literal: D''ÁVILA is stored as D'ÁVILA.
    con.SqlConnection().Execute(QStringLiteral(
        "update TCLIENTE set NOME = 'JOÃO D''ÁVILA', COD_CIDADE = 1, NOME_CIDADE = 'SÃO PAULO' where COD_EMPRESA = 1 and CODIGO = 1"));
}

TEST_F(TelaExemploFirebird, FieldControlsAreBuiltWithoutAFrameAndTheReadOnlyOnesLookIt)
{
    struct Caso
    {
        // A pointer to member, not a widget: the table names the field, and each use applies it to
        // this test's own screen. It needs tela.get(), because unique_ptr has no ->* operator.
        TQORControle* TTelaExemplo::*campo;
        const char* rotulo;
        bool somenteLeitura;
    };
    const Caso casos[] = {
        {&TTelaExemplo::CampoCodigo, "Código", true},       // numbered by the table
        {&TTelaExemplo::CampoNome, "Nome", false},
        {&TTelaExemplo::CampoCidade, "Cidade", false},
        {&TTelaExemplo::CampoNomeCidade, "Nome da cidade", true}, // read-only in the dictionary
    };
    // The frame may go only after the screen is shown, so each field is waited for. The picture is
    // taken after this loop, or it could still contain a frame.
    for (const Caso& c : casos)
        EXPECT_TRUE(QTest::qWaitFor([&] { return (tela.get()->*c.campo)->frameShape() == QFrame::NoFrame; }))
            << c.rotulo;
    const QImage foto = Foto("tela-exemplo-campos");
    const QColor fundoJanela = tela->palette().color(QPalette::Window);
    const QColor corSomenteLeitura = ColorToQColor(clCorFundo);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.rotulo);
        TQORControle* campo = tela.get()->*c.campo;
        ASSERT_NE(campo->prop_Controle(), nullptr);
        ASSERT_NE(campo->prop_CapionLabel(), nullptr);
        EXPECT_EQ(campo->prop_CapionLabel()->text(), QString::fromUtf8(c.rotulo));
        EXPECT_EQ(SomenteLeitura(campo), c.somenteLeitura);
        // The focus policy is a set of bits, so the Tab bit is tested by itself. A read-only field
        // may still accept focus by click, as TabPassesTheReadOnlyCityName checks.
        EXPECT_EQ((campo->prop_Controle()->focusPolicy() & Qt::TabFocus) != 0, !c.somenteLeitura);
        // No box around the control: its lower corners show the window.
        const QRect r = NaTela(campo);
        // QRect's bottom and right are the last pixels inside it, so both points belong to the
        // control. A field at (10, 200) sized 100 by 40 is read at (10, 239) and (109, 239).
        EXPECT_EQ(foto.pixelColor(r.bottomLeft()), fundoJanela);
        EXPECT_EQ(foto.pixelColor(r.bottomRight()), fundoJanela);
        const QColor dentro = DentroDe(foto, NaTela(campo->prop_Controle()));
        // Both directions are checked: a writable field painted in the read-only colour would
        // mislead the user as much as a read-only field without it.
        if (c.somenteLeitura)
            EXPECT_EQ(dentro, corSomenteLeitura);
        else
            EXPECT_NE(dentro, corSomenteLeitura);
    }
}

TEST_F(TelaExemploFirebird, TabPassesTheReadOnlyCityName)
{
    QWidget* cidade = tela->CampoCidade->prop_Controle();
    QTest::mouseClick(Edicao(tela->CampoNome), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Edicao(tela->CampoNome)->hasFocus(); }));
    // Keys go to whatever holds the focus at that moment, so the test follows the real Tab order:
    // name, city, then the save button, and back to the city with Shift+Tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cidade->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tela->BtnGravar->hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cidade->hasFocus(); }));
    // A click still reaches it, to select and copy the name.
    QTest::mouseClick(tela->CampoNomeCidade->prop_Controle(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tela->CampoNomeCidade->prop_Controle()->hasFocus(); }));
}

TEST_F(TelaExemploFirebird, TheKeyIsTypedOnlyOnANewRecordTheTableDoesNotNumber)
{
    TTB& t = *tela->TBClientes;
    ASSERT_TRUE(t.Locate(QStringLiteral("CODIGO"), Variant(1)));
    EXPECT_TRUE(SomenteLeitura(tela->CampoCodigo));
    // Typing on an existing customer changes neither the code nor the state.
    QLineEdit* codigo = Edicao(tela->CampoCodigo);
    QTest::mouseClick(codigo, Qt::LeftButton);
    QTest::keyClicks(codigo, QStringLiteral("77"));
    EXPECT_EQ(Campo("CODIGO"), "1");
    EXPECT_EQ(t.State(), dsBrowse);

    struct Caso
    {
        const char* como;
        bool numerada; // the table numbers the key itself
        TDataSetState estado;
        bool somenteLeitura;
    };
    // Of the four combinations only the last can be typed into: the record must be new and the
    // table must not number the key. An existing record's key stays closed in both modes.
    const Caso casos[] = {
        {"editing, numbered", true, dsEdit, true},
        {"new, numbered", true, dsInsert, true},
        {"editing, typed", false, dsEdit, true},
        {"new, typed", false, dsInsert, false},
    };
    const QString numerada = t.AutoIncremento();
    ASSERT_EQ(numerada, "CODIGO"); // as the dictionary says
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.como);
        // An empty field name turns the numbering off. It is set while the table is browsing,
        // before Append or Edit, so the control's read-only state is worked out with it in force.
        t.SetAutoIncremento(c.numerada ? numerada : QString());
        if (c.estado == dsInsert)
            t.Append();
        else
            t.Edit();
        EXPECT_EQ(SomenteLeitura(tela->CampoCodigo), c.somenteLeitura);
        t.Cancel();
        EXPECT_TRUE(SomenteLeitura(tela->CampoCodigo)); // browsing again
    }
    t.SetAutoIncremento(numerada);
    EXPECT_TRUE(Avisos().empty()) << Texto(Avisos().front()).toStdString();
}

TEST_F(TelaExemploFirebird, ANewCustomerIsInsertedAndSavedWithTheDictionarysCompany)
{
    TTB& t = *tela->TBClientes;
    TGridNavigator* nav = Visao()->Navigator();
    QTest::mouseClick(nav->Button(nbInsert), Qt::LeftButton);
    // The name in the new row of the grid, the city in its field below.
    QTreeView* linhas = Visao()->TreeView();
    const int colunaNome = Visao()->ColumnByFieldName(QStringLiteral("NOME"))->Index();
    const QModelIndex novo = Visao()->Model()->NewItemRowIndex(colunaNome);
    ASSERT_TRUE(novo.isValid());
    QTest::mouseClick(linhas->viewport(), Qt::LeftButton, {}, linhas->visualRect(novo).center());
    QTest::mouseDClick(linhas->viewport(), Qt::LeftButton, {}, linhas->visualRect(novo).center());
    // The cell's editor is a child of the grid's viewport. Waiting until the focus is inside it
    // makes sure the name is typed into the editor and not onto the grid.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* f = QApplication::focusWidget();
        return f && linhas->viewport()->isAncestorOf(f);
    }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ana nova"));
    // Going to the city field takes the focus out of the grid's cell, which must hand its text to
    // the record without posting it. The dsInsert check below confirms that the same new record is
    // still open.
    Digita(tela->CampoCidade, QStringLiteral("1"));
    ASSERT_EQ(t.State(), dsInsert);
    EXPECT_EQ(Campo("NOME_CIDADE"), QString::fromUtf8("SÃO PAULO"));
    EXPECT_EQ(Campo("COD_EMPRESA"), "1");
    EXPECT_TRUE(SomenteLeitura(tela->CampoCodigo)); // the table numbers it when it posts
    QTest::mouseClick(tela->BtnGravar, Qt::LeftButton);

    const auto avisos = Avisos();
    ASSERT_EQ(avisos.size(), 1u) << Texto(avisos.front()).toStdString();
    EXPECT_EQ(Texto(avisos[0]), "Cliente ANA NOVA gravado");
    EXPECT_EQ(t.State(), dsBrowse);
    // Customers 1 and 2 are already there and the counter stands at 2, so the post takes number 3.
    // Neither the company nor the number was typed.
    EXPECT_EQ(Escalar(QStringLiteral("select COD_EMPRESA || '/' || CODIGO || '/' || NOME_CIDADE from TCLIENTE "
                                     "where NOME = 'ANA NOVA'"))
                  .AsString(),
              QString::fromUtf8("1/3/SÃO PAULO"));
    EXPECT_EQ(Edicao(tela->CampoCodigo)->text(), "3");
    // The picture shows the number in the code's editor: text on the read-only colour.
    const QImage codigo = Foto("tela-exemplo-novo-cliente").copy(NaTela(Edicao(tela->CampoCodigo)).adjusted(3, 3, -3, -3));
    int tinta = 0;
    for (int y = 0; y < codigo.height(); ++y)
        for (int x = 0; x < codigo.width(); ++x)
            tinta += codigo.pixelColor(x, y) != ColorToQColor(clCorFundo);
    EXPECT_GT(tinta, 5);
    con.SqlConnection().Execute(QStringLiteral("delete from TCLIENTE where NOME = 'ANA NOVA'"));
    // Deleting the customer does not take its number back. With the counter at 2 again, the next
    // new customer gets 3, as this test expects.
    con.SqlConnection().Execute(QStringLiteral("update TGENERAT set VALOR = 2 where COD_EMPRESA = 1 and TABELA = 'TCLIENTE'"));
}

TEST_F(TelaExemploFirebird, TheCitySearchOpensTheSearchScreenFromItsButtonAndItsKey)
{
    TTB& t = *tela->TBClientes;
    TPesquisaDirigida pesquisa([](TFMPesquisa& s) {
        // Inside this function a failed ASSERT ends only the driving of the search. The test
        // itself goes on and fails at the checks after abre().
        ASSERT_NE(s.BuscaAtual(), nullptr);
        EXPECT_EQ(s.BuscaAtual()->NomePesquisa, "TCIDADE_P_NOME");
        EscolheCidade(s, QStringLiteral("CAMP"));
    });
    QLineEdit* cidade = Edicao(tela->CampoCidade);
    ASSERT_NE(cidade, nullptr);
    const std::pair<const char*, std::function<void()>> modos[] = {
        {"button",
         [&] {
             ASSERT_FALSE(cidade->actions().isEmpty());
             QWidget* botao = nullptr;
             // The editor's action is associated both with the line edit and with the button drawn
             // for it, so the associated widget that is not the line edit is the button to click.
             for (QObject* o : cidade->actions().front()->associatedObjects())
                 if (auto* w = qobject_cast<QWidget*>(o); w && w != cidade)
                     botao = w;
             ASSERT_NE(botao, nullptr);
             QTest::mouseClick(botao, Qt::LeftButton);
         }},
        {"Alt+Down",
         [&] {
             cidade->setFocus();
             QTest::keyClick(cidade, Qt::Key_Down, Qt::AltModifier);
         }},
    };
    int vez = 0;
    for (const auto& [modo, abre] : modos) {
        SCOPED_TRACE(modo);
        ASSERT_TRUE(t.Locate(QStringLiteral("CODIGO"), Variant(1)));
        ASSERT_EQ(Campo("COD_CIDADE"), "1");
        abre();
        // Counts one opening per way: 1 after the button, 2 after Alt+Down. A way that opened the
        // search twice, or not at all, fails here.
        EXPECT_EQ(pesquisa.Aberturas, ++vez);
        EXPECT_EQ(t.State(), dsEdit);
        EXPECT_EQ(Campo("COD_CIDADE"), "2");
        EXPECT_EQ(Campo("NOME_CIDADE"), "CAMPINAS");
        // The record already holds the pick, but the editor's text may follow later, so this one
        // is waited for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return cidade->text() == "2"; }));
        EXPECT_EQ(Edicao(tela->CampoNomeCidade)->text(), "CAMPINAS");
        // Cancelling puts customer 1 back on city 1. The next way starts by requiring exactly
        // that, so a leftover 2 cannot pass for its own pick.
        QTest::mouseClick(Visao()->Navigator()->Button(nbCancel), Qt::LeftButton);
        EXPECT_EQ(t.State(), dsBrowse);
    }
    EXPECT_TRUE(Avisos().empty()) << Texto(Avisos().front()).toStdString();
}

// The name comes from the dictionary's lookup even without the screen script's handler.
TEST_F(TelaExemploFirebird, TheCityLookupFillsTheNameAndEmptiesItForAnUnknownCode)
{
    TTB& t = *tela->TBClientes;
    TField* codigo = t.FieldByName(QStringLiteral("COD_CIDADE"));
    EXPECT_GT(codigo->Tag(), 0); // the lookup group it feeds
    // Takes the script's handler off this field, leaving the dictionary's lookup as the source of
    // the name. The screen is rebuilt for each test, so the handler need not be put back.
    codigo->OnChange = nullptr;
    ASSERT_TRUE(t.Locate(QStringLiteral("CODIGO"), Variant(2)));
    struct Caso
    {
        const char* digitado;
        const char* nome;
    };
    // Unknown and known codes alternate, so the expected name changes at every step and one left
    // over from the previous step would show: empty, SÃO PAULO, empty, CAMPINAS. Zero counts as
    // unknown, like 99.
    const Caso casos[] = {{"99", ""}, {"1", "SÃO PAULO"}, {"0", ""}, {"2", "CAMPINAS"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.digitado);
        Digita(tela->CampoCidade, QString::fromLatin1(c.digitado));
        EXPECT_EQ(Campo("COD_CIDADE"), c.digitado);
        EXPECT_EQ(Campo("NOME_CIDADE"), QString::fromUtf8(c.nome));
        EXPECT_EQ(Edicao(tela->CampoNomeCidade)->text(), QString::fromUtf8(c.nome));
    }
    EXPECT_EQ(t.State(), dsEdit);
    t.Cancel();
    EXPECT_TRUE(Avisos().empty()) << Texto(Avisos().front()).toStdString();
}

TEST_F(TelaExemploFirebird, TheNavigatorAndTheGridMenuShowIconsNoTwoAlike)
{
    TGridNavigator* nav = Visao()->Navigator();
    const QImage foto = Foto("tela-exemplo-navegador");
    std::vector<std::pair<QString, QImage>> vistos;
    for (int b = 0; b < nav->ButtonCount(); ++b) {
        QToolButton* botao = nav->Button(b);
        if (!nav->ButtonVisible(b))
            continue;
        SCOPED_TRACE(nav->ButtonHint(b).toStdString());
        EXPECT_FALSE(botao->icon().isNull());
        EXPECT_TRUE(botao->text().isEmpty());
        EXPECT_FALSE(botao->toolTip().trimmed().isEmpty());
        // The picture shows something on the button besides its background.
        const QImage desenho = foto.copy(NaTela(botao));
        // The corner pixel stands for the button's background, since an icon is not expected to
        // reach it. More than 10 pixels of another colour count as a drawn icon.
        const QColor fundo = desenho.pixelColor(0, 0);
        int diferentes = 0;
        for (int y = 0; y < desenho.height(); ++y)
            for (int x = 0; x < desenho.width(); ++x)
                diferentes += desenho.pixelColor(x, y) != fundo;
        EXPECT_GT(diferentes, 10);
        // Icons are compared by their pixels at 16 by 16, not as objects, so two buttons that load
        // the same picture separately are still caught. Each one is compared with all those seen
        // before it.
        const QImage icone = botao->icon().pixmap(16, 16).toImage();
        for (const auto& [dica, outro] : vistos)
            EXPECT_NE(icone, outro) << dica.toStdString();
        vistos.emplace_back(botao->toolTip(), icone);
    }
    EXPECT_GE(vistos.size(), 10u); // the standard buttons and the grid's extra ones

    QMenu* menu = tela->GradeClientes->PopupMenuVisao(Visao());
    ASSERT_NE(menu, nullptr);
    int itens = 0;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        ++itens;
    }
    // Keeps the loop above from passing on a menu that has no items, or next to none.
    EXPECT_GT(itens, 2);
}

TEST_F(TelaExemploFirebird, EveryControlStaysWholeInsideTheWindowWhenItIsResized)
{
    const QSize inicial = tela->size();
    const int alturaGrade = tela->GradeClientes->height();
    const int larguraNome = tela->CampoNome->width();
    QWidget* controles[] = {tela->GradeClientes,  tela->CampoCodigo, tela->CampoNome, tela->CampoCidade,
                            tela->CampoNomeCidade, tela->BtnGravar,   tela->LblSituacao};
    struct Caso
    {
        const char* nome;
        QSize pedido;
    };
    const Caso casos[] = {{"smaller", QSize(320, 200)}, {"larger", QSize(1280, 860)}, {"back", inicial}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The window does not shrink below its minimum, and expandedTo takes the larger value in
        // each dimension. With a minimum of 300 by 400, a request for 320 by 200 ends at 320 by
        // 400.
        const QSize esperado = c.pedido.expandedTo(tela->minimumSize());
        tela->resize(c.pedido);
        // The window can report its new size before its children have been laid out again. Waiting
        // also for the grid to end above the name field keeps the measures and the picture from
        // catching a half-finished layout.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return tela->size() == esperado && tela->GradeClientes->geometry().bottom() < tela->CampoNome->y();
        }));
        const QImage foto = Foto((std::string("tela-exemplo-") + c.nome).c_str());
        for (size_t i = 0; i < std::size(controles); ++i) {
            const QRect r = NaTela(controles[i]);
            EXPECT_TRUE(tela->rect().contains(r)) << controles[i]->objectName().toStdString();
            EXPECT_GT(r.width(), 20) << controles[i]->objectName().toStdString();
            // Starting at i + 1 compares each pair once and no control with itself: 21 pairs for
            // the seven controls.
            for (size_t j = i + 1; j < std::size(controles); ++j)
                EXPECT_FALSE(r.intersects(NaTela(controles[j])))
                    << controles[i]->objectName().toStdString() << " " << controles[j]->objectName().toStdString();
        }
        // Each field's editor is drawn whole where it sits: the colour of its inside.
        for (TQORControle* campo : {tela->CampoCodigo, tela->CampoNome, tela->CampoCidade, tela->CampoNomeCidade}) {
            const QRect r = NaTela(campo->prop_Controle());
            const QColor esperada = SomenteLeitura(campo) ? ColorToQColor(clCorFundo)
                                                          : campo->prop_Controle()->palette().color(QPalette::Base);
            // Two points near the left edge and one at the top middle, clear of the text. For an
            // editor at (100, 50) sized 200 by 24 they are (103, 54), (103, 69) and (199, 54). An
            // editor cut off or covered there shows another colour.
            for (const QPoint p : {QPoint(r.left() + 3, r.top() + 4), QPoint(r.left() + 3, r.bottom() - 4),
                                   QPoint(r.center().x(), r.top() + 4)})
                EXPECT_EQ(foto.pixelColor(p), esperada) << campo->DataField().toStdString();
        }
        if (c.pedido == QSize(1280, 860)) {
            EXPECT_GT(tela->GradeClientes->height(), alturaGrade);
            EXPECT_GT(tela->CampoNome->width(), larguraNome);
        }
    }
}

} // namespace

// ---- The example screen driven through its grid ----

namespace {

// The search screens opened modally, as the program opens them (a nested event loop), and
// driven from inside that loop; the registry goes back to what it was when the test ends.
class TPesquisaModal
{
public:
    explicit TPesquisaModal(std::function<void(TFMPesquisa&)> Dirige) : antes_(TelasPesquisa())
    {
        RegistraTelasPesquisa([this, Dirige = std::move(Dirige)](QDialog& d) {
            ++Aberturas;
            // Queued before exec() starts, so it runs as soon as the dialog's own loop turns. With
            // the dialog as context, the call is dropped if the dialog is destroyed first.
            QTimer::singleShot(0, &d, [&d, Dirige] {
                Dirige(static_cast<TFMPesquisa&>(d));
                // exec() returns only when the dialog closes. If Dirige picked nothing or stopped
                // at a failed check, this rejection keeps the test from hanging.
                if (d.isVisible())
                    d.reject(); // whatever the driving left open
            });
            return d.exec();
        });
    }
    ~TPesquisaModal() { TelasPesquisa() = antes_; }
    // The registered function holds this object's address and the destructor rewrites the
    // registry, so a copy would count openings apart and restore the registry a second time.
    TPesquisaModal(const TPesquisaModal&) = delete;
    TPesquisaModal& operator=(const TPesquisaModal&) = delete;
    int Aberturas = 0;

private:
    TTelasPesquisa antes_;
};

class TelaExemploGrade : public TTelaExemploSuite<TelaExemploGrade>
{
protected:
    // The screen active, as the user's is: its editors hold the focus, and lose it to a
    // dialog that opens.
    void SetUp() override
    {
        TTelaExemploSuite::SetUp();
        Ativa();
    }
    void Ativa()
    {
        // Activation is only requested here and the window system grants it later, hence the wait.
        // Tests with several cases ask again before each one, since a closed dialog may have left
        // the screen inactive.
        tela->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(tela.get()));
    }
    TGridView* Visao() const { return tela->GradeClientes->Views(0); }
    QTreeView* Linhas() const { return Visao()->TreeView(); }
    int Coluna(const char* campo) const { return Visao()->ColumnByFieldName(QString::fromLatin1(campo))->Index(); }
    QString Campo(const char* nome) const { return tela->TBClientes->FieldByName(QString::fromLatin1(nome))->AsString(); }
    // A customer's cell; the new row's after a click on the navigator's "+" when codigo is 0.
    QModelIndex Celula(int codigo, const char* campo)
    {
        // Not a plain query: code 0 starts an insert and any other code moves the table to that
        // customer. Values to compare with later must be read after this call.
        if (codigo == 0) {
            QTest::mouseClick(Visao()->Navigator()->Button(nbInsert), Qt::LeftButton);
            return Visao()->Model()->NewItemRowIndex(Coluna(campo));
        }
        TTB& t = *tela->TBClientes;
        // An unknown customer gives an invalid index, which callers can check before they click.
        if (!t.Locate(QStringLiteral("CODIGO"), Variant(codigo)))
            return QModelIndex();
        return Visao()->Model()->IndexOfDataRow(t.ActiveRow(), Coluna(campo));
    }
    // A click on the cell, then a double click, as a user opens its editor.
    QWidget* AbreEditor(const QModelIndex& celula)
    {
        const QPoint centro = Linhas()->visualRect(celula).center();
        QTest::mouseClick(Linhas()->viewport(), Qt::LeftButton, {}, centro);
        QTest::mouseDClick(Linhas()->viewport(), Qt::LeftButton, {}, centro);
        return Visao()->ActiveEditor(); // the double click opens it at once, if at all
    }
    static QWidget* BotaoDe(QLineEdit* editor)
    {
        if (editor->actions().isEmpty())
            return nullptr;
        for (QObject* o : editor->actions().front()->associatedObjects())
            if (auto* w = qobject_cast<QWidget*>(o); w && w != editor)
                return w;
        return nullptr;
    }
    // What the case typed goes: the open editor's text, then the record's changes.
    void Descarta()
    {
        // The editor goes first, and RevertModelCache drops its text, so it cannot write into the
        // record once that has been cancelled. closeEditor is a protected slot of the view, hence
        // the call by name.
        if (QWidget* e = Visao()->ActiveEditor())
            QMetaObject::invokeMethod(Linhas(), "closeEditor", Q_ARG(QWidget*, e),
                                      Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::RevertModelCache));
        TTB& t = *tela->TBClientes;
        if (t.State() == dsEdit || t.State() == dsInsert)
            t.Cancel();
        // A closed editor is deleted later, through a posted event. Delivering that event now
        // leaves the next case without an old editor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dialogos->Clear();
    }
};

} // namespace

TEST_F(TelaExemploGrade, TheCityCellsSearchBringsThePickBackOrNothing)
{
    TTB& t = *tela->TBClientes;
    struct Caso
    {
        const char* como;
        int cliente;   // 0: the new row
        bool botao;    // the cell's button, else Alt+Down
        bool escolhe;  // Enter on a city, else Escape
    };
    // Each mix of existing or new record, button or key, and pick or cancel: eight cases. They
    // share one TPesquisaModal, which reads the current case's choice through captured references.
    const Caso casos[] = {
        {"existing, button, pick", 1, true, true},     {"existing, Alt+Down, pick", 1, false, true},
        {"existing, button, cancel", 1, true, false},  {"existing, Alt+Down, cancel", 1, false, false},
        {"new, button, pick", 0, true, true},          {"new, Alt+Down, pick", 0, false, true},
        {"new, button, cancel", 0, true, false},       {"new, Alt+Down, cancel", 0, false, false},
    };
    QPointer<QWidget> editor;
    bool editorFechado = false;
    bool escolhe = true;
    TPesquisaModal pesquisa([&](TFMPesquisa& s) {
        // The grid lets go of the cell's editor while the search is open.
        editorFechado = QTest::qWaitFor([&] { return editor.isNull(); }, 2000);
        if (escolhe)
            EscolheCidade(s, QStringLiteral("CAMP"));
        else
            QTest::keyClick(&s, Qt::Key_Escape);
    });
    int aberturas = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.como);
        Ativa();
        escolhe = c.escolhe;
        const QModelIndex celula = Celula(c.cliente, "COD_CIDADE");
        ASSERT_TRUE(celula.isValid());
        // Read after Celula, which has already moved to the customer or begun the insert; earlier
        // it would be another record's code.
        const QString antes = Campo("COD_CIDADE");
        auto* e = qobject_cast<QLineEdit*>(AbreEditor(celula));
        ASSERT_NE(e, nullptr);
        // Must be set before the search opens: an empty pointer would make the wait inside it
        // succeed at once and prove nothing.
        editor = e;
        if (c.botao) {
            QWidget* botao = BotaoDe(e);
            ASSERT_NE(botao, nullptr);
            QTest::mouseClick(botao, Qt::LeftButton);
        } else {
            QTest::keyClick(e, Qt::Key_Down, Qt::AltModifier);
        }
        EXPECT_EQ(pesquisa.Aberturas, ++aberturas);
        EXPECT_TRUE(editorFechado);
        EXPECT_EQ(t.State(), c.cliente ? dsEdit : dsInsert) << "the record being typed is kept";
        if (c.escolhe) {
            EXPECT_EQ(Campo("COD_CIDADE"), "2");
            EXPECT_EQ(Campo("NOME_CIDADE"), "CAMPINAS");
            // An existing customer's row is looked up again, since its index may have changed
            // while the search was open. The new row keeps the index it had.
            const QModelIndex agora = c.cliente ? Visao()->Model()->IndexOfDataRow(t.ActiveRow(), Coluna("COD_CIDADE")) : celula;
            EXPECT_TRUE(QTest::qWaitFor([&] { return agora.data().toString() == "2"; }, 2000)) << agora.data().toString().toStdString();
        } else {
            EXPECT_EQ(Campo("COD_CIDADE"), antes);
        }
        EXPECT_TRUE(Avisos().empty()) << Texto(Avisos().front()).toStdString();
        EXPECT_TRUE(tela->isVisible());
        Descarta();
    }
    // After eight rounds of picking and cancelling, the stored row still has city 1: the picks
    // changed the open record and none was posted.
    EXPECT_EQ(Escalar(QStringLiteral("select COD_CIDADE from TCLIENTE where COD_EMPRESA = 1 and CODIGO = 1")).AsInteger(), 1);
}

TEST_F(TelaExemploGrade, TheNumberedKeyAndTheDictionarysReadOnlyFieldTakeNoTypingInTheGrid)
{
    TTB& t = *tela->TBClientes;
    struct Caso
    {
        const char* como;
        int cliente; // 0: the new row
        const char* campo;
    };
    const Caso casos[] = {
        {"key, existing", 2, "CODIGO"},
        {"key, new", 0, "CODIGO"},
        {"city name, existing", 2, "NOME_CIDADE"},
        {"city name, new", 0, "NOME_CIDADE"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.como);
        const QModelIndex celula = Celula(c.cliente, c.campo);
        ASSERT_TRUE(celula.isValid());
        const QString antes = Campo(c.campo);
        QWidget* e = AbreEditor(celula);
        // Typed over as a user types: on the cell, or into its editor if one opened.
        QTest::keyClicks(e ? e : static_cast<QWidget*>(Linhas()), QStringLiteral("77"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(Campo(c.campo), antes);
        if (c.cliente) {
            // Either state is right for an existing customer, depending on whether a cell editor
            // opened. What must not appear is an insert.
            EXPECT_TRUE(t.State() == dsBrowse || t.State() == dsEdit);
        }
        Descarta();
    }

    // Enter through an existing row goes on to the next row's key, which takes nothing either.
    const QString chaves = Escalar(QStringLiteral("select count(*) || '/' || sum(CODIGO) from TCLIENTE "
                                                  "where COD_EMPRESA = 1")).AsString();
    ASSERT_TRUE(t.Locate(QStringLiteral("CODIGO"), Variant(1)));
    QWidget* limite = AbreEditor(Celula(1, "LIMITE"));
    ASSERT_NE(limite, nullptr);
    QTest::keyClick(limite, Qt::Key_Return);
    // Enter in this cell moves on to the next row's key. The wait makes sure the 9 below is typed
    // on that cell and not in the limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Linhas()->currentIndex().column() == Coluna("CODIGO"); }, 2000));
    const int outro = Linhas()->currentIndex().data().toInt();
    EXPECT_NE(outro, 1);
    EXPECT_EQ(Visao()->ActiveEditor(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("9"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(Campo("CODIGO"), QString::number(outro));
    Descarta();
    // Saving after the discard would post any trace of the typed 9 still held by the record, and
    // the two queries below would find it.
    QTest::mouseClick(tela->BtnGravar, Qt::LeftButton);
    EXPECT_EQ(Escalar(QStringLiteral("select count(*) from TCLIENTE where CODIGO = 9")).AsInteger(), 0);
    // The count reveals an added row and the sum a changed key. With customers 1 and 2 the text is
    // "2/3"; turning 2 into 9 would make it "2/10".
    EXPECT_EQ(Escalar(QStringLiteral("select count(*) || '/' || sum(CODIGO) from TCLIENTE where COD_EMPRESA = 1"))
                  .AsString(),
              chaves);
}

TEST_F(TelaExemploGrade, TheCityCellRefusesLettersAndADecimalComma)
{
    TTB& t = *tela->TBClientes;
    const QModelIndex celula = Celula(1, "COD_CIDADE");
    const QString antes = Campo("COD_CIDADE");
    auto* e = qobject_cast<QLineEdit*>(AbreEditor(celula));
    ASSERT_NE(e, nullptr);
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("2a"));
    EXPECT_EQ(e->text(), "2") << "a letter is refused as it is typed";
    QTest::keyClicks(e, QStringLiteral(",5"));
    EXPECT_EQ(e->text(), "2,5") << "the comma stays in sight";
    // Tab tries to store "2,5" in a whole-number field. The conversion fails with a message, and
    // the text is neither cut to 2 nor joined into 25.
    QTest::keyClick(e, Qt::Key_Tab);
    const auto avisos = Avisos();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(Texto(avisos[0]), QString::fromUtf8("\"2,5\" não é um número inteiro válido."));
    EXPECT_EQ(Campo("COD_CIDADE"), antes) << "neither 25 nor 2";
    EXPECT_EQ(Visao()->ActiveEditor(), e) << "the editor stays to be corrected";
    // The editor is still open with text that cannot be stored, so it is closed without saving
    // before the state is checked and the screen is torn down.
    Descarta();
    EXPECT_EQ(t.State(), dsBrowse);
}

// The classic data controls on a table of the fixture database: each control's value goes
// into the record, is written to the database and shows again; their colours and looks.
#include "Framework/controls/skins/FuncoesInterface.h"
#include "Framework/controls/classic/TBCheckBox.h"
#include "Framework/controls/fields/TBCustom.h"
#include "Framework/controls/classic/TBComboBox.h"
#include "Framework/controls/classic/TBData.h"
#include "Framework/controls/classic/TBEdit.h"
#include "Framework/controls/classic/TBGrid.h"
#include "Framework/controls/classic/TBImage.h"
#include "Framework/controls/classic/TBLookupCombo.h"
#include "Framework/controls/classic/TBNavigator.h"
#include "Framework/controls/classic/TBRichEdit.h"
#include "Framework/controls/classic/TBSpinEdit.h"
#include "Framework/controls/classic/ZEQRecordView.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "tests/support/Telas.h"
#include "tests/Framework/controls/classic/TBControlesFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <gtest/gtest.h>

using namespace classictest;

namespace {

// The event goes straight to the widget, so its entry handling runs even when the window is not
// active and the widget does not hold the real focus. sendEvent is synchronous: the handlers are
// done when this returns.
void Entra(QWidget* w)
{
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w, &in);
}

// The other half of Entra. The exit handling has finished on return, so a test may check the
// record or the palette on the very next line.
void Sai(QWidget* w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

// Empties the editor before typing, so nothing of the old value mixes with the new. The text goes
// in key by key, which lets masks and key handlers see each character as they would from a user,
// and the final Sai ends the entry.
void Digita(QLineEdit* e, const QString& texto)
{
    Entra(e);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, texto);
    Sai(e);
}

// One case per control: bind it, change its value as the user does, leave it.
struct TCaso
{
    const char* nome;
    // Serves three purposes: the trace, the choice of a starting value for COD_CIDADE, and the
    // column name put into the select that reads the value back.
    const char* campo;
    // Returns a control the caller has to own. It is called twice per case, each time with a
    // different data source, so it must not keep anything between calls.
    std::function<QWidget*(TDataSource&, TTB& cidades)> Cria;
    // Has to enter and leave the control itself; the loop posts right afterwards and adds no focus
    // events of its own.
    std::function<void(QWidget*)> Altera;
    std::function<bool(const QString&)> Gravado; // the column's text after the post
    std::function<bool(QWidget*)> MostraValor; // a fresh control on the saved row
};

// The lambda keeps the pointer, not a copy of the text, so esperado must outlive the returned
// function. String literals do.
std::function<bool(const QString&)> Igual(const char* esperado)
{
    return [esperado](const QString& v) { return v == QString::fromUtf8(esperado); };
}

// Hands back the same pointer with its own type, so that creating and binding fit in one
// expression. Ownership stays with the caller, which is why it also works on controls that live on
// the stack.
template <class C>
C* Liga(C* c, TDataSource& fonte, const char* campo)
{
    c->SetDataSource(&fonte);
    c->SetDataField(QString::fromLatin1(campo));
    return c;
}

// Every case passes through two controls. The first one changes the value, which is then checked
// by a direct select; the second is built on a reopened table and may only show what the database
// returned. A fault in writing and a fault in showing therefore fail at different lines.
TEST_F(ControlesClassicos, EveryControlRoundTripsItsValueThroughATable)
{
    const std::vector<TCaso> casos = {
        {"TTBEdit", "NOME",
         [](TDataSource& f, TTB&) {
             auto* e = Liga(new TTBEdit, f, "NOME");
             // After Ajusta the edit on NOME carries the mask "*!", as EditTakesItsDictionaryEntry
             // checks. This case types "bia" and expects "BIA", both in the column and on the
             // fresh control.
             e->Ajusta(QString());
             return e;
         },
         [](QWidget* w) { Digita(static_cast<TTBEdit*>(w), QStringLiteral("bia")); }, Igual("BIA"),
         [](QWidget* w) { return static_cast<TTBEdit*>(w)->text() == QLatin1String("BIA"); }},
        {"TTBComboBox", "TIPO",
         [](TDataSource& f, TTB&) {
             auto* c = new TTBComboBox;
             // Each entry is the text shown, a tab and the value stored: the user sees "Jurídica"
             // while the column receives "J". That is why the two checks of this case expect
             // different strings.
             c->SetMapList({QStringLiteral("Física\tF"), QStringLiteral("Jurídica\tJ")});
             return Liga(c, f, "TIPO");
         },
         [](QWidget* w) {
             auto* c = static_cast<TTBComboBox*>(w);
             Entra(c);
             // One step down must end on the second entry, J, so the case depends on the row
             // starting at F.
             QTest::keyClick(c, Qt::Key_Down);
             Sai(c);
         },
         Igual("J"), [](QWidget* w) { return static_cast<TTBComboBox*>(w)->prop_Text() == QStringLiteral("Jurídica"); }},
        {"TTBSpinEdit", "COD_CIDADE", [](TDataSource& f, TTB&) { return Liga(new TTBSpinEdit, f, "COD_CIDADE"); },
         [](QWidget* w) {
             auto* s = static_cast<TTBSpinEdit*>(w);
             Entra(s);
             // The loop has put 7 into the column beforehand, so one step up gives the 8 that both
             // checks expect.
             QTest::keyClick(s, Qt::Key_Up);
             Sai(s);
         },
         Igual("8"), [](QWidget* w) { return static_cast<TTBSpinEdit*>(w)->value() == 8; }},
        {"TTBLookupCombo", "COD_CIDADE",
         [](TDataSource& f, TTB& cidades) {
             auto* c = new TTBLookupCombo;
             // The column stores the city's CODIGO while the control shows its NOME. Hence the
             // record is checked for "7" and the control for "SANTOS".
             c->SetLookupField(QStringLiteral("CODIGO"));
             c->SetLookupDisplay(QStringLiteral("NOME"));
             c->SetLookupTable(&cidades);
             return Liga(c, f, "COD_CIDADE");
         },
         [](QWidget* w) {
             auto* c = static_cast<TTBLookupCombo*>(w);
             Entra(c);
             QTest::keyClick(c, Qt::Key_Up); // from RECIFE (8) to SANTOS (7)
             Sai(c);
         },
         Igual("7"), [](QWidget* w) { return static_cast<TTBLookupCombo*>(w)->currentText() == QLatin1String("SANTOS"); }},
        {"TTBData", "DATA_CADASTRO", [](TDataSource& f, TTB&) { return Liga(new TTBData, f, "DATA_CADASTRO"); },
         [](QWidget* w) { Digita(static_cast<TTBData*>(w), QStringLiteral("15032024")); }, Igual("15/03/2024"),
         [](QWidget* w) { return static_cast<TTBData*>(w)->text() == QLatin1String("15/03/2024"); }},
        {"TTBCheckBox", "ATIVO", [](TDataSource& f, TTB&) { return Liga(new TTBCheckBox, f, "ATIVO"); },
         [](QWidget* w) {
             auto* c = static_cast<TTBCheckBox*>(w);
             Entra(c);
             c->click();
             Sai(c);
         },
         // A Boolean column holds any value but 0 for true.
         [](const QString& v) { return !v.isEmpty() && v != QLatin1String("0"); },
         [](QWidget* w) { return static_cast<TTBCheckBox*>(w)->Checked(); }},
        {"TTBRichEdit", "OBS", [](TDataSource& f, TTB&) { return Liga(new TTBRichEdit, f, "OBS"); },
         [](QWidget* w) {
             auto* r = static_cast<TTBRichEdit*>(w);
             Entra(r);
             // With everything selected the first key replaces the old text. The column is then
             // only searched for the typed words, whereas the fresh control's Text() must equal
             // them exactly.
             r->selectAll();
             QTest::keyClicks(r, "texto rico");
             Sai(r);
         },
         [](const QString& v) { return v.contains(QLatin1String("texto rico")); },
         [](QWidget* w) { return static_cast<TTBRichEdit*>(w)->Text() == QLatin1String("texto rico"); }},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Both tables are opened anew for each case, so no dataset state is carried over. The
        // database row itself is shared: all cases change client 50.
        auto cidades = Tabela(QStringLiteral("TCIDADE"), QStringLiteral("CODIGO > 0"));
        auto t = Tabela(QStringLiteral("TCLIENTE"), QStringLiteral("CODIGO = 50"));
        ASSERT_EQ(t->RecordCount(), 1);
        // Two cases write COD_CIDADE, so each gets its own starting value instead of what the
        // other left. The spin edit goes from 7 up to 8, the lookup from 8 up to 7; without this
        // reset the result would depend on the order of the cases.
        if (QString::fromLatin1(caso.campo) == QLatin1String("COD_CIDADE")) {
            t->Edit();
            t->FieldByName("COD_CIDADE")->SetAsInteger(QString::fromLatin1(caso.nome) == QLatin1String("TTBSpinEdit") ? 7 : 8);
            t->Post();
        }
        TDataSource fonte;
        fonte.SetDataSet(t.get());
        // The control is declared after its data source, so when an assertion leaves the loop
        // early it is destroyed before the source.
        std::unique_ptr<QWidget> c(caso.Cria(fonte, *cidades));
        c->show();
        caso.Altera(c.get());
        // Nothing here called Edit since the last Post, so this state proves that the control
        // itself started the edit. It is a fatal check because the Post below needs an open edit.
        ASSERT_EQ(t->State(), dsEdit);
        t->Post();
        // Post only finishes the change in the dataset; ApplyUpdates sends it to the database. The
        // 0 passed allows no errors and the 0 expected means none occurred.
        ASSERT_EQ(t->ApplyUpdates(0), 0);
        // Reads the column with a query of its own, past both the dataset and the control, so a
        // value that only lives in memory cannot pass.
        const Variant gravado = Escalar(QStringLiteral("select %1 from TCLIENTE where COD_EMPRESA = 1 and CODIGO = 50")
                                              .arg(QString::fromLatin1(caso.campo)));
        EXPECT_TRUE(caso.Gravado(gravado.AsString())) << gravado.AsString().toStdString();
        // The first control goes before the second is made, so the two never exist together.
        c.reset();

        // The row is loaded again and Altera is not called this time: whatever the new control
        // shows comes from the stored value.
        auto relida = Tabela(QStringLiteral("TCLIENTE"), QStringLiteral("CODIGO = 50"));
        TDataSource fonte2;
        fonte2.SetDataSet(relida.get());
        std::unique_ptr<QWidget> outro(caso.Cria(fonte2, *cidades));
        EXPECT_TRUE(caso.MostraValor(outro.get()));
    }
}

TEST_F(ControlesClassicos, ImageRoundTripsThroughATable)
{
    // Width and height differ on purpose. The size is all that is compared at the end, and 6 by 3
    // cannot be confused with a picture whose sides were swapped.
    QImage img(6, 3, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    auto t = Tabela(QStringLiteral("THISTORICO_ALTERACOES"), QStringLiteral("ID = 'F1'"));
    ASSERT_EQ(t->RecordCount(), 1);
    TDataSource fonte;
    fonte.SetDataSet(t.get());
    TTBImage imagem;
    Liga(&imagem, fonte, "INFO_NOVA");
    EXPECT_EQ(imagem.Fit(), TImageFit::ProportionalStretch);
    // The test never calls Edit, so the Post below relies on LoadPicture having brought the
    // dataset into edit.
    ASSERT_TRUE(imagem.LoadPicture(png));
    t->Post();
    ASSERT_EQ(t->ApplyUpdates(0), 0);

    auto relida = Tabela(QStringLiteral("THISTORICO_ALTERACOES"), QStringLiteral("ID = 'F1'"));
    TDataSource fonte2;
    fonte2.SetDataSet(relida.get());
    TTBImage outra;
    Liga(&outra, fonte2, "INFO_NOVA");
    EXPECT_EQ(outra.Picture().size(), QSize(6, 3));
}

TEST_F(ControlesClassicos, EditTakesItsDictionaryEntry)
{
    auto t = Tabela(QStringLiteral("TCLIENTE"), QStringLiteral("CODIGO = 50"));
    TDataSource fonte;
    fonte.SetDataSet(t.get());
    TTBEdit nome, cidade;
    Liga(&nome, fonte, "NOME");
    Liga(&cidade, fonte, "NOME_CIDADE");
    // The argument names no table of this test, and the entry of NOME must be found all the same;
    // cidade passes an empty string and gets its entry too.
    nome.Ajusta(QStringLiteral("ignorado"));
    cidade.Ajusta(QString());
    EXPECT_EQ(nome.prop_Descricao(), "Nome");
    EXPECT_EQ(nome.PictureMask(), "*!");
    EXPECT_FALSE(nome.ReadOnly());
    // NOME_CIDADE must come out read-only and be left out of the Tab order, while NOME, bound to
    // the same dataset, stays editable.
    EXPECT_TRUE(cidade.ReadOnly());
    EXPECT_FALSE(cidade.TabStop());
    EXPECT_EQ(cidade.prop_Descricao(), "Nome da cidade");
    EXPECT_EQ(nome.Frame().NonFocusBorders, efBottom);
    EXPECT_FALSE(nome.Frame().Enabled);

    TTBRichEdit obs;
    Liga(&obs, fonte, "NOME_CIDADE");
    // The rich edit gets the same treatment from its own Ajusta, here with the real table name:
    // bound to NOME_CIDADE it turns read-only.
    obs.Ajusta(QStringLiteral("TCLIENTE"));
    EXPECT_TRUE(obs.ReadOnly());
}

// The colour rule over the switch, the dataset's state and each control's exceptions.
TEST_F(ControlesClassicos, EntryAndExitColours)
{
    auto t = Tabela(QStringLiteral("TCLIENTE"), QStringLiteral("CODIGO = 50"));
    TDataSource fonte;
    fonte.SetDataSet(t.get());
    const QColor hint = ColorToQColor(clCorHint), fundo = ColorToQColor(clCorFundo), digita = ColorToQColor(clCorDigitacao);
    struct Caso
    {
        const char* nome;
        // Copied into the global MudaCor. When it is false neither entry nor exit may touch the
        // colours, even during an edit.
        bool mudaCor;
        bool editando;
        bool somenteLeitura;
        bool fixaCor;
        // Picks a TTBData on DATA_CADASTRO in place of the TTBEdit on NOME. somenteLeitura and
        // fixaCor are not applied to it, so a date case that sets them would test nothing more.
        bool dataControl;
        QColor entrada; // invalid: unchanged
        // Follows the same convention as entrada: an invalid colour means that the background must
        // be the one from before.
        QColor saida;
    };
    const Caso casos[] = {
        {"switch off", false, true, false, false, false, QColor(), QColor()},
        {"browsing", true, false, false, false, false, QColor(), QColor()},
        {"editing", true, true, false, false, false, hint, digita},
        {"read-only", true, true, true, false, false, QColor(), fundo},
        {"fixed colours", true, true, false, true, false, QColor(), QColor()},
        {"date: exit only", true, true, false, false, true, QColor(), digita},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The switch is global and outlives the controls, so each case sets it, including those
        // that want it off.
        MudaCor = c.mudaCor;
        if (c.editando)
            t->Edit();
        std::unique_ptr<TDBEdit> e;
        if (c.dataControl) {
            e.reset(Liga(new TTBData, fonte, "DATA_CADASTRO"));
        } else {
            auto* te = Liga(new TTBEdit, fonte, "NOME");
            te->SetReadOnly(c.somenteLeitura);
            te->SetProp_FixaCor(c.fixaCor);
            e.reset(te);
        }
        // Starts from red so that a control nobody painted can be told from one that was painted.
        SetEditorColours(e.get(), clRed, clRed);
        const QColor antes = e->palette().color(QPalette::Base);
        Entra(e.get());
        EXPECT_EQ(e->palette().color(QPalette::Base), c.entrada.isValid() ? c.entrada : antes);
        // Red again before leaving, so the exit is measured alone. In the editing case the
        // background is hint after entry; without this line a leftover entry colour could hide
        // whether Sai painted anything.
        SetEditorColours(e.get(), clRed, clRed);
        Sai(e.get());
        EXPECT_EQ(e->palette().color(QPalette::Base), c.saida.isValid() ? c.saida : antes);
        // Returns to browsing for the next case. The first case leaves the table in edit, and the
        // second, "browsing", never sets the state itself, so it would otherwise run under the
        // wrong one.
        if (t->State() != dsBrowse)
            t->Cancel();
    }
}

TEST_F(ControlesClassicos, NavigatorInsertAppendsOnlyWhileBrowsing)
{
    auto t = Tabela(QStringLiteral("TCIDADE"), QStringLiteral("CODIGO > 0"));
    TDataSource fonte;
    fonte.SetDataSet(t.get());
    TTBNavigator nav;
    EXPECT_EQ(nav.size(), QSize(350, 25));
    nav.SetDataSource(&fonte);
    nav.Loaded();
    t->First();
    t->Edit();
    // Insert during an edit must be ignored: the state stays dsEdit, with no implicit post and no
    // new record.
    nav.Click(TNavigateBtn::nbInsert);
    EXPECT_EQ(t->State(), dsEdit);
    t->Cancel();
    // Counted after the Cancel, so the comparison further down covers only the insert that is
    // started next and then dropped.
    const int antes = t->RecordCount();
    nav.Click(TNavigateBtn::nbInsert);
    EXPECT_EQ(t->State(), dsInsert);
    t->Cancel();
    EXPECT_EQ(t->RecordCount(), antes);
    // The table was on its first row before the insert, and the cancel must lead back there: there
    // is a next record but no prior one. This needs at least two cities in the table.
    EXPECT_TRUE(nav.Button(TNavigateBtn::nbNext)->isEnabled());
    EXPECT_FALSE(nav.Button(TNavigateBtn::nbPrior)->isEnabled());

    // Splits the buttons into two groups of seven, and both are checked, so hiding one too many
    // fails as surely as hiding one too few.
    nav.EsconderBotoesDesnecessarios();
    for (TNavigateBtn b : {TNavigateBtn::nbFirst, TNavigateBtn::nbLast, TNavigateBtn::nbRefresh, TNavigateBtn::nbPriorPage,
                           TNavigateBtn::nbNextPage, TNavigateBtn::nbSaveBookmark, TNavigateBtn::nbRestoreBookmark})
        EXPECT_FALSE(nav.ButtonVisible(b));
    for (TNavigateBtn b : {TNavigateBtn::nbPrior, TNavigateBtn::nbNext, TNavigateBtn::nbInsert, TNavigateBtn::nbDelete,
                           TNavigateBtn::nbEdit, TNavigateBtn::nbPost, TNavigateBtn::nbCancel})
        EXPECT_TRUE(nav.ButtonVisible(b));
}

// Each button shows its own picture and says in Portuguese what it does.
TEST_F(ControlesClassicos, NavigatorButtonsShowPicturesNoTwoAlike)
{
    TTBNavigator nav;
    std::vector<QImage> vistas;
    // The index is cast to the enum, so this relies on the button values running from 0 to
    // NavigateBtnCount - 1 without gaps.
    for (int i = 0; i < NavigateBtnCount; ++i) {
        QToolButton* b = nav.Button(static_cast<TNavigateBtn>(i));
        SCOPED_TRACE(b->objectName().toStdString());
        ASSERT_FALSE(b->icon().isNull());
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_FALSE(b->toolTip().isEmpty());
        EXPECT_NE(b->toolTip(), b->objectName()); // not the button's English name
        // Compares the drawn pixels at 16 by 16 and not the icon objects, since two separate icons
        // may still look the same.
        const QImage imagem = b->icon().pixmap(16, 16).toImage();
        // Each picture is held against all earlier ones, so every pair is compared exactly once.
        for (const QImage& outra : vistas)
            EXPECT_NE(imagem, outra);
        vistas.push_back(imagem);
    }
}

// What the user does on a control whose dataset refuses it (a post, an edit, a move) is
// shown as an error; the control, its screen and the record stay as they were.
TEST_F(ControlesClassicos, ARefusalOfTheDatasetIsShownAndTheScreenStays)
{
    auto t = Tabela(QStringLiteral("TCIDADE"), QStringLiteral("CODIGO = 7"));
    TDataSource fonte;
    fonte.SetDataSet(t.get());
    const QString recusa = QStringLiteral("gravação recusada");
    // One handler serves BeforePost, BeforeEdit and BeforeScroll alike, because all three receive
    // only the dataset. It throws a fixed text, which the loop later looks for among the dialogs.
    const auto recusar = [&](TDataSet*) { throw Exception(recusa); };
    QWidget tela;
    // The controls live on the stack and still have tela as their parent. They must be declared
    // after it: they are then destroyed first and leave their parent, which would otherwise delete
    // them itself.
    TTBNavigator nav(&tela);
    nav.SetDataSource(&fonte);
    TZEQRecordView visao;
    visao.SetDataSource(&fonte);
    // Kept outside the case so that the dialog survives Age and the checks after it. Declared
    // after visao, it is destroyed before the record view that made it.
    std::unique_ptr<QDialog> dialogo;
    TTBEdit edit(&tela);
    Liga(&edit, fonte, "NOME");
    TTBCustom codigo(&tela);
    Liga(&codigo, fonte, "NOME");
    TTBGrid grade(&tela);
    grade.SetDataSource(&fonte);
    grade.CreateColumn(QStringLiteral("NOME"));

    struct Caso
    {
        const char* nome;
        TDataSetState estado; // of the table before and after
        // Installs its own refusal, since the loop's Edit has to succeed first and the handler may
        // only come into force for the step under test.
        std::function<void()> Age;
    };
    const Caso casos[] = {
        {"navigator Post", dsEdit, [&] {
             t->BeforePost = recusar;
             nav.Button(TNavigateBtn::nbPost)->click();
         }},
        {"record view OK", dsEdit, [&] {
             dialogo = visao.CriaDialogo();
             t->BeforePost = recusar;
             // Ok runs into the refused Post. A dialog that had closed as accepted would have a
             // result other than 0.
             dialogo->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
             EXPECT_EQ(dialogo->result(), 0) << "the dialog stays open";
         }},
        {"typing into an edit", dsBrowse, [&] {
             t->BeforeEdit = recusar;
             Entra(&edit);
             // The key would start an edit, which BeforeEdit refuses, so the typed character must
             // not remain in the text.
             QTest::keyClicks(&edit, QStringLiteral("x"));
             EXPECT_EQ(edit.text(), QStringLiteral("SANTOS"));
         }},
        {"typing into a code field", dsBrowse, [&] {
             t->BeforeEdit = recusar;
             Entra(&codigo);
             QTest::keyClicks(&codigo, QStringLiteral("x"));
             EXPECT_EQ(codigo.text(), QStringLiteral("SANTOS"));
         }},
        {"grid search cancelled back to its row", dsBrowse, [&] {
             // Takes the place of the modal search. The refusal is set only inside it, so opening
             // the search may still move the record, and just the move back after the cancel is
             // refused.
             grade.ExecucaoPesquisaGrid = [&](QDialog&) {
                 t->BeforeScroll = recusar;
                 return int(QDialog::Rejected);
             };
             QTest::keyClick(static_cast<QWidget*>(grade.TreeView()), Qt::Key_F, Qt::ControlModifier);
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        if (c.estado == dsEdit)
            t->Edit();
        dialogos->Clear();
        c.Age();
        std::vector<QString> textos;
        // The events keep their text in two places: a Message has it in its request, the other
        // kinds in the event itself. Reading both accepts the error by either way.
        for (const TDialogEvent& e : dialogos->Events())
            textos.push_back(e.kind == TDialogEvent::Message ? e.request.text : e.text);
        // Exactly one: zero would mean that the refusal was swallowed, two that the user was told
        // twice.
        EXPECT_EQ(std::count(textos.begin(), textos.end(), recusa), 1);
        EXPECT_EQ(t->State(), c.estado);
        // The handlers go before the Cancel and before the next case, so that neither the clean-up
        // nor the next Edit is refused.
        t->BeforePost = nullptr;
        t->BeforeEdit = nullptr;
        t->BeforeScroll = nullptr;
        if (t->State() != dsBrowse)
            t->Cancel();
        EXPECT_EQ(t->FieldByName("NOME")->AsString(), QStringLiteral("SANTOS"));
    }
}

// Delete asks first; "Sim" deletes, any other answer keeps the record. Switched off by the
// screen, the record goes at once.
TEST_F(ControlesClassicos, NavigatorDeleteAsksFirst)
{
    // An in-memory dataset with the IDs 1 to 5 is enough here, and the deletions never reach the
    // fixture database.
    TClientDataSet ds;
    ds.FieldDefs().Add("ID", ftInteger, 0, true);
    ds.CreateDataSet();
    for (int i = 1; i <= 5; ++i)
        ds.AppendRecord({Variant(i)});
    ds.First();
    TDataSource fonte;
    fonte.SetDataSet(&ds);
    TTBNavigator nav;
    nav.SetDataSource(&fonte);
    EXPECT_TRUE(nav.ConfirmDelete());
    struct Caso
    {
        int resposta; // -1: closed
        bool pergunta;
        // Counted over the whole run, as all cases share one dataset; a new case in the middle
        // shifts the numbers after it.
        int restantes;
    };
    // Traced: answer 2 keeps 5 records, closing the question keeps 5, answer 1 deletes and leaves
    // 4, and with the question switched off the next one goes at once, leaving 3.
    const Caso casos[] = {{2, true, 5}, {-1, true, 5}, {1, true, 4}, {0, false, 3}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.resposta);
        nav.SetConfirmDelete(c.pergunta);
        dialogos->Clear();
        dialogos->QueueAnswer(c.resposta);
        nav.Button(TNavigateBtn::nbDelete)->click();
        // Fatal, because the next lines read the first message. In the last case the queued 0 goes
        // unused, as nothing is asked.
        ASSERT_EQ(dialogos->Messages().size(), c.pergunta ? 1u : 0u);
        if (c.pergunta) {
            EXPECT_EQ(dialogos->Messages()[0].text, QStringLiteral("Deseja apagar o registro agora?"));
            EXPECT_EQ(dialogos->Messages()[0].kind, TMessageKind::Confirmation);
        }
        EXPECT_EQ(ds.RecordCount(), c.restantes);
    }
}

TEST_F(ControlesClassicos, RecordViewConfirmsOrDropsTheEdit)
{
    auto t = Tabela(QStringLiteral("TCIDADE"), QStringLiteral("CODIGO = 7"));
    TDataSource fonte;
    fonte.SetDataSet(t.get());
    TZEQRecordView visao;
    visao.SetDataSource(&fonte);
    visao.SetCaption(QStringLiteral("Cidade"));
    // Dropping comes first: it must leave SANTOS in the record. After the confirmed run the name
    // is GUARUJA, so the reverse order would break the check for the dropped edit.
    for (bool confirma : {false, true}) {
        auto dialogo = visao.CriaDialogo();
        TTBNavigator* nav = NavegadorDoDialogo(*dialogo);
        ASSERT_NE(nav, nullptr);
        for (TNavigateBtn b : {TNavigateBtn::nbPrior, TNavigateBtn::nbNext, TNavigateBtn::nbInsert, TNavigateBtn::nbDelete,
                               TNavigateBtn::nbEdit, TNavigateBtn::nbPost, TNavigateBtn::nbCancel, TNavigateBtn::nbLocate})
            EXPECT_TRUE(nav->ButtonVisible(b));
        EXPECT_FALSE(nav->ButtonVisible(TNavigateBtn::nbFirst));
        QList<TTBEdit*> edits = dialogo->findChildren<TTBEdit*>();
        ASSERT_GE(edits.size(), 2);
        TTBEdit* nome = nullptr;
        // The dialog creates its own editors, so the one wanted is found by its bound field and
        // not by its position.
        for (TTBEdit* e : edits)
            if (e->DataField() == QLatin1String("NOME"))
                nome = e;
        ASSERT_NE(nome, nullptr);
        // Typing is what starts the edit; the test does not call Edit. "guaruja" is expected back
        // as "GUARUJA".
        Digita(nome, confirma ? QStringLiteral("guaruja") : QStringLiteral("outra"));
        if (confirma) {
            dialogo->resize(420, 260);
            dialogo->show();
            SalvaTela(*dialogo, QStringLiteral("record-view"));
        }
        // Conclui returns whether the edit was confirmed, and either way the table must be
        // browsing afterwards: the change has been posted or cancelled, never left open.
        EXPECT_EQ(visao.Conclui(*dialogo, confirma), confirma);
        EXPECT_EQ(t->State(), dsBrowse);
        EXPECT_EQ(t->FieldByName("NOME")->AsString(), confirma ? QStringLiteral("GUARUJA") : QStringLiteral("SANTOS"));
    }
}

TEST_F(ControlesClassicos, RichEditIsReadOnlyWhileBrowsingInItsEditor)
{
    auto t = Tabela(QStringLiteral("TCLIENTE"), QStringLiteral("CODIGO = 50"));
    TDataSource fonte;
    fonte.SetDataSet(t.get());
    TTBRichEdit r;
    Liga(&r, fonte, "OBS");
    EXPECT_EQ(r.font().family(), "Arial");
    EXPECT_EQ(r.font().pointSize(), 8);
    bool somenteLeitura = false;
    // Takes the place of the editing window, which would wait for a user. It notes ReadOnly at the
    // moment the editor runs and returns true as if the text had been accepted.
    r.Editor = [&](TTBRichEdit* e) {
        somenteLeitura = e->ReadOnly();
        return true;
    };
    EXPECT_TRUE(r.Execute());
    EXPECT_TRUE(somenteLeitura);
    // Same control and same editor, only the dataset's state differs, so the read-only flag has to
    // be worked out at each Execute.
    t->Edit();
    EXPECT_TRUE(r.Execute());
    EXPECT_FALSE(somenteLeitura);
    t->Cancel();
}

TEST_F(ControlesClassicos, CheckBoxAndDateLooks)
{
    // A global used by the style, so it is set before the control exists and put back to 0 below,
    // to keep it from reaching other tests.
    XCorFonteEstilo = 0x112233;
    TTBCheckBox c;
    EXPECT_EQ(c.ValueChecked(), "1");
    EXPECT_EQ(c.ValueUnchecked(), "0");
    c.SetColor(clBlack);
    c.Loaded();
    // Loaded must replace the black set just before. The value is 233 in each of the three colour
    // bytes, 0xE9E9E9, a light grey.
    EXPECT_EQ(c.Color(), 233 | (233 << 8) | (233 << 16));
    EXPECT_EQ(c.FontColor(), 0x112233);
    XCorFonteEstilo = 0;

    TTBData d;
    EXPECT_EQ(d.DisplayFormat(), "dd/mm/yyyy");
    // One switch has to change both the display format and the Kind; switching it off must bring
    // Kind back to Date.
    d.SetProp_DataEHora(true);
    EXPECT_EQ(d.DisplayFormat(), "dd/mm/yyyy hh:mm");
    EXPECT_EQ(d.Kind(), TDateEditKind::DateTime);
    d.SetProp_DataEHora(false);
    EXPECT_EQ(d.Kind(), TDateEditKind::Date);
}
TEST_F(ControlesClassicos, DateCalendarMarksDaysNumbersWeeksAndListsYearsFrom2000)
{
    TTBData d;
    d.show();
    d.SetDate(QDateTime(QDate(2010, 3, 4), QTime(0, 0)));
    // The control asks for each day and takes the answer through the reference parameter; here the
    // 15th of any month is bold.
    d.OnCalcBoldDay = [](TTBData*, const QDate& dia, bool& negrito) { negrito = dia.day() == 15; };
    d.ShowCalendar();
    QCalendarWidget* c = d.Calendar();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
    // Reads the format stored in the calendar for that day, so it shows what was really marked and
    // not what the callback would answer.
    auto negrito = [&](const QDate& dia) { return c->dateTextFormat(dia).fontWeight() == QFont::Bold; };
    EXPECT_TRUE(negrito(QDate(2010, 3, 15)));
    EXPECT_FALSE(negrito(QDate(2010, 3, 14)));
    auto* anos = c->findChild<QComboBox*>(QStringLiteral("AnosCalendario"));
    ASSERT_NE(anos, nullptr);
    EXPECT_EQ(anos->itemText(0), QStringLiteral("2000"));
    EXPECT_EQ(anos->currentText(), QStringLiteral("2010"));
    const int i2012 = anos->findText(QStringLiteral("2012"));
    ASSERT_GE(i2012, 0);
    // Setting the index from code does not emit activated, which Qt keeps for choices made by the
    // user, so the signal is sent by hand.
    anos->setCurrentIndex(i2012);
    emit anos->activated(i2012);
    EXPECT_EQ(c->yearShown(), 2012);
    // Choosing a year must keep the month on show.
    EXPECT_EQ(c->monthShown(), 3);
    EXPECT_TRUE(negrito(QDate(2012, 3, 15))); // the new month's days are asked for
    // The marks of the page left behind must be removed, or they would pile up with each move.
    EXPECT_FALSE(negrito(QDate(2010, 3, 15)));
    c->setCurrentPage(1995, 6);
    EXPECT_EQ(anos->currentIndex(), -1); // before the list begins
    SalvaTela(*c, QStringLiteral("calendario-data"));

    // Both switches must act on a calendar that already exists. 15 June 1995 lies on the page
    // shown and would be bold by the callback, so a plain day there proves that the marks were
    // withdrawn.
    d.SetShowDayState(false);
    d.SetShowWeekNumbers(false);
    EXPECT_EQ(c->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
    EXPECT_FALSE(negrito(QDate(1995, 6, 15)));
    c->hide();
}

// The Locate button opens a field-and-value dialog that moves to the record holding it.
TEST_F(ControlesClassicos, RecordViewLocatesARecordByAFieldAndAValue)
{
    auto t = Tabela(QStringLiteral("TCIDADE"), QStringLiteral("CODIGO > 0"));
    t->SetIndexFieldNames(QStringLiteral("CODIGO"));
    TDataSource fonte;
    fonte.SetDataSet(t.get());
    TZEQRecordView visao;
    visao.SetDataSource(&fonte);
    visao.SetCaption(QStringLiteral("Cidade"));
    std::vector<QString> abertos;
    struct Caso
    {
        const char* campo;
        const char* valor;
        bool achou;
        // After a failed search this is still the record found before it, which shows that a miss
        // does not move the table.
        int codigo; // the current record's afterwards
    };
    // "recife" must find RECIFE in spite of its letter case. "sete" is no number for a code field
    // and has to count as not found, with the same message as "RIO", and not as a conversion
    // error.
    const Caso casos[] = {
        {"NOME", "recife", true, 8},
        {"CODIGO", "7", true, 7},
        {"NOME", "RIO", false, 7},
        {"CODIGO", "sete", false, 7},
    };
    // The callback cannot be told which case is running, so it counts its own calls. The two stay
    // in step only as long as each click opens exactly one dialog.
    size_t proximo = 0;
    // Runs in place of the modal loop, which would wait for a user. It fills in the dialog,
    // searches, and returns the result that the user's choice would have given.
    visao.ExecucaoModal = [&](QDialog& d) {
        abertos.push_back(d.windowTitle());
        const Caso& c = casos[proximo++];
        QComboBox* campo = CampoDoLocaliza(d);
        QLineEdit* valor = ValorDoLocaliza(d);
        if (!campo || !valor)
            return int(QDialog::Rejected);
        // Picks the entry by its item data, which holds the field's name, so the caption on show
        // may differ.
        campo->setCurrentIndex(campo->findData(QString::fromLatin1(c.campo)));
        valor->setText(QString::fromUtf8(c.valor));
        // The counter has already moved on, so 1 means the first case; a single picture of the
        // dialog is enough.
        if (proximo == 1) {
            d.resize(300, 110);
            d.show();
            SalvaTela(d, QStringLiteral("record-view-localizar"));
        }
        return visao.Localiza(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    auto dialogo = visao.CriaDialogo();
    TTBNavigator* nav = NavegadorDoDialogo(*dialogo);
    ASSERT_NE(nav, nullptr);
    dialogo->resize(460, 260);
    dialogo->show();
    SalvaTela(*dialogo, QStringLiteral("record-view-localizar-botao"));
    EXPECT_TRUE(nav->Button(TNavigateBtn::nbLocate)->isVisible());
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.campo) + "=" + c.valor);
        dialogos->Clear();
        QTest::mouseClick(nav->Button(TNavigateBtn::nbLocate), Qt::LeftButton);
        EXPECT_EQ(t->FieldByName("CODIGO")->AsInteger(), c.codigo);
        EXPECT_EQ(dialogos->Messages().size(), c.achou ? 0u : 1u);
        if (!c.achou && !dialogos->Messages().empty()) {
            EXPECT_EQ(dialogos->Messages()[0].text, QString::fromUtf8("Registro não encontrado."));
        }
    }
    // One dialog per case. Any other number would mean that a click opened none or several, and
    // that the cases above were paired wrongly.
    EXPECT_EQ(abertos.size(), std::size(casos));
    EXPECT_EQ(abertos.front(), QStringLiteral("Localizar"));
}

TEST_F(ControlesClassicos, ScreenOfEveryKind)
{
    auto cidades = Tabela(QStringLiteral("TCIDADE"), QStringLiteral("CODIGO > 0"));
    auto t = Tabela(QStringLiteral("TCLIENTE"), QStringLiteral("CODIGO = 50"));
    TDataSource fonte;
    fonte.SetDataSet(t.get());
    // Declared after the tables and the data source, so the screen and the controls it owns are
    // destroyed while those still exist.
    QWidget tela;
    tela.resize(520, 420);
    auto* form = new QFormLayout(&tela);
    auto* nav = new TTBNavigator(&tela);
    nav->SetDataSource(&fonte);
    nav->Loaded();
    form->addRow(nav);
    auto* nome = Liga(new TTBEdit(&tela), fonte, "NOME");
    form->addRow(QStringLiteral("Nome"), nome);
    auto* tipo = new TTBComboBox(&tela);
    tipo->SetMapList({QStringLiteral("Física\tF"), QStringLiteral("Jurídica\tJ")});
    form->addRow(QStringLiteral("Tipo"), Liga(tipo, fonte, "TIPO"));
    auto* cidade = new TTBLookupCombo(&tela);
    cidade->SetLookupField(QStringLiteral("CODIGO"));
    cidade->SetLookupDisplay(QStringLiteral("NOME"));
    cidade->SetLookupTable(cidades.get());
    form->addRow(QStringLiteral("Cidade"), Liga(cidade, fonte, "COD_CIDADE"));
    // Bound to the same column as the lookup above: one shows the city's name, the other its
    // number.
    auto* codigo = Liga(new TTBSpinEdit(&tela), fonte, "COD_CIDADE");
    form->addRow(QStringLiteral("Código cidade"), codigo);
    form->addRow(QStringLiteral("Cadastro"), Liga(new TTBData(&tela), fonte, "DATA_CADASTRO"));
    auto* ativo = Liga(new TTBCheckBox(&tela), fonte, "ATIVO");
    ativo->SetCaption(QStringLiteral("Ativo"));
    form->addRow(ativo);
    form->addRow(QStringLiteral("Observações"), Liga(new TTBRichEdit(&tela), fonte, "OBS"));
    // A plain editor without a data source, used as the counter-sample for the colour count.
    auto* vazio = new QLineEdit(&tela);
    form->addRow(QStringLiteral("Vazio"), vazio);
    tela.show();
    // Fatal, since with no value to draw the picture would say nothing about the drawing.
    ASSERT_FALSE(nome->text().isEmpty());
    ASSERT_FALSE(cidade->currentText().isEmpty());
    const QImage imagem = SalvaTela(tela, QStringLiteral("controles-classicos"));
    // Every bound editor draws the record's value; an editor without one stays blank inside.
    const std::pair<const char*, QWidget*> desenhados[] = {
        {"navegador", nav}, {"nome", nome}, {"tipo", tipo}, {"cidade", cidade}, {"codigo", codigo},
    };
    // Drawn text adds at least one colour to the background, so a count above 1 means something is
    // visible. The empty editor below must give exactly 1, which shows that its frame is not being
    // counted.
    for (const auto& [qual, w] : desenhados)
        EXPECT_GT(CoresNaRegiao(imagem, RegiaoNaTela(imagem, tela, *w)), 1) << qual;
    EXPECT_EQ(CoresNaRegiao(imagem, RegiaoNaTela(imagem, tela, *vazio)), 1);
    for (QLabel* rotulo : tela.findChildren<QLabel*>())
        EXPECT_GT(CoresNaRegiao(imagem, RegiaoNaTela(imagem, tela, *rotulo), 0), 1) << rotulo->text().toStdString();
}

} // namespace

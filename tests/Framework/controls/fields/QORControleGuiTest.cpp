// Field controls built from the dictionary on the fixture database: labels, editors by
// kind, values written back, lookup combo, field search condition, deferred building.
#include "Framework/controls/skins/FuncoesInterface.h"
#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/skins/QORcxControles.h"
#include "Framework/controls/skins/QORcxPageControl.h"
#include "Framework/data/ZEQQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Skins.h"
#include "platform/ui/binding/DBChoice.h"
#include "platform/ui/binding/DBEdit.h"
#include "platform/ui/binding/DBImage.h"
#include "platform/ui/binding/DBText.h"
#include "tests/Framework/controls/fields/QORControleFixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QImage>
#include <QPixmap>
#include <QGridLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QLabel>
#include <memory>

using namespace testsupport;

namespace {

// Adds no members: it gives the tests below a suite name of their own, while the connection,
// customer table, data source, screen and owner come from the fixture.
class QORControleFB : public ControlesFirebird
{
};

// Gives the Qt class name of a widget, or "-" for a null pointer, so a table of cases can expect
// "no editor" in the same column as a class name.
QString Classe(const QWidget* w)
{
    return w ? QString::fromLatin1(w->metaObject()->className()) : QStringLiteral("-");
}

} // namespace

TEST_F(QORControleFB, AScreenOfTheTableShowsTheDictionaryLabelsListsAndFormats)
{
    clientes.Open();
    // The fixture's filter on company 1 leaves two customers; the values checked below are those
    // of the first one, where the table stands after opening.
    ASSERT_EQ(clientes.RecordCount(), 2);
    auto* grade = new QGridLayout(&tela);
    std::vector<TQORControle*> controles;
    int i = 0;
    // Walks the dictionary itself, so a field added to the table is covered as well. The controls
    // fill two columns: the fourth one, i = 3, goes to row 1, column 1.
    for (const TSatrib& a : XTabelasSistema[static_cast<size_t>(con.PosTabela("TCLIENTE"))].Campos) {
        TQORControle* c = Controle(a.Campo);
        grade->addWidget(c, i / 2, i % 2);
        controles.push_back(c);
        ++i;
    }
    tela.resize(700, 360);
    tela.show();
    // Delivers the work still queued after showing, so the picture is taken of finished controls.
    QCoreApplication::sendPostedEvents();
    // Each control is drawn with its label's text.
    const QImage foto = testsupport::SalvaTela(tela, QStringLiteral("qorcontrole-tcliente"));
    for (TQORControle* c : controles) {
        // More than one colour in the control's area means that something was painted there; a
        // blank area would have just one.
        EXPECT_GT(testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, tela, *c), 0), 1)
            << c->DataField().toStdString();
        const QLabel* rotulo = c->prop_CapionLabel();
        // A control may have no label of its own, as the check box has none, and a hidden or empty
        // label has nothing to draw.
        if (rotulo && rotulo->isVisible() && !rotulo->text().isEmpty()) {
            EXPECT_GT(testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, tela, *rotulo), 0), 1)
                << c->DataField().toStdString();
        }
    }

    // Keyed in upper case, so the checks below do not depend on how the dictionary spells a field.
    std::map<QString, TQORControle*> por;
    for (TQORControle* c : controles)
        por[c->DataField().toUpper()] = c;
    // Checked before indexing, because operator[] would insert a null pointer for a missing name
    // and the next lines would dereference it.
    ASSERT_TRUE(por.count("NOME") && por.count("TIPO") && por.count("LIMITE") && por.count("ATIVO"));
    EXPECT_EQ(por["NOME"]->prop_CapionLabel()->text(), QStringLiteral("Nome"));
    EXPECT_EQ(por["LIMITE"]->prop_CapionLabel()->text(), QString::fromUtf8("Limite de crédito"));
    EXPECT_EQ(por["COD_CIDADE"]->prop_CapionLabel()->text(), QStringLiteral("Cidade"));
    EXPECT_EQ(por["ATIVO"]->prop_CapionLabel(), nullptr); // the check box carries its caption
    EXPECT_EQ(static_cast<QCheckBox*>(por["ATIVO"]->prop_Controle())->text(), QStringLiteral("Ativo"));

    auto* tipo = qobject_cast<TDBComboBox*>(por["TIPO"]->prop_Controle());
    ASSERT_NE(tipo, nullptr);
    EXPECT_EQ(tipo->count(), 3);
    EXPECT_GE(tipo->findText(QString::fromUtf8("Jurídica")), 0);
    // The list shows a text and keeps a separate value for the field: choosing "Estrangeiro"
    // stands for "E".
    EXPECT_EQ(tipo->ItemValue(tipo->findText(QStringLiteral("Estrangeiro"))), QStringLiteral("E"));
    EXPECT_EQ(tipo->currentText(), QString::fromUtf8("Física")); // the first customer is "F"

    auto* limite = qobject_cast<TDBEdit*>(por["LIMITE"]->prop_Controle());
    ASSERT_NE(limite, nullptr);
    // The stored 1500 is shown with a thousands dot and two decimals, aligned to the right as a
    // number.
    EXPECT_EQ(limite->text(), QStringLiteral("1.500,00"));
    EXPECT_TRUE(limite->alignment() & Qt::AlignRight);
    EXPECT_NE(qobject_cast<TDBDateEdit*>(por["DATA_CADASTRO"]->prop_Controle()), nullptr);
    EXPECT_NE(qobject_cast<TDBMemo*>(por["OBS"]->prop_Controle()), nullptr);
    // A read-only entry gives a read-only editor.
    EXPECT_TRUE(static_cast<TDBEdit*>(por["NOME_CIDADE"]->prop_Controle())->isReadOnly());
    // Names made from the table and field, unique among the owner's components.
    EXPECT_EQ(por["NOME"]->Name(), QStringLiteral("QorCtrl_TCLIENTE_NOME"));
}

// The read-only policy gives the look and the Tab behaviour with the flag, and taking it
// back gives the editor its own again.
TEST_F(QORControleFB, AReadOnlyEditorShowsTheReadOnlyColourAndTabPassesIt)
{
    clientes.Open();
    struct Caso
    {
        const char* campo;
        int politica;
        bool somenteLeitura;
    };
    // The order matters, as cases of one field share a control: NOME goes from editable to
    // read-only and back, which shows that the policy can be undone on a living control.
    const Caso casos[] = {
        {"NOME_CIDADE", troDefinidoFrameWork, true}, // read-only in the dictionary
        {"NOME_CIDADE", troForcarReadOnlyFalse, false},
        {"NOME", troDefinidoFrameWork, false},
        {"NOME", troForcarReadOnlyTrue, true},
        {"NOME", troForcarReadOnlyFalse, false},
        {"LIMITE", troForcarReadOnlyTrue, true},
    };
    std::map<QString, TQORControle*> controles;
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.campo) + " " + std::to_string(c.politica));
        // A reference into the map: the first case of a field finds null and stores the new
        // control through it, and later cases find that same control.
        TQORControle*& q = controles[QString::fromLatin1(c.campo)];
        if (!q)
            q = Controle(QString::fromLatin1(c.campo));
        q->SetProp_TipoReadOnly(c.politica);
        // Asked for again after each policy change instead of being kept from an earlier case.
        QWidget* e = q->prop_Controle();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(static_cast<TDBEdit*>(e)->isReadOnly(), c.somenteLeitura);
        // Tab stops at the editor only while it can be edited; the next check shows that a click
        // reaches it either way.
        EXPECT_EQ((e->focusPolicy() & Qt::TabFocus) != 0, !c.somenteLeitura);
        EXPECT_EQ(e->focusPolicy() & Qt::ClickFocus, Qt::ClickFocus);
        // Compares both ways: the background colour must be there when read-only and gone when
        // not, so a colour left over from an earlier case fails too.
        EXPECT_EQ(e->palette().color(QPalette::Base) == ColorToQColor(clCorFundo), c.somenteLeitura);
    }
}

TEST_F(QORControleFB, TypingAndLeavingWritesNullDatesCommaNumbersAndUpperCase)
{
    clientes.Open();
    TQORControle* data = Controle("DATA_CADASTRO");
    TQORControle* limite = Controle("LIMITE");
    TQORControle* nome = Controle("NOME");
    tela.show();

    auto* d = static_cast<TDBEdit*>(data->prop_Controle());
    d->selectAll();
    // Only digits are typed, with no separators: 05, 03 and 2021 are read as day, month and year,
    // giving 5 March 2021.
    Digita(d, "05032021");
    Sai(d);
    // The test never calls Edit, so typing in the bound editor is what put the record into edit.
    EXPECT_EQ(clientes.State(), dsEdit);
    EXPECT_EQ(clientes.FieldByName("DATA_CADASTRO")->AsDateTime(),
              QDateTimeToDateTime(QDateTime(QDate(2021, 3, 5), QTime(0, 0))));
    d->selectAll();
    // Emptying the editor must store a null, not a zero date.
    Tecla(d, Qt::Key_Delete);
    Sai(d);
    EXPECT_TRUE(clientes.FieldByName("DATA_CADASTRO")->IsNull());

    auto* l = static_cast<TDBEdit*>(limite->prop_Controle());
    l->selectAll();
    // Digita sends the dot and the comma with the key code of A and their own text, so the editor
    // has to go by the event's text, not by its key. "2.345,6" becomes 2345.6 and is shown again
    // as "2.345,60".
    Digita(l, "2.345,6");
    Sai(l);
    EXPECT_DOUBLE_EQ(clientes.FieldByName("LIMITE")->AsFloat(), 2345.6);
    EXPECT_EQ(l->text(), QStringLiteral("2.345,60"));

    auto* n = static_cast<TDBEdit*>(nome->prop_Controle());
    n->setText(QString());
    n->selectAll();
    // Typed in lower case and stored as "AB": the upper case comes from the control, not from the
    // test.
    Tecla(n, Qt::Key_A, "a");
    Tecla(n, Qt::Key_B, "b");
    Sai(n);
    EXPECT_EQ(clientes.FieldByName("NOME")->AsString(), QStringLiteral("AB"));
    // Drops the edits to all three fields; none of them was posted, so the database keeps its row.
    clientes.Cancel();
}

TEST_F(QORControleFB, EditorByKindWithMixedCaseKindsAndBadSettings)
{
    // With an empty kind the field itself decides: LIMITE gets the calculator edit and NOME the
    // text edit. The kind's case does not matter, as "checkbox" and "pesquisa" show. An unknown
    // kind, or a lookup without its third piece of field pairs, gives no editor.
    const struct
    {
        const char* campo;
        const char* tipo;
        const char* propriedade;
        const char* classe;
    } casos[] = {
        {"ATIVO", "checkbox", "1;0;X", "TQORcxDBCheckBox"},
        {"CODIGO", "SpinEdit", "", "TQORcxDBSpinEdit"},
        {"LIMITE", "", "", "TQORcxDBCalcEdit"},
        {"NOME", "", "", "TQORcxDBTextEdit"},
        {"NOME", "Desconhecido", "", "-"},
        {"TIPO", "Lista", "", "TQORcxDBImageComboBox"},
        {"COD_CIDADE", "pesquisa", "TCIDADE|COD_CIDADE=CODIGO|Padrao", "TQORcxDBButtonEdit"},
        {"DATA_CADASTRO", "Data", "", "TQORcxDBDateEdit"},
        {"DATA_CADASTRO", "DataHora", "", "TQORcxDBDateEdit"},
        {"DATA_CADASTRO", "hora", "", "TQORcxDBTimeEdit"},
        {"OBS", "Memo", "", "TQORcxDBMemo"},
        {"OBS", "RTF", "", "TQORcxDBRichEdit"},
        {"OBS", "imagem", "ifmFit", "TQORcxDBImage"},
        {"NOME_CIDADE", "LookupComboBox", "NOME|select NOME from TCIDADE|NOME_CIDADE=NOME", "TQORcxDBComboBox"},
        {"NOME_CIDADE", "LookupComboBox", "NOME|select NOME from TCIDADE", "-"},
    };
    con.Open();
    for (const auto& c : casos) {
        TSatrib& a = Entrada(c.campo);
        // A copy of the whole entry. The dictionary is a global shared by later cases and tests,
        // so the changed kind and settings are put back at the end of the pass.
        const TSatrib antes = a;
        a.TipoControle = c.tipo;
        a.PropriedadeControle = c.propriedade;
        // Opened only after the entry is changed, so that the table and the control both meet the
        // new settings.
        clientes.Open();
        dialogos->Clear();
        TQORControle* q = Controle(c.campo);
        EXPECT_EQ(Classe(q->prop_Controle()), QString::fromUtf8(c.classe)) << c.campo << " " << c.tipo;
        // The check box carries its own caption. The other kinds have a label, even those that end
        // without an editor.
        if (QString::fromUtf8(c.tipo).toUpper() != "CHECKBOX") {
            EXPECT_EQ(Classe(q->prop_CapionLabel()), "TQORcxLabel") << c.tipo;
        }
        // The lookup without field pairs reports its error once, while an unknown kind is not held
        // to any message here.
        if (QString::fromUtf8(c.tipo) == "LookupComboBox" && Classe(q->prop_Controle()) == "-") {
            ASSERT_EQ(dialogos->Messages().size(), 1u);
            EXPECT_EQ(dialogos->Messages()[0].text, QStringLiteral("Erro definindo lookup"));
        }
        // The stored values are the first two pieces of "1;0;X". The words shown, "Sim" and "Não",
        // are not in the settings, so the control supplies them. The first customer is active and
        // so the box starts checked.
        if (auto* cb = qobject_cast<TDBCheckBox*>(q->prop_Controle())) {
            EXPECT_EQ(cb->ValueChecked(), "1");
            EXPECT_EQ(cb->ValueUnchecked(), "0");
            EXPECT_EQ(cb->DisplayChecked(), "Sim");
            EXPECT_EQ(cb->DisplayUnchecked(), QString::fromUtf8("Não"));
            EXPECT_EQ(cb->checkState(), Qt::Checked);
        }
        if (auto* im = qobject_cast<TDBImage*>(q->prop_Controle())) {
            EXPECT_EQ(im->Fit(), TImageFit::Fit);
        }
        if (auto* d = qobject_cast<TDBDateEdit*>(q->prop_Controle())) {
            // The kind is worked out from the case's own spelling; what is neither "Data" nor
            // "DataHora" here is "hora", the time alone.
            const TDateEditKind esperado = QString::fromUtf8(c.tipo) == "Data"       ? TDateEditKind::Date
                                           : QString::fromUtf8(c.tipo) == "DataHora" ? TDateEditKind::DateTime
                                                                                     : TDateEditKind::Time;
            EXPECT_EQ(d->Kind(), esperado) << c.tipo;
        }
        // The control goes first, while its table is still open and its dictionary entry still has
        // the settings it was built with.
        delete q;
        clientes.Close();
        a = antes;
    }
}

// With a global skin the frame takes it, and the label and every editor the edit skin.
TEST_F(QORControleFB, TheBuiltLabelAndEditorTakeTheGlobalSkin)
{
    TSkin azul;
    azul.Name = QStringLiteral("Office2010Blue");
    azul.Palette = QPalette(QColor(200, 220, 250));
    // An unlikely window colour, so that the palette check at the end cannot pass with a default
    // colour.
    azul.Palette.setColor(QPalette::Window, QColor(10, 20, 30));
    ASSERT_TRUE(TSkinRegistry::Register(azul));
    // The global name has to be set, and the skin registered, while the controls are being built.
    XNomeSkin = azul.Name;
    clientes.Open();
    TQORControle* nome = Controle("NOME");
    TQORControle* data = Controle("DATA_CADASTRO");
    // Taken back before the checks: the controls must have picked the skin up when they were built
    // and must keep it afterwards. It also leaves the globals as they were for other tests.
    XNomeSkin.clear();
    TSkinRegistry::Unregister(azul.Name);

    for (TQORControle* q : {nome, data}) {
        SCOPED_TRACE(q->DataField().toStdString());
        // The look and feel is reached through an interface beside the widget's class, hence the
        // dynamic_cast; null would mean that the control does not offer it.
        auto* moldura = dynamic_cast<ILookAndFeelContainer*>(q);
        ASSERT_NE(moldura, nullptr);
        EXPECT_EQ(moldura->LookAndFeel().SkinName, azul.Name);
        EXPECT_FALSE(moldura->LookAndFeel().NativeStyle);
        auto* rotulo = qobject_cast<TQORcxLabel*>(q->prop_CapionLabel());
        ASSERT_NE(rotulo, nullptr);
        EXPECT_TRUE(rotulo->Transparent());
        // The label and the editor go through the same checks, since both are styled by the edit
        // skin and not by the frame's.
        for (QWidget* w : {static_cast<QWidget*>(rotulo), q->prop_Controle()}) {
            auto* edit = dynamic_cast<ISkinnableEdit*>(w);
            ASSERT_NE(edit, nullptr) << Classe(w).toStdString();
            EXPECT_EQ(edit->StyleLookAndFeel().SkinName, azul.Name) << Classe(w).toStdString();
            EXPECT_FALSE(edit->StyleLookAndFeel().NativeStyle);
            EXPECT_TRUE(edit->StyleFocusedThickBorder());
            EXPECT_EQ(w->palette().color(QPalette::Window), QColor(10, 20, 30)) << Classe(w).toStdString();
        }
    }
}

// The search button and the lookup combo's buttons show the images of the library's list:
// the search image (above 0 for the search field) and, for the extra button, its own index.
TEST_F(QORControleFB, SearchAndLookupButtonsShowTheLibrarysImages)
{
    // Three solid images, so that a colour tells the index: red is 0, green is 1 and blue is 2.
    TImageList imagens;
    for (const QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        QPixmap p(16, 16);
        p.fill(c);
        imagens.Add(p);
    }
    // Resets the globals in its destructor, so they are restored even when an ASSERT leaves the
    // test early. Declared after the image list, it is destroyed before it, and XListaImagens
    // never points to a dead list.
    struct Globais
    {
        ~Globais()
        {
            XListaImagens = nullptr;
            XIndiceImagemPesquisa = 0;
        }
    } restaura;
    // The centre pixel identifies the image; a null icon gives an invalid colour, equal to the one
    // that stands for "no image".
    const auto cor = [](const QIcon& i) { return i.isNull() ? QColor() : QColor(i.pixmap(16, 16).toImage().pixel(8, 8)); };
    const QColor nenhuma;
    struct Caso
    {
        const char* nome;
        bool lista;
        int indicePesquisa;
        const char* indiceExtra; // the lookup's ninth piece
        QColor pesquisa, adicional, extra; // invalid: not an image of the list
    };
    // With search index 2 and extra "1", both search buttons are blue and the extra one green.
    // With index 0 the search field keeps its own picture, but the lookup's button takes red; "x"
    // is no number and counts as 0, also red. Indexes 7 and 9 are past the three images and give
    // none.
    const Caso casos[] = {
        {"without a list", false, 2, "1", nenhuma, nenhuma, nenhuma},
        {"images by index", true, 2, "1", Qt::blue, Qt::blue, Qt::green},
        {"search index 0, extra index not a number", true, 0, "x", nenhuma, Qt::red, Qt::red},
        {"indexes beyond the list", true, 7, "9", nenhuma, nenhuma, nenhuma},
    };
    clientes.Open();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        XListaImagens = c.lista ? &imagens : nullptr;
        XIndiceImagemPesquisa = c.indicePesquisa;
        Entrada("NOME_CIDADE").TipoControle = "LOOKUPCOMBOBOX";
        // The pieces go by position, so the empty ones between the bars must stay: they keep the
        // extra button's image index in ninth place and its hint in tenth.
        Entrada("NOME_CIDADE").PropriedadeControle =
            QString("NOME|select NOME from TCIDADE|NOME_CIDADE=NOME|TCIDADE|Padrao|||Sim|%1|Nova cidade").arg(c.indiceExtra);
        // Owned here although parented to the screen, so each pass removes its controls before the
        // next one changes the globals and builds anew.
        std::unique_ptr<TQORControle> pesquisa(Controle("COD_CIDADE"));
        std::unique_ptr<TQORControle> lookup(Controle("NOME_CIDADE"));

        auto* edit = qobject_cast<TDBEdit*>(pesquisa->prop_Controle());
        ASSERT_NE(edit, nullptr);
        ASSERT_GE(edit->ButtonCount(), 1);
        const QIcon icone = edit->Button(0)->icon();
        EXPECT_FALSE(icone.isNull()); // the edit's own picture when the list has none
        // The edit's own picture has no colour known to the test, so without a list image it can
        // only be shown to be none of the three.
        if (c.pesquisa.isValid())
            EXPECT_EQ(cor(icone), c.pesquisa);
        else
            for (const QColor outra : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
                EXPECT_NE(cor(icone), outra);

        // The buttons are told apart by their hints. Both are checked before indexing, since a
        // missing one would be inserted as a null pointer.
        std::map<QString, QToolButton*> botoes;
        for (QToolButton* b : lookup->findChildren<QToolButton*>())
            botoes[b->toolTip()] = b;
        ASSERT_TRUE(botoes.count("Pesquisa adicional") && botoes.count("Nova cidade"));
        EXPECT_EQ(cor(botoes["Pesquisa adicional"]->icon()), c.adicional);
        EXPECT_EQ(cor(botoes["Nova cidade"]->icon()), c.extra);
        // Without an image the button keeps its text.
        EXPECT_EQ(botoes["Pesquisa adicional"]->text(), QString::fromUtf8("…"));
        EXPECT_EQ(botoes["Nova cidade"]->text(), QStringLiteral("+"));
    }
}

// A rebuild replaces the lookup's row of buttons; none of the old ones stays behind.
TEST_F(QORControleFB, RebuildingALookupLeavesOneRowOfButtons)
{
    Entrada("NOME_CIDADE").TipoControle = "LOOKUPCOMBOBOX";
    Entrada("NOME_CIDADE").PropriedadeControle = "NOME|select NOME from TCIDADE|NOME_CIDADE=NOME|TCIDADE|Padrao|||Sim||Nova cidade";
    clientes.Open();
    TQORControle* q = Controle("NOME_CIDADE");
    // The control is already built once, so this makes three builds in all. Each request is only
    // queued and needs the event delivery to run before the next one.
    for (int vez = 0; vez < 2; ++vez) {
        q->ForcarCriarComponentes();
        QCoreApplication::sendPostedEvents(q, 0);
    }
    QStringList dicas;
    for (QToolButton* b : q->findChildren<QToolButton*>())
        dicas.append(b->toolTip());
    // Sorted because the order of the children does not matter here; a button left from an earlier
    // build would show as a repeated hint.
    dicas.sort();
    EXPECT_EQ(dicas, (QStringList{"Nova cidade", "Pesquisa adicional"}));
    EXPECT_EQ(q->findChildren<TDBLookupComboBox*>().size(), 1);
}

TEST_F(QORControleFB, LookupComboFillsOnOpenNormalisesCaseAndClearsOnAMiss)
{
    TSatrib& a = Entrada("NOME_CIDADE");
    a.TipoControle = "LOOKUPCOMBOBOX";
    // With the company code at 1 the condition reads CODIGO > 0, which takes in both cities. The
    // field pairs say which columns of the chosen row go to which fields of the record.
    a.PropriedadeControle = "NOME|select CODIGO, NOME from TCIDADE where CODIGO > :COD_EMPRESA - 1 order by NOME|"
                            "COD_CIDADE=CODIGO;NOME_CIDADE=NOME";
    clientes.Open();
    TQORControle* q = Controle("NOME_CIDADE");
    q->SetProp_TipoReadOnly(troForcarReadOnlyFalse); // the entry is read-only
    auto* combo = qobject_cast<TDBLookupComboBox*>(q->prop_Controle());
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->EffectiveReadOnly());
    EXPECT_EQ(combo->count(), 0); // filled only when it opens
    // Supplies the query's COD_EMPRESA parameter, so it must be set before the list is opened.
    XCodEmpresaAtual = 1;
    q->LookupPropertiesInitPopup();
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("CAMPINAS"));

    clientes.Edit();
    // Counts assignments to the code field, which its value alone cannot show when the same row is
    // chosen again.
    int mudancasCodigo = 0;
    clientes.FieldByName("COD_CIDADE")->OnChange = [&](TField*) { ++mudancasCodigo; };
    QString texto = "campinas";
    // The match ignores case: "campinas" finds the row "CAMPINAS", the text takes the list's
    // spelling and the code field takes that row's 2.
    q->LookupPropertiesValidate(texto);
    EXPECT_EQ(texto, QStringLiteral("CAMPINAS"));
    EXPECT_EQ(clientes.FieldByName("COD_CIDADE")->AsInteger(), 2);
    EXPECT_EQ(mudancasCodigo, 1);
    texto = "CAMPINAS";
    q->LookupPropertiesValidate(texto); // the same row again: nothing is assigned
    EXPECT_EQ(mudancasCodigo, 1);
    // No row matches, so both fields named in the pairs become null and the text is emptied; a
    // name without its code cannot remain.
    texto = "RECIFE";
    q->LookupPropertiesValidate(texto);
    EXPECT_TRUE(clientes.FieldByName("COD_CIDADE")->IsNull());
    EXPECT_TRUE(clientes.FieldByName("NOME_CIDADE")->IsNull());
    EXPECT_EQ(texto, QString());
    // The handler holds a reference to a local variable and the field belongs to the fixture's
    // table, so it must be detached before the test ends.
    clientes.FieldByName("COD_CIDADE")->OnChange = nullptr;

    // Leaving the editor empties the list for the next opening.
    Sai(combo);
    // The list is emptied by a queued event and not during the focus change, so it has to be
    // delivered before counting.
    QCoreApplication::sendPostedEvents(q, 0);
    EXPECT_EQ(combo->count(), 0);
    clientes.Cancel();
}

// A lookup whose list cannot be read (its query fails, as with the connection down) and an
// extra button whose host raises: each is shown as an error, the list stays closed and the
// control keeps its editor.
TEST_F(QORControleFB, ALookupWhoseListOrButtonFailsIsShownAndTheControlStays)
{
    TSatrib& a = Entrada("NOME_CIDADE");
    a.TipoControle = "LOOKUPCOMBOBOX";
    // The missing table does no harm while the control is built, because the query is run only
    // when the list opens.
    a.PropriedadeControle = "NOME|select NOME from TCIDADE_QUE_FALTA|NOME_CIDADE=NOME|||||Sim||Nova cidade";
    clientes.Open();
    TQORControle* q = Controle("NOME_CIDADE");
    q->SetProp_TipoReadOnly(troForcarReadOnlyFalse);
    auto* combo = qobject_cast<TDBLookupComboBox*>(q->prop_Controle());
    ASSERT_NE(combo, nullptr);
    tela.resize(400, 120);
    tela.show();

    combo->showPopup();
    // One dialog and no more: the failure is not reported again on its way out of the opening.
    ASSERT_EQ(dialogos->Events().size(), 1u);
    EXPECT_TRUE(dialogos->Events()[0].text.contains("TCIDADE_QUE_FALTA", Qt::CaseInsensitive))
        << dialogos->Events()[0].text.toStdString();
    EXPECT_FALSE(combo->view()->isVisible());

    QToolButton* mais = nullptr;
    for (QToolButton* b : q->findChildren<QToolButton*>())
        if (b->toolTip() == QStringLiteral("Nova cidade"))
            mais = b;
    ASSERT_NE(mais, nullptr);
    // The host's exception has to be caught inside the click, because Qt does not support
    // exceptions passing through its signal delivery.
    q->OnBotoesAdicionaisClick = [](QObject*, int) { throw Exception(QString::fromUtf8("sem permissão")); };
    clientes.Edit();
    dialogos->Clear();
    mais->click();
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text, QString::fromUtf8("sem permissão"));
    // The same editor, not a rebuilt one, and the record still in edit: a failing button costs the
    // user nothing typed so far.
    EXPECT_EQ(q->prop_Controle(), combo);
    EXPECT_EQ(clientes.State(), dsEdit);
    clientes.Cancel();
}

TEST_F(QORControleFB, BuildingIsDeferredAndAFieldOfAnotherCaseKeepsTheEditor)
{
    clientes.Open();
    TQORControle* q = Controle("NOME");
    // A QPointer turns null when its widget is destroyed, which proves below that the old editor
    // is gone; comparing addresses would not, as a new editor may reuse the old one's.
    QPointer<QWidget> antes = q->prop_Controle();
    ASSERT_TRUE(antes);
    // Differs from the bound name only in case, so it counts as the same field and nothing is
    // rebuilt.
    q->SetDataField("nome");
    EXPECT_EQ(q->prop_Controle(), antes.data());
    // Only queues the rebuild: the old editor lives on until the events are delivered, so code
    // still running in it is not left with a deleted widget.
    q->ForcarCriarComponentes();
    EXPECT_EQ(q->prop_Controle(), antes.data()); // not yet
    QCoreApplication::sendPostedEvents(q, 0);
    EXPECT_TRUE(antes.isNull());
    ASSERT_NE(q->prop_Controle(), nullptr);
    // Unlike the forced rebuild, a different field takes effect at once: the new label is read
    // without delivering any events.
    q->SetDataField("LIMITE");
    EXPECT_EQ(q->prop_CapionLabel()->text(), QString::fromUtf8("Limite de crédito"));
    // The log holds the build's elapsed time; the leading zeros only require it to have stayed
    // under a minute.
    EXPECT_TRUE(q->xLog().contains(" CriaComponentesControle: 00:00:"));
}

TEST_F(QORControleFB, AWronglyBoundControlSaysSoOnce)
{
    // A memory table has a field of the right name but is not a TTB, which the control needs.
    TMemTable memoria;
    memoria.FieldDefs().Add("NOME", ftString, 10);
    TDataSource ds;
    ds.SetDataSet(&memoria);
    auto* q = new TQORControle(&tela, &dono);
    q->SetDataSource(&ds);
    q->SetDataField("NOME");
    // Creating, appending and cancelling give the control several occasions to notice the wrong
    // table; the single event below shows that the message is not repeated.
    memoria.CreateDataSet();
    memoria.Append();
    memoria.Cancel();
    ASSERT_EQ(dialogos->Events().size(), 1u);
    EXPECT_EQ(dialogos->Events()[0].text, QString::fromUtf8("Necessário Ligar ao componente TTB"));
    EXPECT_EQ(dialogos->Events()[0].icon, TMessageIcon::Exclamation);
    EXPECT_EQ(q->prop_Controle(), nullptr);
}

TEST_F(QORControleFB, AControlWithoutAConnectionWarnsWithTheExclamationIcon)
{
    // Cleared before the table is made, so neither the table nor the global offers a connection.
    // It is put back at the end, before the fixture is torn down.
    XConexao = nullptr;
    TTB solta;
    solta.SetName("TBSolta");
    TDataSource ds;
    ds.SetDataSet(&solta);
    auto* q = new TQORControle(&tela, &dono);
    // Named before it is bound, since the message comes during binding and its caption carries the
    // name.
    q->SetName("QORSolto");
    q->SetDataSource(&ds);
    q->SetDataField("NOME");
    // A copy of the events, so the reference taken below stays valid whatever is shown later.
    const std::vector<TDialogEvent> eventos = dialogos->Events();
    ASSERT_EQ(eventos.size(), 1u);
    const TDialogEvent& e = eventos[0];
    EXPECT_EQ(e.kind, TDialogEvent::SystemMessage);
    EXPECT_EQ(e.caption, "QORControle QORSolto");
    EXPECT_EQ(e.text, QString::fromUtf8("Necessário connection"));
    EXPECT_EQ(e.icon, TMessageIcon::Exclamation);
    XConexao = &con;
}

// Pure blue pixels on the control's edge: the dotted frame of a control without a field.
int PixelsAzuisNaBorda(QWidget* w)
{
    // Renders the widget to an image without needing it on screen. The fixed format makes each
    // pixel opaque, so it can be compared exactly with qRgb.
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int azuis = 0;
    for (int x = 0; x < img.width(); ++x)
        for (int y : {0, img.height() - 1})
            azuis += img.pixel(x, y) == qRgb(0, 0, 255);
    // The corners are counted in both loops, so a solid frame gives 2 * (width + height), the same
    // sum the test uses as its perimeter.
    for (int y = 0; y < img.height(); ++y)
        for (int x : {0, img.width() - 1})
            azuis += img.pixel(x, y) == qRgb(0, 0, 255);
    return azuis;
}

TEST_F(QORControleFB, AControlWithoutAFieldShowsADottedBlueFrameUntilItIsBound)
{
    clientes.Open();
    auto* q = new TQORControle(&tela, &dono);
    q->setFixedWidth(240);
    q->SetDataSource(&fonte);
    q->Loaded();
    QCoreApplication::sendPostedEvents(q, 0);
    // The upper bound for the count. For a control of 240 by 40 it is 560; a dotted frame gives
    // about 280, between the limits of 140 and 560.
    const int perimetro = 2 * (q->width() + q->height());
    const int antes = PixelsAzuisNaBorda(q);
    // Dotted: about every other pixel of the edge, never all of it.
    EXPECT_GT(antes, perimetro / 4);
    EXPECT_LT(antes, perimetro);
    EXPECT_TRUE(q->xLog().contains(" Mostra Borda: 00:00:"));

    q->SetDataField("   ");
    EXPECT_GT(PixelsAzuisNaBorda(q), perimetro / 4); // blanks are no field

    q->SetDataField("NOME");
    ASSERT_NE(q->prop_Controle(), nullptr);
    // Once there is an editor the frame must be gone completely, not merely covered in part.
    EXPECT_EQ(PixelsAzuisNaBorda(q), 0);

    // Taking the field away again brings the frame back, so it follows the present binding and not
    // just the first build.
    q->SetDataField("");
    EXPECT_GT(PixelsAzuisNaBorda(q), perimetro / 4);
}

TEST_F(QORControleFB, FieldSearchConditionWritesTypedLiteralsThatSelectTheRow)
{
    clientes.Open();
    clientes.Edit();
    // The record is edited but never posted: the condition is written from the values in the edit
    // buffer, and the query further down finds the row by what the database holds.
    clientes.FieldByName("NOME")->SetAsString(QString::fromUtf8("JOÃO D'ÁVILA"));
    const QString filtro = FiltroPesquisaCampo("COD_EMPRESA = 1", {{"NOME", "NOME"}, {"LIMITE", "limite"}}, &clientes);
    // The given condition comes first and the fields are joined to it with "and". The quote in the
    // name is doubled, as SQL wants it, and the whole number has neither thousands dot nor
    // decimals.
    EXPECT_EQ(filtro, QString::fromUtf8("COD_EMPRESA = 1 and NOME = 'JOÃO D''ÁVILA' and LIMITE = 1500"));
    TZEQQuery q;
    q.SetConnection(&con);
    // Running the condition proves that the database accepts the literals and that they match the
    // row, which comparing text alone would not.
    q.SetCommandText("select CODIGO from TCLIENTE where " + filtro);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Fields(0)->AsInteger(), 1);
    // A fractional number in its shortest exact form, as a NUMERIC column compares it.
    clientes.FieldByName("LIMITE")->SetAsFloat(1500.10);
    // With no condition to start from, there is no leading "and".
    EXPECT_EQ(FiltroPesquisaCampo({}, {{"LIMITE", "limite"}}, &clientes), "LIMITE = 1500.1");
    clientes.Cancel();
}

// A lookup's "MASTERSOURCE_" parameters take the master record's fields, with their types,
// as the master stands when the list opens; without a master the opening fails.
TEST_F(QORControleFB, LookupParametersOfTheMasterSourceComeFromTheMasterRecord)
{
    ASSERT_GE(con.PosTabela("TPEDIDO_ITEM"), 0);
    // Points into the global dictionary, so that the settings can be changed again later in the
    // test. Entrada cannot be used, as it looks only in TCLIENTE.
    TSatrib* produto = nullptr;
    for (TSTabela& t : XTabelasSistema)
        if (t.NomeTabela.compare("TPEDIDO_ITEM", Qt::CaseInsensitive) == 0)
            for (TSatrib& a : t.Campos)
                if (a.Campo.compare("PRODUTO", Qt::CaseInsensitive) == 0)
                    produto = &a;
    ASSERT_NE(produto, nullptr);
    produto->TipoControle = "LookupComboBox";
    produto->PropriedadeControle = "NOME|select NOME from TCLIENTE where COD_EMPRESA = :MASTERSOURCE_COD_EMPRESA "
                                   "and CODIGO = :MASTERSOURCE_COD_CLIENTE and "
                                   "(DATA_CADASTRO is null or DATA_CADASTRO <= :MASTERSOURCE_DATA)|PRODUTO=NOME";
    TTB pedidos;
    pedidos.SetConnection(&con);
    pedidos.SetTableName("TPEDIDO");
    pedidos.prop_TabelaVaziaPrimeiraExecucao = false;
    pedidos.SetIndexFieldNames("CODIGO");
    TDataSource fontePedidos;
    fontePedidos.SetDataSet(&pedidos);
    TTB itens;
    itens.SetConnection(&con);
    itens.SetTableName("TPEDIDO_ITEM");
    itens.prop_TabelaVaziaPrimeiraExecucao = false;
    // Master and index fields pair up by position: the order's COD_EMPRESA with the item's own,
    // and the order's CODIGO with the item's COD_PEDIDO.
    itens.SetMasterFields("COD_EMPRESA;CODIGO");
    itens.SetIndexFieldNames("COD_EMPRESA;COD_PEDIDO");
    itens.SetMasterSource(&fontePedidos);
    TDataSource fonteItens;
    fonteItens.SetDataSet(&itens);
    pedidos.Open();
    itens.Open();
    ASSERT_EQ(pedidos.RecordCount(), 1);

    auto* q = new TQORControle(&tela, &dono);
    q->SetDataSource(&fonteItens);
    q->SetDataField("PRODUTO");
    q->Loaded();
    auto* combo = qobject_cast<TDBLookupComboBox*>(q->prop_Controle());
    ASSERT_NE(combo, nullptr);

    struct Caso
    {
        const char* nome;
        int cliente;
        QDateTime data; // invalid: null
        QStringList lista;
    };
    // With a null date the comparison is unknown in SQL, so customer 1 is listed through
    // "DATA_CADASTRO is null". Customer 2 is tried with a date and time, and 99 matches no row,
    // which must give an empty list and not the one of the case before.
    const Caso casos[] = {
        {"the saved customer", 1, QDateTime(), {QString::fromUtf8("JOÃO D'ÁVILA")}},
        {"another customer typed into the master", 2, QDateTime(QDate(2024, 5, 1), QTime(10, 30)), {"MARIA SILVA"}},
        {"a customer no row has", 99, QDateTime(), {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The master is changed but not posted, so a right answer shows that the parameters come
        // from its edit buffer and not from the database.
        pedidos.Edit();
        pedidos.FieldByName("COD_CLIENTE")->SetAsInteger(c.cliente);
        if (c.data.isValid())
            pedidos.FieldByName("DATA")->SetAsDateTime(QDateTimeToDateTime(c.data));
        else
            pedidos.FieldByName("DATA")->Clear();
        q->LookupPropertiesInitPopup();
        QStringList lista;
        for (int i = 0; i < combo->count(); ++i)
            lista.append(combo->itemText(i));
        EXPECT_EQ(lista, c.lista);
        TParams& params = q->QueryLookup()->Params();
        for (int i = 0; i < params.Count(); ++i) {
            TParam& p = params[i];
            // "MASTERSOURCE_" has 13 characters, so MASTERSOURCE_DATA leaves DATA, the field to
            // compare with.
            const TField* origem = pedidos.FieldByName(p.Name().mid(13));
            // The type is compared as well as the value because a null date must still reach the
            // query as a date parameter.
            EXPECT_EQ(p.DataType(), origem->DataType()) << p.Name().toStdString();
            EXPECT_TRUE(p.Value() == origem->Value()) << p.Name().toStdString();
        }
        pedidos.Cancel();
    }

    // Without a master table, or with a master lacking the field, the list is not refilled.
    const QString erro = QString::fromUtf8("QORControle Query lookup MASTERFIELD NÃO DEFINIDO");
    // Captures by reference, so after combo and q are pointed at another editor or control below,
    // the same lambda tests that one.
    auto falha = [&](const char* caso) {
        SCOPED_TRACE(caso);
        const int antes = combo->count();
        try {
            q->LookupPropertiesInitPopup();
            // Reached only when no exception came; without it, a lookup that opened normally would
            // go unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), erro);
        }
        EXPECT_EQ(combo->count(), antes);
    };
    produto->PropriedadeControle = "NOME|select NOME from TCLIENTE where CODIGO = :MASTERSOURCE_SEM_CAMPO|PRODUTO=NOME";
    // The settings are read when the control is built, so changing the entry has no effect until a
    // rebuild. That replaces the editor, and the combo must be fetched again.
    q->ForcarCriarComponentes();
    QCoreApplication::sendPostedEvents(q, 0);
    combo = qobject_cast<TDBLookupComboBox*>(q->prop_Controle());
    ASSERT_NE(combo, nullptr);
    falha("a master without the field");
    itens.SetMasterSource(nullptr);
    // Names a field the order table does have, so the missing master is the only cause left for
    // the error.
    produto->PropriedadeControle = "NOME|select NOME from TCLIENTE where CODIGO = :MASTERSOURCE_COD_CLIENTE|PRODUTO=NOME";
    q->ForcarCriarComponentes();
    QCoreApplication::sendPostedEvents(q, 0);
    combo = qobject_cast<TDBLookupComboBox*>(q->prop_Controle());
    ASSERT_NE(combo, nullptr);
    falha("a table without a master");

    TZEQQuery consulta;
    consulta.SetConnection(&con);
    consulta.SetCommandText("select * from TPEDIDO_ITEM");
    // Tells the query which table its fields belong to, so the control finds the dictionary entry
    // and builds the lookup although the data set is not a table.
    consulta.SetTabelas({"TPEDIDO_ITEM"});
    consulta.Open();
    TDataSource fonteConsulta;
    fonteConsulta.SetDataSet(&consulta);
    auto* naConsulta = new TQORControle(&tela, &dono);
    naConsulta->SetDataSource(&fonteConsulta);
    naConsulta->SetDataField("PRODUTO");
    naConsulta->Loaded();
    combo = qobject_cast<TDBLookupComboBox*>(naConsulta->prop_Controle());
    ASSERT_NE(combo, nullptr);
    // Points the captured variable at the control on the query, so the check opens that one's
    // list.
    q = naConsulta;
    falha("a query");
}

// A field control made at run time on a page that was already shown builds at once; on a
// page not shown yet (directly, or on an inner page control's unshown page) it waits for it.
TEST_F(QORControleFB, AControlMadeAtRunTimeBuildsOnAShownPageAndWaitsOnAnUnshownOne)
{
    clientes.Open();
    // Repeats the delivery because an event handled in one round may queue another, as when
    // showing a page leads to a build.
    auto drena = [] {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents(nullptr, 0);
    };
    auto* externo = new TQORcxPageControl(&tela);
    TQORcxTabSheet* geral = externo->AddPage("Geral");
    TQORcxTabSheet* outros = externo->AddPage("Outros");
    for (TQORcxTabSheet* p : {geral, outros})
        new QVBoxLayout(p);
    // Nested so that a page can be unshown for two reasons: interna2 is not the current inner
    // page, while outros is not the current outer one.
    auto* interno = new TQORcxPageControl(geral);
    geral->layout()->addWidget(interno);
    TQORcxTabSheet* interna1 = interno->AddPage("Interna 1");
    TQORcxTabSheet* interna2 = interno->AddPage("Interna 2");
    for (TQORcxTabSheet* p : {interna1, interna2})
        new QVBoxLayout(p);
    // Designed controls: each page has one, so each page counts as visited once built.
    for (TQORcxTabSheet* p : {outros, interna1, interna2})
        CriaQORControle(&dono, &fonte, "TIPO", p, 0, 0, 0, nullptr);
    tela.resize(500, 300);
    tela.show();
    drena();
    // The starting state the cases depend on: only the first page at each level has been shown. If
    // one of these failed, the results below would mean nothing.
    ASSERT_TRUE(geral->Visitada());
    ASSERT_TRUE(interna1->Visitada());
    ASSERT_FALSE(outros->Visitada());
    ASSERT_FALSE(interna2->Visitada());

    struct Caso
    {
        const char* pagina;
        TQORcxTabSheet* onde;
        bool jaConstroi;
    };
    const Caso casos[] = {
        {"shown outer page", geral, true},
        {"shown inner page", interna1, true},
        {"unshown outer page", outros, false},
        {"unshown inner page", interna2, false},
    };
    // Keeps each control with its case for the second round. The pointers stay valid because the
    // array of cases outlives the vector.
    std::vector<std::pair<const Caso*, TQORControle*>> feitos;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.pagina);
        TQORControle* q = CriaQORControle(&dono, &fonte, "NOME", c.onde, 0, 0, 0, nullptr);
        ASSERT_NE(q, nullptr);
        drena();
        // Checked in both directions: building too early on an unshown page fails just as waiting
        // on a shown one does.
        EXPECT_EQ(q->prop_Controle() != nullptr, c.jaConstroi);
        feitos.emplace_back(&c, q);
    }
    // The events are delivered while outros is current, before switching back. The inner page
    // comes last because it can only be shown once its outer page is.
    externo->setCurrentWidget(outros);
    drena();
    externo->setCurrentWidget(geral);
    interno->setCurrentWidget(interna2);
    drena();
    for (const auto& [c, q] : feitos) {
        SCOPED_TRACE(c->pagina);
        // Every control has its editor by now, both those that waited and those built at once,
        // which must have kept theirs through the page changes.
        EXPECT_NE(q->prop_Controle(), nullptr);
    }
}

// Needs no database: these helpers work on text alone, so the test uses no fixture.
TEST(QORControlePecas, PiecesKeepEmptiesAndQuotedBars)
{
    // The bar inside the quotes belongs to the SQL text and does not split it. The empty fourth
    // piece is kept, since the settings are read by position.
    EXPECT_EQ(PecasPropriedadeControle("A|select 'x|y' from T|B=C||E"),
              (QStringList{"A", "select 'x|y' from T", "B=C", "", "E"}));
    // An empty setting gives one empty piece and not an empty list.
    EXPECT_EQ(PecasPropriedadeControle(""), QStringList{""});
    // Either separator ends a pair and the blanks around names are trimmed. The last piece has no
    // equals sign and is dropped, leaving two pairs.
    const auto pares = ParesPropriedadeControle(" A = B ;C=D, semigual", ";,");
    ASSERT_EQ(pares.size(), 2u);
    EXPECT_EQ(pares[0], std::make_pair(QString("A"), QString("B")));
    EXPECT_EQ(pares[1], std::make_pair(QString("C"), QString("D")));
    // The name itself is tried first, then a growing number is added: QorCtrl_T_A and QorCtrl_T_A1
    // are taken, which leaves QorCtrl_T_A2. A free name comes back unchanged.
    QStringList usados{"QorCtrl_T_A", "QorCtrl_T_A1"};
    EXPECT_EQ(NomeLivre("QorCtrl_T_A", [&](const QString& n) { return usados.contains(n); }), "QorCtrl_T_A2");
    EXPECT_EQ(NomeLivre("Livre", [&](const QString& n) { return usados.contains(n); }), "Livre");
}

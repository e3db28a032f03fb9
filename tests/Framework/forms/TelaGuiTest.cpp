// The base form on Firebird embedded: its stored script runs on open and handles the
// screen's events, script errors are shown with their place and leave the screen usable,
// a handle on a closed screen is a script error, the screen-size check, and the
// user-defined fields placed once.
#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/skins/QORcxPageControl.h"
#include "Framework/controls/skins/QORdxLayoutControl.h"
#include "Framework/forms/Tela.h"
#include "Framework/scripting/ZeqRttiScript.h"
#include "platform/dataset/DataSource.h"
#include "platform/script/Engine.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "tests/support/Telas.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// A screen as a host program builds one: a few controls, a data source it owns.
class TTelaTeste : public TTTela
{
    Q_OBJECT
public:
    // The control positions are fixed because the placement tests calculate from them: Edit1
    // covers x 400 to 550 with its top at 50. The default monitor of 1280x1024 is above the
    // 1024x768 limit, so only the size test meets that check.
    explicit TTelaTeste(const QString& nome, bool tela1024 = false, QSize monitor = QSize(1280, 1024))
    {
        // The name is the key of the screen's data: it is matched with the FORM column of both
        // tables, so a test picks its script and fields through the name it gives Criar.
        SetName(nome);
        x1024 = tela1024;
        // The lambda holds its own copy of the size, so it stays valid after the constructor's
        // argument is gone.
        TamanhoMonitor = [monitor] { return monitor; };
        resize(760, 260);
        // The label is created before the edit on purpose: the focus test needs a first child that
        // does not take the focus.
        auto* rotulo = new QLabel(QStringLiteral("Cliente"), this);
        rotulo->setObjectName(QStringLiteral("Label1"));
        rotulo->setGeometry(400, 10, 150, 20);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit1"));
        edit->setGeometry(400, 50, 150, 20);
        botao = new QPushButton(QStringLiteral("Executar"), this);
        botao->setObjectName(QStringLiteral("Button1"));
        botao->setGeometry(400, 120, 100, 28);
        // Rows of TCAMPO_PERSONALIZADO reach this source as TTelaTeste.DSCliente, so renaming the
        // class or the component means changing those rows too.
        fonte = new TDataSource(this);
        fonte->SetName(QStringLiteral("DSCliente"));
    }
    // These three point to children of the form, which deletes them; they are shortcuts for the
    // tests and must not be deleted through here.
    QLineEdit* edit = nullptr;
    QPushButton* botao = nullptr;
    TDataSource* fonte = nullptr;
};

// One row of TSCRIPT_TELA. The form name is the table's primary key, so two entries with the same
// name would make the suite's setup fail on the second insert.
struct TScriptTela
{
    const char* form;
    const char* script;
};

const TScriptTela scripts[] = {
    {"TelaScript",
     "procedure Button1Click(Sender: TObject);\n"
     "begin\n"
     "  Edit1.Text := 'clicado em ' + TButton(Sender).Caption;\n"
     "  TelaScript.Caption := 'Tela com script';\n"
     "end;\n"
     "begin\n"
     "  Edit1.Text := 'aberta';\n"
     "  Label1.Caption := IntToStr(Adm.ComponentCount);\n"
     "  if TelaScript is TForm then Label1.Caption := Label1.Caption + ' form';\n"
     "  Button1.OnClick := 'Button1Click';\n"
     "end.\n"},
    {"TelaErro",
     "procedure Prepara;\n"
     "var x: Integer;\n"
     "begin\n"
     "  x := 0;\n"
     "  Edit1.Text := IntToStr(10 div x);\n"
     "end;\n"
     "begin\n"
     "  Edit1.Text := 'antes';\n"
     "  Prepara;\n"
     "end.\n"},
    {"TelaSintaxe", "begin\n  Edit1.Text := ;\nend.\n"},
    {"TelaAusente", "uses Inexistente;\nbegin\nend.\n"},
    {"TelaGuarda",
     "var Outra: TObject;\n"
     "procedure Guarda(Tela: TObject);\n"
     "begin\n"
     "  Outra := Tela;\n"
     "end;\n"
     "procedure Usa;\n"
     "begin\n"
     "  TForm(Outra).Caption := 'ainda aqui';\n"
     "  Edit1.Text := 'chegou';\n"
     "end;\n"
     "begin\n"
     "end.\n"},
    {"TelaEmpresa",
     "begin\n"
     "  if Assigned(dmEmpresa_TBEmpresa) then Edit1.Text := 'com empresa';\n"
     "end.\n"},
    {"TelaLibera", "begin\n  TelaLibera.Free;\n  Edit1.Text := 'depois';\nend.\n"},
    {"TelaFecha",
     "procedure Fecha(Sender: TObject);\n"
     "begin\n"
     "  TelaFecha.Close;\n"
     "end;\n"
     "begin\n"
     "  Button1.OnClick := 'Fecha';\n"
     "end.\n"},
};

class TelaFirebird : public TSuiteFirebird<TelaFirebird>
{
protected:
    // Runs once for the whole suite, so the tables and rows are shared by its tests. A test that
    // changed them would change what the later ones see.
    static void SetUpTestSuite()
    {
        PreparaBanco([](TSqlConnection& c) {
            c.Execute(QStringLiteral("CREATE TABLE TSCRIPT_TELA (FORM VARCHAR(100) NOT NULL PRIMARY KEY, "
                                     "SCRIPT BLOB SUB_TYPE TEXT)"));
            c.Execute(QStringLiteral("CREATE TABLE TCAMPO_PERSONALIZADO (FORM VARCHAR(100), DATA_SOURCE VARCHAR(100), "
                                     "REFERENCIA VARCHAR(100), POSICAO INTEGER, CAMPO VARCHAR(60), PUBLICADO SMALLINT)"));
            // The scripts go in as parameters because they are full of single quotes, which would
            // end an SQL literal if the text were joined to the statement.
            for (const TScriptTela& s : scripts)
                c.Execute(QStringLiteral("INSERT INTO TSCRIPT_TELA (FORM, SCRIPT) VALUES (:f, :s)"),
                          {TSqlParam{QStringLiteral("f"), Variant(QString::fromLatin1(s.form))},
                           TSqlParam{QStringLiteral("s"), Variant(QString::fromUtf8(s.script))}});
            // The values follow the column order of the insert below. The fourth, POSICAO, picks
            // the side of the reference control: 1 puts the field to its right, or after it in a
            // layout group, and 0 to its left, or before it.
            const char* const campos[] = {
                "('TelaCampos', 'TTelaTeste.DSCliente', 'Edit1', 1, 'NOME', 1)",
                "('TelaCampos', 'TTelaTeste.DSCliente', 'Edit1', 0, 'CODIGO', 1)",
                "('TelaCampos', 'TTelaTeste.DSCliente', 'Edit1', 1, 'TIPO', 0)",       // not published
                "('TelaCampos', 'TTelaTeste.DSCliente', 'Ausente', 1, 'TIPO', 1)",     // no such control
                "('OutraTela', 'TTelaTeste.DSCliente', 'Edit1', 1, 'TIPO', 1)",        // another screen's
                "('TelaLayout', 'TTelaTeste.DSCliente', 'Edit2', 1, 'NOME', 1)",       // in a layout group
                "('TelaLayout', 'TTelaTeste.DSCliente', 'Edit3', 0, 'CODIGO', 1)",
                "('TelaLayout', 'TTelaTeste.DSCliente', 'Edit1', 1, 'TIPO', 1)",       // then on the form
                "('TelaFonte', 'TTelaTeste.Adm', 'Edit1', 1, 'NOME', 1)",              // no data source
            };
            // Here the row is joined to the statement as text, so each entry has to be a complete
            // SQL value list with its own quotes and parentheses.
            for (const char* v : campos)
                c.Execute(QStringLiteral("INSERT INTO TCAMPO_PERSONALIZADO (FORM, DATA_SOURCE, REFERENCIA, POSICAO, "
                                         "CAMPO, PUBLICADO) VALUES ") + QString::fromLatin1(v));
        });
    }
    // Criar is given no connection by the tests, so XConexao is set here, after the base class has
    // done its own setup and before a test body builds its first screen.
    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        XConexao = &con;
    }

    // Copies the texts in the order they were recorded, so a result already taken is not altered
    // by a later Clear or by new messages.
    std::vector<QString> Mensagens() const
    {
        std::vector<QString> r;
        for (const TMessageRequest& m : dialogos->Messages())
            r.push_back(m.text);
        return r;
    }

    // The screen as drawn (also written to ZEQ_SHOT_DIR when that names a folder), and
    // whether a control of it is drawn there: more than its background inside it.
    static QImage Grava(QWidget& w, const QString& nome)
    {
        // Moves, resizes and layout requests may still be queued; they are delivered first so that
        // the picture shows the controls where they end up.
        QCoreApplication::sendPostedEvents();
        return testsupport::SalvaTela(w, nome);
    }
    // Finds the control's rectangle in the picture and counts the colours there. A blank area has
    // one colour, so the result is true from two on; text or a frame is enough for that.
    static bool Desenhado(const QImage& foto, const QWidget& tela, const QWidget& c)
    {
        return testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, tela, c)) > 1;
    }

    // Declared before servico, which is built from it: members are initialised in declaration
    // order and destroyed in reverse. Each test gets a new fixture object, so it starts with no
    // recorded messages.
    std::shared_ptr<TRecordingDialogService> dialogos = std::make_shared<TRecordingDialogService>();
    TScopedDialogService servico{dialogos};
};

// Follows a script through its two moments: the main block, which has run by the time Criar
// returns, and the handler, which runs on the click because the main block assigned its name to
// OnClick.
TEST_F(TelaFirebird, StoredScriptRunsOnOpenAndHandlesTheButton)
{
    std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaScript")));
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list here.
    EXPECT_TRUE(Mensagens().empty()) << Mensagens().front().toStdString();
    EXPECT_EQ(t->edit->text(), "aberta");
    EXPECT_EQ(t->findChild<QLabel*>(QStringLiteral("Label1"))->text(), "0 form"); // Adm by name; the screen a TForm
    t->show();
    QTest::mouseClick(t->botao, Qt::LeftButton);
    // The caption comes through Sender, so this also shows that the handler receives the button
    // that was clicked.
    EXPECT_EQ(t->edit->text(), "clicado em Executar");
    EXPECT_EQ(t->windowTitle(), "Tela com script");
    EXPECT_TRUE(t->Scripter().HasLibrary(u"zeq.RTTI.Script"));
    EXPECT_TRUE(t->Scripter().HasLibrary(u"Forms"));
    EXPECT_TRUE(t->Scripter().HasLibrary(u"Funcoes"));
    // The script's text is drawn in the edit.
    const QImage foto = Grava(*t, QStringLiteral("tela-script"));
    EXPECT_TRUE(Desenhado(foto, *t, *t->edit));
}

// Covers three ways to fail: while running, while parsing, and on a unit that does not exist. In
// each the screen must still be created, show one message and accept typing.
TEST_F(TelaFirebird, ScriptErrorsShowTheirPlaceAndTheScreenStaysUsable)
{
    struct Caso
    {
        const char* form;
        const char* trecho; // what the message says of the place
    };
    const Caso casos[] = {
        {"TelaErro", "em Prepara (5:"},
        {"TelaSintaxe", "linha 2, coluna"},
        {"TelaAusente", "Unit 'Inexistente' not found"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.form);
        // The recorder lasts for the whole test; without this the second case would count the
        // first one's message as well.
        dialogos->Clear();
        std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QString::fromLatin1(caso.form)));
        const auto m = Mensagens();
        // An assertion that leaves the test, since the lines below read m[0].
        ASSERT_EQ(m.size(), 1u);
        EXPECT_TRUE(m[0].startsWith(QStringLiteral("Erro no script da tela %1").arg(caso.form))) << m[0].toStdString();
        EXPECT_TRUE(m[0].contains(QString::fromUtf8(caso.trecho))) << m[0].toStdString();
        t->show();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(t->isVisible());
        QTest::keyClicks(t->edit, QStringLiteral("ok"));
        // Only the end is compared because the edit may already hold text: TelaErro writes 'antes'
        // before Prepara fails.
        EXPECT_TRUE(t->edit->text().endsWith(QStringLiteral("ok")));
    }
}

// Screen a keeps screen b in a variable of its script, b is then destroyed, and a uses the
// variable again. The use has to end as a reported script error instead of reaching the deleted
// object.
TEST_F(TelaFirebird, AHandleOnAClosedScreenIsAScriptError)
{
    std::unique_ptr<TTelaTeste> a(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaGuarda")));
    // A QPointer and not a unique_ptr, because this screen is deleted by its own close; the
    // pointer turns null when that happens and nothing deletes it twice.
    QPointer<TTelaTeste> b = TTTela::Criar<TTelaTeste>(QStringLiteral("TelaFecha"));
    b->setAttribute(Qt::WA_DeleteOnClose);
    b->show();
    // Guarda stores this object in Outra, a variable of the script outside its routines, so it is
    // still there when Usa is called later.
    std::vector<zeq::script::TScriptValue> args{zeq::script::TScriptValue::object(b.data())};
    ASSERT_TRUE(a->Scripter().ExecuteSubroutine(u"Guarda", args).ok);

    // The screen closes itself from its own button; its engine goes with it.
    QTest::mouseClick(b->botao, Qt::LeftButton);
    // Deletion on close is deferred to the event loop, so the test has to process events until the
    // pointer is null, for 5 seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.isNull(); }, 5000));

    EXPECT_FALSE(a->ExecutaRotina(QStringLiteral("Usa")));
    const auto m = Mensagens();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(m[0].contains(QStringLiteral("em Usa (8:"))) << m[0].toStdString();
    EXPECT_NE(a->edit->text(), "chegou");
}

TEST_F(TelaFirebird, ScreenSizeCheck)
{
    struct Caso
    {
        bool x1024;
        QSize monitor;
        bool fecha;
    };
    // Tests the limit at its edge: 1024x768 is accepted, and one pixel less in either width or
    // height closes the screen. With x1024 false, even 800x600 stays open.
    const Caso casos[] = {
        {true, {1024, 768}, false}, {true, {1023, 768}, true}, {true, {1024, 767}, true},
        {false, {800, 600}, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(caso.monitor.width()).arg(caso.monitor.height()).arg(caso.x1024).toStdString());
        dialogos->Clear();
        // No script is stored for TelaTamanho, so a message recorded here can only come from the
        // size check, and a screen without a script has to open silently.
        std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaTamanho"), caso.x1024, caso.monitor));
        t->show();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(t->isVisible(), !caso.fecha);
        const auto m = Mensagens();
        if (caso.fecha) {
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0], "Resolução mínima para essa tela deve ser 1024x768");
            // The message is read again from the recorder because Mensagens keeps the text alone,
            // without the size of the dialog.
            EXPECT_EQ(dialogos->Messages()[0].height, 396);
            EXPECT_EQ(dialogos->Messages()[0].width, 860);
        } else {
            EXPECT_TRUE(m.empty());
        }
        // Checked in every case, so the font is expected even on a screen that the size check has
        // closed.
        EXPECT_EQ(t->font().family(), "Verdana");
        EXPECT_EQ(t->font().pointSize(), 8);
    }
}

// Of the four rows stored for TelaCampos two give a field. The unpublished one and the one whose
// reference control does not exist are passed over without a message.
TEST_F(TelaFirebird, UserDefinedFieldsArePlacedOnceBesideTheirReference)
{
    auto clientes = NovaTabela(QStringLiteral("TBCliente"), QStringLiteral("TCLIENTE"));
    clientes->Open();
    std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaCampos")));
    t->fonte->SetDataSet(clientes.get());
    t->show();
    QCoreApplication::sendPostedEvents();
    // Showing the screen a second time must not place the fields again; if it did, more than two
    // would be found below.
    t->hide();
    t->show();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(Mensagens().empty());
    std::vector<TQORControle*> campos;
    for (TQORControle* c : t->findChildren<TQORControle*>())
        campos.push_back(c);
    ASSERT_EQ(campos.size(), 2u);
    // Ordered from right to left so that the checks don't depend on the order of the children: the
    // field at 560 comes first and the one left of Edit1 second.
    std::sort(campos.begin(), campos.end(), [](auto* a, auto* b) { return a->x() > b->x(); });
    // to the right of Edit1 (400 + 150 + 10); above its top, as it is under 35 high
    EXPECT_EQ(campos[0]->DataField(), "NOME");
    EXPECT_EQ(campos[0]->x(), 560);
    // Edit1's top is at 50, so the field starts 21 above it.
    EXPECT_EQ(campos[0]->y(), 29);
    // to the left: ends 10 before Edit1
    EXPECT_EQ(campos[1]->DataField(), "CODIGO");
    // The right edge is compared, not x, so the check holds whatever the field's width: 400 - 10 =
    // 390.
    EXPECT_EQ(campos[1]->x() + campos[1]->width(), 390);
    EXPECT_EQ(campos[0]->DataSource(), t->fonte);
    // Both fields are drawn where they were placed.
    const QImage foto = Grava(*t, QStringLiteral("tela-campos"));
    for (TQORControle* c : campos)
        EXPECT_TRUE(Desenhado(foto, *t, *c)) << c->DataField().toStdString();
}

TEST_F(TelaFirebird, FocusGoesToTheFirstFocusableControl)
{
    // the label comes first among the children, the edit takes the focus
    std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaFoco")));
    // The screen has not been shown. focusWidget tells which child has been chosen to receive the
    // focus, so no active window is needed.
    EXPECT_EQ(t->focusWidget(), t->edit);
}

// The layout and its edits are added after Criar has returned and are still found as references,
// so the fields have to be placed when the screen is shown, not when it is created.
TEST_F(TelaFirebird, UserDefinedFieldsGoIntoTheReferencesLayoutGroup)
{
    auto clientes = NovaTabela(QStringLiteral("TBCliente"), QStringLiteral("TCLIENTE"));
    clientes->Open();
    std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaLayout")));
    t->fonte->SetDataSet(clientes.get());
    auto* layout = new TQORdxLayoutControl(t.get());
    layout->setGeometry(10, 10, 300, 200);
    TdxLayoutGroup* grupo = layout->Root()->CreateGroup(QStringLiteral("Dados"));
    auto* edit2 = new QLineEdit;
    edit2->setObjectName(QStringLiteral("Edit2"));
    auto* edit3 = new QLineEdit;
    edit3->setObjectName(QStringLiteral("Edit3"));
    // The group starts as Edit2, Edit3. NOME has POSICAO 1 and goes after Edit2, CODIGO has 0 and
    // goes before Edit3, which moves Edit3 from index 1 to 3.
    grupo->CreateItem(QStringLiteral("Segundo"), edit2);
    grupo->CreateItem(QStringLiteral("Terceiro"), edit3);
    t->show();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(Mensagens().empty());

    // Searches the whole screen by field name, at whatever depth the control sits, and gives null
    // when there is none. The assertion below has to come before the results are dereferenced.
    auto campo = [&](const char* nome) -> TQORControle* {
        for (TQORControle* c : t->findChildren<TQORControle*>())
            if (c->DataField() == QLatin1String(nome))
                return c;
        return nullptr;
    };
    ASSERT_TRUE(campo("NOME") && campo("CODIGO") && campo("TIPO"));
    // after Edit2's item, then before Edit3's: the group reads Edit2, NOME, CODIGO, Edit3
    EXPECT_EQ(grupo->IndexOf(layout->FindItem(edit2)), 0);
    EXPECT_EQ(grupo->IndexOf(layout->FindItem(campo("NOME"))), 1);
    EXPECT_EQ(grupo->IndexOf(layout->FindItem(campo("CODIGO"))), 2);
    EXPECT_EQ(grupo->IndexOf(layout->FindItem(edit3)), 3);
    // the next row's reference is on the form itself: placed by coordinates
    EXPECT_EQ(layout->FindItem(campo("TIPO")), nullptr);
    EXPECT_EQ(campo("TIPO")->parentWidget(), t.get());
    // The same point as in the test without a layout, 400 + 150 + 10 across: a layout elsewhere on
    // the form does not change how a reference outside it is handled.
    EXPECT_EQ(campo("TIPO")->pos(), QPoint(560, 29));
    // The group's fields are drawn inside the layout, the form's own one at its place.
    const QImage foto = Grava(*t, QStringLiteral("tela-layout"));
    // Both rectangles are taken in the picture's coordinates, so they can be compared although the
    // controls have different parents.
    const QRect ondeLayout = testsupport::RegiaoNaTela(foto, *t, *layout);
    for (const char* nome : {"NOME", "CODIGO"}) {
        EXPECT_TRUE(Desenhado(foto, *t, *campo(nome))) << nome;
        EXPECT_TRUE(ondeLayout.contains(testsupport::RegiaoNaTela(foto, *t, *campo(nome)))) << nome;
    }
    EXPECT_TRUE(Desenhado(foto, *t, *campo("TIPO")));
}

// Adm is a name the screen knows, as the scripts use it, but it is not a TDataSource. The row is
// reported once by its full name, no field is created, and the screen stays open.
TEST_F(TelaFirebird, AUserDefinedFieldWhoseSourceIsNoDataSourceIsShownAsAnError)
{
    std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaFonte")));
    t->show();
    QCoreApplication::sendPostedEvents();
    const auto m = Mensagens();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], "TTelaTeste.Adm não é uma fonte de dados");
    EXPECT_TRUE(t->isVisible());
    EXPECT_TRUE(t->findChildren<TQORControle*>().isEmpty());
}

// A host program's company data module: the shared company table is one of its components.
class TModuloEmpresa : public QObject, public TComponent
{
    Q_OBJECT
};

// Records the calls to the hook instead of acting on them, so a test can check which table and
// which TipoExecucao came, and in what order.
class TTelaGanchos : public TTelaTeste
{
    Q_OBJECT
public:
    using TTelaTeste::TTelaTeste;
    void ExecutaScritp(TTB* TBEmpresa, int TipoExecucao, const QString&) override
    {
        ganchos.push_back({TBEmpresa, TipoExecucao});
    }
    std::vector<std::pair<TTB*, int>> ganchos;
};

// The same screen is built twice, first with no company table and then with one. Without it
// neither the hook calls nor the script name may appear.
TEST_F(TelaFirebird, TheCompanyModuleGivesTheHooksAndTheScriptObjects)
{
    {
        std::unique_ptr<TTelaGanchos> t(TTTela::Criar<TTelaGanchos>(QStringLiteral("TelaHooks")));
        t->show();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(t->ganchos.empty());
        EXPECT_FALSE(t->xAutoCompletion->contains(QStringLiteral("dmEmpresa_TBEmpresa")));
    }
    TModuloEmpresa modulo;
    // The script name joins both component names with an underscore: dmEmpresa and TBEmpresa give
    // dmEmpresa_TBEmpresa. The two names must therefore be set before the screen is created.
    modulo.SetName(QStringLiteral("dmEmpresa"));
    auto* empresa = new TTB(&modulo);
    empresa->SetName(QStringLiteral("TBEmpresa"));
    XTBEmpresa = empresa;
    // Resets the global pointer even if an assertion leaves the test early. It is declared after
    // the module and before the screens, so the screens are destroyed first, then the pointer is
    // cleared, then the module and its table go.
    struct Volta { ~Volta() { XTBEmpresa = nullptr; } } volta;

    std::unique_ptr<TTelaGanchos> t(TTTela::Criar<TTelaGanchos>(QStringLiteral("TelaHooks")));
    t->show();
    // The hooks are counted once the window is active. More than three calls are allowed, but the
    // first three must be of kinds 1, 0 and 2.
    ASSERT_TRUE(QTest::qWaitForWindowActive(t.get()));
    ASSERT_GE(t->ganchos.size(), 3u);
    EXPECT_EQ(t->ganchos[0], std::make_pair(empresa, 1));
    EXPECT_EQ(t->ganchos[1], std::make_pair(empresa, 0));
    EXPECT_EQ(t->ganchos[2], std::make_pair(empresa, 2));
    EXPECT_TRUE(t->xAutoCompletion->contains(QStringLiteral("dmEmpresa_TBEmpresa")));

    // Its script refers to the table by the joined name, so this checks that the name works in the
    // engine and is not just listed for completion.
    std::unique_ptr<TTelaTeste> e(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaEmpresa")));
    EXPECT_TRUE(Mensagens().empty()) << Mensagens().front().toStdString();
    EXPECT_EQ(e->edit->text(), "com empresa");
}

TEST_F(TelaFirebird, ComponentsRegisteredByNameOnceEach)
{
    std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaNomes")));
    // Criar has already registered the components, so this is a second pass over the same names.
    // It must not add them to the list again.
    t->RegistraComponenteScript(t->Scripter());
    const QStringList& nomes = *t->xAutoCompletion;
    for (const char* nome : {"Adm", "DSCliente", "Label1", "Edit1", "Button1"})
        EXPECT_EQ(nomes.count(QString::fromLatin1(nome)), 1) << nome;
}

TEST_F(TelaFirebird, TheScreensLibrariesAreTheListLessConnection)
{
    const auto& lista = TTTela::BibliotecasTela();
    ASSERT_EQ(lista.size(), 59u);
    EXPECT_STREQ(lista.front().classe, "TatQORConnectionLibrary");
    EXPECT_STREQ(lista.back().nome, "zeq.RTTI.Script");
    for (const auto& b : lista)
        EXPECT_STRNE(b.classe, "TatConnectionLibrary");
    std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaBibliotecas")));
    for (const auto& b : lista) {
        const QString nome = QString::fromLatin1(b.nome);
        // Two booleans that must differ: each unit is either available or listed as absent, not
        // both and not neither. SysUtils and DateUtils count as available without being asked for
        // through HasLibrary.
        EXPECT_NE(t->Scripter().HasLibrary(nome) || nome == u"SysUtils" || nome == u"DateUtils",
                  t->BibliotecasAusentes().contains(nome))
            << b.nome;
    }
    EXPECT_FALSE(t->Scripter().HasLibrary(u"Connection"));
    // every unit of the list is built
    EXPECT_TRUE(t->BibliotecasAusentes().isEmpty()) << t->BibliotecasAusentes().join(u',').toStdString();
    // each screen its own engine
    std::unique_ptr<TTelaTeste> outra(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaBibliotecas2")));
    // Addresses are compared: a shared engine would let the variables and handlers of one screen
    // reach another.
    EXPECT_NE(&outra->Scripter(), &t->Scripter());
}

// The target is two levels down, on the second page of a tab widget that itself sits on the second
// page of another. Both start on page 0, so each must be switched to index 1.
TEST_F(TelaFirebird, SetFocusZEQOpensThePagesOnTheWay)
{
    std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaPaginas")));
    auto* fora = new QTabWidget(t.get());
    fora->addTab(new QWidget, QStringLiteral("Um"));
    auto* pagina2 = new QWidget;
    fora->addTab(pagina2, QStringLiteral("Dois"));
    auto* dentro = new QTabWidget(pagina2);
    dentro->addTab(new QWidget, QStringLiteral("A"));
    auto* paginaB = new QWidget;
    dentro->addTab(paginaB, QStringLiteral("B"));
    auto* alvo = new QLineEdit(paginaB);
    t->show();
    t->SetFocusZEQ(alvo);
    EXPECT_EQ(fora->currentIndex(), 1);
    EXPECT_EQ(dentro->currentIndex(), 1);
    // Asks for the window's focus child and not hasFocus, which would also need the window to be
    // active.
    EXPECT_EQ(t->focusWidget(), alvo);
}

TEST_F(TelaFirebird, FindTabByCaptionSkipsHiddenTabsAndCase)
{
    std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaAbas")));
    auto* abas = new TQORcxPageControl(t.get(), t.get());
    abas->AddPage(QStringLiteral("Dados"));
    abas->AddPage(QStringLiteral("Oculta"));
    abas->AddPage(QStringLiteral("Outra"));
    abas->setTabVisible(1, false);
    t->show();
    // Starts from a known page, so that a failed search can be seen to leave the active page as it
    // was.
    abas->SetActivePage(abas->Pages(0));
    EXPECT_FALSE(t->FindTabByCaption(QStringLiteral("Oculta")));
    EXPECT_EQ(abas->ActivePage(), abas->Pages(0));
    // Upper and lower case count: 'outra' does not match the page 'Outra', which is found below
    // when written exactly.
    EXPECT_FALSE(t->FindTabByCaption(QStringLiteral("outra")));
    EXPECT_EQ(abas->ActivePage(), abas->Pages(0));
    EXPECT_TRUE(t->FindTabByCaption(QStringLiteral("Outra")));
    EXPECT_EQ(abas->ActivePage(), abas->Pages(2));
}

TEST_F(TelaFirebird, ShowModalNormalizeTopMostsMarksTheAuxiliaryScreen)
{
    std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaModal")));
    // Has to be queued before the modal call, which blocks until the dialog ends. The timer fires
    // inside the modal loop, and the 5 given to done is what the call returns.
    QTimer::singleShot(0, t.get(), [&] { t->done(5); });
    EXPECT_EQ(t->ShowModalNormalizeTopMosts(true), 5);
    EXPECT_TRUE(t->XTelaAuxilar);
}

// The script frees its own screen and then still writes to Edit1. No message may come of it, so
// the screen has to outlive the script; it is deleted afterwards through the event loop, hence the
// QPointer and the wait.
TEST_F(TelaFirebird, AScreenFreedByItsOwnScriptGoesWhenTheScriptIsDone)
{
    QPointer<TTelaTeste> t = TTTela::Criar<TTelaTeste>(QStringLiteral("TelaLibera"));
    EXPECT_TRUE(Mensagens().empty()) << Mensagens().front().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.isNull(); }, 5000));
}

TEST_F(TelaFirebird, TheBaseFormIsKnownByClassName)
{
    std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaDona")));
    zeq::scripting::CriarComponente(t.get(), QStringLiteral("TTTela"), QStringLiteral("TelaFilha"), QString());
    // The cast gives null both when no component has that name and when it is of another type, so
    // one assertion covers the two.
    auto* filha = dynamic_cast<TTTela*>(t->FindComponent(QStringLiteral("TelaFilha")));
    ASSERT_NE(filha, nullptr);
    EXPECT_EQ(filha->windowTitle(), "TTela");
}

} // namespace

#include "TelaGuiTest.moc"

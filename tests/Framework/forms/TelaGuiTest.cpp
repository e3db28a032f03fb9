// The base form on Firebird embedded: its stored script runs on open and handles the
// screen's events, script errors are shown with their place and leave the screen usable,
// a handle on a closed screen is a script error, the screen-size check, and the
// user-defined fields placed once.
#include "Framework/controls/fields/QORControle.h"
#include "Framework/forms/Tela.h"
#include "platform/dataset/DataSource.h"
#include "platform/script/Engine.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/data/TBSuiteFirebird.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// A screen as a host program builds one: a few controls, a data source it owns.
class TTelaTeste : public TTTela
{
    Q_OBJECT
public:
    explicit TTelaTeste(const QString& nome, bool tela1024 = false, QSize monitor = QSize(1280, 1024))
    {
        SetName(nome);
        x1024 = tela1024;
        TamanhoMonitor = [monitor] { return monitor; };
        resize(760, 260);
        auto* rotulo = new QLabel(QStringLiteral("Cliente"), this);
        rotulo->setObjectName(QStringLiteral("Label1"));
        rotulo->setGeometry(400, 10, 150, 20);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit1"));
        edit->setGeometry(400, 50, 150, 20);
        botao = new QPushButton(QStringLiteral("Executar"), this);
        botao->setObjectName(QStringLiteral("Button1"));
        botao->setGeometry(400, 120, 100, 28);
        fonte = new TDataSource(this);
        fonte->SetName(QStringLiteral("DSCliente"));
    }
    QLineEdit* edit = nullptr;
    QPushButton* botao = nullptr;
    TDataSource* fonte = nullptr;
};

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
    {"TelaAusente", "uses Funcoes;\nbegin\nend.\n"},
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
    static void SetUpTestSuite()
    {
        PreparaBanco([](TSqlConnection& c) {
            c.Execute(QStringLiteral("CREATE TABLE TSCRIPT_TELA (FORM VARCHAR(100) NOT NULL PRIMARY KEY, "
                                     "SCRIPT BLOB SUB_TYPE TEXT)"));
            c.Execute(QStringLiteral("CREATE TABLE TCAMPO_PERSONALIZADO (FORM VARCHAR(100), DATA_SOURCE VARCHAR(100), "
                                     "REFERENCIA VARCHAR(100), POSICAO INTEGER, CAMPO VARCHAR(60), PUBLICADO SMALLINT)"));
            for (const TScriptTela& s : scripts)
                c.Execute(QStringLiteral("INSERT INTO TSCRIPT_TELA (FORM, SCRIPT) VALUES (:f, :s)"),
                          {TSqlParam{QStringLiteral("f"), Variant(QString::fromLatin1(s.form))},
                           TSqlParam{QStringLiteral("s"), Variant(QString::fromUtf8(s.script))}});
            const char* const campos[] = {
                "('TelaCampos', 'TTelaTeste.DSCliente', 'Edit1', 1, 'NOME', 1)",
                "('TelaCampos', 'TTelaTeste.DSCliente', 'Edit1', 0, 'CODIGO', 1)",
                "('TelaCampos', 'TTelaTeste.DSCliente', 'Edit1', 1, 'TIPO', 0)",       // not published
                "('TelaCampos', 'TTelaTeste.DSCliente', 'Ausente', 1, 'TIPO', 1)",     // no such control
                "('OutraTela', 'TTelaTeste.DSCliente', 'Edit1', 1, 'TIPO', 1)",        // another screen's
            };
            for (const char* v : campos)
                c.Execute(QStringLiteral("INSERT INTO TCAMPO_PERSONALIZADO (FORM, DATA_SOURCE, REFERENCIA, POSICAO, "
                                         "CAMPO, PUBLICADO) VALUES ") + QString::fromLatin1(v));
        });
    }
    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        XConexao = &con;
    }

    std::vector<QString> Mensagens() const
    {
        std::vector<QString> r;
        for (const TMessageRequest& m : dialogos->Messages())
            r.push_back(m.text);
        return r;
    }

    static void Grava(QWidget& w, const QString& nome)
    {
        const QString pasta = QStringLiteral(ZEQ_BINARY_DIR "/screenshots");
        QDir().mkpath(pasta);
        w.grab().save(pasta + u'/' + nome);
    }

    std::shared_ptr<TRecordingDialogService> dialogos = std::make_shared<TRecordingDialogService>();
    TScopedDialogService servico{dialogos};
};

TEST_F(TelaFirebird, StoredScriptRunsOnOpenAndHandlesTheButton)
{
    std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaScript")));
    EXPECT_TRUE(Mensagens().empty()) << Mensagens().front().toStdString();
    EXPECT_EQ(t->edit->text(), "aberta");
    EXPECT_EQ(t->findChild<QLabel*>(QStringLiteral("Label1"))->text(), "0"); // the Adm component, by name
    t->show();
    QTest::mouseClick(t->botao, Qt::LeftButton);
    EXPECT_EQ(t->edit->text(), "clicado em Executar");
    EXPECT_EQ(t->windowTitle(), "Tela com script");
    EXPECT_TRUE(t->Scripter().HasLibrary(u"zeq.RTTI.Script"));
    EXPECT_TRUE(t->Scripter().HasLibrary(u"Forms"));
    Grava(*t, QStringLiteral("tela-script.png"));
}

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
        {"TelaAusente", "'Funcoes' não está disponível"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.form);
        dialogos->Clear();
        std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QString::fromLatin1(caso.form)));
        const auto m = Mensagens();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_TRUE(m[0].startsWith(QStringLiteral("Erro no script da tela %1").arg(caso.form))) << m[0].toStdString();
        EXPECT_TRUE(m[0].contains(QString::fromUtf8(caso.trecho))) << m[0].toStdString();
        t->show();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(t->isVisible());
        QTest::keyClicks(t->edit, QStringLiteral("ok"));
        EXPECT_TRUE(t->edit->text().endsWith(QStringLiteral("ok")));
    }
}

TEST_F(TelaFirebird, AHandleOnAClosedScreenIsAScriptError)
{
    std::unique_ptr<TTelaTeste> a(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaGuarda")));
    QPointer<TTelaTeste> b = TTTela::Criar<TTelaTeste>(QStringLiteral("TelaFecha"));
    b->setAttribute(Qt::WA_DeleteOnClose);
    b->show();
    std::vector<zeq::script::TScriptValue> args{zeq::script::TScriptValue::object(b.data())};
    ASSERT_TRUE(a->Scripter().ExecuteSubroutine(u"Guarda", args).ok);

    // The screen closes itself from its own button; its engine goes with it.
    QTest::mouseClick(b->botao, Qt::LeftButton);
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
    const Caso casos[] = {
        {true, {1024, 768}, false}, {true, {1023, 768}, true}, {true, {1024, 767}, true},
        {false, {800, 600}, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(caso.monitor.width()).arg(caso.monitor.height()).arg(caso.x1024).toStdString());
        dialogos->Clear();
        std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaTamanho"), caso.x1024, caso.monitor));
        t->show();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(t->isVisible(), !caso.fecha);
        const auto m = Mensagens();
        if (caso.fecha) {
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0], "Resolução mínima para essa tela deve ser 1024x768");
            EXPECT_EQ(dialogos->Messages()[0].height, 396);
            EXPECT_EQ(dialogos->Messages()[0].width, 860);
        } else {
            EXPECT_TRUE(m.empty());
        }
        EXPECT_EQ(t->font().family(), "Verdana");
        EXPECT_EQ(t->font().pointSize(), 8);
    }
}

TEST_F(TelaFirebird, UserDefinedFieldsArePlacedOnceBesideTheirReference)
{
    auto clientes = NovaTabela(QStringLiteral("TBCliente"), QStringLiteral("TCLIENTE"));
    clientes->Open();
    std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaCampos")));
    t->fonte->SetDataSet(clientes.get());
    t->show();
    QCoreApplication::sendPostedEvents();
    t->hide();
    t->show();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(Mensagens().empty());
    std::vector<TQORControle*> campos;
    for (TQORControle* c : t->findChildren<TQORControle*>())
        campos.push_back(c);
    ASSERT_EQ(campos.size(), 2u);
    std::sort(campos.begin(), campos.end(), [](auto* a, auto* b) { return a->x() > b->x(); });
    // to the right of Edit1 (400 + 150 + 10); above its top, as it is under 35 high
    EXPECT_EQ(campos[0]->DataField(), "NOME");
    EXPECT_EQ(campos[0]->x(), 560);
    EXPECT_EQ(campos[0]->y(), 29);
    // to the left: ends 10 before Edit1
    EXPECT_EQ(campos[1]->DataField(), "CODIGO");
    EXPECT_EQ(campos[1]->x() + campos[1]->width(), 390);
    EXPECT_EQ(campos[0]->DataSource(), t->fonte);
    Grava(*t, QStringLiteral("tela-campos.png"));
}

TEST_F(TelaFirebird, FocusGoesToTheFirstFocusableControl)
{
    // the label comes first among the children, the edit takes the focus
    std::unique_ptr<TTelaTeste> t(TTTela::Criar<TTelaTeste>(QStringLiteral("TelaFoco")));
    EXPECT_EQ(t->focusWidget(), t->edit);
}

} // namespace

#include "TelaGuiTest.moc"

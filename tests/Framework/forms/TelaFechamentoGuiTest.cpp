// The base form closes only when meant to: Escape in a classic control undoes the typing
// and never reaches a close; every kind of unsaved work — on a table the screen owns or only
// shows — is asked about; the close handler and a screen's own Escape still have their say;
// a stop request in the middle of a script.
#include "Framework/controls/classic/TBEdit.h"
#include "Framework/controls/fields/TBCustom.h"
#include "Framework/forms/Aplicacao.h"
#include "Framework/forms/Tela.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/script/Engine.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/QtDialogService.h"
#include "platform/ui/grid/GridView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace {

void Preenche(TClientDataSet& ds)
{
    ds.FieldDefs().Add("ID", ftInteger, 0, true);
    ds.FieldDefs().Add("NOME", ftString, 40);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(1), Variant(QStringLiteral("ANA"))});
    ds.AppendRecord({Variant(2), Variant(QStringLiteral("BRUNO"))});
    ds.MergeChangeLog();
    ds.First();
}

// A screen with a table of its own, edited in a classic edit and a code field, and a table
// of someone else's shown in a grid and an edit through a data source it does not own.
class TTelaMemoria : public TTTela
{
    Q_OBJECT
public:
    TTelaMemoria(TDataSource& fonteExterna)
    {
        SetName(QStringLiteral("TelaMemoria"));
        resize(600, 400);
        Clientes = new TClientDataSet(this);
        Preenche(*Clientes);
        DSClientes = new TDataSource(this);
        DSClientes->SetDataSet(Clientes);
        EditNome = new TTBEdit(this);
        EditNome->setGeometry(10, 10, 200, 24);
        EditNome->SetDataSource(DSClientes);
        EditNome->SetDataField(QStringLiteral("NOME"));
        Codigo = new TTBCustom(this, this);
        Codigo->setGeometry(10, 40, 200, 24);
        Codigo->SetDataSource(DSClientes);
        Codigo->SetDataField(QStringLiteral("ID"));
        Grade = new TGridView(this);
        Grade->setGeometry(10, 80, 580, 200);
        Grade->SetDataSource(&fonteExterna);
        EditExterno = new TTBEdit(this);
        EditExterno->setGeometry(10, 300, 200, 24);
        EditExterno->SetDataSource(&fonteExterna);
        EditExterno->SetDataField(QStringLiteral("NOME"));
    }

    void FormClose(QObject* Sender, int& Action) override
    {
        TTTela::FormClose(Sender, Action);
        ++fechamentos;
        if (manter)
            Action = 0; // caNone
    }
    void FormKeyDown(QObject* Sender, int& Key, int Shift) override
    {
        TTTela::FormKeyDown(Sender, Key, Shift);
        if (escapeFecha && Key == Qt::Key_Escape)
            close();
    }

    TClientDataSet* Clientes = nullptr;
    TDataSource* DSClientes = nullptr;
    TTBEdit* EditNome = nullptr;
    TTBCustom* Codigo = nullptr;
    TGridView* Grade = nullptr;
    TTBEdit* EditExterno = nullptr;
    bool manter = false;
    bool escapeFecha = false;
    int fechamentos = 0;
};

class TelaFechamento : public ::testing::Test
{
public: // the cases' steps reach the screen and the tables

    void SetUp() override
    {
        Preenche(externo);
        fonte.SetDataSet(&externo);
        tela.reset(TTTela::Criar<TTelaMemoria>(fonte));
        tela->show();
        tela->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(tela.get()));
    }
    void TearDown() override { tela.reset(); }

    // Focuses an editor and types after its text.
    static bool Digita(QLineEdit* e, const QString& texto)
    {
        e->setFocus(Qt::TabFocusReason);
        if (!QTest::qWaitFor([&] { return e->hasFocus(); }))
            return false;
        e->end(false);
        QTest::keyClicks(e, texto);
        return true;
    }
    size_t Perguntas() const
    {
        size_t n = 0;
        for (const TMessageRequest& m : dialogos->Messages())
            n += m.kind == TMessageKind::Confirmation;
        return n;
    }

    std::shared_ptr<TRecordingDialogService> dialogos = std::make_shared<TRecordingDialogService>();
    TScopedDialogService servico{dialogos};
    TClientDataSet externo;
    TDataSource fonte;
    std::unique_ptr<TTelaMemoria> tela;
};

TEST_F(TelaFechamento, EscapeInAClassicControlUndoesTheTypingAndKeepsTheScreen)
{
    struct Caso
    {
        const char* nome;
        std::function<QLineEdit*(TTelaMemoria&)> editor;
        const char* digitado;
        const char* campo;
        const char* valor;
    };
    const Caso casos[] = {
        {"TTBEdit", [](TTelaMemoria& t) { return t.EditNome; }, "XYZ", "NOME", "ANA"},
        {"TTBCustom", [](TTelaMemoria& t) { return t.Codigo; }, "77", "ID", "1"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QLineEdit* e = c.editor(*tela);
        ASSERT_TRUE(Digita(e, QString::fromLatin1(c.digitado)));
        ASSERT_EQ(e->text(), QString::fromLatin1(c.valor) + QString::fromLatin1(c.digitado));
        QTest::keyClick(e, Qt::Key_Escape);
        EXPECT_EQ(e->text(), QString::fromLatin1(c.valor));
        EXPECT_EQ(tela->Clientes->FieldByName(QString::fromLatin1(c.campo))->AsString(), QString::fromLatin1(c.valor));
        EXPECT_EQ(e->selectedText(), e->text()); // ready to be typed over
        QTest::keyClick(e, Qt::Key_Escape); // nothing typed: on to the screen, which stays
        QCoreApplication::processEvents();
        EXPECT_TRUE(tela->isVisible());
        EXPECT_EQ(tela->fechamentos, 0);
        tela->Clientes->Cancel();
    }
    EXPECT_TRUE(dialogos->Messages().empty());
}

TEST_F(TelaFechamento, EveryKindOfUnsavedWorkIsAskedAboutAndYesDropsIt)
{
    struct Caso
    {
        const char* nome;
        std::function<void(TelaFechamento&)> deixa; // leaves work unsaved
        std::function<TClientDataSet&(TelaFechamento&)> tabela;
    };
    const Caso casos[] = {
        {"typing in an edit of its own table",
         [](TelaFechamento& f) { ASSERT_TRUE(Digita(f.tela->EditNome, QStringLiteral("X"))); },
         [](TelaFechamento& f) -> TClientDataSet& { return *f.tela->Clientes; }},
        {"a record inserted in its own table",
         [](TelaFechamento& f) { f.tela->Clientes->Append(); },
         [](TelaFechamento& f) -> TClientDataSet& { return *f.tela->Clientes; }},
        {"changes posted and not applied",
         [](TelaFechamento& f) {
             f.tela->Clientes->Edit();
             f.tela->Clientes->FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("ANA MARIA"));
             f.tela->Clientes->Post();
         },
         [](TelaFechamento& f) -> TClientDataSet& { return *f.tela->Clientes; }},
        {"a table it only shows, in edit",
         [](TelaFechamento& f) { f.externo.Edit(); },
         [](TelaFechamento& f) -> TClientDataSet& { return f.externo; }},
        {"a table it only shows, typed into",
         [](TelaFechamento& f) { ASSERT_TRUE(Digita(f.tela->EditExterno, QStringLiteral("X"))); },
         [](TelaFechamento& f) -> TClientDataSet& { return f.externo; }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        dialogos->Clear();
        tela->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tela.get()));
        c.deixa(*this);
        TClientDataSet& t = c.tabela(*this);
        const bool editando = IsEditState(t.State());
        const int mudancas = t.ChangeCount();
        ASSERT_TRUE(editando || mudancas > 0);

        dialogos->QueueAnswer(2); // "Não": nothing changes
        tela->close();
        EXPECT_EQ(Perguntas(), 1u);
        EXPECT_TRUE(tela->isVisible());
        EXPECT_EQ(IsEditState(t.State()), editando);
        EXPECT_EQ(t.ChangeCount(), mudancas);

        dialogos->QueueAnswer(1); // "Sim": dropped and closed
        tela->close();
        EXPECT_EQ(Perguntas(), 2u);
        EXPECT_FALSE(tela->isVisible());
        EXPECT_EQ(t.State(), dsBrowse);
        EXPECT_EQ(t.ChangeCount(), 0);
        EXPECT_EQ(t.RecordCount(), 2);
        t.First();
        EXPECT_EQ(t.FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("ANA"));
    }
}

TEST_F(TelaFechamento, TheCloseHandlerStillDecidesAfterYes)
{
    tela->Clientes->Edit();
    tela->manter = true;
    dialogos->QueueAnswer(1);
    tela->close();
    EXPECT_EQ(Perguntas(), 1u);
    EXPECT_EQ(tela->fechamentos, 1);
    EXPECT_TRUE(tela->isVisible());
    EXPECT_EQ(tela->Clientes->State(), dsEdit); // kept open: the edit is kept too

    tela->manter = false;
    tela->Clientes->Cancel();
    tela->close();
    EXPECT_EQ(Perguntas(), 1u);
    EXPECT_FALSE(tela->isVisible());
}

TEST_F(TelaFechamento, ClosesFromCodeAndAScreensOwnEscapeStillClose)
{
    tela->TimerTimer(nullptr);
    EXPECT_FALSE(tela->isVisible());
    EXPECT_EQ(tela->fechamentos, 1);

    tela->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tela.get()));
    QTest::keyClick(tela.get(), Qt::Key_Escape);
    EXPECT_TRUE(tela->isVisible());
    tela->escapeFecha = true;
    QTest::keyClick(tela.get(), Qt::Key_Escape);
    EXPECT_FALSE(tela->isVisible());
    EXPECT_TRUE(dialogos->Messages().empty());
}

TEST_F(TelaFechamento, AModalScreenLeavesItsLoopOnlyWhenTheCloseIsGranted)
{
    tela->hide();
    tela->Clientes->Edit();
    int passo = 0;
    // Escape, then a close answered "Não", then one answered "Sim", from inside the loop.
    std::function<void()> proximo = [&] {
        ++passo;
        if (passo == 1) {
            QTest::keyClick(tela.get(), Qt::Key_Escape);
        } else if (passo == 2) {
            dialogos->QueueAnswer(2);
            tela->close();
        } else {
            dialogos->QueueAnswer(1);
            tela->close();
            return;
        }
        QMetaObject::invokeMethod(tela.get(), proximo, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(tela.get(), proximo, Qt::QueuedConnection);
    const int resultado = tela->ShowModal();
    EXPECT_EQ(passo, 3);
    EXPECT_EQ(resultado, QDialog::Rejected);
    EXPECT_EQ(Perguntas(), 2u);
    EXPECT_EQ(tela->Clientes->State(), dsBrowse);
}

// The stop request arrives while a screen script runs (one that lets events through): the
// script is stopped first, then the edit is dropped unasked, the screen closed and the event
// loop left with 0.
TEST_F(TelaFechamento, ASignalDuringAScriptStopsItThenEndsTheProgram)
{
    InstalaFimLimpo(*static_cast<QApplication*>(QCoreApplication::instance()));
    zeq::script::TScriptEngine& motor = tela->Scripter();
    motor.SetSource(QStringLiteral("procedure Espera;\n"
                                   "begin\n"
                                   "  while True do Application.ProcessMessages;\n"
                                   "end;\n"
                                   "begin\n"
                                   "end.\n"));
    ASSERT_TRUE(motor.Compile().ok);
    tela->Clientes->Edit();
    bool rodou = true;
    bool rodando = false;
    QTimer::singleShot(0, tela.get(), [&] { rodou = tela->ExecutaRotina(QStringLiteral("Espera")); });
    QTimer::singleShot(0, tela.get(), [&] {
        rodando = motor.IsRunning();
        ::raise(SIGTERM);
    });
    // A deadline so a fault fails the test instead of hanging it.
    QTimer prazo;
    prazo.setSingleShot(true);
    QObject::connect(&prazo, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    prazo.start(100000);
    const int fim = QApplication::exec();
    EXPECT_EQ(fim, 0);
    EXPECT_TRUE(rodando);
    EXPECT_FALSE(rodou);
    EXPECT_FALSE(motor.IsRunning());
    EXPECT_FALSE(tela->isVisible());
    EXPECT_EQ(tela->Clientes->State(), dsBrowse);
    EXPECT_EQ(Perguntas(), 0u);
}

// Real message boxes, each one's text kept as it opens.
class TCaixasContadas : public TQtDialogService
{
public:
    TMessageResult ShowMessage(const TMessageRequest& request) override
    {
        abertas << request.text;
        return TQtDialogService::ShowMessage(request);
    }
    QStringList abertas;
};

// The stop request arrives while a screen script waits on its message box: the box is
// answered as Escape would, nothing after it in the script runs, the edit is dropped unasked
// and the event loop left with 0.
TEST_F(TelaFechamento, ASignalWithAScriptsMessageOpenAnswersItAndStopsTheScript)
{
    InstalaFimLimpo(*static_cast<QApplication*>(QCoreApplication::instance()));
    auto caixas = std::make_shared<TCaixasContadas>();
    TScopedDialogService reais(caixas);
    zeq::script::TScriptEngine& motor = tela->Scripter();
    motor.SetSource(QStringLiteral("procedure Grava;\n"
                                   "begin\n"
                                   "  if MsgConfirmacao('Gravar?') then\n"
                                   "    TelaMemoria.Caption := 'sim';\n"
                                   "  TelaMemoria.Caption := 'depois';\n"
                                   "  ShowMessage('segunda');\n"
                                   "end;\n"
                                   "begin\n"
                                   "end.\n"));
    ASSERT_TRUE(motor.Compile().ok);
    tela->setWindowTitle(QStringLiteral("antes"));
    tela->Clientes->Edit();
    bool rodou = true;
    QTimer::singleShot(0, tela.get(), [&] { rodou = tela->ExecutaRotina(QStringLiteral("Grava")); });
    QTimer olha;
    QObject::connect(&olha, &QTimer::timeout, [&] {
        if (auto* caixa = QApplication::activeModalWidget(); caixa && caixa->isVisible()) {
            olha.stop();
            ::raise(SIGTERM);
        }
    });
    olha.start(10);
    QTimer prazo;
    prazo.setSingleShot(true);
    QObject::connect(&prazo, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    prazo.start(100000);
    const int fim = QApplication::exec();
    EXPECT_EQ(fim, 0);
    EXPECT_EQ(caixas->abertas, QStringList{QStringLiteral("Gravar?")});
    EXPECT_EQ(tela->windowTitle(), QStringLiteral("antes"));
    EXPECT_FALSE(rodou);
    EXPECT_FALSE(motor.IsRunning());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(tela->isVisible());
    EXPECT_EQ(tela->Clientes->State(), dsBrowse);
    EXPECT_EQ(Perguntas(), 0u);
    EXPECT_TRUE(dialogos->Messages().empty());
}

} // namespace

#include "TelaFechamentoGuiTest.moc"

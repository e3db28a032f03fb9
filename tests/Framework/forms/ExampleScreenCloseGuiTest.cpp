// The example screen keeps a record being edited: Escape in a field and in the grid undoes
// the typing and then the row's edit, never the screen; closing with an unsaved record
// asks (both answers); the program's end drops the edit unasked and closes the database;
// the example program stopped by a signal exits cleanly.
#include "examples/screen/TelaExemplo.h"

#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/data/TB.h"
#include "Framework/forms/Aplicacao.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/grid/GridView.h"
#include "tests/Framework/forms/ExampleScreenFixture.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWindow>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace testsupport;
using zeq::example::TTelaExemplo;

namespace {

const QString kPergunta = QString::fromUtf8("Existem alterações não gravadas. Deseja fechar a tela e descartá-las?");

class TelaExemploFechamento : public TTelaExemploSuite<TelaExemploFechamento>
{
protected:
    void SetUp() override
    {
        TTelaExemploSuite::SetUp();
        tela->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(tela.get()));
        ASSERT_TRUE(tela->TBClientes->Locate(QStringLiteral("CODIGO"), Variant(1)));
        original = Nome();
    }

    QLineEdit* EditorNome() const { return qobject_cast<QLineEdit*>(tela->CampoNome->prop_Controle()); }

    // The user types into the name field: the record goes into edit, the text stays pending.
    QLineEdit* DigitaNoNome(const QString& texto)
    {
        QLineEdit* e = EditorNome();
        if (!e)
            return nullptr;
        e->setFocus(Qt::TabFocusReason);
        if (!QTest::qWaitFor([&] { return e->hasFocus(); }))
            return nullptr;
        e->end(false);
        QTest::keyClicks(e, texto);
        return e;
    }

    std::vector<TMessageRequest> Perguntas() const
    {
        std::vector<TMessageRequest> r;
        for (const TMessageRequest& m : dialogos->Messages())
            if (m.kind == TMessageKind::Confirmation)
                r.push_back(m);
        return r;
    }

    QString NomeGravado()
    {
        return Escalar(QStringLiteral("select NOME from TCLIENTE where COD_EMPRESA = 1 and CODIGO = 1")).AsString();
    }

    QString original;
};

TEST_F(TelaExemploFechamento, EscapeInAFieldUndoesTheTypingAndNeverClosesTheScreen)
{
    QLineEdit* e = DigitaNoNome(QStringLiteral(" XYZ"));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->text(), original + QStringLiteral(" XYZ"));
    ASSERT_EQ(tela->TBClientes->State(), dsEdit);

    QTest::keyClick(e, Qt::Key_Escape);
    EXPECT_EQ(e->text(), original);
    EXPECT_EQ(Nome(), original);
    EXPECT_TRUE(e->hasFocus());
    EXPECT_TRUE(tela->isVisible());

    // Nothing typed any more: the key reaches the screen, which stays.
    QTest::keyClick(e, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tela->isVisible());
    EXPECT_TRUE(dialogos->Messages().empty());

    // The value shown again is selected: typing replaces it, as a new entry.
    QTest::keyClicks(e, QStringLiteral("ANA"));
    EXPECT_EQ(e->text(), QStringLiteral("ANA"));
    EXPECT_EQ(Nome(), original);
    tela->TBClientes->Cancel();
}

TEST_F(TelaExemploFechamento, EscapeInTheGridClosesTheCellEditorThenCancelsTheRow)
{
    TGridView* v = tela->GradeClientes->Views(0);
    TGridColumn* nome = v->ColumnByFieldName(QStringLiteral("NOME"));
    ASSERT_NE(nome, nullptr);
    const int linha = tela->TBClientes->RecNo() - 1;
    v->TreeView()->setFocus(Qt::OtherFocusReason);
    v->TreeView()->setCurrentIndex(v->Model()->IndexOfDataRow(linha, nome->Index()));
    ASSERT_TRUE(v->ShowEditor());
    auto* e = qobject_cast<QLineEdit*>(v->ActiveEditor());
    ASSERT_NE(e, nullptr);
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("NOVO NOME"));
    QTest::keyClick(e, Qt::Key_Tab); // the cell is written, the next cell's editor opens
    ASSERT_EQ(tela->TBClientes->State(), dsEdit);
    ASSERT_EQ(Nome(), QStringLiteral("NOVO NOME"));

    QWidget* seguinte = v->ActiveEditor();
    ASSERT_NE(seguinte, nullptr);
    QTest::keyClick(seguinte, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->ActiveEditor() == nullptr; }));
    EXPECT_EQ(tela->TBClientes->State(), dsEdit); // the first Escape only left the cell
    EXPECT_TRUE(tela->isVisible());

    QTest::keyClick(v->TreeView(), Qt::Key_Escape);
    EXPECT_EQ(tela->TBClientes->State(), dsBrowse);
    EXPECT_EQ(Nome(), original);
    EXPECT_TRUE(tela->isVisible());

    // A third Escape, with nothing left to undo, leaves the screen open too.
    QTest::keyClick(v->TreeView(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tela->isVisible());
    EXPECT_TRUE(dialogos->Messages().empty());
    EXPECT_EQ(NomeGravado(), original);
}

struct TRodaFechar
{
    const char* nome;
    std::function<void(TTelaExemplo&)> fecha;
};

const TRodaFechar rodas[] = {
    {"close", [](TTelaExemplo& t) { t.close(); }},
    // The window's X and Alt+F4: the window system asks the window to close.
    {"janela", [](TTelaExemplo& t) { t.windowHandle()->close(); }},
    // What the dialog's own Escape and Cancel buttons call.
    {"reject", [](TTelaExemplo& t) { t.reject(); }},
};

TEST_F(TelaExemploFechamento, ClosingWithAnUnsavedRecordAsksAndNoKeepsScreenAndEdit)
{
    for (const TRodaFechar& roda : rodas) {
        SCOPED_TRACE(roda.nome);
        dialogos->Clear();
        QLineEdit* e = DigitaNoNome(QStringLiteral("Z"));
        ASSERT_NE(e, nullptr);
        dialogos->QueueAnswer(2); // "Não"
        roda.fecha(*tela);
        QCoreApplication::processEvents();
        const auto perguntas = Perguntas();
        ASSERT_EQ(perguntas.size(), 1u);
        EXPECT_EQ(perguntas[0].text, kPergunta);
        EXPECT_EQ(perguntas[0].buttons[0].caption, QStringLiteral("Sim"));
        EXPECT_EQ(perguntas[0].buttons[1].caption, QString::fromUtf8("Não"));
        EXPECT_EQ(perguntas[0].defaultButton, 2); // Enter keeps the work
        EXPECT_TRUE(tela->isVisible());
        EXPECT_EQ(tela->TBClientes->State(), dsEdit);
        EXPECT_TRUE(e->text().endsWith(u'Z')) << e->text().toStdString();
    }
    tela->TBClientes->Cancel();
}

TEST_F(TelaExemploFechamento, ClosingWithAnUnsavedRecordAndYesDropsTheEdit)
{
    for (const TRodaFechar& roda : rodas) {
        SCOPED_TRACE(roda.nome);
        dialogos->Clear();
        tela->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tela.get()));
        tela->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(tela.get()));
        ASSERT_NE(DigitaNoNome(QStringLiteral("Z")), nullptr);
        dialogos->QueueAnswer(1); // "Sim"
        roda.fecha(*tela);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tela->isVisible(); }));
        EXPECT_EQ(Perguntas().size(), 1u);
        EXPECT_EQ(tela->TBClientes->State(), dsBrowse);
        EXPECT_EQ(Nome(), original);
        EXPECT_EQ(NomeGravado(), original);
    }
}

TEST_F(TelaExemploFechamento, ClosingWithNothingUnsavedAsksNothing)
{
    // A record put into edit and cancelled again leaves nothing to ask about.
    tela->TBClientes->Edit();
    tela->TBClientes->Cancel();
    tela->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tela->isVisible(); }));
    EXPECT_TRUE(dialogos->Messages().empty());
}

TEST_F(TelaExemploFechamento, TheProgramsEndDropsTheEditUnaskedAndClosesTheDatabase)
{
    ASSERT_NE(DigitaNoNome(QStringLiteral("Z")), nullptr);
    ASSERT_EQ(tela->TBClientes->State(), dsEdit);
    FimLimpo();
    EXPECT_TRUE(dialogos->Messages().empty());
    EXPECT_FALSE(tela->isVisible());
    EXPECT_EQ(tela->TBClientes->State(), dsBrowse);
    EXPECT_FALSE(con.Connected());

    TFabricaFixa f;
    TQORConnection outra;
    Conecta(outra, f);
    EXPECT_EQ(outra.SqlConnection().Query(QStringLiteral("select NOME from TCLIENTE where COD_EMPRESA = 1 and CODIGO = 1"))
                  .Rows.at(0).at(0).AsString(),
              original);
}

// The example program as a user runs it, kept open offscreen, then stopped by a signal.
class ProgramaExemplo : public ::testing::TestWithParam<int>
{
};

TEST_P(ProgramaExemplo, StoppedByASignalItClosesTheDatabaseAndExitsWithZero)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    QProcess p;
    p.setWorkingDirectory(pasta.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), pasta.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZEQ_BINARY_DIR "/examples/screen/zeq_tela_exemplo"),
            {pasta.filePath(QStringLiteral("tela.png")), QStringLiteral("--aberta")});
    ASSERT_TRUE(p.waitForStarted());
    QString saida;
    auto le = [&] {
        saida += QString::fromLocal8Bit(p.readAll());
        return saida;
    };
    const bool aberta = QTest::qWaitFor(
        [&] { return le().contains(QStringLiteral("Tela aberta")) || p.state() == QProcess::NotRunning; }, 180000);
    ASSERT_TRUE(aberta && p.state() == QProcess::Running) << le().toStdString();

    QString banco;
    for (const QString& linha : saida.split(u'\n'))
        if (linha.startsWith(QStringLiteral("Banco de exemplo: ")))
            banco = linha.mid(18).trimmed();
    ASSERT_FALSE(banco.isEmpty()) << saida.toStdString();
    ASSERT_TRUE(QFileInfo::exists(banco));

    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), GetParam()), 0);
    ASSERT_TRUE(p.waitForFinished(120000)) << le().toStdString();
    le();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << saida.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("Banco de exemplo fechado"))) << saida.toStdString();
    // The database went with its temporary folder: the program ran its own end.
    EXPECT_FALSE(QFileInfo::exists(banco));
}

INSTANTIATE_TEST_SUITE_P(Sinais, ProgramaExemplo, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

} // namespace

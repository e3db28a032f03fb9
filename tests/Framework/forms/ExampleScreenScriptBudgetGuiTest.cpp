// The example screen with scripts that never end: the screen's time limit stops them as a
// script error, the wait window's "Cancelar" stops them sooner, the time a script waits for
// its user does not count, a silent abort shows nothing, and the screen answers afterwards.
#include "examples/screen/TelaExemplo.h"

#include "Framework/data/TB.h"
#include "Framework/forms/Tela.h"
#include "platform/dataset/DbTypes.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/forms/ExampleScreenFixture.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace testsupport;
using zeq::example::TTelaExemplo;

namespace {

// The first click runs away; the ones after it end at once.
const char* const kCliqueQueNaoAcaba = R"(
var Cliques: Integer;
procedure Clique(Sender: TObject);
begin
  Cliques := Cliques + 1;
  LblSituacao.Caption := 'clique ' + IntToStr(Cliques);
  if Cliques = 1 then
    while True do ;
end;
begin
  BtnGravar.OnClick := 'Clique';
end.
)";

const TScriptTela kScripts[] = {
    {"LacoAbertura", R"(
procedure Clique(Sender: TObject);
begin
  LblSituacao.Caption := 'clicado';
end;
begin
  BtnGravar.OnClick := 'Clique';
  LblSituacao.Caption := 'abrindo';
  while True do ;
end.
)"},
    {"LacoBotao", kCliqueQueNaoAcaba},
    {"EsperaUsuario", R"(
procedure Clique(Sender: TObject);
var i: Integer;
begin
  if MsgConfirmacao('Gravar o cliente?') then begin
    for i := 1 to 20000 do ; // the limit is looked at on the way
    LblSituacao.Caption := 'confirmado';
  end;
end;
begin
  BtnGravar.OnClick := 'Clique';
end.
)"},
    {"AbortaAbertura", R"(
begin
  LblSituacao.Caption := 'antes';
  Abort;
  LblSituacao.Caption := 'depois';
end.
)"},
    {"AbortaBotao", R"(
procedure Grava;
begin
  LblSituacao.Caption := 'antes';
  Abort;
  LblSituacao.Caption := 'depois';
end;
procedure Clique(Sender: TObject);
begin
  Grava;
end;
begin
  BtnGravar.OnClick := 'Clique';
end.
)"},
    // Works until the test says it is done: a stored batch script, run when the screen opens.
    {"Lote", R"(
var Feitos: Integer;
begin
  LblSituacao.Caption := 'trabalhando';
  while LblSituacao.Caption <> 'basta' do
    Feitos := Feitos + 1;
  LblSituacao.Caption := 'feito: ' + IntToStr(Feitos);
end.
)"},
    {"AbortaAntesDeGravar", R"(
procedure Antes(DataSet: TDataSet);
begin
  Abort;
end;
begin
  TBClientes.BeforePost := 'Antes';
end.
)"},
};

class TelaExemploTempoScript : public TTelaExemploScriptsSuite<TelaExemploTempoScript>
{
protected:
    static void SetUpTestSuite()
    {
        PreparaBanco([](TSqlConnection& c) {
            zeq::example::PreparaBancoExemplo(c);
            GuardaScripts(c, kScripts);
        });
    }


    static QWidget* JanelaDeEspera()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"EsperaCancelavel" && w->isVisible())
                return w;
        return nullptr;
    }

    // Runs acao on the wait window once it shows, from the events the running script lets run.
    template <class F>
    static std::unique_ptr<QTimer> QuandoEsperaAparecer(F acao)
    {
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(20);
        QTimer* t = timer.get();
        QObject::connect(t, &QTimer::timeout, t, [t, acao] {
            if (QWidget* w = JanelaDeEspera()) {
                t->stop();
                acao(*w);
            }
        });
        timer->start();
        return timer;
    }
};

TEST_F(TelaExemploTempoScript, AStoredScriptThatNeverEndsIsStoppedAndTheScreenOpens)
{
    TTelaExemplo& t = Abre("LacoAbertura", 300);
    const auto erros = Erros();
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_TRUE(erros[0].startsWith(u"Erro no script da tela LacoAbertura, em ")) << erros[0].toStdString();
    EXPECT_TRUE(erros[0].contains(u"(9:")) << erros[0].toStdString(); // the loop's line
    EXPECT_TRUE(erros[0].endsWith(u": O script excedeu o tempo limite de 0,3 segundo")) << erros[0].toStdString();
    EXPECT_EQ(t.LblSituacao->text(), "abrindo");
    EXPECT_EQ(JanelaDeEspera(), nullptr);
    // what the script did before the loop stays: its handler answers the button
    QTest::mouseClick(t.BtnGravar, Qt::LeftButton);
    EXPECT_EQ(t.LblSituacao->text(), "clicado");
    EXPECT_EQ(Erros().size(), 1u);
}

TEST_F(TelaExemploTempoScript, AHandlerThatNeverEndsIsStoppedAndTheNextClickRuns)
{
    TTelaExemplo& t = Abre("LacoBotao", 300);
    ASSERT_TRUE(Erros().empty());
    QTest::mouseClick(t.BtnGravar, Qt::LeftButton);
    // the handler's place: the screen, the routine and the line of its loop
    const auto erros = Erros();
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_EQ(erros[0], QString::fromUtf8("Erro no script da tela LacoBotao, em Clique (7:3): "
                                          "O script excedeu o tempo limite de 0,3 segundo"));
    EXPECT_EQ(t.LblSituacao->text(), "clique 1");
    QTest::mouseClick(t.BtnGravar, Qt::LeftButton);
    EXPECT_EQ(t.LblSituacao->text(), "clique 2");
    EXPECT_EQ(Erros().size(), 1u);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// With no limit (the default) the wait window shows after a second: modal to the
// application, it takes the input, and "Cancelar" ends the script there.
TEST_F(TelaExemploTempoScript, CancelarOnTheWaitWindowStopsTheScript)
{
    TTelaExemplo& t = Abre("LacoBotao", -1);
    EXPECT_EQ(t.TempoLimiteScript(), 0);
    bool modal = false, tituloDoPrograma = false;
    QString mensagem, depoisDeOutroClique;
    QPixmap foto;
    auto timer = QuandoEsperaAparecer([&](QWidget& w) {
        modal = QApplication::activeModalWidget() == &w;
        // the screen takes no click meanwhile (a click as the window system gives it): no
        // second run of the handler inside the first
        QTest::mouseClick(t.windowHandle(), Qt::LeftButton, {}, t.BtnGravar->mapTo(&t, t.BtnGravar->rect().center()));
        depoisDeOutroClique = t.LblSituacao->text();
        tituloDoPrograma = w.windowTitle() == QGuiApplication::applicationDisplayName();
        mensagem = w.findChild<QLabel*>(QStringLiteral("msg"))->text();
        auto* cancelar = w.findChild<QPushButton*>(QStringLiteral("BtnCancelar"));
        ASSERT_NE(cancelar, nullptr);
        EXPECT_EQ(cancelar->text(), "Cancelar");
        foto = w.grab();
        QTest::mouseClick(cancelar, Qt::LeftButton);
    });
    QTest::mouseClick(t.BtnGravar, Qt::LeftButton);
    EXPECT_FALSE(timer->isActive()); // the window showed
    EXPECT_TRUE(modal);
    EXPECT_EQ(depoisDeOutroClique, "clique 1");
    EXPECT_TRUE(tituloDoPrograma);
    EXPECT_TRUE(mensagem.contains(u"Cancelar")) << mensagem.toStdString();
    // the window was painted: more than one colour in it
    const QImage img = foto.toImage();
    ASSERT_FALSE(img.isNull());
    bool variado = false;
    for (int y = 0; y < img.height() && !variado; y += 2)
        for (int x = 0; x < img.width() && !variado; x += 2)
            variado = img.pixel(x, y) != img.pixel(0, 0);
    EXPECT_TRUE(variado);

    EXPECT_EQ(Erros(), std::vector<QString>{QString::fromUtf8(
                           "Erro no script da tela LacoBotao, em Clique (7:3): Script interrompido pelo usuário")});
    EXPECT_EQ(JanelaDeEspera(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QTest::mouseClick(t.BtnGravar, Qt::LeftButton);
    EXPECT_EQ(t.LblSituacao->text(), "clique 2");
}

// The program's stop request ends a running script without a message.
TEST_F(TelaExemploTempoScript, CancelaScriptsStopsTheRunningScriptQuietly)
{
    TTelaExemplo& t = Abre("LacoBotao", -1);
    auto timer = QuandoEsperaAparecer([](QWidget&) { TTTela::CancelaScripts(); });
    QTest::mouseClick(t.BtnGravar, Qt::LeftButton);
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(Erros().empty()) << Erros().front().toStdString();
    EXPECT_EQ(JanelaDeEspera(), nullptr);
    QTest::mouseClick(t.BtnGravar, Qt::LeftButton);
    EXPECT_EQ(t.LblSituacao->text(), "clique 2");
}

// A screen bounds its scripts only when it says so: a long stored script runs to its end,
// with the wait window (and its "Cancelar") on the way. The script works until the test
// says it is done, long after the wait window showed: no bound is looked at.
TEST_F(TelaExemploTempoScript, WithoutABoundALongScriptRunsToItsEnd)
{
    int voltas = 0;
    std::unique_ptr<QTimer> basta;
    auto timer = QuandoEsperaAparecer([&](QWidget&) {
        // the script goes on through many more looks of the watch, then is told it is done
        basta = std::make_unique<QTimer>();
        basta->setInterval(20);
        QObject::connect(basta.get(), &QTimer::timeout, basta.get(), [&] {
            if (++voltas == 50 && outra)
                outra->LblSituacao->setText(QStringLiteral("basta"));
        });
        basta->start();
    });
    TTelaExemplo& t = Abre("Lote", -1);
    EXPECT_EQ(t.TempoLimiteScript(), 0);
    EXPECT_FALSE(timer->isActive()); // the wait window showed
    EXPECT_GE(voltas, 50);
    EXPECT_TRUE(t.LblSituacao->text().startsWith(u"feito: ")) << t.LblSituacao->text().toStdString();
    EXPECT_TRUE(Erros().empty()) << Erros().front().toStdString();
    EXPECT_EQ(JanelaDeEspera(), nullptr);
}

TEST_F(TelaExemploTempoScript, TimeWaitingForTheUserIsNotRunningTime)
{
    TTelaExemplo& t = Abre("EsperaUsuario", 300);
    // the user reads the question for four times the limit before answering it
    dialogos->SetAnswerer([](const TMessageRequest&) {
        QEventLoop leitura;
        QTimer::singleShot(1200, &leitura, &QEventLoop::quit);
        leitura.exec();
        TMessageResult r;
        r.button = 1;
        return r;
    });
    QTest::mouseClick(t.BtnGravar, Qt::LeftButton);
    EXPECT_TRUE(Erros().empty()) << Erros().front().toStdString();
    EXPECT_EQ(t.LblSituacao->text(), "confirmado");
}

// A silent abort ends the script where it is and shows nothing, wherever the script runs.
TEST_F(TelaExemploTempoScript, ASilentAbortShowsNothing)
{
    {
        SCOPED_TRACE("stored script");
        TTelaExemplo& t = Abre("AbortaAbertura", -1);
        EXPECT_EQ(t.LblSituacao->text(), "antes");
    }
    {
        SCOPED_TRACE("button handler");
        TTelaExemplo& t = Abre("AbortaBotao", -1);
        QTest::mouseClick(t.BtnGravar, Qt::LeftButton);
        EXPECT_EQ(t.LblSituacao->text(), "antes");
    }
    {
        SCOPED_TRACE("routine");
        TTelaExemplo& t = Abre("AbortaBotao", -1);
        t.LblSituacao->clear();
        EXPECT_FALSE(t.ExecutaRotina(QStringLiteral("Grava")));
        EXPECT_EQ(t.LblSituacao->text(), "antes");
    }
    EXPECT_TRUE(dialogos->Messages().empty()) << dialogos->Messages().front().text.toStdString();
    for (const TDialogEvent& e : dialogos->Events())
        EXPECT_NE(e.kind, TDialogEvent::SystemMessage) << e.text.toStdString();
}

// A script's abort in an event the framework raised reaches the framework as its own silent
// abort: the save that raised it fails with EAbort, and nothing is shown.
TEST_F(TelaExemploTempoScript, AScriptsAbortInAnEventIsTheSilentAbort)
{
    TTelaExemplo& t = Abre("AbortaAntesDeGravar", -1);
    TTB& tb = *t.TBClientes;
    ASSERT_TRUE(tb.Locate(QStringLiteral("CODIGO"), Variant(1)));
    tb.Edit();
    tb.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("NOVO NOME"));
    EXPECT_THROW(tb.Post(), EAbort);
    EXPECT_EQ(tb.State(), dsEdit);
    tb.Cancel();
    EXPECT_TRUE(dialogos->Messages().empty()) << dialogos->Messages().front().text.toStdString();
}

} // namespace

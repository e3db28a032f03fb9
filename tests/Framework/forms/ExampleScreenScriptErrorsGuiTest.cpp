// The example screen with scripts that fail at run time in a handler: the message names the
// screen, the routine and the line, in Portuguese, whether the handler is the button's or
// the table's BeforePost (raised by the button's script or by the framework's own save).
#include "examples/screen/TelaExemplo.h"

#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/dataset/DbTypes.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/forms/ExampleScreenFixture.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace testsupport;
using zeq::example::TTelaExemplo;

namespace {

const TScriptTela kScripts[] = {
    {"ErroNoBotao", R"(
var Gravacoes: Integer;
procedure GravarClick(Sender: TObject);
begin
  LblSituacao.Caption := 'gravando';
  Gravacoes := 10 div 0;
  LblSituacao.Caption := 'gravado';
end;
begin
  BtnGravar.OnClick := 'GravarClick';
end.
)"},
    {"ErroAntesDeGravar", R"(
var Zero: Integer;
procedure AntesDeGravar(DataSet: TDataSet);
begin
  DataSet.FieldByName('LIMITE').AsInteger := 10 div Zero;
end;
procedure GravarClick(Sender: TObject);
begin
  TBClientes.Post;
  LblSituacao.Caption := 'gravado';
end;
begin
  TBClientes.BeforePost := 'AntesDeGravar';
  BtnGravar.OnClick := 'GravarClick';
end.
)"},
};

class TelaExemploErroScript : public TTelaExemploScriptsSuite<TelaExemploErroScript>
{
protected:
    static void SetUpTestSuite()
    {
        PreparaBanco([](TSqlConnection& c) {
            zeq::example::PreparaBancoExemplo(c);
            GuardaScripts(c, kScripts);
        });
    }

};

struct TCasoErro
{
    const char* nome;
    const char* form;
    std::function<void(TTelaExemplo&)> dispara;
    const char* mensagem;
};

// The framework's own save (the grid's or the navigator's) raises BeforePost with no script
// running; the button's script raises it inside its own run.
const TCasoErro kCasos[] = {
    {"button handler", "ErroNoBotao", [](TTelaExemplo& t) { QTest::mouseClick(t.BtnGravar, Qt::LeftButton); },
     "Erro no script da tela ErroNoBotao, em GravarClick (6:3): Divisão por zero"},
    {"BeforePost from the button's script", "ErroAntesDeGravar",
     [](TTelaExemplo& t) { QTest::mouseClick(t.BtnGravar, Qt::LeftButton); },
     "Erro no script da tela ErroAntesDeGravar, em AntesDeGravar (5:3): Divisão por zero"},
    {"BeforePost from the framework", "ErroAntesDeGravar",
     [](TTelaExemplo& t) {
         try {
             t.TBClientes->Post();
         } catch (const Exception& e) {
             MsgErro(e.Message(), QStringLiteral("Erro"));
         }
     },
     "Erro no script da tela ErroAntesDeGravar, em AntesDeGravar (5:3): Divisão por zero"},
};

TEST_F(TelaExemploErroScript, ARunTimeErrorInAHandlerNamesScreenRoutineAndLine)
{
    for (const TCasoErro& c : kCasos) {
        SCOPED_TRACE(c.nome);
        TTelaExemplo& t = Abre(c.form);
        ASSERT_TRUE(Erros().empty()) << Erros().front().toStdString();
        TTB& tb = *t.TBClientes;
        ASSERT_TRUE(tb.Locate(QStringLiteral("CODIGO"), Variant(1)));
        tb.Edit();
        tb.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("NOVO NOME"));
        c.dispara(t);
        EXPECT_EQ(Erros(), std::vector<QString>{QString::fromUtf8(c.mensagem)});
        EXPECT_NE(t.LblSituacao->text(), "gravado"); // the handler stopped at the error
        EXPECT_TRUE(t.isVisible());
        if (IsEditState(tb.State()))
            tb.Cancel();
        dialogos->Clear();
    }
}

} // namespace

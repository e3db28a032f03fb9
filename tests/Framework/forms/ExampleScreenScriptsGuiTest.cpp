// Screen scripts as they are written for the example screen, stored in its script table
// and run when the screen opens: searching its customer table, and reaching its controls
// by name through the reflection routines.
#include "examples/screen/TelaExemplo.h"

#include "Framework/data/TB.h"
#include "Framework/forms/Tela.h"
#include "platform/dataset/DbTypes.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/forms/ExampleScreenFixture.h"

#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "platform/script/Engine.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace testsupport;
using zeq::example::TTelaExemplo;

namespace {

struct TScriptTela
{
    const char* form;
    const char* script;
};

// Each script leaves what it found in the label, the answers joined by '|'.
const TScriptTela kScripts[] = {
    {"Localiza", R"(
var s: string;
procedure Achou(Ok: Boolean);
begin
  if Ok then s := s + TBClientes.FieldByName('NOME').AsString else s := s + 'nao';
  s := s + '|';
end;
begin
  s := '';
  Achou(TBClientes.Locate('COD_EMPRESA;CODIGO', VarArrayOf([1, 2]), [loCaseInsensitive]));
  Achou(TBClientes.Locate('COD_EMPRESA;CODIGO', VarArrayOf([1, 99]), []));
  Achou(TBClientes.Locate('CODIGO', 1, []));
  Achou(TBClientes.Locate('NOME', 'maria', [loCaseInsensitive, loPartialKey]));
  Achou(TBClientes.Locate('NOME', 'maria', [loPartialKey]));
  Achou(TBClientes.Locate('NOME', 'MARIA', [loCaseInsensitive]));
  Achou(TBClientes.Locate('NOME', 'MARIA SILVA'));
  Achou(TBClientes.Locate('NOME;CODIGO', VarArrayOf(['joão', 1]), [loCaseInsensitive, loPartialKey]));
  LblSituacao.Caption := s;
end.
)"},
    {"Consulta", R"(
var s: string;
    v: Variant;
begin
  TBClientes.Locate('CODIGO', 2, []);
  s := VarToStr(TBClientes.Lookup('COD_EMPRESA;CODIGO', VarArrayOf([1, 1]), 'NOME'));
  v := TBClientes.Lookup('COD_EMPRESA;CODIGO', VarArrayOf([1, 99]), 'NOME');
  if VarIsNull(v) then s := s + '|nulo' else s := s + '|' + VarToStr(v);
  s := s + '|' + VarToStr(TBClientes.Lookup('CODIGO', 2, 'NOME'));
  // a lookup leaves the current record where it was
  s := s + '|' + TBClientes.FieldByName('NOME').AsString;
  LblSituacao.Caption := s;
end.
)"},
    // The reflection routines on the screen's own controls; each answer joined to Resultado.
    {"Reflexao", R"(
var Resultado: string;
function Sim(b: Boolean): string;
begin
  if b then Result := 'sim' else Result := 'nao';
end;
procedure Poe(const t: string);
begin
  Resultado := Resultado + t + '|';
end;
procedure Clicou(Sender: TObject);
begin
  Poe('clicou');
end;
begin
  Resultado := '';
  BtnGravar.OnClick := 'Clicou';
  Poe(Sim(SetarPropriedade(Reflexao, 'LblSituacao', 'Caption', 'por nome')));
  Poe(Sim(SetarPropriedade(Reflexao, 'LblSituacao', 'Hint', 'situação')));
  Poe(Sim(SetarPropriedade(Reflexao, 'LblSituacao', 'Font.Size', '15')));
  Poe(Sim(SetarPropriedade(Reflexao, 'LblSituacao', 'Tag', '7')));
  Poe(Sim(SetarPropriedade(Reflexao, 'LblSituacao', 'Tag', 'sete')));
  Poe(Sim(SetarPropriedade(Reflexao, 'LblSituacao', 'Nada', '1')));
  Poe(ValorPropriedade(Reflexao, 'LblSituacao', 'Name'));
  Poe(ValorPropriedade(Reflexao, 'lblsituacao', 'caption'));
  Poe(ValorPropriedade(Reflexao, 'LblSituacao', 'Hint'));
  Poe(ValorPropriedade(Reflexao, 'LblSituacao', 'Font.Size'));
  Poe(ValorPropriedade(Reflexao, 'LblSituacao', 'Tag'));
  Poe(ValorPropriedade(Reflexao, 'LblSituacao', 'Visible'));
  Poe(LblSituacao.Caption + ',' + LblSituacao.Hint + ',' + IntToStr(LblSituacao.Font.Size) + ',' + IntToStr(LblSituacao.Tag));
  ExecutarMetodo(Reflexao, 'Click', 'BtnGravar', '');
  Poe(VarToStr(ExecutarMetodo(Reflexao, 'Caption', 'BtnGravar', '')));
  Poe(Sim(SetarPropriedade(Reflexao, 'BtnGravar', 'Enabled', 'False')));
  Poe(ValorPropriedade(Reflexao, 'BtnGravar', 'Enabled'));
  Poe(ValorPropriedade(Reflexao, 'CampoNome', 'DataField'));
  Poe(Sim(SetarPropriedade(Reflexao, 'CampoNome', 'Hint', 'o nome')));
  ExecutarMetodo(Reflexao, 'Hide', 'CampoCidade', '');
  Poe(ValorPropriedade(Reflexao, 'CampoCidade', 'Visible'));
  Poe(ValorPropriedade(Reflexao, 'GradeClientes', 'Name'));
  Poe(Sim(SetarPropriedade(Reflexao, 'GradeClientes', 'Hint', 'os clientes')));
  ExecutarMetodo(Reflexao, 'SetFocus', 'GradeClientes', '');
  try
    ExecutarMetodo(Reflexao, 'NaoExiste', 'GradeClientes', '');
  except
    on E: Exception do Poe(E.Message);
  end;
end.
)"},
};

class TelaExemploScripts : public TTelaExemploSuite<TelaExemploScripts>
{
protected:
    static void SetUpTestSuite()
    {
        PreparaBanco([](TSqlConnection& c) {
            zeq::example::PreparaBancoExemplo(c);
            for (const TScriptTela& s : kScripts)
                c.Execute(QStringLiteral("INSERT INTO TSCRIPT_TELA (FORM, SCRIPT) VALUES (:f, :s)"),
                          {TSqlParam{QStringLiteral("f"), Variant(QString::fromLatin1(s.form))},
                           TSqlParam{QStringLiteral("s"), Variant(QString::fromUtf8(s.script))}});
        });
    }
    void SetUp() override
    {
        TTelaExemploSuite::SetUp();
        dialogos->Clear();
    }
    void TearDown() override
    {
        outra.reset();
        TTelaExemploSuite::TearDown();
    }

    // The example screen under another name, so that it runs that name's stored script.
    TTelaExemplo& Abre(const char* form)
    {
        outra = std::make_unique<TTelaExemplo>(this->con);
        outra->SetName(QString::fromLatin1(form));
        outra->Inicia();
        outra->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(outra.get()));
        return *outra;
    }

    std::vector<QString> Erros() const
    {
        std::vector<QString> r;
        for (const TMessageRequest& m : dialogos->Messages())
            r.push_back(m.text);
        return r;
    }

    std::unique_ptr<TTelaExemplo> outra;
};

TEST_F(TelaExemploScripts, LocateTakesCompositeKeysAndOptions)
{
    TTelaExemplo& t = Abre("Localiza");
    EXPECT_EQ(Erros(), std::vector<QString>{});
    EXPECT_EQ(t.LblSituacao->text(), QString::fromUtf8("MARIA SILVA|nao|JOÃO D'ÁVILA|MARIA SILVA|nao|nao|MARIA SILVA|"
                                                       "JOÃO D'ÁVILA|"));
}

TEST_F(TelaExemploScripts, LookupGivesTheFieldOfTheKeyAndStaysOnTheRecord)
{
    TTelaExemplo& t = Abre("Consulta");
    EXPECT_EQ(Erros(), std::vector<QString>{});
    EXPECT_EQ(t.LblSituacao->text(), QString::fromUtf8("JOÃO D'ÁVILA|nulo|MARIA SILVA|MARIA SILVA"));
}

TEST_F(TelaExemploScripts, TheReflectionRoutinesReachTheScreensControlsByTheirScriptNames)
{
    TTelaExemplo& t = Abre("Reflexao");
    EXPECT_EQ(Erros(), std::vector<QString>{});
    const QStringList r = t.Scripter().Variable(u"Resultado").toString().split(u'|');
    const QStringList esperado = {
        "sim", "sim", "sim", "sim", "nao", "nao",                           // the label's writes
        "LblSituacao", "por nome", QString::fromUtf8("situação"), "15", "7", "True", // read back
        QString::fromUtf8("por nome,situação,15,7"),                        // as member syntax reads them
        "clicou", "Gravar", "sim", "False",                                  // the button
        "NOME", "sim", "False",                                              // the field controls
        "GradeClientes", "sim", "method NaoExiste not found", "",            // the grid
    };
    EXPECT_EQ(r.join(u'|').toStdString(), esperado.join(u'|').toStdString());
    // what the routines wrote is on the controls themselves
    EXPECT_EQ(t.LblSituacao->text(), "por nome");
    EXPECT_EQ(t.LblSituacao->toolTip(), QString::fromUtf8("situação"));
    EXPECT_EQ(t.LblSituacao->font().pointSize(), 15);
    EXPECT_FALSE(t.BtnGravar->isEnabled());
    EXPECT_EQ(t.CampoNome->toolTip(), "o nome");
    EXPECT_FALSE(t.CampoCidade->isVisible());
    EXPECT_TRUE(t.CampoNome->isVisible());
    EXPECT_EQ(t.GradeClientes->toolTip(), "os clientes");
    QWidget* foco = t.focusWidget();
    EXPECT_TRUE(foco && (foco == t.GradeClientes || t.GradeClientes->isAncestorOf(foco)));
}

} // namespace

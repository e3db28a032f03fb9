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
#include <QSet>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace testsupport;
using zeq::example::TTelaExemplo;

namespace {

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
    {"Numeracao", R"(
begin
  // the dictionary numbers CODIGO; this screen's codes are typed
  TBClientes.setCampoAutIncremento('');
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
  Poe(Sim(SetarPropriedade(Reflexao, 'LblSituacao', 'Font.Style', '[fsBold, fsItalic]')));
  Poe(Sim(SetarPropriedade(Reflexao, 'LblSituacao', 'Font.Style', '[fsNada]')));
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

// The classes the control libraries register, as CriarComponente makes them: the class
// scripts then know the control by, and the Qt class it is.
struct TClasseCriada
{
    // Passed to CriarComponente, and also written to the control's Hint, so it comes back both in
    // Resultado and as the Qt tooltip.
    const char* classe;
    // What ClassName answers for the control found by name. It differs from classe where a library
    // name maps to an existing class: TBitBtn answers TButton and TMaskEdit answers TEdit.
    const char* classeScript;
    // Compared with inherits(), so a control that derives from this Qt class passes too.
    const char* classeQt;
};
// The position in this table is part of the data: entry i becomes the control Novo<i> at Left 5 +
// 40 * i, both in the generated script and in the test that checks it. The fourteenth entry lands
// at 525, inside the panel's width of 700; a much longer table would need a wider panel.
const TClasseCriada kClasses[] = {
    {"TLabel", "TLabel", "QLabel"},
    {"TEdit", "TEdit", "QLineEdit"},
    {"TPanel", "TPanel", "QFrame"},
    {"TButton", "TButton", "QPushButton"},
    {"TCheckBox", "TCheckBox", "QCheckBox"},
    {"TComboBox", "TComboBox", "QComboBox"},
    {"TMemo", "TMemo", "QPlainTextEdit"},
    {"TRadioButton", "TRadioButton", "QRadioButton"},
    {"TListBox", "TListBox", "QListWidget"},
    {"TGroupBox", "TGroupBox", "QGroupBox"},
    {"TSpeedButton", "TSpeedButton", "QToolButton"},
    {"TBitBtn", "TButton", "QPushButton"}, // names the libraries give an existing class
    {"TMaskEdit", "TEdit", "QLineEdit"},
    {"TTBEdit", "TTBEdit", "TTBEdit"},     // the framework's own, by its registry
};

// Creates each class on a panel it creates first; Resultado gets, per control, what the
// routines read back and the class of what the screen finds under its name.
QString ScriptCriacao()
{
    // This text stops inside the main block on purpose: the loop below appends one Cria call per
    // class and the return adds the closing end. The panel is made before those calls because Cria
    // names it as the parent, and it is made visible because a Qt child never counts as visible
    // under a hidden parent.
    QString s = QStringLiteral(R"(
var Resultado: string;
procedure Cria(const Classe, Nome: string; Esquerda: Integer);
begin
  CriarComponente(Criacao, Classe, Nome, 'Painel');
  SetarPropriedade(Criacao, Nome, 'Left', IntToStr(Esquerda));
  SetarPropriedade(Criacao, Nome, 'Hint', Classe);
  Resultado := Resultado + ValorPropriedade(Criacao, Nome, 'Hint') + ',' + ValorPropriedade(Criacao, Nome, 'Left')
    + ',' + Criacao.FindComponent(Nome).ClassName + '|';
end;
begin
  Resultado := '';
  CriarComponente(Criacao, 'TPanel', 'Painel', '');
  SetarPropriedade(Criacao, 'Painel', 'Visible', 'True');
  SetarPropriedade(Criacao, 'Painel', 'Width', '700');
)");
    int i = 0;
    for (const TClasseCriada& c : kClasses) {
        // For i = 2 this writes Cria('TPanel', 'Novo2', 85);
        s += QStringLiteral("  Cria('%1', 'Novo%2', %3);\n").arg(QLatin1String(c.classe)).arg(i).arg(5 + 40 * i);
        ++i;
    }
    return s + QStringLiteral("end.\n");
}

// Resultado is laid out by position, split by '|': the class name, one piece per component, one
// piece with the FindComponent answers joined by commas, then the text of the exception. The index
// ComponentCount is one past the last component, since they count from 0, and is there to raise
// that exception.
const char* const kScriptComponentes = R"(
var Resultado: string;
    i: Integer;
begin
  Resultado := Componentes.ClassName;
  for i := 0 to Componentes.ComponentCount - 1 do
    Resultado := Resultado + '|' + Componentes.Components[i].Name;
  Resultado := Resultado + '|' + Componentes.FindComponent('lblsituacao').Name
    + ',' + Componentes.FindComponent('TBClientes').Name + ',' + Componentes.FindComponent('CampoNome').DataField;
  if Componentes.FindComponent('Nada') = nil then
    Resultado := Resultado + ',nil';
  try
    Componentes.Components[Componentes.ComponentCount];
  except
    on E: Exception do Resultado := Resultado + '|' + E.Message;
  end;
end.
)";

// Each test opens the screen under the name its script was stored with, so the argument of Abre
// chooses what runs. The script uses that same name as the identifier of the screen, as in
// Reflexao or Criacao, so the two must be renamed together.
class TelaExemploScripts : public TTelaExemploScriptsSuite<TelaExemploScripts>
{
protected:
    // GoogleTest calls this once, before the first test of the suite, so the tests share the rows
    // written here.
    static void SetUpTestSuite()
    {
        PreparaBanco([](TSqlConnection& c) {
            zeq::example::PreparaBancoExemplo(c);
            GuardaScripts(c, kScripts);
            // Stored apart from kScripts because its text is built at run time from kClasses.
            GuardaScript(c, "Criacao", ScriptCriacao());
            GuardaScript(c, "Componentes", QString::fromUtf8(kScriptComponentes));
            // a user-defined field whose owner is the screen's class, as scripts name it
            c.Execute(QStringLiteral("INSERT INTO TCAMPO_PERSONALIZADO (FORM, DATA_SOURCE, REFERENCIA, POSICAO, CAMPO, "
                                     "PUBLICADO) VALUES ('CamposExemplo', 'TTelaExemplo.DSClientes', 'CampoNome', 1, "
                                     "'LIMITE', 1)"));
        });
    }
    // Gives the text of every recorded message, whatever its kind, in order. An empty result
    // therefore means that no message at all was shown, not only that none was an error.
    std::vector<QString> Erros() const
    {
        std::vector<QString> r;
        for (const TMessageRequest& m : dialogos->Messages())
            r.push_back(m.text);
        return r;
    }
};

TEST_F(TelaExemploScripts, LocateTakesCompositeKeysAndOptions)
{
    TTelaExemplo& t = Abre("Localiza");
    // Checked before the label: the script sets the caption in its last statement, so one that
    // failed earlier would leave the label without any answers.
    EXPECT_EQ(Erros(), std::vector<QString>{});
    // One piece per Locate call. 'maria' finds MARIA SILVA only with both options: without
    // loCaseInsensitive the case differs, and without loPartialKey 'MARIA' is not the whole name.
    // The last call matches 'joão' to JOÃO, so ignoring case has to cover accented letters as
    // well.
    EXPECT_EQ(t.LblSituacao->text(), QString::fromUtf8("MARIA SILVA|nao|JOÃO D'ÁVILA|MARIA SILVA|nao|nao|MARIA SILVA|"
                                                       "JOÃO D'ÁVILA|"));
}

TEST_F(TelaExemploScripts, LookupGivesTheFieldOfTheKeyAndStaysOnTheRecord)
{
    TTelaExemplo& t = Abre("Consulta");
    EXPECT_EQ(Erros(), std::vector<QString>{});
    // No record has code 99, so that Lookup gives a null Variant, which the script writes as
    // 'nulo'. The last piece is read from the table's current record, not from a Lookup.
    EXPECT_EQ(t.LblSituacao->text(), QString::fromUtf8("JOÃO D'ÁVILA|nulo|MARIA SILVA|MARIA SILVA"));
}

TEST_F(TelaExemploScripts, AScriptNamesTheTablesNumberedField)
{
    TTelaExemplo& t = Abre("Numeracao");
    EXPECT_EQ(Erros(), std::vector<QString>{});
    // The script sets this while the screen opens; reading it here shows that the change reached
    // the table object itself.
    EXPECT_EQ(t.TBClientes->AutoIncremento(), "");
}

TEST_F(TelaExemploScripts, TheReflectionRoutinesReachTheScreensControlsByTheirScriptNames)
{
    TTelaExemplo& t = Abre("Reflexao");
    EXPECT_EQ(Erros(), std::vector<QString>{});
    // The script's globals can still be read after its main block has ended. Poe puts '|' after
    // each answer, so the split yields an empty last element, which the expected list carries as
    // its final "".
    const QStringList r = t.Scripter().Variable(u"Resultado").toString().split(u'|');
    // Of the label's eight writes, the last three are refused: an unknown style, a Tag that is not
    // a number and an unknown property. A refusal answers False and raises nothing, unlike an
    // unknown method, whose exception the script catches. The Tag still reads 7 afterwards, so a
    // refused write keeps the old value. The read through 'lblsituacao' and 'caption' shows that
    // names ignore case.
    const QStringList esperado = {
        "sim", "sim", "sim", "sim", "sim", "nao", "nao", "nao",             // the label's writes
        "LblSituacao", "por nome", QString::fromUtf8("situação"), "15", "7", "True", // read back
        QString::fromUtf8("por nome,situação,15,7"),                        // as member syntax reads them
        "clicou", "Gravar", "sim", "False",                                  // the button
        "NOME", "sim", "False",                                              // the field controls
        "GradeClientes", "sim", "method NaoExiste not found", "",            // the grid
    };
    // Joined and converted so that a failure prints both lists whole as readable text.
    EXPECT_EQ(r.join(u'|').toStdString(), esperado.join(u'|').toStdString());
    // what the routines wrote is on the controls themselves
    EXPECT_EQ(t.LblSituacao->text(), "por nome");
    EXPECT_EQ(t.LblSituacao->toolTip(), QString::fromUtf8("situação"));
    EXPECT_EQ(t.LblSituacao->font().pointSize(), 15);
    // Bold and italic survive the later write of '[fsNada]', which was refused as a whole.
    EXPECT_TRUE(t.LblSituacao->font().bold());
    EXPECT_TRUE(t.LblSituacao->font().italic());
    // The script clicks the button before disabling it, so the 'clicou' answer and this state can
    // both hold.
    EXPECT_FALSE(t.BtnGravar->isEnabled());
    EXPECT_EQ(t.CampoNome->toolTip(), "o nome");
    EXPECT_FALSE(t.CampoCidade->isVisible());
    // The neighbour stays visible: Hide acted on the named control alone.
    EXPECT_TRUE(t.CampoNome->isVisible());
    EXPECT_EQ(t.GradeClientes->toolTip(), "os clientes");
    // The grid may hand the focus to one of its inner widgets, so a descendant of it counts as
    // well.
    QWidget* foco = t.focusWidget();
    EXPECT_TRUE(foco && (foco == t.GradeClientes || t.GradeClientes->isAncestorOf(foco)));
}

TEST_F(TelaExemploScripts, CriarComponenteMakesEachRegisteredClassOnTheScreen)
{
    TTelaExemplo& t = Abre("Criacao");
    EXPECT_EQ(Erros(), std::vector<QString>{});
    auto* painel = t.findChild<QWidget*>(QStringLiteral("Painel"));
    ASSERT_NE(painel, nullptr);
    // The script gave the panel an empty parent name, which places it directly on the screen.
    EXPECT_EQ(painel->parentWidget(), &t);
    EXPECT_TRUE(painel->isVisible());
    const QStringList r = t.Scripter().Variable(u"Resultado").toString().split(u'|');
    // One piece per class and the empty one after the last '|'. It must stop the test on failure,
    // since r[i] is indexed below.
    ASSERT_EQ(r.size(), qsizetype(std::size(kClasses)) + 1);
    int i = 0;
    for (const TClasseCriada& c : kClasses) {
        const QString nome = QStringLiteral("Novo%1").arg(i);
        // The same formula as in ScriptCriacao; change both together.
        const int esquerda = 5 + 40 * i;
        // For i = 11 the piece is "TBitBtn,445,TButton".
        EXPECT_EQ(r[i].toStdString(), QStringLiteral("%1,%2,%3").arg(QLatin1String(c.classe)).arg(esquerda)
                                          .arg(QLatin1String(c.classeScript)).toStdString());
        auto* w = t.findChild<QWidget*>(nome);
        ASSERT_NE(w, nullptr) << c.classe;
        EXPECT_TRUE(w->inherits(c.classeQt)) << c.classe << " is " << w->metaObject()->className();
        EXPECT_EQ(w->parentWidget(), painel) << c.classe;
        EXPECT_TRUE(w->isVisible()) << c.classe;
        // x() is relative to the parent, here the panel, as Left is.
        EXPECT_EQ(w->x(), esquerda) << c.classe;
        EXPECT_EQ(w->toolTip(), QString::fromLatin1(c.classe));
        ++i;
    }
}

TEST_F(TelaExemploScripts, AScreenListsItsComponentsToScriptsUnderItsOwnClassName)
{
    TTelaExemplo& t = Abre("Componentes");
    EXPECT_EQ(Erros(), std::vector<QString>{});
    const QStringList r = t.Scripter().Variable(u"Resultado").toString().split(u'|');
    // The class name, the lookups and the exception text are always expected. With fewer than
    // three pieces the length given to mid() below could become -1, which Qt takes as "up to the
    // end".
    ASSERT_GE(r.size(), 3);
    EXPECT_EQ(r.first(), "TTelaExemplo");
    // Drops the class name at the front and the two closing pieces, leaving just the component
    // names.
    const QStringList nomes = r.mid(1, r.size() - 3);
    for (const char* n : {"TBClientes", "DSClientes", "GradeClientes", "CampoCodigo", "CampoNome", "CampoCidade",
                          "CampoNomeCidade", "BtnGravar", "LblSituacao"})
        EXPECT_EQ(nomes.count(QString::fromLatin1(n)), 1) << n;
    EXPECT_FALSE(nomes.contains(u"GradeClientesLinhas")); // the grid's own part
    EXPECT_EQ(qsizetype(QSet<QString>(nomes.begin(), nomes.end()).size()), nomes.size()) << nomes.join(u',').toStdString(); // each once
    // 'lblsituacao' finds LblSituacao, so FindComponent ignores case too, and an unknown name
    // gives nil instead of raising.
    EXPECT_EQ(r[r.size() - 2], "LblSituacao,TBClientes,NOME,nil");
    // The rejected index equals the number of components, so the message must contain that number;
    // its wording is left free.
    EXPECT_TRUE(r.last().contains(QString::number(nomes.size()))) << r.last().toStdString();
}

TEST_F(TelaExemploScripts, UserDefinedFieldsOfTheScreensClassAreBound)
{
    TTelaExemplo& t = Abre("CamposExemplo");
    EXPECT_EQ(Erros(), std::vector<QString>{});
    // The control is created from the table row and has no member in the screen class, so it is
    // searched for among the children by its field.
    TQORControle* limite = nullptr;
    for (TQORControle* c : t.findChildren<TQORControle*>())
        if (c->DataField() == u"LIMITE")
            limite = c;
    ASSERT_NE(limite, nullptr);
    // Compares pointers: the name in the row must lead to the data source of this very screen
    // instance.
    EXPECT_EQ(limite->DataSource(), t.DSClientes);
}

TEST_F(TelaExemploScripts, TheScreenIsScaledToTheMonitorsDensity)
{
    struct Caso
    {
        qreal dpi;
        QSize tamanho;
    };
    // 96 dpi is the base, with factor 1. At 144 the factor is 1.5, so 820 x 520 becomes 1230 x
    // 780; at 72 it is 0.75, giving 615 x 390.
    for (const Caso& c : {Caso{96, {820, 520}}, Caso{144, {1230, 780}}, Caso{72, {615, 390}}}) {
        // Built by hand instead of through Abre, because the density and the extra label have to
        // be in place before Inicia scales the screen.
        TTelaExemplo t(this->con);
        t.SetName(QStringLiteral("Escala"));
        // Captures c by reference, which is fine because the screen is destroyed at the end of
        // each pass, before c goes away.
        t.DpiMonitor = [&c] { return c.dpi; };
        auto* solto = new QLabel(QStringLiteral("solto"), &t); // placed by no layout
        solto->setGeometry(40, 20, 100, 30);
        t.Inicia();
        EXPECT_EQ(t.size(), c.tamanho) << c.dpi;
        const qreal f = c.dpi / 96;
        // Each number is rounded on its own. At 72 dpi the label becomes 30, 15, 75, 23: its
        // height of 22.5 rounds up.
        EXPECT_EQ(solto->geometry(), QRect(qRound(40 * f), qRound(20 * f), qRound(100 * f), qRound(30 * f))) << c.dpi;
    }
}

} // namespace

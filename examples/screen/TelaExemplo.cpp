/*
 * Builds a customer screen in code, with a grid and four fields over one dataset, and leaves its
 * behaviour to a Pascal script stored in the database. PreparaBancoExemplo stores that script
 * under the screen's name, along with the searches for the city field. The constructor links the
 * dataset to the controls through one data source and then opens it; from there, state changes
 * decide whether the code field can be typed in. The script refers to the components by the names
 * given in the constructor and to the connection by the name registered at the end, so names must
 * change on both sides together.
 */
#include "examples/screen/TelaExemplo.h"

#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/data/QORConnection.h"
#include "Framework/data/PesquisaTabela.h"
#include "Framework/data/TB.h"
#include "Framework/search/FMPesquisa.h"
#include "platform/dataset/DataSource.h"
#include "platform/script/Engine.h"
#include "platform/script/Handle.h"
#include "platform/sql/SqlConnection.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

namespace zeq::example {

// The main block at the end of the script attaches the handlers by name. In Demonstra, setting
// COD_CIDADE to 2 fires CidadeMudou, which looks up city 2 and copies its name, or blanks it when
// there is none. GravarClick then posts, and AntesDeGravar uppercases the customer's name first. A
// blank name raises there, so the save stops before ApplyUpdates, the counter and the message.
const char* ScriptTelaExemplo()
{
    // A raw string needs no escapes, but the script must never contain a closing parenthesis
    // directly followed by a double quote, which would end it. Quotes inside Pascal strings are
    // doubled, as in d''Ávila.
    return R"(var Gravacoes: Integer;

procedure CidadeMudou(Sender: TField);
var Cidades: TTB;
begin
  Cidades := TTB.Create(nil);
  try
    Cidades.Connection := Conexao;
    Cidades.TableName := 'TCIDADE';
    if Cidades.PosicionaTB('CODIGO = ' + IntToStr(Sender.AsInteger)) then
      TBClientes.FieldByName('NOME_CIDADE').AsString := Cidades.FieldByName('NOME').AsString
    else
      TBClientes.FieldByName('NOME_CIDADE').AsString := '';
  finally
    Cidades.Free;
  end;
end;

procedure AntesDeGravar(DataSet: TDataSet);
begin
  if Trim(DataSet.FieldByName('NOME').AsString) = '' then
    raise Exception.Create('Informe o nome do cliente');
  DataSet.FieldByName('NOME').AsString := UpperCase(DataSet.FieldByName('NOME').AsString);
end;

procedure GravarClick(Sender: TObject);
begin
  if (TBClientes.State = dsEdit) or (TBClientes.State = dsInsert) then
    TBClientes.Post;
  if TBClientes.ChangeCount > 0 then
    TBClientes.ApplyUpdates(0);
  Gravacoes := Gravacoes + 1;
  LblSituacao.Caption := 'Gravações: ' + IntToStr(Gravacoes);
  ShowMessage('Cliente ' + TBClientes.FieldByName('NOME').AsString + ' gravado');
end;

procedure GradeDuploClique(Sender: TObject);
begin
  LblSituacao.Caption := 'Cliente escolhido: ' + TBClientes.FieldByName('NOME').AsString;
end;

// What the program does once when it has no display to show the screen on.
procedure Demonstra;
begin
  TBClientes.First;
  TBClientes.Edit;
  TBClientes.FieldByName('NOME').AsString := 'João d''Ávila Souza';
  TBClientes.FieldByName('COD_CIDADE').AsInteger := 2;
  GravarClick(BtnGravar);
end;

begin
  TBClientes.BeforePost := 'AntesDeGravar';
  TBClientes.FieldByName('COD_CIDADE').OnChange := 'CidadeMudou';
  BtnGravar.OnClick := 'GravarClick';
  GradeClientesLinhas.OnDblClick := 'GradeDuploClique';
  LblSituacao.Caption := 'Clientes: ' + IntToStr(TBClientes.RecordCount);
end.
)";
}

// Meant to run once on a database: the CREATE statements are unconditional, so a second run fails
// on the first table. TCLIENTE and TCIDADE, which the screen and its script use, are not created
// here.
void PreparaBancoExemplo(TSqlConnection& banco)
{
    banco.Execute(QStringLiteral("CREATE TABLE TSCRIPT_TELA (FORM VARCHAR(100) NOT NULL PRIMARY KEY, "
                                 "SCRIPT BLOB SUB_TYPE TEXT)"));
    banco.Execute(QStringLiteral("CREATE TABLE TCAMPO_PERSONALIZADO (FORM VARCHAR(100), DATA_SOURCE VARCHAR(100), "
                                 "REFERENCIA VARCHAR(100), POSICAO INTEGER, CAMPO VARCHAR(60), PUBLICADO SMALLINT)"));
    // The script is bound as a parameter because its many quotes would break a literal. It is read
    // as UTF-8 for its accented text, and the FORM value is the same constant the constructor
    // passes to SetName.
    banco.Execute(QStringLiteral("INSERT INTO TSCRIPT_TELA (FORM, SCRIPT) VALUES (:f, :s)"),
                  {TSqlParam{QStringLiteral("f"), Variant(QString::fromLatin1(NomeTelaExemplo))},
                   TSqlParam{QStringLiteral("s"), Variant(QString::fromUtf8(ScriptTelaExemplo()))}});
    // The saved searches of the city field's search screen.
    banco.Execute(QStringLiteral("CREATE TABLE SPESQ (ARQUIVO VARCHAR(60), SEQ INTEGER, NOMEPESQUISA VARCHAR(60), "
                                 "INDICE VARCHAR(200), TITULO VARCHAR(100))"));
    banco.Execute(QStringLiteral("INSERT INTO SPESQ VALUES ('TCIDADE', 1, 'TCIDADE_P_NOME', 'NOME', 'Nome')"));
    banco.Execute(QString::fromUtf8("INSERT INTO SPESQ VALUES ('TCIDADE', 2, 'TCIDADE_P_CODIGO', 'CODIGO', 'Código')"));
}

TTelaExemplo::TTelaExemplo(TQORConnection& conexao) : Conexao(conexao)
{
    SetName(QString::fromLatin1(NomeTelaExemplo));
    setWindowTitle(QStringLiteral("Clientes"));
    resize(820, 520);
    // The field searches open the framework's search screen unless the program chose another.
    if (!TelasPesquisa().Geral)
        RegistraTelasPesquisa();

    TBClientes = new TTB(this);
    TBClientes->SetName(QStringLiteral("TBClientes"));
    TBClientes->SetConnection(&Conexao);
    TBClientes->SetTableName(QStringLiteral("TCLIENTE"));
    TBClientes->prop_TabelaVaziaPrimeiraExecucao = false;
    DSClientes = new TDataSource(this);
    DSClientes->SetName(QStringLiteral("DSClientes"));
    DSClientes->SetDataSet(TBClientes);

    GradeClientes = new TQORcxGrid(this, this);
    GradeClientes->SetName(QStringLiteral("GradeClientes"));
    // Creates the view that Views(0) returns, so it has to come before the data source is set and
    // the columns are added.
    GradeClientes->CriaVisao();
    GradeClientes->Views(0)->SetDataSource(DSClientes);
    for (const char* campo : {"CODIGO", "NOME", "COD_CIDADE", "NOME_CIDADE", "LIMITE"})
        GradeClientes->CriaCampo(QString::fromLatin1(campo), false, 0, false);
    GradeClientesLinhas = GradeClientes->Views(0)->TreeView();
    // The script hangs its double-click handler on this inner tree view, not on the grid, so the
    // view needs a name of its own.
    GradeClientesLinhas->setObjectName(QStringLiteral("GradeClientesLinhas"));

    // Made in code, as a form definition would make them: loading builds each one's
    // caption and editor and drops its frame.
    auto campo = [this](const char* nome, const char* dataField) {
        auto* c = new TQORControle(this, this);
        c->SetName(QString::fromLatin1(nome));
        c->SetDataSource(DSClientes);
        c->SetDataField(QString::fromLatin1(dataField));
        // Comes last because the caption and editor are built here, for the source and field set
        // just above.
        c->Loaded();
        return c;
    };
    CampoCodigo = campo("CampoCodigo", "CODIGO");
    CampoNome = campo("CampoNome", "NOME");
    CampoCidade = campo("CampoCidade", "COD_CIDADE");
    CampoNomeCidade = campo("CampoNomeCidade", "NOME_CIDADE");

    BtnGravar = new QPushButton(QStringLiteral("Gravar"), this);
    // A plain Qt widget has no SetName, so the object name carries the name the script uses.
    BtnGravar->setObjectName(QStringLiteral("BtnGravar"));
    LblSituacao = new QLabel(this);
    LblSituacao->setObjectName(QStringLiteral("LblSituacao"));
    // A long message is cut rather than widening the window.
    LblSituacao->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // The grid takes what the window gains; the fields share the width below it.
    auto* tela = new QVBoxLayout(this);
    tela->addWidget(GradeClientes, 1);
    auto* campos = new QHBoxLayout;
    // The stretch factors 1, 3, 1 and 3 add up to 8: of 800 pixels to share, the two codes get
    // about 100 each and the two names about 300 each.
    campos->addWidget(CampoCodigo, 1);
    campos->addWidget(CampoNome, 3);
    campos->addWidget(CampoCidade, 1);
    campos->addWidget(CampoNomeCidade, 3);
    tela->addLayout(campos);
    auto* rodape = new QHBoxLayout;
    rodape->addWidget(BtnGravar);
    rodape->addWidget(LblSituacao, 1);
    tela->addLayout(rodape);

    // Connected before Open so that a state change during opening is already handled.
    DSClientes->OnStateChange = [this](TDataSource*) { AtualizaChave(); };
    TBClientes->Open();
    GradeClientes->Loaded();
    // Sets the starting state of the code field whether or not opening reported a change.
    AtualizaChave();
}

// Runs on every state change of the data source. When AutoIncremento names CODIGO, in any letter
// case, the field stays read-only even on an insert; otherwise it is freed in dsInsert and locked
// again in browse or edit.
void TTelaExemplo::AtualizaChave()
{
    // The code is typed only on a new record, and only when the table does not number it.
    const bool numerado = TBClientes->AutoIncremento().compare(QLatin1String("CODIGO"), Qt::CaseInsensitive) == 0;
    const bool livre = TBClientes->State() == dsInsert && !numerado;
    const int tipo = livre ? troDefinidoFrameWork : troForcarReadOnlyTrue;
    // State changes are frequent, so the property is written only when its value really differs.
    if (CampoCodigo->prop_TipoReadOnly() != tipo)
        CampoCodigo->SetProp_TipoReadOnly(tipo);
}

// Nothing is deleted by hand: the button and the label, for instance, have the screen as their Qt
// parent, which destroys them.
TTelaExemplo::~TTelaExemplo() = default;

void TTelaExemplo::RegistraComponenteScript(zeq::script::TScriptEngine& xscripter)
{
    TTTela::RegistraComponenteScript(xscripter);
    // Added after the base class's own registrations. The script's CidadeMudou assigns this name
    // to the table it creates; the handle wraps a pointer to the connection, so the connection
    // must live as long as the script can run.
    xscripter.AddObject(QStringLiteral("Conexao"), zeq::script::makeHandle(&Conexao));
}

} // namespace zeq::example

// Scripts and the grids: the data grid's columns its events hand over.
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/scripting/ScriptLibraries.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/script/Engine.h"
#include "platform/script/Handle.h"
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/GridView.h"

#include "../../platform/script/ScriptRunner.h"

#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace zeq::script;
using zeq::script::testing::runScript;

namespace {

class GridScripts : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { zeq::scripting::RegisterScriptLibraries(); }

    void SetUp() override
    {
        form = std::make_unique<QWidget>();
        form->setObjectName(QStringLiteral("Form1"));
        cidades.FieldDefs().Add("CODIGO", ftInteger);
        cidades.FieldDefs().Add("NOME", ftString, 40);
        cidades.CreateDataSet();
        for (auto [codigo, nome] : {std::pair{7, "SANTOS"}, {8, "RECIFE"}, {9, "NATAL"}})
            cidades.AppendRecord({Variant(codigo), Variant(QString::fromLatin1(nome))});
        cidades.MergeChangeLog();
        cidades.First();
        fonte.SetDataSet(&cidades);
        engine = std::make_unique<TScriptEngine>();
        engine->SetOutput([this](const QString& t) { out += t; });
    }
    void TearDown() override
    {
        engine.reset();
        form.reset();
    }

    void load(const char* source)
    {
        engine->SetSource(QString::fromUtf8(source));
        const TRunResult r = engine->Execute();
        ASSERT_TRUE(r.ok) << r.message.toStdString();
    }
    TRunResult call(const char* routine)
    {
        std::vector<TScriptValue> none;
        return engine->ExecuteSubroutine(QString::fromLatin1(routine), none);
    }
    std::string saida()
    {
        const QString s = out.trimmed();
        out.clear();
        return s.toStdString();
    }

    std::unique_ptr<QWidget> form;
    TClientDataSet cidades;
    TDataSource fonte;
    std::unique_ptr<TScriptEngine> engine;
    QString out;
};

TEST_F(GridScripts, GridEventsHandTheColumnAndAColumnGoneIsFreed)
{
    auto* grid = new TQORcxGrid(nullptr, form.get());
    grid->setObjectName(QStringLiteral("Grade1"));
    grid->CriaVisao();
    TGridView* view = grid->Views(0);
    view->SetDataSource(&fonte);
    view->CreateColumn(QStringLiteral("CODIGO"));
    TGridColumn* nome = view->CreateColumn(QStringLiteral("NOME"));
    nome->SetCaption(QStringLiteral("Cidade"));
    nome->SetWidth(120);
    engine->AddComponent(grid);
    load(R"(uses QORcxGrid;
var Guardada: TObject;
procedure Entra(Band, AItem, AEdit: TObject; ColumnName: string; var ReadOnly: Boolean);
begin
  WriteLn(AItem.ClassName, ' ', AItem.Caption, ' ', AItem.FieldName, ' ', AItem.DataBinding.FieldName, ' ',
    AItem.Index, ' ', AItem.Visible, ' ', AItem.Width, ' ', AItem.Field.AsString);
  ReadOnly := TGridColumn(AItem).FieldName = 'NOME';
  AItem.Caption := 'Nome da cidade';
  AItem.Width := 150;
  Guardada := AItem;
end;
procedure Antes(Sender: TObject; pNomeCampo: string; var pFiltroAdicional: string);
begin
  pFiltroAdicional := TGridColumn(Sender).FieldName + ' <> ''''';
end;
procedure Depois(Sender: TObject; pNomeCampo, pValorRetorno: string);
begin
  WriteLn('depois ', TGridColumn(Sender).Caption, '=', pValorRetorno);
end;
procedure Usa;
begin
  WriteLn(TGridColumn(Guardada).Caption);
end;
begin
  Grade1.OnColEnter := 'Entra';
  Grade1.OnAntesInicarPesquisa := 'Antes';
  Grade1.OnDepoisPesquisa := 'Depois';
end.)");
    QLineEdit editor;
    bool readOnly = false;
    grid->OnColEnter(grid, nome, &editor, QStringLiteral("NOME"), readOnly);
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(saida(), "TGridColumn Cidade NOME NOME 1 True 120 SANTOS");
    EXPECT_EQ(nome->Caption(), QStringLiteral("Nome da cidade"));
    EXPECT_EQ(nome->Width(), 150);
    QString filtro;
    grid->OnAntesInicarPesquisa(nome, QStringLiteral("NOME"), filtro);
    EXPECT_EQ(filtro, QStringLiteral("NOME <> ''"));
    grid->OnDepoisPesquisa(nome, QStringLiteral("NOME"), QStringLiteral("RECIFE"));
    EXPECT_EQ(saida(), "depois Nome da cidade=RECIFE");
    ASSERT_TRUE(call("Usa").ok);
    EXPECT_EQ(saida(), "Nome da cidade");

    view->Model()->DeleteColumn(nome);
    const TRunResult r = call("Usa");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "object was freed");
}

TEST_F(GridScripts, AGridColumnIsTheGridsToFree)
{
    auto* grid = new TQORcxGrid(nullptr, form.get());
    grid->setObjectName(QStringLiteral("Grade1"));
    grid->CriaVisao();
    TGridColumn* codigo = grid->Views(0)->CreateColumn(QStringLiteral("CODIGO"));
    engine->AddComponent(grid);
    load(R"(uses QORcxGrid;
procedure Entra(Band, AItem, AEdit: TObject; ColumnName: string; var ReadOnly: Boolean);
begin
  AItem.Free;
end;
begin
  Grade1.OnColEnter := 'Entra';
end.)");
    bool readOnly = false;
    EXPECT_ANY_THROW(grid->OnColEnter(grid, codigo, nullptr, QStringLiteral("CODIGO"), readOnly));
    EXPECT_EQ(grid->Views(0)->ColumnByFieldName(QStringLiteral("CODIGO")), codigo);
}

} // namespace

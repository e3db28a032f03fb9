// The data controls' script libraries: what each declares, and scripts driving the classic
// edit, the lookup combo and the grids' events.
#include "Framework/controls/classic/TBEdit.h"
#include "Framework/controls/classic/TBGrid.h"
#include "Framework/controls/classic/TBLookupCombo.h"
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

// Drives the control libraries from short scripts, then checks both the printed output and the
// state of the C++ widgets. The kSurface table is compared with the methods each library declares.
// For the other tests the fixture registers the libraries once, then builds a fresh engine, a form
// and a two-row table for each test, exposed to scripts as Form1, Cidades and DS1. A grid made in
// C++ needs an object name and AddComponent before a script can refer to it. Use run to get a
// script's output, and load to execute one whose event handlers are called afterwards.
struct MemberCase
{
    const char* library;
    const char* cls;
    const char* member; // empty: the class alone
    int argc;
    // How many of the argc parameters a script may leave out. CriaCampo has 3 and 2, so it can be
    // called with one argument or with all three, as the column test does.
    int defaults;
};

const MemberCase kSurface[] = {
    {"QORcxGrid", "TQORcxGrid", "ExportGridData", 0, 0},
    {"QORcxGrid", "TQORcxGrid", "CriaCampo", 3, 2},
    {"QORcxGrid", "TQORcxGrid", "RemoverCampo", 2, 1},
    {"QORcxGrid", "TQORcxGrid", "SelectedRecordCount", 0, 0},
    {"QORcxGrid", "TQORcxGrid", "GetValueField", 2, 0},
    {"TBCustom", "TTBCustom", "Create", 1, 1},
    {"TBCustom", "TTBCustom", "DropDown", 0, 0},
    {"TBCustom", "TTBCustom", "SetNomeEmpresa", 1, 0},
    {"TBCustom", "TTBCustom", "DoExit", 0, 0},
    {"TBCustom", "TTBCustom", "CriaTabela", 0, 0},
    {"TBCustom", "TTBCustom", "RetornaxTB", 0, 0},
    {"TBGrid", "TTBGrid", "Create", 1, 1},
    {"TBGrid", "TTBGrid", "KeyDown", 2, 0},
    {"TBGrid", "TTBGrid", "ExportGridData", 0, 0},
    {"TBGrid", "TTBGrid", "DoubleClick", 0, 0},
    {"TBEdit", "TTBEdit", "Create", 1, 1},
    {"TBEdit", "TTBEdit", "Ajusta", 2, 0},
    {"TBEdit", "TTBEdit", "Exit", 0, 0},
    {"TBNavigator", "TTBNavigator", "Create", 1, 1},
    {"TBNavigator", "TTBNavigator", "EsconderBotoesDesnecessarios", 0, 0},
    {"ZEQRecordView", "TZEQRecordView", "Create", 1, 1},
    {"ZEQRecordView", "TZEQRecordView", "Execute", 0, 0},
    {"TBComboBox", "TTBComboBox", "Create", 1, 1},
    {"TBSpinEdit", "TTBSpinEdit", "Create", 1, 1},
    {"TBCheckBox", "TTBCheckBox", "Create", 1, 1},
    {"TBData", "TTBData", "Create", 1, 1},
    {"TBLookupCombo", "TTBLookupCombo", "Create", 1, 1},
    {"TBImage", "TTBImage", "", 0, 0},
    {"ZEQImportWizard", "TZEQImportWizard", "Execute", 0, 0},
    {"ZEQImportXLS", "TZEQImportXLS", "Execute", 0, 0},
    {"ZEQExport3Dialog", "TZEQExport3Dialog", "Execute", 0, 0},
    {"ZEQExport3XLS", "TZEQExport3XLS", "Execute", 0, 0},
};

class ControlLibraries : public ::testing::Test
{
protected:
    // Registration comes before any engine is built, since AddLibrary and a script's uses clause
    // find libraries by name.
    static void SetUpTestSuite() { zeq::scripting::RegisterScriptLibraries(); }

    void SetUp() override
    {
        form = std::make_unique<QWidget>();
        // Scripts address a component by its object name, so this is the Form1 they pass to
        // Create.
        form->setObjectName(QStringLiteral("Form1"));
        cidades.FieldDefs().Add("CODIGO", ftInteger);
        cidades.FieldDefs().Add("NOME", ftString, 40);
        // The table is built from the field definitions, so both must be added before this call.
        cidades.CreateDataSet();
        cidades.AppendRecord({Variant(7), Variant(QStringLiteral("SANTOS"))});
        cidades.AppendRecord({Variant(8), Variant(QStringLiteral("RECIFE"))});
        // Appending leaves the cursor on RECIFE; moving back to the first row is what makes the
        // bound edit show SANTOS.
        cidades.First();
        fonte.SetDataSet(&cidades);
        engine = std::make_unique<TScriptEngine>();
        engine->AddComponent(form.get());
        // The cast exposes the table under its base type, the TDataSet that the Ajusta script
        // declares for its variable.
        engine->AddObject(QStringLiteral("Cidades"), makeHandle(static_cast<TDataSet*>(&cidades)));
        engine->AddObject(QStringLiteral("DS1"), makeHandle(&fonte));
    }
    void TearDown() override
    {
        // The engine goes first because it refers to the form and its components. Controls that
        // scripts created go with the form, while the table and data source they are bound to
        // still exist as members.
        engine.reset();
        form.reset();
    }

    std::string run(const char* source) { return runScript(*engine, QString::fromUtf8(source)); }
    void load(const char* source)
    {
        engine->SetSource(QString::fromUtf8(source));
        const TRunResult r = engine->Execute();
        // A failed ASSERT returns from load only, not from the test that called it, so callers
        // must check whatever they depend on next.
        ASSERT_TRUE(r.ok) << r.message.toStdString();
    }

    std::unique_ptr<QWidget> form;
    TClientDataSet cidades;
    TDataSource fonte;
    std::unique_ptr<TScriptEngine> engine;
};

TEST_F(ControlLibraries, EveryLibraryDeclaresItsClassMembersAndRegister)
{
    for (const MemberCase& m : kSurface) {
        SCOPED_TRACE(std::string(m.library) + " " + m.cls + "." + m.member);
        // A new engine for each row keeps a library added for an earlier row from supplying the
        // class.
        TScriptEngine e;
        ASSERT_TRUE(e.AddLibrary(QString::fromLatin1(m.library)));
        const TClassDesc* cls = e.FindClass(QString::fromLatin1(m.cls));
        ASSERT_NE(cls, nullptr);
        if (*m.member) {
            // Methods are looked up by lower-cased name, so the table can keep the declared
            // spelling.
            const TMethodDesc* method = cls->FindMethod(QString::fromLatin1(m.member).toLower());
            ASSERT_NE(method, nullptr);
            EXPECT_EQ(method->argc, m.argc);
            EXPECT_EQ(method->defaultCount, m.defaults);
        }
        // the library's Register routine, callable without arguments
        EXPECT_EQ(runScript(e, QStringLiteral("begin Register; WriteLn('ok'); end.")), "ok");
    }
}

TEST_F(ControlLibraries, GridConstantsHoldTheirValues)
{
    // The printed values are pinned literally. The nb constants run 0, 1, 3, 4, 5, so they cannot
    // be renumbered as a consecutive list.
    EXPECT_EQ(run(R"(uses QORcxGrid, TBGrid;
begin
  WriteLn(nbNavegacao, ' ', nbCRUD, ' ', nbDefinidoView, ' ', nbNenhum, ' ', nbSomenteEdicao);
  WriteLn(cstUltimaVisao, ' ', WM_RESTOREFINDPANEL, ' ', TAClassico, ' ', TAAzul);
end.)"),
              "0 1 3 4 5\nLG_ULTIMA_VISAO 1025 0 1");
}

TEST_F(ControlLibraries, ScriptBindsAClassicEditToAFieldAndReadsItsText)
{
    EXPECT_EQ(run(R"(uses TBEdit;
var E: TTBEdit;
begin
  E := TTBEdit.Create(Form1);
  E.Parent := Form1;
  E.DataSource := DS1;
  E.DataField := 'NOME';
  WriteLn(E.ClassName, ' ', E.Text);
  E.Exit;
  WriteLn(E is TDBEdit);
end.)"),
              "TTBEdit SANTOS\nTrue");
    // The edit outlives the script because Form1 owns it, so its state can be read back from C++.
    auto* edit = form->findChild<TTBEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->DataField(), QStringLiteral("NOME"));
    EXPECT_EQ(edit->text(), QStringLiteral("SANTOS"));
}

TEST_F(ControlLibraries, AjustaHandsTheTableArgumentBackUnchanged)
{
    // T has to be a variable because Ajusta may write to that argument; comparing it with Cidades
    // afterwards shows that it still refers to the same table.
    EXPECT_EQ(run(R"(uses TBEdit;
var E: TTBEdit; T: TDataSet;
begin
  E := TTBEdit.Create(Form1);
  T := Cidades;
  E.Ajusta('qualquer', T);
  WriteLn(T = Cidades);
end.)"),
              "True");
}

TEST_F(ControlLibraries, ScriptFillsALookupComboFromATable)
{
    EXPECT_EQ(run(R"(uses TBLookupCombo;
var C: TTBLookupCombo;
begin
  C := TTBLookupCombo.Create(Form1);
  C.Parent := Form1;
  C.LookupField := 'CODIGO';
  C.LookupDisplay := 'NOME';
  C.LookupTable := Cidades;
  WriteLn(C.LookupTable = Cidades, ' ', C.LookupField);
end.)"),
              "True CODIGO");
    auto* combo = form->findChild<TTBLookupCombo*>();
    ASSERT_NE(combo, nullptr);
    // The script adds no items itself: the two entries come from the two table rows, in row order,
    // showing NOME while CODIGO is the lookup key.
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("SANTOS"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("RECIFE"));
}

TEST_F(ControlLibraries, GridEventsHandBackWhatTheScriptSet)
{
    // The form is the parent and deletes the grid in TearDown, after the engine is gone.
    auto* grid = new TQORcxGrid(nullptr, form.get());
    grid->setObjectName(QStringLiteral("Grade1"));
    engine->AddComponent(grid);
    QStringList out;
    // The callback writes to a local list, so the engine must not produce output once this test
    // body ends; it is reset below while the list still exists.
    engine->SetOutput([&](const QString& s) { out << s.trimmed(); });
    // Handlers are assigned as strings holding procedure names. The var parameters ReadOnly and
    // pFiltroAdicional are the script's way to return values to the C++ caller.
    load(R"(uses QORcxGrid;
procedure Entra(Band, AItem, AEdit: TObject; ColumnName: string; var ReadOnly: Boolean);
begin
  WriteLn('entra ', ColumnName, ' ', AItem = nil);
  ReadOnly := ColumnName = 'NOME';
end;
procedure Antes(Sender: TObject; pNomeCampo: string; var pFiltroAdicional: string);
begin
  pFiltroAdicional := 'UF = ''SP'' and ' + pNomeCampo + ' > 0';
end;
procedure Depois(Sender: TObject; pNomeCampo, pValorRetorno: string);
begin
  WriteLn('depois ', pNomeCampo, '=', pValorRetorno);
end;
begin
  Grade1.OnColEnter := 'Entra';
  Grade1.OnAntesInicarPesquisa := 'Antes';
  Grade1.OnDepoisPesquisa := 'Depois';
end.)");
    // load may have failed without ending this test, so the three handlers are checked before
    // being called.
    ASSERT_TRUE(grid->OnColEnter && grid->OnAntesInicarPesquisa && grid->OnDepoisPesquisa);
    QLineEdit editor;
    bool readOnly = false;
    grid->OnColEnter(grid, nullptr, &editor, QStringLiteral("NOME"), readOnly);
    EXPECT_TRUE(readOnly);
    // readOnly enters as true from the previous call, so a false result proves the script wrote it
    // and did not just leave it alone.
    grid->OnColEnter(grid, nullptr, &editor, QStringLiteral("CODIGO"), readOnly);
    EXPECT_FALSE(readOnly);
    // Starting from a non-empty text shows that the handler replaces the filter and does not
    // append to it.
    QString filtro = QStringLiteral("antigo");
    grid->OnAntesInicarPesquisa(nullptr, QStringLiteral("COD_CIDADE"), filtro);
    EXPECT_EQ(filtro, QStringLiteral("UF = 'SP' and COD_CIDADE > 0"));
    grid->OnDepoisPesquisa(nullptr, QStringLiteral("COD_CIDADE"), QStringLiteral("7"));
    // Four calls leave three entries because Antes prints nothing. The null item reaches the
    // script as nil, hence True.
    EXPECT_EQ(out.join(u'|').toStdString(), "entra NOME True|entra CODIGO True|depois COD_CIDADE=7");
    // the engine gone, the grid raises its events to nobody
    engine.reset();
    readOnly = false;
    // The handler may be either cleared or still set but inert. Were the script still reached, the
    // column NOME would turn readOnly to true.
    if (grid->OnColEnter)
        grid->OnColEnter(grid, nullptr, &editor, QStringLiteral("NOME"), readOnly);
    EXPECT_FALSE(readOnly);
}

TEST_F(ControlLibraries, ClassicGridOperationsRunFromAScript)
{
    auto* grid = new TTBGrid(form.get());
    grid->setObjectName(QStringLiteral("TBGrid1"));
    engine->AddComponent(grid);
    int duplos = 0;
    // The script's DoubleClick must reach this C++ handler before run returns, since the count is
    // read straight afterwards.
    grid->OnDblClick = [&](TTBGrid*) { ++duplos; };
    EXPECT_EQ(run("uses TBGrid; begin TBGrid1.DoubleClick; WriteLn('ok'); end."), "ok");
    EXPECT_EQ(duplos, 1);
    // a key the grid has no use for comes back as it went
    EXPECT_EQ(run("uses TBGrid; var K: Word; begin K := 13; TBGrid1.KeyDown(K, 0); WriteLn(K); end."), "13");
}

TEST_F(ControlLibraries, GridColumnsGoToTheFirstViewUnlessNamed)
{
    auto* grid = new TQORcxGrid(nullptr, form.get());
    grid->setObjectName(QStringLiteral("Grade1"));
    grid->CriaVisao();
    grid->CriaVisao();
    // Only the first view gets a data source; CODIGO is later created in the second view without
    // one.
    grid->Views(0)->SetDataSource(&fonte);
    engine->AddComponent(grid);
    // Leaving out the view argument means view 0, for CriaCampo and RemoverCampo alike; the
    // trailing 1 sends CODIGO to the second view.
    EXPECT_EQ(run(R"(uses QORcxGrid;
begin
  Grade1.CriaCampo('NOME');
  Grade1.CriaCampo('CODIGO', False, 1);
  Grade1.RemoverCampo('NOME');
  WriteLn('ok');
end.)"),
              "ok");
    TGridColumn* nome = grid->Views(0)->ColumnByFieldName(QStringLiteral("NOME"));
    ASSERT_NE(nome, nullptr);
    // RemoverCampo does not delete the column: it can still be found by field name but is no
    // longer offered for customization.
    EXPECT_FALSE(nome->VisibleForCustomization());
    EXPECT_EQ(grid->Views(1)->ColumnByFieldName(QStringLiteral("NOME")), nullptr);
    EXPECT_NE(grid->Views(1)->ColumnByFieldName(QStringLiteral("CODIGO")), nullptr);
    EXPECT_EQ(grid->Views(0)->ColumnByFieldName(QStringLiteral("CODIGO")), nullptr);
    // Any lock taken while columns are added or removed must be released by the time the script
    // ends.
    EXPECT_FALSE(grid->IsLocked());
}

} // namespace

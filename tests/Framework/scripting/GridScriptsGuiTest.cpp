// Scripts and the grids: the data grid's columns its events hand over, and keys a script
// gives the classic grid.
#include "Framework/controls/classic/TBGrid.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/scripting/KeyCodes.h"
#include "Framework/scripting/ScriptLibraries.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/script/Engine.h"
#include "platform/script/Handle.h"
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/GridView.h"

#include "../../platform/script/ScriptRunner.h"

#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace zeq::script;
using zeq::script::testing::runScript;

namespace {

// Runs scripts against two kinds of grid and checks what crosses between C++ and script in both
// directions. The fixture builds a three-record client dataset, a data source over it and an
// engine whose output collects in a string. The data grid tests register a grid, load a script
// that assigns its routines to the grid's events, then raise those events from C++ and compare
// output, var parameters and column state. A derived fixture shows the classic grid and sends keys
// to it through the script's KeyDown call, and a table test between them checks the key conversion
// without a fixture. A grid has to be named and registered with the engine before a script that
// mentions it runs.
class GridScripts : public ::testing::Test
{
protected:
    // googletest calls this once per suite, and GridKeys inherits it, so a run of both suites
    // registers the libraries twice in one process.
    static void SetUpTestSuite() { zeq::scripting::RegisterScriptLibraries(); }

    void SetUp() override
    {
        // A fresh top-level form per test; the grids are created as its children and so are
        // deleted with it.
        form = std::make_unique<QWidget>();
        form->setObjectName(QStringLiteral("Form1"));
        cidades.FieldDefs().Add("CODIGO", ftInteger);
        cidades.FieldDefs().Add("NOME", ftString, 40);
        cidades.CreateDataSet();
        for (auto [codigo, nome] : {std::pair{7, "SANTOS"}, {8, "RECIFE"}, {9, "NATAL"}})
            cidades.AppendRecord({Variant(codigo), Variant(QString::fromLatin1(nome))});
        // Merging turns the three appends into base data instead of pending insertions.
        cidades.MergeChangeLog();
        // Appending leaves the cursor on the last record; the tests count from SANTOS, record 1.
        cidades.First();
        fonte.SetDataSet(&cidades);
        engine = std::make_unique<TScriptEngine>();
        engine->SetOutput([this](const QString& t) { out += t; });
    }
    void TearDown() override
    {
        // The engine goes first, while the grid registered with it still exists; deleting the form
        // then deletes the grid.
        engine.reset();
        form.reset();
    }

    // Running the main block is what hooks the events. The assertion leaves only this helper when
    // the script fails, so the calling test still carries on.
    void load(const char* source)
    {
        engine->SetSource(QString::fromUtf8(source));
        const TRunResult r = engine->Execute();
        ASSERT_TRUE(r.ok) << r.message.toStdString();
    }
    // Runs one parameterless routine of the loaded script, whose global variables still hold what
    // earlier event calls stored. The result is returned unchecked because one caller expects a
    // failure.
    TRunResult call(const char* routine)
    {
        std::vector<TScriptValue> none;
        return engine->ExecuteSubroutine(QString::fromLatin1(routine), none);
    }
    // Hands over the output gathered since the last call and empties the buffer, so each
    // expectation sees only its own lines; trimming drops the final line break.
    std::string saida()
    {
        const QString s = out.trimmed();
        out.clear();
        return s.toStdString();
    }

    std::unique_ptr<QWidget> form;
    // Declared before the data source that points at it, so it is destroyed after it.
    TClientDataSet cidades;
    TDataSource fonte;
    std::unique_ptr<TScriptEngine> engine;
    QString out;
};

// Follows one column through three events: the script reads it, changes it, keeps it in a global
// variable, and later uses that variable once the column is gone.
TEST_F(GridScripts, GridEventsHandTheColumnAndAColumnGoneIsFreed)
{
    auto* grid = new TQORcxGrid(nullptr, form.get());
    grid->setObjectName(QStringLiteral("Grade1"));
    grid->CriaVisao();
    TGridView* view = grid->Views(0);
    view->SetDataSource(&fonte);
    view->CreateColumn(QStringLiteral("CODIGO"));
    // Created after CODIGO, so its index is 1, as the script's first output line shows.
    TGridColumn* nome = view->CreateColumn(QStringLiteral("NOME"));
    nome->SetCaption(QStringLiteral("Cidade"));
    nome->SetWidth(120);
    // The script reaches the grid as Grade1, the object name set above.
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
    // The event is raised by hand with the column as AItem. ReadOnly goes by reference: the
    // routine compares the field name with 'NOME' and sends True back into the local variable.
    grid->OnColEnter(grid, nome, &editor, QStringLiteral("NOME"), readOnly);
    EXPECT_TRUE(readOnly);
    // The routine prints before it changes anything, hence the old caption and width 120; SANTOS
    // is the field's value in the current record.
    EXPECT_EQ(saida(), "TGridColumn Cidade NOME NOME 1 True 120 SANTOS");
    EXPECT_EQ(nome->Caption(), QStringLiteral("Nome da cidade"));
    EXPECT_EQ(nome->Width(), 150);
    QString filtro;
    grid->OnAntesInicarPesquisa(nome, QStringLiteral("NOME"), filtro);
    // In the script's literal each doubled quote stands for one, so ' <> ''''' yields a comparison
    // with an empty SQL string.
    EXPECT_EQ(filtro, QStringLiteral("NOME <> ''"));
    grid->OnDepoisPesquisa(nome, QStringLiteral("NOME"), QStringLiteral("RECIFE"));
    // The caption is the one the first event wrote, so both events hand over the same live column.
    EXPECT_EQ(saida(), "depois Nome da cidade=RECIFE");
    ASSERT_TRUE(call("Usa").ok);
    EXPECT_EQ(saida(), "Nome da cidade");

    // The script's global still refers to the column deleted here; using it has to end in a script
    // error rather than reach freed memory.
    view->Model()->DeleteColumn(nome);
    const TRunResult r = call("Usa");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "o objeto já foi liberado");
}

// A script may hold a column but not free it: Free raises, the error comes out through the event
// call into C++, and the column is still in the view.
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
    // No editor is passed, as the routine does not touch AEdit.
    EXPECT_ANY_THROW(grid->OnColEnter(grid, codigo, nullptr, QStringLiteral("CODIGO"), readOnly));
    EXPECT_EQ(grid->Views(0)->ColumnByFieldName(QStringLiteral("CODIGO")), codigo);
}

// Each row gives a virtual key code with a shift set and the Qt key, modifiers and text it should
// become.
TEST(VirtualKeys, MapToTheQtKeysTheyName)
{
    using zeq::scripting::ssCtrl;
    using zeq::scripting::ssShift;
    struct Case
    {
        int vk;
        // A bit set built as 1 << ssShift or 1 << ssCtrl; 0 means no modifier.
        int shift;
        // What QtKeyOf returns; when false, the remaining columns are fillers and are not
        // compared.
        bool known;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
    };
    // The same digit comes from two codes, '5' and 0x65, and only the keypad modifier tells them
    // apart. Shift changes the text from "a" to "A" but not the key, except that with Shift the
    // tab code becomes Qt's separate Key_Backtab. With Ctrl the text is empty.
    const Case cases[] = {
        {'A', 0, true, Qt::Key_A, Qt::NoModifier, "a"},
        {'A', 1 << ssShift, true, Qt::Key_A, Qt::ShiftModifier, "A"},
        {'C', 1 << ssCtrl, true, Qt::Key_C, Qt::ControlModifier, ""},
        {'5', 0, true, Qt::Key_5, Qt::NoModifier, "5"},
        {0x65, 0, true, Qt::Key_5, Qt::KeypadModifier, "5"},
        {0x6B, 0, true, Qt::Key_Plus, Qt::KeypadModifier, "+"},
        {0x09, 1 << ssShift, true, Qt::Key_Backtab, Qt::ShiftModifier, "\t"},
        {0x0D, 0, true, Qt::Key_Return, Qt::NoModifier, "\r"},
        {0x7B, 0, true, Qt::Key_F12, Qt::NoModifier, ""},
        {0x2E, 1 << ssCtrl, true, Qt::Key_Delete, Qt::ControlModifier, ""},
        {0xBC, 0, true, Qt::Key_Comma, Qt::NoModifier, ","},
        {0x6C, 0, false, 0, Qt::NoModifier, ""},
        {0x01, 0, false, 0, Qt::NoModifier, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        zeq::scripting::TQtKey k;
        // A mismatch ends the whole test here, before k is compared.
        ASSERT_EQ(zeq::scripting::QtKeyOf(c.vk, c.shift, k), c.known);
        if (!c.known)
            continue;
        EXPECT_EQ(k.key, c.key);
        EXPECT_EQ(k.modifiers, c.modifiers);
        EXPECT_EQ(k.text, QString::fromLatin1(c.text));
    }
}

// The classic grid on a shown screen, its current cell on the first record's name.
class GridKeys : public GridScripts
{
protected:
    void SetUp() override
    {
        // The form, dataset and engine used below come from the base.
        GridScripts::SetUp();
        auto* v = new QVBoxLayout(form.get());
        grid = new TTBGrid(form.get());
        grid->setObjectName(QStringLiteral("TBGrid1"));
        // The control after the grid, there to receive the focus when Tab leaves it.
        depois = new QLineEdit(form.get());
        v->addWidget(grid);
        v->addWidget(depois);
        grid->SetDataSource(&fonte);
        // NOME is created first, so Right leads from it to CODIGO and Left leads back.
        for (const char* c : {"NOME", "CODIGO"})
            grid->CreateColumn(QString::fromLatin1(c))->SetWidth(90);
        form->resize(400, 220);
        form->show();
        // Focus and editors are tested on a window that is really on screen; if it never appears,
        // the test body is skipped.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        grid->SetFocusedColumn(grid->ColumnByFieldName(QStringLiteral("NOME")));
        engine->AddComponent(grid);
    }

    // KeyDown of the key the expression names, with the shift state; what K became.
    std::string key(const char* code, const char* shift = "[]")
    {
        // Both arguments are pasted in as script expressions: key("VK_DOWN", "0") gives K :=
        // VK_DOWN and KeyDown(K, 0). K is a variable so that the grid can write back to it, and
        // the printed value is the result. A script error comes back as text starting with "error:
        // ".
        const QString source = QStringLiteral("uses Windows, Controls, TBGrid;\n"
                                              "var K: Integer;\n"
                                              "begin\n"
                                              "  K := %1;\n"
                                              "  TBGrid1.KeyDown(K, %2);\n"
                                              "  WriteLn(K);\n"
                                              "end.")
                                   .arg(QString::fromLatin1(code), QString::fromLatin1(shift));
        return runScript(*engine, source);
    }
    // The marker text keeps a missing editor apart from one that is open but empty.
    QString editorText() const
    {
        auto* e = qobject_cast<QLineEdit*>(grid->ActiveEditor());
        return e ? e->text() : QStringLiteral("<no editor>");
    }

    // Sends Escape to the editor itself, not the grid, and waits until the grid reports none, so
    // the next key starts from a closed cell. With no editor open it passes at once.
    void closeEditor()
    {
        if (QWidget* e = grid->ActiveEditor())
            QTest::keyClick(e, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return grid->ActiveEditor() == nullptr; }));
    }

    // Both widgets belong to the form and are deleted with it in the base's TearDown.
    TTBGrid* grid = nullptr;
    QLineEdit* depois = nullptr;
};

// The rows share one grid and dataset and depend on their order: Down, Down, Up and Ctrl+Home take
// the record from 1 to 2, 3, 2 and back to 1.
TEST_F(GridKeys, KeysTheGridTakesComeBackAsZeroTheOthersUnchanged)
{
    struct Case
    {
        const char* code;
        const char* shift;
        const char* after; // K after the call
        // Runs after the key to look at the grid or dataset; may be empty.
        std::function<void()> check;
    };
    const Case cases[] = {
        {"VK_DOWN", "[]", "0", [&] { EXPECT_EQ(cidades.RecNo(), 2); }},
        {"VK_DOWN", "0", "0", [&] { EXPECT_EQ(cidades.RecNo(), 3); }},
        {"VK_UP", "[]", "0", [&] { EXPECT_EQ(cidades.RecNo(), 2); }},
        {"VK_HOME", "[ssCtrl]", "0", [&] { EXPECT_EQ(cidades.RecNo(), 1); }},
        {"VK_RIGHT", "[]", "0", [&] { EXPECT_EQ(grid->FocusedColumn()->FieldName(), QStringLiteral("CODIGO")); }},
        {"VK_LEFT", "[]", "0", [&] { EXPECT_EQ(grid->FocusedColumn()->FieldName(), QStringLiteral("NOME")); }},
        // keys the grid has no use for go no further either (a dialog would take them)
        {"VK_RETURN", "[]", "13", [&] { EXPECT_EQ(cidades.RecNo(), 1); }},
        {"VK_ESCAPE", "[]", "27", [&] { EXPECT_EQ(cidades.State(), dsBrowse); }},
        {"VK_DELETE", "[]", "46", [&] { EXPECT_EQ(cidades.RecordCount(), 3); }},
        {"VK_F1", "[]", "112", {}},
        {"VK_F12", "[ssShift]", "123", {}},
        {"VK_INSERT", "[]", "0", [&] { EXPECT_EQ(cidades.State(), dsInsert); }},
        {"VK_ESCAPE", "[]", "0", [&] {
             // Escape cancels the insertion begun by the row before, so it is taken and gives 0;
             // earlier, with nothing to cancel, the same key came back as 27.
             EXPECT_EQ(cidades.State(), dsBrowse);
             EXPECT_EQ(cidades.RecordCount(), 3);
         }},
        {"VK_F2", "[]", "0", [&] {
             // F2 opens the editor on the cell's present value, whereas the typed letter in the
             // next row replaces it.
             EXPECT_EQ(editorText(), QStringLiteral("SANTOS"));
             closeEditor();
         }},
        {"Ord('R')", "[ssShift]", "0", [&] {
             EXPECT_EQ(editorText(), QStringLiteral("R"));
             closeEditor();
             // Closing with Escape drops the typed R, so the field keeps its value.
             EXPECT_EQ(cidades.FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("SANTOS"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.shift);
        EXPECT_EQ(key(c.code, c.shift), c.after);
        if (c.check)
            c.check();
    }
}

TEST_F(GridKeys, TabLeavesTheGridForTheNextControl)
{
    // Tab has to start from inside the grid to show the focus leaving it.
    grid->TreeView()->setFocus();
    EXPECT_EQ(key("VK_TAB"), "0");
    // focusWidget of the form tells which child would have the focus even if the window is not the
    // active one.
    EXPECT_EQ(form->focusWidget(), depois);
}

TEST_F(GridKeys, AnUnknownKeyCodeIsAScriptError)
{
    for (const char* code : {"0", "VK_LBUTTON", "$E8", "70000", "-1"}) {
        SCOPED_TRACE(code);
        const std::string r = key(code);
        // Finding the text at position 0 makes this a prefix test, since the code that ends the
        // message differs in each round.
        EXPECT_EQ(r.rfind("error: TTBGrid.KeyDown: no key has the code ", 0), 0u) << r;
    }
    // None of the refused codes moved the cursor.
    EXPECT_EQ(cidades.RecNo(), 1);
}

} // namespace

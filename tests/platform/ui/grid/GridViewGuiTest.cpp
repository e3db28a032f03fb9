// The grid over a 1,000-row client dataset: rows in place, current record, editing and posting.
#include "tests/platform/ui/grid/GridFixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

using namespace gridtest;

namespace {

// Drives a grid, its navigator and a client dataset together and checks that each follows the
// others. Input goes in through simulated keys, navigator clicks or direct dataset calls, and the
// outcome is read back from the model, the dataset's state and the recorded dialogs. Data rows
// count from 0 while RecNo and the IDs count from 1, so data row 4 holds ID 5 in the freshly built
// data. The fixtures differ in what they prepare: plain browsing, a visible new-item row, or
// deletion.
struct GridView : GridFixture
{
    void SetUp() override { Build(1000); }
};

TEST_F(GridView, ShowsTheRecordsWithoutCopyingThem)
{
    EXPECT_EQ(Model()->rowCount(), 1000);
    EXPECT_EQ(Model()->columnCount(), 5);
    EXPECT_EQ(Cell(0, "NOME"), QStringLiteral("Cliente 1"));
    EXPECT_EQ(Cell(999, "ID"), QStringLiteral("1000"));
    EXPECT_EQ(Cell(1, "VALOR"), QStringLiteral("R$ 3,00"));
    EXPECT_EQ(Model()->IndexOfDataRow(1, 4).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // A change made through the dataset shows at once: the model reads the record itself.
    ds.Locate("ID", Variant(3));
    ds.Edit();
    ds.FieldByName("NOME")->SetAsString("Mudado");
    ds.Post();
    EXPECT_EQ(Cell(2, "NOME"), QStringLiteral("Mudado"));
}

// The view's own menu opens on a right click over its rows, and no longer once taken away.
TEST_F(GridView, ARightClickOpensTheViewsOwnMenu)
{
    QMenu menu;
    menu.addAction("Da tela");
    view->SetPopupMenu(&menu);
    EXPECT_EQ(view->PopupMenu(), &menu);
    // The event goes to the viewport, the widget that lies over the rows, and sendEvent delivers
    // it before returning, so the menu can be checked right after.
    QWidget* area = view->TreeView()->viewport();
    auto clica = [&] {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10), area->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(area, &e);
    };
    clica();
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
    view->SetPopupMenu(nullptr);
    clica();
    EXPECT_FALSE(menu.isVisible());
    // A menu that goes leaves no dangling one behind.
    auto* passageiro = new QMenu;
    view->SetPopupMenu(passageiro);
    delete passageiro;
    EXPECT_EQ(view->PopupMenu(), nullptr);
    // With the menu deleted, a right click must still be harmless; reaching this point without a
    // crash is the check.
    clica();
}

TEST_F(GridView, ItsSourceTurningToAnotherOpenDataSetShowsThatOnesRows)
{
    TClientDataSet other;
    FillCustomers(other, 3);
    // The other dataset stands on its last record before the switch, so the grid has to take over
    // its position too: record 3 is data row 2.
    other.Last();
    source.SetDataSet(&other);
    EXPECT_EQ(Model()->rowCount(), 3);
    EXPECT_EQ(Cell(2, "NOME"), QStringLiteral("Cliente 3"));
    EXPECT_EQ(Model()->DataRow(Tree()->currentIndex()), 2);
    EXPECT_EQ(view->Navigator()->InfoText(), QStringLiteral("Registro 3 de 3"));
    // The source goes back to ds while other still exists, since other is destroyed at the end of
    // this test, before the fixture's members.
    source.SetDataSet(&ds);
    EXPECT_EQ(Model()->rowCount(), 1000);
}

TEST_F(GridView, CurrentRowAndDatasetFollowEachOther)
{
    Select(10, "NOME");
    // Data row 10 is the eleventh record, and the dataset moves there as soon as the cell is
    // selected.
    EXPECT_EQ(ds.RecNo(), 11);
    ds.Locate("ID", Variant(500));
    EXPECT_EQ(Model()->DataRow(Tree()->currentIndex()), 499);
    view->Navigator()->Click(nbLast);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1000);
    view->Navigator()->Click(nbPrior);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 999);
    EXPECT_EQ(view->Navigator()->InfoText(), QStringLiteral("Registro 999 de 1000"));
}

TEST_F(GridView, EditingACellAndPostingWritesTheRecord)
{
    Select(4, "NOME");
    ASSERT_TRUE(view->ShowEditor());
    auto* editor = qobject_cast<QLineEdit*>(view->ActiveEditor());
    ASSERT_NE(editor, nullptr);
    // Opening the editor is enough to put the dataset in edit state, before any text changes.
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(editor->text(), QStringLiteral("Cliente 5"));
    editor->setText(QStringLiteral("Cliente cinco"));
    EXPECT_TRUE(view->Navigator()->ButtonEnabled(nbPost));
    // The text is still only in the open editor here, so the post has to take it into the field
    // first.
    view->Navigator()->Click(nbPost);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.Lookup("ID", Variant(5), "NOME").AsString(), QStringLiteral("Cliente cinco"));
    EXPECT_EQ(Cell(4, "NOME"), QStringLiteral("Cliente cinco"));
    // Moving the editor's text to the field and posting count as a single change.
    EXPECT_EQ(ds.ChangeCount(), 1);
}

TEST_F(GridView, EnterCanTakeTheEditorToTheNextCell)
{
    view->SetGoToNextCellOnEnter(true);
    Select(4, "NOME");
    ASSERT_TRUE(view->ShowEditor());
    qobject_cast<QLineEdit*>(view->ActiveEditor())->setText(QStringLiteral("Quinto"));
    // Return both stores the text in the field and moves on; the record is not left, so the field
    // can be read straight from ds.
    Key(view->ActiveEditor(), Qt::Key_Return);
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), QStringLiteral("Quinto"));
    EXPECT_EQ(view->FocusedColumn(), view->ColumnByFieldName("GRUPO"));
    EXPECT_NE(view->ActiveEditor(), nullptr);
    // Seen by the key handler first, which may keep the key for itself.
    int seen = 0;
    // The handler receives the key by reference, and setting it to 0 consumes it. The focused
    // column then stays GRUPO where Return would have moved it.
    view->OnEditKeyDown = [&](TGridView*, TGridColumn*, QWidget*, int& key, Qt::KeyboardModifiers) {
        ++seen;
        key = 0;
    };
    Key(view->ActiveEditor(), Qt::Key_Return);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(view->FocusedColumn(), view->ColumnByFieldName("GRUPO"));
    // Removed so that the keys below reach the grid again.
    view->OnEditKeyDown = nullptr;
    // Shift+Tab goes back; Tab on the last cell goes to the next record's first.
    Key(view->ActiveEditor(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(view->FocusedColumn(), view->ColumnByFieldName("NOME"));
    // VALOR stands between GRUPO and ATIVO; once it cannot take focus, Tab from GRUPO has to land
    // on ATIVO.
    view->ColumnByFieldName("VALOR")->SetFocusable(false);
    Select(4, "GRUPO");
    ASSERT_TRUE(view->ShowEditor());
    Key(view->ActiveEditor(), Qt::Key_Tab);
    EXPECT_EQ(view->FocusedColumn(), view->ColumnByFieldName("ATIVO")); // VALOR skipped
    EXPECT_EQ(view->ActiveEditor(), nullptr);                             // a check cell has none
}

TEST_F(GridView, TabAfterTheLastCellGoesToTheNextRecord)
{
    Select(4, "VALOR");
    // Hiding ATIVO makes VALOR the last visible column, so Tab has to wrap. From data row 4, which
    // is record 5, it goes to record 6 and the first column, ID.
    view->ColumnByFieldName("ATIVO")->SetVisible(false);
    ASSERT_TRUE(view->ShowEditor());
    Key(view->ActiveEditor(), Qt::Key_Tab);
    EXPECT_EQ(ds.RecNo(), 6);
    EXPECT_EQ(view->FocusedColumn(), view->ColumnByFieldName("ID"));
    EXPECT_NE(view->ActiveEditor(), nullptr);
}

} // namespace

namespace {

// Grid whose model row 0 is the new-item row. Records therefore start at model row 1, and the
// model counts one row more than the dataset: 1001 for 1000 records.
struct GridNewItemRow : GridFixture
{
    void SetUp() override
    {
        Build(1000);
        Model()->SetNewItemRowVisible(true);
    }
    QLineEdit* OpenNewItemEditor(const char* field)
    {
        // The row has to be focused first, because ShowEditor opens on the focused cell. The
        // result is null when no editor opens or when it is not a line edit.
        view->FocusNewItemRow(view->ColumnByFieldName(field));
        if (!view->ShowEditor())
            return nullptr;
        return qobject_cast<QLineEdit*>(view->ActiveEditor());
    }
};

TEST_F(GridNewItemRow, TypingThereInsertsAndPostingAddsTheRecord)
{
    ASSERT_EQ(Model()->rowCount(), 1001);
    EXPECT_EQ(Model()->RowKind(Model()->index(0, 0)), grkNewItem);
    EXPECT_EQ(Model()->index(0, 0).data().toString(), QStringLiteral("Clique aqui para adicionar uma nova linha"));

    // A key typed on the row opens its editor with the key, and the dataset appends.
    view->FocusNewItemRow(view->ColumnByFieldName("ID"));
    // The key goes to the tree, as no editor is open yet; it must open one and also be its first
    // character.
    Key(Tree(), Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    ASSERT_NE(view->ActiveEditor(), nullptr);
    EXPECT_EQ(ds.State(), dsInsert);
    // Three zeros after the 5 make 5000, an ID beyond the 1000 records already there.
    for (int i = 0; i < 3; ++i)
        Key(view->ActiveEditor(), Qt::Key_0, Qt::NoModifier, QStringLiteral("0"));
    Key(view->ActiveEditor(), Qt::Key_Return);
    // The editor may go only once events are processed, so the test waits for that instead of
    // checking at once.
    EXPECT_TRUE(testsupport::ProcessEventsUntil([&] { return view->ActiveEditor() == nullptr; }, 5000));
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5000);
    // The row shows the record being inserted; the record count is unchanged until the post.
    EXPECT_EQ(Model()->index(0, 0).data().toString(), QStringLiteral("5000"));
    EXPECT_EQ(ds.RecordCount(), 1000);

    QLineEdit* name = OpenNewItemEditor("NOME");
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("Novo cliente"));
    view->Navigator()->Click(nbPost);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 1001);
    EXPECT_EQ(ds.Lookup("ID", Variant(5000), "NOME").AsString(), QStringLiteral("Novo cliente"));
    // 1001 records plus the new-item row.
    EXPECT_EQ(Model()->rowCount(), 1002);
    // The new-item row is empty again: it shows its prompt.
    EXPECT_EQ(Model()->index(0, 1).data().toString(), Model()->NewItemRowText());
    EXPECT_TRUE(dialogs->Messages().empty());
}

TEST_F(GridNewItemRow, AFailedPostIsReportedAndKeepsTheInsert)
{
    QLineEdit* name = OpenNewItemEditor("NOME");
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("Sem código"));
    view->Navigator()->Click(nbPost); // ID is required
    // The refused post leaves the dataset inserting, so the user can complete the record or cancel
    // it, as done below.
    EXPECT_EQ(ds.State(), dsInsert);
    ASSERT_EQ(dialogs->Messages().size(), 1u);
    EXPECT_EQ(dialogs->Messages()[0].kind, TMessageKind::Error);
    EXPECT_EQ(ds.RecordCount(), 1000);
    view->Navigator()->Click(nbCancel);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(Model()->index(0, 1).data().toString(), Model()->NewItemRowText());
    // On screen the editor is gone and the row's prompt is drawn in its place.
    const QImage shot = Save(QStringLiteral("grid-new-item-row"));
    EXPECT_EQ(view->ActiveEditor(), nullptr);
    // More than one colour is required in the cell, since an empty cell would show its background
    // alone.
    EXPECT_GT(testsupport::CoresNaRegiao(shot, InShot(shot, Model()->index(0, 1)), 1), 1);
}

TEST_F(GridNewItemRow, LeavingAnEditorUnchangedStartsNoInsert)
{
    ASSERT_NE(OpenNewItemEditor("NOME"), nullptr);
    // The editor was opened but nothing was typed, so neither Escape nor the move to another
    // record may leave an insert behind.
    Key(view->ActiveEditor(), Qt::Key_Escape);
    EXPECT_TRUE(testsupport::ProcessEventsUntil([&] { return view->ActiveEditor() == nullptr; }, 5000));
    Select(3, "NOME");
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 1000);
}

TEST_F(GridNewItemRow, WithoutTheRowTheNavigatorsInsertAddsARowAfterTheRecords)
{
    // With the new-item row gone, model rows and data rows match again: the records take 0 to 999,
    // and the record being inserted gets model row 1000.
    Model()->SetNewItemRowVisible(false);
    view->Navigator()->Click(nbInsert);
    ASSERT_EQ(ds.State(), dsInsert);
    ASSERT_EQ(Model()->rowCount(), 1001);
    const QModelIndex last = Model()->index(1000, view->ColumnByFieldName("ID")->Index());
    EXPECT_EQ(Model()->RowKind(last), grkInserting);
    EXPECT_EQ(Tree()->currentIndex().row(), 1000);
    Tree()->setCurrentIndex(last);
    ASSERT_TRUE(view->ShowEditor());
    qobject_cast<QLineEdit*>(view->ActiveEditor())->setText(QStringLiteral("2000"));
    // An insert is already under way, so the button is disabled until it is posted or cancelled.
    EXPECT_FALSE(view->Navigator()->ButtonEnabled(nbInsert));
    view->Navigator()->Click(nbPost);
    EXPECT_EQ(ds.RecordCount(), 1001);
    // The count stays at 1001 because the inserting row becomes a data row in the same place; none
    // is added or removed.
    EXPECT_EQ(Model()->rowCount(), 1001);
    EXPECT_EQ(Model()->RowKind(Model()->index(1000, 0)), grkData);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2000);
    EXPECT_EQ(Model()->DataRow(Tree()->currentIndex()), ds.ActiveRow());
}

struct GridDeleting : GridFixture
{
    void SetUp() override { Build(1000); }
    // Collects the IDs in the dataset's row order, so a test can check which records are left and
    // not just how many.
    std::vector<int> Ids()
    {
        std::vector<int> ids;
        for (int r = 0; r < ds.RowCount(); ++r)
            ids.push_back(ds.RowValue(r, ds.FieldByName("ID")).AsInteger());
        return ids;
    }
};

// The delete button and Ctrl+Del ask first; only "Sim" deletes.
TEST_F(GridDeleting, TheCurrentRecordGoesOnlyWhenTheUserSaysYes)
{
    struct Caso
    {
        const char* nome;
        int resposta; // button 1 "Sim", 2 "Não", -1 closed
        bool teclado;
        int restantes;
    };
    // The cases share one dataset and run in order, so restantes accumulates: two refusals keep
    // 1000, then each yes takes one away.
    const Caso casos[] = {
        {"button, no", 2, false, 1000},
        {"Ctrl+Del, closed", -1, true, 1000},
        {"button, yes", 1, false, 999},
        {"Ctrl+Del, yes", 1, true, 998},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Select(9, "NOME");
        // The ID is kept before deleting, because data row 9 holds a different record afterwards:
        // once ID 10 goes, ID 11 takes its place.
        const Variant id = ds.FieldByName("ID")->Value();
        dialogs->Clear();
        // The answer is queued before the key or click, since the question is asked and answered
        // while that call runs.
        dialogs->QueueAnswer(c.resposta);
        if (c.teclado)
            Key(Tree(), Qt::Key_Delete, Qt::ControlModifier);
        else
            view->Navigator()->Click(nbDelete);
        ASSERT_EQ(dialogs->Messages().size(), 1u);
        const TMessageRequest q = dialogs->Messages()[0];
        EXPECT_EQ(q.kind, TMessageKind::Confirmation);
        EXPECT_EQ(q.text, QStringLiteral("Deseja apagar o registro agora?"));
        EXPECT_EQ(q.buttons[0].caption, QStringLiteral("Sim"));
        EXPECT_EQ(q.buttons[1].caption, QStringLiteral("Não"));
        EXPECT_EQ(ds.RecordCount(), c.restantes);
        // Looking up a deleted ID gives null, so null is expected exactly when the answer was 1.
        EXPECT_EQ(ds.Lookup("ID", id, "NOME").IsNull(), c.resposta == 1);
        EXPECT_EQ(Model()->rowCount(), c.restantes);
        EXPECT_EQ(Model()->DataRow(Tree()->currentIndex()), ds.ActiveRow());
    }
}

TEST_F(GridDeleting, WithMultiSelectionOneQuestionDeletesEverySelectedRecord)
{
    view->SetMultiSelect(true);
    view->ClearSelection();
    // Data rows 2, 5 and 6 hold IDs 3, 6 and 7. The gaps matter: as rows go, later ones move up,
    // and the wrong records would be deleted if the positions were not kept straight.
    for (int r : {2, 5, 6})
        Tree()->selectionModel()->select(Model()->IndexOfDataRow(r), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(view->SelectedRecordCount(), 3);
    // Index 1 counts among the selected records, not the grid's rows: the second one is data row
    // 5, Cliente 6.
    EXPECT_EQ(view->SelectedValue(1, "NOME").AsString(), QStringLiteral("Cliente 6"));
    dialogs->SetDefaultAnswer(1);
    view->Navigator()->Click(nbDelete);
    ASSERT_EQ(dialogs->Messages().size(), 1u);
    EXPECT_EQ(dialogs->Messages()[0].text, QStringLiteral("Deseja apagar os 3 registros selecionados?"));
    EXPECT_EQ(ds.RecordCount(), 997);
    // The count alone would not show that the right three went, so the remaining IDs are searched
    // for each of them.
    const std::vector<int> ids = Ids();
    for (int gone : {3, 6, 7})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), gone), 0) << gone;
    EXPECT_EQ(Model()->rowCount(), 997);
}

TEST_F(GridDeleting, WithoutConfirmationTheRecordGoesAtOnce)
{
    // Only the question is switched off; deleting itself stays allowed.
    Model()->SetDeletingConfirmation(false);
    Select(9, "NOME");
    view->Navigator()->Click(nbDelete);
    EXPECT_TRUE(dialogs->Messages().empty());
    EXPECT_EQ(ds.RecordCount(), 999);
}

TEST_F(GridDeleting, SwitchedOffTheButtonIsDisabledAndNothingGoes)
{
    Model()->SetDeleting(false);
    // A yes is kept ready so that a question asked by mistake would delete a record and make the
    // counts below fail.
    dialogs->SetDefaultAnswer(1);
    view->Navigator()->UpdateButtons();
    EXPECT_FALSE(view->Navigator()->ButtonEnabled(nbDelete));
    // Click is called although the button is disabled, and Ctrl+Del does not go through the button
    // at all; both have to be refused.
    view->Navigator()->Click(nbDelete);
    Key(Tree(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ds.RecordCount(), 1000);
    EXPECT_TRUE(dialogs->Messages().empty());
}

// Handlers a screen hangs on the grid run from the event loop: their errors are shown, the
// grid stays.
TEST_F(GridDeleting, AHandlerThatRaisesIsShownAndTheGridStays)
{
    const int extra = view->Navigator()->AddCustomButton(QStringLiteral("Extra"));
    // The index identifies the button, so the handler raises only for the added one and leaves the
    // standard buttons alone.
    view->Navigator()->OnButtonClick = [&](int index, bool&) {
        if (index == extra)
            throw Exception(QStringLiteral("botão recusado"));
    };
    view->OnKeyDown = [](TGridView*, int& key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_F5)
            throw Exception(QStringLiteral("tecla recusada"));
    };
    // Pressing the button itself takes the same path as a user's click, so the exception has to be
    // caught before it leaves the button's signal.
    view->Navigator()->Button(extra)->click();
    Key(Tree(), Qt::Key_F5);
    // Both errors arrive in the order raised, so the first one did not stop the grid from handling
    // the key.
    ASSERT_EQ(dialogs->Messages().size(), 2u);
    EXPECT_EQ(dialogs->Messages()[0].text, QStringLiteral("botão recusado"));
    EXPECT_EQ(dialogs->Messages()[1].text, QStringLiteral("tecla recusada"));
    EXPECT_EQ(dialogs->Messages()[1].kind, TMessageKind::Error);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(ds.RecordCount(), 1000);
}

} // namespace

// TGridView: the current record, selection and deleting, cell editing, navigation, and the
// keys and mouse events the view hears.
#include "platform/ui/grid/GridView.h"

#include "platform/dataset/DataSet.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/grid/GridDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>

// ---- Current record ----

void TGridView::SyncCurrent(int dataRow)
{
    // syncing_ is a depth counter, above zero while this class moves the tree or the dataset
    // itself. SyncCurrent carries the dataset's row to the tree and CurrentChanged carries the
    // tree's row to the dataset; the counter stops one from answering the other in a loop.
    if (syncing_ > 0)
        return;
    const TDataSet* ds = DataSet();
    QModelIndex target;
    // With no current cell column() is -1, which becomes column 0; otherwise the user stays in the
    // same column while the row changes.
    const int column = std::max(0, tree_->currentIndex().column());
    if (ds && ds->State() == dsInsert) {
        // The record being inserted: the new-item row or the row after the records.
        const int rows = model_->rowCount();
        const QModelIndex last = model_->index(rows - 1, column);
        target = model_->RowKind(last) == grkInserting ? last : model_->NewItemRowIndex(column);
    } else if (dataRow >= 0) {
        target = model_->IndexOfDataRow(dataRow, column);
    }
    // An invalid target, such as row -1 outside an insert, leaves the tree where it is. A target
    // that is already current must return too: ClearAndSelect below would reduce a selection of
    // several rows to one.
    if (!target.isValid() || target == tree_->currentIndex())
        return;
    ++syncing_;
    tree_->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree_->scrollTo(target);
    --syncing_;
}

void TGridView::CurrentChanged(const QModelIndex& current)
{
    // The tree's move is followed by the dataset from here on; moves made by SyncCurrent and
    // SetFocusedColumn are ignored because they raise syncing_.
    if (syncing_ > 0 || !current.isValid())
        return;
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return;
    const TGridRowKind kind = model_->RowKind(current);
    // A detail row belongs to no record of its own to move to, so the dataset stays where it is
    // and nothing is posted.
    if (kind == grkDetail) {
        DetailRowFocused();
        return;
    }
    bool ok = true;
    if (kind == grkData) {
        // Moving the dataset may call back into SyncCurrent; with the counter raised that call
        // does nothing while the tree is still in its own change.
        ++syncing_;
        ok = model_->MoveToDataRow(model_->DataRow(current));
        --syncing_;
    } else if (kind == grkNewItem || kind == grkGroup || kind == grkInserting) {
        // Leaving a record for a row that is not it: the record is posted.
        const bool onInsertRow = model_->RowKind(model_->index(model_->rowCount() - 1, 0)) == grkInserting;
        // In dsEdit each of the three row kinds counts as leaving. In dsInsert a group row does,
        // but the new-item row does so only when the last row is the inserting one, since
        // otherwise the new-item row stands for the very record being inserted. Going to the
        // inserting row during an insert posts nothing.
        const bool leaving = ds->State() == dsEdit
                             || (ds->State() == dsInsert && (kind == grkGroup || (kind == grkNewItem && onInsertRow)));
        if (leaving) {
            // The open editor's value has to reach the record before Post, so PostEditingData
            // comes first; both run under the counter because posting can move the current row.
            ++syncing_;
            PostEditingData();
            model_->Post();
            --syncing_;
        }
    }
    // The way back is queued, so the tree finishes the change that called this method before its
    // current cell is moved again.
    if (!ok) {
        // The move failed (the record could not be posted): back to where the dataset is.
        QMetaObject::invokeMethod(this, [this] {
            // The dataset is asked again when the queued call runs, as it may have been closed or
            // moved since. Row -1 gives SyncCurrent no target.
            const TDataSet* d = DataSet();
            SyncCurrent(d && d->Active() ? d->ActiveRow() : -1);
        }, Qt::QueuedConnection);
    }
    navigator_->UpdateButtons();
}

TGridColumn* TGridView::FocusedColumn() const
{
    // Column -1 (no current cell) and sections beyond the columns give null, so callers must check
    // the result.
    const int c = tree_->currentIndex().column();
    return c >= 0 && c < ColumnCount() ? Columns(c) : nullptr;
}

void TGridView::SetFocusedColumn(TGridColumn* column)
{
    if (!column)
        return;
    QModelIndex cur = tree_->currentIndex();
    // Without a current cell the dataset's active record supplies the row; if that is not shown
    // either, there is no cell to focus and the call has no effect.
    if (!cur.isValid()) {
        const TDataSet* ds = DataSet();
        cur = ds && ds->Active() ? model_->IndexOfDataRow(ds->ActiveRow()) : QModelIndex();
        if (!cur.isValid())
            return;
    }
    ++syncing_;
    // NoUpdate changes the current cell and keeps the selected rows. The counter keeps
    // CurrentChanged from treating a change of column as a move to another record.
    tree_->selectionModel()->setCurrentIndex(cur.siblingAtColumn(column->Index()), QItemSelectionModel::NoUpdate);
    --syncing_;
}

std::vector<int> TGridView::SelectedRows() const
{
    std::vector<int> rows;
    // Group, detail and new-item rows can be selected as well but hold no record of the dataset,
    // so they are left out.
    for (const QModelIndex& i : tree_->selectionModel()->selectedRows())
        if (model_->RowKind(i) == grkData)
            rows.push_back(model_->DataRow(i));
    // With no data row selected, the active record counts as the selection, provided it is shown
    // and is not being inserted. Callers therefore get one row when the user has merely placed the
    // cursor.
    if (rows.empty()) {
        const TDataSet* ds = DataSet();
        if (ds && ds->Active() && ds->ActiveRow() >= 0 && ds->State() != dsInsert
            && model_->ShownPosition(ds->ActiveRow()) >= 0)
            rows.push_back(ds->ActiveRow());
        return rows;
    }
    // The selection model gives rows in no promised order. Sorting by shown position, not by data
    // row, follows the screen: data rows 2 and 7 shown at positions 3 and 0 come out as 7, 2.
    std::sort(rows.begin(), rows.end(), [this](int a, int b) { return model_->ShownPosition(a) < model_->ShownPosition(b); });
    return rows;
}

int TGridView::SelectedRecordCount() const
{
    return static_cast<int>(SelectedRows().size());
}

Variant TGridView::SelectedValue(int n, const QString& fieldName) const
{
    // n counts in the shown order of SelectedRows, which is built anew on each call. An n out of
    // range or an unknown field gives an empty Variant.
    const std::vector<int> rows = SelectedRows();
    const TDataSet* ds = DataSet();
    if (!ds || n < 0 || n >= static_cast<int>(rows.size()))
        return Variant();
    const TField* f = ds->FindField(fieldName);
    if (!f)
        return Variant();
    return model_->RecordValue(rows[static_cast<size_t>(n)], f);
}

void TGridView::SelectAll()
{
    if (!multiSelect_)
        return;
    // selectAll reaches only the rows the model already has, so the remaining records are read
    // first.
    model_->FetchAll();
    tree_->selectAll();
}

void TGridView::ClearSelection()
{
    tree_->clearSelection();
}

void TGridView::DeleteSelected()
{
    if (!model_->Deleting())
        return;
    // The rows are collected before the question, so the count asked about is the count deleted,
    // including the single active record when nothing is selected.
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    if (model_->DeletingConfirmation() && !ConfirmDelete(static_cast<int>(rows.size())))
        return;
    // This must follow SelectedRows: with the selection cleared, that method would return the
    // active record alone.
    tree_->clearSelection();
    model_->DeleteRows(std::move(rows));
}

bool TGridView::ConfirmDelete(int count) const
{
    TMessageRequest r;
    r.kind = TMessageKind::Confirmation;
    r.title = QStringLiteral("Confirmação");
    r.text = count == 1 ? QStringLiteral("Deseja apagar o registro agora?")
                        : QStringLiteral("Deseja apagar os %1 registros selecionados?").arg(count);
    r.document = r.text.toHtmlEscaped();
    r.buttons[0] = {true, QStringLiteral("Sim")};
    r.buttons[1] = {true, QStringLiteral("Não")};
    // Just answer 1 lets DeleteSelected go on; any other result keeps the records.
    return DialogService().ShowMessage(r).button == 1;
}

// ---- Editing ----

bool TGridView::ShowEditor()
{
    const QModelIndex cur = tree_->currentIndex();
    // edit() on a cell without the editable flag fails with a warning from Qt, so the flag is
    // tested first.
    if (!cur.isValid() || !(model_->flags(cur) & Qt::ItemIsEditable))
        return false;
    tree_->edit(cur);
    // edit() returns nothing, so success is read from whether an editor now stands in the current
    // cell.
    return ActiveEditor() != nullptr;
}

QWidget* TGridView::ActiveEditor() const
{
    const QModelIndex cur = tree_->currentIndex();
    if (!cur.isValid())
        return nullptr;
    // indexWidget can also return a widget that is no editor; EditorColumn tells the delegate's
    // own editors apart.
    QWidget* w = tree_->indexWidget(cur);
    return w && TGridDelegate::EditorColumn(w) ? w : nullptr;
}

bool TGridView::PostEditingData()
{
    // True means nothing stands in the way: either no editor was open or its value was committed.
    // False means the delegate refused the value, which stays in the editor uncommitted.
    QWidget* e = ActiveEditor();
    if (!e)
        return true;
    if (delegate_->Refuses(e)) {
        model_->RefuseUpdate();
        return false;
    }
    delegate_->Commit(e);
    return true;
}

void TGridView::FocusNewItemRow(TGridColumn* column)
{
    // A null column keeps the current one, or takes column 0 when there is no current cell.
    const int c = column ? column->Index() : std::max(0, tree_->currentIndex().column());
    const QModelIndex target = model_->NewItemRowIndex(c);
    if (!target.isValid())
        return;
    tree_->setFocus();
    // syncing_ is not raised here, so CurrentChanged runs and posts a record that was being edited
    // before the new-item row takes over.
    tree_->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree_->scrollTo(target);
}

void TGridView::MoveToCell(QWidget* editor, int step)
{
    // Closing the editor can change the model, and with it row numbers; a persistent index follows
    // its cell or turns invalid, which is tested below. NoHint keeps the view from choosing a next
    // cell itself.
    const QPersistentModelIndex from(tree_->currentIndex());
    emit delegate_->closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (!from.isValid())
        return;
    const QHeaderView* h = tree_->header();
    // Both a hidden section and a column that takes no focus are stepped over.
    auto usable = [&](int logical) {
        return !h->isSectionHidden(logical) && Columns(logical)->Focusable();
    };
    // The walk goes by screen order, not column number. From visual position 2 with step 1, a
    // hidden section at 3 is passed and the cell at 4 is taken; the index is turned back to a
    // logical one for the model.
    int visual = h->visualIndex(from.column()) + step;
    while (visual >= 0 && visual < h->count() && !usable(h->logicalIndex(visual)))
        visual += step;
    QModelIndex next;
    // Still inside the row: the neighbour is found. Past the end, only a data row continues below;
    // from other kinds of row next stays invalid and the focus does not move.
    if (visual >= 0 && visual < h->count()) {
        next = from.sibling(from.row(), h->logicalIndex(visual));
    } else if (model_->RowKind(from) == grkData) {
        // Past the row's end: the first (or last) cell of the next (or previous) row.
        const QModelIndex row = step > 0 ? tree_->indexBelow(from.sibling(from.row(), 0)) : tree_->indexAbove(from.sibling(from.row(), 0));
        // A group, detail or new-item row next to this one ends the walk instead of being jumped
        // over.
        if (!row.isValid() || model_->RowKind(row) != grkData)
            return;
        // Forwards the search starts at the first section, backwards at the last, and skips
        // unusable ones just as above.
        int v = step > 0 ? 0 : h->count() - 1;
        while (v >= 0 && v < h->count() && !usable(h->logicalIndex(v)))
            v += step;
        if (v < 0 || v >= h->count())
            return;
        next = row.sibling(row.row(), h->logicalIndex(v));
    }
    if (!next.isValid())
        return;
    // The counter is left alone on purpose of the move: CurrentChanged has to take the dataset to
    // the new record.
    tree_->selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Handlers of the change may have put the current cell elsewhere, so the editor opens only if
    // the move held and the cell can be edited.
    if (tree_->currentIndex() == next && (model_->flags(next) & Qt::ItemIsEditable))
        tree_->edit(next);
}

// ---- Navigation ----

int TGridView::CurrentPosition() const
{
    const TDataSet* ds = DataSet();
    // The position counts shown records, so it can differ from the data row; -1 means no open
    // dataset.
    return ds && ds->Active() ? model_->ShownPosition(ds->ActiveRow()) : -1;
}

void TGridView::GoToPosition(int position)
{
    // Besides having nowhere to go, an empty grid would give std::clamp an upper bound of -1 below
    // its lower bound 0, which is undefined.
    const int n = model_->ShownRecordCount();
    if (n == 0)
        return;
    // GoPrior on the first record passes -1 and GoNext on the last passes n; both end on a valid
    // record here.
    position = std::clamp(position, 0, n - 1);
    // The open editor's value is committed while its record is still the active one.
    PostEditingData();
    model_->MoveToDataRow(model_->ShownDataRow(position));
    const TDataSet* ds = DataSet();
    // The tree follows ActiveRow, not the position asked for, so after a failed move it shows
    // where the dataset really is.
    if (ds && ds->Active())
        SyncCurrent(ds->ActiveRow());
}

void TGridView::GoFirst()
{
    GoToPosition(0);
}

void TGridView::GoPrior()
{
    const int p = CurrentPosition();
    // With no known position the move starts at the first record.
    GoToPosition(p < 0 ? 0 : p - 1);
}

void TGridView::GoNext()
{
    // With 50 records shown and p at 49, p + 1 reaches the count and another packet is read;
    // position 50 then exists. If none came, GoToPosition clamps back to 49.
    const int p = CurrentPosition();
    // Past the records read so far: the dataset's next packet first.
    if (TDataSet* ds = DataSet(); ds && p + 1 >= model_->ShownRecordCount() && ds->CanFetchMore())
        model_->Guard([&] { ds->FetchMore(); });
    GoToPosition(p < 0 ? 0 : p + 1);
}

void TGridView::GoLast()
{
    // The count on the next line is that of the last record only once all records have been read.
    model_->Guard([&] { model_->FetchAll(); });
    GoToPosition(model_->ShownRecordCount() - 1);
}

// ---- Keys ----

QMenu* TGridView::PopupMenu() const
{
    return popupMenu_;
}

void TGridView::SetPopupMenu(QMenu* menu)
{
    popupMenu_ = menu;
}

bool TGridView::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true from this filter swallows the event, false lets the watched widget handle it.
    // Swallowing the press keeps the current cell, and so the editor, in place.
    if (watched == tree_->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        // A cell holding a number that is none keeps the record until it is corrected.
        if (QWidget* editor = ActiveEditor(); editor && delegate_->Refuses(editor))
            return true;
    }
    if (watched == tree_->viewport() && event->type() == QEvent::ContextMenu && popupMenu_) {
        popupMenu_->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    // With hints off the tree handles the event itself. With them on it is consumed even for an
    // empty hint, which takes down a tip left from the cell before.
    if (watched == tree_->viewport() && event->type() == QEvent::ToolTip) {
        if (!cellHints_)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        const QString hint = CellHint(tree_->indexAt(help->pos()));
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, tree_->viewport());
        return true;
    }
    if (watched == tree_->header()->viewport()) {
        // A header let go over the group-by box groups by its column.
        QHeaderView* h = tree_->header();
        // logicalIndexAt gives -1 beyond the last section, and such a press is ignored on release.
        if (event->type() == QEvent::MouseButtonPress) {
            pressedSection_ = h->logicalIndexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease && pressedSection_ >= 0) {
            // The section is cleared before anything else, because the release sent to the header
            // below passes through this filter again and must not group a second time.
            const int section = pressedSection_;
            pressedSection_ = -1;
            const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (GroupByBoxVisible() && section < ColumnCount()
                && groupBox_->rect().contains(groupBox_->mapFromGlobal(global))) {
                // The header ends its press away from every section: no click, no sort.
                QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton,
                                 Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(h->viewport(), &away);
                TGridColumn* c = Columns(section);
                // A new grouping goes innermost: with two columns grouped it gets index 2. A
                // column already grouped keeps its level.
                if (c->GroupIndex() < 0)
                    c->SetGroupIndex(static_cast<int>(model_->GroupedColumns().size()));
                return true;
            }
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == findEdit_) {
        // The first Escape empties the text; the next one, on an empty field, closes the panel if
        // the user opened it.
        if (key->key() == Qt::Key_Escape) {
            if (findEdit_->text().isEmpty() && findMode_ == fpManual)
                ShowFindPanel(false);
            else
                findEdit_->clear();
            return true;
        }
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            tree_->setFocus();
            return true;
        }
        return false;
    }
    // Of the other watched widgets only key presses get this far, and DetailKey has the first say.
    if (watched != tree_)
        return DetailKey(watched, key->key(), key->modifiers()) || QWidget::eventFilter(watched, event);
    if (OnKeyDown) {
        int k = key->key();
        // The handler swallows the key by setting k to 0. A handler that fails inside Guard
        // swallows it as well.
        if (!model_->Guard([&] { OnKeyDown(this, k, key->modifiers()); }))
            return true;
        if (k == 0)
            return true;
    }
    // The mask drops the keypad flag, so the comparisons with NoModifier and ControlModifier also
    // hold for keys of the numeric keypad.
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (DetailKey(watched, key->key(), mods))
        return true;
    if (key->key() == Qt::Key_F && mods == Qt::ControlModifier && findMode_ == fpManual) {
        ShowFindPanel(true);
        return true;
    }
    if (key->key() == Qt::Key_PageDown && !(mods & Qt::AltModifier)) {
        // The tree's own page stops at the rows read so far: a page below is read first.
        const QModelIndex cur = tree_->currentIndex();
        // A cell below a parent has a row number within that parent, useless as a count from the
        // top, so counting then starts at row 0.
        const QModelIndex top = cur.isValid() && !cur.parent().isValid() ? cur : QModelIndex();
        // An empty rectangle has height 0; the minimum of 1 protects the division.
        const int height = std::max(1, tree_->visualRect(top.isValid() ? top : model_->index(0, 0)).height());
        // A viewport 400 high with rows of 20 gives 400 / 20 + 1 = 21; from row 10 the model is
        // asked for 10 + 21 + 1 = 32 rows. Returning false then leaves the paging to the tree.
        const int page = tree_->viewport()->height() / height + 1;
        model_->Guard([&] { model_->FetchRows((top.isValid() ? top.row() : 0) + page + 1); });
        return false;
    }
    if (key->key() == Qt::Key_End && !(mods & Qt::AltModifier)) {
        // The tree's own move to the last row would stop at the rows read so far.
        model_->Guard([&] { model_->FetchAll(); });
        return false;
    }
    // Insert and Ctrl+Delete go through the navigator, so they act as its buttons do; Delete alone
    // is left to the tree.
    if (key->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
        navigator_->Click(nbInsert);
        return true;
    }
    if (key->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
        navigator_->Click(nbDelete);
        return true;
    }
    if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        const TDataSet* ds = DataSet();
        // Escape is consumed only when there is an edit or insert to cancel; otherwise it passes
        // on.
        if (ds && IsEditState(ds->State())) {
            model_->Cancel();
            return true;
        }
    }
    return false;
}

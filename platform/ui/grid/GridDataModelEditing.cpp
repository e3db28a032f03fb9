// TGridDataModel: editing the records, the new-item row's insert, and the navigator's actions,
// errors reported.
#include "platform/ui/grid/GridDataModelInternal.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"

using gridmodel::CompareNullsFirst;

// ---- Editing ----

void TGridDataModel::Report(const Exception& e) const
{
    // A handler replaces the error box entirely.
    if (OnError) {
        OnError(e);
        return;
    }
    TMessageRequest r;
    r.kind = TMessageKind::Error;
    r.title = QStringLiteral("Erro");
    r.text = e.Message();
    // Escaped so that characters such as < in a message appear as text instead of being read as
    // markup.
    r.document = e.Message().toHtmlEscaped();
    r.buttons[0] = {true, QStringLiteral("OK")};
    DialogService().ShowMessage(r);
}

bool TGridDataModel::Guard(const std::function<void()>& action)
{
    // An abort ends the action without a message, which is how a post stopped by Link::UpdateData
    // stays quiet; other errors are reported. Both give false, so callers can't tell a refusal
    // from a failure.
    try {
        action();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const Exception& e) {
        if (IsSilentAbort(e)) // a script's EAbort
            return false;
        Report(e);
    } catch (const std::exception& e) {
        Report(Exception(QString::fromUtf8(e.what())));
    }
    return false;
}

bool TGridDataModel::MoveToDataRow(int row)
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || row < 0 || row >= ds->RowCount())
        return false;
    // During an insert the dataset stands on the new record whatever ActiveRow says, so the move
    // has to be made.
    if (ds->ActiveRow() == row && ds->State() != dsInsert)
        return true;
    // Rows count from 0 and record numbers from 1, so row 0 is record 1. The second test catches a
    // move that raised no error but ended on another row.
    return Guard([&] { ds->SetRecNo(row + 1); }) && ds->ActiveRow() == row;
}

bool TGridDataModel::BeginEdit(const QModelIndex& index)
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return false;
    switch (RowKind(index)) {
    case grkNewItem:
        // Going from cell to cell within the new-item row continues the same insert instead of
        // appending again.
        if (ds->State() == dsInsert && insertFromNewItem_)
            return true;
        if (!inserting_)
            return false;
        return Guard([&] {
            // A pending edit is settled before the flag is set, because EditingChanged clears the
            // flag whenever the dataset is not inserting.
            if (IsEditState(ds->State()))
                ds->CheckBrowseMode();
            // Set before Append so that EditingChanged, when notified of the insert, already knows
            // it belongs to the new-item row and needs no row of its own.
            insertFromNewItem_ = true;
            try {
                ds->Append();
            } catch (...) {
                insertFromNewItem_ = false;
                throw;
            }
        });
    case grkInserting:
        return ds->State() == dsInsert;
    case grkData:
        if (!MoveToDataRow(DataRow(index)))
            return false;
        // An edit already under way is accepted before editing_ and AutoEdit are consulted; those
        // only govern starting one.
        if (ds->State() == dsEdit)
            return true;
        if (!editing_)
            return false;
        {
            // Guard's own result won't do: with AutoEdit off the action returns early and Guard
            // still gives true, though no edit began.
            bool ok = false;
            Guard([&] {
                if (DataSource() && !DataSource()->AutoEdit())
                    return;
                ds->Edit();
                ok = ds->State() == dsEdit;
            });
            return ok;
        }
    case grkGroup:
    case grkDetail:
        break;
    }
    return false;
}

bool TGridDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    TGridColumn* c = Columns(index.column());
    TField* f = c->Field();
    TDataSet* ds = DataSet();
    if (!f || !ds || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    // A check state becomes a boolean, and only Qt::Checked counts as true.
    Variant v = c->ValueFromEditor(role == Qt::CheckStateRole ? QVariant(value.toInt() == Qt::Checked) : value);
    const TGridRowKind kind = RowKind(index);
    // Leaving an editor without a change neither starts an edit nor marks the record.
    if (kind == grkData) {
        // The values must agree both in comparison and as text, so one that compares equal but
        // reads differently is still stored. Two empty values count as unchanged.
        const Variant old = CellValue(DataRow(index), c);
        if (old.IsNullOrEmpty() == v.IsNullOrEmpty() && CompareNullsFirst(old, v) == 0
            && (old.IsNullOrEmpty() || old.AsString() == v.AsString()))
            return true;
    } else if (kind == grkNewItem && !(ds->State() == dsInsert && insertFromNewItem_) && v.IsNullOrEmpty()) {
        return true;
    }
    // Runs before BeginEdit, so a rejected value leaves the dataset's state alone. A handler that
    // throws also rejects, and one that gives no error text rejects silently.
    if (c->OnValidate) {
        QString error;
        bool accept = true;
        if (!Guard([&] { c->OnValidate(c, v, error, accept); }))
            return false;
        if (!accept) {
            if (!error.isEmpty())
                Report(Exception(error));
            return false;
        }
    }
    if (!BeginEdit(index))
        return false;
    bool ok = Guard([&] { f->SetValue(v); });
    // Only existing records are posted at once; a record from the new-item row stays open so its
    // other cells can be filled. A failed post makes the result false.
    if (ok && c->Properties().ImmediatePost && kind == grkData)
        ok = Guard([&] { ds->Post(); });
    EmitRowsChanged();
    return ok;
}

void TGridDataModel::Post()
{
    TDataSet* ds = DataSet();
    if (ds && IsEditState(ds->State()))
        Guard([&] { ds->Post(); });
}

void TGridDataModel::Cancel()
{
    TDataSet* ds = DataSet();
    // Cancel also leaves the dsSetKey state, which Post ignores.
    if (ds && (IsEditState(ds->State()) || ds->State() == dsSetKey))
        Guard([&] { ds->Cancel(); });
}

void TGridDataModel::InsertRecord()
{
    TDataSet* ds = DataSet();
    // insertFromNewItem_ is not set here, so this insert gets an extra row after the records.
    if (ds && ds->Active() && inserting_)
        Guard([&] { ds->Insert(); });
}

void TGridDataModel::EditRecord()
{
    TDataSet* ds = DataSet();
    if (ds && ds->Active() && editing_)
        Guard([&] { ds->Edit(); });
}

void TGridDataModel::Refresh()
{
    TDataSet* ds = DataSet();
    if (ds && ds->Active())
        Guard([&] { ds->Refresh(); });
}

void TGridDataModel::DeleteRows(std::vector<int> rows)
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || rows.empty())
        return;
    // Row numbers shift as records go: after deleting row 2, the former row 5 is row 4. Bookmarks
    // keep pointing at the chosen records.
    std::vector<TBookmark> marks;
    for (int r : rows)
        if (r >= 0 && r < ds->RowCount())
            marks.push_back(ds->RowBookmark(r));
    if (marks.size() == 1) {
        if (MoveToDataRow(rows.front()))
            Guard([&] { ds->Delete(); });
        return;
    }
    // Holds back rebuilds during the deletes, so the rows are built once at the end.
    ++busy_;
    Guard([&] {
        // Pending changes in the current record are dropped, not posted.
        if (IsEditState(ds->State()))
            ds->Cancel();
        ds->DisableControls();
        // Re-enables the controls even when a delete throws. It runs before busy_ is lowered, so
        // the notifications it releases still start no rebuild.
        struct Enable
        {
            TDataSet* ds;
            ~Enable() { ds->EnableControls(); }
        } enable{ds};
        // A bookmark no longer valid is skipped, as when a row was listed twice. An error ends the
        // loop, and the records deleted before it stay deleted.
        for (const TBookmark& b : marks)
            if (ds->BookmarkValid(b)) {
                ds->GotoBookmark(b);
                ds->Delete();
            }
    });
    --busy_;
    // Must follow the lowering of busy_, or it would only be noted. The signals come last so that
    // the row number they carry fits the new rows.
    Rebuild();
    emit CurrentRecordChanged(ds->ActiveRow());
    emit StateChanged();
}

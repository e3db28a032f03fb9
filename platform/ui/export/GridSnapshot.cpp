/*
 * Turns a live grid view into a snapshot whose column descriptions are copied at once but whose
 * rows are read when someone walks them. GridSnapshotOf collects the shown columns and gives the
 * snapshot a source built on a TViewWalker; ForEachRow then runs that source, which passes group,
 * record, detail and footer rows to the visitor. One row object is reused for the whole walk, so a
 * visitor that wants to keep a row must copy it. A visitor returning false ends the walk at every
 * level.
 */
#include "platform/ui/export/GridSnapshot.h"

#include "platform/dataset/DataSet.h"
#include "platform/ui/grid/GridView.h"

#include <QHeaderView>
#include <QPointer>
#include <QTreeView>
#include <algorithm>

void TGridSnapshot::ForEachRow(const TSnapshotVisitor& visit) const
{
    // A source takes precedence over stored rows and is run afresh on each call.
    if (source_) {
        source_(visit);
        return;
    }
    for (const TSnapshotRow& row : rows_)
        if (!visit(row))
            return;
}

void TGridSnapshot::SetSource(TRowSource source, int rowCountHint)
{
    source_ = std::move(source);
    // GridSnapshotOf passes -1 when the number of rows cannot be told without walking.
    sourceRows_ = rowCountHint;
    rows_.clear();
}

const std::vector<TSnapshotColumn>* TGridSnapshot::AddDetailColumns(std::vector<TSnapshotColumn> columns)
{
    // Each list has its own allocation, so the returned pointer stays valid when more lists are
    // added or the snapshot is moved; detail rows carry that pointer.
    detailColumns_.push_back(std::make_unique<std::vector<TSnapshotColumn>>(std::move(columns)));
    return detailColumns_.back().get();
}

namespace {

// The columns a view shows, in their order; grouped columns show as group rows instead.
std::vector<TGridColumn*> ShownColumns(const TGridView* view)
{
    std::vector<TGridColumn*> shown;
    for (int i = 0; i < view->ColumnCount(); ++i) {
        TGridColumn* c = view->Columns(i);
        // The order found here is the order of cells in every row, as DescribeColumns and
        // FillCells both follow this list.
        if (c->Visible() && c->GroupIndex() < 0)
            shown.push_back(c);
    }
    return shown;
}

std::vector<TSnapshotColumn> DescribeColumns(const std::vector<TGridColumn*>& columns)
{
    std::vector<TSnapshotColumn> out;
    out.reserve(columns.size());
    for (const TGridColumn* c : columns) {
        TSnapshotColumn s;
        s.Caption = c->Caption();
        s.Width = c->Width();
        s.Alignment = c->Alignment();
        s.Kind = c->Kind();
        s.DateMode = c->Properties().DateMode;
        s.DisplayFormat = c->Properties().DisplayFormat;
        if (const TField* f = c->Field()) {
            // The column's own format wins; the field's is a fallback.
            if (s.DisplayFormat.isEmpty())
                s.DisplayFormat = f->DisplayFormat();
            // A column not set up as a date but bound to a date or time field takes its mode from
            // the field type: ftDate gives gdDate, ftTime gives gdTime, the others gdDateTime.
            if (c->Kind() != gkDate && IsDateTimeFieldType(f->DataType()))
                s.DateMode = f->DataType() == ftDate ? gdDate : f->DataType() == ftTime ? gdTime : gdDateTime;
            // Only plain text columns become currency, so a kind chosen on the column is kept.
            if (c->Kind() == gkText && f->Currency())
                s.Kind = gkCurrency;
        }
        s.Decimals = c->Properties().Decimals;
        out.push_back(std::move(s));
    }
    return out;
}

// Reads the view during the walk. Views are held by guarded pointers that turn null when a view is
// deleted, but the column pointers are plain and need the grid's columns to stay in place until
// the last walk.
struct TViewWalker
{
    struct Detail
    {
        QPointer<TGridView> View;
        std::vector<TGridColumn*> Columns;
        // Owned by the snapshot, not by the walker.
        const std::vector<TSnapshotColumn>* Described = nullptr;
    };

    QPointer<TGridView> View;
    std::vector<TGridColumn*> Columns;
    std::vector<Detail> Details;
    bool Footer = false;
    TSnapshotRow Row; // reused for every row: cells keep their capacity

    void FillCells(TGridDataModel* model, int dataRow, const std::vector<TGridColumn*>& columns)
    {
        // Cell i always belongs to columns[i]. Image columns keep their cell, without text or
        // value, so later cells do not shift.
        Row.Cells.resize(columns.size());
        for (size_t i = 0; i < columns.size(); ++i) {
            const TGridColumn* c = columns[i];
            const Variant v = model->RecordValue(dataRow, c->Field());
            TSnapshotCell& cell = Row.Cells[i];
            cell.Text = c->Kind() == gkImage ? QString() : c->DisplayTextOf(v);
            cell.Value = c->Kind() == gkImage ? QVariant() : v.ToQVariant();
        }
    }

    bool DataRow(int dataRow, const TSnapshotVisitor& visit)
    {
        Row.Kind = srData;
        Row.Level = 0;
        Row.Text.clear();
        Row.DetailColumns = nullptr;
        FillCells(View->Model(), dataRow, Columns);
        if (!visit(Row))
            return false;
        // The record itself is passed on first. Then the master's cursor is moved to it, so that
        // the detail counts and rows below are read with this record current; if the move fails,
        // its details are left out and the walk goes on.
        if (Details.empty() || !View->Model()->MoveToDataRow(dataRow))
            return true;
        for (Detail& d : Details) {
            if (!d.View)
                continue;
            TGridDataModel* dm = d.View->Model();
            const int n = dm->ShownRecordCount();
            // A detail without records gets no header row either.
            if (n == 0)
                continue;
            Row.Kind = srDetailHeader;
            Row.Level = 1;
            // Stays set for the records that follow, as the same row object is reused and just its
            // kind and cells change.
            Row.DetailColumns = d.Described;
            Row.Cells.clear();
            if (!visit(Row))
                return false;
            Row.Kind = srDetail;
            for (int p = 0; p < n; ++p) {
                FillCells(dm, dm->ShownDataRow(p), d.Columns);
                if (!visit(Row))
                    return false;
            }
        }
        return true;
    }

    bool Tree(TGridDataModel* model, const QModelIndex& parent, int level, const TSnapshotVisitor& visit)
    {
        const int rows = model->rowCount(parent);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex idx = model->index(r, 0, parent);
            switch (model->RowKind(idx)) {
            case grkGroup:
                Row.Kind = srGroup;
                Row.Level = level;
                Row.Text = model->data(idx, Qt::DisplayRole).toString();
                Row.Cells.clear();
                Row.DetailColumns = nullptr;
                // The group row goes out before its children, whose calls overwrite the shared
                // row. The level grows by one per nested group.
                if (!visit(Row) || !Tree(model, idx, level + 1, visit))
                    return false;
                break;
            case grkData:
                if (!DataRow(model->DataRow(idx), visit))
                    return false;
                break;
            default:
                break; // the new-item row and a record being inserted are not exported
            }
        }
        return true;
    }

    // The footer places a record count without a field under the first column on screen,
    // which is the header's order, not the model's.
    const TGridColumn* FirstOnScreen() const
    {
        const QHeaderView* h = View->TreeView()->header();
        TGridDataModel* model = View->Model();
        for (int v = 0; v < h->count(); ++v) {
            const int logical = h->logicalIndex(v);
            // Header sections beyond the model's columns are passed over, since they have no
            // column to return.
            if (!h->isSectionHidden(logical) && logical < model->ColumnCount())
                return model->Columns(logical);
        }
        return nullptr;
    }

    bool FooterRow(const TSnapshotVisitor& visit)
    {
        TGridDataModel* model = View->Model();
        Row.Kind = srFooter;
        Row.Level = 0;
        Row.Text.clear();
        Row.DetailColumns = nullptr;
        // Starts from blank cells, because the reused row may still hold the last record's values.
        Row.Cells.assign(Columns.size(), TSnapshotCell{});
        std::vector<int> items(Columns.size(), 0);
        const TGridColumn* first = FirstOnScreen();
        for (const TGridSummaryItem& item : model->FooterSummaryItems()) {
            const TGridColumn* c = item.FieldName.isEmpty() ? first : model->ColumnByFieldName(item.FieldName);
            // An item whose column is hidden, grouped or not found is skipped; a null first column
            // ends up here too.
            const auto at = std::find(Columns.begin(), Columns.end(), c);
            if (at == Columns.end())
                continue;
            const size_t i = static_cast<size_t>(at - Columns.begin());
            // Keeps the typed value of the first item and counts the rest. A sum alone on a column
            // stays a number; a sum and a count together make items[i] 2, and the cell's text
            // replaces the value below.
            if (++items[i] == 1)
                Row.Cells[i].Value = model->SummaryValue(item).ToQVariant();
        }
        for (size_t i = 0; i < Columns.size(); ++i) {
            TSnapshotCell& cell = Row.Cells[i];
            cell.Text = View->FooterText(Columns[i]);
            // Several items share one cell: only their text says which is which.
            if (items[i] != 1)
                cell.Value = cell.Text.isEmpty() ? QVariant() : QVariant(cell.Text);
        }
        return visit(Row);
    }

    void Walk(const TSnapshotVisitor& visit)
    {
        if (!View)
            return;
        TGridDataModel* model = View->Model();
        TDataSet* ds = model->DataSet();
        if (!ds || !ds->Active())
            return;
        // Just the walk over details moves the dataset's cursor, so without details there is no
        // position to restore and -1 says so.
        const int home = Details.empty() ? -1 : ds->ActiveRow();
        bool go = true;
        if (!model->GroupedColumns().empty()) {
            go = Tree(model, QModelIndex(), 0, visit);
        } else {
            const int n = model->ShownRecordCount();
            for (int p = 0; p < n && go; ++p)
                go = DataRow(model->ShownDataRow(p), visit);
        }
        // Done also when the visitor stopped early. The view is tested again because the visitor
        // ran in between and may have led to its deletion.
        if (home >= 0 && View)
            model->MoveToDataRow(home);
        // A stopped walk gets no footer.
        if (go && Footer && View)
            FooterRow(visit);
    }
};

} // namespace

TGridSnapshot GridSnapshotOf(TGridView* view, const TSnapshotOptions& options, const std::vector<TGridView*>& details)
{
    TGridSnapshot snap;
    snap.Options = options;
    if (!view)
        return snap;
    // What is exported or printed is the whole answer, not the part read so far.
    if (TDataSet* ds = view->Model()->DataSet(); ds && ds->CanFetchMore())
        ds->FetchAll();
    // Shared because the source is a copyable function object. Repeated walks use the same walker
    // and its one row, so a walk must not be started from inside another.
    auto walker = std::make_shared<TViewWalker>();
    walker->View = view;
    walker->Columns = ShownColumns(view);
    // Described from the same list the walker keeps, which ties snap.Columns[i] to cell i.
    snap.Columns = DescribeColumns(walker->Columns);
    if (options.ExpandDetails)
        for (TGridView* d : details)
            if (d) {
                TViewWalker::Detail det;
                det.View = d;
                det.Columns = ShownColumns(d);
                // Stored in the snapshot so that the pointer carried by detail rows lasts as long
                // as the snapshot does.
                det.Described = snap.AddDetailColumns(DescribeColumns(det.Columns));
                walker->Details.push_back(std::move(det));
            }
    // A footer without items would be an empty row.
    walker->Footer = !options.DataOnly && view->FooterVisible() && !view->Model()->FooterSummaryItems().empty();
    // Group rows are only known by walking; without groups or details the count is exact.
    const int hint = walker->Details.empty() && view->Model()->GroupedColumns().empty()
                         ? view->Model()->ShownRecordCount() + (walker->Footer ? 1 : 0) : -1;
    snap.SetSource([walker](const TSnapshotVisitor& visit) { walker->Walk(visit); }, hint);
    return snap;
}

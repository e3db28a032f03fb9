// TGridDataModel: the data link, construction, columns, options and rebuilding the rows.
#include "platform/ui/grid/GridDataModelInternal.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Restore.h"

#include <algorithm>
#include <utility>

// Hears the dataset through its data source.
class TGridDataModel::Link : public TDataLink
{
public:
    explicit Link(TGridDataModel* model) : model_(model) {}

protected:
    void ActiveChanged() override
    {
        // Raised before Rebuild, because sorting or grouping during the rebuild may ask the
        // columns for their fields, which must then be looked up again.
        ++model_->fieldStamp_;
        // RebuildNow keeps the larger of fetched_ and the block size, so without this a reopened
        // dataset would start with as many rows as had been scrolled to before.
        model_->fetched_ = 0;
        model_->Rebuild();
        emit model_->StateChanged();
    }
    void LayoutChanged() override
    {
        ++model_->fieldStamp_;
        model_->Rebuild();
        emit model_->ColumnsChanged();
    }
    void DataSetChanged() override
    {
        // The rows are brought up to date first, so that listeners to the two signals below find a
        // model that matches the dataset.
        model_->RecordsChanged();
        TDataSet* ds = DataSet();
        emit model_->CurrentRecordChanged(ds ? ds->ActiveRow() : -1);
        emit model_->StateChanged();
    }
    void DataSetScrolled(int) override
    {
        TDataSet* ds = DataSet();
        emit model_->CurrentRecordChanged(ds ? ds->ActiveRow() : -1);
        emit model_->StateChanged();
    }
    void RecordChanged(TField*) override { model_->EmitRowsChanged(); }
    void EditingChanged() override
    {
        TDataSet* ds = DataSet();
        // The flag has meaning only during an insert. Left set, it would make BeginEdit take a
        // later insert started elsewhere for the new-item row's own.
        if (!ds || ds->State() != dsInsert)
            model_->insertFromNewItem_ = false;
        // Only an insert started outside the new-item row changes the rows (its own row).
        if ((model_->InsertRowPosition() >= 0) != model_->insertRowShown_)
            model_->Rebuild();
        else
            model_->EmitRowsChanged();
        emit model_->StateChanged();
    }
    void UpdateData() override
    {
        // Cleared first so that only a refusal made during this signal counts. RefuseUpdate
        // therefore has to be called while the signal is being delivered, not from a queued slot.
        model_->updateRefused_ = false;
        emit model_->UpdateDataRequested();
        // The record is not posted without the value its editor keeps.
        if (std::exchange(model_->updateRefused_, false))
            Abort();
    }

private:
    TGridDataModel* model_;
};

TGridDataModel::TGridDataModel(QObject* parent)
    : QAbstractItemModel(parent), link_(std::make_unique<Link>(this)), newItemText_(QStringLiteral("Clique aqui para adicionar uma nova linha")),
      root_(std::make_unique<Group>())
{
}

TGridDataModel::~TGridDataModel()
{
    // The link's callbacks reach into the model, and link_, declared first, is destroyed after the
    // other members. Detaching here keeps a late notification from touching members already gone.
    link_->SetDataSource(nullptr);
}

TDataSource* TGridDataModel::DataSource() const
{
    return link_->DataSource();
}

void TGridDataModel::SetDataSource(TDataSource* source)
{
    link_->SetDataSource(source);
    ++fieldStamp_;
    Rebuild();
    emit StateChanged();
}

TDataSet* TGridDataModel::DataSet() const
{
    return link_->DataSet();
}

// ---- Columns ----

TGridColumn* TGridDataModel::CreateColumn(const QString& fieldName)
{
    const int at = ColumnCount();
    beginInsertColumns(QModelIndex(), at, at);
    columns_.push_back(std::make_unique<TGridColumn>(this));
    TGridColumn* c = columns_.back().get();
    c->fieldName_ = fieldName;
    // Turns a width in characters into pixels within 40 to 400: 10 gives 82, 3 gives 33 and is
    // raised to 40, 60 gives 432 and is cut to 400. Without a field or a display width the column
    // keeps its default.
    if (const TField* f = c->Field())
        if (f->DisplayWidth() > 0)
            c->width_ = std::clamp(f->DisplayWidth() * 7 + 12, 40, 400);
    endInsertColumns();
    emit ColumnsChanged();
    return c;
}

void TGridDataModel::DeleteColumn(TGridColumn* column)
{
    const int at = column ? column->Index() : -1;
    if (at < 0)
        return;
    // Both flags are read now because the erase below destroys the column.
    const bool grouped = column->groupIndex_ >= 0;
    const bool sorted = column->sortIndex_ >= 0;
    beginRemoveColumns(QModelIndex(), at, at);
    columns_.erase(columns_.begin() + at);
    endRemoveColumns();
    if (grouped || sorted) {
        // Closes the gap in the group indexes: when the middle one of 0, 1, 2 is deleted, the
        // remaining 0 and 2 become 0 and 1. This precedes Rebuild, which groups by them.
        if (grouped) {
            int i = 0;
            for (TGridColumn* g : GroupedColumns())
                g->groupIndex_ = i++;
        }
        Rebuild();
    }
    emit ColumnsChanged();
}

void TGridDataModel::ClearColumns()
{
    beginResetModel();
    columns_.clear();
    // RebuildNow rather than Rebuild, which would open a second reset inside this one. The columns
    // are already gone, so the order is built without them.
    RebuildNow();
    endResetModel();
    emit ColumnsChanged();
    emit RowsRebuilt();
}

void TGridDataModel::MoveColumn(int from, int to)
{
    // Equal positions must be turned away too: Qt refuses such a move, and endMoveColumns would
    // then have no matching begin.
    if (from < 0 || from >= ColumnCount() || to < 0 || to >= ColumnCount() || from == to)
        return;
    // Qt counts the destination as it was before the move, while `to` is the final index. Moving
    // column 1 to 3 in A B C D passes 4; the erase leaves A C D and the insert at 3 gives A C D B.
    // Moving left needs no correction.
    beginMoveColumns(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    auto c = std::move(columns_[static_cast<size_t>(from)]);
    columns_.erase(columns_.begin() + from);
    columns_.insert(columns_.begin() + to, std::move(c));
    endMoveColumns();
    emit ColumnsChanged();
}

TGridColumn* TGridDataModel::FindColumn(const QString& name) const
{
    for (const auto& c : columns_)
        if (c->name_.compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

TGridColumn* TGridDataModel::ColumnByFieldName(const QString& fieldName) const
{
    // The first match wins, so of several columns bound to one field the leftmost is returned.
    for (const auto& c : columns_)
        if (c->fieldName_.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

void TGridDataModel::CreateDefaultColumns()
{
    beginResetModel();
    columns_.clear();
    // Without a dataset the old columns still go and none replace them.
    if (TDataSet* ds = DataSet())
        for (int i = 0; i < ds->FieldCount(); ++i) {
            const TField* f = ds->Fields(i);
            if (!f->Visible())
                continue;
            columns_.push_back(std::make_unique<TGridColumn>(this));
            TGridColumn* c = columns_.back().get();
            c->fieldName_ = f->FieldName();
            c->name_ = f->FieldName();
            if (f->DisplayWidth() > 0)
                c->width_ = std::clamp(f->DisplayWidth() * 7 + 12, 40, 400);
            // The first matching type decides the kind, so a field's Currency() flag counts only
            // when none of the earlier types applied.
            if (f->DataType() == ftBoolean)
                c->kind_ = gkCheck;
            else if (f->DataType() == ftDate || f->DataType() == ftDateTime || f->DataType() == ftTimeStamp
                     || f->DataType() == ftTime) {
                c->kind_ = gkDate;
                // Date and time fields get their own modes; ftDateTime and ftTimeStamp both fall
                // to gdDateTime.
                c->props_.DateMode = f->DataType() == ftDate ? gdDate : f->DataType() == ftTime ? gdTime : gdDateTime;
            } else if (f->DataType() == ftMemo || f->DataType() == ftWideMemo)
                c->kind_ = gkMemo;
            else if (f->DataType() == ftGraphic)
                c->kind_ = gkImage;
            else if (f->DataType() == ftCurrency || f->Currency())
                c->kind_ = gkCurrency;
        }
    RebuildNow();
    endResetModel();
    emit ColumnsChanged();
    emit RowsRebuilt();
}

void TGridDataModel::ColumnChanged(TGridColumn* column)
{
    const int at = column ? column->Index() : -1;
    if (at < 0)
        return;
    emit headerDataChanged(Qt::Horizontal, at, at);
    // Cells are only redrawn; the order of the rows is not built again here.
    EmitRowsChanged();
    emit ColumnsChanged();
}

// ---- Options ----

void TGridDataModel::SetNewItemRowVisible(bool value)
{
    if (value == newItemRow_)
        return;
    // The new-item row is not counted in total_ or order_, so nothing is recalculated; the reset
    // is there because every record row shifts by one.
    beginResetModel();
    newItemRow_ = value;
    endResetModel();
    emit RowsRebuilt();
}

void TGridDataModel::SetFetchBlockSize(int rows)
{
    // A negative size means 0, all rows at once. Resetting fetched_ makes the rebuild start again
    // from a single block of the new size.
    fetchBlock_ = rows < 0 ? 0 : rows;
    fetched_ = 0;
    Rebuild();
}

// ---- Building the rows ----

void TGridDataModel::Rebuild()
{
    // While busy_ is raised the request is only noted, so notifications caused by the model's own
    // dataset calls cannot start a reset in the middle of them. RebuildNow clears the note.
    if (busy_ > 0) {
        pendingRebuild_ = true;
        return;
    }
    if (TDataSet* ds = DataSet(); ds && ds->CanFetchMore() && NeedsEveryRow()) {
        // Sorting, grouping, finding and the footer's summaries see the whole answer.
        // A failed read leaves the rows read so far; it is told once the rebuild is over.
        ++busy_;
        // Lowers busy_ again even if reading throws. While it is raised, packets announced through
        // the link only set pendingRebuild_ instead of re-entering this method.
        TRestore done([this] { --busy_; });
        try {
            ds->FetchAll();
        } catch (const Exception& e) {
            // The message is copied because the exception no longer exists when the queued call
            // runs. With the model as context, Qt drops the call if the model is destroyed first.
            if (!IsSilentAbort(e))
                QMetaObject::invokeMethod(this, [this, m = e.Message()] { Report(Exception(m)); }, Qt::QueuedConnection);
        }
    }
    beginResetModel();
    RebuildNow();
    endResetModel();
    emit RowsRebuilt();
}

void TGridDataModel::RebuildNow()
{
    // Callers must already be inside beginResetModel and endResetModel, since the groups and row
    // numbers behind existing indexes are replaced here.
    pendingRebuild_ = false;
    // Remembers what the rows were built with; EditingChanged and RecordsChanged compare against
    // it to see whether the insert row came or went.
    insertRowShown_ = InsertRowPosition() >= 0;
    root_ = std::make_unique<Group>();
    detailNodes_.clear();
    ordered_ = BuildOrder(order_);
    position_.clear();
    TDataSet* ds = DataSet();
    const int n = ds && ds->Active() ? ds->RowCount() : 0;
    if (ordered_) {
        // The inverse of order_: with five records and order_ {3, 0, 4}, position_ becomes {1, -1,
        // -1, 0, 2}, where -1 marks a hidden record.
        position_.assign(static_cast<size_t>(n), -1);
        for (size_t p = 0; p < order_.size(); ++p)
            position_[static_cast<size_t>(order_[p])] = static_cast<int>(p);
        total_ = static_cast<int>(order_.size());
        order_.shrink_to_fit();
    } else {
        // Swapping with an empty vector releases the memory, which clear() would not.
        std::vector<int>().swap(order_);
        total_ = n;
    }
    root_->count = total_;
    // Blocks do not apply to grouped rows, so all of them count as fetched.
    if (!GroupedColumns().empty()) {
        fetched_ = total_;
        BuildGroups();
    } else if (fetchBlock_ > 0) {
        // Keeps the depth already scrolled to: with blocks of 100 and 1000 records, 0 becomes 100
        // and 300 stays 300; if only 250 records remain, 300 drops to 250.
        fetched_ = std::min(total_, std::max(fetched_, fetchBlock_));
    } else {
        fetched_ = total_;
    }
}

void TGridDataModel::RecordsChanged()
{
    if (busy_ > 0) {
        pendingRebuild_ = true;
        return;
    }
    TDataSet* ds = DataSet();
    const int n = ds && ds->Active() ? ds->RowCount() : 0;
    const bool grouped = !GroupedColumns().empty();
    if (!grouped && !ordered_ && n > total_ && !NeedsEveryRow() && (InsertRowPosition() >= 0) == insertRowShown_) {
        // The next packet of a partly read answer: its rows come at the end.
        const int old = total_;
        total_ = n;
        root_->count = n;
        // Rows are inserted at once only if the view already had them all; otherwise just total_
        // grows and the new ones wait their turn. With the new-item row shown, going from 100 to
        // 150 records inserts rows 101 to 150.
        if (fetched_ == old) {
            const int off = newItemRow_ ? 1 : 0;
            beginInsertRows(QModelIndex(), off + old, off + n - 1);
            fetched_ = n;
            endInsertRows();
        }
        EmitRowsChanged();
        return;
    }
    // Grouped rows are always rebuilt. Otherwise the order is worked out afresh and compared, and
    // if it is unchanged a redraw is enough, which spares the view a reset and the loss of its
    // selection.
    bool same = !grouped;
    if (same) {
        std::vector<int> order;
        const bool ordered = BuildOrder(order);
        same = ordered == ordered_ && (ordered ? order == order_ : n == total_);
        // The insert row may have come or gone.
        same = same && (InsertRowPosition() >= 0) == insertRowShown_;
    }
    if (!same) {
        Rebuild();
        return;
    }
    EmitRowsChanged();
}

void TGridDataModel::EmitRowsChanged()
{
    const int rows = rowCount();
    // Without rows or columns there would be no valid corner indexes to report.
    if (rows > 0 && ColumnCount() > 0)
        emit dataChanged(index(0, 0), index(rows - 1, ColumnCount() - 1));
}

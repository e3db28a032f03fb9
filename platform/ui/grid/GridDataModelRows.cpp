// TGridDataModel: rows and their indexes, the values cells read, and the item model's
// interface the views call.
#include "platform/ui/grid/GridDataModelInternal.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"

#include <QBrush>
#include <QDateTime>
#include <QFont>
#include <QPalette>
#include <algorithm>

using gridmodel::CompareNullsFirst;

// ---- Rows ----

int TGridDataModel::RootRecordRows() const
{
    // Ungrouped, only the fetched records count as rows; grouped, the top-level groups do, and
    // fetched_ plays no part.
    return root_->children.empty() ? fetched_ : static_cast<int>(root_->children.size());
}

// The extra row of a running insert follows the last record row: with a new-item row and 50
// fetched records it is row 51. An insert begun in the new-item row is shown there instead, so
// there is no extra row and the answer is -1.
int TGridDataModel::InsertRowPosition() const
{
    const TDataSet* ds = DataSet();
    if (!ds || ds->State() != dsInsert || insertFromNewItem_)
        return -1;
    return (newItemRow_ ? 1 : 0) + RootRecordRows();
}

bool TGridDataModel::IsEditingRow(int dataRow) const
{
    const TDataSet* ds = DataSet();
    return ds && ds->State() == dsEdit && ds->ActiveRow() == dataRow;
}

int TGridDataModel::ShownRecordCount() const
{
    return total_;
}

// A position counts the shown records in order, without group rows or the new-item row. It equals
// the dataset row unless a sort, group or filter has made order_.
int TGridDataModel::ShownDataRow(int position) const
{
    if (position < 0 || position >= total_)
        return -1;
    return ordered_ ? order_[static_cast<size_t>(position)] : position;
}

// The reverse of ShownDataRow, read from position_, which is indexed by dataset row. A row outside
// that table gives -1.
int TGridDataModel::ShownPosition(int dataRow) const
{
    if (dataRow < 0)
        return -1;
    if (!ordered_)
        return dataRow < total_ ? dataRow : -1;
    return dataRow < static_cast<int>(position_.size()) ? position_[static_cast<size_t>(dataRow)] : -1;
}

// An index carries the group that contains its row, not the row's own group, so the kind follows
// from the container and the row number. An invalid index gives grkData, so a caller that could
// mistake it for a record has to test validity first.
TGridRowKind TGridDataModel::RowKind(const QModelIndex& index) const
{
    if (!index.isValid())
        return grkData;
    const Group* container = static_cast<const Group*>(index.internalPointer());
    if (container->detail)
        return grkDetail;
    int r = index.row();
    if (container == root_.get()) {
        if (newItemRow_) {
            if (r == 0)
                return grkNewItem;
            // From here on r counts without the new-item row, which exists only at the top level.
            // Other methods subtract the same offset before they use a row number in the root.
            --r;
        }
        if (r >= RootRecordRows())
            return grkInserting;
    }
    return container->children.empty() ? grkData : grkGroup;
}

int TGridDataModel::DataRow(const QModelIndex& index) const
{
    if (!index.isValid() || RowKind(index) != grkData)
        return -1;
    const Group* container = static_cast<const Group*>(index.internalPointer());
    const int r = index.row() - (container == root_.get() && newItemRow_ ? 1 : 0);
    return ShownDataRow(container->first + r);
}

// Walks down from the root, taking at each level the last child that starts at or before pos. With
// children starting at 0, 3 and 7, position 5 finds 7 as the first later start and steps back to
// 3. The position must be that of a shown record; then the first child never starts after it and
// the step back stays in range.
const TGridDataModel::Group* TGridDataModel::InnermostGroupAt(int pos) const
{
    const Group* g = root_.get();
    while (!g->children.empty()) {
        auto it = std::upper_bound(g->children.begin(), g->children.end(), pos,
                                   [](int p, const std::unique_ptr<Group>& c) { return p < c->first; });
        g = (it - 1)->get();
    }
    return g;
}

// Unlike RecordIndex, this may reveal more rows to the views, so that a record not yet fetched
// gets an index. Records that are filtered out get an invalid one.
QModelIndex TGridDataModel::IndexOfDataRow(int row, int column)
{
    const int pos = ShownPosition(row);
    if (pos < 0 || column < 0 || column >= ColumnCount())
        return QModelIndex();
    if (!root_->children.empty()) {
        const Group* g = InnermostGroupAt(pos);
        // The new-item offset is not needed here, as the container is never the root once there
        // are groups.
        return createIndex(pos - g->first, column, const_cast<Group*>(g));
    }
    if (pos >= fetched_) {
        // Rounds up to whole blocks that include pos: with blocks of 50, position 120 reveals 150
        // rows, or total_ if that is less. A block size of 0 reveals everything.
        const int want = fetchBlock_ > 0 ? std::min(total_, (pos / fetchBlock_ + 1) * fetchBlock_) : total_;
        const int off = newItemRow_ ? 1 : 0;
        beginInsertRows(QModelIndex(), off + fetched_, off + want - 1);
        fetched_ = want;
        endInsertRows();
    }
    return createIndex((newItemRow_ ? 1 : 0) + pos, column, root_.get());
}

// Never fetches, so the const methods can call it; a record beyond the fetched rows gives an
// invalid index.
QModelIndex TGridDataModel::RecordIndex(int dataRow) const
{
    const int pos = ShownPosition(dataRow);
    if (pos < 0)
        return QModelIndex();
    if (!root_->children.empty()) {
        const Group* g = InnermostGroupAt(pos);
        return createIndex(pos - g->first, 0, const_cast<Group*>(g));
    }
    if (pos >= fetched_)
        return QModelIndex();
    return createIndex((newItemRow_ ? 1 : 0) + pos, 0, root_.get());
}

// The node is made once per dataset row and kept, because indexes compare by pointer: a new node
// at each call would make two indexes of the same detail row differ.
TGridDataModel::Group* TGridDataModel::DetailNode(int dataRow) const
{
    std::unique_ptr<Group>& node = detailNodes_[dataRow];
    if (!node) {
        node = std::make_unique<Group>();
        node->detail = true;
        node->first = dataRow;
    }
    return node.get();
}

void TGridDataModel::SetDetailRows(bool value)
{
    if (value == detailRows_)
        return;
    beginResetModel();
    detailRows_ = value;
    // Existing detail indexes point into these nodes, so they are freed only inside the reset,
    // which tells the views to drop their indexes.
    detailNodes_.clear();
    endResetModel();
    emit RowsRebuilt();
}

QModelIndex TGridDataModel::DetailRowIndex(int dataRow) const
{
    if (!detailRows_ || !RecordIndex(dataRow).isValid())
        return QModelIndex();
    // A detail row is the only child of its record and is always row 0. The node holds the dataset
    // row, from which MasterDataRow and parent() find the way back.
    return createIndex(0, 0, DetailNode(dataRow));
}

int TGridDataModel::MasterDataRow(const QModelIndex& detailIndex) const
{
    if (RowKind(detailIndex) != grkDetail)
        return -1;
    return static_cast<const Group*>(detailIndex.internalPointer())->first;
}

QModelIndex TGridDataModel::NewItemRowIndex(int column) const
{
    if (!newItemRow_ || column < 0 || column >= ColumnCount())
        return QModelIndex();
    return createIndex(0, column, root_.get());
}

// Counts the records at all depths below the group, not its direct child rows.
int TGridDataModel::GroupRecordCount(const QModelIndex& groupIndex) const
{
    if (RowKind(groupIndex) != grkGroup)
        return 0;
    const Group* container = static_cast<const Group*>(groupIndex.internalPointer());
    const int r = groupIndex.row() - (container == root_.get() && newItemRow_ ? 1 : 0);
    return container->children[static_cast<size_t>(r)]->count;
}

void TGridDataModel::FetchAll()
{
    if (TDataSet* ds = DataSet(); ds && ds->CanFetchMore())
        ds->FetchAll();
    // canFetchMore is also true when only the dataset has more, so the second test is needed to
    // avoid announcing an empty insertion.
    if (canFetchMore(QModelIndex()) && fetched_ < total_) {
        const int off = newItemRow_ ? 1 : 0;
        beginInsertRows(QModelIndex(), off + fetched_, off + total_ - 1);
        fetched_ = total_;
        endInsertRows();
    }
}

bool TGridDataModel::MoreToRead() const
{
    const TDataSet* ds = DataSet();
    return ds && ds->Active() && ds->CanFetchMore();
}

// The wanted number of rows includes the new-item row, which is taken off first. The dataset is
// read packet by packet until enough records are known, then the view gets them in whole blocks.
void TGridDataModel::FetchRows(int rows)
{
    if (!root_->children.empty())
        return; // grouped: every record was read
    const int off = newItemRow_ ? 1 : 0;
    const int want = rows - off;
    TDataSet* ds = DataSet();
    // A packet's rows reach total_ as the dataset tells of them.
    while (ds && !ordered_ && total_ < want && ds->State() == dsBrowse && ds->CanFetchMore()) {
        const int before = total_;
        ds->FetchMore();
        // A packet that added no records would otherwise keep this loop going for ever.
        if (total_ == before)
            break;
    }
    const int shown = std::min(want, total_);
    if (shown > fetched_) {
        // Rounds a count up, where IndexOfDataRow rounds from a position: with blocks of 50, 100
        // rows stay 100 and 101 become 150, never more than total_.
        const int n = fetchBlock_ > 0 ? std::min(total_, ((shown - 1) / fetchBlock_ + 1) * fetchBlock_) : total_;
        beginInsertRows(QModelIndex(), off + fetched_, off + n - 1);
        fetched_ = n;
        endInsertRows();
    }
}

// ---- Values ----

Variant TGridDataModel::RecordValue(int dataRow, const TField* field) const
{
    TDataSet* ds = DataSet();
    if (!ds || !field)
        return Variant();
    try {
        // The record being edited or inserted is read from the field itself, so the grid shows
        // what has been typed before it is posted.
        if (dataRow < 0 || IsEditingRow(dataRow))
            return field->Value(); // the edit or insert buffer
        return ds->RowValue(dataRow, field);
    } catch (const Exception&) {
        return Variant();
    }
}

Variant TGridDataModel::CellValue(int dataRow, const TGridColumn* column) const
{
    return RecordValue(dataRow, column->Field());
}

QString TGridDataModel::CellText(int dataRow, const TGridColumn* column) const
{
    const TField* f = column->Field();
    // DisplayText takes no row, so it serves only the record in the edit buffer. Other rows,
    // lookup columns and a failing handler get the column's own formatting of the value.
    if (f && (dataRow < 0 || IsEditingRow(dataRow)) && f->OnGetText && column->Kind() != gkLookupCombo) {
        try {
            return f->DisplayText();
        } catch (const Exception&) {
        }
    }
    return column->DisplayTextOf(CellValue(dataRow, column));
}

// ---- QAbstractItemModel ----

QModelIndex TGridDataModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount())
        return QModelIndex();
    if (!parent.isValid())
        return row < rowCount() ? createIndex(row, column, root_.get()) : QModelIndex();
    const TGridRowKind parentKind = RowKind(parent);
    if (parentKind == grkData) {
        // Only the first column of a record has a child, and only row 0 of it; for anything else
        // -1 leads to an invalid index.
        const int dataRow = detailRows_ && row == 0 && parent.column() == 0 ? DataRow(parent) : -1;
        return dataRow < 0 ? QModelIndex() : createIndex(0, column, DetailNode(dataRow));
    }
    if (parentKind != grkGroup)
        return QModelIndex();
    const Group* container = static_cast<const Group*>(parent.internalPointer());
    const int r = parent.row() - (container == root_.get() && newItemRow_ ? 1 : 0);
    // The new index holds the group named by parent, which becomes the container of its row.
    Group* g = container->children[static_cast<size_t>(r)].get();
    if (row >= (g->children.empty() ? g->count : static_cast<int>(g->children.size())))
        return QModelIndex();
    return createIndex(row, column, g);
}

QModelIndex TGridDataModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    const Group* container = static_cast<const Group*>(child.internalPointer());
    // A detail node has no parent group set; its parent is the record's row, found again from the
    // dataset row because sorting can move it.
    if (container->detail)
        return RecordIndex(container->first);
    if (container == root_.get() || !container->parent)
        return QModelIndex();
    const int off = container->parent == root_.get() && newItemRow_ ? 1 : 0;
    // The container is itself a row in its own parent. At the top level its stored number lacks
    // the new-item row, so that is added back.
    return createIndex(container->row + off, 0, container->parent);
}

int TGridDataModel::rowCount(const QModelIndex& parent) const
{
    // With a new-item row, 50 fetched records and an insert at the end, this gives 52.
    if (!parent.isValid())
        return (newItemRow_ ? 1 : 0) + RootRecordRows() + (InsertRowPosition() >= 0 ? 1 : 0);
    if (parent.column() != 0)
        return 0;
    const TGridRowKind parentKind = RowKind(parent);
    if (parentKind == grkData)
        return detailRows_ ? 1 : 0;
    if (parentKind != grkGroup)
        return 0;
    const Group* container = static_cast<const Group*>(parent.internalPointer());
    const int r = parent.row() - (container == root_.get() && newItemRow_ ? 1 : 0);
    const Group* g = container->children[static_cast<size_t>(r)].get();
    return g->children.empty() ? g->count : static_cast<int>(g->children.size());
}

int TGridDataModel::columnCount(const QModelIndex&) const
{
    return ColumnCount();
}

bool TGridDataModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return true;
    if (parent.column() != 0)
        return false;
    const TGridRowKind kind = RowKind(parent);
    return kind == grkGroup || (kind == grkData && detailRows_);
}

QVariant TGridDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= ColumnCount())
        return QVariant();
    const TGridRowKind kind = RowKind(index);
    const TGridColumn* c = Columns(index.column());
    // Answered before the kinds part ways, so a delegate can ask it of group and detail rows too.
    if (role == grRowKindRole)
        return static_cast<int>(kind);
    if (kind == grkDetail)
        return QVariant(); // the detail levels' own views cover it
    if (kind == grkGroup) {
        const Group* container = static_cast<const Group*>(index.internalPointer());
        const int r = index.row() - (container == root_.get() && newItemRow_ ? 1 : 0);
        const Group* g = container->children[static_cast<size_t>(r)].get();
        if (role == Qt::DisplayRole && index.column() == 0)
            return GroupText(g);
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QVariant();
    }
    int dataRow = -1;
    if (kind == grkData)
        dataRow = DataRow(index);
    else if (kind == grkNewItem && !(DataSet() && DataSet()->State() == dsInsert && insertFromNewItem_)) {
        // The empty new-item row: a prompt in the first column.
        if (role == Qt::DisplayRole)
            return newItemText_; // the delegate draws it once across the row
        if (role == Qt::ForegroundRole)
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        if (role == Qt::FontRole) {
            QFont f;
            f.setItalic(true);
            return f;
        }
        return QVariant();
    }
    // Here dataRow -1 stands for the record being inserted.
    if (role == grDataRowRole)
        return dataRow;
    // The look comes first, so a validation hint replaces the full text that a memo column would
    // otherwise show as its tooltip. Roles it has no answer for go on to the switch.
    if (QVariant look = CellLook(dataRow, Columns(index.column()), role); look.isValid())
        return look;
    switch (role) {
    case Qt::DisplayRole:
        if (c->Kind() == gkCheck || c->Kind() == gkImage)
            return QVariant();
        if (c->Kind() == gkMemo) {
            QString t = CellText(dataRow, c);
            // Turns CR LF line ends into plain LF; the tooltip and the editor get the text
            // unchanged.
            return t.replace(u'\r', QString());
        }
        return CellText(dataRow, c);
    case Qt::ToolTipRole:
        if (c->Kind() == gkMemo)
            return CellText(dataRow, c);
        return QVariant();
    case Qt::CheckStateRole:
        if (c->Kind() != gkCheck)
            return QVariant();
        {
            const Variant v = CellValue(dataRow, c);
            // An empty value is never checked, even if the column's checked value is empty as
            // well.
            return !v.IsNullOrEmpty() && CompareNullsFirst(v, c->Properties().CheckedValue) == 0 ? Qt::Checked : Qt::Unchecked;
        }
    // Editors get a typed value where the column kind has one: a date, a number or a bool. An
    // empty date or number gives an invalid QVariant, so an editor can tell it from zero.
    case Qt::EditRole: {
        const Variant v = CellValue(dataRow, c);
        switch (c->Kind()) {
        case gkCheck:
            return !v.IsNullOrEmpty() && CompareNullsFirst(v, c->Properties().CheckedValue) == 0;
        case gkDate:
            if (v.IsNullOrEmpty())
                return QVariant();
            return DateTimeToQDateTime(v.AsDateTime());
        case gkCurrency:
        case gkSpin:
        case gkCalc:
            if (v.IsNullOrEmpty())
                return QVariant();
            try {
                return v.AsDouble();
            } catch (const Exception&) {
                return QVariant();
            }
        case gkLookupCombo:
            return v.ToQVariant();
        default:
            if (const TField* f = c->Field(); f && (dataRow < 0 || IsEditingRow(dataRow))) {
                try {
                    // For the record in the edit buffer the field supplies its edit text; if that
                    // fails, the plain value below is used.
                    return f->Text();
                } catch (const Exception&) {
                }
            }
            return v.IsNullOrEmpty() ? QString() : v.AsString();
        }
    }
    case grValueRole:
        return CellValue(dataRow, c).ToQVariant();
    case Qt::TextAlignmentRole:
        switch (c->Alignment()) {
        case taRightJustify:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        case taCenter:
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        case taLeftJustify:
            break;
        }
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant TGridDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount())
        return QVariant();
    const TGridColumn* c = Columns(section);
    if (role == Qt::DisplayRole)
        return c->Caption();
    if (role == Qt::ToolTipRole && !c->headerHint_.isEmpty())
        return c->headerHint_;
    return QVariant();
}

// Permission is narrowed in steps: the row's kind, the dataset and column, the grid's own
// switches, and last the screen's FieldReadOnly hook. A row that fails a later step can still be
// selected.
Qt::ItemFlags TGridDataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= ColumnCount())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TGridRowKind kind = RowKind(index);
    if (kind == grkGroup)
        return f;
    if (kind == grkDetail)
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren; // not selected; the keys pass into it
    const TGridColumn* c = Columns(index.column());
    const TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || !c->CanEdit() || !ds->CanModify())
        return f;
    bool editable = false;
    switch (kind) {
    case grkNewItem:
        editable = inserting_;
        break;
    case grkInserting:
        editable = true;
        break;
    case grkData:
        // Typing into a record is allowed if an edit is already running, or if it may start one:
        // AutoEdit decides that when there is a data source.
        editable = editing_ && (IsEditState(ds->State()) || !DataSource() || DataSource()->AutoEdit());
        break;
    case grkGroup:
    case grkDetail:
        break;
    }
    if (!editable)
        return f;
    // The screen's hold applies to the record it speaks of: the current one, and the new
    // row once its insert began (before that, opening its editor starts the insert).
    const bool current = kind == grkInserting || (kind == grkNewItem && ds->State() == dsInsert)
                         || (kind == grkData && DataRow(index) == ds->ActiveRow());
    if (current && FieldReadOnly && FieldReadOnly(c))
        return f;
    // A check box is toggled in place and opens no editor, so it gets the checkable flag instead
    // of the editable one.
    if (c->Kind() == gkCheck)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

bool TGridDataModel::CanEditNow(const TGridColumn* column) const
{
    return column->CanEdit() && !(FieldReadOnly && FieldReadOnly(column));
}

void TGridDataModel::FetchNextPacket()
{
    // Cleared before any return, or a call that finds nothing to do would stop fetchMore from ever
    // queuing another.
    fetchQueued_ = false;
    TDataSet* ds = DataSet();
    // Things may have changed while the call waited in the queue: rows may have arrived that are
    // not yet shown, the rows may have been grouped, or the view may have scrolled away. Then no
    // packet is read.
    if (!ds || !canFetchMore(QModelIndex()) || fetched_ < total_ || (FetchWanted && !FetchWanted()))
        return;
    QString failure;
    try {
        ds->FetchMore();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        // An abort is a deliberate stop and not a failure, so it ends the read without a message.
        if (!IsSilentAbort(e))
            failure = e.Message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The failed answer has no more to give: told once.
    if (!failure.isEmpty())
        Report(Exception(failure));
}

// Only the top level grows, and only while ungrouped. Records already read but not yet shown come
// first; after them the dataset may be asked for a packet, though not when a sort or filter has
// made its own order or while a record is being edited.
bool TGridDataModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() || !root_->children.empty())
        return false;
    if (fetched_ < total_)
        return true;
    const TDataSet* ds = DataSet();
    return !ordered_ && ds && ds->State() == dsBrowse && ds->CanFetchMore();
}

void TGridDataModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    if (fetched_ >= total_) {
        // The view asks from inside its own layouts too: the dataset reads its next packet
        // once they are over, and only when the view still shows the last row.
        if (!fetchQueued_) {
            // The view may ask many times before the event loop runs; the flag keeps it to one
            // queued read.
            fetchQueued_ = true;
            QMetaObject::invokeMethod(this, [this] { FetchNextPacket(); }, Qt::QueuedConnection);
        }
        return;
    }
    // Reveals one block, or what is left of it: with blocks of 50, 120 records and 100 shown, 20
    // rows are added.
    const int n = fetchBlock_ > 0 ? std::min(fetchBlock_, total_ - fetched_) : total_ - fetched_;
    const int off = newItemRow_ ? 1 : 0;
    beginInsertRows(QModelIndex(), off + fetched_, off + fetched_ + n - 1);
    fetched_ += n;
    endInsertRows();
}

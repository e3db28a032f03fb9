#include "platform/ui/grid/GridDataModel.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"

#include <QBrush>
#include <QDateTime>
#include <QFont>
#include <QPalette>
#include <algorithm>

// Hears the dataset through its data source.
class TGridDataModel::Link : public TDataLink
{
public:
    explicit Link(TGridDataModel* model) : model_(model) {}

protected:
    void ActiveChanged() override
    {
        ++model_->fieldStamp_;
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
        if (!ds || ds->State() != dsInsert)
            model_->insertFromNewItem_ = false;
        // Only an insert started outside the new-item row changes the rows (its own row).
        if ((model_->InsertRowPosition() >= 0) != model_->insertRowShown_)
            model_->Rebuild();
        else
            model_->EmitRowsChanged();
        emit model_->StateChanged();
    }
    void UpdateData() override { emit model_->UpdateDataRequested(); }

private:
    TGridDataModel* model_;
};

// A group row, or the root: its records are order_[first, first + count).
struct TGridDataModel::Group
{
    Group* parent = nullptr;
    int row = 0; // among the parent's groups
    int level = -1;
    Variant value;
    int first = 0;
    int count = 0;
    std::vector<std::unique_ptr<Group>> children;
};

namespace {

int CompareNullsFirst(const Variant& a, const Variant& b)
{
    const bool na = a.IsNullOrEmpty();
    const bool nb = b.IsNullOrEmpty();
    if (na || nb)
        return na == nb ? 0 : na ? -1 : 1;
    try {
        return CompareValues(a, b, true);
    } catch (const Exception&) {
        return QString::compare(a.AsString(), b.AsString(), Qt::CaseInsensitive);
    }
}

// Lower case without accents, for the find panel.
QString Fold(const QString& text)
{
    QString s = text.toCaseFolded();
    bool ascii = true;
    for (QChar c : s)
        if (c.unicode() > 127) {
            ascii = false;
            break;
        }
    if (ascii)
        return s;
    const QString d = s.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(d.size());
    for (QChar c : d)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    return out;
}

// Terms of a find text: words, "quoted phrases", and -excluded ones.
void SplitFindText(const QString& text, QStringList& include, QStringList& exclude)
{
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n)
            break;
        bool negate = false;
        if (text[i] == u'-' && i + 1 < n && !text[i + 1].isSpace()) {
            negate = true;
            ++i;
        }
        QString term;
        if (text[i] == u'"') {
            const int end = static_cast<int>(text.indexOf(u'"', i + 1));
            term = text.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = end < 0 ? n : end + 1;
        } else {
            const int start = i;
            while (i < n && !text[i].isSpace())
                ++i;
            term = text.mid(start, i - start);
        }
        term = Fold(term);
        if (!term.isEmpty())
            (negate ? exclude : include).append(term);
    }
}

} // namespace

TGridDataModel::TGridDataModel(QObject* parent)
    : QAbstractItemModel(parent), link_(std::make_unique<Link>(this)), newItemText_(QStringLiteral("Clique aqui para adicionar uma nova linha")),
      root_(std::make_unique<Group>())
{
}

TGridDataModel::~TGridDataModel()
{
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
    const bool grouped = column->groupIndex_ >= 0;
    const bool sorted = column->sortIndex_ >= 0;
    beginRemoveColumns(QModelIndex(), at, at);
    columns_.erase(columns_.begin() + at);
    endRemoveColumns();
    if (grouped || sorted) {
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
    RebuildNow();
    endResetModel();
    emit ColumnsChanged();
    emit RowsRebuilt();
}

void TGridDataModel::MoveColumn(int from, int to)
{
    if (from < 0 || from >= ColumnCount() || to < 0 || to >= ColumnCount() || from == to)
        return;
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
    for (const auto& c : columns_)
        if (c->fieldName_.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

void TGridDataModel::CreateDefaultColumns()
{
    beginResetModel();
    columns_.clear();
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
            if (f->DataType() == ftBoolean)
                c->kind_ = gkCheck;
            else if (f->DataType() == ftDate || f->DataType() == ftDateTime || f->DataType() == ftTimeStamp
                     || f->DataType() == ftTime) {
                c->kind_ = gkDate;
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
    EmitRowsChanged();
    emit ColumnsChanged();
}

// ---- Options ----

void TGridDataModel::SetNewItemRowVisible(bool value)
{
    if (value == newItemRow_)
        return;
    beginResetModel();
    newItemRow_ = value;
    endResetModel();
    emit RowsRebuilt();
}

void TGridDataModel::SetFetchBlockSize(int rows)
{
    fetchBlock_ = rows < 0 ? 0 : rows;
    fetched_ = 0;
    Rebuild();
}

// ---- Sort, groups, find ----

void TGridDataModel::SortBy(TGridColumn* column, Qt::SortOrder order, bool add)
{
    if (!column)
        return;
    if (!add) {
        for (auto& c : columns_)
            if (c.get() != column)
                c->sortIndex_ = -1;
        column->sortIndex_ = 0;
    } else if (column->sortIndex_ < 0) {
        column->sortIndex_ = static_cast<int>(SortedColumns().size());
    }
    column->sortOrder_ = order;
    Rebuild();
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
}

void TGridDataModel::ClearSort()
{
    for (auto& c : columns_)
        c->sortIndex_ = -1;
    Rebuild();
    if (ColumnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
}

std::vector<TGridColumn*> TGridDataModel::SortedColumns() const
{
    std::vector<TGridColumn*> out;
    for (const auto& c : columns_)
        if (c->sortIndex_ >= 0)
            out.push_back(c.get());
    std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->sortIndex_ < b->sortIndex_; });
    return out;
}

void TGridDataModel::sort(int column, Qt::SortOrder order)
{
    if (column >= 0 && column < ColumnCount())
        SortBy(Columns(column), order);
}

std::vector<TGridColumn*> TGridDataModel::GroupedColumns() const
{
    std::vector<TGridColumn*> out;
    for (const auto& c : columns_)
        if (c->groupIndex_ >= 0)
            out.push_back(c.get());
    std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->groupIndex_ < b->groupIndex_; });
    return out;
}

void TGridDataModel::SetColumnGroupIndex(TGridColumn* column, int index)
{
    std::vector<TGridColumn*> grouped = GroupedColumns();
    grouped.erase(std::remove(grouped.begin(), grouped.end(), column), grouped.end());
    if (index >= 0)
        grouped.insert(grouped.begin() + std::min<size_t>(static_cast<size_t>(index), grouped.size()), column);
    column->groupIndex_ = -1;
    int i = 0;
    for (TGridColumn* g : grouped)
        g->groupIndex_ = i++;
    Rebuild();
    emit ColumnsChanged();
}

void TGridDataModel::ClearGrouping()
{
    for (auto& c : columns_)
        c->groupIndex_ = -1;
    Rebuild();
    emit ColumnsChanged();
}

void TGridDataModel::GroupSummaryChanged()
{
    EmitRowsChanged();
}

void TGridDataModel::SetFindText(const QString& text)
{
    if (text == findText_)
        return;
    findText_ = text;
    Rebuild();
}

// ---- Filter criteria ----

void TGridDataModel::FilterChanged()
{
    Rebuild();
}

bool TGridDataModel::FilterAccepts(int dataRow) const
{
    return filter_.Matches([&](const QString& name) {
        if (const TGridColumn* c = FindColumn(name))
            return CellValue(dataRow, c);
        TDataSet* ds = DataSet();
        return RecordValue(dataRow, ds ? ds->FindField(name) : nullptr);
    });
}

// ---- Building the rows ----

void TGridDataModel::Rebuild()
{
    if (busy_ > 0) {
        pendingRebuild_ = true;
        return;
    }
    beginResetModel();
    RebuildNow();
    endResetModel();
    emit RowsRebuilt();
}

bool TGridDataModel::BuildOrder(std::vector<int>& order) const
{
    order.clear();
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return false;
    const std::vector<TGridColumn*> grouped = GroupedColumns();
    const std::vector<TGridColumn*> sorted = SortedColumns();
    QStringList include;
    QStringList exclude;
    SplitFindText(findText_, include, exclude);
    const bool finding = !include.isEmpty() || !exclude.isEmpty();
    const bool criteria = filter_.Active() && !filter_.IsEmpty(); // filter criteria
    const bool filtering = finding || criteria;
    if (grouped.empty() && sorted.empty() && !filtering)
        return false;

    const int n = ds->RowCount();
    order.reserve(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r)
        if ((!finding || Matches(r, include, exclude)) && (!criteria || FilterAccepts(r)))
            order.push_back(r);

    struct Key
    {
        const TGridColumn* column;
        bool descending;
    };
    std::vector<Key> keys;
    for (TGridColumn* g : grouped)
        keys.push_back({g, g->sortIndex_ >= 0 && g->sortOrder_ == Qt::DescendingOrder});
    for (TGridColumn* s : sorted)
        if (s->groupIndex_ < 0)
            keys.push_back({s, s->sortOrder_ == Qt::DescendingOrder});
    if (keys.empty())
        return true;
    // The values once per key, so the sort compares without reading records again.
    std::vector<std::vector<Variant>> values(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        const TField* f = keys[k].column->Field();
        values[k].resize(static_cast<size_t>(n));
        if (f)
            for (int r : order)
                values[k][static_cast<size_t>(r)] = RecordValue(r, f);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const int c = CompareNullsFirst(values[k][static_cast<size_t>(a)], values[k][static_cast<size_t>(b)]);
            if (c != 0)
                return keys[k].descending ? c > 0 : c < 0;
        }
        return false;
    });
    return true;
}

void TGridDataModel::RebuildNow()
{
    pendingRebuild_ = false;
    insertRowShown_ = InsertRowPosition() >= 0;
    root_ = std::make_unique<Group>();
    ordered_ = BuildOrder(order_);
    position_.clear();
    TDataSet* ds = DataSet();
    const int n = ds && ds->Active() ? ds->RowCount() : 0;
    if (ordered_) {
        position_.assign(static_cast<size_t>(n), -1);
        for (size_t p = 0; p < order_.size(); ++p)
            position_[static_cast<size_t>(order_[p])] = static_cast<int>(p);
        total_ = static_cast<int>(order_.size());
        order_.shrink_to_fit();
    } else {
        std::vector<int>().swap(order_);
        total_ = n;
    }
    root_->count = total_;
    if (!GroupedColumns().empty()) {
        fetched_ = total_;
        BuildGroups();
    } else if (fetchBlock_ > 0) {
        fetched_ = std::min(total_, std::max(fetched_, fetchBlock_));
    } else {
        fetched_ = total_;
    }
}

void TGridDataModel::BuildGroups()
{
    const std::vector<TGridColumn*> grouped = GroupedColumns();
    std::function<void(Group*)> split = [&](Group* g) {
        const int level = g->level + 1;
        if (level >= static_cast<int>(grouped.size()))
            return;
        const TField* f = grouped[static_cast<size_t>(level)]->Field();
        int i = g->first;
        const int end = g->first + g->count;
        while (i < end) {
            auto child = std::make_unique<Group>();
            child->parent = g;
            child->row = static_cast<int>(g->children.size());
            child->level = level;
            child->value = f ? RecordValue(ShownDataRow(i), f) : Variant();
            child->first = i;
            int j = i + 1;
            while (j < end && f && CompareNullsFirst(RecordValue(ShownDataRow(j), f), child->value) == 0)
                ++j;
            if (!f)
                j = end;
            child->count = j - i;
            split(child.get());
            g->children.push_back(std::move(child));
            i = j;
        }
    };
    split(root_.get());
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
    if (rows > 0 && ColumnCount() > 0)
        emit dataChanged(index(0, 0), index(rows - 1, ColumnCount() - 1));
}

// ---- Rows ----

int TGridDataModel::RootRecordRows() const
{
    return root_->children.empty() ? fetched_ : static_cast<int>(root_->children.size());
}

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

int TGridDataModel::ShownDataRow(int position) const
{
    if (position < 0 || position >= total_)
        return -1;
    return ordered_ ? order_[static_cast<size_t>(position)] : position;
}

int TGridDataModel::ShownPosition(int dataRow) const
{
    if (dataRow < 0)
        return -1;
    if (!ordered_)
        return dataRow < total_ ? dataRow : -1;
    return dataRow < static_cast<int>(position_.size()) ? position_[static_cast<size_t>(dataRow)] : -1;
}

TGridRowKind TGridDataModel::RowKind(const QModelIndex& index) const
{
    if (!index.isValid())
        return grkData;
    const Group* container = static_cast<const Group*>(index.internalPointer());
    int r = index.row();
    if (container == root_.get()) {
        if (newItemRow_) {
            if (r == 0)
                return grkNewItem;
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

QModelIndex TGridDataModel::IndexOfDataRow(int row, int column)
{
    const int pos = ShownPosition(row);
    if (pos < 0 || column < 0 || column >= ColumnCount())
        return QModelIndex();
    if (!root_->children.empty()) {
        const Group* g = root_.get();
        while (!g->children.empty()) {
            auto it = std::upper_bound(g->children.begin(), g->children.end(), pos,
                                       [](int p, const std::unique_ptr<Group>& c) { return p < c->first; });
            g = (it - 1)->get();
        }
        return createIndex(pos - g->first, column, const_cast<Group*>(g));
    }
    if (pos >= fetched_) {
        const int want = fetchBlock_ > 0 ? std::min(total_, (pos / fetchBlock_ + 1) * fetchBlock_) : total_;
        const int off = newItemRow_ ? 1 : 0;
        beginInsertRows(QModelIndex(), off + fetched_, off + want - 1);
        fetched_ = want;
        endInsertRows();
    }
    return createIndex((newItemRow_ ? 1 : 0) + pos, column, root_.get());
}

QModelIndex TGridDataModel::NewItemRowIndex(int column) const
{
    if (!newItemRow_ || column < 0 || column >= ColumnCount())
        return QModelIndex();
    return createIndex(0, column, root_.get());
}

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
    if (canFetchMore(QModelIndex())) {
        const int off = newItemRow_ ? 1 : 0;
        beginInsertRows(QModelIndex(), off + fetched_, off + total_ - 1);
        fetched_ = total_;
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
    if (f && (dataRow < 0 || IsEditingRow(dataRow)) && f->OnGetText && column->Kind() != gkLookupCombo) {
        try {
            return f->DisplayText();
        } catch (const Exception&) {
        }
    }
    return column->DisplayTextOf(CellValue(dataRow, column));
}

QString TGridDataModel::GroupText(const Group* group) const
{
    const std::vector<TGridColumn*> grouped = GroupedColumns();
    if (group->level < 0 || group->level >= static_cast<int>(grouped.size()))
        return QString();
    const TGridColumn* c = grouped[static_cast<size_t>(group->level)];
    QString text = c->Caption() + QStringLiteral(": ") + c->DisplayTextOf(group->value);
    for (const TGridSummaryItem& item : groupSummary_)
        text += QStringLiteral(" (") + SummaryText(item, Summarize(item, group->first, group->count)) + QLatin1Char(')');
    return text;
}

// ---- Summaries ----

Variant TGridDataModel::Summarize(const TGridSummaryItem& item, int first, int count) const
{
    const TGridColumn* column = item.FieldName.isEmpty() ? nullptr : ColumnByFieldName(item.FieldName);
    const TField* f = column ? column->Field() : nullptr;
    if (!f) {
        // Without its column only the record count has a meaning.
        if (item.Kind == skCount && item.FieldName.isEmpty())
            return Variant(count);
        return Variant::Null();
    }
    qint64 n = 0;
    qint64 wholeSum = 0;
    double sum = 0;
    bool whole = true;
    Variant best;
    for (int p = first; p < first + count; ++p) {
        const Variant v = RecordValue(ShownDataRow(p), f);
        if (v.IsNullOrEmpty())
            continue;
        switch (item.Kind) {
        case skCount:
            ++n;
            break;
        case skSum:
        case skAverage:
            try {
                if (v.Kind() == VariantKind::Integer || v.Kind() == VariantKind::Int64) {
                    wholeSum += v.AsInt64();
                } else {
                    whole = false;
                    sum += v.AsDouble();
                }
                ++n;
            } catch (const Exception&) {
                // a value that is no number counts for nothing
            }
            break;
        case skMin:
        case skMax: {
            const int c = best.IsNullOrEmpty() ? 0 : CompareNullsFirst(v, best);
            if (best.IsNullOrEmpty() || (item.Kind == skMin ? c < 0 : c > 0))
                best = v;
            break;
        }
        }
    }
    switch (item.Kind) {
    case skCount:
        return Variant(n);
    case skSum:
        if (n == 0)
            return Variant::Null();
        return whole ? Variant(wholeSum) : Variant(sum + static_cast<double>(wholeSum));
    case skAverage:
        if (n == 0)
            return Variant::Null();
        return Variant((sum + static_cast<double>(wholeSum)) / static_cast<double>(n));
    case skMin:
    case skMax:
        return best.IsNullOrEmpty() ? Variant::Null() : best;
    }
    return Variant::Null();
}

Variant TGridDataModel::SummaryValue(const TGridSummaryItem& item, const QModelIndex& groupIndex) const
{
    if (!groupIndex.isValid())
        return Summarize(item, 0, total_);
    if (RowKind(groupIndex) != grkGroup)
        return Variant::Null();
    const Group* container = static_cast<const Group*>(groupIndex.internalPointer());
    const int r = groupIndex.row() - (container == root_.get() && newItemRow_ ? 1 : 0);
    const Group* g = container->children[static_cast<size_t>(r)].get();
    return Summarize(item, g->first, g->count);
}

QString TGridDataModel::SummaryText(const TGridSummaryItem& item, const Variant& value) const
{
    QString format = item.Format;
    if (format.isEmpty()) {
        static const char* const texts[] = {"Quantidade=%1", "Soma=%1", "Mínimo=%1", "Máximo=%1", "Média=%1"};
        format = QString::fromUtf8(texts[item.Kind]);
    }
    QString shown;
    const TGridColumn* column = item.FieldName.isEmpty() ? nullptr : ColumnByFieldName(item.FieldName);
    if (value.IsNullOrEmpty())
        shown = QString();
    else if (item.Kind == skCount || !column)
        shown = value.AsString();
    else if (item.Kind == skAverage && column->Field() && IsIntegerFieldType(column->Field()->DataType()))
        shown = value.AsString(); // the field's whole-number format would round it
    else
        shown = column->DisplayTextOf(value);
    return format.arg(shown);
}

void TGridDataModel::FooterSummaryChanged()
{
    emit FooterSummaryItemsChanged();
}

bool TGridDataModel::Matches(int dataRow, const QStringList& include, const QStringList& exclude) const
{
    QString all;
    for (const auto& c : columns_)
        if (c->visible_ && c->kind_ != gkImage) {
            all += Fold(CellText(dataRow, c.get()));
            all += QChar(u'\n');
        }
    for (const QString& t : exclude)
        if (all.contains(t))
            return false;
    for (const QString& t : include)
        if (!all.contains(t))
            return false;
    return true;
}

// ---- QAbstractItemModel ----

QModelIndex TGridDataModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount())
        return QModelIndex();
    if (!parent.isValid())
        return row < rowCount() ? createIndex(row, column, root_.get()) : QModelIndex();
    if (RowKind(parent) != grkGroup)
        return QModelIndex();
    const Group* container = static_cast<const Group*>(parent.internalPointer());
    const int r = parent.row() - (container == root_.get() && newItemRow_ ? 1 : 0);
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
    if (container == root_.get() || !container->parent)
        return QModelIndex();
    const int off = container->parent == root_.get() && newItemRow_ ? 1 : 0;
    return createIndex(container->row + off, 0, container->parent);
}

int TGridDataModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return (newItemRow_ ? 1 : 0) + RootRecordRows() + (InsertRowPosition() >= 0 ? 1 : 0);
    if (parent.column() != 0 || RowKind(parent) != grkGroup)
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
    return parent.column() == 0 && RowKind(parent) == grkGroup;
}

QVariant TGridDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= ColumnCount())
        return QVariant();
    const TGridRowKind kind = RowKind(index);
    const TGridColumn* c = Columns(index.column());
    if (role == grRowKindRole)
        return static_cast<int>(kind);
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
    switch (role) {
    case Qt::DisplayRole:
        if (c->Kind() == gkCheck || c->Kind() == gkImage)
            return QVariant();
        if (c->Kind() == gkMemo) {
            QString t = CellText(dataRow, c);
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
            return !v.IsNullOrEmpty() && CompareNullsFirst(v, c->Properties().CheckedValue) == 0 ? Qt::Checked : Qt::Unchecked;
        }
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

Qt::ItemFlags TGridDataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= ColumnCount())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TGridRowKind kind = RowKind(index);
    if (kind == grkGroup)
        return f;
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
        editable = editing_ && (IsEditState(ds->State()) || !DataSource() || DataSource()->AutoEdit());
        break;
    case grkGroup:
        break;
    }
    if (!editable)
        return f;
    if (c->Kind() == gkCheck)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

bool TGridDataModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && root_->children.empty() && fetched_ < total_;
}

void TGridDataModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const int n = fetchBlock_ > 0 ? std::min(fetchBlock_, total_ - fetched_) : total_ - fetched_;
    const int off = newItemRow_ ? 1 : 0;
    beginInsertRows(QModelIndex(), off + fetched_, off + fetched_ + n - 1);
    fetched_ += n;
    endInsertRows();
}

// ---- Editing ----

void TGridDataModel::Report(const Exception& e) const
{
    if (OnError) {
        OnError(e);
        return;
    }
    TMessageRequest r;
    r.kind = TMessageKind::Error;
    r.title = QStringLiteral("Erro");
    r.text = e.Message();
    r.document = e.Message().toHtmlEscaped();
    r.buttons[0] = {true, QStringLiteral("OK")};
    DialogService().ShowMessage(r);
}

bool TGridDataModel::Guard(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const Exception& e) {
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
    if (ds->ActiveRow() == row && ds->State() != dsInsert)
        return true;
    return Guard([&] { ds->SetRecNo(row + 1); }) && ds->ActiveRow() == row;
}

bool TGridDataModel::BeginEdit(const QModelIndex& index)
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return false;
    switch (RowKind(index)) {
    case grkNewItem:
        if (ds->State() == dsInsert && insertFromNewItem_)
            return true;
        if (!inserting_)
            return false;
        return Guard([&] {
            if (IsEditState(ds->State()))
                ds->CheckBrowseMode();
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
        if (ds->State() == dsEdit)
            return true;
        if (!editing_)
            return false;
        {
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
    Variant v = c->ValueFromEditor(role == Qt::CheckStateRole ? QVariant(value.toInt() == Qt::Checked) : value);
    const TGridRowKind kind = RowKind(index);
    // Leaving an editor without a change neither starts an edit nor marks the record.
    if (kind == grkData) {
        const Variant old = CellValue(DataRow(index), c);
        if (old.IsNullOrEmpty() == v.IsNullOrEmpty() && CompareNullsFirst(old, v) == 0
            && (old.IsNullOrEmpty() || old.AsString() == v.AsString()))
            return true;
    } else if (kind == grkNewItem && !(ds->State() == dsInsert && insertFromNewItem_) && v.IsNullOrEmpty()) {
        return true;
    }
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
    if (ds && (IsEditState(ds->State()) || ds->State() == dsSetKey))
        Guard([&] { ds->Cancel(); });
}

void TGridDataModel::InsertRecord()
{
    TDataSet* ds = DataSet();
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
    std::vector<TBookmark> marks;
    for (int r : rows)
        if (r >= 0 && r < ds->RowCount())
            marks.push_back(ds->RowBookmark(r));
    if (marks.size() == 1) {
        if (MoveToDataRow(rows.front()))
            Guard([&] { ds->Delete(); });
        return;
    }
    ++busy_;
    Guard([&] {
        if (IsEditState(ds->State()))
            ds->Cancel();
        ds->DisableControls();
        struct Enable
        {
            TDataSet* ds;
            ~Enable() { ds->EnableControls(); }
        } enable{ds};
        for (const TBookmark& b : marks)
            if (ds->BookmarkValid(b)) {
                ds->GotoBookmark(b);
                ds->Delete();
            }
    });
    --busy_;
    Rebuild();
    emit CurrentRecordChanged(ds->ActiveRow());
    emit StateChanged();
}

// TGridDataModel: sorting, grouping, the find text and the filter criteria, and the order
// of the shown rows they make.
#include "platform/ui/grid/GridDataModelInternal.h"

#include "platform/dataset/DataSet.h"

#include <algorithm>

namespace gridmodel {

// Returns a negative number, zero or a positive one, as a three-way comparison does. Null and
// empty count as the same value: two of them give 0, and one of them against 5 gives -1.
// BuildOrder sorts with this and BuildGroups splits with it, so both agree on which values are
// equal.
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

} // namespace gridmodel

using gridmodel::CompareNullsFirst;

namespace {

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
    // Plain ASCII has no accents to strip, so most of the work below is skipped for it.
    if (ascii)
        return s;
    // Form D splits an accented letter into its base letter and combining marks, and the loop
    // drops the marks: "é" becomes "e" plus an acute mark, then "e".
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
        // A minus excludes only when something other than a space follows it; a lone "-" is
        // searched for as text. The quote test comes after this step, so -"red car" excludes the
        // whole phrase.
        if (text[i] == u'-' && i + 1 < n && !text[i + 1].isSpace()) {
            negate = true;
            ++i;
        }
        QString term;
        if (text[i] == u'"') {
            const int end = static_cast<int>(text.indexOf(u'"', i + 1));
            // A phrase with no closing quote runs to the end of the text, which is how it looks
            // while the user is still typing it.
            term = text.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = end < 0 ? n : end + 1;
        } else {
            const int start = i;
            while (i < n && !text[i].isSpace())
                ++i;
            term = text.mid(start, i - start);
        }
        term = Fold(term);
        // Empty terms, such as those from "", are dropped: every text contains the empty string,
        // so an excluded one would hide all rows.
        if (!term.isEmpty())
            (negate ? exclude : include).append(term);
    }
}

} // namespace

// ---- Sort, groups, find ----

void TGridDataModel::SortBy(TGridColumn* column, Qt::SortOrder order, bool add)
{
    if (!column)
        return;
    // A plain sort makes this column the only key. With add, a column not yet sorted goes last, so
    // after keys 0 and 1 it gets 2; one that is already a key keeps its place and only changes
    // direction.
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

// A column out of range, such as the -1 Qt uses for no sort column, leaves the present sort as it
// is.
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

// The index counts the grouped columns without this one, since it is taken out before it is put
// back. With A, B, C grouped, moving A to 1 gives B, A, C. An index past the end appends, and a
// negative one ungroups the column.
void TGridDataModel::SetColumnGroupIndex(TGridColumn* column, int index)
{
    std::vector<TGridColumn*> grouped = GroupedColumns();
    grouped.erase(std::remove(grouped.begin(), grouped.end(), column), grouped.end());
    if (index >= 0)
        grouped.insert(grouped.begin() + std::min<size_t>(static_cast<size_t>(index), grouped.size()), column);
    column->groupIndex_ = -1;
    // Renumbering from 0 leaves no gaps or duplicates in the group indexes.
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

// The summaries do not alter which records a group holds, so the rows are only announced as
// changed and the tree is kept.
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

// A name in the criteria is looked up as a column first, then as a dataset field, so a filter can
// use fields the grid does not show. An unknown name reads as an empty value.
bool TGridDataModel::FilterAccepts(int dataRow) const
{
    return filter_.Matches([&](const QString& name) {
        if (const TGridColumn* c = FindColumn(name))
            return CellValue(dataRow, c);
        TDataSet* ds = DataSet();
        return RecordValue(dataRow, ds ? ds->FindField(name) : nullptr);
    });
}

// Tests the same conditions as BuildOrder, plus the footer summaries, which need all the records
// but do not change their order.
bool TGridDataModel::NeedsEveryRow() const
{
    QStringList include;
    QStringList exclude;
    SplitFindText(findText_, include, exclude);
    return !GroupedColumns().empty() || !SortedColumns().empty() || !include.isEmpty() || !exclude.isEmpty() ||
           (filter_.Active() && !filter_.IsEmpty()) || !footerSummary_.empty();
}

// False means the rows stand in plain dataset order and the list is empty. True with an empty list
// is a different answer: the find text or the criteria let no record through.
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
    // Group columns lead the sort, so equal group values end up next to each other. BuildGroups
    // depends on that: if A, B, A stayed in this order, it would make two groups for A.
    for (TGridColumn* g : grouped)
        keys.push_back({g, g->sortIndex_ >= 0 && g->sortOrder_ == Qt::DescendingOrder});
    // A grouped column that is also sorted has already given its direction to its group key.
    for (TGridColumn* s : sorted)
        if (s->groupIndex_ < 0)
            keys.push_back({s, s->sortOrder_ == Qt::DescendingOrder});
    if (keys.empty())
        return true;
    // The values once per key, so the sort compares without reading records again.
    std::vector<std::vector<Variant>> values(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        const TField* f = keys[k].column->Field();
        // Sized for all dataset rows and indexed by dataset row, not by position in order, because
        // the sort moves row numbers about while it looks the values up.
        values[k].resize(static_cast<size_t>(n));
        if (f)
            for (int r : order)
                values[k][static_cast<size_t>(r)] = RecordValue(r, f);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const int c = CompareNullsFirst(values[k][static_cast<size_t>(a)], values[k][static_cast<size_t>(b)]);
            // Descending reverses the whole comparison, so empty values come last there. Records
            // equal in all keys keep their dataset order in both directions, thanks to the stable
            // sort.
            if (c != 0)
                return keys[k].descending ? c > 0 : c < 0;
        }
        return false;
    });
    return true;
}

// Cuts each group's range into runs of equal values and repeats this inside each run for the next
// level. It reads rows through ShownDataRow, so the order and total_ must be in place first, and
// root_ must come with its count set and no children. Values A, A, B give one child with first 0
// and count 2, and another with first 2 and count 1.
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
            // Without a field there is nothing to tell records apart, so one child takes the whole
            // range.
            if (!f)
                j = end;
            child->count = j - i;
            split(child.get());
            // Moving the pointer does not move the group itself, so the parent pointers its
            // children have just stored stay valid.
            g->children.push_back(std::move(child));
            i = j;
        }
    };
    split(root_.get());
}

bool TGridDataModel::Matches(int dataRow, const QStringList& include, const QStringList& exclude) const
{
    QString all;
    for (const auto& c : columns_)
        if (c->visible_ && c->kind_ != gkImage) {
            // The line break keeps a term from matching across two cells: "ab" and "cd" do not
            // match "bc". Different terms may still be found in different cells.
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

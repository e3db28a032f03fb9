// TGridDataModel: summaries of the shown records (the footer) and of each group (its row's text).
#include "platform/ui/grid/GridDataModelInternal.h"

#include "platform/dataset/DataSet.h"

using gridmodel::CompareNullsFirst;

// ---- Summaries ----

QString TGridDataModel::GroupText(const Group* group) const
{
    // The group's level is the index into the grouped columns, and a level outside them gives an
    // empty text instead of reading past the end.
    const std::vector<TGridColumn*> grouped = GroupedColumns();
    if (group->level < 0 || group->level >= static_cast<int>(grouped.size()))
        return QString();
    const TGridColumn* c = grouped[static_cast<size_t>(group->level)];
    QString text = c->Caption() + QStringLiteral(": ") + c->DisplayTextOf(group->value);
    // Each group summary is appended in brackets, so a group of three records with a count reads
    // like "City: Rome (Quantidade=3)".
    for (const TGridSummaryItem& item : groupSummary_)
        text += QStringLiteral(" (") + SummaryText(item, Summarize(item, group->first, group->count)) + QLatin1Char(')');
    return text;
}

// Footer and groups share this walk: first and count name a run of shown positions, and
// ShownDataRow turns each into the data row it reads.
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
    // Whole numbers add up apart from the others, so a purely whole sum stays a 64-bit integer and
    // loses no digits to a double. For 2, 3 and 0.5, wholeSum ends as 5 and sum as 0.5, and the
    // result is 5.5.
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
                // Reached only when the conversion did not throw, so blanks and texts stay out of
                // the average's divisor too: 4, blank and 8 average to 6.
                ++n;
            } catch (const Exception&) {
                // a value that is no number counts for nothing
            }
            break;
        case skMin:
        case skMax: {
            // The first value that is not blank becomes best without a comparison. After it only a
            // strictly smaller or larger one replaces it, so among equals the first stays.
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
    // An invalid index stands for the footer, which covers all total_ shown positions.
    if (!groupIndex.isValid())
        return Summarize(item, 0, total_);
    if (RowKind(groupIndex) != grkGroup)
        return Variant::Null();
    const Group* container = static_cast<const Group*>(groupIndex.internalPointer());
    // The new-item row comes before the root's children and shifts them by one: with it shown, row
    // 3 is children[2]. Inside other groups row and child agree.
    const int r = groupIndex.row() - (container == root_.get() && newItemRow_ ? 1 : 0);
    const Group* g = container->children[static_cast<size_t>(r)].get();
    return Summarize(item, g->first, g->count);
}

QString TGridDataModel::SummaryText(const TGridSummaryItem& item, const Variant& value) const
{
    QString format = item.Format;
    if (format.isEmpty()) {
        // Kind is the index here, so the texts must stay in the order of the kinds' values.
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

// The rebuild comes before the signal, so that whoever reads the footer on hearing it meets the
// rebuilt model.
void TGridDataModel::FooterSummaryChanged()
{
    // The footer sums the whole answer.
    if (TDataSet* ds = DataSet(); ds && ds->CanFetchMore() && !footerSummary_.empty())
        Rebuild();
    emit FooterSummaryItemsChanged();
}

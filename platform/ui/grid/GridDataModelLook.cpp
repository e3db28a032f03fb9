// The model: how a cell looks beyond its text (validation icons and hints, conditional
// formats).
#include "platform/ui/grid/GridDataModelInternal.h"

#include "platform/rtl/Exception.h"

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QIcon>
#include <QStyle>

// Lets the column's handler judge the cell's value and fill in the result; without a handler, or
// with the icon switched off, the result stays as constructed. A dataRow of -1 means the record in
// the insert buffer, which CellValue then reads.
TGridValidateInfo TGridDataModel::CellValidation(int dataRow, TGridColumn* column) const
{
    TGridValidateInfo info;
    if (!column->showErrorIcon_ || !column->OnValidateDrawValue)
        return info;
    QString failure;
    try {
        column->OnValidateDrawValue(column, dataRow, CellValue(dataRow, column), info);
        return info;
    } catch (const Exception& e) {
        failure = e.Message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Asked again at every paint, a failing handler would report without end.
    column->showErrorIcon_ = false;
    // Queued, so the report runs from the event loop and not inside the paint that asked for the
    // cell. The text is copied into the lambda because the exception is gone by then.
    QMetaObject::invokeMethod(
        const_cast<TGridDataModel*>(this), [this, failure] { Report(Exception(failure)); }, Qt::QueuedConnection);
    // A fresh result, since the handler may have half filled info before it threw.
    return TGridValidateInfo{};
}

TGridValidateInfo TGridDataModel::CellValidation(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= ColumnCount())
        return {};
    const TGridRowKind kind = RowKind(index);
    if (kind != grkData && kind != grkInserting)
        return {};
    return CellValidation(kind == grkData ? DataRow(index) : -1, Columns(index.column()));
}

void TGridDataModel::FormatRulesChanged()
{
    EmitRowsChanged();
}

// The rules run in order and add up: a later matching rule's valid colour replaces an earlier one,
// while bold, once set, stays. If rule one gives red and bold and rule two gives yellow, the
// background is yellow and the text bold.
TGridCellFormat TGridDataModel::CellFormat(int dataRow, const TGridColumn* column) const
{
    TGridCellFormat f;
    for (const TGridFormatRule& r : formatRules_) {
        const TGridColumn* on = nullptr;
        if (r.AppliesTo(column))
            on = column;
        else if (r.WholeRow) {
            // A whole-row rule is judged on its own column's value in the same record, not on the
            // drawn cell. Its name is tried as a column first, then as a field.
            on = FindColumn(r.Column);
            if (!on || !r.AppliesTo(on))
                on = ColumnByFieldName(r.Column);
        }
        if (!on || !r.AppliesTo(on))
            continue;
        if (!r.Matches(CellValue(dataRow, on), CellText(dataRow, on)))
            continue;
        if (r.Background.isValid())
            f.Background = r.Background;
        if (r.TextColor.isValid())
            f.TextColor = r.TextColor;
        f.Bold = f.Bold || r.Bold;
    }
    return f;
}

QVariant TGridDataModel::CellLook(int dataRow, TGridColumn* column, int role) const
{
    if (role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::FontRole) {
        if (formatRules_.empty())
            return QVariant();
        const TGridCellFormat f = CellFormat(dataRow, column);
        if (role == Qt::BackgroundRole)
            return f.Background.isValid() ? QVariant(QBrush(f.Background)) : QVariant();
        if (role == Qt::ForegroundRole)
            return f.TextColor.isValid() ? QVariant(QBrush(f.TextColor)) : QVariant();
        if (!f.Bold)
            return QVariant();
        // Only the bold attribute is set, so a delegate that resolves this font against the view's
        // own keeps the view's family and size.
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DecorationRole && role != Qt::ToolTipRole)
        return QVariant();
    const TGridValidateInfo info = CellValidation(dataRow, column);
    if (info.ErrorType == gveNone)
        return QVariant();
    if (role == Qt::ToolTipRole)
        return info.ErrorText.isEmpty() ? QVariant() : QVariant(info.ErrorText);
    const QStyle::StandardPixmap icon = info.ErrorType == gveError     ? QStyle::SP_MessageBoxCritical
                                        : info.ErrorType == gveWarning ? QStyle::SP_MessageBoxWarning
                                                                       : QStyle::SP_MessageBoxInformation;
    return QApplication::style()->standardIcon(icon);
}

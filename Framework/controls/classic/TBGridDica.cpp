// The classic grid's hint window, its row-selection options and its footer row.
#include "Framework/controls/classic/TBGrid.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/ui/grid/GridColumn.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

namespace {

// Shows one reusable label as the grid's hint, and handles row selection, selection colours,
// reopening the cell editor and finding the footer widget. A tooltip event enters through
// TrataDica, which passes its position to ShowHintAt; that picks the text, places the label and
// restarts its timer. The label then goes away on the timeout or on a later event seen by
// TrataDica. AplicaOpcoesLinha acts on the flag stored by SetRowSelect, so that flag has to be set
// first.
constexpr int LarguraMaximaBlob = 300;
constexpr int TempoDica = 10000; // ms a hint stays up without a move

// A cell whose text does not fit its width shows it whole in the hint.
bool TextoCortado(const QTreeView* tree, const QModelIndex& index, const QString& texto)
{
    const QRect celula = tree->visualRect(index);
    // Counts the style's text margin plus one pixel on both sides. With a style margin of 2 this
    // is 2 * (2 + 1) = 6, so a 95 pixel text in a 100 pixel cell counts as cut, since 101 > 100.
    const int margem = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    return tree->fontMetrics().horizontalAdvance(texto) + margem > celula.width();
}

} // namespace

bool TTBGrid::ShowHintAt(const QPoint& pos)
{
    QTreeView* tree = TreeView();
    const QModelIndex index = tree->indexAt(pos);
    QString texto;
    bool blob = false;
    if (index.isValid()) {
        texto = index.data(Qt::ToolTipRole).toString();
        // A tooltip supplied by the model wins; the cell's own text is used only when there is
        // none and it does not fit.
        if (texto.isEmpty()) {
            const QString celula = index.data(Qt::DisplayRole).toString();
            if (TextoCortado(tree, index, celula))
                texto = celula;
        }
        // The column index is checked before Columns is called, and a missing column, dataset or
        // field simply leaves blob false.
        const TGridColumn* coluna = index.column() < ColumnCount() ? Columns(index.column()) : nullptr;
        const TDataSet* ds = DataSet();
        const TField* f = coluna && ds ? ds->FindField(coluna->FieldName()) : nullptr;
        blob = f && f->IsBlob();
    }
    // The grid's general hint covers the empty area below the rows as well as cells whose text
    // fits.
    if (texto.isEmpty())
        texto = hint_;
    // With nothing to say, a label still up from another cell must go; hintIndex_ keeps its
    // previous value on this path.
    if (texto.isEmpty()) {
        if (hintWindow_)
            hintWindow_->hide();
        return false;
    }
    if (!hintWindow_) {
        hintWindow_ = new QLabel(this, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
        hintWindow_->setObjectName(QStringLiteral("JanelaDica"));
        hintWindow_->setWordWrap(true);
        hintWindow_->setFrameStyle(QFrame::Box | QFrame::Plain);
        hintWindow_->setMargin(2);
        hintWindow_->setForegroundRole(QPalette::ToolTipText);
        hintWindow_->setBackgroundRole(QPalette::ToolTipBase);
        hintWindow_->setAutoFillBackground(true);
        // The timer is a child of the label and dies with it. It is not kept in a member: the
        // object name is how the start call below finds it, so both names must stay equal.
        auto* tempo = new QTimer(hintWindow_);
        tempo->setObjectName(QStringLiteral("TempoDica"));
        tempo->setSingleShot(true);
        connect(tempo, &QTimer::timeout, hintWindow_, &QWidget::hide);
    }
    const QPoint global = tree->viewport()->mapToGlobal(pos);
    const QScreen* tela = window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
    const QRect area = tela ? tela->geometry() : QRect(0, 0, 1024, 768);
    hintWindow_->setText(texto);
    // The limits have to be set before adjustSize, which respects them: a blob's text wraps at 300
    // pixels, other text only at the screen's width.
    hintWindow_->setMaximumWidth(blob ? LarguraMaximaBlob : area.width());
    hintWindow_->setMaximumHeight(area.height());
    hintWindow_->adjustSize();
    QPoint onde = global + QPoint(2, 18);
    // Pulls the label back inside the right and bottom edges. On a screen from 0 to 1919, a 200
    // pixel label wanted at 1902 moves to 1719. The qMax below is applied last, so a label too big
    // for the screen keeps its start visible.
    onde.setX(qMin(onde.x(), area.right() - hintWindow_->width()));
    onde.setY(qMin(onde.y(), area.bottom() - hintWindow_->height()));
    hintWindow_->move(qMax(onde.x(), area.left()), qMax(onde.y(), area.top()));
    hintWindow_->show();
    // Starting a running timer restarts it, so each new hint gets its full time.
    hintWindow_->findChild<QTimer*>(QStringLiteral("TempoDica"))->start(TempoDica);
    hintIndex_ = index;
    return true;
}

bool TTBGrid::TrataDica(QObject* watched, QEvent* event)
{
    QTreeView* tree = TreeView();
    if (watched == tree->viewport() && event->type() == QEvent::ToolTip) {
        ShowHintAt(static_cast<QHelpEvent*>(event)->pos());
        return true; // also when empty: no second, unlimited tooltip
    }
    // Without a visible label there is nothing to hide, and this test also keeps the many other
    // events cheap.
    if (!hintWindow_ || !hintWindow_->isVisible())
        return false;
    switch (event->type()) {
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::FocusOut:
    case QEvent::Hide:
        if (watched == tree || watched == tree->viewport())
            hintWindow_->hide();
        break;
    default:
        break;
    }
    // Hiding the hint does not consume the event: the click, key or wheel still reaches the grid.
    return false;
}

void TTBGrid::SetRowSelect(bool v)
{
    rowSelect_ = v;
    TreeView()->setSelectionBehavior(v ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void TTBGrid::SetAlwaysShowSelection(bool v)
{
    alwaysShowSelection_ = v;
    QTreeView* tree = TreeView();
    QPalette p = tree->palette();
    if (v) {
        // Only the Inactive group is ever written. The Active colours stay intact, so switching
        // the option on again can copy them back.
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    } else {
        // Without the focus the selection is not painted: the row's own colour shows.
        p.setColor(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
    }
    tree->setPalette(p);
}

void TTBGrid::AplicaOpcoesLinha()
{
    // With row selection off nothing is touched, so settings applied by an earlier call stay.
    if (!rowSelect_)
        return;
    SetAlwaysShowSelection(true);
    SetAlwaysShowEditor(false);
    // The space after the last column is left to the plain background (the tree paints
    // selections over the columns only).
    TreeView()->header()->setStretchLastSection(false);
}

void TTBGrid::AbreEditorAtual()
{
    if (!alwaysShowEditor_)
        return;
    // After the current change has been handled: the editor opens on the new cell.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The conditions are tested again because the option, the focus or the editor may have
            // changed between queuing and running. As the grid is the call's context object, the
            // call is dropped if the grid is destroyed first.
            if (alwaysShowEditor_ && TreeView()->hasFocus() && !ActiveEditor())
                ShowEditor();
        },
        Qt::QueuedConnection);
}

QWidget* TTBGrid::Rodape() const
{
    // The grid layer stacks its parts in one column: the footer row follows the records.
    QLayout* partes = layout();
    // A tree at position 1 makes item 2 the candidate. A missing layout or tree gives -1, itemAt
    // past the end gives null, and a spacer has no widget; these all end as "no footer", as does
    // the navigator standing directly after the tree.
    const int arvore = partes ? partes->indexOf(TreeView()) : -1;
    QLayoutItem* seguinte = arvore >= 0 ? partes->itemAt(arvore + 1) : nullptr;
    QWidget* w = seguinte ? seguinte->widget() : nullptr;
    return w && w != Navigator() ? w : nullptr;
}

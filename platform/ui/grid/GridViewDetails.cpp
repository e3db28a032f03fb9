// TGridView: detail levels drawn under the expanded record, in a row of its own that spans
// the view and holds the detail views.
#include "platform/ui/grid/GridView.h"

#include "platform/dataset/DataSet.h"
#include "platform/ui/grid/GridDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The widget in the expanded record's detail row. The tree owns and deletes it; the detail
// views in it are only lent, and go back to their parent, hidden, when it lets them go.
class TGridDetailHost : public QWidget
{
public:
    struct Lent
    {
        QPointer<TGridView> View;
        QPointer<QWidget> Home;
    };

    TGridDetailHost(TGridView* master, const std::vector<std::pair<TGridView*, QString>>& views) : master_(master)
    {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Window);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(2, 2, 2, 4);
        if (views.size() > 1) {
            tabs_ = new QTabWidget(this);
            tabs_->setDocumentMode(true);
            layout->addWidget(tabs_);
        }
        for (const auto& [view, caption] : views) {
            lent_.push_back({view, view->parentWidget()});
            if (tabs_) {
                tabs_->addTab(view, caption);
            } else {
                layout->addWidget(view);
            }
            view->show();
        }
        if (tabs_)
            connect(tabs_, &QTabWidget::currentChanged, this, [this] { updateGeometry(); });
    }
    ~TGridDetailHost() override { Release(); }

    void Release()
    {
        for (const Lent& l : lent_)
            if (l.View && isAncestorOf(l.View)) {
                l.View->hide();
                l.View->setParent(l.Home);
            }
        lent_.clear();
    }

    // Called when the details want another height (rows came or went, a level under them
    // was expanded): the master lays its rows out again.
    std::function<void()> OnResize;

    // The view on show: the only one, or the current tab's.
    TGridView* Current() const
    {
        if (tabs_)
            return qobject_cast<TGridView*>(tabs_->currentWidget());
        return lent_.empty() ? nullptr : lent_.front().View.data();
    }

    // As high as the details' rows, but never more than two thirds of the master's rows'
    // room, so the master record stays in sight and long details scroll in their own view.
    QSize sizeHint() const override
    {
        const QMargins m = layout()->contentsMargins();
        int h = 0;
        if (const TGridView* v = Current())
            h = v->sizeHint().height();
        if (tabs_)
            h += tabs_->tabBar()->sizeHint().height() + 4;
        h += m.top() + m.bottom();
        const int room = master_ ? master_->TreeView()->viewport()->height() * 2 / 3 : h;
        return QSize(100, std::max(std::min(h, room), 60));
    }

protected:
    bool event(QEvent* event) override
    {
        const bool done = QWidget::event(event);
        if (event->type() == QEvent::LayoutRequest && OnResize)
            OnResize();
        return done;
    }
    // Keys and clicks the details leave alone stop here, not in the master's rows.
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void contextMenuEvent(QContextMenuEvent* event) override { event->accept(); }

private:
    QPointer<TGridView> master_;
    QTabWidget* tabs_ = nullptr;
    std::vector<Lent> lent_;
};

TGridDetailHost* HostOf(QWidget* w)
{
    return static_cast<TGridDetailHost*>(w);
}

} // namespace

void TGridView::AddDetailView(TGridView* detail, const QString& caption)
{
    if (!detail || detail == this)
        return;
    details_.push_back({detail, caption.isEmpty() ? detail->objectName() : caption});
    // Its size follows its rows, which is what the detail row's height is made of.
    detail->TreeView()->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    detail->TreeView()->installEventFilter(this);
    TGridDataModel* m = detail->Model();
    connect(m, &QAbstractItemModel::modelReset, this, &TGridView::DetailSizeChanged);
    connect(m, &QAbstractItemModel::rowsInserted, this, &TGridView::DetailSizeChanged);
    connect(m, &QAbstractItemModel::rowsRemoved, this, &TGridView::DetailSizeChanged);
    if (details_.size() == 1) {
        tree_->setUniformRowHeights(false); // the detail row is higher than the others
        model_->SetDetailRows(true);
    }
}

TGridView* TGridView::DetailView(int i) const
{
    return i >= 0 && i < DetailViewCount() ? details_[static_cast<size_t>(i)].View.data() : nullptr;
}

QWidget* TGridView::DetailHost() const
{
    return detailHost_;
}

bool TGridView::ExpandMasterRow(int dataRow)
{
    TDataSet* ds = DataSet();
    if (details_.empty() || !ds || !ds->Active() || model_->ShownPosition(dataRow) < 0)
        return false;
    PostEditingData();
    // Moving away collapses the record expanded before (CurrentRecordChanged).
    if (!model_->MoveToDataRow(dataRow))
        return false;
    SyncCurrent(dataRow);
    if (expandedRow_ == dataRow && detailHost_)
        return true;
    CollapseDetails();
    PlaceDetails(dataRow);
    return expandedRow_ == dataRow;
}

void TGridView::PlaceDetails(int dataRow)
{
    const QModelIndex master = model_->IndexOfDataRow(dataRow, 0);
    const QModelIndex row = model_->DetailRowIndex(dataRow);
    if (!master.isValid() || !row.isValid())
        return;
    std::vector<std::pair<TGridView*, QString>> views;
    for (const TDetailLevel& d : details_)
        if (d.View)
            views.emplace_back(d.View, d.Caption);
    if (views.empty())
        return;
    ++detailBusy_;
    expandedRow_ = dataRow;
    tree_->expand(master);
    tree_->setFirstColumnSpanned(0, master, true);
    auto* host = new TGridDetailHost(this, views);
    host->OnResize = [this] { DetailSizeChanged(); };
    detailHost_ = host;
    tree_->setIndexWidget(row, host);
    // The delegate's editor keys (Enter, Escape, Tab) are the detail views' own here.
    host->removeEventFilter(delegate_);
    --detailBusy_;
    tree_->scrollTo(row);
    tree_->scrollTo(master);
}

void TGridView::ReleaseDetails()
{
    if (!detailHost_)
        return;
    QWidget* host = detailHost_;
    detailHost_ = nullptr;
    if (host->isAncestorOf(QApplication::focusWidget()))
        tree_->setFocus();
    HostOf(host)->Release();
    host->hide();
    const QModelIndex row = model_->DetailRowIndex(expandedRow_);
    if (row.isValid() && tree_->indexWidget(row) == host)
        tree_->setIndexWidget(row, nullptr); // deletes it later
    else
        host->deleteLater();
}

void TGridView::CollapseDetails()
{
    if (expandedRow_ < 0)
        return;
    for (const TDetailLevel& d : details_)
        if (d.View)
            d.View->PostEditingData();
    ++detailBusy_;
    const int row = expandedRow_;
    ReleaseDetails();
    expandedRow_ = -1;
    const QModelIndex master = model_->IndexOfDataRow(row, 0);
    if (master.isValid())
        tree_->collapse(master);
    --detailBusy_;
}

void TGridView::SuspendDetails()
{
    // The rows or columns are about to change under the detail row: the views go home,
    // the record stays the one to expand again.
    ++detailBusy_;
    ReleaseDetails();
    --detailBusy_;
}

void TGridView::ResumeDetails()
{
    if (expandedRow_ < 0 || detailHost_)
        return;
    const int row = expandedRow_;
    expandedRow_ = -1;
    const TDataSet* ds = DataSet();
    if (ds && ds->Active() && ds->State() != dsInsert && ds->ActiveRow() == row && model_->ShownPosition(row) >= 0)
        PlaceDetails(row);
}

void TGridView::DetailExpanded(const QModelIndex& index)
{
    if (detailBusy_ > 0 || model_->RowKind(index) != grkData)
        return;
    if (!ExpandMasterRow(model_->DataRow(index))) {
        ++detailBusy_;
        tree_->collapse(index);
        --detailBusy_;
    }
}

void TGridView::DetailCollapsed(const QModelIndex& index)
{
    if (detailBusy_ > 0 || model_->RowKind(index) != grkData || model_->DataRow(index) != expandedRow_)
        return;
    for (const TDetailLevel& d : details_)
        if (d.View)
            d.View->PostEditingData();
    ++detailBusy_;
    ReleaseDetails();
    expandedRow_ = -1;
    --detailBusy_;
}

void TGridView::DetailRowFocused()
{
    // The detail row is no record: the master stays current and the keys go into the details.
    QMetaObject::invokeMethod(this, [this] {
        if (expandedRow_ < 0)
            return;
        SyncCurrent(expandedRow_);
        EnterDetails();
    }, Qt::QueuedConnection);
}

void TGridView::EnterDetails()
{
    if (!detailHost_)
        return;
    TGridView* d = HostOf(detailHost_)->Current();
    if (!d)
        return;
    d->TreeView()->setFocus();
    if (!d->TreeView()->currentIndex().isValid())
        d->GoFirst();
}

bool TGridView::DetailKey(QObject* watched, int key, Qt::KeyboardModifiers mods)
{
    if (details_.empty() || (mods & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    if (watched != tree_) {
        // Up on a detail view's first row goes back to its master record.
        if (key != Qt::Key_Up || !detailHost_ || (mods & Qt::ShiftModifier))
            return false;
        auto* t = qobject_cast<QTreeView*>(watched);
        if (!t || !detailHost_->isAncestorOf(t))
            return false;
        const QModelIndex cur = t->currentIndex();
        if (cur.isValid() && t->indexAbove(cur).isValid())
            return false;
        tree_->setFocus();
        SyncCurrent(expandedRow_);
        return true;
    }
    const QModelIndex cur = tree_->currentIndex();
    if (model_->RowKind(cur) != grkData)
        return false;
    const int row = model_->DataRow(cur);
    switch (key) {
    case Qt::Key_Plus:
        ExpandMasterRow(row);
        return true;
    case Qt::Key_Minus:
        if (row == expandedRow_)
            CollapseDetails();
        return true;
    case Qt::Key_Down:
        if (row != expandedRow_ || !detailHost_ || (mods & Qt::ShiftModifier))
            return false;
        EnterDetails();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Left and Right still go from cell to cell; the tree would expand and collapse.
        if (mods != Qt::NoModifier)
            return false;
        const QHeaderView* h = tree_->header();
        const int step = (key == Qt::Key_Right) != (layoutDirection() == Qt::RightToLeft) ? 1 : -1;
        int visual = h->visualIndex(cur.column()) + step;
        while (visual >= 0 && visual < h->count() && h->isSectionHidden(h->logicalIndex(visual)))
            visual += step;
        if (visual >= 0 && visual < h->count())
            tree_->selectionModel()->setCurrentIndex(cur.siblingAtColumn(h->logicalIndex(visual)),
                                                     QItemSelectionModel::NoUpdate);
        return true;
    }
    default:
        return false;
    }
}

void TGridView::DetailSizeChanged()
{
    if (!detailHost_ || relayout_)
        return;
    relayout_ = true;
    QMetaObject::invokeMethod(this, [this] {
        relayout_ = false;
        if (!detailHost_)
            return;
        detailHost_->updateGeometry();
        tree_->doItemsLayout();
    }, Qt::QueuedConnection);
}

void TGridView::ExpandGroups(const QModelIndex& parent)
{
    const int rows = model_->rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex i = model_->index(r, 0, parent);
        if (model_->RowKind(i) != grkGroup)
            continue;
        tree_->expand(i);
        ExpandGroups(i);
    }
}

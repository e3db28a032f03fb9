// The grid widget: its parts (the tree, the footer, the indicator), construction, options,
// set-up options and the columns as the tree shows them.
#include "platform/ui/grid/GridView.h"

#include "platform/dataset/DataSet.h"
#include "platform/ui/grid/GridDelegate.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The footer row: paints each column's summary texts under its header section.
class TGridFooter : public QWidget
{
public:
    // Moving, resizing or scrolling columns only repaints, as the texts stay the same. Changes of
    // rows, columns or summary items go through Invalidate, which has the texts computed again.
    // The view must already have its tree and model.
    explicit TGridFooter(TGridView* view) : QWidget(view), view_(view)
    {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
        setVisible(false);
        QHeaderView* h = view->TreeView()->header();
        connect(h, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
        connect(h, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
        connect(h, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
        connect(view->TreeView()->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
        TGridDataModel* m = view->Model();
        auto changed = [this] { Invalidate(); };
        connect(m, &QAbstractItemModel::dataChanged, this, changed);
        connect(m, &QAbstractItemModel::modelReset, this, changed);
        connect(m, &QAbstractItemModel::rowsInserted, this, changed);
        connect(m, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(m, &TGridDataModel::ColumnsChanged, this, changed);
        connect(m, &TGridDataModel::FooterSummaryItemsChanged, this, changed);
    }

    // The texts per column, computed once per change of the rows.
    QString Text(const TGridColumn* column) const
    {
        // Text can be asked for while the footer is hidden and has never been painted, so it
        // cannot rely on paintEvent having filled the cache.
        Compute();
        for (const auto& [c, text] : texts_)
            if (c == column)
                return text;
        return QString();
    }

    // The column with the most lines sets the height. Three summaries under one column in a font
    // 15 pixels high give 3 * 15 + 6 = 51. Without summaries the footer is still one line high.
    QSize sizeHint() const override
    {
        Compute();
        int lines = 1;
        for (const auto& entry : texts_)
            lines = std::max(lines, static_cast<int>(entry.second.count(u'\n')) + 1);
        return QSize(100, lines * fontMetrics().height() + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        Compute();
        QPainter p(this);
        const QHeaderView* h = view_->TreeView()->header();
        // Section positions count from the tree's viewport, not from the footer. dx is the
        // distance between the two, so the texts stay under their columns when the indicator
        // pushes the viewport to the right.
        const int dx = view_->TreeView()->viewport()->mapTo(view_, QPoint(0, 0)).x() - x();
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        p.setPen(palette().color(QPalette::ButtonText));
        for (const auto& [c, text] : texts_) {
            const int logical = c->Index();
            if (h->isSectionHidden(logical))
                continue;
            // Three pixels stay free on either side: a section 100 wide leaves 94 for its text.
            // sectionViewportPosition already takes scrolling and moved columns into account.
            const QRect r(dx + h->sectionViewportPosition(logical) + 3, 2, h->sectionSize(logical) - 6, height() - 4);
            const Qt::Alignment a = c->Alignment() == taRightJustify ? Qt::AlignRight
                                    : c->Alignment() == taCenter    ? Qt::AlignHCenter
                                                                    : Qt::AlignLeft;
            p.drawText(r, static_cast<int>(a | Qt::AlignVCenter), text);
        }
    }

private:
    // Only marks the texts as stale; the work waits until someone asks for them. The layout is
    // told as well, because the number of lines, and with it the height, may have changed.
    void Invalidate()
    {
        dirty_ = true;
        if (isVisible()) {
            updateGeometry();
            update();
        }
    }

    // Fills the cache if it is stale. It is const over mutable members because const callers such
    // as sizeHint and Text need it.
    void Compute() const
    {
        if (!dirty_)
            return;
        dirty_ = false;
        texts_.clear();
        TGridDataModel* m = view_->Model();
        const QHeaderView* h = view_->TreeView()->header();
        const TGridColumn* first = nullptr;
        // Goes through the sections in visual order, so this is the leftmost visible column on
        // screen, wherever the user has moved it. Summaries without a field name are shown there.
        for (int v = 0; v < h->count() && !first; ++v) {
            const int logical = h->logicalIndex(v);
            if (!h->isSectionHidden(logical) && logical < m->ColumnCount())
                first = m->Columns(logical);
        }
        for (const TGridSummaryItem& item : m->FooterSummaryItems()) {
            const TGridColumn* c = item.FieldName.isEmpty() ? first : m->ColumnByFieldName(item.FieldName);
            // A summary whose field has no column in the grid has nowhere to be painted and is
            // left out.
            if (!c)
                continue;
            const QString text = m->SummaryText(item, m->SummaryValue(item));
            // Several summaries of one column share one entry, each on its own line in the order
            // of the items: texts "A" and "B" become "A\nB". sizeHint counts these line breaks.
            auto it = std::find_if(texts_.begin(), texts_.end(), [c](const auto& e) { return e.first == c; });
            if (it == texts_.end())
                texts_.emplace_back(c, text);
            else
                it->second += QLatin1Char('\n') + text;
        }
    }

    TGridView* view_;
    mutable bool dirty_ = true;
    // The column pointers are borrowed from the model and serve as keys only until the next
    // Compute. Each column has at most one entry.
    mutable std::vector<std::pair<const TGridColumn*, QString>> texts_;
};

// The indicator column: a strip left of the rows marking the current record, drawn
// over the tree's left viewport margin.
class TGridIndicator : public QWidget
{
public:
    // Serves both as the width of the strip and as the tree's left margin in SetIndicatorVisible;
    // the two must agree or the strip would cover cells or leave a gap.
    static constexpr int kWidth = 14;
    // The parent is the tree, not the view, so the strip and the viewport are siblings and share
    // one coordinate system, which Place relies on.
    explicit TGridIndicator(TGridView* view) : QWidget(view->TreeView()), view_(view)
    {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
        QTreeView* t = view->TreeView();
        auto repaint = [this] { update(); };
        connect(t->verticalScrollBar(), &QScrollBar::valueChanged, this, repaint);
        TGridDataModel* m = view->Model();
        connect(m, &QAbstractItemModel::dataChanged, this, repaint);
        connect(m, &QAbstractItemModel::modelReset, this, repaint);
        connect(m, &QAbstractItemModel::rowsInserted, this, repaint);
        connect(m, &TGridDataModel::StateChanged, this, repaint);
        connect(m, &TGridDataModel::CurrentRecordChanged, this, repaint);
        // The viewport moves and resizes without the view being told, for example when a scroll
        // bar appears, so the strip watches it and follows.
        t->viewport()->installEventFilter(this);
    }
    // Puts the strip directly left of the viewport: a viewport at x = 15 gives x = 1. The tree's
    // left margin must be set first, or there is no room there.
    void Place()
    {
        const QWidget* vp = view_->TreeView()->viewport();
        setGeometry(vp->x() - kWidth, vp->y(), kWidth, vp->height());
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            Place();
        // The filter only watches; false lets the viewport handle the event as usual.
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(width() - 1, 0, width() - 1, height());
        const QTreeView* t = view_->TreeView();
        const TGridDataModel* m = view_->Model();
        const TDataSet* ds = view_->DataSet();
        if (!ds || !ds->Active())
            return;
        const QModelIndex cur = t->currentIndex();
        if (!cur.isValid())
            return;
        // Only among the rows on screen: the place of a row far off screen is the sum of
        // every row's height between, each measured when rows are as high as their texts.
        const QModelIndex alvo = cur.siblingAtColumn(0);
        QRect r;
        // Walks down from the topmost row on screen, comparing in column 0 because indexAt gives
        // whichever column lies at the left edge after scrolling. A current row above or below the
        // screen is not met, r stays null and no mark is drawn.
        for (QModelIndex i = t->indexAt(QPoint(0, 0)).siblingAtColumn(0); i.isValid(); i = t->indexBelow(i)) {
            const QRect ri = t->visualRect(i);
            if (ri.top() > t->viewport()->height())
                break;
            if (i == alvo) {
                r = ri;
                break;
            }
        }
        if (r.isNull())
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(palette().color(QPalette::ButtonText));
        p.setPen(Qt::NoPen);
        // visualRect counts from the top of the viewport. Place gives the strip the same top and
        // height, so y needs no conversion.
        const int cy = r.center().y();
        const TDataSetState st = ds->State();
        // The star comes first: the new-item row gets it whatever the dataset's state.
        if (st == dsInsert || m->RowKind(cur) == grkNewItem) {
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(QRect(0, r.top(), width() - 1, r.height()), Qt::AlignCenter, QStringLiteral("*"));
        } else if (st == dsEdit) {
            p.drawRect(QRect(4, cy - 4, 4, 8)); // editing: a bar
        } else {
            // Around cy = 30 the corners are (4, 26), (10, 30) and (4, 34), a triangle pointing at
            // the row.
            const QPointF tri[] = {{4.0, cy - 4.0}, {10.0, double(cy)}, {4.0, cy + 4.0}};
            p.drawPolygon(tri, 3);
        }
    }

private:
    TGridView* view_;
};

// The tree with a settable left margin for the indicator.
class TGridTree : public QTreeView
{
public:
    using QTreeView::QTreeView;
    // The margin takes effect at once, since updateGeometries is called directly instead of
    // waiting for the next resize.
    void SetLeftMargin(int left)
    {
        left_ = left;
        updateGeometries();
    }

protected:
    // QTreeView's own version sets the viewport margins with nothing on the left, so the
    // indicator's margin has to be put back after each call.
    void updateGeometries() override
    {
        QTreeView::updateGeometries();
        if (left_ == 0 && viewportMargins().left() == 0)
            return;
        // The tree keeps its header in the top margin; the indicator takes the left one.
        const int top = header()->isHidden() ? 0 : header()->sizeHint().height();
        setViewportMargins(left_, top, 0, 0);
        const QRect vg = viewport()->geometry();
        // The header moves right together with the viewport; otherwise the titles would stand 14
        // pixels left of their cells.
        header()->setGeometry(vg.left(), vg.top() - top, vg.width(), top);
    }

private:
    int left_ = 0;
};

} // namespace

// The model, the tree and the delegate are made first because the parts built below read them. The
// footer connects to the tree's header and to the model, and the navigator asks the model for its
// state while being constructed.
TGridView::TGridView(QWidget* parent)
    : QWidget(parent), model_(new TGridDataModel(this)), tree_(new TGridTree(this)), delegate_(new TGridDelegate(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    groupBox_ = new QLabel(this);
    groupBox_->setFrameShape(QFrame::StyledPanel);
    groupBox_->setMargin(4);
    groupBox_->setVisible(false);
    layout->addWidget(groupBox_);

    findPanel_ = new QWidget(this);
    auto* findLayout = new QHBoxLayout(findPanel_);
    findLayout->setContentsMargins(2, 2, 2, 2);
    findEdit_ = new QLineEdit(findPanel_);
    findEdit_->setPlaceholderText(QStringLiteral("Digite um texto para filtrar..."));
    findEdit_->setClearButtonEnabled(true);
    findEdit_->installEventFilter(this);
    auto* clear = new QToolButton(findPanel_);
    clear->setText(QStringLiteral("Limpar"));
    findLayout->addWidget(findEdit_, 1);
    findLayout->addWidget(clear);
    findPanel_->setVisible(false);
    layout->addWidget(findPanel_);
    connect(findEdit_, &QLineEdit::textChanged, this, [this](const QString& text) { model_->SetFindText(text); });
    // Clearing the edit emits textChanged, so the find text is taken away by the same path that
    // sets it.
    connect(clear, &QToolButton::clicked, findEdit_, &QLineEdit::clear);

    tree_->setModel(model_);
    // The next packet only while the last row read is in sight.
    model_->FetchWanted = [this] {
        // A hidden tree wants nothing. A visible one without rows asks for the first packet; with
        // rows, the rectangle of the last top-level row must touch the viewport.
        const int rows = model_->rowCount();
        if (!tree_->isVisible() || rows == 0)
            return tree_->isVisible();
        return tree_->viewport()->rect().intersects(tree_->visualRect(model_->index(rows - 1, 0)));
    };
    tree_->setItemDelegate(delegate_);
    // Lets the tree measure one row and use its height for the rest. SetCellAutoHeight and
    // SetDefaultRowHeight decide this again when rows may differ.
    tree_->setUniformRowHeights(true);
    tree_->setRootIsDecorated(false);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    tree_->header()->setSectionsMovable(true);
    // A stretched last section would report its size through sectionResized, and the handler below
    // would store that as the column's width.
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSortIndicatorShown(true);
    tree_->header()->setSectionsClickable(true);
    tree_->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->installEventFilter(this);
    tree_->viewport()->installEventFilter(this);
    tree_->header()->viewport()->installEventFilter(this);
    layout->addWidget(tree_, 1);

    footer_ = new TGridFooter(this);
    layout->addWidget(footer_);

    navigator_ = new TGridNavigator(this, this);
    layout->addWidget(navigator_);

    // setModel gives the tree a new selection model, so this connection has to come after it.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { CurrentChanged(current); });
    // While detailBusy_ is above zero the details stay open here, even if the row differs. The
    // tree's current row and the navigator follow in either case.
    connect(model_, &TGridDataModel::CurrentRecordChanged, this, [this](int row) {
        // The details shown are the current record's: another record's would be wrong.
        if (expandedRow_ >= 0 && row != expandedRow_ && detailBusy_ == 0)
            CollapseDetails();
        SyncCurrent(row);
        navigator_->UpdateButtons();
    });
    connect(model_, &TGridDataModel::StateChanged, navigator_, &TGridNavigator::UpdateButtons);
    // A packet read (or the end of the answer found) changes what the navigator tells.
    connect(model_, &QAbstractItemModel::rowsInserted, navigator_, &TGridNavigator::UpdateButtons);
    connect(model_, &QAbstractItemModel::dataChanged, navigator_, &TGridNavigator::UpdateButtons);
    // Open details need a record to belong to, so they close when the dataset is gone, closed or
    // inserting.
    connect(model_, &TGridDataModel::StateChanged, this, [this] {
        const TDataSet* ds = DataSet();
        if (expandedRow_ >= 0 && detailBusy_ == 0 && (!ds || !ds->Active() || ds->State() == dsInsert))
            CollapseDetails();
    });
    // Details are suspended before indexes become invalid or shift. Removed and moved columns
    // resume them right afterwards; after a reset the RowsRebuilt handler does it, once the groups
    // are expanded again.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &TGridView::SuspendDetails);
    connect(model_, &QAbstractItemModel::columnsAboutToBeRemoved, this, &TGridView::SuspendDetails);
    connect(model_, &QAbstractItemModel::columnsAboutToBeMoved, this, &TGridView::SuspendDetails);
    connect(model_, &QAbstractItemModel::columnsRemoved, this, &TGridView::ResumeDetails);
    connect(model_, &QAbstractItemModel::columnsMoved, this, &TGridView::ResumeDetails);
    connect(tree_, &QTreeView::expanded, this, &TGridView::DetailExpanded);
    connect(tree_, &QTreeView::collapsed, this, &TGridView::DetailCollapsed);
    connect(model_, &TGridDataModel::RowsRebuilt, this, [this] {
        // A reset makes the tree forget which rows were expanded or spanned, so both are set
        // again. The expand signs are shown only if there is something to open: groups or details.
        const bool grouped = !model_->GroupedColumns().empty();
        tree_->setRootIsDecorated(grouped || model_->DetailRows());
        if (grouped) {
            SpanGroupRows(QModelIndex());
            if (model_->DetailRows())
                ExpandGroups(QModelIndex()); // the records stay collapsed
            else
                tree_->expandAll();
        }
        ApplyColumns();
        UpdateGroupBox();
        const TDataSet* ds = DataSet();
        // A record the find text hides gives way to the first one shown.
        if (ds && ds->Active() && ds->State() == dsBrowse && model_->ShownPosition(ds->ActiveRow()) < 0
            && model_->ShownRecordCount() > 0)
            model_->MoveToDataRow(model_->ShownDataRow(0));
        // Comes after the possible move above, so the tree follows the row the dataset ended on;
        // -1 stands for no current record. The details resume only then.
        SyncCurrent(ds && ds->Active() ? ds->ActiveRow() : -1);
        ResumeDetails();
        navigator_->UpdateButtons();
    });
    connect(model_, &TGridDataModel::ColumnsChanged, this, [this] {
        ApplyColumns();
        UpdateGroupBox();
        // A new layout measures rows again, so it is done only when the line count differs, not at
        // each change of a column.
        if (const int lines = RowTextLines(); lines != rowLines_) {
            rowLines_ = lines; // every row takes the new height
            tree_->doItemsLayout();
        }
    });
    connect(model_, &TGridDataModel::UpdateDataRequested, this, &TGridView::PostEditingData);
    connect(tree_->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section < 0 || section >= ColumnCount())
            return;
        TGridColumn* c = Columns(section);
        const bool add = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
        // A column sorted ascending turns descending; an unsorted or descending one turns
        // ascending. Shift is passed on as a request to add the column to the present sorting.
        const Qt::SortOrder order = c->SortIndex() >= 0 && c->SortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                                : Qt::AscendingOrder;
        model_->SortBy(c, order, add);
    });
    // Hiding a section reports size 0, which must not overwrite the stored width. The comparison
    // ends the round trip: when ApplyColumns resizes a section to its column's width, the two are
    // already equal here.
    connect(tree_->header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section >= 0 && section < ColumnCount() && size > 0 && Columns(section)->Width() != size)
            Columns(section)->SetWidth(size);
    });
    connect(tree_->header(), &QHeaderView::customContextMenuRequested, this, &TGridView::HeaderMenu);
    connect(tree_->header(), &QHeaderView::sectionMoved, this, &TGridView::HeaderMoved);
}

TGridView::~TGridView()
{
    // Lent detail views go back to their parent before the tree goes.
    ReleaseDetails();
    // The models of the detail views can live on after this view, so their connections to it are
    // cut. A level may have no view.
    for (const TDetailLevel& d : details_)
        if (d.View)
            disconnect(d.View->Model(), nullptr, this, nullptr);
    // The model outlives this part of the object (it is a child): it must tell nobody here.
    disconnect(model_, nullptr, nullptr, nullptr);
    // With the signals cut and the tree off the model, taking the data source away can no longer
    // reach a widget that is being destroyed.
    tree_->setModel(nullptr);
    model_->SetDataSource(nullptr);
}

// ---- Options ----

bool TGridView::NavigatorVisible() const
{
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // window is not on screen yet.
    return !navigator_->isHidden();
}

void TGridView::SetNavigatorVisible(bool visible)
{
    navigator_->setVisible(visible);
}

void TGridView::SetMultiSelect(bool value)
{
    multiSelect_ = value;
    tree_->setSelectionMode(value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TGridView::SetCellTextMaxLineCount(int lines)
{
    // Zero and negative counts become 1, so a cell has room for at least one line.
    maxLines_ = std::max(1, lines);
}

// ---- Set-up options ----

void TGridView::SetIndicatorVisible(bool visible)
{
    // The strip is created the first time it is wanted and then kept; later calls only show or
    // hide it.
    if (visible && !indicator_)
        indicator_ = new TGridIndicator(this);
    indicatorHidden_ = !visible;
    // The margin has to change before Place, which reads the viewport's new position. The cast
    // holds because the constructor makes the tree a TGridTree.
    static_cast<TGridTree*>(tree_)->SetLeftMargin(visible ? TGridIndicator::kWidth : 0);
    if (indicator_) {
        static_cast<TGridIndicator*>(indicator_)->Place();
        indicator_->setVisible(visible);
    }
}

// A validation message wins over the cell's text. The text itself is returned only when the cell
// cannot show all of it, so an empty result means no hint is needed.
QString TGridView::CellHint(const QModelIndex& index) const
{
    if (!index.isValid() || model_->RowKind(index) == grkGroup)
        return QString();
    if (const TGridValidateInfo v = model_->CellValidation(index); v.ErrorType != gveNone && !v.ErrorText.isEmpty())
        return v.ErrorText;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return QString();
    const QRect r = tree_->visualRect(index);
    const QFontMetrics fm(tree_->font());
    // The cell's text has the style's focus margin plus one pixel free on each side: with a margin
    // of 2, a cell 100 wide leaves 94.
    const int room = r.width() - 2 * (tree_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree_) + 1);
    const int lines = static_cast<int>(text.count(u'\n')) + 1;
    // A row 40 high with a line spacing of 16 shows 2 lines, so a text of 3 lines gets a hint. The
    // inner max avoids a division by zero, the outer one counts a very low row as one line.
    const int shownLines = std::max(1, r.height() / std::max(1, fm.lineSpacing()));
    if (lines > shownLines)
        return text;
    // The rectangle is made far taller than any row, so the result tells the height the text
    // needs. It wraps only when the cells do; a single line is judged by its width.
    const QRect need = fm.boundingRect(QRect(0, 0, std::max(1, room), 1 << 20),
                                       autoHeight_ ? Qt::TextWordWrap : Qt::TextSingleLine, text);
    return need.width() > room || need.height() > r.height() ? text : QString();
}

// Equal row heights hold only without automatic heights, without a default height and without
// detail levels. SetDefaultRowHeight tests the same three conditions, and the two must stay in
// step.
void TGridView::SetCellAutoHeight(bool value)
{
    autoHeight_ = value;
    // Rows of their own heights cost the tree a measure per row: only when asked.
    tree_->setUniformRowHeights(!value && defaultRowHeight_ == 0 && details_.empty());
    tree_->setWordWrap(value);
    tree_->doItemsLayout();
}

// Gives the tallest memo column's line limit, at least 1. Hidden and grouped columns show no cells
// and do not count: limits of 3 and 5, the second one grouped, give 3.
int TGridView::RowTextLines() const
{
    int lines = 1;
    for (int i = 0; i < ColumnCount(); ++i) {
        const TGridColumn* c = Columns(i);
        if (c->Kind() == gkMemo && c->Visible() && c->GroupIndex() < 0)
            lines = std::max(lines, c->Properties().MaxLineCount);
    }
    return lines;
}

void TGridView::SetDefaultRowHeight(int height)
{
    // Zero means no height of its own, and negative values are taken as zero. An unchanged value
    // returns early and spares the tree a new layout.
    height = std::max(0, height);
    if (height == defaultRowHeight_)
        return;
    defaultRowHeight_ = height;
    // Group rows keep the style's height, so the rows are no longer all alike.
    tree_->setUniformRowHeights(!autoHeight_ && height == 0 && details_.empty());
    tree_->doItemsLayout();
}

bool TGridView::FooterVisible() const
{
    return !footer_->isHidden();
}

void TGridView::SetFooterVisible(bool visible)
{
    footer_->setVisible(visible);
    // While the footer was hidden Invalidate did not tell the layout about new line counts, so the
    // size is asked for again here.
    footer_->updateGeometry();
}

QString TGridView::FooterText(const TGridColumn* column) const
{
    return static_cast<const TGridFooter*>(footer_)->Text(column);
}

// Carries the columns' state over to the header. A grouped column is hidden even if marked
// visible, since its values stand in the group rows.
void TGridView::ApplyColumns()
{
    QHeaderView* h = tree_->header();
    for (int i = 0; i < ColumnCount(); ++i) {
        const TGridColumn* c = Columns(i);
        tree_->setColumnHidden(i, !c->Visible() || c->GroupIndex() >= 0);
        // A hidden section reports size 0 and so gets its width here too; the header keeps it for
        // when the section is shown again.
        if (h->sectionSize(i) != c->Width())
            h->resizeSection(i, c->Width());
    }
    // The header has a single sort arrow, so with several sorted columns it goes to the first of
    // them; section -1 takes it away.
    const std::vector<TGridColumn*> sorted = model_->SortedColumns();
    if (sorted.empty())
        h->setSortIndicator(-1, Qt::AscendingOrder);
    else
        h->setSortIndicator(sorted.front()->Index(), sorted.front()->SortOrder());
}

// Starts from the root (an invalid index) and goes down one grouping level per call. Records are
// skipped along with whatever lies under them, so only group rows stretch across the columns.
void TGridView::SpanGroupRows(const QModelIndex& parent)
{
    const int rows = model_->rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex i = model_->index(r, 0, parent);
        if (model_->RowKind(i) != grkGroup)
            continue;
        tree_->setFirstColumnSpanned(r, parent, true);
        SpanGroupRows(i);
    }
}

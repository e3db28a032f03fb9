#include "platform/ui/grid/GridView.h"

#include "platform/ui/DialogService.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/grid/GridDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The footer row: paints each column's summary texts under its header section.
class TGridFooter : public QWidget
{
public:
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
        Compute();
        for (const auto& [c, text] : texts_)
            if (c == column)
                return text;
        return QString();
    }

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
        const int dx = view_->TreeView()->viewport()->mapTo(view_, QPoint(0, 0)).x() - x();
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        p.setPen(palette().color(QPalette::ButtonText));
        for (const auto& [c, text] : texts_) {
            const int logical = c->Index();
            if (h->isSectionHidden(logical))
                continue;
            const QRect r(dx + h->sectionViewportPosition(logical) + 3, 2, h->sectionSize(logical) - 6, height() - 4);
            const Qt::Alignment a = c->Alignment() == taRightJustify ? Qt::AlignRight
                                    : c->Alignment() == taCenter    ? Qt::AlignHCenter
                                                                    : Qt::AlignLeft;
            p.drawText(r, static_cast<int>(a | Qt::AlignVCenter), text);
        }
    }

private:
    void Invalidate()
    {
        dirty_ = true;
        if (isVisible()) {
            updateGeometry();
            update();
        }
    }

    void Compute() const
    {
        if (!dirty_)
            return;
        dirty_ = false;
        texts_.clear();
        TGridDataModel* m = view_->Model();
        const QHeaderView* h = view_->TreeView()->header();
        const TGridColumn* first = nullptr;
        for (int v = 0; v < h->count() && !first; ++v) {
            const int logical = h->logicalIndex(v);
            if (!h->isSectionHidden(logical) && logical < m->ColumnCount())
                first = m->Columns(logical);
        }
        for (const TGridSummaryItem& item : m->FooterSummaryItems()) {
            const TGridColumn* c = item.FieldName.isEmpty() ? first : m->ColumnByFieldName(item.FieldName);
            if (!c)
                continue;
            const QString text = m->SummaryText(item, m->SummaryValue(item));
            auto it = std::find_if(texts_.begin(), texts_.end(), [c](const auto& e) { return e.first == c; });
            if (it == texts_.end())
                texts_.emplace_back(c, text);
            else
                it->second += QLatin1Char('\n') + text;
        }
    }

    TGridView* view_;
    mutable bool dirty_ = true;
    mutable std::vector<std::pair<const TGridColumn*, QString>> texts_;
};

// The indicator column: a strip left of the rows marking the current record, drawn
// over the tree's left viewport margin.
class TGridIndicator : public QWidget
{
public:
    static constexpr int kWidth = 14;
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
        t->viewport()->installEventFilter(this);
    }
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
        const int cy = r.center().y();
        const TDataSetState st = ds->State();
        if (st == dsInsert || m->RowKind(cur) == grkNewItem) {
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(QRect(0, r.top(), width() - 1, r.height()), Qt::AlignCenter, QStringLiteral("*"));
        } else if (st == dsEdit) {
            p.drawRect(QRect(4, cy - 4, 4, 8)); // editing: a bar
        } else {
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
    void SetLeftMargin(int left)
    {
        left_ = left;
        updateGeometries();
    }

protected:
    void updateGeometries() override
    {
        QTreeView::updateGeometries();
        if (left_ == 0 && viewportMargins().left() == 0)
            return;
        // The tree keeps its header in the top margin; the indicator takes the left one.
        const int top = header()->isHidden() ? 0 : header()->sizeHint().height();
        setViewportMargins(left_, top, 0, 0);
        const QRect vg = viewport()->geometry();
        header()->setGeometry(vg.left(), vg.top() - top, vg.width(), top);
    }

private:
    int left_ = 0;
};

} // namespace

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
    connect(clear, &QToolButton::clicked, findEdit_, &QLineEdit::clear);

    tree_->setModel(model_);
    tree_->setItemDelegate(delegate_);
    tree_->setUniformRowHeights(true);
    tree_->setRootIsDecorated(false);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    tree_->header()->setSectionsMovable(true);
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

    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { CurrentChanged(current); });
    connect(model_, &TGridDataModel::CurrentRecordChanged, this, [this](int row) {
        SyncCurrent(row);
        navigator_->UpdateButtons();
    });
    connect(model_, &TGridDataModel::StateChanged, navigator_, &TGridNavigator::UpdateButtons);
    connect(model_, &TGridDataModel::RowsRebuilt, this, [this] {
        const bool grouped = !model_->GroupedColumns().empty();
        tree_->setRootIsDecorated(grouped);
        if (grouped) {
            SpanGroupRows(QModelIndex());
            tree_->expandAll();
        }
        ApplyColumns();
        UpdateGroupBox();
        const TDataSet* ds = DataSet();
        // A record the find text hides gives way to the first one shown.
        if (ds && ds->Active() && ds->State() == dsBrowse && model_->ShownPosition(ds->ActiveRow()) < 0
            && model_->ShownRecordCount() > 0)
            model_->MoveToDataRow(model_->ShownDataRow(0));
        SyncCurrent(ds && ds->Active() ? ds->ActiveRow() : -1);
        navigator_->UpdateButtons();
    });
    connect(model_, &TGridDataModel::ColumnsChanged, this, [this] {
        ApplyColumns();
        UpdateGroupBox();
    });
    connect(model_, &TGridDataModel::UpdateDataRequested, this, &TGridView::PostEditingData);
    connect(tree_->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section < 0 || section >= ColumnCount())
            return;
        TGridColumn* c = Columns(section);
        const bool add = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
        const Qt::SortOrder order = c->SortIndex() >= 0 && c->SortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                                : Qt::AscendingOrder;
        model_->SortBy(c, order, add);
    });
    connect(tree_->header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section >= 0 && section < ColumnCount() && size > 0 && Columns(section)->Width() != size)
            Columns(section)->SetWidth(size);
    });
    connect(tree_->header(), &QHeaderView::customContextMenuRequested, this, &TGridView::HeaderMenu);
    connect(tree_->header(), &QHeaderView::sectionMoved, this, &TGridView::HeaderMoved);
}

// A header the user dragged moves its column in the model, and the header goes back to
// the model's order: layouts, exports, printing and the keys all follow the screen.
void TGridView::HeaderMoved(int logical, int, int to)
{
    if (movingHeader_)
        return;
    QHeaderView* h = tree_->header();
    ++movingHeader_;
    model_->MoveColumn(logical, to);
    for (int v = 0; v < h->count(); ++v)
        if (h->logicalIndex(v) != v)
            h->moveSection(h->visualIndex(v), v);
    --movingHeader_;
}

TGridView::~TGridView()
{
    // The model outlives this part of the object (it is a child): it must tell nobody here.
    disconnect(model_, nullptr, nullptr, nullptr);
    tree_->setModel(nullptr);
    model_->SetDataSource(nullptr);
}

// ---- Options ----

bool TGridView::NavigatorVisible() const
{
    return !navigator_->isHidden();
}

void TGridView::SetNavigatorVisible(bool visible)
{
    navigator_->setVisible(visible);
}

bool TGridView::GroupByBoxVisible() const
{
    return !groupBox_->isHidden();
}

void TGridView::SetGroupByBoxVisible(bool visible)
{
    groupBox_->setVisible(visible);
    UpdateGroupBox();
}

void TGridView::SetFindPanelMode(TGridFindPanelMode mode)
{
    findMode_ = mode;
    findPanel_->setVisible(mode == fpAlways);
    if (mode == fpNever)
        findEdit_->clear();
}

bool TGridView::FindPanelVisible() const
{
    return !findPanel_->isHidden();
}

void TGridView::ShowFindPanel(bool visible)
{
    if (findMode_ == fpNever)
        visible = false;
    if (findMode_ == fpAlways)
        visible = true;
    findPanel_->setVisible(visible);
    if (visible)
        findEdit_->setFocus();
    else {
        findEdit_->clear();
        tree_->setFocus();
    }
}

QString TGridView::FindPanelInfoText() const
{
    return findEdit_->placeholderText();
}

void TGridView::SetFindPanelInfoText(const QString& text)
{
    findEdit_->setPlaceholderText(text);
}

void TGridView::SetMultiSelect(bool value)
{
    multiSelect_ = value;
    tree_->setSelectionMode(value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TGridView::SetCellTextMaxLineCount(int lines)
{
    maxLines_ = std::max(1, lines);
}

// ---- Set-up options ----

void TGridView::SetIndicatorVisible(bool visible)
{
    if (visible && !indicator_)
        indicator_ = new TGridIndicator(this);
    indicatorHidden_ = !visible;
    static_cast<TGridTree*>(tree_)->SetLeftMargin(visible ? TGridIndicator::kWidth : 0);
    if (indicator_) {
        static_cast<TGridIndicator*>(indicator_)->Place();
        indicator_->setVisible(visible);
    }
}

QString TGridView::CellHint(const QModelIndex& index) const
{
    if (!index.isValid() || model_->RowKind(index) == grkGroup)
        return QString();
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return QString();
    const QRect r = tree_->visualRect(index);
    const QFontMetrics fm(tree_->font());
    const int room = r.width() - 2 * (tree_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree_) + 1);
    const int lines = static_cast<int>(text.count(u'\n')) + 1;
    const int shownLines = std::max(1, r.height() / std::max(1, fm.lineSpacing()));
    if (lines > shownLines)
        return text;
    const QRect need = fm.boundingRect(QRect(0, 0, std::max(1, room), 1 << 20),
                                       autoHeight_ ? Qt::TextWordWrap : Qt::TextSingleLine, text);
    return need.width() > room || need.height() > r.height() ? text : QString();
}

void TGridView::SetCellAutoHeight(bool value)
{
    autoHeight_ = value;
    // Rows of their own heights cost the tree a measure per row: only when asked.
    tree_->setUniformRowHeights(!value);
    tree_->setWordWrap(value);
    tree_->doItemsLayout();
}

void TGridView::FillColumnChooser(QMenu& menu)
{
    QMenu* chooser = menu.addMenu(QStringLiteral("Selecionar colunas"));
    for (int i = 0; i < ColumnCount(); ++i) {
        TGridColumn* c = Columns(i);
        if (!c->VisibleForCustomization() || c->GroupIndex() >= 0)
            continue;
        QAction* a = chooser->addAction(c->Caption());
        a->setCheckable(true);
        a->setChecked(c->Visible());
        connect(a, &QAction::toggled, this, [c](bool on) { c->SetVisible(on); });
    }
}

bool TGridView::FooterVisible() const
{
    return !footer_->isHidden();
}

void TGridView::SetFooterVisible(bool visible)
{
    footer_->setVisible(visible);
    footer_->updateGeometry();
}

QString TGridView::FooterText(const TGridColumn* column) const
{
    return static_cast<const TGridFooter*>(footer_)->Text(column);
}

void TGridView::ApplyColumns()
{
    QHeaderView* h = tree_->header();
    for (int i = 0; i < ColumnCount(); ++i) {
        const TGridColumn* c = Columns(i);
        tree_->setColumnHidden(i, !c->Visible() || c->GroupIndex() >= 0);
        if (h->sectionSize(i) != c->Width())
            h->resizeSection(i, c->Width());
    }
    const std::vector<TGridColumn*> sorted = model_->SortedColumns();
    if (sorted.empty())
        h->setSortIndicator(-1, Qt::AscendingOrder);
    else
        h->setSortIndicator(sorted.front()->Index(), sorted.front()->SortOrder());
}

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

void TGridView::UpdateGroupBox()
{
    const std::vector<TGridColumn*> grouped = model_->GroupedColumns();
    if (grouped.empty()) {
        groupBox_->setText(QStringLiteral("Clique com o botão direito num cabeçalho para agrupar por aquela coluna"));
        return;
    }
    QStringList names;
    for (const TGridColumn* c : grouped)
        names << c->Caption();
    groupBox_->setText(QStringLiteral("Agrupado por: ") + names.join(QStringLiteral(" › ")));
}

void TGridView::HeaderMenu(const QPoint& pos)
{
    const int section = tree_->header()->logicalIndexAt(pos);
    if (section < 0 || section >= ColumnCount())
        return;
    QMenu menu(this);
    FillHeaderMenu(menu, Columns(section));
    menu.exec(tree_->header()->mapToGlobal(pos));
}

// Header menu: the standard items, then the extension's.
void TGridView::FillHeaderMenu(QMenu& menu, TGridColumn* c)
{
    menu.addAction(QStringLiteral("Classificar em ordem crescente"), this, [this, c] { model_->SortBy(c, Qt::AscendingOrder); });
    menu.addAction(QStringLiteral("Classificar em ordem decrescente"), this, [this, c] { model_->SortBy(c, Qt::DescendingOrder); });
    menu.addAction(QStringLiteral("Remover classificação"), this, [this] { model_->ClearSort(); });
    menu.addSeparator();
    if (c->GroupIndex() < 0)
        menu.addAction(QStringLiteral("Agrupar por esta coluna"), this,
                       [this, c] { c->SetGroupIndex(static_cast<int>(model_->GroupedColumns().size())); });
    if (!model_->GroupedColumns().empty())
        menu.addAction(QStringLiteral("Remover agrupamentos"), this, [this] { model_->ClearGrouping(); });
    if (quickCustomization_) {
        menu.addSeparator();
        FillColumnChooser(menu);
    }
    if (OnHeaderMenu)
        OnHeaderMenu(menu, c);
}

// ---- Current record ----

void TGridView::SyncCurrent(int dataRow)
{
    if (syncing_ > 0)
        return;
    const TDataSet* ds = DataSet();
    QModelIndex target;
    const int column = std::max(0, tree_->currentIndex().column());
    if (ds && ds->State() == dsInsert) {
        // The record being inserted: the new-item row or the row after the records.
        const int rows = model_->rowCount();
        const QModelIndex last = model_->index(rows - 1, column);
        target = model_->RowKind(last) == grkInserting ? last : model_->NewItemRowIndex(column);
    } else if (dataRow >= 0) {
        target = model_->IndexOfDataRow(dataRow, column);
    }
    if (!target.isValid() || target == tree_->currentIndex())
        return;
    ++syncing_;
    tree_->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree_->scrollTo(target);
    --syncing_;
}

void TGridView::CurrentChanged(const QModelIndex& current)
{
    if (syncing_ > 0 || !current.isValid())
        return;
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return;
    const TGridRowKind kind = model_->RowKind(current);
    bool ok = true;
    if (kind == grkData) {
        ++syncing_;
        ok = model_->MoveToDataRow(model_->DataRow(current));
        --syncing_;
    } else if (kind == grkNewItem || kind == grkGroup || kind == grkInserting) {
        // Leaving a record for a row that is not it: the record is posted.
        const bool onInsertRow = model_->RowKind(model_->index(model_->rowCount() - 1, 0)) == grkInserting;
        const bool leaving = ds->State() == dsEdit
                             || (ds->State() == dsInsert && (kind == grkGroup || (kind == grkNewItem && onInsertRow)));
        if (leaving) {
            ++syncing_;
            PostEditingData();
            model_->Post();
            --syncing_;
        }
    }
    if (!ok) {
        // The move failed (the record could not be posted): back to where the dataset is.
        QMetaObject::invokeMethod(this, [this] {
            const TDataSet* d = DataSet();
            SyncCurrent(d && d->Active() ? d->ActiveRow() : -1);
        }, Qt::QueuedConnection);
    }
    navigator_->UpdateButtons();
}

TGridColumn* TGridView::FocusedColumn() const
{
    const int c = tree_->currentIndex().column();
    return c >= 0 && c < ColumnCount() ? Columns(c) : nullptr;
}

void TGridView::SetFocusedColumn(TGridColumn* column)
{
    if (!column)
        return;
    QModelIndex cur = tree_->currentIndex();
    if (!cur.isValid()) {
        const TDataSet* ds = DataSet();
        cur = ds && ds->Active() ? model_->IndexOfDataRow(ds->ActiveRow()) : QModelIndex();
        if (!cur.isValid())
            return;
    }
    ++syncing_;
    tree_->selectionModel()->setCurrentIndex(cur.siblingAtColumn(column->Index()), QItemSelectionModel::NoUpdate);
    --syncing_;
}

std::vector<int> TGridView::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& i : tree_->selectionModel()->selectedRows())
        if (model_->RowKind(i) == grkData)
            rows.push_back(model_->DataRow(i));
    if (rows.empty()) {
        const TDataSet* ds = DataSet();
        if (ds && ds->Active() && ds->ActiveRow() >= 0 && ds->State() != dsInsert
            && model_->ShownPosition(ds->ActiveRow()) >= 0)
            rows.push_back(ds->ActiveRow());
        return rows;
    }
    std::sort(rows.begin(), rows.end(), [this](int a, int b) { return model_->ShownPosition(a) < model_->ShownPosition(b); });
    return rows;
}

int TGridView::SelectedRecordCount() const
{
    return static_cast<int>(SelectedRows().size());
}

Variant TGridView::SelectedValue(int n, const QString& fieldName) const
{
    const std::vector<int> rows = SelectedRows();
    const TDataSet* ds = DataSet();
    if (!ds || n < 0 || n >= static_cast<int>(rows.size()))
        return Variant();
    const TField* f = ds->FindField(fieldName);
    if (!f)
        return Variant();
    return model_->RecordValue(rows[static_cast<size_t>(n)], f);
}

void TGridView::SelectAll()
{
    if (!multiSelect_)
        return;
    model_->FetchAll();
    tree_->selectAll();
}

void TGridView::ClearSelection()
{
    tree_->clearSelection();
}

void TGridView::DeleteSelected()
{
    if (!model_->Deleting())
        return;
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    if (model_->DeletingConfirmation() && !ConfirmDelete(static_cast<int>(rows.size())))
        return;
    tree_->clearSelection();
    model_->DeleteRows(std::move(rows));
}

bool TGridView::ConfirmDelete(int count) const
{
    TMessageRequest r;
    r.kind = TMessageKind::Confirmation;
    r.title = QStringLiteral("Confirmação");
    r.text = count == 1 ? QStringLiteral("Deseja apagar o registro agora?")
                        : QStringLiteral("Deseja apagar os %1 registros selecionados?").arg(count);
    r.document = r.text.toHtmlEscaped();
    r.buttons[0] = {true, QStringLiteral("Sim")};
    r.buttons[1] = {true, QStringLiteral("Não")};
    return DialogService().ShowMessage(r).button == 1;
}

// ---- Editing ----

bool TGridView::ShowEditor()
{
    const QModelIndex cur = tree_->currentIndex();
    if (!cur.isValid() || !(model_->flags(cur) & Qt::ItemIsEditable))
        return false;
    tree_->edit(cur);
    return ActiveEditor() != nullptr;
}

QWidget* TGridView::ActiveEditor() const
{
    const QModelIndex cur = tree_->currentIndex();
    if (!cur.isValid())
        return nullptr;
    QWidget* w = tree_->indexWidget(cur);
    return w && TGridDelegate::EditorColumn(w) ? w : nullptr;
}

void TGridView::PostEditingData()
{
    if (QWidget* e = ActiveEditor())
        delegate_->Commit(e);
}

void TGridView::FocusNewItemRow(TGridColumn* column)
{
    const int c = column ? column->Index() : std::max(0, tree_->currentIndex().column());
    const QModelIndex target = model_->NewItemRowIndex(c);
    if (!target.isValid())
        return;
    tree_->setFocus();
    tree_->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree_->scrollTo(target);
}

void TGridView::MoveToCell(QWidget* editor, int step)
{
    const QPersistentModelIndex from(tree_->currentIndex());
    emit delegate_->closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (!from.isValid())
        return;
    const QHeaderView* h = tree_->header();
    auto usable = [&](int logical) {
        return !h->isSectionHidden(logical) && Columns(logical)->Focusable();
    };
    int visual = h->visualIndex(from.column()) + step;
    while (visual >= 0 && visual < h->count() && !usable(h->logicalIndex(visual)))
        visual += step;
    QModelIndex next;
    if (visual >= 0 && visual < h->count()) {
        next = from.sibling(from.row(), h->logicalIndex(visual));
    } else if (model_->RowKind(from) == grkData) {
        // Past the row's end: the first (or last) cell of the next (or previous) row.
        const QModelIndex row = step > 0 ? tree_->indexBelow(from.sibling(from.row(), 0)) : tree_->indexAbove(from.sibling(from.row(), 0));
        if (!row.isValid() || model_->RowKind(row) != grkData)
            return;
        int v = step > 0 ? 0 : h->count() - 1;
        while (v >= 0 && v < h->count() && !usable(h->logicalIndex(v)))
            v += step;
        if (v < 0 || v >= h->count())
            return;
        next = row.sibling(row.row(), h->logicalIndex(v));
    }
    if (!next.isValid())
        return;
    tree_->selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (tree_->currentIndex() == next && (model_->flags(next) & Qt::ItemIsEditable))
        tree_->edit(next);
}

// ---- Navigation ----

int TGridView::CurrentPosition() const
{
    const TDataSet* ds = DataSet();
    return ds && ds->Active() ? model_->ShownPosition(ds->ActiveRow()) : -1;
}

void TGridView::GoToPosition(int position)
{
    const int n = model_->ShownRecordCount();
    if (n == 0)
        return;
    position = std::clamp(position, 0, n - 1);
    PostEditingData();
    model_->MoveToDataRow(model_->ShownDataRow(position));
    const TDataSet* ds = DataSet();
    if (ds && ds->Active())
        SyncCurrent(ds->ActiveRow());
}

void TGridView::GoFirst()
{
    GoToPosition(0);
}

void TGridView::GoPrior()
{
    const int p = CurrentPosition();
    GoToPosition(p < 0 ? 0 : p - 1);
}

void TGridView::GoNext()
{
    const int p = CurrentPosition();
    GoToPosition(p < 0 ? 0 : p + 1);
}

void TGridView::GoLast()
{
    GoToPosition(model_->ShownRecordCount() - 1);
}

// ---- Keys ----

QMenu* TGridView::PopupMenu() const
{
    return popupMenu_;
}

void TGridView::SetPopupMenu(QMenu* menu)
{
    popupMenu_ = menu;
}

bool TGridView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tree_->viewport() && event->type() == QEvent::ContextMenu && popupMenu_) {
        popupMenu_->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (watched == tree_->viewport() && event->type() == QEvent::ToolTip) {
        if (!cellHints_)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        const QString hint = CellHint(tree_->indexAt(help->pos()));
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, tree_->viewport());
        return true;
    }
    if (watched == tree_->header()->viewport()) {
        // A header let go over the group-by box groups by its column.
        QHeaderView* h = tree_->header();
        if (event->type() == QEvent::MouseButtonPress) {
            pressedSection_ = h->logicalIndexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease && pressedSection_ >= 0) {
            const int section = pressedSection_;
            pressedSection_ = -1;
            const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (GroupByBoxVisible() && section < ColumnCount()
                && groupBox_->rect().contains(groupBox_->mapFromGlobal(global))) {
                // The header ends its press away from every section: no click, no sort.
                QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton,
                                 Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(h->viewport(), &away);
                TGridColumn* c = Columns(section);
                if (c->GroupIndex() < 0)
                    c->SetGroupIndex(static_cast<int>(model_->GroupedColumns().size()));
                return true;
            }
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == findEdit_) {
        if (key->key() == Qt::Key_Escape) {
            if (findEdit_->text().isEmpty() && findMode_ == fpManual)
                ShowFindPanel(false);
            else
                findEdit_->clear();
            return true;
        }
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            tree_->setFocus();
            return true;
        }
        return false;
    }
    if (watched != tree_)
        return QWidget::eventFilter(watched, event);
    if (OnKeyDown) {
        int k = key->key();
        if (!model_->Guard([&] { OnKeyDown(this, k, key->modifiers()); }))
            return true;
        if (k == 0)
            return true;
    }
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (key->key() == Qt::Key_F && mods == Qt::ControlModifier && findMode_ == fpManual) {
        ShowFindPanel(true);
        return true;
    }
    if (key->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
        navigator_->Click(nbInsert);
        return true;
    }
    if (key->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
        navigator_->Click(nbDelete);
        return true;
    }
    if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        const TDataSet* ds = DataSet();
        if (ds && IsEditState(ds->State())) {
            model_->Cancel();
            return true;
        }
    }
    return false;
}

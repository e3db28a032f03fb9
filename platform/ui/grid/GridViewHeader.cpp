// TGridView: the header (its menu, the column chooser, a section dragged), the group-by box
// and the find panel.
#include "platform/ui/grid/GridView.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>

// A header the user dragged moves its column in the model, and the header goes back to
// the model's order: layouts, exports, printing and the keys all follow the screen.
void TGridView::HeaderMoved(int logical, int, int to)
{
    // moveSection below makes the header report a move again; the counter keeps that from reaching
    // the model as another drag.
    if (movingHeader_)
        return;
    QHeaderView* h = tree_->header();
    ++movingHeader_;
    // Between drags the header is in the model's order, so the logical index is also the column's
    // place before the move.
    model_->MoveColumn(logical, to);
    // Going left to right, each step settles one position and leaves those before it alone. After
    // section 0 is dragged to the end of three, the order 1, 2, 0 becomes 0, 1, 2 in one move.
    for (int v = 0; v < h->count(); ++v)
        if (h->logicalIndex(v) != v)
            h->moveSection(h->visualIndex(v), v);
    --movingHeader_;
}

// ---- Group-by box and find panel ----

bool TGridView::GroupByBoxVisible() const
{
    // isHidden reflects what was set on the box itself, while isVisible would be false as long as
    // the window is not shown.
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
    // No search text may stay behind in a panel that can no longer be opened.
    if (mode == fpNever)
        findEdit_->clear();
}

bool TGridView::FindPanelVisible() const
{
    return !findPanel_->isHidden();
}

void TGridView::ShowFindPanel(bool visible)
{
    // The mode outranks the argument: fpNever keeps the panel closed and fpAlways keeps it open,
    // in which case even a call with false puts the focus in the field.
    if (findMode_ == fpNever)
        visible = false;
    if (findMode_ == fpAlways)
        visible = true;
    findPanel_->setVisible(visible);
    if (visible)
        findEdit_->setFocus();
    else {
        // Closing drops the search text too, and the keys go back to the grid.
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

void TGridView::UpdateGroupBox()
{
    const std::vector<TGridColumn*> grouped = model_->GroupedColumns();
    if (grouped.empty()) {
        groupBox_->setText(QStringLiteral("Clique com o botão direito num cabeçalho para agrupar por aquela coluna"));
        return;
    }
    QStringList names;
    // The captions follow the grouping order, outermost first, as in "Agrupado por: País ›
    // Cidade".
    for (const TGridColumn* c : grouped)
        names << c->Caption();
    groupBox_->setText(QStringLiteral("Agrupado por: ") + names.join(QStringLiteral(" › ")));
}

// ---- Header menu ----

void TGridView::FillColumnChooser(QMenu& menu)
{
    QMenu* chooser = menu.addMenu(QStringLiteral("Selecionar colunas"));
    for (int i = 0; i < ColumnCount(); ++i) {
        TGridColumn* c = Columns(i);
        // Grouped columns are left out, so their visibility cannot be switched while they form
        // groups.
        if (!c->VisibleForCustomization() || c->GroupIndex() >= 0)
            continue;
        QAction* a = chooser->addAction(c->Caption());
        a->setCheckable(true);
        // The mark is set before toggled is connected, so filling the menu does not call
        // SetVisible.
        a->setChecked(c->Visible());
        connect(a, &QAction::toggled, this, [c](bool on) { c->SetVisible(on); });
    }
}

void TGridView::HeaderMenu(const QPoint& pos)
{
    const int section = tree_->header()->logicalIndexAt(pos);
    if (section < 0 || section >= ColumnCount())
        return;
    // exec blocks until the menu closes, so the menu can live on the stack, and the column pointer
    // its actions hold is used within that time.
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
    // The grouping level is computed when the item is clicked and puts the column after those
    // already grouped.
    if (c->GroupIndex() < 0)
        menu.addAction(QStringLiteral("Agrupar por esta coluna"), this,
                       [this, c] { c->SetGroupIndex(static_cast<int>(model_->GroupedColumns().size())); });
    if (!model_->GroupedColumns().empty())
        menu.addAction(QStringLiteral("Remover agrupamentos"), this, [this] { model_->ClearGrouping(); });
    if (quickCustomization_) {
        menu.addSeparator();
        FillColumnChooser(menu);
    }
    // The handler comes last, so it finds the standard items in place and adds after them.
    if (OnHeaderMenu)
        OnHeaderMenu(menu, c);
}

// The layout control's item tree, its drawing with Qt layouts, and its look-and-feel.
#include "Framework/controls/skins/QORdxLayoutControl.h"

#include "Framework/controls/skins/Descendentes.h"
#include "Framework/controls/skins/EstiloSkin.h"
#include "Framework/functions/FuncoesGlobais.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSet>
#include <QTabWidget>

#include <algorithm>
#include <functional>

// --- items ---

TdxLayoutItem::TdxLayoutItem(TQORdxLayoutControl* container, const QString& caption, QWidget* control)
    : QObject(container), container_(container), caption_(caption), control_(control)
{
    if (!control)
        return; // a group draws itself
    // The frame starts as a child of the layout control; Relayout, run by Insert, moves it into
    // the group's body or tabs.
    auto* w = new QWidget(container);
    auto* linha = new QHBoxLayout(w);
    linha->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(caption, w);
    label_->setVisible(!caption.isEmpty());
    linha->addWidget(label_);
    // Adding to the layout also makes control a child of the frame; stretch 1 gives it the spare
    // width.
    linha->addWidget(control, 1);
    widget_ = w;
}

TdxLayoutItem::~TdxLayoutItem()
{
    // While the layout control is being destroyed the parent group may already be deleted (the
    // root is created first), so parent_ must not be used then.
    if (parent_ && !container_->morrendo_)
        parent_->Take(this);
}

void TdxLayoutItem::SetCaption(const QString& caption)
{
    caption_ = caption;
    if (label_)
        label_->setText(caption);
    // The caption is also the tab text, and an empty one hides the label, so the group is laid out
    // again.
    if (parent_)
        parent_->Relayout();
}

// A hidden item stays in its group's list and keeps its index; only its widget is put out of
// sight.
void TdxLayoutItem::SetVisible(bool visible)
{
    visible_ = visible;
    if (parent_)
        parent_->Relayout();
}

// A null group means the root. The item is taken out before it is inserted, so index counts the
// list without it: moving A of A, B, C to 2 gives B, C, A.
void TdxLayoutItem::Move(TdxLayoutGroup* group, int index)
{
    if (!group)
        group = container_->Root();
    // A group cannot go into itself or into one of its own groups.
    QSet<const TdxLayoutItem*> vistos;
    for (const TdxLayoutItem* g = group; g && !vistos.contains(g); g = g->parent_) {
        if (g == this)
            return;
        vistos.insert(g);
    }
    if (parent_)
        parent_->Take(this);
    group->Insert(this, index);
}

// --- groups ---

TdxLayoutGroup::TdxLayoutGroup(TQORdxLayoutControl* container, const QString& caption, TdxLayoutDirection direction)
    : TdxLayoutItem(container, caption, nullptr), direction_(direction)
{
    // The base constructor returns early for the null control, so a group has no label and its
    // widget is built here. Body and tabs both exist from the start with one of them shown, so a
    // new direction only moves items across.
    auto* w = new QWidget(container);
    auto* pilha = new QVBoxLayout(w);
    pilha->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget(w);
    box_ = new QBoxLayout(direction == ldHorizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, body_);
    box_->setContentsMargins(4, 4, 4, 4);
    tabs_ = new QTabWidget(w);
    tabs_->setProperty("zeqGrupoLayout", true);
    pilha->addWidget(body_);
    pilha->addWidget(tabs_);
    tabs_->setVisible(direction == ldTabbed);
    body_->setVisible(direction != ldTabbed);
    QObject::connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) {
        if (direction_ != ldTabbed || i < 0)
            return;
        // Items are matched by widget because hidden ones have no tab: with A, hidden B and C, tab
        // 1 is item 2.
        for (int k = 0; k < items_.size(); ++k)
            if (items_[k]->widget_ == tabs_->widget(i))
                itemIndex_ = k;
    });
    widget_ = w;
}

void TdxLayoutGroup::SetLayoutDirection(TdxLayoutDirection direction)
{
    direction_ = direction;
    box_->setDirection(direction == ldHorizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    tabs_->setVisible(direction == ldTabbed);
    body_->setVisible(direction != ldTabbed);
    // The items still sit in the container of the former direction until this moves them.
    Relayout();
}

int TdxLayoutGroup::IndexOf(const TdxLayoutItem* item) const
{
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i] == item)
            return i;
    return -1;
}

// An index outside the list is ignored. In a group without tabs the choice is only remembered.
void TdxLayoutGroup::SetItemIndex(int index)
{
    if (index < 0 || index >= items_.size())
        return;
    itemIndex_ = index;
    if (direction_ == ldTabbed && items_[index]->widget_)
        tabs_->setCurrentWidget(items_[index]->widget_);
}

TdxLayoutItem* TdxLayoutGroup::CreateItem(const QString& caption, QWidget* control)
{
    auto* item = new TdxLayoutItem(container_, caption, control);
    Insert(item, Count());
    return item;
}

TdxLayoutGroup* TdxLayoutGroup::CreateGroup(const QString& caption, TdxLayoutDirection direction)
{
    auto* group = new TdxLayoutGroup(container_, caption, direction);
    Insert(group, Count());
    return group;
}

void TdxLayoutGroup::Insert(TdxLayoutItem* item, int index)
{
    // A negative index inserts at the front, one past the end appends.
    index = std::clamp(index, 0, static_cast<int>(items_.size()));
    items_.insert(index, item);
    item->parent_ = this;
    // The first item becomes the selected one. Later the selection stays with its item: with index
    // 1 selected, inserting at 0 makes it 2, while inserting at 2 leaves it 1.
    if (itemIndex_ < 0)
        itemIndex_ = 0;
    else if (index <= itemIndex_ && items_.size() > 1)
        ++itemIndex_;
    Relayout();
}

// Taking does not delete: the item remains a child of the layout control, its widget hidden until
// a later Insert. An item of another group is left alone.
void TdxLayoutGroup::Take(TdxLayoutItem* item)
{
    const int i = IndexOf(item);
    if (i < 0)
        return;
    items_.removeAt(i);
    item->parent_ = nullptr;
    if (item->widget_) {
        tabs_->removeTab(tabs_->indexOf(item->widget_));
        box_->removeWidget(item->widget_);
        item->widget_->hide();
    }
    if (itemIndex_ >= items_.size() || (i < itemIndex_))
        --itemIndex_;
    if (items_.isEmpty())
        itemIndex_ = -1;
    Relayout();
}

// Redraws the group from items_, which alone holds the order: widgets are removed and added again
// so that they follow it.
void TdxLayoutGroup::Relayout()
{
    const int selecionado = itemIndex_;
    // Emptying and refilling the tabs changes the current tab; unblocked, the currentChanged
    // handler would overwrite itemIndex_.
    const QSignalBlocker bloqueio(tabs_);
    while (tabs_->count() > 0)
        tabs_->removeTab(0);
    for (TdxLayoutItem* item : items_) {
        QWidget* w = item->widget_;
        if (!w)
            continue;
        box_->removeWidget(w);
        if (!item->visible_) {
            w->setParent(body_);
            w->hide();
        } else if (direction_ == ldTabbed) {
            // The tab already shows the caption; the branch without tabs brings the label back.
            if (item->label_)
                item->label_->hide();
            tabs_->addTab(w, item->caption_); // the tab widget shows its current page only
        } else {
            w->setParent(body_);
            if (item->label_)
                item->label_->setVisible(!item->caption_.isEmpty());
            box_->addWidget(w);
            // Qt hides a widget when setParent is called on it, so it has to be shown again.
            w->show();
        }
    }
    itemIndex_ = selecionado;
    // Qt makes the first tab added the current one, so the selected page is put back.
    if (direction_ == ldTabbed && SelectedItem() && SelectedItem()->widget_)
        tabs_->setCurrentWidget(SelectedItem()->widget_);
}

// --- the layout control ---

TQORdxLayoutControl::TQORdxLayoutControl(QWidget* parent, TComponent* owner)
    : QWidget(parent), TQORSkinBase(this, owner)
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    root_ = new TdxLayoutGroup(this, QString(), ldVertical);
    l->addWidget(root_->Widget());
}

TQORdxLayoutControl::~TQORdxLayoutControl()
{
    // The items go while the control is whole; none leaves its group on the way.
    morrendo_ = true;
    // Items are direct children of the control however deep their group is, so this search finds
    // nested ones too. The list is a copy, which deleting does not disturb.
    const auto itens = findChildren<TdxLayoutItem*>(Qt::FindDirectChildrenOnly);
    for (TdxLayoutItem* item : itens)
        delete item;
}

namespace {

// An item is handed to fn before the items inside it; the root itself is not handed over.
template <class F>
void PercorreItens(TdxLayoutGroup* raiz, F&& fn)
{
    QSet<const TdxLayoutItem*> vistos;
    // Depth first in item order.
    std::function<void(TdxLayoutGroup*)> visita = [&](TdxLayoutGroup* g) {
        if (!g || vistos.contains(g))
            return;
        // A group reached a second time is not walked again, so a loop in the tree cannot recurse
        // forever.
        vistos.insert(g);
        for (int i = 0; i < g->Count(); ++i) {
            TdxLayoutItem* item = g->Items(i);
            if (fn(item))
                return;
            if (auto* filho = qobject_cast<TdxLayoutGroup*>(item))
                visita(filho);
        }
    };
    visita(raiz);
}

} // namespace

// Groups hold no control and are skipped. The guarded pointers turn null if a control is deleted
// while the caller works through the list.
QList<QPointer<QWidget>> TQORdxLayoutControl::HostedControls() const
{
    QList<QPointer<QWidget>> controles;
    PercorreItens(root_, [&](TdxLayoutItem* item) {
        if (item->Control())
            controles.append(item->Control());
        return false;
    });
    return controles;
}

TdxLayoutItem* TQORdxLayoutControl::FindItem(const QWidget* control) const
{
    TdxLayoutItem* achado = nullptr;
    PercorreItens(root_, [&](TdxLayoutItem* item) {
        // Groups have a null control, so without the first test a null argument would match one.
        if (control && item->Control() == control)
            achado = item;
        return achado != nullptr;
    });
    return achado;
}

// Compares the captions of items and groups at any depth, not only those drawn as tabs.
bool TQORdxLayoutControl::FindTabByCaption(const QString& pCaption)
{
    TdxLayoutItem* achado = nullptr;
    PercorreItens(root_, [&](TdxLayoutItem* item) {
        if (item->Caption() == pCaption)
            achado = item;
        return achado != nullptr;
    });
    if (!achado)
        return false;
    QSet<const TdxLayoutItem*> vistos;
    // Selecting only in the nearest group could leave the item on a covered page, so the climb
    // goes on to the root: for an item in group G under the root, G selects the item, then the
    // root selects G.
    for (TdxLayoutItem* item = achado; item->Parent() && !vistos.contains(item); item = item->Parent()) {
        vistos.insert(item);
        item->Parent()->SetSelectedItem(item);
    }
    return true;
}

// The layout's look comes from the list, not from XNomeSkin; without a list that step is skipped,
// but the form is still walked.
void TQORdxLayoutControl::Loaded()
{
    TLayoutLookAndFeelList* lista = XListaLookAndFeelLayout;
    if (lista && lista->Count() > 0) {
        LookAndFeel() = lista->Items(0);
        LookAndFeelChanged();
    }
    QWidget* form = RetornaFormDoControle(this);
    if (!form)
        return;
    // The walk covers the whole form, so controls outside this layout are reached too.
    PercorreDescendentes(form, [&](QObject* o) {
        if (o->inherits("QGroupBox") || o->inherits("TQORControle")) {
            if (auto* edit = dynamic_cast<ISkinnableEdit*>(o)) {
                // Only the name is set; while the style's NativeStyle is on, PintaLookAndFeel
                // skips it.
                edit->StyleLookAndFeel().SkinName = XNomeSkin;
                edit->LookAndFeelChanged();
            } else if (!XNomeSkin.isEmpty()) {
                // A plain group box has no look-and-feel to keep the name: it is painted.
                PintaLookAndFeel(static_cast<QWidget*>(o), TLookAndFeel{XNomeSkin, false});
            }
        } else if (auto* item = qobject_cast<TdxLayoutItem*>(o); item && lista && lista->Count() > 1) {
            // Groups are items as well and get the second entry; the count is tested first because
            // Items throws for a missing index.
            item->LookAndFeel() = lista->Items(1);
        }
    });
}

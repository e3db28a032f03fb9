/*
 * Decides which popup menu a right click on a grid view opens, and adds the find panel's switch to
 * the view's column-header menu. RegisterPopupMenu stores an entry for the view and hooks two
 * paths: the tree's context-menu signal, which asks MenuAt what to show, and OnHeaderMenu, through
 * which the operations append their items. Entries hold QPointers, so a view or menu destroyed
 * elsewhere reads as null. The menu is looked up at click time, so replacing the entry is enough
 * to change it.
 */
#include "Framework/controls/grid/QORcxGridPopupMenu.h"

#include "Framework/controls/skins/MostraErros.h"
#include "platform/ui/StockIcons.h"
#include "platform/ui/grid/GridView.h"

#include <QMenu>
#include <QTreeView>

#include <algorithm>

// --- header operations ---

QString TcxGridFindPanelMenuOperation::Caption() const
{
    return QStringLiteral("Painel de filtro");
}

QIcon TcxGridFindPanelMenuOperation::Icon() const
{
    return StockIcon(TStockIcon::FilterPanel);
}

bool TcxGridFindPanelMenuOperation::Checked(const TGridView* View) const
{
    return View && View->FindPanelMode() == fpAlways;
}

void TcxGridFindPanelMenuOperation::Execute(TGridView* View)
{
    // Any mode other than fpAlways becomes fpAlways, so a click on the unchecked item shows the
    // panel and the next click sets fpNever.
    if (View)
        View->SetFindPanelMode(View->FindPanelMode() == fpAlways ? fpNever : fpAlways);
}

TcxGridFindPanelPopupMenuOperations::TcxGridFindPanelPopupMenuOperations()
{
    operacoes_.push_back(std::make_unique<TcxGridFindPanelMenuOperation>());
}

void TcxGridFindPanelPopupMenuOperations::AddTo(QMenu& Menu, TGridView* View) const
{
    for (const auto& op : operacoes_) {
        if (op->BeginGroup)
            Menu.addSeparator();
        QAction* a = Menu.addAction(op->Caption());
        a->setIcon(op->Icon());
        a->setCheckable(op->Checkable());
        a->setChecked(op->Checked(View));
        a->setEnabled(op->Enabled(View));
        // The action keeps a raw pointer to an operation that operacoes_ owns, so Menu must not be
        // used after this object is gone.
        TcxGridPopupMenuOperation* operacao = op.get();
        QPointer<TGridView> view = View;
        QObject::connect(a, &QAction::triggered, &Menu, [operacao, view] {
            if (view)
                MostraErros([&] { operacao->Execute(view); });
        });
    }
}

// --- the component ---

TQORcxGridPopupMenu::TQORcxGridPopupMenu(QObject* parent) : QObject(parent) {}

TQORcxGridPopupMenu::~TQORcxGridPopupMenu()
{
    // The header callback captures this; left in place, a view that outlives the component would
    // call into a destroyed object.
    for (const TEntrada& e : entradas_)
        if (e.View)
            e.View->OnHeaderMenu = nullptr;
}

const TQORcxGridPopupMenu::TEntrada* TQORcxGridPopupMenu::Entrada(const TGridView* View) const
{
    for (const TEntrada& e : entradas_)
        if (e.View == View)
            return &e;
    return nullptr;
}

void TQORcxGridPopupMenu::RegisterPopupMenu(TGridView* View, QMenu* Menu, int HitKinds)
{
    if (!View)
        return;
    // Also drops the entries of views already destroyed, so the list does not grow with dead ones.
    UnregisterView(View);
    entradas_.push_back({View, Menu, HitKinds});
    // A scroll area reports the point in its viewport's coordinates.
    View->TreeView()->setContextMenuPolicy(Qt::CustomContextMenu);
    // One connection per view and component: registering again only replaces the entry.
    disconnect(View->TreeView(), &QWidget::customContextMenuRequested, this, nullptr);
    QPointer<TGridView> view = View;
    connect(View->TreeView(), &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
        if (!view)
            return;
        if (QMenu* m = MenuAt(view, pos))
            m->popup(view->TreeView()->viewport()->mapToGlobal(pos));
    });
    View->OnHeaderMenu = [this, view](QMenu& menu, TGridColumn*) {
        if (view)
            operacoes_.AddTo(menu, view);
    };
}

void TQORcxGridPopupMenu::UnregisterView(TGridView* View)
{
    entradas_.erase(std::remove_if(entradas_.begin(), entradas_.end(),
                                   [View](const TEntrada& e) { return !e.View || e.View == View; }),
                    entradas_.end());
}

QMenu* TQORcxGridPopupMenu::PopupMenuOf(const TGridView* View) const
{
    const TEntrada* e = Entrada(View);
    return e ? e->Menu.data() : nullptr;
}

TcxGridHitKind TQORcxGridPopupMenu::HitAt(const TGridView* View, const QPoint& ViewportPos)
{
    return View->TreeView()->indexAt(ViewportPos).isValid() ? ghCell : ghNone;
}

QMenu* TQORcxGridPopupMenu::MenuAt(const TGridView* View, const QPoint& ViewportPos) const
{
    const TEntrada* e = Entrada(View);
    if (!e || !e->Menu)
        return nullptr;
    // ghNone is 1, not 0, so empty space can be matched as a bit: a view registered with ghCell
    // (2) gives 2 & 1 = 0 there and no menu, while 3 accepts both hits.
    return (e->HitKinds & HitAt(View, ViewportPos)) ? e->Menu.data() : nullptr;
}

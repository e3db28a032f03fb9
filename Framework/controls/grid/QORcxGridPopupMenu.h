// TQORcxGridPopupMenu: the grid's popup-menu component, and the header-menu switch of the
// find panel.
#pragma once
#include <QIcon>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QMenu;
class TGridColumn;
class TGridView;

// What a right click hits in a view.
enum TcxGridHitKind { ghNone = 1, ghCell = 2 };

// One item of a view's column-header menu.
class TcxGridPopupMenuOperation
{
public:
    virtual ~TcxGridPopupMenuOperation() = default;
    virtual QString Caption() const = 0;
    virtual QIcon Icon() const { return QIcon(); }
    virtual bool Checkable() const { return false; }
    virtual bool Checked(const TGridView* View) const { (void)View; return false; }
    virtual bool Enabled(const TGridView* View) const { (void)View; return true; }
    virtual void Execute(TGridView* View) = 0;
    bool BeginGroup = false; // a separator goes before it
};

// Shows the find panel always or never.
class TcxGridFindPanelMenuOperation : public TcxGridPopupMenuOperation
{
public:
    TcxGridFindPanelMenuOperation() { BeginGroup = true; }
    QString Caption() const override;
    QIcon Icon() const override;
    bool Checkable() const override { return true; }
    bool Checked(const TGridView* View) const override;
    void Execute(TGridView* View) override;
};

// The operations appended after a table view's standard header items.
class TcxGridFindPanelPopupMenuOperations
{
public:
    TcxGridFindPanelPopupMenuOperations();
    int Count() const { return static_cast<int>(operacoes_.size()); }
    TcxGridPopupMenuOperation& Items(int i) const { return *operacoes_.at(static_cast<size_t>(i)); }
    // Appends the operations' items for View to Menu.
    void AddTo(QMenu& Menu, TGridView* View) const;

private:
    std::vector<std::unique_ptr<TcxGridPopupMenuOperation>> operacoes_;
};

// Opens a view's registered popup menu on right clicks over its cells or its empty space,
// and extends its column-header menu. Registering a view again replaces its entry, so a
// second component over the same grid leaves one menu per view.
class TQORcxGridPopupMenu : public QObject
{
    Q_OBJECT
public:
    explicit TQORcxGridPopupMenu(QObject* parent = nullptr);
    ~TQORcxGridPopupMenu() override;

    void RegisterPopupMenu(TGridView* View, QMenu* Menu, int HitKinds = ghNone | ghCell);
    void UnregisterView(TGridView* View);
    QMenu* PopupMenuOf(const TGridView* View) const;
    int Count() const { return static_cast<int>(entradas_.size()); }

    // The hit at a point of the view's tree viewport (ghNone or ghCell).
    static TcxGridHitKind HitAt(const TGridView* View, const QPoint& ViewportPos);
    // The menu a right click at that point opens (nullptr when none).
    QMenu* MenuAt(const TGridView* View, const QPoint& ViewportPos) const;

    const TcxGridFindPanelPopupMenuOperations& HeaderOperations() const { return operacoes_; }

private:
    struct TEntrada
    {
        QPointer<TGridView> View;
        QPointer<QMenu> Menu;
        int HitKinds = 0;
    };
    const TEntrada* Entrada(const TGridView* View) const;

    std::vector<TEntrada> entradas_;
    TcxGridFindPanelPopupMenuOperations operacoes_;
};

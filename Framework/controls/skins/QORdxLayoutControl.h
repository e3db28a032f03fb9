// The layout control: items with captions in groups (vertical, horizontal or tabbed),
// skinned from the library's layout look-and-feels.
#pragma once
#include "Framework/controls/skins/QORcxControles.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QTabWidget;
class TdxLayoutGroup;
class TQORdxLayoutControl;

enum TdxLayoutDirection { ldVertical, ldHorizontal, ldTabbed };

// One item: a caption beside one hosted control.
class TdxLayoutItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    ~TdxLayoutItem() override;
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    QWidget* Control() const { return control_; }
    TdxLayoutGroup* Parent() const { return parent_; }
    TQORdxLayoutControl* Container() const { return container_; }
    TLookAndFeel& LookAndFeel() { return lookAndFeel_; }
    // Moves the item into group at index (clamped); the root group when group is null.
    void Move(TdxLayoutGroup* group, int index);
    // What draws the item inside its group.
    QWidget* Widget() const { return widget_; }

protected:
    friend class TdxLayoutGroup;
    friend class TQORdxLayoutControl;
    TdxLayoutItem(TQORdxLayoutControl* container, const QString& caption, QWidget* control);

    TQORdxLayoutControl* container_;
    TdxLayoutGroup* parent_ = nullptr;
    QString caption_;
    QPointer<QWidget> control_;
    QPointer<QWidget> widget_;
    QLabel* label_ = nullptr;
    bool visible_ = true;
    TLookAndFeel lookAndFeel_;
};

// A group of items laid out one after the other, or as tabs of which one is selected.
class TdxLayoutGroup : public TdxLayoutItem
{
    Q_OBJECT
public:
    TdxLayoutDirection LayoutDirection() const { return direction_; }
    void SetLayoutDirection(TdxLayoutDirection direction);
    int Count() const { return static_cast<int>(items_.size()); }
    TdxLayoutItem* Items(int index) const { return items_.value(index); }
    int IndexOf(const TdxLayoutItem* item) const;
    // The selected item of a tabbed group; -1 without items.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    TdxLayoutItem* SelectedItem() const { return items_.value(itemIndex_); }
    void SetSelectedItem(TdxLayoutItem* item) { SetItemIndex(IndexOf(item)); }

    TdxLayoutItem* CreateItem(const QString& caption, QWidget* control);
    TdxLayoutGroup* CreateGroup(const QString& caption, TdxLayoutDirection direction = ldVertical);

private:
    friend class TdxLayoutItem;
    friend class TQORdxLayoutControl;
    TdxLayoutGroup(TQORdxLayoutControl* container, const QString& caption, TdxLayoutDirection direction);
    void Insert(TdxLayoutItem* item, int index);
    void Take(TdxLayoutItem* item);
    void Relayout();

    TdxLayoutDirection direction_;
    QList<TdxLayoutItem*> items_;
    int itemIndex_ = -1;
    QWidget* body_ = nullptr;     // plain groups
    QBoxLayout* box_ = nullptr;
    QTabWidget* tabs_ = nullptr;  // tabbed groups
};

class TQORdxLayoutControl : public QWidget, public TQORSkinBase
{
    Q_OBJECT
public:
    explicit TQORdxLayoutControl(QWidget* parent = nullptr, TComponent* owner = nullptr);
    ~TQORdxLayoutControl() override;

    TdxLayoutGroup* Root() const { return root_; }
    // Every control the layout holds, in item order, depth first.
    QList<QPointer<QWidget>> HostedControls() const;
    // The item that holds control; null when the layout does not hold it.
    TdxLayoutItem* FindItem(const QWidget* control) const;
    // Selects the item whose caption equals the text exactly, and every group on its way
    // up in its own parent group.
    bool FindTabByCaption(const QString& pCaption);
    // The layout look-and-feel: the library's first entry for the layout, the global skin
    // for the form's group boxes, the second entry for its layout items.
    void Loaded() override;

private:
    friend class TdxLayoutItem;
    TdxLayoutGroup* root_;
    bool morrendo_ = false;
};

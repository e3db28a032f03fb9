#pragma once
// The navigator bar under a grid: move, insert, delete, edit, post, cancel, refresh.
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QToolButton;
class TGridView;
class TImageList;

enum TGridNavigatorButton {
    nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh,
    nbStandardCount
};

// Custom buttons follow the standard ones: index nbStandardCount + n.
// OnButtonClick runs first; setting done skips the standard action.
using TGridNavigatorClickEvent = std::function<void(int index, bool& done)>;

// Buttons are enabled by the dataset's state and the view's options; Visible hides
// one, Enabled (custom buttons) switches one off. The standard buttons show the stock
// icons. A custom button whose image index names an image of Images shows that image
// instead of its own icon, or of the first letter of its hint when it has no icon.
class TGridNavigator : public QWidget
{
    Q_OBJECT
public:
    explicit TGridNavigator(TGridView* view, QWidget* parent = nullptr);
    ~TGridNavigator() override;

    TGridView* View() const { return view_; }
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    QToolButton* Button(int index) const; // nullptr out of range
    bool ButtonVisible(int index) const;
    void SetButtonVisible(int index, bool visible);
    bool ButtonEnabled(int index) const; // as shown now
    QString ButtonHint(int index) const;
    void SetButtonHint(int index, const QString& hint);
    // A hint given to the button (every custom one), not a standard button's default.
    bool ButtonHasOwnHint(int index) const;
    int AddCustomButton(const QString& hint, const QIcon& icon = QIcon(), int imageIndex = -1);
    void SetCustomButtonEnabled(int index, bool enabled);
    // Not owned; the list going away leaves the buttons as they were without it.
    TImageList* Images() const;
    void SetImages(TImageList* images);
    int ButtonImageIndex(int index) const; // -1: none (every standard button)
    void SetButtonImageIndex(int index, int imageIndex);
    // "Registro n de m".
    bool InfoPanelVisible() const { return infoVisible_; }
    void SetInfoPanelVisible(bool visible);
    QString InfoText() const;
    // As a click: OnButtonClick, then the standard action unless done.
    void Click(int index);
    // Re-reads the state.
    void UpdateButtons();

    TGridNavigatorClickEvent OnButtonClick;

private:
    struct Entry
    {
        QToolButton* button = nullptr;
        bool visible = true;
        bool enabled = true; // custom buttons
        bool ownHint = false;
        int imageIndex = -1;
        QString text; // shown without an image of the list
        QIcon icon;
    };
    bool StateEnabled(int index) const;
    void ShowImage(Entry& e);
    void ShowImages();
    void RunStandard(int index);
    void ClickGuarded(int index); // a press of the button itself

    TGridView* view_;
    std::vector<Entry> buttons_;
    QLabel* info_ = nullptr;
    bool infoVisible_ = true;
    QPointer<TImageList> images_;
    QMetaObject::Connection imagesChanged_, imagesDestroyed_;
};

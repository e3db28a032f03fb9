// The modal message box the dialog service shows.
#pragma once
#include "platform/ui/DialogService.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTextBrowser;

// The modal message box: the message on top (formatted or plain, scrolled to its start),
// an optional text field, an optional agreement check box and up to three buttons.
// A button closes the box reporting its number; Escape and the close box report -1.
// Enter presses the request's default button (the first shown unless told), which has the
// focus when the box opens.
// Children carry the object names "dxRichEditControl1", "eTexto", "cbConcordar",
// "btn1", "btn2", "btn3".
class TMessageForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMessageForm(const TMessageRequest& request, QWidget* parent = nullptr);

    int ClickedButton() const { return clicked_; }
    TMessageResult Result() const;

    QTextBrowser* View() const { return view_; }
    QPushButton* Button(int number) const; // 1..3
    QCheckBox* CheckBox() const { return check_; }
    QLineEdit* TextField() const { return edit_; }

private:
    void Clicked(int number);
    void UpdateEnabled();

    QTextBrowser* view_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QCheckBox* check_ = nullptr;
    QPushButton* buttons_[3] = {nullptr, nullptr, nullptr};
    bool checkShown_ = false;
    int clicked_ = -1;
};

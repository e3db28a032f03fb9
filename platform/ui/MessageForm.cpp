// The message box's layout, buttons and result.
#include "platform/ui/MessageForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

TMessageForm::TMessageForm(const TMessageRequest& request, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FMsgConfirmacao2"));
    setWindowTitle(request.title);

    view_ = new QTextBrowser(this);
    view_->setObjectName(QStringLiteral("dxRichEditControl1"));
    view_->setReadOnly(true);
    view_->setOpenLinks(false); // a message is not a browser
    if (request.documentIsHtml)
        view_->setHtml(request.document);
    else
        view_->setPlainText(request.document);
    // The cursor and the scroll bar both go to the start, so a long message opens at its first
    // line.
    view_->moveCursor(QTextCursor::Start);
    view_->verticalScrollBar()->setValue(0);

    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("eTexto"));
    edit_->setText(request.textFieldText);
    edit_->setVisible(request.showTextField);

    check_ = new QCheckBox(this);
    check_->setObjectName(QStringLiteral("cbConcordar"));
    check_->setText(request.checkBoxCaption);
    checkShown_ = request.showCheckBox;
    check_->setVisible(checkShown_);
    connect(check_, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Tells whether anything besides button 1 is on show; the check box counts too. Button 1 alone
    // gets a stretch on both sides and is centred, but with the check box or another button the
    // row stays pushed to the right.
    bool others = request.showCheckBox;
    // Hidden buttons are created too, so buttons_ holds no null once the loop ends and
    // UpdateEnabled can use its three entries untested.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(request.buttons[size_t(i)].caption, this);
        b->setObjectName(QStringLiteral("btn%1").arg(i + 1));
        b->setVisible(request.buttons[size_t(i)].visible);
        if (i > 0 && request.buttons[size_t(i)].visible)
            others = true;
        connect(b, &QPushButton::clicked, this, [this, i] { Clicked(i + 1); });
        row->addWidget(b);
        buttons_[i] = b;
    }
    if (!others) // a lone first button sits in the middle
        row->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addWidget(edit_);
    layout->addWidget(check_);
    layout->addLayout(row);

    // Must follow the button loop, since it reads buttons_, and sets the first state before any
    // toggle happens.
    UpdateEnabled();
    resize(request.width, request.height);

    // Button numbers count from 1. A number out of range or of a hidden button gives way to the
    // first shown one: asking for 3 with only 1 and 2 shown gives 1. With none shown it stays 0
    // and no default is set.
    int padrao = request.defaultButton;
    if (padrao < 1 || padrao > 3 || !request.buttons[size_t(padrao - 1)].visible) {
        padrao = 0;
        for (int i = 0; i < 3 && !padrao; ++i)
            if (request.buttons[size_t(i)].visible)
                padrao = i + 1;
    }
    if (padrao) {
        // (a button the user moves the focus to answers Enter in its place)
        buttons_[padrao - 1]->setDefault(true);
        buttons_[padrao - 1]->setFocus(Qt::OtherFocusReason);
    }
}

QPushButton* TMessageForm::Button(int number) const
{
    return number >= 1 && number <= 3 ? buttons_[number - 1] : nullptr;
}

TMessageResult TMessageForm::Result() const
{
    return TMessageResult{clicked_, edit_->text(), check_->isChecked()};
}

void TMessageForm::Clicked(int number)
{
    // Stored before accept() ends exec(), so Result() has the number when the caller goes on;
    // without a click it keeps its -1.
    clicked_ = number;
    accept();
}

// Confirming buttons wait for the agreement box: button 1 always, button 2 when a
// third button exists (then 2 is a second way to confirm).
void TMessageForm::UpdateEnabled()
{
    // A check box that is not shown counts as agreed, otherwise button 1 could never be pressed.
    const bool agreed = !checkShown_ || check_->isChecked();
    buttons_[0]->setEnabled(agreed);
    // isHidden() and not !isVisible(): the constructor calls this before the dialog is on screen,
    // when isVisible() is still false for each child.
    if (!buttons_[2]->isHidden())
        buttons_[1]->setEnabled(agreed);
}

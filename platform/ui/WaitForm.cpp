// The wait window's layout and updates.
#include "platform/ui/WaitForm.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TWaitForm::TWaitForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FMsg"));
    setWindowTitle(QStringLiteral("FMsg"));
    title_ = new QLabel(QStringLiteral("Mensagem"), this);
    title_->setObjectName(QStringLiteral("LMensagem"));
    // Plain text, so a title or message containing tags is shown as written.
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("msg"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    gauge_ = new QProgressBar(this);
    gauge_->setObjectName(QStringLiteral("Gauge1"));
    gauge_->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(message_, 1);
    layout->addWidget(gauge_);
    resize(420, 120);
}

void TWaitForm::Update(const QString& text, int position, int maximum)
{
    message_->setText(text);
    // A range of 0 to 0 would turn the bar into a busy indicator, so the gauge is left alone and
    // hidden below.
    if (maximum != 0) {
        gauge_->setRange(0, maximum);
        // With a maximum of 50, position 80 shows as 50 and -3 as 0. The qMin and qMax keep the
        // bounds in order when maximum is negative.
        gauge_->setValue(qBound(qMin(0, maximum), position, qMax(0, maximum)));
    }
    gauge_->setVisible(maximum != 0);
    show();
    raise();
    // Paints now instead of queueing it, so the text appears even if the caller stays busy.
    repaint();
    // User input is held back, so no click can start other work in the middle of the caller's.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TWaitForm::showEvent(QShowEvent* event)
{
    // Read at each show, so a name set after the window was built is picked up; an empty one
    // leaves the title as it was.
    const QString appTitle = QGuiApplication::applicationDisplayName();
    if (!appTitle.isEmpty())
        title_->setText(appTitle);
    QWidget::showEvent(event);
}

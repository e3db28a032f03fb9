/*
 * Keeps long work on the main thread answerable by running pending events from inside its own
 * calls to Tick. The first tick past the delay builds the window, and later ticks let events
 * through at intervals. A click or the close box reaches Cancel during such a tick, which sets the
 * flag that the same tick then returns. Text and progress set before the window exists are stored
 * and used when it is built.
 */
#include "platform/ui/CancelableWait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>

namespace {

// How often a tick lets events run once the window shows: often enough to answer at once,
// seldom enough to leave the work its time.
constexpr qint64 kEventsEveryMs = 25;

// The close box asks to cancel; Escape does nothing (the work decides when the window goes).
class TWaitWindow : public QWidget
{
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The window must outlast the request, since the work goes on until it sees the flag.
        event->ignore();
        if (onClose)
            onClose();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            event->accept();
        else
            QWidget::keyPressEvent(event);
    }
};

} // namespace

TCancelableWait::TCancelableWait(const QString& text, int delayMs) : text_(text), delayMs_(delayMs)
{
    since_.start();
}

TCancelableWait::~TCancelableWait()
{
    // The guarded pointer is null when the window was never shown, and deleting null does nothing.
    // The labels and buttons go with their parent.
    delete window_.data();
}

bool TCancelableWait::Tick()
{
    return Tick(since_.elapsed());
}

bool TCancelableWait::Tick(qint64 elapsedMs)
{
    // The cast fails under a core or GUI-only application, where creating a widget is not allowed.
    if (!window_ && elapsedMs >= delayMs_ && qobject_cast<QApplication*>(QCoreApplication::instance()))
        Show();
    // The invalid timer makes the first tick after showing run events at once, so the window is
    // painted without delay. Restarting it afterwards leaves the time spent in the events out of
    // the interval.
    if (window_ && (!lastEvents_.isValid() || lastEvents_.elapsed() >= kEventsEveryMs)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        lastEvents_.start();
    }
    return cancelled_;
}

void TCancelableWait::SetText(const QString& text)
{
    text_ = text;
    // After a cancel the label keeps its cancelling text, though the new text is still stored.
    if (message_ && !cancelled_)
        message_->setText(text);
}

void TCancelableWait::SetProgress(qint64 done, qint64 total)
{
    done_ = done;
    total_ = total;
    if (gauge_)
        ShowProgress();
}

void TCancelableWait::ShowProgress()
{
    // Needs the gauge to exist; SetProgress checks for it and Show creates it first.
    if (total_ <= 0) {
        gauge_->setVisible(false);
        return;
    }
    // The gauge counts in int: large totals are scaled down alike.
    qint64 done = qBound<qint64>(0, done_, total_), total = total_;
    // Halving both keeps the proportion. 2147483648 of 4294967296 is halved twice to 536870912 of
    // 1073741824, still one half.
    while (total > INT_MAX) {
        done >>= 1;
        total >>= 1;
    }
    gauge_->setRange(0, int(total));
    gauge_->setValue(int(done));
    gauge_->setVisible(true);
}

void TCancelableWait::Show()
{
    auto* w = new TWaitWindow;
    w->setObjectName(QStringLiteral("EsperaCancelavel"));
    w->setWindowFlags(Qt::Dialog); // not on top: a dialog the work opens must come over it
    w->setWindowModality(Qt::ApplicationModal);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->setWindowTitle(QGuiApplication::applicationDisplayName());
    w->onClose = [this] { Cancel(); };

    message_ = new QLabel(text_, w);
    message_->setObjectName(QStringLiteral("msg"));
    message_->setWordWrap(true);
    message_->setMinimumWidth(320);
    gauge_ = new QProgressBar(w);
    gauge_->setObjectName(QStringLiteral("Gauge1"));
    ShowProgress();
    button_ = new QPushButton(QStringLiteral("Cancelar"), w);
    button_->setObjectName(QStringLiteral("BtnCancelar"));
    QObject::connect(button_, &QPushButton::clicked, w, [this] { Cancel(); });

    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(button_);
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(message_);
    layout->addWidget(gauge_);
    layout->addLayout(botoes);

    window_ = w;
    w->show();
    w->raise();
    w->activateWindow();
    button_->setFocus();
}

void TCancelableWait::Cancel()
{
    // The button and the close box both lead here, and the close box still works after the button
    // is disabled. This keeps the handler to a single call.
    if (cancelled_)
        return;
    cancelled_ = true;
    message_->setText(QStringLiteral("Cancelando..."));
    button_->setEnabled(false);
    // Called last, so the handler already finds the wait marked as cancelled.
    if (onCancel_)
        onCancel_();
}

// The process-wide dialog service, its headless default and the test recorder.
#include "platform/ui/DialogService.h"

#include "platform/ui/QtDialogService.h"

#include <QApplication>
#include <QDebug>

namespace {

// Guards g_installed, which may be read and replaced from different threads.
std::mutex g_mutex;
std::shared_ptr<TDialogService> g_installed;

// The offscreen and minimal platforms have a QApplication but nobody to answer a dialog, so they
// count as no screen.
bool HasRealScreen()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

QString ApplicationTitle()
{
    // The display name belongs to the GUI application class; a console program has only the plain
    // name.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::applicationDisplayName();
    return QCoreApplication::applicationName();
}

TDialogService& DialogService()
{
    // The pointer is copied under the lock and used after it. This local share ends on return, so
    // a caller must not keep the reference across a SetDialogService call that could release the
    // service.
    std::shared_ptr<TDialogService> chosen;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        chosen = g_installed;
    }
    if (chosen)
        return *chosen; // installed services live until replaced
    static THeadlessDialogService headless;
    // Checked on each call while nothing is installed, so a QApplication created later is noticed.
    // The Qt service is built only the first time a real screen is found.
    if (HasRealScreen()) {
        static TQtDialogService qt;
        return qt;
    }
    return headless;
}

std::shared_ptr<TDialogService> SetDialogService(std::shared_ptr<TDialogService> service)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // After the swap the parameter holds the previous service, which goes to the caller instead of
    // being destroyed under the lock. TScopedDialogService relies on this to put it back.
    std::swap(g_installed, service);
    return service;
}

TMessageResult THeadlessDialogService::ShowMessage(const TMessageRequest& request)
{
    // Both values are filled in by one call, so a "%2" inside the title is left as it is.
    qInfo().noquote() << QStringLiteral("[%1] %2").arg(request.title, request.text);
    // The default result has button -1, the same as a box closed without a choice.
    return {};
}

void THeadlessDialogService::ShowSystemMessage(const QString& caption, const QString& text, TMessageIcon)
{
    qInfo().noquote() << QStringLiteral("[%1] %2").arg(caption, text);
}

// Answers are used up in the order queued, one per ShowMessage call.
void TRecordingDialogService::QueueAnswer(int button, const QString& textField, bool checkBoxTicked)
{
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(TMessageResult{button, textField, checkBoxTicked});
}

// Asked only once the queue is empty; an empty function brings back the default answer.
void TRecordingDialogService::SetAnswerer(Answerer answerer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answerer_ = std::move(answerer);
}

void TRecordingDialogService::SetDefaultAnswer(int button)
{
    std::lock_guard<std::mutex> lock(mutex_);
    defaultButton_ = button;
}

std::vector<TDialogEvent> TRecordingDialogService::Events() const
{
    // Returns a copy, so the caller can walk it while other threads go on recording.
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<TMessageRequest> TRecordingDialogService::Messages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TMessageRequest> out;
    for (const TDialogEvent& e : events_)
        if (e.kind == TDialogEvent::Message)
            out.push_back(e.request);
    return out;
}

// Writes each event as one line of text in recorded order. A wait at 5 of 10 with the text "Load"
// gives "WaitShown Load 5/10".
std::vector<QString> TRecordingDialogService::Trace() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<QString> out;
    for (const TDialogEvent& e : events_) {
        switch (e.kind) {
        case TDialogEvent::Message:
            out.push_back(QStringLiteral("Message %1: %2").arg(e.request.title, e.request.text));
            break;
        case TDialogEvent::SystemMessage:
            out.push_back(QStringLiteral("SystemMessage %1: %2").arg(e.caption, e.text));
            break;
        case TDialogEvent::WaitShown:
            out.push_back(QStringLiteral("WaitShown %1 %2/%3").arg(e.text).arg(e.position).arg(e.maximum));
            break;
        case TDialogEvent::WaitHidden: out.push_back(QStringLiteral("WaitHidden")); break;
        case TDialogEvent::WaitRestored: out.push_back(QStringLiteral("WaitRestored")); break;
        case TDialogEvent::WaitClosed: out.push_back(QStringLiteral("WaitClosed")); break;
        }
    }
    return out;
}

// Forgets only the events; queued answers, the answerer and the default answer stay in force.
void TRecordingDialogService::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

// Takes the lock itself, so it must not be called with mutex_ held: the mutex is not recursive and
// the thread would block on itself.
void TRecordingDialogService::Add(TDialogEvent event)
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
}

// Picks the answer under the lock, then records request and answer together. The event is added
// only once the answer is known, so anything the answerer itself records comes before this
// message.
TMessageResult TRecordingDialogService::ShowMessage(const TMessageRequest& request)
{
    TMessageResult result;
    Answerer answerer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!queued_.empty()) {
            result = queued_.front();
            // Removed under the same lock that read it, so two threads cannot take the same
            // answer.
            queued_.erase(queued_.begin());
        } else if (answerer_) {
            answerer = answerer_;
        } else {
            result.button = defaultButton_;
        }
    }
    // Set only when the queue was empty and an answerer was installed. If it throws, no event is
    // recorded.
    if (answerer)
        result = answerer(request); // outside the lock: it may inspect the recorder
    TDialogEvent e;
    e.kind = TDialogEvent::Message;
    e.request = request;
    e.result = result;
    Add(std::move(e));
    return result;
}

// Records the call and returns at once; it takes no queued answer.
void TRecordingDialogService::ShowSystemMessage(const QString& caption, const QString& text, TMessageIcon icon)
{
    TDialogEvent e;
    e.kind = TDialogEvent::SystemMessage;
    e.caption = caption;
    e.text = text;
    e.icon = icon;
    Add(std::move(e));
}

// Each update is an event of its own, so repeated calls show the course of the progress.
void TRecordingDialogService::ShowWait(const QString& text, int position, int maximum)
{
    TDialogEvent e;
    e.kind = TDialogEvent::WaitShown;
    e.text = text;
    e.position = position;
    e.maximum = maximum;
    Add(std::move(e));
}

void TRecordingDialogService::HideWait()
{
    TDialogEvent e;
    e.kind = TDialogEvent::WaitHidden;
    Add(std::move(e));
}

// Only records; unlike a real wait window it runs no pending events.
void TRecordingDialogService::RestoreWait()
{
    TDialogEvent e;
    e.kind = TDialogEvent::WaitRestored;
    Add(std::move(e));
}

void TRecordingDialogService::CloseWait()
{
    TDialogEvent e;
    e.kind = TDialogEvent::WaitClosed;
    Add(std::move(e));
}

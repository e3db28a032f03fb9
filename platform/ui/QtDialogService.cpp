// Real message boxes and the wait window; calls from other threads wait on the GUI thread.
#include "platform/ui/QtDialogService.h"

#include "platform/ui/MessageForm.h"
#include "platform/ui/WaitForm.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace {

// Runs work on the GUI thread and waits for it.
template <class F>
void OnGuiThread(F&& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call from the GUI thread to itself would deadlock, so there the work runs
    // directly, as it does without an application. Since the caller waits, work may capture its
    // locals by reference.
    if (!app || QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, std::forward<F>(work), Qt::BlockingQueuedConnection);
}

} // namespace

TQtDialogService::TQtDialogService() = default;

TQtDialogService::~TQtDialogService()
{
    // After the application object is gone no widget may be touched.
    if (QCoreApplication::instance() && wait_)
        delete wait_.data();
}

TMessageResult TQtDialogService::ShowMessage(const TMessageRequest& request)
{
    TMessageResult result;
    OnGuiThread([&] {
        // May be null when no window of the program is active; the box then opens without a
        // parent.
        QWidget* active = QApplication::activeWindow();
        if (request.bringToFront && active) {
            active->raise();
            active->activateWindow();
        }
        // A copy, because the request is const and an empty title is filled in.
        TMessageRequest r = request;
        if (r.title.isEmpty())
            r.title = ApplicationTitle();
        TMessageForm form(r, active);
        form.exec();
        // Read while the form still exists; it is destroyed when the lambda ends.
        result = form.Result();
    });
    return result;
}

void TQtDialogService::ShowSystemMessage(const QString& caption, const QString& text, TMessageIcon icon)
{
    OnGuiThread([&] {
        QMessageBox box(icon == TMessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::Information, caption.isEmpty() ? ApplicationTitle() : caption, text,
                        QMessageBox::Ok, QApplication::activeWindow());
        // Keeps text that looks like markup from being formatted.
        box.setTextFormat(Qt::PlainText);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    });
}

void TQtDialogService::ShowWait(const QString& text, int position, int maximum)
{
    OnGuiThread([&] {
        // wait_ is null at first and again after CloseWait, so the window is built on demand, on
        // the GUI thread as widgets require.
        if (!wait_)
            wait_ = new TWaitForm;
        wait_->Update(text, position, maximum);
    });
}

void TQtDialogService::HideWait()
{
    OnGuiThread([&] {
        // Only hidden: the message and gauge stay for RestoreWait.
        if (wait_)
            wait_->hide();
    });
}

void TQtDialogService::RestoreWait()
{
    OnGuiThread([&] {
        if (wait_)
            wait_->show();
        // Lets the window paint before the caller goes on; unlike TWaitForm::Update, this also
        // handles user input.
        QCoreApplication::processEvents();
    });
}

void TQtDialogService::CloseWait()
{
    OnGuiThread([&] {
        // Deleting the window clears the QPointer, so nothing needs resetting.
        if (wait_)
            delete wait_.data();
    });
}

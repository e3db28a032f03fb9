// The dialog service with real Qt windows.
#pragma once
#include "platform/ui/DialogService.h"

#include <QPointer>

#include "platform/ui/WaitForm.h"

// Real dialogs: modal message boxes over the active window and one wait window.
// Calls from other threads run on the GUI thread, the caller waiting for the answer.
class TQtDialogService : public TDialogService
{
public:
    TQtDialogService();
    ~TQtDialogService() override;

    TMessageResult ShowMessage(const TMessageRequest& request) override;
    using TDialogService::ShowSystemMessage;
    void ShowSystemMessage(const QString& caption, const QString& text, TMessageIcon icon) override;
    void ShowWait(const QString& text, int position, int maximum) override;
    void HideWait() override;
    void RestoreWait() override;
    void CloseWait() override;

    TWaitForm* WaitForm() const { return wait_; }

private:
    QPointer<TWaitForm> wait_;
};

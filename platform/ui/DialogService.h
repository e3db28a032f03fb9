// The one replaceable dialog service: Qt dialogs, a headless default and a recorder for tests.
#pragma once
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Every message the program shows to its user goes through one replaceable service:
// real Qt dialogs in a GUI program, a recorder in tests, and a non-blocking default
// (it logs and answers "no button") where there is no screen.

enum class TMessageKind { Info, Error, Confirmation, CheckedConfirmation, Form };

// The icon of a system message box.
enum class TMessageIcon { Information, Exclamation };

struct TMessageButton
{
    bool visible = false;
    QString caption;
};

// One modal message box: up to three buttons, an optional agreement check box that
// must be ticked before the confirming buttons are enabled, an optional text field.
struct TMessageRequest
{
    TMessageKind kind = TMessageKind::Form;
    QString text;     // as the caller gave it
    QString document; // what the box shows
    bool documentIsHtml = true;
    QString title;
    int height = 396;
    int width = 860;
    bool bringToFront = false; // raise the active window first
    std::array<TMessageButton, 3> buttons;
    int defaultButton = 0; // 1..3: the button Enter presses and that has the focus; 0: the first shown
    bool showCheckBox = false;
    QString checkBoxCaption;
    bool showTextField = false;
    QString textFieldText;
};

struct TMessageResult
{
    int button = -1; // 1..3, or -1 when closed without a button (Escape, close box)
    QString textField;
    bool checkBoxTicked = false;
};

class TDialogService
{
public:
    virtual ~TDialogService() = default;

    virtual TMessageResult ShowMessage(const TMessageRequest& request) = 0;
    // The system's simple message box: one OK button, the information icon unless told.
    void ShowSystemMessage(const QString& caption, const QString& text)
    {
        ShowSystemMessage(caption, text, TMessageIcon::Information);
    }
    virtual void ShowSystemMessage(const QString& caption, const QString& text, TMessageIcon icon) = 0;

    // The non-modal wait window: shown (created when needed) and updated, stays on top.
    virtual void ShowWait(const QString& text, int position, int maximum) = 0;
    virtual void HideWait() = 0;
    // Shows the hidden wait window again and lets pending events run.
    virtual void RestoreWait() = 0;
    virtual void CloseWait() = 0;
};

// The title message boxes carry: the application's display name (its title, set at start-up),
// else its name.
QString ApplicationTitle();

// The process-wide service. Until one is installed: Qt dialogs when a QApplication runs
// on a real screen, else the non-blocking default (so no headless run ever waits).
TDialogService& DialogService();
// Installs service (nullptr = back to the automatic choice); returns the one it replaces.
std::shared_ptr<TDialogService> SetDialogService(std::shared_ptr<TDialogService> service);

// Installs a service for the lifetime of the object.
class TScopedDialogService
{
public:
    explicit TScopedDialogService(std::shared_ptr<TDialogService> service)
        : previous_(SetDialogService(std::move(service))) {}
    ~TScopedDialogService() { SetDialogService(std::move(previous_)); }
    TScopedDialogService(const TScopedDialogService&) = delete;
    TScopedDialogService& operator=(const TScopedDialogService&) = delete;

private:
    std::shared_ptr<TDialogService> previous_;
};

// Without a screen: messages go to the log, nothing waits, no button is pressed.
class THeadlessDialogService : public TDialogService
{
public:
    TMessageResult ShowMessage(const TMessageRequest& request) override;
    using TDialogService::ShowSystemMessage;
    void ShowSystemMessage(const QString& caption, const QString& text, TMessageIcon icon) override;
    void ShowWait(const QString&, int, int) override {}
    void HideWait() override {}
    void RestoreWait() override {}
    void CloseWait() override {}
};

struct TDialogEvent
{
    enum Kind { Message, SystemMessage, WaitShown, WaitHidden, WaitRestored, WaitClosed };
    Kind kind = Message;
    TMessageRequest request; // Message
    TMessageResult result;   // Message: the answer given
    QString caption;         // SystemMessage
    QString text;            // SystemMessage, WaitShown
    TMessageIcon icon = TMessageIcon::Information; // SystemMessage
    int position = 0;        // WaitShown
    int maximum = 0;         // WaitShown
};

// For tests: records every call in order and answers as told (queued answers first,
// then the answerer, then the default answer). Thread-safe.
class TRecordingDialogService : public TDialogService
{
public:
    using Answerer = std::function<TMessageResult(const TMessageRequest&)>;

    void QueueAnswer(int button, const QString& textField = QString(), bool checkBoxTicked = false);
    void SetAnswerer(Answerer answerer);
    void SetDefaultAnswer(int button);

    std::vector<TDialogEvent> Events() const;
    std::vector<TMessageRequest> Messages() const; // the Message events' requests
    // One line per event, for order checks: "Message Informação: text", "WaitShown text 5/10",
    // "WaitHidden", "WaitRestored", "WaitClosed", "SystemMessage caption: text".
    std::vector<QString> Trace() const;
    void Clear();

    TMessageResult ShowMessage(const TMessageRequest& request) override;
    using TDialogService::ShowSystemMessage;
    void ShowSystemMessage(const QString& caption, const QString& text, TMessageIcon icon) override;
    void ShowWait(const QString& text, int position, int maximum) override;
    void HideWait() override;
    void RestoreWait() override;
    void CloseWait() override;

private:
    void Add(TDialogEvent event);

    mutable std::mutex mutex_;
    std::vector<TDialogEvent> events_;
    std::vector<TMessageResult> queued_;
    Answerer answerer_;
    int defaultButton_ = -1;
};

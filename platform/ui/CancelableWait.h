// A wait window with "Cancelar" for long work that runs on the main thread.
#pragma once
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The work calls Tick now and then. Once the work has run past the delay the window shows:
// modal to the application (no other window takes input meanwhile), painted and answering,
// as each tick lets pending events run. "Cancelar" (or the window's close box) marks the
// wait cancelled and calls the cancel handler; the work stops when it sees it. Without a
// widget application nothing shows. Window: "EsperaCancelavel", children "msg",
// "Gauge1" (only while SetProgress has a total) and "BtnCancelar".
class TCancelableWait
{
public:
    explicit TCancelableWait(const QString& text, int delayMs = 1000);
    ~TCancelableWait();
    TCancelableWait(const TCancelableWait&) = delete;
    TCancelableWait& operator=(const TCancelableWait&) = delete;

    // elapsedMs: how long the work has run, by the work's own measure. True once cancelled.
    bool Tick(qint64 elapsedMs);
    bool Tick(); // the time since construction
    bool Cancelled() const { return cancelled_; }

    void SetText(const QString& text);
    // The gauge: done of total; a total of 0 or less (not known yet) hides it.
    void SetProgress(qint64 done, qint64 total);
    void SetOnCancel(std::function<void()> handler) { onCancel_ = std::move(handler); }
    QWidget* Window() const { return window_; } // null until shown

private:
    void Show();
    void Cancel();
    void ShowProgress();

    QString text_;
    int delayMs_;
    QElapsedTimer since_;
    QElapsedTimer lastEvents_; // when pending events last ran
    QPointer<QWidget> window_;
    QLabel* message_ = nullptr;
    QProgressBar* gauge_ = nullptr;
    QPushButton* button_ = nullptr;
    qint64 done_ = 0;
    qint64 total_ = 0;
    bool cancelled_ = false;
    std::function<void()> onCancel_;
};

// The non-modal wait window with its message and progress gauge.
#pragma once
#include <QWidget>

class QLabel;
class QProgressBar;

// The non-modal wait window: the application's title, a message and a progress gauge
// that shows only when there is a maximum. It stays on top of the other windows.
// Children: "LMensagem" (title), "msg" (message), "Gauge1".
class TWaitForm : public QWidget
{
    Q_OBJECT
public:
    explicit TWaitForm(QWidget* parent = nullptr);

    // Sets the message and the gauge, shows the window and paints it at once.
    void Update(const QString& text, int position, int maximum);

    QLabel* Title() const { return title_; }
    QLabel* Message() const { return message_; }
    QProgressBar* Gauge() const { return gauge_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QProgressBar* gauge_ = nullptr;
};

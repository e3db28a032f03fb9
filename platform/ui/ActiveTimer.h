// Time spent working, as against time spent waiting for the user.
#pragma once
#include <QElapsedTimer>
#include <QObject>

// Measures like QElapsedTimer from its construction, less the time the thread's event
// dispatcher sat blocked waiting for something to happen: a modal dialog waiting for its
// user, an idle nested event loop. Lives on the thread it measures.
class TActiveTimer : public QObject
{
    Q_OBJECT
public:
    TActiveTimer();

    qint64 Elapsed() const; // milliseconds

private:
    QElapsedTimer wall_;
    QElapsedTimer block_; // since the dispatcher blocked, while it is blocked
    qint64 blocked_ = 0;
};

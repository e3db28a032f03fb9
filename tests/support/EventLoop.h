// Test support: running the main thread's event loop until a condition holds.
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace testsupport {

// Runs the main thread's event loop until pred() holds or timeoutMs passes; returns pred().
inline bool ProcessEventsUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() >= timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for a fixed time.
inline void ProcessEventsFor(int ms)
{
    ProcessEventsUntil([] { return false; }, ms);
}

} // namespace testsupport

/*
 * Counts wall time and subtracts the spans between the event dispatcher's aboutToBlock and awake
 * signals. Without a dispatcher at construction nothing is subtracted.
 */
#include "platform/ui/ActiveTimer.h"

#include <QAbstractEventDispatcher>
#include <QThread>

TActiveTimer::TActiveTimer()
{
    wall_.start();
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (!d)
        return;
    connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] { block_.start(); });
    connect(d, &QAbstractEventDispatcher::awake, this, [this] {
        // A wake-up with no block before it adds nothing.
        if (block_.isValid()) {
            blocked_ += block_.elapsed();
            block_.invalidate();
        }
    });
}

qint64 TActiveTimer::Elapsed() const
{
    // Counts a block still in progress.
    const qint64 blocking = block_.isValid() ? block_.elapsed() : 0;
    return wall_.elapsed() - blocked_ - blocking;
}

// TTimerThread's loop and its hand-over to the main thread. A tick posted to the main thread
// runs only while the timer has not been finished, so an owner may go right after finishing it.
#include "messaging/uTimerThread.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Random.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace {

std::atomic<int>& LiveCounter()
{
    static std::atomic<int> count{0};
    return count;
}

int DrawInterval(int fromMs, int toMs)
{
    Randomize();
    return RandomRange(fromMs, toMs);
}

} // namespace

// State shared by the timer, its thread and the tick queued for the main thread. The queued
// tick keeps it alive, so the tick can still find out it was withdrawn after the timer is gone.
struct TTimerThread::Core
{
    std::mutex mutex;
    std::condition_variable wake;
    bool signalled = false; // auto-reset event: consumed by the wait it ends
    bool terminated = false;
    bool paused = false;
    bool oneShot = false;

    enum class Tick { None, Queued, Running };
    Tick tick = Tick::None;
    std::uint64_t tickSerial = 0;

    // Caller holds the mutex.
    void Signal()
    {
        signalled = true;
        wake.notify_all();
    }

    // Waits for the event, at most timeoutMs (negative: without limit). True when signalled.
    bool WaitEvent(std::unique_lock<std::mutex>& lock, int timeoutMs)
    {
        const auto isSignalled = [this] { return signalled; };
        if (timeoutMs < 0)
            wake.wait(lock, isSignalled);
        else if (!wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSignalled))
            return false;
        signalled = false;
        return true;
    }

    void RunTickOnMainThread(TTimerThread* self, std::unique_lock<std::mutex>& lock);
};

// The tick as posted to the main thread. If it is destroyed without having run (the
// application object went away with the event still queued), the timer thread is released.
struct TTimerThread::QueuedTick
{
    std::shared_ptr<Core> core;
    std::uint64_t serial;

    QueuedTick(std::shared_ptr<Core> c, std::uint64_t s) : core(std::move(c)), serial(s) {}
    QueuedTick(const QueuedTick&) = delete;
    QueuedTick& operator=(const QueuedTick&) = delete;

    bool Pending() const { return core->tick == Core::Tick::Queued && core->tickSerial == serial; }

    ~QueuedTick()
    {
        std::lock_guard lock(core->mutex);
        if (Pending()) {
            core->tick = Core::Tick::None;
            core->wake.notify_all();
        }
    }

    void Run(TTimerThread* timer)
    {
        {
            std::lock_guard lock(core->mutex);
            if (!Pending())
                return; // withdrawn by FinishThreadExecution: the timer may be gone already
            core->tick = Core::Tick::Running;
        }
        // The timer thread is blocked until the tick is marked done, so the timer is alive here.
        try {
            if (timer->event_)
                timer->event_(timer);
        } catch (const std::exception&) {
            // Nothing may cross the event loop, and there is no log at this level.
        } catch (...) {
        }
        std::lock_guard lock(core->mutex);
        core->tick = Core::Tick::None;
        core->wake.notify_all();
        // No access to the timer past this point: its thread may free it now.
    }
};

TTimerThread::TTimerThread(bool pPaused, int pTimeMilliSec, TNotifyEvent pEvent, bool pOneExecution)
    : core_(std::make_shared<Core>()), interval_(pTimeMilliSec), event_(std::move(pEvent))
{
    core_->oneShot = pOneExecution;
    Start(pPaused);
}

TTimerThread::TTimerThread(int pTimeMilliSecMin, int pTimeMilliSecMax, TNotifyEvent pEvent,
                           bool pOneExecution)
    : core_(std::make_shared<Core>()),
      interval_(DrawInterval(pTimeMilliSecMin, pTimeMilliSecMax)),
      event_(std::move(pEvent))
{
    core_->oneShot = pOneExecution;
    Start(false);
}

TTimerThread::~TTimerThread()
{
    LiveCounter().fetch_sub(1);
}

int TTimerThread::LiveInstances()
{
    return LiveCounter().load();
}

void TTimerThread::Start(bool paused)
{
    // Paused before the thread runs, so a timer created paused can never tick early.
    if (paused)
        PauseThread();
    LiveCounter().fetch_add(1);
    try {
        std::thread(&TTimerThread::Execute, this).detach();
    } catch (...) {
        LiveCounter().fetch_sub(1);
        throw;
    }
}

void TTimerThread::PauseThread()
{
    std::lock_guard lock(core_->mutex);
    if (!core_->paused) {
        core_->paused = true;
        core_->Signal();
    }
}

void TTimerThread::RestartThread()
{
    std::lock_guard lock(core_->mutex);
    if (core_->paused) {
        core_->paused = false;
        core_->Signal();
    }
}

bool TTimerThread::Paused() const
{
    std::lock_guard lock(core_->mutex);
    return core_->paused;
}

void TTimerThread::FinishThreadExecution()
{
    // Once the mutex is released the thread may free this object: work on a copy of the core.
    const std::shared_ptr<Core> core = core_;
    std::lock_guard lock(core->mutex);
    core->terminated = true;
    if (core->tick == Core::Tick::Queued)
        core->tick = Core::Tick::None; // withdrawn: it will find this out and not run
    core->Signal();
}

void TTimerThread::Execute(TTimerThread* self)
{
    const std::shared_ptr<Core> core = self->core_;
    const int interval = self->interval_;
    {
        std::unique_lock lock(core->mutex);
        while (!core->terminated) {
            // A signal (pause, restart, finish) starts the wait over, so it takes effect at once.
            if (core->WaitEvent(lock, interval))
                continue;
            if (core->paused) {
                core->WaitEvent(lock, -1);
                continue; // from the restart, a full interval before the next tick
            }
            core->RunTickOnMainThread(self, lock);
            if (core->oneShot)
                core->paused = true;
            core->oneShot = false; // a restarted one-shot timer ticks at every interval
        }
    }
    delete self;
}

// On the timer thread, with the mutex held: hands one tick to the main thread and waits until
// it has run or has been dropped.
void TTimerThread::Core::RunTickOnMainThread(TTimerThread* self, std::unique_lock<std::mutex>& lock)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return; // no main loop to run it: dropped

    tick = Tick::Queued;
    auto queued = std::make_shared<QueuedTick>(self->core_, ++tickSerial);
    lock.unlock();
    QMetaObject::invokeMethod(app, [queued, self] { queued->Run(self); }, Qt::QueuedConnection);
    // Only the posted copy may keep the tick alive, so that discarding the event releases us.
    queued.reset();
    lock.lock();
    wake.wait(lock, [this] { return tick == Tick::None; });
}

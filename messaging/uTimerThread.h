// TTimerThread: an interval timer on a thread of its own whose ticks run on the main thread.
#pragma once
#include <functional>
#include <memory>

class TTimerThread;

// A notification event: called with the timer as sender.
using TNotifyEvent = std::function<void(TTimerThread* sender)>;

// An interval timer on a thread of its own. Every tick runs on the main (application) thread
// while the timer thread waits for it, so a component without a window can tick and the main
// thread stays free between ticks.
//
// Lifetime: create with new; the object frees itself when its thread ends. The owner ends it
// with FinishThreadExecution() exactly once (normally in its own destruction) and must not use
// the pointer afterwards, except inside a tick that is running at that moment, until that tick
// returns. A tick queued for the main thread but not yet started when FinishThreadExecution() is
// called never runs, so the owner may be destroyed right after the call. Finish every timer
// before the application object goes: with no application object, ticks are dropped.
// The handler is destroyed on the timer thread.
class TTimerThread
{
public:
    TTimerThread(bool pPaused, int pTimeMilliSec, TNotifyEvent pEvent, bool pOneExecution);
    // Never paused; the interval is drawn once from [pTimeMilliSecMin, pTimeMilliSecMax).
    TTimerThread(int pTimeMilliSecMin, int pTimeMilliSecMax, TNotifyEvent pEvent, bool pOneExecution);

    TTimerThread(const TTimerThread&) = delete;
    TTimerThread& operator=(const TTimerThread&) = delete;

    // Safe from any thread, including from inside a tick.
    void PauseThread();
    void RestartThread();          // when paused: the next tick comes one interval from now
    void FinishThreadExecution();  // never waits; the thread ends and frees the object
    bool Paused() const;           // a one-shot timer reads paused once its tick has run

    // Timer objects not yet freed (for tests).
    static int LiveInstances();

private:
    struct Core;
    struct QueuedTick;

    ~TTimerThread(); // the thread deletes the object; nobody else may

    void Start(bool paused);
    static void Execute(TTimerThread* self);

    const std::shared_ptr<Core> core_;
    const int interval_;
    TNotifyEvent event_;
};

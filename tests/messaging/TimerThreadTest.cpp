// TTimerThread: ticks on the main thread, pause and restart, one-shot, finishing and withdrawal.
#include "messaging/uTimerThread.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Random.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

using testsupport::ProcessEventsFor;
using testsupport::ProcessEventsUntil;

namespace {

// Records every tick: when it ran (ms since the recorder was made), on which thread, from whom.
struct TickRecorder
{
    // Started in the constructor and never reset, so the stamps in "at" share one time base and
    // can be subtracted from each other.
    QElapsedTimer clock;
    std::vector<qint64> at;
    bool offMainThread = false;
    TTimerThread* lastSender = nullptr;
    // Runs after the tick has been recorded, so tickNo is 1 on the first tick. It may pause or
    // finish the sender, sleep or throw, and the tick still counts.
    std::function<void(TTimerThread*, int tickNo)> also;

    TickRecorder() { clock.start(); }
    int Count() const { return static_cast<int>(at.size()); }

    // The returned handler holds a plain pointer to this recorder, so the recorder has to outlive
    // the timer's ticks. The tests declare it before the TimerEnd, which therefore finishes the
    // timer first on the way out.
    TNotifyEvent Handler()
    {
        return [this](TTimerThread* sender) {
            at.push_back(clock.elapsed());
            lastSender = sender;
            // The flag is set and not cleared again, so a single tick on a wrong thread is enough
            // to be noticed at the end.
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                offMainThread = true;
            if (also)
                also(sender, Count());
        };
    }
};

// Ends a timer when the test leaves, unless the test ended it already.
class TimerEnd
{
public:
    // Borrows the pointer and does not delete it: a timer frees itself once its thread has ended.
    explicit TimerEnd(TTimerThread* t = nullptr) : timer_(t) {}
    ~TimerEnd() { Finish(); }
    void Reset(TTimerThread* t) { timer_ = t; }
    // The pointer is cleared after the call, so the destructor does nothing after an explicit
    // Finish. A second call could reach a timer that has already freed itself.
    void Finish()
    {
        if (timer_)
            timer_->FinishThreadExecution();
        timer_ = nullptr;
    }

private:
    TTimerThread* timer_;
};

class TimerThreadTest : public ::testing::Test
{
protected:
    // LiveInstances counts over the whole process. A timer left behind by an earlier test stops
    // this one here, before it can upset the counts checked in the test bodies.
    void SetUp() override { ASSERT_EQ(TTimerThread::LiveInstances(), 0); }
    void TearDown() override
    {
        // Every timer a test made has ended its thread and freed itself.
        EXPECT_TRUE(ProcessEventsUntil([] { return TTimerThread::LiveInstances() == 0; }, 5000));
    }
};

constexpr int kWait = 5000; // upper bound for anything that should happen "soon"

} // namespace

TEST_F(TimerThreadTest, CreatedPausedTicksOnlyOneIntervalAfterRestart)
{
    TickRecorder rec;
    TTimerThread* timer = new TTimerThread(true, 100, rec.Handler(), false);
    TimerEnd end(timer);

    // 350 ms covers three whole intervals of 100 ms, so a timer that ignored its paused start
    // would have ticked by now.
    ProcessEventsFor(350);
    EXPECT_EQ(rec.Count(), 0);

    // Read before the restart, so any delay between the two lines makes the measured gap longer,
    // not shorter.
    const qint64 restartedAt = rec.clock.elapsed();
    timer->RestartThread();
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Count() >= 2; }, kWait));
    // One millisecond of slack: for an interval of 100 a gap of 99 passes and 98 fails. The other
    // interval checks use the same margin.
    EXPECT_GE(rec.at[0] - restartedAt, 100 - 1);
    EXPECT_GE(rec.at[1] - rec.at[0], 100 - 1);
    EXPECT_EQ(rec.lastSender, timer);
}

TEST_F(TimerThreadTest, RestartOnRunningTimerNeitherTicksNorShortensTheInterval)
{
    TickRecorder rec;
    TTimerThread* timer = new TTimerThread(false, 200, rec.Handler(), false);
    TimerEnd end(timer);

    // The restart comes about 80 ms into a 200 ms interval. If it ticked at once or cut the wait
    // short, the first stamp would fall below 199.
    ProcessEventsFor(80);
    timer->RestartThread();
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Count() >= 1; }, kWait));
    EXPECT_GE(rec.at[0], 200 - 1);

    // Restarts far more often than the interval must not hold the ticks off either.
    const int before = rec.Count();
    QElapsedTimer span;
    span.start();
    // Restarts come about every 30 ms against an interval of 200 ms. If each one began the
    // interval anew, no tick would arrive and the loop would run out after 1000 ms.
    while (span.elapsed() < 1000 && rec.Count() == before) {
        timer->RestartThread();
        ProcessEventsFor(30);
    }
    EXPECT_GT(rec.Count(), before);
}

TEST_F(TimerThreadTest, HandlerRunsOnMainThreadWhateverThreadCreatedTheTimer)
{
    TickRecorder rec;
    TNotifyEvent handler = rec.Handler();
    TTimerThread* timer = nullptr;
    // The join ends the creating thread before the first events are processed, so the ticks cannot
    // depend on that thread still being there. It also makes sure timer is set before it is used
    // below.
    std::thread([&] { timer = new TTimerThread(false, 50, handler, false); }).join();
    TimerEnd end(timer);

    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Count() >= 3; }, kWait));
    EXPECT_FALSE(rec.offMainThread);
    EXPECT_EQ(rec.lastSender, timer);
}

TEST_F(TimerThreadTest, NextIntervalStartsOnlyAfterTheTickHasRun)
{
    // One tick at a time: the timer thread waits for the handler before timing the next one.
    TickRecorder rec;
    // The stamp is taken before this sleep, so two stamps lie at least 100 ms of handler plus 50
    // ms of interval apart, which is 150. An interval running alongside the handler would give
    // about 100.
    rec.also = [](TTimerThread*, int) { QThread::msleep(100); };
    TTimerThread* timer = new TTimerThread(false, 50, rec.Handler(), false);
    TimerEnd end(timer);

    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Count() >= 3; }, kWait));
    EXPECT_GE(rec.at[1] - rec.at[0], 150 - 1);
    EXPECT_GE(rec.at[2] - rec.at[1], 150 - 1);
}

TEST_F(TimerThreadTest, PauseInsideTickStopsFurtherTicks)
{
    TickRecorder rec;
    // Pauses from within the handler, while the timer thread is still waiting for that same tick
    // to return.
    rec.also = [](TTimerThread* sender, int tickNo) {
        if (tickNo == 1)
            sender->PauseThread();
    };
    TTimerThread* timer = new TTimerThread(false, 50, rec.Handler(), false);
    TimerEnd end(timer);

    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Count() >= 1; }, kWait));
    // Eight intervals of 50 ms pass here, enough for an ignored pause to show.
    ProcessEventsFor(400);
    EXPECT_EQ(rec.Count(), 1);

    timer->RestartThread();
    // Two more ticks are needed to get from 1 to 3. The handler pauses on tick 1 alone, so it does
    // not stop them.
    EXPECT_TRUE(ProcessEventsUntil([&] { return rec.Count() >= 3; }, kWait));
}

TEST_F(TimerThreadTest, TickAlreadyHandedToMainThreadStillRunsAfterPause)
{
    TickRecorder rec;
    TTimerThread* timer = new TTimerThread(false, 50, rec.Handler(), false);
    TimerEnd end(timer);

    QThread::msleep(300); // main thread busy: the first tick waits in its queue
    // Pausing does not take back a tick that is already queued, unlike finishing. The 300 ms hold
    // six intervals, yet the count ends at 1 because the timer queues no second tick while the
    // first waits.
    timer->PauseThread();
    ProcessEventsFor(400);
    EXPECT_EQ(rec.Count(), 1);
}

TEST_F(TimerThreadTest, OneShotTicksOncePausesThenTicksEveryIntervalAfterRestart)
{
    TickRecorder rec;
    TTimerThread* timer = new TTimerThread(false, 50, rec.Handler(), true);
    TimerEnd end(timer);

    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Count() >= 1; }, kWait));
    EXPECT_GE(rec.at[0], 50 - 1);
    ProcessEventsFor(400);
    EXPECT_EQ(rec.Count(), 1);

    timer->RestartThread();
    // Three ticks after a single restart show that the one-shot pause applies to the first tick
    // and not to those after a restart.
    EXPECT_TRUE(ProcessEventsUntil([&] { return rec.Count() >= 4; }, kWait));
}

TEST_F(TimerThreadTest, FinishEndsTheThreadAtOnceWithoutATick)
{
    struct Case
    {
        const char* name;
        bool paused;
        int intervalMs;
    };
    // A long interval shows the finish does not wait for the interval to pass.
    const Case cases[] = {{"paused", true, 50}, {"running, long interval", false, 60000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickRecorder rec;
        TTimerThread* timer = new TTimerThread(c.paused, c.intervalMs, rec.Handler(), false);
        // Gives the thread time to start and settle into its wait. For the paused case it is also
        // three intervals in which no tick may come.
        ProcessEventsFor(150);
        ASSERT_EQ(TTimerThread::LiveInstances(), 1);

        timer->FinishThreadExecution();
        // The limit of 2000 ms is far below the 60000 ms interval, so a finish that sat out the
        // interval would fail here.
        EXPECT_TRUE(ProcessEventsUntil([] { return TTimerThread::LiveInstances() == 0; }, 2000));
        // Lets any tick still in the queue run before the count is checked.
        ProcessEventsFor(100);
        EXPECT_EQ(rec.Count(), 0);
    }
}

TEST_F(TimerThreadTest, FinishFromInsideTheTick)
{
    TickRecorder rec;
    rec.also = [](TTimerThread* sender, int) {
        sender->FinishThreadExecution();
        // The timer must stay alive until the tick returns.
        QThread::msleep(50);
        // Calls the sender after its finish on purpose: if finishing freed the timer straight
        // away, this would touch a destroyed object.
        sender->PauseThread();
    };
    // No pointer is kept and no TimerEnd is used, because the handler ends the timer itself on its
    // first tick.
    new TTimerThread(false, 50, rec.Handler(), false);

    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Count() >= 1; }, kWait));
    EXPECT_TRUE(ProcessEventsUntil([] { return TTimerThread::LiveInstances() == 0; }, 2000));
    ProcessEventsFor(200);
    EXPECT_EQ(rec.Count(), 1);
}

TEST_F(TimerThreadTest, QueuedTickIsWithdrawnWhenOwnerFinishesAndIsDestroyed)
{
    struct Owner
    {
        int ticks = 0;
        TTimerThread* timer = nullptr;
    };
    // Kept outside Owner so that it can still be read once the owner has been deleted.
    bool ownerTicked = false;
    auto* owner = new Owner;
    owner->timer = new TTimerThread(
        false, 50,
        [owner, &ownerTicked](TTimerThread*) {
            ownerTicked = true;
            ++owner->ticks; // would touch a destroyed owner
        },
        false);

    // Same timing, not finished: shows ticks do get queued while the main thread is busy.
    TickRecorder control;
    TimerEnd end(new TTimerThread(false, 50, control.Handler(), false));

    QThread::msleep(300); // main thread busy: both timers' first ticks are queued
    // The finish has to come before the delete. It withdraws the queued tick, whose handler holds
    // a raw pointer to the owner.
    owner->timer->FinishThreadExecution();
    delete owner;
    ProcessEventsFor(300);

    EXPECT_FALSE(ownerTicked);
    EXPECT_GE(control.Count(), 1);
    end.Finish();
}

TEST_F(TimerThreadTest, RandomIntervalIsDrawnOnceFromMinInclusiveToMaxExclusive)
{
    struct Case
    {
        uint32_t drawn;      // what the random source returns, in [0, max - min)
        int expectedMinGap;  // min + drawn
    };
    // The two ends of the range: drawing 0 gives 100 + 0 = 100, the minimum itself, and drawing
    // 199 gives 299, one short of the maximum of 300.
    const Case cases[] = {{0, 100}, {199, 299}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawn);
        // Atomic, so the counts hold whichever thread asks for the random number.
        std::atomic<int> draws{0};
        std::atomic<uint32_t> askedRange{0};
        SetRandomSource([&, c](uint32_t range) {
            ++draws;
            askedRange = range;
            return c.drawn;
        });
        // Declared after draws and askedRange and so destroyed before them. The random source
        // refers to both, and it is removed first even when an ASSERT leaves the loop early.
        struct RestoreRandom
        {
            ~RestoreRandom() { SetRandomSource(nullptr); }
        } restore;
        TickRecorder rec;
        TTimerThread* timer = new TTimerThread(100, 300, rec.Handler(), false);
        TimerEnd end(timer);

        ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Count() >= 2; }, kWait));
        end.Finish();

        // Two ticks have run by now, so a single draw means the interval is kept and not drawn
        // again for each tick.
        EXPECT_EQ(draws.load(), 1);
        EXPECT_EQ(askedRange.load(), 200u);
        EXPECT_GE(rec.at[0], c.expectedMinGap - 1);
        EXPECT_GE(rec.at[1] - rec.at[0], c.expectedMinGap - 1);
    }
}

TEST_F(TimerThreadTest, ExceptionsFromTheHandlerDoNotEscapeAndTicksGoOn)
{
    TickRecorder rec;
    rec.also = [](TTimerThread*, int tickNo) {
        if (tickNo == 1)
            throw std::runtime_error("boom");
        // An int does not derive from std::exception, so a handler guard that caught just that
        // type would let this one through.
        if (tickNo == 2)
            throw 42;
    };
    TimerEnd end(new TTimerThread(false, 50, rec.Handler(), false));

    bool escaped = false;
    try {
        // The third tick can come only if the timer went on after both throwing ticks. Those two
        // are counted as well, since the recorder stores a tick before it calls also.
        EXPECT_TRUE(ProcessEventsUntil([&] { return rec.Count() >= 3; }, kWait));
    } catch (...) {
        escaped = true;
    }
    EXPECT_FALSE(escaped);
}

TEST_F(TimerThreadTest, PausedFollowsPauseRestartAndTheOneShotTick)
{
    TickRecorder rec;
    TTimerThread* timer = new TTimerThread(true, 50, rec.Handler(), true);
    TimerEnd end(timer);
    EXPECT_TRUE(timer->Paused()); // created paused
    timer->RestartThread();
    EXPECT_FALSE(timer->Paused());
    // The one-shot tick pauses the timer once it has run.
    ASSERT_TRUE(ProcessEventsUntil([&] { return rec.Count() == 1 && timer->Paused(); }, kWait));
    // No events are processed from here until the second timer is made, so no tick runs and the
    // state comes from these calls alone.
    timer->RestartThread();
    EXPECT_FALSE(timer->Paused());
    timer->PauseThread();
    EXPECT_TRUE(timer->Paused());
    timer->PauseThread(); // a second pause changes nothing
    EXPECT_TRUE(timer->Paused());

    TTimerThread* running = new TTimerThread(false, 50, rec.Handler(), false);
    TimerEnd endRunning(running);
    EXPECT_FALSE(running->Paused());
}

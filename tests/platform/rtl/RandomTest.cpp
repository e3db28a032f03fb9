// The process random source: ranges, replacement, and one caller at a time inside it.
#include "platform/rtl/Random.h"

#include <gtest/gtest.h>
#include <atomic>
#include <climits>
#include <latch>
#include <thread>
#include <vector>

namespace {

struct RestoreSource
{
    ~RestoreSource() { SetRandomSource(nullptr); }
};

TEST(RandomTest, SourceCanBeReplaced)
{
    RestoreSource restore;
    SetRandomSource([](uint32_t range) { return range - 1; });
    EXPECT_EQ(Random(10), 9u);
    EXPECT_EQ(RandomRange(5, 8), 7);
    EXPECT_EQ(RandomRange(8, 5), 7); // bounds in either order
    EXPECT_EQ(RandomRange(INT_MIN, INT_MAX), INT_MAX - 1);
    SetRandomSource([](uint32_t) { return 123456u; }); // out of range answers are folded in
    EXPECT_LT(Random(10), 10u);
    SetRandomSource(nullptr);

    EXPECT_EQ(Random(0), 0u);
    EXPECT_EQ(RandomRange(3, 3), 3);
    Randomize();
    for (int i = 0; i < 1000; ++i) {
        EXPECT_LT(Random(7), 7u);
        const int r = RandomRange(-3, 3);
        EXPECT_GE(r, -3);
        EXPECT_LT(r, 3);
    }
    const int full = RandomRange(INT_MIN, INT_MAX);
    EXPECT_LT(full, INT_MAX);
}

// Runs `draw` on several threads released together.
template <class F>
void OnSeveralThreads(int perThread, F draw)
{
    constexpr int kThreads = 4;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < perThread; ++i)
                draw();
        });
    }
    for (auto& t : threads)
        t.join();
}

TEST(RandomTest, SeveralThreadsNeverMeetInsideTheSource)
{
    RestoreSource restore;
    // The source yields while inside, so that without serialisation a second caller does get in.
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    SetRandomSource([&](uint32_t range) {
        if (inside.fetch_add(1) != 0)
            ++overlaps;
        std::this_thread::yield();
        inside.fetch_sub(1);
        return range - 1;
    });
    std::atomic<int> wrong{0};
    OnSeveralThreads(2000, [&] {
        if (Random(100) != 99)
            ++wrong;
    });
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(wrong.load(), 0);

    // The default engine under the same load (its state is what the sanitizer build watches).
    SetRandomSource(nullptr);
    std::atomic<int> outOfRange{0};
    OnSeveralThreads(5000, [&] {
        if (Random(100) >= 100)
            ++outOfRange;
    });
    EXPECT_EQ(outOfRange.load(), 0);
}

} // namespace

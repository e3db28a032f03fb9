// The default engine and a replacement are reached only under the same lock: neither the
// engine's state nor a test's source is ever entered by two threads at once.
#include "platform/rtl/Random.h"

#include <QtGlobal>
#include <mutex>
#include <random>
#include <utility>

namespace {

std::mutex g_randomMutex;
RandomFunction g_random;

std::mt19937& Engine()
{
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

} // namespace

void SetRandomSource(RandomFunction source)
{
    std::lock_guard lock(g_randomMutex);
    g_random = std::move(source);
}

uint32_t Random(uint32_t range)
{
    if (range == 0)
        return 0;
    std::lock_guard lock(g_randomMutex);
    if (g_random)
        return g_random(range) % range;
    return std::uniform_int_distribution<uint32_t>(0, range - 1)(Engine());
}

int RandomRange(int from, int to)
{
    if (to < from)
        std::swap(from, to);
    if (to == from)
        return from;
    // In 64 bits: the span of the whole int range does not fit an int.
    const qint64 span = static_cast<qint64>(to) - from;
    return static_cast<int>(from + static_cast<qint64>(Random(static_cast<uint32_t>(span))));
}

void Randomize()
{
    std::lock_guard lock(g_randomMutex);
    Engine().seed(std::random_device{}());
}

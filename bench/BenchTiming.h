// Timing helpers the benchmarks share: medians of repeated runs on a steady clock, process CPU time
// and the process's memory as Linux reports it.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Median wall time of `runs` calls of f, in milliseconds.
template <class F>
double MedianMs(int runs, F&& f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto a = Clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
    }
    return Median(std::move(t));
}

// A field of /proc/self/status ("VmRSS:", "VmHWM:"), in MiB.
inline double StatusMiB(const char* key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0)
            return std::strtod(line.c_str() + std::strlen(key), nullptr) / 1024.0;
    return 0;
}

// The heap in use, in MiB: unlike the resident size it falls when memory is freed, so a step's
// growth shows even after a larger one. 0 where the allocator does not say (sanitizers).
inline double HeapMiB()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Lets VmHWM measure from now on ("5" to clear_refs resets the peak).
inline void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// What one run of a step costs: wall and process CPU time, and the peak resident memory it
// adds to what the process held before it.
struct Figures
{
    double ms = 0;
    double cpuMs = 0; // the machine is shared: CPU time is the steadier figure
    double peakMiB = 0;
};

template <class F>
Figures Measure(F&& f)
{
    ResetPeak();
    const double before = StatusMiB("VmRSS:");
    const auto a = Clock::now();
    const double c = CpuMs();
    f();
    Figures out;
    out.ms = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
    out.cpuMs = CpuMs() - c;
    out.peakMiB = StatusMiB("VmHWM:") - before;
    return out;
}

} // namespace bench

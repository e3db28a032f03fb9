// The machine's MAC address and the cache that keeps it once found.
#pragma once
#include <QString>

#include <functional>
#include <mutex>

// The machine's MAC address: PickMacAddress over the current interfaces.
QString FirstMacAddress();

// A remembered MAC address. A found address is kept; an empty result is not, so the next
// Get looks again. Safe from several threads.
class TMacAddressCache
{
public:
    using Lookup = std::function<QString()>;

    QString Get(const Lookup& lookup = FirstMacAddress);
    void Clear();

private:
    std::mutex mutex_;
    QString value_;
};

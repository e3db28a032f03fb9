// MAC address lookup and its thread-safe cache (an empty result is not kept).
#include "platform/os/MacAddress.h"

#include "platform/os/NetworkInterfaces.h"

QString FirstMacAddress()
{
    return PickMacAddress(ListNetworkInterfaces());
}

QString TMacAddressCache::Get(const Lookup& lookup)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (value_.isEmpty())
        value_ = lookup();
    return value_;
}

void TMacAddressCache::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    value_.clear();
}

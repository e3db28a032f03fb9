// Queue of messages without a route.
#include "messaging/PendingQueue.h"

void TPendingQueue::Add(const TProtMsg& msg, TDateTime now)
{
    std::lock_guard lock(mutex_);
    entries_.push_back(RMsgSemRota{msg, now});
}

void TPendingQueue::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

int TPendingQueue::Count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

std::vector<TProtMsg> TPendingQueue::TakeRouted(TDateTime now, double timeoutSecs,
                                                const std::function<bool(const QString&)>& routed,
                                                const std::function<void(const std::exception&)>& failed)
{
    std::vector<TProtMsg> ready;
    std::lock_guard lock(mutex_);
    // Going backwards, an erase at i shifts just the entries already visited, so the indices still
    // to come stay right.
    for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i) {
        const RMsgSemRota& e = entries_[static_cast<size_t>(i)];
        // Dates count in days, hence the division: 43200 seconds are 0.5. An expired entry skips
        // the route check and falls through to the erase.
        if (now - e.Data <= timeoutSecs / SecsPerDay) {
            try {
                // Both callbacks run with mutex_ held, so neither may call back into this queue:
                // the mutex is not recursive.
                if (!routed(e.Mensagem.IDDestino))
                    continue;
            } catch (const std::exception& ex) {
                failed(ex);
                continue;
            }
            // Copied before the erase, since `e` refers into entries_.
            ready.push_back(e.Mensagem);
        }
        entries_.erase(entries_.begin() + i);
    }
    return ready;
}

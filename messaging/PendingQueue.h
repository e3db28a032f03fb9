// The queue of messages that wait for their destination's route. Filled by send tasks and
// retried on pool tasks after router traffic; its own lock serialises every operation.
#pragma once
#include "messaging/UProtMsg.h"

#include <functional>
#include <mutex>
#include <vector>

struct RMsgSemRota
{
    TProtMsg Mensagem;
    TDateTime Data = 0;
};

class TPendingQueue
{
public:
    void Add(const TProtMsg& msg, TDateTime now);
    void Clear();
    int Count() const;
    // Walks the queue from the newest entry: entries older than timeoutSecs are dropped,
    // entries for which routed(destination) holds are removed and returned (newest first),
    // the rest stay. An exception from routed() is reported to failed() and the entry stays.
    std::vector<TProtMsg> TakeRouted(TDateTime now, double timeoutSecs,
                                     const std::function<bool(const QString& destination)>& routed,
                                     const std::function<void(const std::exception&)>& failed);

private:
    mutable std::mutex mutex_;
    std::vector<RMsgSemRota> entries_;
};

// Outgoing-transfer table; waits poll the clock every 100 ms besides being woken.
#include "messaging/TransferTable.h"

#include <chrono>

quint64 TTransferTable::Open(const QString& id, TDateTime now)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    // An existing entry keeps its count and its cancel mark. The returned count serves as
    // acksBefore in WaitAcknowledgement.
    if (it == entries_.end())
        it = entries_.emplace(id, RArquivoEmTransf{now, 0, false, 0}).first;
    return it->second.Confirmacoes;
}

TTransferTable::TWait TTransferTable::WaitAcknowledgement(const QString& id, quint64 acksBefore, double timeoutSecs,
                                                          const std::atomic<bool>& stopping)
{
    std::unique_lock lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end())
        return TWait::Gone;
    it->second.UltimoEnvio = Now();
    // The steady clock keeps the timeout unaffected when the system time is changed.
    const auto started = std::chrono::steady_clock::now();
    const auto timeout = std::chrono::duration<double>(timeoutSecs);
    for (;;) {
        // wait_for releases the lock, and Remove may erase the entry meanwhile, so the old
        // iterator cannot be reused and the entry is looked up on each pass.
        it = entries_.find(id);
        if (it == entries_.end())
            return TWait::Gone;
        // Tested before the count, so a cancelled transfer ends as Cancelled even if its
        // acknowledgement has also arrived.
        if (it->second.Cancelar || stopping)
            return TWait::Cancelled;
        // Comparing counts catches an acknowledgement that came before the wait began: with
        // acksBefore 3 and a count already at 4, it returns at once.
        if (it->second.Confirmacoes > acksBefore)
            return TWait::Acknowledged;
        if (std::chrono::steady_clock::now() - started > timeout)
            return TWait::TimedOut;
        // Setting `stopping` does not by itself signal changed_, so the 100 ms limit is what gets
        // it noticed.
        changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

bool TTransferTable::Acknowledge(const QString& id, TDateTime now)
{
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end())
            return false;
        it->second.UltimaConfimacao = now;
        ++it->second.Confirmacoes;
    }
    // All transfers share one condition, so every waiter is woken and rechecks its own entry. The
    // lock is already released, so they need not block on this thread.
    changed_.notify_all();
    return true;
}

bool TTransferTable::Cancel(const QString& id)
{
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end())
            return false;
        it->second.Cancelar = true;
    }
    changed_.notify_all();
    return true;
}

void TTransferTable::CancelAll()
{
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, t] : entries_)
            t.Cancelar = true;
    }
    changed_.notify_all();
}

void TTransferTable::Remove(const QString& id)
{
    {
        std::lock_guard lock(mutex_);
        entries_.erase(id);
    }
    // A sender still waiting on this ID wakes, finds no entry and returns Gone.
    changed_.notify_all();
}

int TTransferTable::Count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

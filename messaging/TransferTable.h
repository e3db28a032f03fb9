// The outgoing file transfers, by message ID: one entry per file being sent, from its first
// chunk until it ends. The sending task waits here for each acknowledgement, which the receive
// handler enters on the main thread; the table's own lock and condition serialise both sides.
#pragma once
#include "platform/rtl/DateTime.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

struct RArquivoEmTransf
{
    TDateTime UltimoEnvio = 0;
    TDateTime UltimaConfimacao = 0;
    bool Cancelar = false;
    quint64 Confirmacoes = 0; // acknowledgements counted, so none is missed within one clock tick
};

class TTransferTable
{
public:
    enum class TWait { Acknowledged, Cancelled, Gone, TimedOut };

    // Enters the transfer when missing; returns the acknowledgements it has had so far.
    quint64 Open(const QString& id, TDateTime now);
    // After a chunk went out: waits until an acknowledgement beyond acksBefore arrives, the
    // transfer is cancelled (or `stopping` is set), its entry goes, or timeoutSecs pass.
    TWait WaitAcknowledgement(const QString& id, quint64 acksBefore, double timeoutSecs,
                              const std::atomic<bool>& stopping);
    // An acknowledgement of the transfer; false when there is no such transfer.
    bool Acknowledge(const QString& id, TDateTime now);
    bool Cancel(const QString& id);
    void CancelAll(); // wakes every waiting sender
    void Remove(const QString& id);
    int Count() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<QString, RArquivoEmTransf> entries_;
};

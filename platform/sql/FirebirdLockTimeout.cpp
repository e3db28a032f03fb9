// The stand-in for the Firebird client's isc_start_transaction that adds lock timeouts.
#include "platform/sql/FirebirdLockTimeout.h"

#include <ibase.h>

#include <cstdarg>
#include <dlfcn.h>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {
// The client library's transaction block (TEB) as isc_start_multiple takes it.
struct TTransactionBlock
{
    // blocks.data() goes to the client library as a plain array of these, so the order and types
    // of the fields are fixed.
    isc_db_handle* Database;
    int TpbLength;
    const char* Tpb;
};

using TStartMultiple = ISC_STATUS (*)(ISC_STATUS*, isc_tr_handle*, short, void*);

// Seconds per attachment handle. Each method holds the mutex for its whole body, and Find copies
// the value out, so no reference into the map outlives the lock.
class TTimeouts
{
public:
    void Set(unsigned attachment, int seconds)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        seconds_[attachment] = seconds;
    }
    void Forget(unsigned attachment)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        seconds_.erase(attachment);
    }
    bool Find(unsigned attachment, int& seconds)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = seconds_.find(attachment);
        if (it == seconds_.end())
            return false;
        seconds = it->second;
        return true;
    }

private:
    std::mutex mutex_;
    std::unordered_map<unsigned, int> seconds_;
};

TTimeouts& Timeouts()
{
    static TTimeouts timeouts;
    return timeouts;
}

// Resolved once for the process; a failed lookup is kept too, so later calls then get null again.
TStartMultiple RealStartMultiple()
{
    static const TStartMultiple start = []() -> TStartMultiple {
        // A copy already in the process is asked for first. The handle is not closed here, which
        // keeps the returned function pointer valid.
        void* lib = ::dlopen("libfbclient.so.2", RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            lib = ::dlopen("libfbclient.so.2", RTLD_NOW);
        return lib ? reinterpret_cast<TStartMultiple>(::dlsym(lib, "isc_start_multiple")) : nullptr;
    }();
    return start;
}

// The engine's default (concurrency, write) with the wait bounded as asked.
std::vector<char> TpbFor(int seconds)
{
    std::vector<char> tpb{isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency};
    if (seconds == 0) {
        tpb.push_back(isc_tpb_nowait);
        return tpb;
    }
    tpb.push_back(isc_tpb_wait);
    tpb.push_back(isc_tpb_lock_timeout);
    // The value is preceded by its length and goes least significant byte first, whatever the
    // host's order: 300 seconds (0x12C) gives 4, then 2C 01 00 00.
    tpb.push_back(4);
    for (int i = 0; i < 4; ++i)
        tpb.push_back(static_cast<char>((static_cast<unsigned>(seconds) >> (8 * i)) & 0xff));
    return tpb;
}
} // namespace

// Counts from the attachment's next transaction; a negative number is stored too, but
// isc_start_transaction then leaves the block alone.
void SetFirebirdLockTimeout(unsigned attachment, int seconds)
{
    Timeouts().Set(attachment, seconds);
}

// Without this, a later attachment given the same handle number would inherit the old limit.
void ForgetFirebirdAttachment(unsigned attachment)
{
    Timeouts().Forget(attachment);
}

// Exported under the client library's own name so that the driver's calls can bind here. The
// variadic arguments become an array for isc_start_multiple, a different entry point, so the call
// does not come back here.
extern "C" __attribute__((visibility("default"))) ISC_STATUS isc_start_transaction(ISC_STATUS* status,
                                                                                   isc_tr_handle* transaction,
                                                                                   short count, ...)
{
    const TStartMultiple start = RealStartMultiple();
    if (!start) {
        status[0] = isc_arg_gds;
        status[1] = isc_unavailable;
        status[2] = isc_arg_end;
        return status[1];
    }
    std::vector<TTransactionBlock> blocks(count > 0 ? static_cast<size_t>(count) : 0);
    // Owns the bytes that Tpb points to, so it has to live until start returns.
    std::vector<std::vector<char>> tpbs(blocks.size());
    va_list args;
    // The signature is the client library's, so the last named parameter stays a short; on
    // the x86-64 and AArch64 calling conventions va_start finds the variadic arguments after
    // it all the same.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
    va_start(args, count);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Three arguments per database, read in separate statements because the order of the
        // va_arg calls decides which is which.
        blocks[i].Database = va_arg(args, isc_db_handle*);
        blocks[i].TpbLength = va_arg(args, int);
        blocks[i].Tpb = va_arg(args, const char*);
        int seconds = -1;
        // a caller's own parameters stay as they are
        if (blocks[i].TpbLength == 0 && blocks[i].Database
            && Timeouts().Find(static_cast<unsigned>(*blocks[i].Database), seconds) && seconds >= 0) {
            tpbs[i] = TpbFor(seconds);
            blocks[i].Tpb = tpbs[i].data();
            blocks[i].TpbLength = static_cast<int>(tpbs[i].size());
        }
    }
    va_end(args);
    return start(status, transaction, count, blocks.data());
}

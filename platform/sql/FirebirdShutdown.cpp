#include "platform/sql/FirebirdShutdown.h"

#include <ibase.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace {
// Signal dispositions are the process's: so is this.
std::atomic<bool> programEndsItself{false};

// A function of the client library, when the process has loaded it.
template <class F>
F ClientFunction(const char* name)
{
    void* lib = ::dlopen("libfbclient.so.2", RTLD_NOW | RTLD_NOLOAD);
    return lib ? reinterpret_cast<F>(::dlsym(lib, name)) : nullptr;
}

void ShutDownFirebird()
{
    if (auto shutdown = ClientFunction<int (*)(unsigned int, const int)>("fb_shutdown"))
        shutdown(10000, fb_shutrsn_app_stopped);
}

// Asked before any shutdown; non-zero refuses it.
int ConfirmShutdown(const int reason, const int, void*)
{
    return reason == fb_shutrsn_signal && programEndsItself.load() ? 1 : 0;
}

void WatchShutdowns()
{
    using TCallback = ISC_STATUS (*)(ISC_STATUS*, FB_SHUTDOWN_CALLBACK, const int, void*);
    if (auto callback = ClientFunction<TCallback>("fb_shutdown_callback")) {
        ISC_STATUS_ARRAY status = {};
        callback(status, ConfirmShutdown, fb_shut_confirmation, nullptr);
    }
}
} // namespace

void ShutDownFirebirdAtExit()
{
    // Registered after the client library loaded, so it runs before that library's own
    // finalisation.
    static std::once_flag once;
    std::call_once(once, [] {
        WatchShutdowns();
        std::atexit(ShutDownFirebird);
    });
}

void LeaveSignalsToTheProgram()
{
    programEndsItself.store(true);
}

#include "platform/sql/FirebirdShutdown.h"

#include <ibase.h>

#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace {
void ShutDownFirebird()
{
    void* lib = ::dlopen("libfbclient.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        return;
    using TShutdown = int (*)(unsigned int, const int);
    if (auto shutdown = reinterpret_cast<TShutdown>(::dlsym(lib, "fb_shutdown")))
        shutdown(10000, fb_shutrsn_app_stopped);
    ::dlclose(lib);
}
} // namespace

void ShutDownFirebirdAtExit()
{
    // Registered after the client library loaded, so it runs before that library's own
    // finalisation.
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(ShutDownFirebird); });
}

// Defaults of the sanitizer runtime for the test programs (the environment still overrides).

// The Firebird client unloads its engine plugins while the process goes on; LeakSanitizer
// still reads their stale dynamic thread-local slots and its scan crashes now and then.
// Without tracking dynamic thread-local storage what only the client library keeps there
// (its authentication's big numbers) looks leaked: those allocations are the library's own.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfbclient.so\n"
           "leak:libtommath.so\n";
}

// Linked into the programs that load the web engine: the application, the web screen suites and
// the tour.
#if defined(__SANITIZE_ADDRESS__)
// The engine frees some of its own allocations with a delete that AddressSanitizer takes for the
// wrong kind (every frame inside libQt6WebEngineCore, none of it ours). The check cannot be turned
// off for one library, so these programs go without it.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

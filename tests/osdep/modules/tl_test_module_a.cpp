// A tiny loadable module for the shared-library tests. Its counter lives in
// the module, so a fresh load starts again from 0.
#if defined(_WIN32)
#define TL_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define TL_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
int g_calls = 0;
}

TL_MODULE_EXPORT int tl_module_name() { return 'A'; }
TL_MODULE_EXPORT int tl_module_count() { return ++g_calls; }

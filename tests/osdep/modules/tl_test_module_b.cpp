// The second tiny module: the same entry point as module A with another answer.
#if defined(_WIN32)
#define TL_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define TL_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

TL_MODULE_EXPORT int tl_module_name() { return 'B'; }

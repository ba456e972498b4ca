// A library for the module tests, built as "OrvyTest.dll".
namespace {
int g_loads = 0;
}

extern "C" __attribute__((visibility("default"))) int OrvyTestAdd(int a, int b) { return a + b; }

// Counts calls across loads: loading the library twice must give the same instance.
extern "C" __attribute__((visibility("default"))) int OrvyTestCount() { return ++g_loads; }

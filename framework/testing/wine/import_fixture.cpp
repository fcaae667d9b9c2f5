// Two small DLLs for the Wine suite's own tests. The first is a DLL of ours; the second
// imports it (so the import check must refuse the second) and does what the real-time probe
// must see from inside a DLL loaded at run time: heap calls through its static C++ runtime,
// a kernel lock, and plain arithmetic that it must not count.
#if defined(BRIMHOLT_IMPORT_FIXTURE_DEPENDENCY)
extern "C" __declspec(dllexport) int brimholt_import_fixture_value() { return 7; }
#else
#include <windows.h>

#include <cstddef>

extern "C" __declspec(dllimport) int brimholt_import_fixture_value();
extern "C" __declspec(dllexport) int brimholt_import_fixture_entry() { return brimholt_import_fixture_value() + 1; }

// operator new and delete of the DLL's own (static) C++ runtime; the block escapes, so the
// compiler cannot leave the allocation out.
int* volatile g_block = nullptr;
extern "C" __declspec(dllexport) int brimholt_fixture_allocate(int n) {
  g_block = new int[static_cast<std::size_t>(n > 0 ? n : 1)];
  g_block[0] = n;
  const int out = g_block[0];
  delete[] g_block;
  g_block = nullptr;
  return out;
}

extern "C" __declspec(dllexport) int brimholt_fixture_lock(int n) {
  static CRITICAL_SECTION section = [] {
    CRITICAL_SECTION s;
    InitializeCriticalSection(&s);
    return s;
  }();
  EnterCriticalSection(&section);
  const int out = n + 1;
  LeaveCriticalSection(&section);
  return out;
}

extern "C" __declspec(dllexport) int brimholt_fixture_compute(int n) {
  volatile int x = n;
  for (int i = 0; i < 100; ++i) x = x * 3 + 1;
  return x;
}
#endif

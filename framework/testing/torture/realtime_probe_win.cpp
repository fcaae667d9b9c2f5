// The probe on Windows. Plug-in DLLs link their C++ runtime statically, so their heap and lock
// calls cannot be replaced by definitions in the test program as on Linux; what every module
// does import from the system is its C runtime's heap (msvcrt.dll: malloc and friends, which
// operator new calls) and the kernel's lock and wait calls. Before each arming, every module
// of the process outside the Windows folder that was loaded since (the test program, plug-ins
// opened with LoadLibrary) gets those entries of its import table pointed at counting
// wrappers that forward to the system's functions.
//
// What cannot be seen beside the Linux limits: mutexes whose uncontended path never enters
// the kernel (the static pthread library's std::mutex takes an interlocked fast path), and
// heap calls of the system's own DLLs. Compiled into test programs only. [any thread]
#include "framework/testing/torture/realtime_probe.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/platform/windows_text.h"

namespace {

using brimholt::testing::RtCall;

constexpr int kStackDepth = 40;

// Id of the single thread whose calls are counted. Zero means disarmed, which works because
// Windows gives no running program thread the id 0. There is one slot, so arming from a second
// thread takes the place of the first.
std::atomic<DWORD> g_armed_thread{0};
// One total per kind of call. Totals keep growing over any number of arm and disarm pairs until
// brimholt_probe_reset clears them.
std::atomic<unsigned long long> g_counts[static_cast<int>(RtCall::Count)];
// Index 0 belongs to heap calls and index 1 to blocking locks and waits. The first call of a group
// flips its flag from 0 to 1, so one stack per group is kept between resets.
std::atomic<int> g_stack_taken[2];
// Plain pointers without a lock: only the thread that won the group's flag writes here, and the
// depth is stored after the frames, so a reader that sees a depth finds the frames filled.
void* g_first_stack[2][kStackDepth];
std::atomic<int> g_first_depth[2];

// Depends on the order of the enumerators: blocking kinds must stand from MutexLock up to, but not
// including, MutexTryLock. A kind placed outside that range would have its stack filed with the
// heap calls.
bool is_lock(RtCall call) { return call >= RtCall::MutexLock && call < RtCall::MutexTryLock; }

// Runs inside the wrappers on whatever thread calls them, so it must neither allocate nor lock.
// Relaxed order is enough for the thread test: a thread looks only for its own id, and that id is
// stored only when this same thread arms.
void note(RtCall call) {
  if (g_armed_thread.load(std::memory_order_relaxed) != GetCurrentThreadId()) return;
  g_counts[static_cast<int>(call)].fetch_add(1, std::memory_order_relaxed);
  // A try is counted but leaves no stack. Without this return is_lock would be false for it, and
  // it would take the heap group's only stack.
  if (call == RtCall::MutexTryLock) return;
  const int group = is_lock(call) ? 1 : 0;
  int expected = 0;
  // The strong form matters: a weak exchange may fail for no reason, and the first call would then
  // go unrecorded. Later calls fail here and are only counted.
  if (g_stack_taken[group].compare_exchange_strong(expected, 1)) {
    // Skips this frame and the wrapper's.
    const USHORT n = RtlCaptureStackBackTrace(2, kStackDepth, g_first_stack[group], nullptr);
    g_first_depth[group].store(n);
  }
}

// ---- the system's functions and the counting wrappers

template <class Fn>
Fn system_function(const wchar_t* dll, const char* name) {
  // Uses the copy already in the process and loads the DLL only when it is absent. That reference
  // is not given back, so the addresses stay valid for the rest of the run.
  HMODULE module = GetModuleHandleW(dll);
  if (!module) module = LoadLibraryW(dll);
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Addresses come from the DLLs' export tables, which patching does not touch. The test program's
// own imports are patched too, so a wrapper that called HeapAlloc by name would land in itself
// again; going through this table avoids the endless recursion.
struct Real {
  // Inside the initialiser decltype(malloc) names the member being declared, not the C function,
  // so each address is cast to the type written on its left. The calling convention there must
  // match the system's function.
  void*(__cdecl* malloc)(size_t) = system_function<decltype(malloc)>(L"msvcrt.dll", "malloc");
  void*(__cdecl* calloc)(size_t, size_t) = system_function<decltype(calloc)>(L"msvcrt.dll", "calloc");
  void*(__cdecl* realloc)(void*, size_t) = system_function<decltype(realloc)>(L"msvcrt.dll", "realloc");
  void(__cdecl* free)(void*) = system_function<decltype(free)>(L"msvcrt.dll", "free");
  void*(__cdecl* aligned_malloc)(size_t, size_t) = system_function<decltype(aligned_malloc)>(L"msvcrt.dll",
                                                                                             "_aligned_malloc");
  void*(__cdecl* aligned_realloc)(void*, size_t,
                                  size_t) = system_function<decltype(aligned_realloc)>(L"msvcrt.dll",
                                                                                       "_aligned_realloc");
  void(__cdecl* aligned_free)(void*) = system_function<decltype(aligned_free)>(L"msvcrt.dll", "_aligned_free");
  LPVOID(WINAPI* heap_alloc)
  (HANDLE, DWORD, SIZE_T) = system_function<decltype(heap_alloc)>(L"kernel32.dll", "HeapAlloc");
  LPVOID(WINAPI* heap_realloc)
  (HANDLE, DWORD, LPVOID, SIZE_T) = system_function<decltype(heap_realloc)>(L"kernel32.dll", "HeapReAlloc");
  BOOL(WINAPI* heap_free)(HANDLE, DWORD, LPVOID) = system_function<decltype(heap_free)>(L"kernel32.dll", "HeapFree");
  void(WINAPI* enter_critical_section)(LPCRITICAL_SECTION) =
      system_function<decltype(enter_critical_section)>(L"kernel32.dll", "EnterCriticalSection");
  BOOL(WINAPI* try_enter_critical_section)
  (LPCRITICAL_SECTION) = system_function<decltype(try_enter_critical_section)>(L"kernel32.dll",
                                                                               "TryEnterCriticalSection");
  void(WINAPI* acquire_srw_exclusive)(PSRWLOCK) =
      system_function<decltype(acquire_srw_exclusive)>(L"kernel32.dll", "AcquireSRWLockExclusive");
  void(WINAPI* acquire_srw_shared)(PSRWLOCK) = system_function<decltype(acquire_srw_shared)>(L"kernel32.dll",
                                                                                             "AcquireSRWLockShared");
  BOOL(WINAPI* sleep_cv_cs)
  (PCONDITION_VARIABLE, PCRITICAL_SECTION, DWORD) = system_function<decltype(sleep_cv_cs)>(L"kernel32.dll",
                                                                                           "SleepConditionVariableCS");
  BOOL(WINAPI* sleep_cv_srw)
  (PCONDITION_VARIABLE, PSRWLOCK, DWORD, ULONG) = system_function<decltype(sleep_cv_srw)>(L"kernel32.dll",
                                                                                          "SleepConditionVariableSRW");
  DWORD(WINAPI* wait_single)
  (HANDLE, DWORD) = system_function<decltype(wait_single)>(L"kernel32.dll", "WaitForSingleObject");
  DWORD(WINAPI* wait_single_ex)
  (HANDLE, DWORD, BOOL) = system_function<decltype(wait_single_ex)>(L"kernel32.dll", "WaitForSingleObjectEx");
  DWORD(WINAPI* wait_multiple)
  (DWORD, const HANDLE*, BOOL, DWORD) = system_function<decltype(wait_multiple)>(L"kernel32.dll",
                                                                                 "WaitForMultipleObjects");
  DWORD(WINAPI* wait_multiple_ex)
  (DWORD, const HANDLE*, BOOL, DWORD, BOOL) = system_function<decltype(wait_multiple_ex)>(L"kernel32.dll",
                                                                                          "WaitForMultipleObjectsEx");
};

// Built once, on the first call, which patch_new_modules makes before it redirects anything. If a
// wrapper were first, the lookups would run in the middle of a counted call.
const Real& real() {
  static const Real r;
  return r;
}

// As in the other wrappers, the call is noted before it is forwarded, so failed allocations count
// as well. Arguments and result pass through unchanged.
void* __cdecl counted_malloc(size_t n) {
  note(RtCall::Malloc);
  return real().malloc(n);
}
void* __cdecl counted_calloc(size_t n, size_t size) {
  note(RtCall::Calloc);
  return real().calloc(n, size);
}
// One call counts once, as Realloc, whatever p is: realloc(nullptr, 64) is not counted as a
// Malloc.
void* __cdecl counted_realloc(void* p, size_t n) {
  note(RtCall::Realloc);
  return real().realloc(p, n);
}
// Freeing null does no heap work, so it is forwarded but not counted.
void __cdecl counted_free(void* p) {
  if (p) note(RtCall::Free);
  real().free(p);
}
// The size comes first and the alignment second, the reverse of std::aligned_alloc.
void* __cdecl counted_aligned_malloc(size_t n, size_t alignment) {
  note(RtCall::AlignedAlloc);
  return real().aligned_malloc(n, alignment);
}
// Filed under AlignedAlloc, not Realloc, so that total mixes new and resized aligned blocks.
void* __cdecl counted_aligned_realloc(void* p, size_t n, size_t alignment) {
  note(RtCall::AlignedAlloc);
  return real().aligned_realloc(p, n, alignment);
}
// Needs its own forward: a block from _aligned_malloc must not be handed to plain free.
void __cdecl counted_aligned_free(void* p) {
  if (p) note(RtCall::Free);
  real().aligned_free(p);
}
// Shares the Malloc total with counted_malloc. One malloc is still not counted twice, because
// msvcrt.dll lies in the Windows folder and its own imports stay unpatched.
LPVOID WINAPI counted_heap_alloc(HANDLE heap, DWORD flags, SIZE_T n) {
  note(RtCall::Malloc);
  return real().heap_alloc(heap, flags, n);
}
LPVOID WINAPI counted_heap_realloc(HANDLE heap, DWORD flags, LPVOID p, SIZE_T n) {
  note(RtCall::Realloc);
  return real().heap_realloc(heap, flags, p, n);
}
BOOL WINAPI counted_heap_free(HANDLE heap, DWORD flags, LPVOID p) {
  if (p) note(RtCall::Free);
  return real().heap_free(heap, flags, p);
}
// Counted even when the section is free, since the same call would block if another thread held
// it.
void WINAPI counted_enter_critical_section(LPCRITICAL_SECTION cs) {
  note(RtCall::MutexLock);
  real().enter_critical_section(cs);
}
BOOL WINAPI counted_try_enter_critical_section(LPCRITICAL_SECTION cs) {
  note(RtCall::MutexTryLock);
  return real().try_enter_critical_section(cs);
}
// Exclusive and shared acquisition both go to RwLock, so the totals do not tell them apart.
void WINAPI counted_acquire_srw_exclusive(PSRWLOCK lock) {
  note(RtCall::RwLock);
  real().acquire_srw_exclusive(lock);
}
void WINAPI counted_acquire_srw_shared(PSRWLOCK lock) {
  note(RtCall::RwLock);
  real().acquire_srw_shared(lock);
}
// Counted as CondWait for every timeout, zero included, unlike the handle waits below: the call
// also gives up the critical section and takes it again.
BOOL WINAPI counted_sleep_cv_cs(PCONDITION_VARIABLE cv, PCRITICAL_SECTION cs, DWORD ms) {
  note(RtCall::CondWait);
  return real().sleep_cv_cs(cv, cs, ms);
}
BOOL WINAPI counted_sleep_cv_srw(PCONDITION_VARIABLE cv, PSRWLOCK lock, DWORD ms, ULONG flags) {
  note(RtCall::CondWait);
  return real().sleep_cv_srw(cv, lock, ms, flags);
}
// A wait that cannot block (timeout 0) polls: counted as a try.
DWORD WINAPI counted_wait_single(HANDLE h, DWORD ms) {
  // INFINITE is a nonzero value, so it counts as SemWait, as does a wait of 1 ms. This holds for
  // any kind of handle (event, mutex, thread) and also when the object is already signalled.
  note(ms == 0 ? RtCall::MutexTryLock : RtCall::SemWait);
  return real().wait_single(h, ms);
}
DWORD WINAPI counted_wait_single_ex(HANDLE h, DWORD ms, BOOL alertable) {
  note(ms == 0 ? RtCall::MutexTryLock : RtCall::SemWait);
  return real().wait_single_ex(h, ms, alertable);
}
DWORD WINAPI counted_wait_multiple(DWORD n, const HANDLE* h, BOOL all, DWORD ms) {
  note(ms == 0 ? RtCall::MutexTryLock : RtCall::SemWait);
  return real().wait_multiple(n, h, all, ms);
}
DWORD WINAPI counted_wait_multiple_ex(DWORD n, const HANDLE* h, BOOL all, DWORD ms, BOOL alertable) {
  note(ms == 0 ? RtCall::MutexTryLock : RtCall::SemWait);
  return real().wait_multiple_ex(n, h, all, ms, alertable);
}

// Pairs an imported name, compared exactly and with case, with the address that replaces it.
struct Hook {
  const char* name;
  void* wrapper;
};

// A patched slot is called with no type check, so a new entry needs a wrapper with exactly the
// system function's parameters, result and calling convention. Unlock and wake calls are not
// listed and therefore not counted.
const Hook kHooks[] = {
    {"malloc", reinterpret_cast<void*>(&counted_malloc)},
    {"calloc", reinterpret_cast<void*>(&counted_calloc)},
    {"realloc", reinterpret_cast<void*>(&counted_realloc)},
    {"free", reinterpret_cast<void*>(&counted_free)},
    {"_aligned_malloc", reinterpret_cast<void*>(&counted_aligned_malloc)},
    {"_aligned_realloc", reinterpret_cast<void*>(&counted_aligned_realloc)},
    {"_aligned_free", reinterpret_cast<void*>(&counted_aligned_free)},
    {"HeapAlloc", reinterpret_cast<void*>(&counted_heap_alloc)},
    {"HeapReAlloc", reinterpret_cast<void*>(&counted_heap_realloc)},
    {"HeapFree", reinterpret_cast<void*>(&counted_heap_free)},
    {"EnterCriticalSection", reinterpret_cast<void*>(&counted_enter_critical_section)},
    {"TryEnterCriticalSection", reinterpret_cast<void*>(&counted_try_enter_critical_section)},
    {"AcquireSRWLockExclusive", reinterpret_cast<void*>(&counted_acquire_srw_exclusive)},
    {"AcquireSRWLockShared", reinterpret_cast<void*>(&counted_acquire_srw_shared)},
    {"SleepConditionVariableCS", reinterpret_cast<void*>(&counted_sleep_cv_cs)},
    {"SleepConditionVariableSRW", reinterpret_cast<void*>(&counted_sleep_cv_srw)},
    {"WaitForSingleObject", reinterpret_cast<void*>(&counted_wait_single)},
    {"WaitForSingleObjectEx", reinterpret_cast<void*>(&counted_wait_single_ex)},
    {"WaitForMultipleObjects", reinterpret_cast<void*>(&counted_wait_multiple)},
    {"WaitForMultipleObjectsEx", reinterpret_cast<void*>(&counted_wait_multiple_ex)},
};

// Imports may name an API set instead of the DLL behind it, hence the prefix test over its 11
// characters. Case is ignored: "KERNEL32.dll" and "api-ms-win-core-heap-l1-1-0.dll" pass,
// "user32.dll" does not.
bool from_system_dll(const char* dll) {
  return _stricmp(dll, "msvcrt.dll") == 0 || _stricmp(dll, "kernel32.dll") == 0 ||
         _strnicmp(dll, "api-ms-win-", 11) == 0;
}

// Points the module's imports of the counted functions at the wrappers.
void patch_imports(HMODULE module) {
  // A module handle is the address the module is loaded at. The offsets in its headers are
  // relative to it, so each is added to base before use.
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return;
  // The descriptor array has no stored length here; an entry with a zero Name ends it.
  for (auto* imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name != 0; ++imp) {
    // The loader has overwritten the FirstThunk table with addresses, so names can only be read
    // from OriginalFirstThunk. A descriptor without that table is left alone.
    if (!from_system_dll(reinterpret_cast<const char*>(base + imp->Name)) || imp->OriginalFirstThunk == 0) continue;
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
    // The two tables run in parallel: the name at one index belongs to the address at the same
    // index, so both pointers must advance together, also when an entry is skipped.
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal has no name; its value taken as an offset would point at unrelated
      // memory.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      const char* name = reinterpret_cast<const char*>(by_name->Name);
      for (const Hook& hook : kHooks) {
        if (std::strcmp(name, hook.name) != 0) continue;
        DWORD old = 0;
        // Import tables are often read-only once loaded, so the slot is made writable for this one
        // store and then given its former protection. If that is refused, the slot keeps the
        // system's address and its calls go uncounted. The second call also needs a place for the
        // old protection, as a null pointer there makes it fail.
        if (VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) {
          slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook.wrapper);
          VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
        }
        break;
      }
    }
  }
}

std::wstring lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(towlower(c));
  return s;
}

// A result equal to the buffer size means the path was cut off, so the buffer doubles (260, 520,
// 1040) until the path fits. Returns an empty string when the lookup fails.
std::wstring module_file(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Patches every module loaded since the last call, except Windows' own.
void patch_new_modules() {
  // Threads may arm at the same moment; the lock keeps them from sharing the set or patching the
  // same tables together.
  static std::mutex mutex;
  static std::set<HMODULE> done;
  // The closing backslash makes the prefix test match whole folder names: without it "c:\windows"
  // would also match "c:\windowstools\a.dll".
  static const std::wstring windows_folder = [] {
    std::wstring folder(MAX_PATH, L'\0');
    folder.resize(GetWindowsDirectoryW(folder.data(), MAX_PATH));
    return lower(folder) + L"\\";
  }();
  (void)real();  // the system functions, before any import points elsewhere
  std::lock_guard lock(mutex);
  std::vector<HMODULE> modules(256);
  DWORD needed = 0;
  // needed is the byte count for all modules, even when the array is too small. With 8-byte
  // handles, 300 modules need 2400 bytes against the first 2048, so the array grows to 316; the 16
  // spare places allow for modules loaded between the two calls.
  for (;;) {
    if (!K32EnumProcessModules(GetCurrentProcess(), modules.data(),
                               static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed)) {
      return;
    }
    if (needed <= modules.size() * sizeof(HMODULE)) break;
    modules.resize(needed / sizeof(HMODULE) + 16);
  }
  modules.resize(needed / sizeof(HMODULE));
  for (HMODULE m : modules) {
    // Entered before the folder test, so Windows' own modules are remembered as well and later
    // armings skip their path lookup.
    if (!done.insert(m).second) continue;
    // rfind from position 0 asks whether the path starts with the folder. An empty path from a
    // failed lookup does not, so that module is patched.
    if (lower(module_file(m)).rfind(windows_folder, 0) == 0) continue;
    patch_imports(m);
  }
}

}  // namespace

extern "C" {

int brimholt_probe_available(void) { return 1; }

void brimholt_probe_arm(void) {
  // Must come before the thread id is stored: patching allocates and takes a mutex, which would
  // otherwise be counted. A plug-in loaded after this point is covered from the next arming on.
  patch_new_modules();
  g_armed_thread.store(GetCurrentThreadId());
}

// Leaves totals and stacks in place, so they can be read afterwards.
void brimholt_probe_disarm(void) { g_armed_thread.store(0); }

unsigned long long brimholt_probe_count(int call) {
  return call >= 0 && call < static_cast<int>(RtCall::Count) ? g_counts[call].load() : 0ull;
}

void brimholt_probe_reset(void) {
  // Within each group the depth is cleared before the flag is released; the other way round, a new
  // capture could have its depth overwritten with 0. Old frames may stay, since the depth limits
  // what is read.
  for (auto& c : g_counts) c.store(0);
  for (int g = 0; g < 2; ++g) {
    g_first_depth[g].store(0);
    g_stack_taken[g].store(0);
  }
}

}  // extern "C"

namespace brimholt::testing {

// Addresses become module names only here, because this work allocates and could not be done
// inside note. With nothing captured the depth is 0 and the result is empty.
std::string RealtimeProbe::first_call_stack(bool lock) {
  const int g = lock ? 1 : 0;
  const int n = g_first_depth[g].load();
  std::ostringstream out;
  for (int i = 0; i < n; ++i) {
    void* frame = g_first_stack[g][i];
    out << "  #" << i << ' ';
    HMODULE module = nullptr;
    // The flags make the call take the frame as an address inside a module and add no reference,
    // so there is nothing to release.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(frame), &module)) {
      // The offset from the module's base stays the same wherever the module is loaded: base
      // 0x180000000 and frame 0x180001234 print +0x1234. Without the return to std::dec, frame 10
      // would be numbered #a.
      out << platform::wide_to_utf8(module_file(module)) << "+0x" << std::hex
          << (reinterpret_cast<std::uintptr_t>(frame) - reinterpret_cast<std::uintptr_t>(module)) << std::dec;
    } else {
      out << frame;
    }
    out << '\n';
  }
  return out.str();
}

}  // namespace brimholt::testing

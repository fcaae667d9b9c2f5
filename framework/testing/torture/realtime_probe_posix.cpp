// The probe's POSIX side: the first call's stack through dladdr, and operator new and delete
// counted on the C library's allocator (realtime_probe_hooks.c holds the C library calls).
#include "framework/testing/torture/realtime_probe.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sstream>

extern "C" {
// C linkage makes these resolve to the functions in the C file; a changed parameter there must be
// repeated here by hand.
int brimholt_probe_first_stack(int lock_group, void** out, int capacity);
void brimholt_probe_note(int call);
}

namespace brimholt::testing {

// Formats the recorded frames, one per line with the innermost first. The probe copies at most the
// capacity passed, and 40 matches the depth it records. With nothing recorded, n is 0 and the
// string stays empty.
std::string RealtimeProbe::first_call_stack(bool lock) {
  void* frames[40];
  const int n = brimholt_probe_first_stack(lock ? 1 : 0, frames, 40);
  std::ostringstream out;
  for (int i = 0; i < n; ++i) {
    Dl_info info{};
    out << "  #" << i << ' ';
    // dladdr returns 0 for an address outside every loaded object; the raw address is printed
    // then.
    if (dladdr(frames[i], &info) && info.dli_fname) {
      // Subtracting the load base gives an offset that stays the same from run to run: a frame at
      // 0x7f0000001234 in an object loaded at 0x7f0000000000 prints +0x1234. Going back to decimal
      // keeps the next frame numbers readable, since #10 would otherwise print as #a.
      out << info.dli_fname << "+0x" << std::hex
          << (reinterpret_cast<std::uintptr_t>(frames[i]) - reinterpret_cast<std::uintptr_t>(info.dli_fbase))
          << std::dec;
      // The name is null when no exported symbol covers the address, as with static functions.
      if (info.dli_sname) out << " (" << info.dli_sname << ')';
    } else {
      out << frames[i];
    }
    out << '\n';
  }
  return out.str();
}

}  // namespace brimholt::testing

// ---- operator new and delete: counted, on the C library's allocator.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

extern "C" {
// Calling glibc's entry points directly bypasses the counted malloc and free, so one new
// expression counts once, as New, and not also as Malloc.
void* __libc_malloc(std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* ptr);
}

namespace {

constexpr int kNew = static_cast<int>(brimholt::testing::RtCall::New);
constexpr int kDelete = static_cast<int>(brimholt::testing::RtCall::Delete);

// Shared body of every operator new form. It counts one call however many attempts the loop makes,
// and follows the standard's protocol: try, call the new-handler, try again.
void* allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  brimholt_probe_note(kNew);
  // operator new must return a non-null pointer even for zero bytes, while an allocator may answer
  // such a request with null.
  if (size == 0) size = 1;
  for (;;) {
    // malloc already aligns for max_align_t, so only stricter requests need memalign. Where that
    // is 16, an alignment of 32 takes memalign, and 16 or the plain forms' 0 takes malloc.
    void* p = alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size) : __libc_malloc(size);
    if (p) return p;
    // Fetched anew on each round, because a handler may install another one or remove itself.
    std::new_handler handler = std::get_new_handler();
    if (!handler) {
      if (nothrow) return nullptr;
      throw std::bad_alloc();
    }
    // The handler must free memory, change the handler, throw or end the program; otherwise this
    // loop never finishes.
    handler();
  }
}

// Serves all the delete forms, as __libc_free accepts blocks from both malloc and memalign.
// Deleting null does nothing and is not counted.
void release(void* p) noexcept {
  if (!p) return;
  brimholt_probe_note(kDelete);
  __libc_free(p);
}

}  // namespace

// Keeps the operators visible to plug-ins loaded later, even if the program is built with hidden
// visibility.
#define BRIMHOLT_PROBE_EXPORT __attribute__((visibility("default")))

BRIMHOLT_PROBE_EXPORT void* operator new(std::size_t n) { return allocate(n, 0, false); }
BRIMHOLT_PROBE_EXPORT void* operator new[](std::size_t n) { return allocate(n, 0, false); }
// The handler may throw even when allocate was told not to, and an exception leaving a noexcept
// function would end the program, so it becomes a null result.
BRIMHOLT_PROBE_EXPORT void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n, 0, true);
  } catch (...) {
    return nullptr;
  }
}
BRIMHOLT_PROBE_EXPORT void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n, 0, true);
  } catch (...) {
    return nullptr;
  }
}
// The compiler picks the align_val_t forms for types aligned beyond the default for new.
BRIMHOLT_PROBE_EXPORT void* operator new(std::size_t n, std::align_val_t a) {
  return allocate(n, static_cast<std::size_t>(a), false);
}
BRIMHOLT_PROBE_EXPORT void* operator new[](std::size_t n, std::align_val_t a) {
  return allocate(n, static_cast<std::size_t>(a), false);
}
BRIMHOLT_PROBE_EXPORT void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return allocate(n, static_cast<std::size_t>(a), true);
  } catch (...) {
    return nullptr;
  }
}
BRIMHOLT_PROBE_EXPORT void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return allocate(n, static_cast<std::size_t>(a), true);
  } catch (...) {
    return nullptr;
  }
}

// The size and alignment that some forms receive are ignored, since the allocator finds the
// block's extent from the pointer.
BRIMHOLT_PROBE_EXPORT void operator delete(void* p) noexcept { release(p); }
BRIMHOLT_PROBE_EXPORT void operator delete[](void* p) noexcept { release(p); }
BRIMHOLT_PROBE_EXPORT void operator delete(void* p, std::size_t) noexcept { release(p); }
BRIMHOLT_PROBE_EXPORT void operator delete[](void* p, std::size_t) noexcept { release(p); }
// The nothrow forms run when a constructor throws inside a new (std::nothrow) expression.
BRIMHOLT_PROBE_EXPORT void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
BRIMHOLT_PROBE_EXPORT void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
BRIMHOLT_PROBE_EXPORT void operator delete(void* p, std::align_val_t) noexcept { release(p); }
BRIMHOLT_PROBE_EXPORT void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
BRIMHOLT_PROBE_EXPORT void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
BRIMHOLT_PROBE_EXPORT void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
BRIMHOLT_PROBE_EXPORT void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
BRIMHOLT_PROBE_EXPORT void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

#endif

// Counts the heap and blocking-lock calls one armed thread makes, in any code of the test
// program's process, including plug-ins it opened with dlopen: the program defines malloc,
// calloc, realloc, free, the aligned allocators, operator new and delete, the blocking
// pthread lock and wait functions, sem_wait and futex waits made through syscall(), and
// every library resolves those names to these definitions first.
//
// What cannot be seen: spinning on atomics, futex calls made with inline system calls,
// locks and allocations inside the C library that do not go through these public names,
// and any other system call (file writes, sleeps).
//
// Linked only into test programs (never into a plug-in). In sanitizer builds the sanitizer
// owns the allocator and the lock functions, so the probe is compiled out and
// available() is false. [any thread]: arm/disarm name the calling thread; counts are read
// by any thread after disarming.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace brimholt::testing {

enum class RtCall : std::uint8_t {
  Malloc,
  Calloc,
  Realloc,
  AlignedAlloc,
  Free,
  New,
  Delete,
  MutexLock,     // pthread_mutex_lock, pthread_mutex_timedlock
  RwLock,        // pthread_rwlock_rdlock, pthread_rwlock_wrlock
  SpinLock,      // pthread_spin_lock
  CondWait,      // pthread_cond_wait, pthread_cond_timedwait
  SemWait,       // sem_wait, sem_timedwait
  FutexWait,     // syscall(SYS_futex, FUTEX_WAIT...)
  MutexTryLock,  // allowed on the audio thread; counted for information only
  Count,
};

struct RtCounts {
  std::array<std::uint64_t, static_cast<std::size_t>(RtCall::Count)> calls{};

  std::uint64_t operator[](RtCall c) const { return calls[static_cast<std::size_t>(c)]; }
  std::uint64_t heap() const;   // every allocation and release
  std::uint64_t locks() const;  // every call that may block on another thread
  // "malloc 2, free 2" for the non-zero counters of a group (heap or locks).
  std::string describe_heap() const;
  std::string describe_locks() const;
};

class RealtimeProbe {
 public:
  // False in sanitizer builds (nothing is counted there).
  static bool available();

  // Counting follows the calling thread from arm() to disarm(); one thread at a time.
  static void arm();
  static void disarm();

  // Counts since the last reset(); reset() also forgets the recorded first call.
  static RtCounts counts();
  static void reset();

  // The call stack of the first counted heap call (or lock call) since reset(): addresses
  // with the object they belong to and the offset in it, for addr2line; "" when none.
  static std::string first_call_stack(bool lock);
};

// Arms the probe for the calling thread for the scope's lifetime.
class ArmedScope {
 public:
  ArmedScope() { RealtimeProbe::arm(); }
  ~ArmedScope() { RealtimeProbe::disarm(); }
  ArmedScope(const ArmedScope&) = delete;
  ArmedScope& operator=(const ArmedScope&) = delete;
};

}  // namespace brimholt::testing

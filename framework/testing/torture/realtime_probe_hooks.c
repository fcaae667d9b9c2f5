/* The C library side of the real-time probe (realtime_probe.h): definitions of malloc and
 * friends, the blocking pthread and semaphore calls and syscall() that count a call when
 * the armed thread makes it, then forward to the C library's own. The test program exports
 * them, so plug-ins opened with dlopen bind to them as well. Heap calls forward to glibc's
 * __libc_* entry points (the same allocator, so memory may move freely between counted and
 * uncounted calls); the others to the next definition (dlsym RTLD_NEXT), resolved before
 * main. [any thread] Compiled out in sanitizer builds. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <linux/futex.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

/* Must match brimholt::testing::RtCall. */
enum {
  kMalloc,
  kCalloc,
  kRealloc,
  kAlignedAlloc,
  kFree,
  kNew,
  kDelete,
  kMutexLock,
  kRwLock,
  kSpinLock,
  kCondWait,
  kSemWait,
  kFutexWait,
  kMutexTryLock,
  kCallCount
};

#define PROBE_EXPORT __attribute__((visibility("default")))

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRIMHOLT_PROBE_ON 0
#else
#define BRIMHOLT_PROBE_ON 1
#endif

enum { kStackDepth = 40 };

static _Atomic unsigned long armed_thread; /* pthread_t of the armed thread, 0 for none */
static _Atomic unsigned long long counts[kCallCount];
/* The first heap call's stack and the first lock call's. */
static _Atomic int stack_taken[2];
static _Atomic int recording;
static void* first_stack[2][kStackDepth];
static int first_depth[2];

int brimholt_probe_available(void) { return BRIMHOLT_PROBE_ON; }

void brimholt_probe_arm(void) { atomic_store(&armed_thread, (unsigned long)pthread_self()); }
void brimholt_probe_disarm(void) { atomic_store(&armed_thread, 0ul); }

unsigned long long brimholt_probe_count(int call) {
  return call >= 0 && call < kCallCount ? atomic_load(&counts[call]) : 0ull;
}

void brimholt_probe_reset(void) {
  for (int i = 0; i < kCallCount; ++i) atomic_store(&counts[i], 0ull);
  for (int g = 0; g < 2; ++g) {
    first_depth[g] = 0;
    atomic_store(&stack_taken[g], 0);
  }
}

int brimholt_probe_first_stack(int lock_group, void** out, int capacity) {
  const int g = lock_group ? 1 : 0;
  const int n = first_depth[g] < capacity ? first_depth[g] : capacity;
  for (int i = 0; i < n; ++i) out[i] = first_stack[g][i];
  return n;
}

/* Counts a call made by the armed thread. Calls made while recording (backtrace may call
 * into the allocator) are not counted twice. */
void brimholt_probe_note(int call) {
  const unsigned long armed = atomic_load_explicit(&armed_thread, memory_order_relaxed);
  if (armed == 0ul || armed != (unsigned long)pthread_self()) return;
  if (atomic_exchange(&recording, 1)) return;
  atomic_fetch_add_explicit(&counts[call], 1ull, memory_order_relaxed);
  const int g = call >= kMutexLock ? 1 : 0;
  if (call != kMutexTryLock && !atomic_exchange(&stack_taken[g], 1))
    first_depth[g] = backtrace(first_stack[g], kStackDepth);
  atomic_store(&recording, 0);
}

#if BRIMHOLT_PROBE_ON

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* ptr, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* ptr);

PROBE_EXPORT void* malloc(size_t size) {
  brimholt_probe_note(kMalloc);
  return __libc_malloc(size);
}

PROBE_EXPORT void* calloc(size_t count, size_t size) {
  brimholt_probe_note(kCalloc);
  return __libc_calloc(count, size);
}

PROBE_EXPORT void* realloc(void* ptr, size_t size) {
  brimholt_probe_note(kRealloc);
  return __libc_realloc(ptr, size);
}

PROBE_EXPORT void* reallocarray(void* ptr, size_t count, size_t size) {
  brimholt_probe_note(kRealloc);
  if (size != 0 && count > SIZE_MAX / size) return NULL;
  return __libc_realloc(ptr, count * size);
}

PROBE_EXPORT void free(void* ptr) {
  brimholt_probe_note(kFree);
  __libc_free(ptr);
}

PROBE_EXPORT void* memalign(size_t alignment, size_t size) {
  brimholt_probe_note(kAlignedAlloc);
  return __libc_memalign(alignment, size);
}

PROBE_EXPORT void* aligned_alloc(size_t alignment, size_t size) {
  brimholt_probe_note(kAlignedAlloc);
  return __libc_memalign(alignment, size);
}

PROBE_EXPORT int posix_memalign(void** out, size_t alignment, size_t size) {
  brimholt_probe_note(kAlignedAlloc);
  if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment % sizeof(void*) != 0) return 22; /* EINVAL */
  void* p = __libc_memalign(alignment, size);
  if (!p && size != 0) return 12; /* ENOMEM */
  *out = p;
  return 0;
}

PROBE_EXPORT void* valloc(size_t size) {
  brimholt_probe_note(kAlignedAlloc);
  return __libc_memalign((size_t)sysconf(_SC_PAGESIZE), size);
}

PROBE_EXPORT void* pvalloc(size_t size) {
  brimholt_probe_note(kAlignedAlloc);
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  return __libc_memalign(page, (size + page - 1) / page * page);
}

/* The next definitions of the lock and wait calls, looked up once. */
enum {
  kNextMutexLock,
  kNextMutexTryLock,
  kNextMutexTimedLock,
  kNextRwlockRdlock,
  kNextRwlockWrlock,
  kNextSpinLock,
  kNextCondWait,
  kNextCondTimedWait,
  kNextSemWait,
  kNextSemTimedWait,
  kNextSyscall,
  kNextCount
};
static const char* const next_names[kNextCount] = {"pthread_mutex_lock",
                                                   "pthread_mutex_trylock",
                                                   "pthread_mutex_timedlock",
                                                   "pthread_rwlock_rdlock",
                                                   "pthread_rwlock_wrlock",
                                                   "pthread_spin_lock",
                                                   "pthread_cond_wait",
                                                   "pthread_cond_timedwait",
                                                   "sem_wait",
                                                   "sem_timedwait",
                                                   "syscall"};
static void* next_fns[kNextCount];

/* A call before the constructor below ran (from another library's constructor) looks the
 * function up on the spot. */
static void* next_fn(int which) {
  void* f = __atomic_load_n(&next_fns[which], __ATOMIC_RELAXED);
  if (!f) {
    f = dlsym(RTLD_NEXT, next_names[which]);
    __atomic_store_n(&next_fns[which], f, __ATOMIC_RELAXED);
  }
  return f;
}

__attribute__((constructor(101))) static void resolve_next(void) {
  for (int i = 0; i < kNextCount; ++i) (void)next_fn(i);
  /* The first backtrace() loads the unwinder (allocating); do that now, not while armed. */
  void* warm[2];
  (void)backtrace(warm, 2);
}

typedef int (*mutex_fn)(pthread_mutex_t*);
typedef int (*mutex_timed_fn)(pthread_mutex_t*, const struct timespec*);
typedef int (*rwlock_fn)(pthread_rwlock_t*);
typedef int (*spin_fn)(pthread_spinlock_t*);
typedef int (*cond_wait_fn)(pthread_cond_t*, pthread_mutex_t*);
typedef int (*cond_timed_fn)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
typedef int (*sem_fn)(sem_t*);
typedef int (*sem_timed_fn)(sem_t*, const struct timespec*);
typedef long (*syscall_fn)(long, long, long, long, long, long, long);
#define NEXT(type, which) ((type)next_fn(which))

PROBE_EXPORT int pthread_mutex_lock(pthread_mutex_t* m) {
  brimholt_probe_note(kMutexLock);
  return NEXT(mutex_fn, kNextMutexLock)(m);
}

PROBE_EXPORT int pthread_mutex_trylock(pthread_mutex_t* m) {
  brimholt_probe_note(kMutexTryLock);
  return NEXT(mutex_fn, kNextMutexTryLock)(m);
}

PROBE_EXPORT int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) {
  brimholt_probe_note(kMutexLock);
  return NEXT(mutex_timed_fn, kNextMutexTimedLock)(m, t);
}

PROBE_EXPORT int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  brimholt_probe_note(kRwLock);
  return NEXT(rwlock_fn, kNextRwlockRdlock)(l);
}

PROBE_EXPORT int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  brimholt_probe_note(kRwLock);
  return NEXT(rwlock_fn, kNextRwlockWrlock)(l);
}

PROBE_EXPORT int pthread_spin_lock(pthread_spinlock_t* l) {
  brimholt_probe_note(kSpinLock);
  return NEXT(spin_fn, kNextSpinLock)(l);
}

PROBE_EXPORT int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  brimholt_probe_note(kCondWait);
  return NEXT(cond_wait_fn, kNextCondWait)(c, m);
}

PROBE_EXPORT int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
  brimholt_probe_note(kCondWait);
  return NEXT(cond_timed_fn, kNextCondTimedWait)(c, m, t);
}

PROBE_EXPORT int sem_wait(sem_t* s) {
  brimholt_probe_note(kSemWait);
  return NEXT(sem_fn, kNextSemWait)(s);
}

PROBE_EXPORT int sem_timedwait(sem_t* s, const struct timespec* t) {
  brimholt_probe_note(kSemWait);
  return NEXT(sem_timed_fn, kNextSemTimedWait)(s, t);
}

/* libstdc++'s atomic waits and semaphores call syscall(SYS_futex, ...) directly. Like the C
 * library's own syscall(), this reads six argument words whatever the call takes. */
PROBE_EXPORT long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (int i = 0; i < 6; ++i) a[i] = va_arg(args, long);
  va_end(args);
  if (number == SYS_futex) {
    const int op = (int)a[1] & FUTEX_CMD_MASK;
    if (op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET || op == FUTEX_LOCK_PI || op == FUTEX_WAIT_REQUEUE_PI) {
      brimholt_probe_note(kFutexWait);
    }
  }
  return NEXT(syscall_fn, kNextSyscall)(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

#endif /* BRIMHOLT_PROBE_ON */

/*
 * Wraps the probe's C counters in the C++ interface and turns them into totals and text. counts()
 * copies the counters into an RtCounts, whose methods then work on that copy alone. Two name
 * tables decide which calls belong to the heap group and which to the lock group, for the sums and
 * the descriptions alike.
 */
#include "framework/testing/torture/realtime_probe.h"

#include <cstddef>
#include <cstdlib>
#include <utility>

extern "C" {
// Declared by hand, so these must be kept in step with the C definitions: the linker does not
// compare signatures.
int brimholt_probe_available(void);
void brimholt_probe_arm(void);
void brimholt_probe_disarm(void);
unsigned long long brimholt_probe_count(int call);
void brimholt_probe_reset(void);
int brimholt_probe_first_stack(int lock_group, void** out, int capacity);
void brimholt_probe_note(int call);
}

namespace brimholt::testing {

namespace {

// A new heap call must be added here, or heap() and its description will both leave it out.
constexpr std::pair<RtCall, const char*> kHeapNames[] = {
    {RtCall::Malloc, "malloc"},
    {RtCall::Calloc, "calloc"},
    {RtCall::Realloc, "realloc"},
    {RtCall::AlignedAlloc, "aligned alloc"},
    {RtCall::Free, "free"},
    {RtCall::New, "operator new"},
    {RtCall::Delete, "operator delete"},
};
// MutexTryLock is in neither table, so try-locks are counted but never add to locks().
constexpr std::pair<RtCall, const char*> kLockNames[] = {
    {RtCall::MutexLock, "mutex lock"},    {RtCall::RwLock, "rwlock lock"},     {RtCall::SpinLock, "spin lock"},
    {RtCall::CondWait, "condition wait"}, {RtCall::SemWait, "semaphore wait"}, {RtCall::FutexWait, "futex wait"},
};

// Lists the non-zero counters in table order: one calloc and three operator new calls give "calloc
// 1, operator new 3".
template <std::size_t N>
std::string describe(const RtCounts& c, const std::pair<RtCall, const char*> (&names)[N]) {
  std::string out;
  for (const auto& [call, name] : names) {
    if (c[call] == 0) continue;
    if (!out.empty()) out += ", ";
    out += std::string(name) + " " + std::to_string(c[call]);
  }
  return out;
}

}  // namespace

std::uint64_t RtCounts::heap() const {
  std::uint64_t n = 0;
  for (const auto& [call, name] : kHeapNames) n += (*this)[call];
  return n;
}

std::uint64_t RtCounts::locks() const {
  std::uint64_t n = 0;
  for (const auto& [call, name] : kLockNames) n += (*this)[call];
  return n;
}

std::string RtCounts::describe_heap() const { return describe(*this, kHeapNames); }
std::string RtCounts::describe_locks() const { return describe(*this, kLockNames); }

bool RealtimeProbe::available() { return brimholt_probe_available() != 0; }
void RealtimeProbe::arm() { brimholt_probe_arm(); }
void RealtimeProbe::disarm() { brimholt_probe_disarm(); }
void RealtimeProbe::reset() { brimholt_probe_reset(); }

RtCounts RealtimeProbe::counts() {
  RtCounts c;
  // The index serves as the C side's call number, so both enums must keep the same order. Counters
  // are read one by one, so the copy is consistent only once the armed thread has stopped
  // counting.
  for (std::size_t i = 0; i < c.calls.size(); ++i) c.calls[i] = brimholt_probe_count(static_cast<int>(i));
  return c;
}

}  // namespace brimholt::testing

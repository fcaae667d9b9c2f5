#include "framework/testing/torture/torture_stream.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <thread>

namespace brimholt::testing::torture {

std::uint32_t random_block_size(EventFuzzer& fuzz, std::uint32_t max_frames, const StreamOptions& options) {
  const double r = fuzz.uniform(0.0, 1.0);
  if (r < options.empty_block_chance) return 0;
  if (r < options.empty_block_chance + options.full_block_chance) return max_frames;
  return 1 + fuzz.below(max_frames);
}

namespace {

template <class T>
const T& pick(EventFuzzer& fuzz, const std::vector<T>& from) {
  return from[fuzz.below(static_cast<std::uint32_t>(from.size()))];
}

BufferShape random_shape(EventFuzzer& fuzz) {
  BufferShape s;
  s.main_in = static_cast<int>(fuzz.below(3));
  s.main_out = static_cast<int>(fuzz.below(3));
  s.aux = static_cast<int>(fuzz.below(3));
  s.in_place = fuzz.chance(0.5);
  return s;
}

std::string describe_shape(const BufferShape& s) {
  auto n = [](int c) { return c < 0 ? std::string("declared") : std::to_string(c); };
  return "main in " + n(s.main_in) + ", main out " + n(s.main_out) + ", aux " + n(s.aux) +
         (s.in_place ? ", in place" : "");
}

}  // namespace

bool run_stream(Driver& d, EventFuzzer& fuzz, const StreamOptions& o, std::string_view what) {
  auto activate = [&](double rate, std::uint32_t max) {
    if (d.active()) d.deactivate();
    if (d.activate(rate, max)) return true;
    ADD_FAILURE() << what << ": activation at " << rate << " Hz with blocks up to " << max << " frames refused";
    return false;
  };
  if (!d.active() && !activate(pick(fuzz, o.rates), pick(fuzz, o.max_frames))) return false;

  for (int b = 0; b < o.blocks; ++b) {
    std::string action;
    if (fuzz.chance(o.reset_chance)) {
      d.reset();
      action = "after a reset";
    }
    if (fuzz.chance(o.reactivate_chance)) {
      const double rate = pick(fuzz, o.rates);
      const std::uint32_t max = pick(fuzz, o.max_frames);
      if (!activate(rate, max)) return false;
      action = "after reactivation";
    }
    if (fuzz.chance(o.flush_chance)) {
      InputEvents flushed;
      fuzz.fill_block(flushed, 0, o.events);
      d.flush(flushed);
      if (action.empty()) action = "after a flush";
    }
    const std::uint32_t frames = random_block_size(fuzz, d.max_frames(), o);
    InputEvents events;
    fuzz.fill_block(events, frames, o.events);
    clap_event_transport_t transport{};
    const bool with_transport = fuzz.chance(o.transport_chance);
    if (with_transport) transport = fuzz.random_transport();
    const BufferShape shape = fuzz.chance(o.shape_chance) ? random_shape(fuzz) : BufferShape{};

    const BlockResult r = d.process(frames, &events, with_transport ? &transport : nullptr, shape);
    auto where = [&] {
      std::ostringstream out;
      out << what << ": block " << b << " (" << frames << " frames at frame " << r.start << ", " << d.sample_rate()
          << " Hz, blocks up to " << d.max_frames() << ", " << events.size() << " events, "
          << (with_transport ? "a transport" : "no transport") << ", " << describe_shape(shape)
          << (action.empty() ? "" : ", " + action) << ")";
      return out.str();
    };
    if (r.status == CLAP_PROCESS_ERROR) {
      ADD_FAILURE() << where() << " returned an error";
      return false;
    }
    if (const auto bad = o.check_output ? invalid_output(d) : std::nullopt) {
      ADD_FAILURE() << where() << " gave invalid output: " << *bad;
      return false;
    }
    if (o.after_block) o.after_block();
  }
  return true;
}

namespace {

// The two threads' meeting point, as std::barrier's arrive_and_wait and arrive_and_drop.
// std::barrier itself is not used: where the system has no futex (Windows) GCC 12's
// atomic waits it is built on can miss a wake-up and hang both threads.
class StepBarrier {
 public:
  explicit StepBarrier(int parties) : expected_(parties) {}

  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    const std::uint64_t phase = phase_;
    if (++arrived_ >= expected_) {
      complete_phase();
      return;
    }
    woken_.wait(lock, [&] { return phase_ != phase; });
  }

  // Arrives and leaves: later phases wait for one thread fewer.
  void arrive_and_drop() {
    std::lock_guard lock(mutex_);
    --expected_;
    if (arrived_ > 0 && arrived_ >= expected_) complete_phase();
  }

 private:
  void complete_phase() {
    arrived_ = 0;
    ++phase_;
    woken_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable woken_;
  int expected_;
  int arrived_ = 0;
  std::uint64_t phase_ = 0;
};

}  // namespace

bool run_two_in_step(const std::function<bool(int, const std::function<void()>&)>& run) {
  StepBarrier step(2);
  const std::function<void()> after_block = [&step] { step.arrive_and_wait(); };
  bool ok[2] = {false, false};
  auto work = [&](int i) {
    step.arrive_and_wait();
    ok[i] = run(i, after_block);
    step.arrive_and_drop();
  };
  std::thread first(work, 0), second(work, 1);
  first.join();
  second.join();
  return ok[0] && ok[1];
}

}  // namespace brimholt::testing::torture

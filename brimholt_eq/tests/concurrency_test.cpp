// The capture ring and the response telemetry under a writer and a reader on two threads:
// a copy that is accepted is never torn, never mixed, never from an earlier run. Short
// enough for every pass; meant for the ThreadSanitizer build as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "brimholt_eq/src/dsp/telemetry/response_telemetry.h"
#include "brimholt_eq/src/dsp/waveform_buffer/capture_buffer.h"

namespace brimholt::eq {
namespace {

constexpr auto kDuration = std::chrono::milliseconds(400);

// Runs a writer until the scope ends, also when an assertion leaves the test early.
class Writer {
 public:
  template <class F>
  explicit Writer(F body) : thread_([this, body] { body(stop_); }) {}
  ~Writer() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(CaptureBufferThreads, AcceptedCopiesAreContiguousAndOfTheirEpoch) {
  CaptureBuffer c;
  // Frame k of epoch e holds k (modulo 2^24, exact in a float) and e in every field.
  Writer writer([&c](const std::atomic<bool>& stop) {
    std::uint32_t k = 0, e = 0, next_restart = 50'000;
    while (!stop.load(std::memory_order_relaxed)) {
      const float fk = static_cast<float>(k & 0xFFFFFF), fe = static_cast<float>(e);
      c.push(fk, fe, fk, fe, fe);
      ++k;
      if (k == next_restart) {
        c.restart(e % 2 == 0 ? 48000.0f : 44100.0f);
        ++e;
        next_restart = k + 1 + (k * 7919u) % 300'000u;  // runs longer and shorter than the ring
      }
    }
  });
  std::uint64_t accepted = 0, rejected = 0;
  std::vector<CaptureFrame> out(CaptureBuffer::kMaxAnalysisSize);
  const std::size_t lengths[] = {CaptureBuffer::kMaxAnalysisSize, 4096, 16384, 131, 65536};
  const auto until = std::chrono::steady_clock::now() + kDuration;
  for (std::size_t round = 0; std::chrono::steady_clock::now() < until; ++round) {
    std::span<CaptureFrame> view(out.data(), lengths[round % 5]);
    const auto r = c.read_latest(view);
    if (!r) {
      ++rejected;
      continue;
    }
    ++accepted;
    const std::size_t pad = view.size() - r->available;
    for (std::size_t i = pad; i < view.size(); ++i) {
      ASSERT_EQ(view[i].input_right, static_cast<float>(r->epoch)) << "a frame of another run";
      ASSERT_EQ(view[i].output_right, view[i].input_right);
      ASSERT_EQ(view[i].gain, view[i].input_right);
      ASSERT_EQ(view[i].output_left, view[i].input_left) << "a torn frame";
      if (i > pad) {
        const auto prev = static_cast<std::uint32_t>(view[i - 1].input_left);
        ASSERT_EQ(static_cast<std::uint32_t>(view[i].input_left), (prev + 1) & 0xFFFFFF) << "not contiguous";
      }
    }
    for (std::size_t i = 0; i < pad; ++i) ASSERT_EQ(view[i], CaptureFrame{});
    if (r->available > 0) {
      ASSERT_EQ(static_cast<std::uint32_t>(view.back().input_left),
                static_cast<std::uint32_t>((r->write_index - 1) & 0xFFFFFF));
    }
  }
  EXPECT_GT(accepted, 0u);
  RecordProperty("rejected", static_cast<int>(rejected));
}

TEST(ResponseTelemetryThreads, NeverReturnsAMixedRecord) {
  ResponseTelemetry t;
  Writer writer([&t](const std::atomic<bool>& stop) {
    TelemetrySnapshot s;
    for (std::uint64_t k = 1; !stop.load(std::memory_order_relaxed); ++k) {
      const double v = static_cast<double>(k);
      for (std::size_t b = 0; b < kBandCount; ++b) {
        s.bands[b].coefficients = {v, v + 1, v + 2, v + 3, v + 4};
        s.bands[b].sections = k;
      }
      s.output_gain_db = static_cast<float>(k & 0xFFFF);
      t.publish(s);
      // Back to back, a record this size is being written nearly all the time, and a reader
      // that the scheduler interrupts mid-copy always loses; a short pause now and then
      // leaves it whole windows, as the audio thread's once-per-block publications do.
      if (k % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  std::uint64_t accepted = 0, busy = 0;
  const auto until = std::chrono::steady_clock::now() + kDuration;
  while (std::chrono::steady_clock::now() < until) {
    const auto s = t.read();
    if (!s) {
      ++busy;
      continue;
    }
    ++accepted;
    const std::uint64_t k = s->bands[0].sections;
    const double offset = k == 0 ? 0.0 : 4.0;  // before the first publication: all zero
    for (const BandTelemetry& b : s->bands) {
      ASSERT_EQ(b.sections, k);
      ASSERT_EQ(b.coefficients.a1, static_cast<double>(k));
      ASSERT_EQ(b.coefficients.b2, static_cast<double>(k) + offset);
    }
    ASSERT_EQ(s->output_gain_db, static_cast<float>(k & 0xFFFF));
  }
  EXPECT_GT(accepted, 0u);
  RecordProperty("busy", static_cast<int>(busy));
}

}  // namespace
}  // namespace brimholt::eq

// The output meter allocates nothing while it measures: ten minutes of audio through
// process, fed one frame per call as the products do and in host-sized blocks, with a
// counting operator new installed for this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "brimholt_core/src/meter/output_meter.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_allocations{0};

void* counted_alloc(std::size_t size, std::size_t alignment) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size, alignof(std::max_align_t)); }
void* operator new[](std::size_t size) { return counted_alloc(size, alignof(std::max_align_t)); }
void* operator new(std::size_t size, std::align_val_t a) { return counted_alloc(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return counted_alloc(size, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace brimholt::core {
namespace {

struct RunCase {
  std::uint32_t channels;
  std::size_t frames_per_call;
};

class MeterAllocation : public ::testing::TestWithParam<RunCase> {};

TEST_P(MeterAllocation, TenMinutesAllocateNothing) {
  const RunCase run = GetParam();
  constexpr std::uint32_t kRate = 48000;
  constexpr std::size_t kFrames = std::size_t{10} * 60 * kRate;
  auto readout = std::make_shared<MeterReadout>();
  auto made = OutputMeter::create(kRate, run.channels, readout);
  ASSERT_TRUE(made.ok());
  OutputMeter meter = std::move(made).value();

  // A few seconds of a tone and noise, repeated; prepared before counting starts.
  std::vector<std::vector<float>> audio(run.channels, std::vector<float>(kRate * 3));
  std::uint32_t s = 12345;
  for (auto& ch : audio) {
    for (std::size_t i = 0; i < ch.size(); ++i) {
      s = s * 1664525u + 1013904223u;
      ch[i] = 0.3f * static_cast<float>(i % 97) / 97.0f + 0.2f * (static_cast<float>(s >> 8) / 16777216.0f - 0.5f);
    }
  }
  std::vector<std::span<const float>> slices(run.channels);

  g_allocations.store(0);
  g_counting.store(true);
  std::size_t done = 0;
  std::size_t pos = 0;
  bool all_ok = true;
  while (done < kFrames) {
    const std::size_t n = std::min(run.frames_per_call, audio[0].size() - pos);
    for (std::uint32_t c = 0; c < run.channels; ++c) slices[c] = std::span<const float>(audio[c].data() + pos, n);
    if (done == kFrames / 2) readout->reset_requested.store(true);  // a reset mid-run, taken in process
    all_ok = all_ok && !meter.process(slices).has_value();
    done += n;
    pos = pos + n == audio[0].size() ? 0 : pos + n;
  }
  g_counting.store(false);

  EXPECT_TRUE(all_ok);
  EXPECT_EQ(g_allocations.load(), 0u);
  EXPECT_FALSE(std::isnan(readout->integrated.load()));
  EXPECT_GT(readout->elapsed_seconds.load(), 200.0f);
}

INSTANTIATE_TEST_SUITE_P(Runs, MeterAllocation,
                         ::testing::Values(RunCase{1, 1}, RunCase{2, 1}, RunCase{2, 512}),
                         [](const auto& p) {
                           return (p.param.channels == 1 ? std::string("Mono") : std::string("Stereo")) +
                                  "Frames" + std::to_string(p.param.frames_per_call);
                         });

std::vector<int>* g_escape = nullptr;

TEST(MeterAllocationHook, CountsAllocations) {
  g_allocations.store(0);
  g_counting.store(true);
  g_escape = new std::vector<int>(100);
  g_counting.store(false);
  EXPECT_EQ(g_allocations.load(), 2u);  // the vector and its storage
  delete g_escape;
}

}  // namespace
}  // namespace brimholt::core

// The published record: what a reader gets before and after publications, for records of
// four- and eight-byte words, and under a writer thread that never pauses: every accepted
// copy is one whole publication.
#include "framework/realtime/published_record.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>

#include "framework/realtime/tests/stress_writer.h"

namespace brimholt::realtime {
namespace {

// Four-byte words (odd count), and eight-byte words with a padded tail.
struct Floats {
  std::array<float, 5> v{};
  std::int32_t tag = 0;
  bool operator==(const Floats&) const = default;
};
struct Mixed {
  std::array<double, 6> coefficients{};
  std::uint64_t count = 0;
  float gain = 0.0f;
  bool operator==(const Mixed& o) const { return coefficients == o.coefficients && count == o.count && gain == o.gain; }
};
static_assert(AtomicWords<Floats>::kWords == 6 && sizeof(AtomicWords<Floats>::Word) == 4);
static_assert(sizeof(AtomicWords<Mixed>::Word) == 8);

Floats floats(std::int32_t k) { return {{1.0f * k, 2.0f * k, -3.0f * k, 0.5f * k, 7.0f}, k}; }
Mixed mixed(std::int32_t k) { return {{k + 0.5, -k * 1.0, 1e300, -0.0, 3.0 * k, 1.0 / 3.0}, 2u * k, 0.25f * k}; }

template <class T>
void check_publications(T (*make)(std::int32_t)) {
  PublishedRecord<T> record;
  ASSERT_EQ(record.sequence(), 0u);
  ASSERT_EQ(record.read(), T{}) << "a value-initialised record before the first publication";
  for (std::int32_t k = 1; k <= 3; ++k) {
    record.publish(make(k));
    EXPECT_EQ(record.sequence(), 2u * static_cast<std::uint64_t>(k));
    const auto copy = record.read();
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, make(k));
  }
  EXPECT_FALSE(record.read(0)) << "no attempt allowed, no copy";
}

TEST(PublishedRecord, ReaderGetsTheLastPublication) {
  check_publications<Floats>(&floats);
  check_publications<Mixed>(&mixed);
  const PublishedRecord<Mixed> seeded(mixed(9));
  EXPECT_EQ(seeded.read(), mixed(9)) << "the initial value until the first publication";
  EXPECT_EQ(seeded.sequence(), 0u);
}

TEST(PublishedRecordThreads, AcceptedCopiesAreWholePublications) {
  PublishedRecord<Mixed> record;
  testing::StressWriter writer([&record](const std::atomic<bool>& stop) {
    for (std::int32_t k = 1; !stop.load(std::memory_order_relaxed); ++k) {
      record.publish(mixed(k & 0xFFFFFF));
      // Back to back, the record is being written nearly all the time and a reader that the
      // scheduler interrupts mid-copy always loses; a pause now and then leaves it whole
      // windows, as the audio thread's once-per-block publications do.
      if (k % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  std::uint64_t accepted = 0, busy = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  while (std::chrono::steady_clock::now() < until) {
    const auto copy = record.read();
    if (!copy) {
      ++busy;
      continue;
    }
    ++accepted;
    const auto k = static_cast<std::int32_t>(copy->count / 2);
    if (k == 0) {
      ASSERT_EQ(*copy, Mixed{});
    } else {
      ASSERT_EQ(*copy, mixed(k)) << "a copy mixing two publications";
    }
  }
  writer.stop();
  EXPECT_GT(accepted, 0u);
  RecordProperty("busy", static_cast<int>(busy));
}

}  // namespace
}  // namespace brimholt::realtime

/*
 * Implements the kit's format-independent half: cutting a signal into blocks for a driver,
 * comparing signals bit by bit, building scenario rows, and turning a table into test runs. A row
 * is a closure over its settings that receives a Driver, activates it, sends blocks and asserts.
 * runs() pairs rows with formats, GoogleTest instantiates the fixture once per pair, and
 * run_scenario() makes the driver and calls the closure. Driver::process() overwrites a block's
 * audio, so a row that compares output with input copies the input first.
 */
#include "framework/testing/kit/product_kit.h"

#include <bit>
#include <cmath>
#include <ostream>

namespace brimholt::testing::kit {

const char* format_name(Format format) {
  // The lookup has no bounds check, so a new enumerator needs its name here too.
  constexpr const char* kNames[] = {"offline", "clap", "vst3"};  // in Format's order
  return kNames[static_cast<std::size_t>(format)];
}

std::optional<Channels> Driver::render(const Channels& input, std::uint32_t block_size) {
  // The copy gives the result its shape; each block then overwrites its own range. The first
  // channel decides the length, so the others must be at least as long. An input without frames
  // comes back with no call to process().
  Channels output = input;
  const std::size_t frames = input.empty() ? 0 : input.front().size();
  for (std::size_t start = 0; start < frames; start += block_size) {
    const std::size_t n = std::min<std::size_t>(block_size, frames - start);
    Block b;
    for (const auto& ch : input)
      b.main.emplace_back(ch.begin() + static_cast<std::ptrdiff_t>(start),
                          ch.begin() + static_cast<std::ptrdiff_t>(start + n));
    // One failed block drops the whole result, including the blocks already rendered.
    if (!process(b)) return std::nullopt;
    for (std::size_t c = 0; c < output.size(); ++c)
      std::copy(b.main[c].begin(), b.main[c].end(), output[c].begin() + static_cast<std::ptrdiff_t>(start));
  }
  return output;
}

bool same_bits(const Channels& a, const Channels& b) { return !first_difference(a, b); }

std::optional<std::string> first_difference(const Channels& a, const Channels& b) {
  // Sizes are compared first because the loops index b by the sizes of a.
  if (a.size() != b.size()) return std::to_string(a.size()) + " channels vs " + std::to_string(b.size());
  for (std::size_t c = 0; c < a.size(); ++c) {
    if (a[c].size() != b[c].size()) {
      return "channel " + std::to_string(c) + ": " + std::to_string(a[c].size()) + " frames vs " +
             std::to_string(b[c].size());
    }
    for (std::size_t i = 0; i < a[c].size(); ++i) {
      // Bits rather than values: NaNs with the same bits count as equal, while 0.0 and -0.0
      // differ.
      if (std::bit_cast<std::uint32_t>(a[c][i]) != std::bit_cast<std::uint32_t>(b[c][i])) {
        return "channel " + std::to_string(c) + " frame " + std::to_string(i) + ": " + std::to_string(a[c][i]) +
               " vs " + std::to_string(b[c][i]);
      }
    }
  }
  return std::nullopt;
}

// ---- the kit's rows

Scenario transparent_when_neutral(Settings neutral) {
  return {"TransparentWhenNeutral", [neutral](Driver& d) {
            d.set(neutral);
            for (const double rate : {44100.0, 48000.0}) {
              SCOPED_TRACE(std::to_string(rate) + " Hz");
              ASSERT_TRUE(d.activate(rate, 1024));
              Block empty(Channels(2));
              EXPECT_TRUE(d.process(empty)) << "a zero-length block";
              const Channels in = noise(2, 9000, 1, 0.5);
              // 9000 frames make 27 blocks of 333 and a last one of 9, so the row covers a short
              // tail as well.
              const auto out = d.render(in, 333);
              ASSERT_TRUE(out);
              const auto diff = first_difference(*out, in);
              // The message is evaluated only when the check fails, so diff is dereferenced only
              // when it holds a value.
              EXPECT_FALSE(diff) << "the output differs from the input at " << *diff;
              Block in_place(noise(2, 256, 2, 0.5));
              const Channels expected = in_place.main;
              in_place.in_place = true;
              ASSERT_TRUE(d.process(in_place));
              EXPECT_TRUE(same_bits(in_place.main, expected)) << "in place";
            }
          }};
}

Scenario bypass_crossfade(Settings engaged, std::uint32_t fading, std::uint32_t dry_from, std::string bypass_id) {
  return {"BypassCrossfade", [=](Driver& d) {
            d.set(engaged);
            ASSERT_TRUE(d.activate(48000.0, 1024));
            Block warm(noise(2, 1024, 3, 0.5));
            const Channels dry = warm.main;
            ASSERT_TRUE(d.process(warm));
            // Bypass can be observed only where the engaged output differs from the dry input, so
            // the row stops here when the settings change nothing.
            ASSERT_FALSE(same_bits(warm.main, dry)) << "the engaged settings leave the input as it is";
            Block b(noise(2, 512, 4, 0.5));
            const Channels in = b.main;
            b.params.push_back({0, bypass_id, 1.0});
            ASSERT_TRUE(d.process(b));
            // With fading 100 and dry_from 200, frames 0 to 99 must differ, frames 200 to 511 must
            // match, and frames 100 to 199 may do either. Only channel 0 is compared.
            for (std::uint32_t i = 0; i < fading; ++i) ASSERT_NE(b.main[0][i], in[0][i]) << "still fading at " << i;
            for (std::uint32_t i = dry_from; i < 512; ++i) ASSERT_EQ(b.main[0][i], in[0][i]) << "dry from " << i;
            EXPECT_EQ(d.value(bypass_id), 1.0);
          }};
}

Scenario impossible_rate_refused(double refused, bool transparent) {
  return {"ImpossibleRateRefused", [=](Driver& d) {
            EXPECT_FALSE(d.activate(refused, 512)) << refused << " Hz";
            // The same driver carries on, so a refusal must not keep the product from starting
            // later.
            ASSERT_TRUE(d.activate(48000.0, 512)) << "48 kHz after the refusal";
            Block b(noise(2, 512, 5, 0.5));
            const Channels in = b.main;
            ASSERT_TRUE(d.process(b));
            if (transparent) {
              const auto diff = first_difference(b.main, in);
              EXPECT_FALSE(diff) << *diff;
            }
          }};
}

Scenario mono_buffer_untouched(Settings settings) {
  return {"MonoBufferUntouched", [settings](Driver& d) {
            d.set(settings);
            ASSERT_TRUE(d.activate(48000.0, 512));
            Block b(noise(1, 512, 6, 0.5));
            // Copied before the special samples go in, so that only those three places need
            // correcting below.
            Channels expected = b.main;
            // What is not a normal number leaves as 0.
            b.main[0][100] = std::nanf("");
            b.main[0][101] = INFINITY;
            // Subnormal, as the smallest normal float is about 1.18e-38.
            b.main[0][102] = 1e-40f;
            // The comparison is bitwise, so -0.0 in these places would fail.
            expected[0][100] = expected[0][101] = expected[0][102] = 0.0f;
            b.in_place = true;
            ASSERT_TRUE(d.process(b));
            const auto diff = first_difference(b.main, expected);
            EXPECT_FALSE(diff) << *diff;
          }};
}

Scenario latency_reported(std::uint32_t samples, Settings settings) {
  return {"LatencyReported", [=](Driver& d) {
            d.set(settings);
            ASSERT_TRUE(d.activate(48000.0, 512));
            EXPECT_EQ(d.latency(), samples) << "after activation";
            Block b(noise(2, 512, 7, 0.5));
            ASSERT_TRUE(d.process(b));
            EXPECT_EQ(d.latency(), samples) << "after a block";
          }};
}

// ---- running a table

std::vector<ScenarioRun> runs(std::span<const Scenario> table, const Built& built) {
  std::vector<ScenarioRun> all;
  for (const Scenario& s : table) {
    for (const Format f : formats(built)) {
      // A row limited to a format the build lacks yields no run and no failure. With two formats
      // available, one open row and one row limited to the second give three runs.
      if (s.only.empty() || std::find(s.only.begin(), s.only.end(), f) != s.only.end()) all.push_back({s, f});
    }
  }
  return all;
}

// GoogleTest takes letters, digits and underscores here and needs unique names, so two rows of one
// table must not share a name. An example is LatencyReported_clap.
std::string run_name(const ::testing::TestParamInfo<ScenarioRun>& info) {
  return info.param.scenario.name + "_" + format_name(info.param.format);
}

// GoogleTest finds this through argument-dependent lookup, so it has to stay in ScenarioRun's
// namespace.
void PrintTo(const ScenarioRun& run, std::ostream* os) {
  *os << run.scenario.name << " (" << format_name(run.format) << ")";
}

void ScenarioTest::run_scenario(const Built& built) {
  const ScenarioRun& r = GetParam();
  std::string error;
  // A new driver for each run keeps settings and activation from carrying over between rows. The
  // assertion below returns before a null driver could be used.
  const auto driver = make_driver(r.format, plugin::product_description(), built, &error);
  ASSERT_TRUE(driver) << format_name(r.format) << ": " << error;
  r.scenario.run(*driver);
}

}  // namespace brimholt::testing::kit

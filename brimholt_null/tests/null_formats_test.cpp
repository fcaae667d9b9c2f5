// The null utility as hosts run it, one table through the offline host, the built .clap and
// the built VST3 bundle, with the reference on the aux port (absent, one channel or two):
// identity and ports, the kit's rows, the residual without a reference, exact nulls, bypass
// and delta against the raw main, bad samples, and block-size invariance with the delay and
// the path changed inside blocks. Latency stays 0 in every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "brimholt_null/src/lib/null_plugin.h"
#include "framework/testing/kit/product_kit.h"

namespace brimholt::null {
namespace {

namespace kit = testing::kit;
using kit::Format;
using testing::Channels;

constexpr std::size_t kFrames = 6000;
// Every 5 ms ramp at 48 kHz is through by this frame (241 steps).
constexpr std::size_t kSettled = 256;

Channels silence(std::size_t channels, std::size_t frames) { return Channels(channels, std::vector<float>(frames)); }
Channels noise(std::size_t channels, std::size_t frames, std::uint32_t seed) {
  return testing::noise(static_cast<std::uint32_t>(channels), frames, seed, 0.5);
}
float flush(float x) { return std::isnormal(x) ? x : 0.0f; }
float db_to_gain(float db) { return std::pow(10.0f, db / 20.0f); }
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// The main input and the reference (absent: the host passes no aux buffer).
struct Input {
  Channels main;
  std::optional<Channels> aux;
};

// A parameter change at an absolute frame of a render.
struct Change {
  std::size_t frame = 0;
  std::string id;
  double plain = 0.0;
};

// Renders in blocks of block_size with the changes sliced into the blocks; latency stays 0.
Channels render(kit::Driver& d, const Input& in, std::size_t block_size, const std::vector<Change>& changes = {}) {
  const std::size_t frames = in.main.front().size();
  Channels out(in.main.size());
  auto slice = [](const Channels& x, std::size_t start, std::size_t n) {
    Channels s(x.size(), std::vector<float>(n));
    for (std::size_t c = 0; c < x.size(); ++c)
      std::copy_n(x[c].begin() + static_cast<std::ptrdiff_t>(start), n, s[c].begin());
    return s;
  };
  for (std::size_t start = 0; start < frames; start += block_size) {
    const std::size_t n = std::min(block_size, frames - start);
    kit::Block b(slice(in.main, start, n));
    if (in.aux) b.aux.push_back(slice(*in.aux, start, n));
    for (const Change& c : changes)
      if (c.frame >= start && c.frame < start + n)
        b.params.push_back({static_cast<std::uint32_t>(c.frame - start), c.id, c.plain});
    EXPECT_TRUE(d.process(b)) << "block at " << start;
    for (std::size_t c = 0; c < out.size(); ++c) out[c].insert(out[c].end(), b.main[c].begin(), b.main[c].end());
  }
  EXPECT_EQ(d.latency(), 0u);
  return out;
}

// Activates at 48 kHz with the settings and renders in 512-frame blocks.
Channels run(kit::Driver& d, const kit::Settings& settings, const Input& in, const std::vector<Change>& changes = {}) {
  d.set(settings);
  EXPECT_TRUE(d.activate(48000.0, 512));
  EXPECT_EQ(d.latency(), 0u);
  return render(d, in, 512, changes);
}

// out[c][i] == expected(c, i) bit for bit for every frame from `from` on.
template <class F>
::testing::AssertionResult matches(const Channels& out, std::size_t channels, std::size_t from, F expected) {
  if (out.size() != channels) return ::testing::AssertionFailure() << "output has " << out.size() << " channels";
  for (std::size_t c = 0; c < channels; ++c) {
    for (std::size_t i = from; i < out[c].size(); ++i) {
      const float e = expected(c, i);
      if (!same_bits(out[c][i], e))
        return ::testing::AssertionFailure()
               << "channel " << c << " frame " << i << ": " << out[c][i] << ", expected " << e;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult normal_or_zero(const Channels& out) {
  for (std::size_t c = 0; c < out.size(); ++c)
    for (std::size_t i = 0; i < out[c].size(); ++i)
      if (out[c][i] != 0.0f && !std::isnormal(out[c][i]))
        return ::testing::AssertionFailure() << "channel " << c << " frame " << i << " is " << out[c][i];
  return ::testing::AssertionSuccess();
}

// ---- rows

const kit::ExpectedIdentity kIdentity{
    .name = "Brimholt Null",
    .params = 7,
    .clap_id = "audio.brimholt.null",
    .clap_features = "audio-effect|utility",
    .vst3_id = "mirBuNll00000000",  // "BrimNull00000000" in COM GUID order
    .vst3_subcategories = "Fx|Tools",
};

// Main stereo in and out and one stereo aux input for the reference, as hosts see them
// (plugin_test.cpp checks the layout itself).
const kit::ExpectedPorts kPorts{.aux_channels = 2};

// A reference that never arrives leaves the main signal times the output gain, delayed on
// the Main path once the delay's crossfade is through.
kit::Scenario unreferenced(bool mono_aux, int mode, int target) {
  const std::string name = std::string(mono_aux ? "MonoAux" : "NoAux") + (mode == 0 ? "Subtract" : "Add") +
                           (target == 0 ? "ReferencePathDelayed" : "MainPathDelayed");
  return {name, [=](kit::Driver& d) {
            Input in{noise(2, kFrames, 1), std::nullopt};
            if (mono_aux) in.aux = noise(1, kFrames, 2);
            const Channels out = run(d,
                                     {{"output", -6.0},
                                      {"delay", 300},
                                      {"mode", static_cast<double>(mode)},
                                      {"delay_target", static_cast<double>(target)}},
                                     in);
            const float g = db_to_gain(-6.0f);
            const std::size_t k = target == 1 ? 300 : 0;
            EXPECT_TRUE(matches(out, 2, target == 1 ? kSettled : 0, [&](std::size_t c, std::size_t i) {
              return flush(i >= k ? in.main[c][i - k] * g : 0.0f);
            }));
          }};
}

void reference_equal_to_main_nulls_exactly(kit::Driver& d) {
  const Channels main = noise(2, kFrames, 5);
  const Channels out = run(d, {}, {main, main});
  EXPECT_TRUE(matches(out, 2, 0, [](std::size_t, std::size_t) { return 0.0f; }));
}

void lagging_reference_nulls_with_the_main_path_delayed(kit::Driver& d) {
  const Channels main = noise(2, kFrames, 6);
  // 6 dB down and 1234 frames late; the reference gain brings it back up.
  Channels reference = silence(2, kFrames);
  const float down = 1.0f / db_to_gain(6.0f);
  for (std::size_t c = 0; c < 2; ++c)
    for (std::size_t i = 1234; i < kFrames; ++i) reference[c][i] = main[c][i - 1234] * down;
  const Channels out = run(d, {{"delay", 1234}, {"delay_target", 1}, {"reference_gain", 6.0}}, {main, reference});
  for (const auto& ch : out)
    for (std::size_t i = kSettled + 1234; i < ch.size(); ++i) ASSERT_LE(std::fabs(ch[i]), 1e-6f) << "frame " << i;
}

void bypass_from_reset_is_the_raw_main_at_once(kit::Driver& d) {
  const Input in{noise(2, kFrames, 7), noise(2, kFrames, 8)};
  const Channels out = run(d, {{"bypass", 1}, {"delay", 500}, {"delay_target", 1}, {"reference_gain", -4.0}}, in);
  EXPECT_TRUE(matches(out, 2, 0, [&](std::size_t c, std::size_t i) { return in.main[c][i]; }));
}

void bypass_fades_to_the_raw_undelayed_main_in_5ms(kit::Driver& d) {
  const Input in{noise(2, kFrames, 9), noise(2, kFrames, 10)};
  const Channels out = run(d, {{"delay", 500}, {"delay_target", 1}}, in, {{1000, "bypass", 1}});
  for (std::size_t i = 0; i < 1230; ++i) ASSERT_NE(out[0][i], in.main[0][i]) << "raw main already at frame " << i;
  EXPECT_TRUE(matches(out, 2, 1000 + 241, [&](std::size_t c, std::size_t i) { return in.main[c][i]; }));
}

void delta_with_a_silent_reference_on_the_reference_path_is_silence(kit::Driver& d) {
  const Channels out = run(d, {{"delta", 1}, {"delay", 100}}, {noise(2, kFrames, 11), silence(2, kFrames)});
  EXPECT_TRUE(matches(out, 2, 0, [](std::size_t, std::size_t) { return 0.0f; }));
}

void delta_with_the_main_path_delayed_plays_delayed_minus_raw_main(kit::Driver& d) {
  const Input in{noise(2, kFrames, 12), silence(2, kFrames)};
  const Channels out = run(d, {{"delta", 1}, {"delay", 64}, {"delay_target", 1}}, in);
  EXPECT_TRUE(matches(out, 2, kSettled,
                      [&](std::size_t c, std::size_t i) { return flush(in.main[c][i - 64] - in.main[c][i]); }));
}

void bad_main_samples_leave_a_clean_output(kit::Driver& d) {
  Input in{noise(2, kFrames, 13), noise(2, kFrames, 14)};
  in.main[0][100] = std::numeric_limits<float>::quiet_NaN();
  in.main[1][2000] = std::numeric_limits<float>::infinity();
  in.main[0][3000] = 1e-41f;
  (*in.aux)[1][4000] = -std::numeric_limits<float>::infinity();
  EXPECT_TRUE(normal_or_zero(run(d, {{"delay", 40}, {"delay_target", 1}, {"mode", 1}}, in)));
}

// Delay, path, gains, mode and the switches change inside blocks of every size.
void block_size_invariance_under_automation(kit::Driver& d) {
  Input in{noise(2, 8192, 15), noise(2, 8192, 16)};
  for (std::size_t c = 0; c < 2; ++c)
    for (std::size_t i = 700; i < 8192; ++i) (*in.aux)[c][i] += 0.8f * in.main[c][i - 700];
  const std::vector<Change> changes = {{333, "delay", 700},          {1500, "delay_target", 1}, {1501, "delay", 900},
                                       {2100, "reference_gain", -3}, {2900, "delay", 20},       {3500, "mode", 1},
                                       {4000, "output", 4},          {5000, "delta", 1},        {6000, "bypass", 1},
                                       {7000, "delay_target", 0},    {7001, "bypass", 0}};
  const kit::Settings start = {{"delay", 0},  {"delay_target", 0}, {"reference_gain", 0}, {"mode", 0},
                               {"output", 0}, {"delta", 0},        {"bypass", 0}};
  std::optional<Channels> whole;
  for (const std::size_t block : {4096, 1, 7, 64, 513}) {
    // Inactive, the start values apply at once instead of ramping in with the first block.
    d.deactivate();
    d.set(start);
    ASSERT_TRUE(d.activate(48000.0, 4096));
    const Channels out = render(d, in, block, changes);
    if (!whole) {
      whole = out;
      EXPECT_NE(out, in.main);
      EXPECT_TRUE(normal_or_zero(out));
      continue;
    }
    const auto diff = kit::first_difference(out, *whole);
    EXPECT_FALSE(diff) << "blocks of " << block << " against one of 4096: " << *diff;
  }
}

const std::vector<kit::Scenario> kScenarios = [] {
  std::vector<kit::Scenario> t = {
      kit::identity_declared(kIdentity),
      kit::clap_ports_declared(kPorts),
      kit::vst3_buses_declared(kPorts),
      // No reference: the main signal itself.
      kit::transparent_when_neutral(),
      kit::latency_reported(0, {{"delay", 4096}, {"delay_target", 1}}),
      // 5 ms at 48 kHz; the last steps of the fade may already round to the dry sample.
      kit::bypass_crossfade({{"output", -6}}, 230, 241),
      kit::mono_buffer_untouched({{"output", 6}, {"delay", 100}, {"delay_target", 1}}),
      kit::impossible_rate_refused(),
      {"ReferenceEqualToMainNullsExactly", reference_equal_to_main_nulls_exactly},
      {"LaggingReferenceNullsWithTheMainPathDelayed", lagging_reference_nulls_with_the_main_path_delayed},
      {"BypassFromResetIsTheRawMainAtOnce", bypass_from_reset_is_the_raw_main_at_once},
      {"BypassFadesToTheRawUndelayedMainIn5ms", bypass_fades_to_the_raw_undelayed_main_in_5ms},
      {"DeltaWithASilentReferenceOnTheReferencePathIsSilence",
       delta_with_a_silent_reference_on_the_reference_path_is_silence},
      {"DeltaWithTheMainPathDelayedPlaysDelayedMinusRawMain",
       delta_with_the_main_path_delayed_plays_delayed_minus_raw_main},
      {"BadMainSamplesLeaveACleanOutput", bad_main_samples_leave_a_clean_output},
      {"BlockSizeInvarianceUnderAutomation", block_size_invariance_under_automation},
  };
  for (const bool mono_aux : {false, true})
    for (const int mode : {0, 1})
      for (const int target : {0, 1}) t.push_back(unreferenced(mono_aux, mode, target));
  return t;
}();

BRIMHOLT_PRODUCT_SCENARIOS(NullFormats, kScenarios);

}  // namespace
}  // namespace brimholt::null

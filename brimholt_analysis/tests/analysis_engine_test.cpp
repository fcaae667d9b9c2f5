// The capture engine: spectrum scale and publication, onsets, statistics, clip counting,
// follower, freeze, kind 7, reset, non-finite input, block-size invariance and push_block
// against push_frame.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "brimholt_analysis/src/engine/analysis_engine.h"

namespace brimholt::analysis {
namespace {

constexpr float kRate = 48000.0f;

// Drives one engine and exposes what it publishes. `shared` is declared before `engine` because
// members are initialised in declaration order and the engine's constructor takes it.
struct Rig {
  explicit Rig(AnalysisKind kind, AnalysisSettings s = {})
      : shared(AnalysisShared::create(kind)), engine(kRate, kind, shared) {
    settings = s;
    engine.configure(settings);
  }
  // Frames of `signal(n)` on both main channels (aux the same when `aux`).
  void push(std::uint64_t frames, const std::function<float(std::uint64_t)>& signal, bool aux = false) {
    // `n` runs on across calls, so a signal continues in phase from one push to the next; frames
    // sent straight to `engine` do not advance it.
    for (std::uint64_t i = 0; i < frames; ++i, ++n) {
      const float v = signal(n);
      engine.push_frame(v, v, AuxFrame{aux, v, v});
    }
  }
  std::shared_ptr<AnalysisShared> shared;
  AnalysisEngine engine;
  AnalysisSettings settings;
  std::uint64_t n = 0;
};

// A hash of the frame number rather than a generator with state, so any run can ask for the same
// sample again. The top 24 bits, divided by 2^23 and shifted down by 1, give values in [-1, 1):
// full scale is never reached, and gain is needed to make it clip.
float noise(std::uint64_t n) {
  std::uint32_t s = static_cast<std::uint32_t>(n) * 2654435761u + 12345u;
  s ^= s >> 13;
  s *= 1274126177u;
  return static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
}
float one(std::uint64_t) { return 1.0f; }
float zero(std::uint64_t) { return 0.0f; }
// Exactly 101 cycles in 4096 frames, so the tone sits on the centre of bin 101. The modulo keeps
// the argument small, and every period repeats the same floats.
float sine_bin101(std::uint64_t n) {
  return static_cast<float>(std::sin(2.0 * std::numbers::pi * 101.0 * static_cast<double>(n % 4096) / 4096.0));
}
// 48 frames per cycle at 48 kHz; frame 12 of each cycle is exactly 1.0, which the peak checks rely
// on. A 4800-frame window holds 100 whole cycles, so its RMS is 0.7071 with no partial-cycle
// error.
float sine_1k(std::uint64_t n) {
  return static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(n % 48) / 48.0));
}

// Without smoothing, a published bin is the power of the latest window alone, so expected values
// need no decay term.
AnalysisSettings raw() {
  AnalysisSettings s;
  s.smoothing_ms = 0.0f;
  return s;
}

// ---------------------------------------------------------------------------------------
// Spectrum

TEST(AnalysisSpectrum, ScaleOfAConstantAndOfASineOnABin) {
  struct Case {
    AnalysisKind kind;
    float (*signal)(std::uint64_t);
    std::size_t bin;
    double expected[3];  // bins bin - 1, bin, bin + 1 (bin - 1 skipped for bin 0)
  };
  // The figures are those of a Hann window with power divided by its mean square, 3/8. A constant
  // gives (1/2)^2 / (3/8) = 2/3 at bin 0 and (1/4)^2 / (3/8) = 1/6 at bin 1, doubled to 1/3 for
  // the one-sided spectrum. In both cases the bins add up to the signal's mean square: 1 for the
  // constant, 1/12 + 1/3 + 1/12 = 1/2 for the sine.
  const Case cases[] = {
      {5, one, 0, {0.0, 2.0 / 3.0, 1.0 / 3.0}},
      {13, one, 0, {0.0, 2.0 / 3.0, 1.0 / 3.0}},
      {5, sine_bin101, 101, {1.0 / 12.0, 1.0 / 3.0, 1.0 / 12.0}},
      {13, sine_bin101, 101, {1.0 / 12.0, 1.0 / 3.0, 1.0 / 12.0}},
      {1, sine_bin101, 101, {1.0 / 12.0, 1.0 / 3.0, 1.0 / 12.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " bin " + std::to_string(c.bin));
    Rig r(c.kind, raw());
    r.push(4096, c.signal, true);
    // Kind 5 fills the two main columns only. The reference is pushed as present for every case,
    // so zeros in its other two columns come from the kind and not from a missing input.
    const std::size_t columns = c.kind == 5 ? 2 : 4;
    for (std::size_t col = 0; col < 4; ++col) {
      // Bin 0 has no lower neighbour, and `bin - 1` would wrap round in unsigned arithmetic.
      for (int d = c.bin == 0 ? 0 : -1; d <= 1; ++d) {
        const double want = col < columns ? c.expected[d + 1] : 0.0;
        EXPECT_NEAR(r.shared->spectrum_value(c.bin + static_cast<std::size_t>(d), col), want, 1e-5) << "column " << col;
      }
      // Five bins away is outside the window's main lobe, so a tone on a bin centre must leave
      // nothing there.
      EXPECT_NEAR(r.shared->spectrum_value(c.bin + 5, col), 0.0, 1e-6);
    }
  }
}

TEST(AnalysisSpectrum, PublishedAtFrame4096ThenEvery1024) {
  Rig r(13);
  // Pairs of total frames pushed and expected sequence. The sequence rises by 2 per publication:
  // one at 4096, when the first window is full, then one per 1024 frames.
  const std::pair<std::uint64_t, std::uint64_t> steps[] = {{4095, 0}, {4096, 2}, {5119, 2}, {5120, 4}, {6144, 6}};
  for (const auto& [frames, sequence] : steps) {
    r.push(frames - r.n, noise);
    EXPECT_EQ(r.shared->spectrum_sequence.load(), sequence) << "after " << frames;
  }
  // A 4096-point transform has 2049 bins from 0 to Nyquist, times four columns.
  std::vector<float> copy(2049 * 4);
  std::uint64_t last = 0;
  EXPECT_TRUE(r.shared->read_spectrum(copy, last));
  EXPECT_EQ(last, 6u);
  EXPECT_FALSE(r.shared->read_spectrum(copy, last)) << "nothing new";
}

TEST(AnalysisSpectrum, SmoothingZeroIsRawPowerAndHeldPeaksFallOnlyAtReset) {
  AnalysisSettings smooth;
  Rig a(13, raw()), b(13, smooth);
  a.push(4096, one);
  b.push(4096, one);
  EXPECT_NEAR(a.shared->spectrum_value(0, 0), 2.0 / 3.0, 1e-5);
  // One hop of 1024 frames against a time constant of 200 ms = 9600 frames: alpha = exp(-0.1067) =
  // 0.899. Smoothing starts from 0, so the first publication shows only 0.101 of the power, about
  // 0.067 in place of 0.667.
  const float alpha = std::exp(-1024.0f / (200.0f * 0.001f * kRate));
  EXPECT_NEAR(b.shared->spectrum_value(0, 0), static_cast<double>(1.0f - alpha) * 2.0 / 3.0, 1e-5);

  AnalysisSettings hold = raw();
  hold.peak_hold = true;
  Rig h(13, hold);
  h.push(4096, one);
  h.push(8192, zero);  // two whole windows of silence
  EXPECT_NEAR(h.shared->spectrum_value(0, 0), 2.0 / 3.0, 1e-5) << "held";
  // Turning the hold off changes which value is published but does not discard the peaks; the next
  // steps turn it on again to show that they were kept all along.
  h.settings.peak_hold = false;
  h.engine.configure(h.settings);
  h.push(1024, zero);
  EXPECT_EQ(h.shared->spectrum_value(0, 0), 0.0f) << "the smoothed value is raw silence";
  h.settings.peak_hold = true;
  h.engine.configure(h.settings);
  h.push(1024, zero);
  EXPECT_NEAR(h.shared->spectrum_value(0, 0), 2.0 / 3.0, 1e-5) << "still held";
  h.engine.reset();
  // A whole window follows the reset, so a hop is published whether or not the reset also empties
  // the input window.
  h.push(4096, zero);
  EXPECT_EQ(h.shared->spectrum_value(0, 0), 0.0f) << "reset drops the peaks";
}

TEST(AnalysisSpectrum, BandHistoryGetsOneFramePerHop) {
  Rig r(3, raw());
  // Hops fall at 4096 and 5120, giving two rows of 96 bands; the sums below read the second row,
  // which starts at index 96.
  r.push(4096 + 1024, sine_1k);
  EXPECT_EQ(r.shared->bands_written.load(), 2u);
  // 1 kHz: band floor(96 ln(50) / ln(1000)) = 54 holds nearly all the power.
  float total = 0.0f;
  for (std::size_t b = 0; b < 96; ++b) total += r.shared->band_history[96 + b].load();
  EXPECT_GT(r.shared->band_history[96 + 54].load(), 0.9f * total);
  EXPECT_NEAR(total, 0.5f, 0.01f);  // a sine's mean square
}

// ---------------------------------------------------------------------------------------
// Onsets

TEST(AnalysisOnsets, FirstHopIsFluxOneAndCooldownSpacesThem) {
  {
    Rig r(13);
    // The onset is counted at the hop, but its flux reaches the level summary only when the
    // statistics window closes at 4800, so the push must go that far.
    r.push(4800, noise);  // one hop (4096) and one statistics window (4800)
    EXPECT_EQ(r.shared->onsets.load(), 1u);
    EXPECT_EQ(r.shared->level_summary().flux_peak, 1.0f);
    EXPECT_EQ(r.shared->level_summary().onset, 1.0f);
  }
  struct Case {
    bool frozen;
  };
  // Frozen and running engines must count alike: freezing stops the histories, not the onset
  // detector.
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.frozen ? "frozen" : "running");
    AnalysisSettings s;
    s.threshold = 0.0f;  // every hop passes; only the cooldown limits them
    s.freeze = c.frozen;
    Rig r(9, s);
    std::uint64_t last = 0;
    for (int w = 1; w <= 20; ++w) {
      r.push(4800, noise);
      const std::uint64_t onsets = r.shared->onsets.load();
      EXPECT_LE(onsets, last + 1) << "at most one per 4800 frames";
      last = onsets;
    }
    // Onsets at hops 4096 + 5120 i (the first hop at least 4800 frames after the last).
    EXPECT_EQ(last, 1u + (96000u - 4096u) / 5120u);
  }
}

// ---------------------------------------------------------------------------------------
// Statistics

TEST(AnalysisStatistics, OneEntryPerWindowWithItsPosition) {
  Rig r(4);
  // The 10 frames left over belong to an unfinished window and must not produce an entry. A
  // position is the frame count at which its window closed: 4800, 9600, 14400.
  r.push(4800 * 3 + 10, noise);
  EXPECT_EQ(r.shared->stats_written.load(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r.shared->stats_positions[i].load(), 4800u * (i + 1));
}

TEST(AnalysisStatistics, CorrelationBalanceAndRms) {
  // The right channel is the left times `right_gain`, so correlation can only be +1, -1 or
  // undefined. A negative `rms_left` means that the level is not checked, as for the noise cases.
  struct Case {
    std::string name;
    float (*left)(std::uint64_t);
    float right_gain;
    float correlation;  // NaN: undefined
    int balance_sign;   // 2: NaN
    float rms_left;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"identical", noise, 1.0f, 1.0f, 0, -1.0f},
      {"inverted", noise, -1.0f, -1.0f, 0, -1.0f},
      {"silence", zero, 1.0f, nan, 2, 0.0f},
      {"right louder", sine_1k, 2.0f, 1.0f, 1, 0.70710678f},
      {"full-scale sine", sine_1k, 1.0f, 1.0f, 0, 0.70710678f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r(2);
    for (std::uint64_t n = 0; n < 4800; ++n) r.engine.push_frame(c.left(n), c.right_gain * c.left(n), AuxFrame{});
    const LevelSummary s = r.shared->level_summary();
    // NaN is unequal to everything, itself included, so the undefined cases need their own branch.
    if (std::isnan(c.correlation)) {
      EXPECT_TRUE(std::isnan(s.correlation));
    } else {
      EXPECT_NEAR(s.correlation, c.correlation, 1e-6);
    }
    if (c.balance_sign == 2) {
      EXPECT_TRUE(std::isnan(s.balance));
    } else if (c.balance_sign == 0) {
      EXPECT_NEAR(s.balance, 0.0f, 1e-6);
    } else {
      // With twice the amplitude on the right, a balance of energies is (4 - 1) / (4 + 1) = 0.6,
      // while one of amplitudes would be 1/3 and fail this bound.
      EXPECT_GT(s.balance, 0.5f);
    }
    if (c.rms_left >= 0.0f) {
      EXPECT_NEAR(s.rms_left, c.rms_left, 1e-5);
    }
    // Holds for every case, silence and inversion included, since RMS scales with the size of the
    // gain and ignores its sign.
    EXPECT_NEAR(s.rms_right, std::fabs(c.right_gain) * s.rms_left, 1e-5);
  }
}

TEST(AnalysisStatistics, AWindowChangeClearsTheRunningWindowOnly) {
  Rig r(11);
  // Three full-scale frames, then a quieter level, leave both a peak and a clip count behind
  // before the window changes.
  r.push(2400, [](std::uint64_t n) { return n < 3 ? 1.0f : 0.25f; });
  r.settings.window_ms = 50.0f;  // 2400 frames: would close at once if the count were kept
  r.engine.configure(r.settings);
  // One frame short of the new window: no entry yet proves that the 2400 frames already counted
  // were dropped. The next frame closes it at position 2400 + 2400 = 4800.
  r.push(2399, zero);
  EXPECT_EQ(r.shared->stats_written.load(), 0u);
  r.push(1, zero);
  EXPECT_EQ(r.shared->stats_written.load(), 1u);
  EXPECT_EQ(r.shared->stats_positions[0].load(), 4800u);
  EXPECT_EQ(r.shared->level_summary().peak_left, 0.0f) << "the peaks before the change are gone";
  EXPECT_EQ(r.shared->clip_samples_left.load(), 3u) << "clip counts survive";
  EXPECT_EQ(r.shared->max_abs_left.load(), 1.0f);
}

// ---------------------------------------------------------------------------------------
// Clip counting

TEST(AnalysisClips, SamplesEventsAndWhichThresholdCounts) {
  struct Case {
    std::string name;
    AnalysisKind kind;
    float threshold;
    float clip_threshold_db;
    std::vector<float> samples;
    std::uint64_t clipped;
    std::uint64_t events;
  };
  // An event is an unbroken run of clipped samples, whatever their signs: {1, -1, 1} is three
  // samples but one event, while {1, 0.5, -1} is two events. -6 dB is about 0.501, so 0.6 clips
  // and 0.4 ends the run.
  const Case cases[] = {
      {"+-1.0 at 0 dBFS", 11, 0.0f, 0.0f, {1.0f, 0.5f, -1.0f}, 2, 2},
      {"three in a row", 11, 0.0f, 0.0f, {1.0f, -1.0f, 1.0f, 0.0f}, 3, 1},
      {"just below", 13, 0.0f, 0.0f, {0.9999f}, 0, 0},
      {"kind 11 reads threshold", 11, -6.0f, 0.0f, {0.6f, 0.6f}, 2, 1},
      {"kind 13 ignores threshold", 13, -6.0f, 0.0f, {0.6f, 0.6f}, 0, 0},
      {"kind 13 reads clip_threshold_db", 13, 0.0f, -6.0f, {0.6f, 0.4f, 0.6f}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisSettings s;
    s.threshold = c.threshold;
    s.clip_threshold_db = c.clip_threshold_db;
    Rig r(c.kind, s);
    for (float x : c.samples) r.engine.push_frame(x, 0.0f, AuxFrame{});
    // Filling up to exactly one 4800-frame window makes the engine close it; the zeros also end
    // any run still open.
    r.push(4800 - c.samples.size(), zero);
    EXPECT_EQ(r.shared->clip_samples_left.load(), c.clipped);
    EXPECT_EQ(r.shared->clip_events_left.load(), c.events);
    EXPECT_EQ(r.shared->clip_samples_right.load(), 0u);
  }
}

// ---------------------------------------------------------------------------------------
// Envelope follower (read through the history of kind 12)

float newest_follower(const AnalysisShared& s) {
  std::vector<WindowFrame> out;
  EXPECT_TRUE(s.read_window(out, 1));
  // EXPECT_TRUE lets the helper carry on after a failed read, so an empty result needs a value of
  // its own before `back()` is reached.
  return out.empty() ? -1.0f : out.back().extra_a;
}

TEST(AnalysisFollower, AttackReleaseModeAndModeChange) {
  // A one-pole follower covers 1 - 1/e = 0.632 of a step in one time constant. The attack of 10 ms
  // is 480 frames and the release of 100 ms is 4800, which are the lengths pushed below.
  const float target = 1.0f - 1.0f / std::numbers::e_v<float>;
  AnalysisSettings s;
  s.attack_ms = 10.0f;
  s.release_ms = 100.0f;
  Rig r(12, s);
  r.push(480, one);
  EXPECT_NEAR(newest_follower(*r.shared), target, 1e-3) << "attack";
  // A hundred attack times bring the follower to 1, so the release starts from a known level and
  // falls to 1/e = 0.368.
  r.push(48000, one);
  r.push(4800, zero);
  EXPECT_NEAR(newest_follower(*r.shared), 1.0f - target, 1e-3) << "release";

  r.settings.mode = 1;
  r.engine.configure(r.settings);
  // After one frame the mean square is about 0.25 / 480 = 0.0005, whose root is 0.023. Carrying on
  // from the old level of 0.368 would land far above the 0.05 limit.
  r.push(1, [](std::uint64_t) { return 0.5f; });
  EXPECT_LT(newest_follower(*r.shared), 0.05f) << "a mode change starts from 0";
  r.push(48000, [](std::uint64_t) { return 0.5f; });
  EXPECT_NEAR(newest_follower(*r.shared), 0.5f, 1e-4) << "mean square, published as its root";
}

// ---------------------------------------------------------------------------------------
// Freeze

TEST(AnalysisFreeze, OnlyAuxClipsPeaksAndOnsetsArePublishedAndLeavingRestarts) {
  AnalysisSettings s = raw();
  Rig r(13, s);
  // Half-scale noise cannot clip, so the single clip and the peak of 1.0 found later must come
  // from the frozen stretch.
  r.push(4800, [](std::uint64_t n) { return 0.5f * noise(n); });
  const std::uint64_t history = r.shared->history_written.load();
  const std::uint64_t sequence = r.shared->spectrum_sequence.load();
  const LevelSummary before = r.shared->level_summary();
  const float bin = r.shared->spectrum_value(10, 0);
  const std::uint64_t epoch = r.shared->epoch.load();
  r.settings.freeze = true;
  r.engine.configure(r.settings);
  r.engine.set_transport(90.0f, 1.5);
  // Two whole windows pass while frozen, enough to show that no statistics entry is added. Frame 7
  // is the only clip. The reference is there on even frames, so the last one, 9599, has none.
  for (std::uint64_t n = 0; n < 9600; ++n)
    r.engine.push_frame(n == 7 ? 1.0f : 0.0f, 0.0f, AuxFrame{n % 2 == 0, 0.1f, 0.1f});
  EXPECT_EQ(r.shared->history_written.load(), history);
  EXPECT_EQ(r.shared->spectrum_sequence.load(), sequence);
  EXPECT_EQ(r.shared->stats_written.load(), 1u);
  EXPECT_EQ(r.shared->level_summary().rms_left, before.rms_left);
  EXPECT_EQ(r.shared->tempo.load(), 120.0f);
  EXPECT_FALSE(r.shared->aux_present.load()) << "the last frame had none";
  EXPECT_EQ(r.shared->clip_samples_left.load(), 1u);
  EXPECT_EQ(r.shared->max_abs_left.load(), 1.0f);
  EXPECT_GE(r.shared->onsets.load(), 1u);

  r.settings.freeze = false;
  // Taking the new setting is itself the restart: the histories are emptied and the epoch moves on
  // before any further frame arrives.
  r.engine.configure(r.settings);
  EXPECT_EQ(r.shared->history_written.load(), 0u);
  EXPECT_EQ(r.shared->stats_written.load(), 0u);
  EXPECT_EQ(r.shared->bands_written.load(), 0u);
  EXPECT_EQ(r.shared->epoch.load(), epoch + 1);
  EXPECT_EQ(r.shared->spectrum_value(10, 0), bin) << "kept until the next hop";
  // 1024 frames contain exactly one hop, and it publishes at once; an engine that had to gather a
  // fresh 4096-frame window would not have reached it.
  r.push(1024, zero);
  EXPECT_EQ(r.shared->spectrum_sequence.load(), sequence + 2);
  EXPECT_EQ(r.shared->history_written.load(), 1024u);
}

// ---------------------------------------------------------------------------------------
// Kind 7 and reset

TEST(AnalysisKind7, WritesOnlyItsHistory) {
  Rig r(7);
  r.engine.set_transport(90.0f, 3.5);
  // A gain of 1.5 takes the noise past full scale, so the zero clip count and zero maximum below
  // mean that nothing was measured, not that nothing was there.
  r.push(20000, [](std::uint64_t n) { return 1.5f * noise(n); });
  EXPECT_EQ(r.shared->history_written.load(), 20000u);
  // 120 and 0 are the values from before `set_transport`: the host's 90 and 3.5 are not published
  // by this kind.
  EXPECT_EQ(r.shared->tempo.load(), 120.0f);
  EXPECT_EQ(r.shared->beat_phase.load(), 0.0f);
  // The counters are unsigned, so a sum of 0 means that each one is 0.
  EXPECT_EQ(r.shared->stats_written.load() + r.shared->clip_samples_left.load() + r.shared->onsets.load(), 0u);
  EXPECT_EQ(r.shared->max_abs_left.load(), 0.0f);
  const LevelSummary s = r.shared->level_summary();
  EXPECT_TRUE(std::isnan(s.peak_left) && std::isnan(s.rms_left) && std::isnan(s.correlation) && std::isnan(s.onset));
}

TEST(AnalysisReset, KeepsTempoCoefficientsClipLevelWindowAndSettings) {
  AnalysisSettings s;
  s.attack_ms = 5.0f;
  s.window_ms = 50.0f;
  s.clip_threshold_db = -6.0f;
  Rig r(13, s);
  r.engine.set_transport(90.0f, 0.0);
  // More than one 2400-frame window, so a statistics entry exists for the reset to remove.
  r.push(3000, noise);
  const std::uint64_t epoch = r.shared->epoch.load();
  r.shared->request_reset();
  // The request is only a flag; it is carried out and cleared in `configure`, which also passes
  // the unchanged settings again.
  r.engine.configure(r.settings);  // takes the request
  EXPECT_FALSE(r.shared->reset_requested.load());
  EXPECT_EQ(r.shared->epoch.load(), epoch + 1);
  EXPECT_EQ(r.shared->history_written.load(), 0u);
  EXPECT_EQ(r.shared->sample_rate.load(), 48000u);
  EXPECT_TRUE(std::isnan(r.shared->level_summary().rms_left));
  // 240 frames are the 5 ms attack, one time constant, so the follower must stand at 0.6 * 0.632 =
  // 0.379. They also exceed the -6 dB clip level of 0.501, and each is counted below.
  r.push(240, [](std::uint64_t) { return 0.6f; });
  std::vector<WindowFrame> out;
  // The last argument selects what the extra columns carry: the follower in `extra_a` for 12, the
  // tempo in `extra_b` for 0.
  ASSERT_TRUE(r.shared->read_window_for(out, 1, 12));
  EXPECT_NEAR(out[0].extra_a, 0.6f * (1.0f - 1.0f / std::numbers::e_v<float>), 1e-3) << "attack coefficient kept";
  ASSERT_TRUE(r.shared->read_window_for(out, 1, 0));
  EXPECT_EQ(out[0].extra_b, 90.0f) << "tempo kept";
  // 240 + 2160 = 2400 frames since the reset, one whole window.
  r.push(2160, zero);
  EXPECT_EQ(r.shared->stats_written.load(), 1u) << "window of 2400 kept";
  EXPECT_EQ(r.shared->clip_samples_left.load(), 240u) << "clip level kept";
}

// ---------------------------------------------------------------------------------------
// Non-finite input

TEST(AnalysisNonFinite, ABurstOnMainAndAuxLeavesEverythingFinite) {
  const float inf = std::numeric_limits<float>::infinity();
  // Left and right take different entries of this cycle, so NaN and both infinities meet in
  // varying pairs. A single one admitted to recursive state, such as the follower or the spectrum
  // smoothing, would stay there.
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf};
  AnalysisSettings s;
  s.envelope_mode = 1;
  Rig r(13, s);
  for (int i = 0; i < 300; ++i) {
    const float x = bad[i % 3];
    r.engine.push_frame(x, bad[(i + 1) % 3], AuxFrame{true, x, x});
  }
  // 9600 frames in all. The second window covers frames 4800 to 9599 and the last hop, at 9216,
  // looks back to 5120, so both are clear of the 300 bad frames.
  r.push(9600 - 300, sine_1k, true);  // the second window (and the last hop) hold the tone alone
  const LevelSummary sum = r.shared->level_summary();
  for (float v :
       {sum.peak_left, sum.peak_right, sum.rms_left, sum.rms_right, sum.correlation, sum.balance, sum.flux_peak})
    EXPECT_TRUE(std::isfinite(v));
  EXPECT_NEAR(sum.rms_left, 0.70710678f, 1e-4);
  for (std::size_t i = 0; i < r.shared->spectrum.size(); ++i)
    ASSERT_TRUE(std::isfinite(r.shared->spectrum[i].load())) << i;
  std::vector<WindowFrame> out;
  ASSERT_TRUE(r.shared->read_window_for(out, 4800, 12));
  for (const WindowFrame& f : out) ASSERT_TRUE(std::isfinite(f.extra_a) && std::isfinite(f.extra_b));
  EXPECT_GT(out.back().extra_a, 0.5f);
  EXPECT_LE(out.back().extra_a, 1.0f);
  // The sine's own peak is exactly 1.0, so an infinity taken into the maximum would show here.
  EXPECT_EQ(r.shared->max_abs_left.load(), 1.0f);
}

// ---------------------------------------------------------------------------------------
// Block-size invariance: configure and set_transport once per block

struct Record {
  std::vector<float> history, spectrum, bands;
  std::vector<LevelSummary> stats;
  std::vector<std::uint64_t> counters;
};

Record snapshot(const AnalysisShared& s) {
  Record r;
  // Reads from slot 0 up to the written counts, so it suits only runs short enough that those
  // counts stay within the buffers.
  for (std::size_t i = 0; i < s.history_written.load() * s.history_channels; ++i)
    r.history.push_back(s.history[i].load());
  for (std::size_t i = 0; i < s.spectrum.size(); ++i) r.spectrum.push_back(s.spectrum[i].load());
  for (std::size_t i = 0; i < s.bands_written.load() * 96; ++i) r.bands.push_back(s.band_history[i].load());
  for (std::size_t i = 0; i < s.stats_written.load(); ++i) r.stats.push_back(s.stats_entry(i));
  r.counters = {s.history_written,
                s.stats_written,
                s.spectrum_sequence,
                s.bands_written,
                s.clip_samples_left,
                s.clip_events_right,
                s.onsets,
                s.epoch};
  return r;
}

// Renders 30000 frames in blocks of the given size. Samples depend on the frame index alone, so
// each split feeds the same input and only the calls between blocks differ.
Record render(std::size_t block) {
  AnalysisSettings s;
  s.peak_hold = true;
  auto shared = AnalysisShared::create(13);
  AnalysisEngine e(kRate, 13, shared);
  const std::size_t total = 30000;
  // Beats per frame at 128 beats per minute, so each block is given the host position of its first
  // frame.
  const double bps = 128.0 / (48000.0 * 60.0);
  for (std::size_t start = 0; start < total; start += block) {
    e.configure(s);
    e.set_transport(128.0f, 4.0 + static_cast<double>(start) * bps);
    for (std::size_t i = start; i < std::min(total, start + block); ++i) {
      // The gain of 1.2 makes some samples clip, which puts the clip counters into the comparison;
      // the right channel mixes in shifted noise so that correlation is not simply 1.
      const float x = 1.2f * noise(i);
      e.push_frame(x, 0.5f * x + 0.3f * noise(i + 7), AuxFrame{true, noise(i + 3), 0.25f});
    }
  }
  return snapshot(*shared);
}

TEST(AnalysisEngineBlocks, SplitsGiveTheWholeRunsRecord) {
  const Record whole = render(30000);
  // Blocks of 1 call `configure` before every frame; 7 and 513 do not divide the 1024-frame hop,
  // so their ends drift across it, while 64 stays aligned.
  for (std::size_t block : {1u, 7u, 64u, 513u}) {
    SCOPED_TRACE("block " + std::to_string(block));
    const Record split = render(block);
    EXPECT_EQ(split.counters, whole.counters);
    EXPECT_EQ(split.spectrum, whole.spectrum);
    EXPECT_EQ(split.bands, whole.bands);
    // Sizes are asserted first because the loop indexes both vectors.
    ASSERT_EQ(split.history.size(), whole.history.size());
    for (std::size_t i = 0; i < whole.history.size(); ++i) {
      // Channel 4 is the beat phase: the host's position per block against the running sum.
      if (i % 8 == 4) {
        // A position recomputed per block and one summed frame by frame round differently, so only
        // this channel gets a tolerance.
        ASSERT_NEAR(split.history[i], whole.history[i], 1e-5) << i;
      } else {
        ASSERT_EQ(split.history[i], whole.history[i]) << i;
      }
    }
    ASSERT_EQ(split.stats.size(), whole.stats.size());
    for (std::size_t i = 0; i < whole.stats.size(); ++i) {
      EXPECT_EQ(split.stats[i].rms_left, whole.stats[i].rms_left);
      EXPECT_EQ(split.stats[i].correlation, whole.stats[i].correlation);
      EXPECT_EQ(split.stats[i].flux_peak, whole.stats[i].flux_peak);
    }
  }
}

// push_block against push_frame frame by frame, for every kind: the whole record bit for bit
// (blocks of varied length cut anywhere against hops and windows, a reference present for
// the whole block, part of it or none, non-finite samples, settings changed between blocks).
TEST(AnalysisEngineBlocks, PushBlockMatchesFrameByFrame) {
  // Comparing bit patterns lets equal NaNs match, which `==` would not, and tells -0 from +0.
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (AnalysisKind kind = 0; kind <= kMaxAnalysisKind; ++kind) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    auto by_frame = AnalysisShared::create(kind), by_block = AnalysisShared::create(kind);
    // The local `one` hides the signal function of that name. Both engines get identical calls
    // between blocks and differ only in how the frames go in.
    AnalysisEngine one(kRate, kind, by_frame), many(kRate, kind, by_block);
    std::uint64_t n = 0;
    double beat = 1.5;
    for (std::size_t block = 0; n < 3 * 48000; ++block) {
      AnalysisSettings s;
      // Each setting toggles with its own period in blocks, so many combinations occur. Freezing
      // covers the last three blocks of every 29 and thus also exercises the restart on leaving.
      s.freeze = block % 29 > 25;
      s.window_ms = block / 40 % 2 ? 10.0f : 100.0f;
      s.envelope_mode = block / 15 % 2;
      s.mode = block / 25 % 2;
      s.smoothing_ms = block / 33 % 2 ? 0.0f : 200.0f;
      s.peak_hold = block / 20 % 2;
      s.clip_threshold_db = -6.0f;
      s.threshold = block / 10 % 2 ? -3.0f : 0.2f;
      s.flux_threshold = 0.1f;
      one.configure(s);
      many.configure(s);
      one.set_transport(100.0f, beat);
      many.set_transport(100.0f, beat);
      // Every sixth block has 1 to 7 frames, the others 100 to 1399: block 1 gives 100 + 7919 %
      // 1300 = 219. With a 10 ms window, 480 frames, a long block can close several windows.
      const std::size_t frames = block % 6 == 0 ? 1 + block % 7 : 100 + (block * 7919) % 1300;
      // In turn no reference, one for the first third of the block, and one throughout; block 1
      // has it for 73 of its 219 frames.
      const std::size_t aux_frames = block % 3 == 0 ? 0 : block % 3 == 1 ? frames / 3 : frames;
      std::vector<float> l(frames), r(frames), al(frames), ar(frames);
      for (std::size_t i = 0; i < frames; ++i, ++n) {
        const float level = n > 48000 && n < 96000 ? 0.0f : 1.1f;  // a second of silence
        l[i] = level * noise(n);
        // Every fifth block has identical channels. The copy is taken before the NaN is written
        // into the left, so the right stays finite there.
        r[i] = block % 5 == 2 ? l[i] : level * noise(n + 99);
        al[i] = 0.5f * noise(n + 5);
        ar[i] = -al[i];
        // 1009 and 997 are primes, so after frame 0 the two kinds of bad sample never fall on the
        // same frame within this run.
        if (n % 1009 == 0) l[i] = std::numeric_limits<float>::quiet_NaN();
        if (n % 997 == 0) ar[i] = std::numeric_limits<float>::infinity();
      }
      for (std::size_t i = 0; i < frames; ++i) one.push_frame(l[i], r[i], AuxFrame{i < aux_frames, al[i], ar[i]});
      many.push_block(l.data(), r.data(), al.data(), ar.data(), frames, aux_frames);
      beat += static_cast<double>(frames) * 100.0 / (48000.0 * 60.0);
    }
    const AnalysisShared& a = *by_frame;
    const AnalysisShared& b = *by_block;
    // The whole buffer is compared, not just the part written, so a stray write outside it would
    // show as well.
    for (std::size_t i = 0; i < a.history.size(); ++i)
      ASSERT_EQ(bits(a.history[i].load()), bits(b.history[i].load())) << "history " << i;
    for (std::size_t i = 0; i < a.spectrum.size(); ++i)
      ASSERT_EQ(bits(a.spectrum[i].load()), bits(b.spectrum[i].load())) << "spectrum " << i;
    for (std::size_t i = 0; i < a.band_history.size(); ++i)
      ASSERT_EQ(bits(a.band_history[i].load()), bits(b.band_history[i].load())) << "bands " << i;
    for (std::size_t i = 0; i < AnalysisShared::kStatsSlots; ++i) {
      const LevelSummary x = a.stats_entry(i), y = b.stats_entry(i);
      // Comparing bytes covers every field and lets the NaN of an empty slot match itself.
      ASSERT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "stats " << i;
      ASSERT_EQ(a.stats_positions[i].load(), b.stats_positions[i].load()) << i;
    }
    const std::vector<std::uint64_t> counts_a = {
        a.history_written,    a.stats_written,    a.spectrum_sequence, a.bands_written, a.clip_samples_left,
        a.clip_samples_right, a.clip_events_left, a.clip_events_right, a.onsets,        a.epoch};
    const std::vector<std::uint64_t> counts_b = {
        b.history_written,    b.stats_written,    b.spectrum_sequence, b.bands_written, b.clip_samples_left,
        b.clip_samples_right, b.clip_events_left, b.clip_events_right, b.onsets,        b.epoch};
    EXPECT_EQ(counts_a, counts_b);
    EXPECT_EQ(bits(a.max_abs_left.load()), bits(b.max_abs_left.load()));
    EXPECT_EQ(bits(a.beat_phase.load()), bits(b.beat_phase.load()));
    EXPECT_EQ(a.aux_present.load(), b.aux_present.load());
  }
}

}  // namespace
}  // namespace brimholt::analysis

// The kick voice and its clicks on their own: the noise sequence after every reset, the
// clicks' onset, level, pan and tune, the body's pitch (transposition, tune, the upper
// limit), the note length and its end fade, the retrigger crossfade, velocity and drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "brimholt_kick/src/dsp/kick_clicks.h"
#include "brimholt_kick/src/dsp/kick_voice.h"

namespace brimholt::kick {
namespace {

constexpr float kRate = 48000.0f;
constexpr double kPi = 3.14159265358979323846;

KickTrigger note_on(int note = 36, float velocity = 1.0f) { return {true, static_cast<std::uint8_t>(note), velocity}; }

KickVoiceParams silent_clicks(KickVoiceParams p = {}) {
  for (ClickSettings& c : p.clicks) c.level = 0.0f;
  return p;
}

KickVoiceParams clicks_only(KickVoiceParams p = {}) {
  p.amp = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  return p;
}

// A steady body: every pitch node at `hz`, every amplitude node at 1, no clicks.
KickVoiceParams steady(float hz) {
  KickVoiceParams p = silent_clicks();
  p.pitch = {hz, hz, hz, hz, hz};
  p.amp = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  return p;
}

// Renders `frames` samples, the first with `first` as trigger.
std::vector<StereoOut> render(KickVoice& v, const KickVoiceParams& p, std::size_t frames, KickTrigger first) {
  std::vector<StereoOut> out;
  for (std::size_t i = 0; i < frames; ++i) out.push_back(v.render(p, i == 0 ? first : KickTrigger{}));
  return out;
}

TEST(KickClicks, NoiseSequenceRestartsAtEveryReset) {
  KickVoice v(kRate);
  const std::uint32_t expected[] = {1359758873u, 3761132862u, 2075758394u};
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(v.noise_state(), kNoiseSeed);
    v.render({}, note_on());
    for (const std::uint32_t s : expected) {
      EXPECT_EQ(v.noise_state(), s) << "round " << round;
      v.render({}, {});
    }
    // Later notes continue the sequence; only a reset restarts it.
    v.render({}, note_on());
    EXPECT_NE(v.noise_state(), expected[0]);
    v.reset();
  }
  EXPECT_NEAR(noise_value(1359758873u), -0.36681f, 1e-5f);
  EXPECT_NEAR(noise_value(3761132862u), 0.75141f, 1e-5f);
  EXPECT_NEAR(noise_value(2075758394u), -0.03340f, 1e-5f);
}

TEST(KickClicks, OnsetRampsFromZeroToFullShapeIn24SamplesAt48kHz) {
  // The metal tick alone, centred: it has no noise, so its full shape is known.
  KickVoiceParams p = clicks_only();
  p.clicks[kNoiseSnap].level = 0.0f;
  p.clicks[kChirp].level = 0.0f;
  p.clicks[kMetalTick].level = 1.0f;
  KickVoice v(kRate);
  const auto out = render(v, p, 60, note_on());
  EXPECT_EQ(out[0].left, 0.0f);
  EXPECT_EQ(out[0].right, 0.0f);
  const float centre = std::sqrt(0.5f);
  for (std::size_t n = 1; n < out.size(); ++n) {
    const float t = static_cast<float>(n) / kRate;
    const float onset = std::min(static_cast<float>(n) / 24.0f, 1.0f);
    const float full = metal_tick(t, 1.0f, {1.0f, 1.0f, 1.0f}) * centre;
    EXPECT_NEAR(out[n].left, full * onset, 1e-5f) << "sample " << n;
    EXPECT_EQ(out[n].left, out[n].right) << "sample " << n;
  }
}

TEST(KickClicks, LevelZeroSilencesAClickWhileTheNoiseRunsOn) {
  KickVoiceParams loud = clicks_only();
  KickVoiceParams muted = loud;
  for (ClickSettings& c : muted.clicks) c.level = 0.0f;
  KickVoice a(kRate), b(kRate);
  const auto heard = render(a, loud, 500, note_on());
  const auto silent = render(b, muted, 500, note_on());
  EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](StereoOut s) { return s.left != 0.0f; }));
  EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](StereoOut s) { return s.left == 0.0f && s.right == 0.0f; }));
  EXPECT_EQ(a.noise_state(), b.noise_state());

  // The next note's noise snap does not depend on the other clicks' levels before it.
  KickVoiceParams snap_only = clicks_only();
  snap_only.clicks[kMetalTick].level = 0.0f;
  snap_only.clicks[kChirp].level = 0.0f;
  EXPECT_EQ(render(a, snap_only, 300, note_on()).back().left, render(b, snap_only, 300, note_on()).back().left);
}

TEST(KickClicks, PanFullyLeftPutsEveryClickLeft) {
  KickVoiceParams p = clicks_only();
  for (ClickSettings& c : p.clicks) {
    c.level = 1.0f;
    c.pan = -1.0f;
  }
  KickVoice v(kRate);
  const auto out = render(v, p, 1000, note_on());
  double left_energy = 0.0;
  for (const StereoOut s : out) {
    EXPECT_EQ(s.right, 0.0f);
    left_energy += static_cast<double>(s.left) * static_cast<double>(s.left);
  }
  EXPECT_GT(left_energy, 1.0);
  // The body stays centred.
  KickVoice centred(kRate);
  const auto body = render(centred, silent_clicks(steady(100.0f)), 200, note_on());
  for (const StereoOut s : body) EXPECT_EQ(s.left, s.right);
}

TEST(KickClicks, TuneMovesTheNoiseSnapsSineAndDecayButOnlyTheChirpsSweep) {
  // An octave up, the noise snap at t is the untuned one at 2t: twice the sine frequency,
  // half the decay time.
  for (float t = 0.0f; t < 0.03f; t += 0.0001f)
    EXPECT_NEAR(noise_snap(t, 2.0f, 1.0f, {1, 1, 1}), noise_snap(2.0f * t, 1.0f, 1.0f, {1, 1, 1}), 2e-5f) << t;
  // The chirp keeps its 12 ms decay at every tune: the peak between 12 and 14 ms lies under
  // e^-1 and above e^-(14/12).
  for (const float tune : {-12.0f, 0.0f, 12.0f}) {
    float peak = 0.0f;
    for (float t = 0.012f; t <= 0.014f; t += 1.0f / 192000.0f)
      peak = std::max(peak, std::fabs(chirp(t, tune_ratio(tune), {1, 1, 1})));
    EXPECT_LE(peak, std::exp(-1.0f)) << tune;
    EXPECT_GE(peak, 0.97f * std::exp(-14.0f / 12.0f)) << tune;
  }
  // Tune +12 doubles the chirp's sweep: early on (phase below pi / 2) its phase at t is
  // twice the untuned one.
  const float t = 1e-5f;
  const float decay = std::exp(-t / 0.012f);
  EXPECT_NEAR(std::asin(chirp(t, 2.0f, {1, 1, 1}) / decay), 2.0f * std::asin(chirp(t, 1.0f, {1, 1, 1}) / decay), 1e-4f);
}

TEST(KickVoice, BodyPitchFollowsNoteAndTune) {
  struct Case {
    int note;
    float tune;
    float hz;
  };
  for (const Case c : {Case{36, 0.0f, 110.0f}, Case{48, 0.0f, 220.0f}, Case{24, 0.0f, 55.0f}, Case{36, 12.0f, 220.0f},
                       Case{24, 12.0f, 110.0f}}) {
    KickVoiceParams p = steady(110.0f);
    p.tune = c.tune;
    KickVoice v(kRate);
    const auto out = render(v, p, 4000, note_on(c.note));
    EXPECT_NEAR(v.detectors()[kDetectorPitch] * 2000.0f, c.hz, 1e-3f) << c.note;
    // A steady sine from phase 0 (the end fade is far away).
    for (std::size_t n = 0; n < out.size(); ++n) {
      const double expected =
          std::sin(2.0 * kPi * static_cast<double>(c.hz) * static_cast<double>(n) / static_cast<double>(kRate));
      ASSERT_NEAR(out[n].left, expected, 2e-3) << "note " << c.note << " tune " << c.tune << " sample " << n;
    }
  }
}

TEST(KickVoice, AVeryHighNoteIsLimitedBelowNyquist) {
  KickVoiceParams p = steady(2000.0f);
  KickVoice v(kRate);
  v.render(p, note_on(127));
  EXPECT_FLOAT_EQ(v.detectors()[kDetectorPitch] * 2000.0f, 21600.0f);
}

TEST(KickVoice, LengthSetsTheNoteAndItsTwoMillisecondEndFade) {
  EXPECT_EQ(KickVoice::length_samples(40.0f, kRate), 1920u);
  EXPECT_EQ(KickVoice::length_samples(450.0f, 44100.0f), 19845u);
  EXPECT_EQ(KickVoice::length_samples(std::nanf(""), kRate), 1u);
  EXPECT_EQ(KickVoice::length_samples(0.0f, kRate), 1u);

  KickVoiceParams p = steady(100.0f);
  p.length = 40.0f;
  KickVoice v(kRate);
  std::vector<float> envelope;
  for (int n = 0; n < 1925; ++n) {
    v.render(p, n == 0 ? note_on() : KickTrigger{});
    envelope.push_back(v.detectors()[kDetectorEnvelope]);
    if (n < 1920) {
      EXPECT_TRUE(v.active()) << n;
    }
  }
  for (int n = 0; n <= 1823; ++n) ASSERT_NEAR(envelope[n], 1.0f, 1e-5f) << n;
  EXPECT_NEAR(envelope[1825], 95.0f / 96.0f, 1e-4f);
  EXPECT_NEAR(envelope[1919], 1.0f / 96.0f, 1e-4f);
  EXPECT_FALSE(v.active());
  EXPECT_EQ(envelope[1920], 0.0f);
  EXPECT_EQ(v.detectors()[kDetectorPosition], 1.0f);
}

TEST(KickVoice, RetriggerCrossfadesFromTheLastOutputIn96Samples) {
  const KickVoiceParams p = silent_clicks();
  KickVoice v(kRate);
  auto out = render(v, p, 700, note_on());
  const auto after = render(v, p, 400, note_on(40));
  EXPECT_EQ(after[0].left, out.back().left);
  EXPECT_EQ(after[0].right, out.back().right);
  // From the 97th sample on the note is the new one alone, as from a silent start.
  KickVoice fresh(kRate);
  const auto alone = render(fresh, p, 400, note_on(40));
  for (std::size_t n = 0; n < 96; ++n) EXPECT_NE(after[n].left, alone[n].left) << n;
  for (std::size_t n = 97; n < after.size(); ++n) ASSERT_EQ(after[n].left, alone[n].left) << n;
  EXPECT_EQ(v.retrigger_fade(), 0.0f);
}

TEST(KickVoice, VelocityScalesEverythingLinearly) {
  const KickVoiceParams p{};  // body and all three clicks
  KickVoice full(kRate), half(kRate);
  const auto a = render(full, p, 3000, note_on(36, 1.0f));
  const auto b = render(half, p, 3000, note_on(36, 0.5f));
  for (std::size_t n = 0; n < a.size(); ++n) {
    ASSERT_EQ(b[n].left, 0.5f * a[n].left) << n;
    ASSERT_EQ(b[n].right, 0.5f * a[n].right) << n;
  }
}

TEST(KickVoice, FullDriveKeepsFullScale) {
  KickVoiceParams p = steady(60.0f);
  p.drive = 1.0f;
  KickVoice v(kRate);
  float peak = 0.0f;
  for (const StereoOut s : render(v, p, 4000, note_on())) peak = std::max(peak, std::fabs(s.left));
  EXPECT_LE(peak, 1.0f);
  EXPECT_GT(peak, 0.9999f);
}

TEST(KickVoice, ResetSilencesButKeepsRateAndTransposition) {
  KickVoice v(44100.0f);
  render(v, {}, 100, note_on(48));
  v.reset();
  EXPECT_FALSE(v.active());
  EXPECT_EQ(v.sample_count(), 0u);
  EXPECT_EQ(v.noise_state(), kNoiseSeed);
  EXPECT_EQ(v.sample_rate(), 44100.0f);
  EXPECT_EQ(v.note_ratio(), 2.0f);
  const StereoOut s = v.render({}, {});
  EXPECT_EQ(s.left, 0.0f);
  EXPECT_EQ(v.detectors(), (std::array<float, kDetectorCount>{}));
}

}  // namespace
}  // namespace brimholt::kick

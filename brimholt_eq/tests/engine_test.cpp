// The band engine's behaviour: steady-state gains against the drawn response, the dynamic
// law and its timing, band transitions, solo, non-finite input, bypass and delta.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "brimholt_eq/src/dsp/biquad/band_response.h"
#include "brimholt_eq/src/lib/eq_engine.h"
#include "framework/plugin/params.h"

namespace brimholt::eq {
namespace {

// An engine with its own parameters; settings apply at once (smoothers snapped).
struct Rig {
  // Members are initialised in the order they are declared, so the parameters exist before the map
  // that is built over them.
  explicit Rig(float sample_rate) : rate(sample_rate), engine(sample_rate) {}

  // Snapping after every set means that the next block starts on the new value, with no ramp to
  // wait out.
  void set(const std::string& id, float plain) {
    map.entry(*map.index_of_id(id)).param->set_plain_value(plain);
    map.snap_smoothers();
  }
  // Reads the switches when called, so a set between two runs counts from the next block on.
  BlockControls controls() const {
    return {static_cast<std::uint64_t>(params.active_bands_count.value()), params.bypass.value(), params.delta.value()};
  }
  // Filters in place, in blocks of up to 512 frames.
  void run(std::vector<float>& left, std::vector<float>& right) {
    // The last block is shorter: 22050 frames are 43 blocks of 512 and one of 34. The length of
    // left drives the loop, so right must be at least as long.
    for (std::size_t i = 0; i < left.size(); i += 512) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(512, left.size() - i));
      engine.process(params, controls(), &left[i], &right[i], &left[i], &right[i], n);
    }
  }
  // Processes a block of a single frame, which lets a test look at the engine's state after each
  // one. Only the left output is returned.
  float run_frame(float l, float r) {
    engine.process(params, controls(), &l, &r, &l, &r, 1);
    return l;
  }

  float rate;
  EqParams params;
  plugin::ParamMap map{params};
  EqEngine engine;
};

std::vector<float> noise(std::size_t n, std::uint32_t seed) {
  std::vector<float> x(n);
  // A xorshift generator stays at zero once its state is zero; the added 1 keeps seed 0 usable.
  std::uint32_t s = seed * 2654435761u + 1u;
  for (auto& v : x) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // The top 24 bits fit a float exactly. Divided by 2^23 they span 0 to just under 2, so the
    // result lies from -0.5 to just under 0.5; 12582912, for example, gives 1.5 and then 0.25.
    v = 0.5f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
  }
  return x;
}

// Stricter than comparing the vectors with ==, which would take 0 and -0 for the same sample.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
  return true;
}

// Several kinds of band: a 24 dB/oct low cut, shelves, bells and a 48 dB/oct high cut.
void multi_band(Rig& r) {
  r.set("active_bands_count", 8);
  const struct {
    int n, type;
    float freq, gain, q;
    int slope;
  } bands[] = {{1, 0, 50, 0, 0.707f, 1},   {2, 1, 180, 4, 0.707f, 0},  {3, 2, 900, -6, 2.0f, 0},
               {4, 3, 6000, 3, 0.707f, 0}, {5, 2, 2700, 5, 0.7f, 0},   {6, 5, 11000, 0, 4.0f, 0},
               {7, 2, 350, -3, 1.2f, 0},   {8, 4, 12500, 0, 0.707f, 2}};
  // The ids count bands from 1, while params.bands and the engine's per-band results count from 0.
  for (const auto& b : bands) {
    const std::string p = "b" + std::to_string(b.n) + "_";
    r.set(p + "enable", 1);
    r.set(p + "type", static_cast<float>(b.type));
    r.set(p + "freq", b.freq);
    r.set(p + "gain", b.gain);
    r.set(p + "q", b.q);
    r.set(p + "slope", static_cast<float>(b.slope));
  }
  r.set("output", 2.0f);
}

TEST(EqEngine, SteadyStateSineGainsMatchTheDrawnResponse) {
  for (float rate : {44100.0f, 32000.0f}) {
    const double fs = rate;
    Rig r(rate);
    multi_band(r);
    for (int k = 0; k < 20; ++k) {
      // Twenty frequencies in equal ratios, each about 1.37 times the one before.
      const double f = 30.0 * std::pow(400.0, k / 19.0);  // 30 Hz .. 12 kHz
      if (f > 0.45 * fs) continue;
      // Without the reset, the filters would still ring from the previous sine.
      r.engine.reset();
      // The first second lets the transients die away, and only the half second after it is
      // measured.
      const std::size_t settle = static_cast<std::size_t>(rate), frames = static_cast<std::size_t>(rate / 2);
      std::vector<float> left(settle + frames), right;
      for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / fs));
      right = left;
      r.run(left, right);
      double sc = 0.0, ss = 0.0;
      // Correlating with both cosine and sine finds the amplitude whatever phase the filters add:
      // it is 2 * hypot(sc, ss) / frames. An output amplitude of 0.5 against the input's 0.25
      // reads as 6.02 dB.
      for (std::size_t i = settle; i < left.size(); ++i) {
        const double phase = 2.0 * std::numbers::pi * f * static_cast<double>(i) / fs;
        sc += static_cast<double>(left[i]) * std::cos(phase);
        ss += static_cast<double>(left[i]) * std::sin(phase);
      }
      const double measured = 20.0 * std::log10(2.0 * std::hypot(sc, ss) / static_cast<double>(frames) / 0.25);
      // The bands run one after another, so their responses add up in dB, on top of the output
      // gain.
      double drawn = static_cast<double>(r.params.output.value());
      for (std::size_t b = 0; b < 8; ++b)
        drawn += static_cast<double>(band_response_db(band_snapshot(r.params.bands[b], static_cast<std::int32_t>(b)),
                                                      static_cast<float>(f), rate, 0.0f));
      EXPECT_NEAR(measured, drawn, 0.05) << rate << " Hz rate, sine at " << f << " Hz";
    }
  }
}

// A dynamic low shelf fed a constant level: its detector (a low-pass) passes the level
// through, so the envelope settles on the mean square of the input.
struct DynamicShelf {
  // The type of band 2 is not set here, so the fixture depends on that parameter's default being
  // the low shelf.
  explicit DynamicShelf(float range_db) : r(44100.0f) {
    r.set("active_bands_count", 2);
    r.set("b2_enable", 1);
    r.set("b2_freq", 20000);
    r.set("b2_dynamic", 1);
    r.set("b2_threshold", -24);
    r.set("b2_range", range_db);
  }
  // Starts from an empty envelope and plays half a second, which is 50 times the 10 ms attack, so
  // the gain returned has settled. Index 1 is band 2.
  float settle_at(float level_db) {
    r.engine.reset();
    // For a constant signal the mean square in dB equals the level in dB: -24 dB is an amplitude
    // of 0.0631, whose square, 0.00398, is again -24 dB as a power.
    const float a = std::pow(10.0f, level_db / 20.0f);
    std::vector<float> left(22050, a), right(22050, a);
    r.run(left, right);
    return r.engine.dynamic_gain_db()[1];
  }
  Rig r;
};

TEST(EqEngine, DynamicGainFollowsTheMeanSquareLevel) {
  struct Case {
    float range_db, level_db, offset_db;
  };
  // The offset grows in proportion above the -24 dB threshold and reaches the full range 12 dB
  // over it. At -18 dB a range of -6 gives -6 * 6 / 12 = -3; at -21 dB a range of -12 gives -12 *
  // 3 / 12 = -3. Higher levels stay at the range.
  const Case cases[] = {{-6, -36, 0}, {-6, -24, 0}, {-6, -18, -3}, {-6, -12, -6}, {-6, -3, -6},
                        {6, -24, 0},  {6, -18, 3},  {6, -12, 6},   {-12, -21, -3}};
  for (const Case& c : cases) {
    DynamicShelf d(c.range_db);
    EXPECT_NEAR(d.settle_at(c.level_db), c.offset_db, 0.02) << "range " << c.range_db << ", level " << c.level_db;
  }
}

TEST(EqEngine, DynamicGainChangesOnlyOnEvery16thFrame) {
  DynamicShelf d(-6);
  std::vector<float> gains;
  for (int i = 0; i < 400; ++i) {
    const float level = 0.02f + 0.001f * static_cast<float>(i);  // a rising level keeps the gain moving
    d.r.run_frame(level, level);
    gains.push_back(d.r.engine.dynamic_gain_db()[1]);
  }
  int changes = 0;
  for (int i = 1; i < 400; ++i) {
    if (gains[i] != gains[i - 1]) {
      ++changes;
      EXPECT_EQ(i % 16, 0) << "the gain changed after frame " << i;
    }
  }
  // There are only 25 update points in 400 frames, and not all of them move the gain: the level
  // passes the threshold, 0.063, near frame 43, and later the gain stops at its range.
  EXPECT_GT(changes, 10);
}

TEST(EqEngine, EnvelopeAttackAndReleaseTimes) {
  DynamicShelf d(-6);
  const float rate = 44100.0f;
  const float a = 0.5f, power = a * a;
  // One attack time constant, about 441 frames, brings the envelope to 63.2 % of the input's power
  // of 0.25. The three stretches follow on from each other with no reset, so each starts at the
  // envelope the last one left.
  std::vector<float> on(static_cast<std::size_t>(0.010f * rate), a), on_r = on;
  d.r.run(on, on_r);
  EXPECT_NEAR(d.r.engine.envelope(1) / power, 1.0 - std::exp(-1.0), 0.01);  // 10 ms attack
  std::vector<float> hold(static_cast<std::size_t>(rate), a), hold_r = hold;
  d.r.run(hold, hold_r);
  EXPECT_NEAR(d.r.engine.envelope(1) / power, 1.0, 1e-4);
  // One release time constant, about 5292 frames of silence, leaves 36.8 % of the settled power.
  std::vector<float> off(static_cast<std::size_t>(0.120f * rate), 0.0f), off_r = off;
  d.r.run(off, off_r);
  EXPECT_NEAR(d.r.engine.envelope(1) / power, std::exp(-1.0), 0.01);  // 120 ms release
}

TEST(EqEngine, DynamicHasNoEffectOnCutsNotchesOrInactiveBands) {
  struct Case {
    int type, active;
  };
  // The first three cases are filter types without dynamics, at the full count. The last is a
  // bell, which could be dynamic, but as band 3 it lies beyond a count of 2.
  for (const Case& c : {Case{0, 12}, Case{4, 12}, Case{5, 12}, Case{2, 2}}) {
    Rig r(48000.0f);
    r.set("active_bands_count", static_cast<float>(c.active));
    r.set("b3_enable", 1);
    r.set("b3_type", static_cast<float>(c.type));
    r.set("b3_dynamic", 1);
    // The noise has a mean square near 1/12, about -10.8 dB, so a detector that did run would be
    // well above this threshold.
    r.set("b3_threshold", -60);
    std::vector<float> l = noise(4800, 1), rr = noise(4800, 2);
    r.run(l, rr);
    EXPECT_EQ(r.engine.dynamic_gain_db()[2], 0.0f) << c.type;
    EXPECT_EQ(r.engine.envelope(2), 0.0f) << c.type;
  }
}

TEST(EqEngine, NoActiveBandsIsTheOutputGainAlone) {
  Rig r(48000.0f);
  r.set("output", 6.0f);
  r.set("b1_enable", 1);  // enabled, but beyond the active count
  std::vector<float> l = noise(2000, 3), rr = noise(2000, 4);
  const std::vector<float> in = l;
  r.run(l, rr);
  const float g = std::pow(10.0f, 6.0f / 20.0f);
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Results that are not normal numbers come out as zero, so the expected value gets the same
    // flush.
    const float want = std::isnormal(in[i] * g) ? in[i] * g : 0.0f;
    ASSERT_EQ(l[i], want) << i;
  }
}

TEST(EqEngine, SlopeChangeStartsTheCutFromClearedStates) {
  // One engine runs 12 dB/oct, then switches to 48 dB/oct; a fresh engine runs 48 dB/oct on
  // the same later input. From the switch on, both must agree exactly.
  Rig a(48000.0f), b(48000.0f);
  for (Rig* r : {&a, &b}) {
    r->set("active_bands_count", 1);
    r->set("b1_enable", 1);
    r->set("b1_freq", 300);
  }
  std::vector<float> l = noise(3000, 5), rr = noise(3000, 6);
  // Only a plays this first stretch, so its filter has a history to lose at the switch; without
  // one the comparison would prove nothing.
  a.run(l, rr);
  EXPECT_EQ(a.engine.bank().band_section_count(0), 1u);
  a.set("b1_slope", 2);
  b.set("b1_slope", 2);
  std::vector<float> la = noise(3000, 7), ra = noise(3000, 8);
  std::vector<float> lb = la, rb = ra;
  a.run(la, ra);
  b.run(lb, rb);
  // Slope 2 is a cascade of four sections, and slope 0 above was a single one.
  EXPECT_EQ(a.engine.bank().band_section_count(0), 4u);
  EXPECT_TRUE(same_bits(la, lb));
  EXPECT_TRUE(same_bits(ra, rb));
}

// The band-pass of the input at a band's frequency and Q, as the solo filter plays it.
std::vector<float> band_pass(const std::vector<float>& x, float f, float q, float rate) {
  EqSection s;
  s.set(shape::kBandPass, f, 0.0f, q, rate);
  std::vector<float> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const float v = static_cast<float>(s.tick(x[i]));
    // The same flush as on the engine's output, needed because the result is compared bit for bit.
    y[i] = std::isnormal(v) ? v : 0.0f;
  }
  return y;
}

TEST(EqEngine, SoloPrecedence) {
  struct Case {
    const char* what;
    int active;
    bool band2_enabled, band2_present;
    float want_freq;  // 0: no solo
  };
  // Bands 2 and 5 both ask for solo, and the first one that is enabled, present and within the
  // count is heard. With band 2 disabled that is band 5 at 3000 Hz; with a count of 1 neither
  // qualifies.
  const Case cases[] = {
      {"first soloed band wins", 12, true, true, 700.0f},
      {"a disabled band does not solo", 12, false, true, 3000.0f},
      {"a band not present does not solo", 12, true, false, 3000.0f},
      {"bands beyond the count do not solo", 4, true, true, 700.0f},
      {"no soloed band within the count", 1, true, true, 0.0f},
  };
  for (const Case& c : cases) {
    // The second rig has the same bands but no solo switches, and shows what must be heard when no
    // solo applies.
    Rig r(48000.0f), plain(48000.0f);
    for (Rig* x : {&r, &plain}) {
      x->set("active_bands_count", static_cast<float>(c.active));
      for (int n : {2, 5}) x->set("b" + std::to_string(n) + "_enable", 1);
      // Has to follow the loop that enables both bands, as it overrides band 2 for this case.
      x->set("b2_enable", c.band2_enabled ? 1.0f : 0.0f);
      x->set("b2_present", c.band2_present ? 1.0f : 0.0f);
      x->set("b2_type", 2);
      x->set("b2_freq", 700);
      x->set("b2_q", 3);
      x->set("b2_gain", 6);
      x->set("b5_freq", 3000);
      x->set("b5_q", 1.5f);
      x->set("b5_gain", -4);
    }
    r.set("b2_solo", 1);
    r.set("b5_solo", 1);
    const std::vector<float> in = noise(4000, 9);
    std::vector<float> l = in, rr = in, pl = in, pr = in;
    r.run(l, rr);
    plain.run(pl, pr);
    if (c.want_freq == 0.0f) {
      EXPECT_TRUE(same_bits(l, pl)) << c.what;
    } else {
      const float q = c.want_freq == 700.0f ? 3.0f : 1.5f;
      // The expected signal is the band-pass of the untouched input, so a solo must also leave out
      // the gain of every band.
      EXPECT_TRUE(same_bits(l, band_pass(in, c.want_freq, q, 48000.0f))) << c.what;
    }
  }
}

TEST(EqEngine, NonFiniteInputIsReadAsZeroPerChannel) {
  // A dynamic bell and a cut, so detectors and cascades both see the bad sample.
  auto setup = [](Rig& r) {
    r.set("active_bands_count", 3);
    r.set("b1_enable", 1);
    r.set("b1_slope", 2);
    r.set("b3_enable", 1);
    r.set("b3_gain", 5);
    r.set("b3_dynamic", 1);
    r.set("b3_threshold", -40);
  };
  for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
    Rig with_bad(48000.0f), with_zero(48000.0f);
    setup(with_bad);
    setup(with_zero);
    std::vector<float> l = noise(3000, 10), r = noise(3000, 11);
    std::vector<float> lz = l, rz = r;
    const std::vector<float> right_in = r;
    l[1000] = bad;
    lz[1000] = 0.0f;
    with_bad.run(l, r);
    with_zero.run(lz, rz);
    // The output at the bad sample is exactly zero, whereas a true zero input still lets the
    // filters ring there. The two runs may differ at this one frame, which the loop below
    // therefore passes over.
    EXPECT_EQ(l[1000], 0.0f);
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (i == 1000) continue;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(lz[i])) << "left " << i;
    }
    EXPECT_TRUE(same_bits(r, rz));  // the right channel never saw it
    // Index 2 is the dynamic bell; one NaN kept in its envelope would stay there for good.
    EXPECT_TRUE(std::isfinite(with_bad.engine.envelope(2)));
  }
}

TEST(EqEngine, DeltaPlaysTheDifferenceAndBypassWins) {
  auto setup = [](Rig& r) {
    r.set("active_bands_count", 2);
    r.set("b2_enable", 1);
    r.set("b2_gain", 6);
    // The output gain makes the wet signal differ from the input by more than the band alone, so
    // the test also shows that delta includes this gain and bypass does not.
    r.set("output", -2.0f);
  };
  const std::vector<float> in = noise(2400, 12);
  Rig wet(48000.0f), delta(48000.0f), bypass(48000.0f), both(48000.0f);
  for (Rig* r : {&wet, &delta, &bypass, &both}) setup(*r);
  delta.set("delta", 1);
  bypass.set("bypass", 1);
  both.set("bypass", 1);
  both.set("delta", 1);
  std::vector<float> w = in, wr = in, d = in, dr = in, b = in, br = in, bd = in, bdr = in;
  wet.run(w, wr);
  delta.run(d, dr);
  bypass.run(b, br);
  both.run(bd, bdr);
  // Fresh engines take the switch states at once, with no fade.
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Delta is taken after the output gain: a wet sample of 0.30 over an input of 0.25 plays as
    // 0.05, and a difference too small to be a normal number plays as zero.
    const float want = w[i] - in[i];
    ASSERT_EQ(d[i], std::isnormal(want) ? want : 0.0f) << i;
    ASSERT_EQ(b[i], in[i]) << i;
    ASSERT_EQ(bd[i], in[i]) << i;
  }
}

}  // namespace
}  // namespace brimholt::eq

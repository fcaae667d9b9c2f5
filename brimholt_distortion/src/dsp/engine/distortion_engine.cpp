#include "brimholt_distortion/src/dsp/engine/distortion_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_core/src/numeric/portable_tanh.h"

namespace brimholt::distortion {

namespace {

constexpr float kMinimumRate = 1000.0f;
constexpr std::array<float, kModelCount> kDriveConstant = {35.0f, 20.0f, 15.0f};
constexpr float kButterworthQ = 0.707f;
constexpr std::size_t kFullBand = 0;

float clamp_symmetric(float x, float limit) noexcept { return std::min(std::max(x, -limit), limit); }

// A pass-through filter with a design record no shape matches, so its first set() designs.
core::BiquadCoefficients identity_filter() noexcept {
  core::BiquadCoefficients f;
  f.b0 = 1.0f;
  f.shape = static_cast<core::BiquadShape>(0xff);
  return f;
}

void load(core::BiquadCoefficients& f, const core::BiquadDesign& d) noexcept {
  f.b0 = d.b0;
  f.b1 = d.b1;
  f.b2 = d.b2;
  f.a1 = d.a1;
  f.a2 = d.a2;
}

// One sample through a filter of the engine: what is not a normal number becomes 0 at the
// input, the output and both state words.
float filter(core::BiquadCoefficients& f, float x) noexcept {
  return core::biquad_step_flushed(f, core::zero_if_not_normal(x));
}

void clear(core::BiquadCoefficients& f) noexcept { f.z1 = f.z2 = 0.0f; }

std::uint32_t ramp_length(float rate) noexcept {
  return core::saturating_cast<std::uint32_t>(std::max(1.0f, std::round(0.02f * rate)));
}

}  // namespace

DistortionModel model_from_index(std::int64_t index) noexcept {
  return static_cast<DistortionModel>(std::clamp<std::int64_t>(index, 0, kModelCount - 1));
}

DistortionCharacter character_from_index(std::int64_t index) noexcept {
  return static_cast<DistortionCharacter>(std::clamp<std::int64_t>(index, 0, kCharacterCount - 1));
}

float transfer_law(float x, std::uint32_t model, const CharacterConstants& k) noexcept {
  switch (model) {
    case 0: {
      const float y = x > 0.0f ? std::tanh(x * k.positive_slope) : std::tanh(x * k.negative_slope) * k.negative_scale;
      return clamp_symmetric(y, k.ceiling);
    }
    case 1: return clamp_symmetric(x, k.clip_threshold);
    default: return std::tanh(x);
  }
}

std::array<gui::Vec2, kTransferCurvePoints> transfer_curve_points(const gui::Rect& rect, std::uint32_t model,
                                                                  const CharacterConstants& k) {
  std::array<gui::Vec2, kTransferCurvePoints> points;
  const float left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
  const float last = static_cast<float>(kTransferCurvePoints - 1);
  for (std::size_t i = 0; i < kTransferCurvePoints; ++i) {
    const float fi = static_cast<float>(i);
    const float y = transfer_law(fi / 24.0f - 2.0f, model, k);
    points[i] = {left + (right - left) * fi / last, (top + bottom) / 2.0f + (bottom - top) * (y / -1.5f) * 0.42f};
  }
  return points;
}

std::string character_description(std::uint32_t character, std::uint32_t model) {
  const CharacterConstants& k = character_constants(character_from_index(character));
  switch (model_from_index(model)) {
    case DistortionModel::Distortion:
      return fmt::format(
          "Diode slopes +{:.2f} / \u2212{:.2f}; negative scale {:.2f}; ceiling \u00b1{:.2f} FS after the original "
          "1.2 kHz bell.",
          k.positive_slope, k.negative_slope, k.negative_scale, k.ceiling);
    case DistortionModel::Drive:
      return fmt::format("Hard-clip threshold \u00b1{:.2f} FS before the original 300 Hz / 3 kHz tilt shelves.",
                         k.clip_threshold);
    case DistortionModel::Overdrive: break;
  }
  return fmt::format("{:.0f} Hz high-pass before the original tanh and 3.2 kHz shelf.", k.highpass_hz);
}

// ---- building blocks

float DbGainCache::gain_for(float db) noexcept {
  if (db != last_db) {
    last_db = db;
    gain = db == 0.0f ? 1.0f : std::pow(10.0f, db / 20.0f);
  }
  return gain;
}

BandSplit::Corners BandSplit::corners(float crossover_low_hz, float crossover_high_hz) const noexcept {
  const float top = std::min(0.49f * sample_rate, 20000.0f);
  const float low = std::clamp(crossover_low_hz, 20.0f, top / 1.05f);
  const float high = std::clamp(crossover_high_hz, 1.05f * low, top);
  return {low, high};
}

BandSplit::Bands BandSplit::process(StereoFrame x, float crossover_low_hz, float crossover_high_hz) noexcept {
  if (crossover_low_hz != low_input || crossover_high_hz != high_input) {
    const Corners c = corners(crossover_low_hz, crossover_high_hz);
    if (c.low != low_corner || c.high != high_corner) {
      constexpr float kTwoPi = 6.28318530717958647692f;
      low_coefficient = 1.0f - std::exp(-kTwoPi * c.low / sample_rate);
      high_coefficient = 1.0f - std::exp(-kTwoPi * c.high / sample_rate);
      low_corner = c.low;
      high_corner = c.high;
    }
    low_input = crossover_low_hz;
    high_input = crossover_high_hz;
  }
  Bands b;
  const auto channel = [&](std::size_t ch, float in, float& low, float& mid, float& high) noexcept {
    low_state[ch] += low_coefficient * (in - low_state[ch]);
    low = low_state[ch];
    const float rest = in - low;
    high_state[ch] += high_coefficient * (rest - high_state[ch]);
    mid = high_state[ch];
    high = rest - mid;
    // A subnormal state would slow every sample after it, a non-finite one would keep the
    // bands silent until the next reset: both start again from 0.
    low_state[ch] = core::zero_if_not_normal(low_state[ch]);
    high_state[ch] = core::zero_if_not_normal(high_state[ch]);
  };
  channel(0, x.left, b.low.left, b.mid.left, b.high.left);
  channel(1, x.right, b.low.right, b.mid.right, b.high.right);
  return b;
}

void ModelStage::clear_states() noexcept {
  clear(first_left);
  clear(first_right);
  clear(second_left);
  clear(second_right);
}

// ---- the engine

DistortionEngine::DistortionEngine(float sample_rate_hz)
    : dry_(std::fmax(sample_rate_hz, kMinimumRate), 0),
      sample_rate_(std::fmax(sample_rate_hz, kMinimumRate)),
      ramp_steps_(ramp_length(sample_rate_)),
      split_(sample_rate_) {
  for (LinearRamp* r : {&multiband_ramp_, &character_ramp_}) r->steps = ramp_steps_;
  for (auto& r : model_ramps_) r.steps = ramp_steps_;
  for (auto& r : band_ramps_) r.steps = ramp_steps_;
  for (auto& r : eq_ramps_) r.steps = ramp_steps_;
  for (auto& bank : banks_)
    for (auto& stage : bank.stages)
      stage.first_left = stage.first_right = stage.second_left = stage.second_right = identity_filter();
  for (auto& f : eq_left_) f = identity_filter();
  for (auto& f : eq_right_) f = identity_filter();
  start_ = current_ = character_constants(DistortionCharacter::Warm);
}

void DistortionEngine::reset() noexcept {
  for (auto& bank : banks_) {
    for (auto& stage : bank.stages) stage.clear_states();
    bank.active = {false, false, false};
    bank.initialised = false;
  }
  for (LinearRamp* r : {&multiband_ramp_, &character_ramp_}) r->initialised = false;
  for (auto& r : model_ramps_) r.initialised = false;
  for (auto& r : band_ramps_) r.initialised = false;
  for (auto& r : eq_ramps_) r.initialised = false;
  for (auto& f : eq_left_) clear(f);
  for (auto& f : eq_right_) clear(f);
  eq_faded_out_ = false;
  split_.clear();
  dry_.reset();
}

void DistortionEngine::update_designs(const std::array<float, kModelCount>& weights, std::size_t selected,
                                      float color) noexcept {
  // The same models running at the same colour and high-pass as last time: all designed.
  std::uint32_t running = 0;
  for (std::size_t m = 0; m < kModelCount; ++m)
    if (m == selected || weights[m] > 0.0f) running |= 1u << m;
  if (running == designed_running_ && color == designed_color_ && current_.highpass_hz == designed_highpass_) return;
  designed_running_ = running;
  designed_color_ = color;
  designed_highpass_ = current_.highpass_hz;
  for (std::size_t m = 0; m < kModelCount; ++m) {
    if (!(running & (1u << m))) continue;
    ModelFilterDesign& d = designs_[m];
    const float highpass = m == 2 ? current_.highpass_hz : 0.0f;
    if (d.model == m && d.color == color && d.highpass_hz == highpass) continue;
    d.model = static_cast<std::uint32_t>(m);
    d.color = color;
    d.highpass_hz = highpass;
    switch (m) {
      case 0:
        d.first = core::biquad_design(core::BiquadShape::Peak, 1200.0f, 12.0f * color, 1.4f, sample_rate_);
        d.second = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        break;
      case 1:
        d.first = core::biquad_design(core::BiquadShape::LowShelf, 300.0f, -12.0f * (color - 0.5f), kButterworthQ,
                                      sample_rate_);
        d.second = core::biquad_design(core::BiquadShape::HighShelf, 3000.0f, 12.0f * (color - 0.5f), kButterworthQ,
                                       sample_rate_);
        break;
      default:
        d.first = core::biquad_design(core::BiquadShape::HighPass, highpass, 0.0f, kButterworthQ, sample_rate_);
        d.second = core::biquad_design(core::BiquadShape::HighShelf, 3200.0f, 12.0f * (color - 0.5f), kButterworthQ,
                                       sample_rate_);
        break;
    }
    for (auto& bank : banks_) {
      ModelStage& st = bank.stages[m];
      load(st.first_left, d.first);
      load(st.first_right, d.first);
      load(st.second_left, d.second);
      load(st.second_right, d.second);
    }
  }
}

void DistortionEngine::run_banks(BankLanes& lanes, std::size_t count, const std::array<float, kModelCount>& weights,
                                 std::size_t selected, float drive) noexcept {
  const std::size_t n = 2 * count;
  for (std::size_t j = 0; j < count; ++j) {
    ModelBank& bank = *lanes.bank[j];
    if (!bank.initialised) {
      for (auto& stage : bank.stages) stage.clear_states();
      bank.active = {false, false, false};
      bank.initialised = true;
    }
  }
  const CharacterConstants& k = current_;
  std::array<float, 2 * kBankCount> out{};
  for (std::size_t m = 0; m < kModelCount; ++m) {
    if (m != selected && !(weights[m] > 0.0f)) {
      // A model that fell silent restarts from silent filters when it runs again.
      for (std::size_t j = 0; j < count; ++j) {
        ModelBank& bank = *lanes.bank[j];
        if (bank.active[m]) {
          bank.stages[m].clear_states();
          bank.active[m] = false;
        }
      }
      continue;
    }
    // Lanes 2j and 2j + 1 are bank j's left and right channel, so the tanh takes them in pairs.
    std::array<float, 2 * kBankCount> v{};
    for (std::size_t j = 0; j < count; ++j) {
      ModelBank& bank = *lanes.bank[j];
      bank.active[m] = true;
      ModelStage& st = bank.stages[m];
      const float g = (1.0f + kDriveConstant[m] * drive) * lanes.gain[j];
      const float l = lanes.in[2 * j], r = lanes.in[2 * j + 1];
      switch (m) {
        case 0:
          v[2 * j] = filter(st.first_left, g * l);
          v[2 * j + 1] = filter(st.first_right, g * r);
          break;
        case 1:
          v[2 * j] = filter(st.second_left, filter(st.first_left, clamp_symmetric(g * l, k.clip_threshold)));
          v[2 * j + 1] = filter(st.second_right, filter(st.first_right, clamp_symmetric(g * r, k.clip_threshold)));
          break;
        default:
          v[2 * j] = g * filter(st.first_left, l);
          v[2 * j + 1] = g * filter(st.first_right, r);
          break;
      }
    }
    // The tanh takes whole groups of four lanes; those past n are 0 and dropped.
    const std::size_t whole = (n + 3) / 4 * 4;
    if (m == 0) {
      // The diode-like law: its own slope on each side, the negative half scaled, both clamped.
      std::array<float, 2 * kBankCount> t{};
      for (std::size_t i = 0; i < n; ++i) t[i] = v[i] * (v[i] > 0.0f ? k.positive_slope : k.negative_slope);
      core::tanh_lanes(t.data(), whole);
      for (std::size_t i = 0; i < n; ++i)
        v[i] = clamp_symmetric(v[i] > 0.0f ? t[i] : t[i] * k.negative_scale, k.ceiling);
    } else if (m == 2) {
      core::tanh_lanes(v.data(), whole);
      for (std::size_t j = 0; j < count; ++j) {
        ModelStage& st = lanes.bank[j]->stages[m];
        v[2 * j] = filter(st.second_left, v[2 * j]);
        v[2 * j + 1] = filter(st.second_right, v[2 * j + 1]);
      }
    }
    for (std::size_t i = 0; i < n; ++i) out[i] += weights[m] * v[i];
  }
  lanes.in = out;
}

StereoFrame DistortionEngine::run_eq(StereoFrame x, const DistortionSettings& s) noexcept {
  // Off and every fade over: each node is bypassed with the states it cleared when its fade
  // reached 0, and stays so while the EQ stays off.
  if (!s.eq_enabled && eq_faded_out_) return x;
  const auto faded_out = [](const LinearRamp& r) noexcept {
    return r.initialised && r.value == 0.0f && r.target == 0.0f && r.step >= r.steps;
  };
  for (std::size_t n = 0; n < kEqNodeCount; ++n) {
    const EqNodeSettings& node = s.eq_nodes[n];
    const float r = eq_ramps_[n].advance(s.eq_enabled && node.enabled ? 1.0f : 0.0f);
    const float u = r * node.gain;
    core::BiquadCoefficients& left = eq_left_[n];
    core::BiquadCoefficients& right = eq_right_[n];
    if (u == 0.0f) {
      clear(left);
      clear(right);
      continue;
    }
    // The design compares its clamped inputs itself; the same raw inputs skip even that.
    const std::array<std::uint32_t, 3> inputs = {std::bit_cast<std::uint32_t>(node.freq),
                                                 std::bit_cast<std::uint32_t>(u), std::bit_cast<std::uint32_t>(node.q)};
    if (inputs != eq_inputs_[n] && left.set(kEqNodeShapes[n], node.freq, u, node.q, sample_rate_)) {
      right.b0 = left.b0;
      right.b1 = left.b1;
      right.b2 = left.b2;
      right.a1 = left.a1;
      right.a2 = left.a2;
    }
    eq_inputs_[n] = inputs;
    x.left = filter(left, x.left);
    x.right = filter(right, x.right);
  }
  eq_faded_out_ = !s.eq_enabled && std::all_of(eq_ramps_.begin(), eq_ramps_.end(), faded_out);
  return x;
}

StereoFrame DistortionEngine::process(StereoFrame input, const DistortionSettings& s) noexcept {
  // A sample that is not a finite number is read as silence, on the dry path too.
  const StereoFrame dry{core::finite_or_zero(input.left), core::finite_or_zero(input.right)};

  // 1. Character constants: taken at once after new or reset, else glided over 20 ms.
  const auto c = static_cast<std::uint32_t>(s.character);
  const CharacterConstants& column = kCharacterTable[c];
  if (!character_ramp_.initialised) {
    current_ = start_ = column;
    character_index_ = c;
    character_ramp_.advance(1.0f);
  } else if (c != character_index_) {
    start_ = current_;
    character_index_ = c;
    character_ramp_.value = character_ramp_.start = 0.0f;
    character_ramp_.target = 1.0f;
    character_ramp_.step = 0;
  }
  if (character_ramp_.step < character_ramp_.steps || !(current_ == column)) {
    const float r = character_ramp_.advance(1.0f);
    const auto glide = [r](float a, float b) noexcept { return a + r * (b - a); };
    current_.clip_threshold = glide(start_.clip_threshold, column.clip_threshold);
    current_.positive_slope = glide(start_.positive_slope, column.positive_slope);
    current_.negative_slope = glide(start_.negative_slope, column.negative_slope);
    current_.negative_scale = glide(start_.negative_scale, column.negative_scale);
    current_.ceiling = glide(start_.ceiling, column.ceiling);
    current_.highpass_hz = glide(start_.highpass_hz, column.highpass_hz);
  }

  // 2. Model weights.
  const auto selected = static_cast<std::size_t>(s.model);
  std::array<float, kModelCount> weights;
  for (std::size_t m = 0; m < kModelCount; ++m) weights[m] = model_ramps_[m].advance(m == selected ? 1.0f : 0.0f);

  // 3. Filter designs of the models that run.
  update_designs(weights, selected, s.color);

  // 4. Input trim.
  const float g_in = input_gain_.gain_for(s.input);
  const StereoFrame trimmed{g_in * dry.left, g_in * dry.right};

  // 5. Band split, every sample.
  const BandSplit::Bands bands = split_.process(trimmed, s.crossover_low, s.crossover_high);

  // 6. Multiband crossfade.
  const float w = multiband_ramp_.advance(s.multiband ? 1.0f : 0.0f);

  // 7. and 8. The full band while the crossfade is not fully on, each enabled band while it
  // is not fully off; all banks that run take their models together.
  std::array<float, kBandCount> band_weight;
  for (std::size_t b = 0; b < kBandCount; ++b) band_weight[b] = band_ramps_[b].advance(s.band_enabled[b] ? 1.0f : 0.0f);
  const std::array<const StereoFrame*, kBandCount> band_frames = {&bands.low, &bands.mid, &bands.high};
  BankLanes lanes;
  std::array<std::size_t, kBankCount> lane_band;  // the band of each bank that runs; kBandCount: the full band
  std::size_t n = 0;
  const auto enter = [&](ModelBank& bank, StereoFrame x, float gain, std::size_t band) noexcept {
    lanes.bank[n] = &bank;
    lanes.in[2 * n] = x.left;
    lanes.in[2 * n + 1] = x.right;
    lanes.gain[n] = gain;
    lane_band[n++] = band;
  };
  if (w < 1.0f) {
    enter(banks_[kFullBand], trimmed, 1.0f, kBandCount);
  } else {
    banks_[kFullBand].initialised = false;
  }
  for (std::size_t b = 0; b < kBandCount; ++b) {
    ModelBank& bank = banks_[b + 1];
    if (!(w > 0.0f) || !(band_weight[b] > 0.0f)) {
      bank.initialised = false;
      continue;
    }
    enter(bank, *band_frames[b], band_gains_[b].gain_for(s.band_drive[b]), b);
  }
  run_banks(lanes, n, weights, selected, s.saturation);

  StereoFrame v = trimmed;
  StereoFrame j = trimmed;
  for (std::size_t i = 0; i < n; ++i) {
    const StereoFrame processed{lanes.in[2 * i], lanes.in[2 * i + 1]};
    const std::size_t b = lane_band[i];
    if (b == kBandCount) {
      v = processed;
      continue;
    }
    const float r = band_weight[b];
    const StereoFrame band = *band_frames[b];
    j.left += r * (processed.left - band.left);
    j.right += r * (processed.right - band.right);
  }

  // 9. Full band against multiband.
  StereoFrame combined = v;
  if (w == 1.0f) {
    combined = j;
  } else if (w != 0.0f) {
    combined = {v.left + w * (j.left - v.left), v.right + w * (j.right - v.right)};
  }

  // 10. Static EQ on the wet signal.
  const StereoFrame wet = run_eq(combined, s);

  // 11. Mix, volume, dry line, delta and bypass.
  StereoFrame mixed = wet;
  if (s.mix == 0.0f) {
    mixed = dry;
  } else if (s.mix != 1.0f) {
    mixed = {dry.left + s.mix * (wet.left - dry.left), dry.right + s.mix * (wet.right - dry.right)};
  }
  mixed.left *= s.volume;
  mixed.right *= s.volume;
  const StereoFrame aligned = dry_.push(dry);
  const core::CrossfadeMix x = dry_.advance_mix(s.bypass, s.delta);
  return {core::delay_output(mixed.left, aligned.left, x), core::delay_output(mixed.right, aligned.right, x)};
}

}  // namespace brimholt::distortion

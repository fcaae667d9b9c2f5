#include "brimholt_eq/src/dsp/biquad/filter_bank.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <immintrin.h>

namespace brimholt::eq {

FilterBank::FilterBank(float sample_rate_hz) : versions_(static_cast<std::size_t>(kSlots) * (kMaxChunk + 1)) {
  section_counts_.fill(1);
  width_ = widest_vectors();
  set_sample_rate(sample_rate_hz);
  begin_chunk();
}

void FilterBank::set_sample_rate(float sample_rate_hz) noexcept {
  sample_rate_hz_ = std::fmax(sample_rate_hz, 1000.0f);
}

void FilterBank::clear() noexcept {
  for (auto& s : states_) s = LaneState{};
  solo_state_ = LaneState{};
  solo_active_ = false;
  processed_.fill(false);
  cascade_size_ = 0;
}

void FilterBank::clear_band(std::size_t band) noexcept {
  for (std::size_t k = 0; k < kMaxSectionsPerBand; ++k) states_[band * kMaxSectionsPerBand + k] = LaneState{};
}

void FilterBank::redesign(std::size_t slot) noexcept {
  assert(version_count_ < versions_.size());
  const SectionDesign& d = slot == kSoloSlot ? solo_design_ : designs_[slot];
  LaneCoefficients& v = versions_[version_count_++];
  v = LaneCoefficients::from(d.coefficients());
  current_[slot] = &v;
  pending_changes_ |= 1u << slot;
}

void FilterBank::set_band(std::size_t band, const BandSettings& b, float gain_offset_db) noexcept {
  // The design clamps the frequency to the design domain itself.
  if (designs_[band].set(b.band_type, b.frequency, b.gain_db + gain_offset_db, b.q, sample_rate_hz_)) {
    redesign(band);
  }
}

void FilterBank::set_solo(const BandSettings& b) noexcept {
  if (solo_design_.set(shape::kBandPass, b.frequency, 0.0f, b.q, sample_rate_hz_)) redesign(kSoloSlot);
}

void FilterBank::update(const BandSettings* bands, std::uint64_t active_count, const float* gains_db) noexcept {
  const std::uint64_t n = std::min<std::uint64_t>(active_count, kBandCount);
  const BandSettings* chosen = nullptr;
  std::int32_t chosen_index = 0;
  for (std::size_t i = 0; i < kBandCount; ++i) {
    const BandSettings& b = bands[i];
    if (i < n) {
      if (b.enabled != processed_[i]) {
        clear_band(i);
        processed_[i] = b.enabled;
      }
      if (!b.enabled) continue;
    } else {
      if (processed_[i]) {
        clear_band(i);
        processed_[i] = false;
      }
      continue;
    }
    const std::uint64_t count = cascade_sections(b.band_type, b.sections);
    if (count != section_counts_[i]) {
      clear_band(i);
      section_counts_[i] = count;
    }
    set_band(i, b, gains_db[i]);
    if (chosen == nullptr && b.solo) {
      chosen = &b;
      chosen_index = static_cast<std::int32_t>(i);
    }
  }
  if (chosen == nullptr) {
    solo_active_ = false;
  } else {
    if (!solo_active_ || solo_band_ != chosen_index) solo_state_ = LaneState{};
    set_solo(*chosen);
    solo_active_ = true;
    solo_band_ = chosen_index;
  }
  rebuild_cascade();
}

void FilterBank::refresh(const BandSettings* bands, const float* gains_db, std::uint32_t bands_mask) noexcept {
  for (std::uint32_t m = bands_mask & ((1u << kBandCount) - 1u); m != 0; m &= m - 1) {
    const auto i = static_cast<std::size_t>(__builtin_ctz(m));
    if (processed_[i]) set_band(i, bands[i], gains_db[i]);
  }
  if (solo_active_ && (bands_mask >> solo_band_) & 1u) set_solo(bands[solo_band_]);
}

void FilterBank::rebuild_cascade() noexcept {
  std::uint32_t j = 0;
  for (std::size_t i = 0; i < kBandCount; ++i) {
    if (!processed_[i]) continue;
    for (std::uint64_t k = 0; k < section_counts_[i]; ++k) {
      cascade_band_[j] = static_cast<std::uint8_t>(i);
      cascade_slot_[j] = static_cast<std::uint8_t>(i * kMaxSectionsPerBand + k);
      ++j;
    }
  }
  cascade_size_ = j;
}

void FilterBank::begin_chunk() noexcept {
  version_count_ = 0;
  for (std::size_t slot = 0; slot < kSlots; ++slot) redesign(slot);
  pending_changes_ = 0;
  change_count_ = 0;
}

void FilterBank::mark_frame(std::uint32_t frame) noexcept {
  assert(frame < kMaxChunk);
  // Frame 0's designs are where every section starts; later changes are events.
  if (frame == 0) {
    first_designs_ = current_;
  } else if (pending_changes_ != 0) {
    Change& c = changes_[change_count_++];
    c.frame = frame;
    c.slots = pending_changes_;
    c.designs = current_;
  }
  pending_changes_ = 0;
}

namespace {

inline __m128d lanes_load(const Lanes* p) noexcept { return _mm_load_pd(reinterpret_cast<const double*>(p)); }

}  // namespace

void FilterBank::load_section(std::uint32_t j, const LaneCoefficients& c) noexcept {
  coef_a1_[j] = c.a1;
  coef_a2_[j] = c.a2;
  coef_b0_[j] = c.b0;
  coef_b1_[j] = c.b1;
  coef_b2_[j] = c.b2;
}

// Section j filters frame t - j in step t: it takes up a design that changed at frame m
// in step m + j.
void FilterBank::apply_changes(std::uint32_t t, std::uint32_t sections, std::uint32_t& from) noexcept {
  // Changes older than every active section's frame are done with.
  while (from < change_count_ && changes_[from].frame + sections <= t) ++from;
  for (std::uint32_t k = from; k < change_count_ && changes_[k].frame <= t; ++k) {
    const std::uint32_t j = t - changes_[k].frame;
    const std::uint32_t band = cascade_band_[j];
    if ((changes_[k].slots >> band) & 1u) {
      load_section(j, *changes_[k].designs[band]);
    }
  }
}

void FilterBank::run_sse2(const Lanes* input, std::uint32_t frames, float* out_left, float* out_right) noexcept {
  const std::uint32_t sections = cascade_size_;
  // pipe[j]: the input of section j in this step (section j - 1's output of the last one).
  Lanes pipe[kMaxCascade + 1];
  std::uint32_t from = 0;
  const std::uint32_t steps = frames + sections - 1;
  for (std::uint32_t t = 0; t < steps; ++t) {
    if (change_count_ != 0) apply_changes(t, sections, from);
    if (t < frames) pipe[0] = input[t];
    const std::uint32_t first = t >= frames ? t - frames + 1 : 0;
    const std::uint32_t last = std::min(t, sections - 1);
    // Highest section first: section j reads pipe[j] before section j - 1 overwrites it.
    for (std::uint32_t j = last + 1; j-- > first;) {
      const Lanes x = finite_or_zero(pipe[j]);
      const Lanes y = coef_b0_[j] * x + s1_[j];
      s1_[j] = flush_state(coef_b1_[j] * x - coef_a1_[j] * y + s2_[j]);
      s2_[j] = flush_state(coef_b2_[j] * x - coef_a2_[j] * y);
      pipe[j + 1] = round_to_float(y);
    }
    if (t + 1 >= sections) {
      const std::uint32_t frame = t + 1 - sections;
      out_left[frame] = static_cast<float>(pipe[sections].left());
      out_right[frame] = static_cast<float>(pipe[sections].right());
    }
  }
}

// Two sections per 256-bit operation: pair p holds sections 2p and 2p + 1 (fixed, so a
// state or coefficient is always loaded with the width it was stored with). pairs_[p + 1]
// holds pair p's outputs of the last step; slots_[0]'s upper half is the frame entering
// section 0. A pair that the active range cuts in two runs its one active section alone.
__attribute__((target("avx"))) void FilterBank::run_avx(const Lanes* input, std::uint32_t frames, float* out_left,
                                                        float* out_right) noexcept {
  const std::uint32_t sections = cascade_size_;
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d huge = _mm256_set1_pd(1.7976931348623157e308);
  const __m256d tiny = _mm256_set1_pd(1e-30);
  double* const out = reinterpret_cast<double*>(slots_.data());  // 4 doubles per pair slot
  auto lane = [out](std::uint32_t j) { return out + 4 * ((j + 1) / 2) + 2 * ((j + 1) % 2); };  // pipe[j]
  auto d = [](auto& a, std::uint32_t j) { return reinterpret_cast<double*>(&a[j]); };
  std::uint32_t from = 0;
  const std::uint32_t steps = frames + sections - 1;
  for (std::uint32_t t = 0; t < steps; ++t) {
    if (change_count_ != 0) apply_changes(t, sections, from);
    // The whole slot, so that the next load of it reads one store, not part of one.
    if (t < frames) {
      const __m128d in = lanes_load(&input[t]);
      _mm256_store_pd(out, _mm256_insertf128_pd(_mm256_castpd128_pd256(in), in, 1));
    }
    const std::uint32_t first = t >= frames ? t - frames + 1 : 0;
    const std::uint32_t last = std::min(t, sections - 1);
    for (std::uint32_t p = last / 2 + 1; p-- > first / 2;) {
      const std::uint32_t lo = 2 * p;
      if (lo < first || lo + 1 > last) {
        // One active section: the same arithmetic on two lanes.
        const std::uint32_t j = lo < first ? lo + 1 : lo;
        const Lanes x = finite_or_zero(Lanes{_mm_load_pd(lane(j))});
        const Lanes y = coef_b0_[j] * x + s1_[j];
        s1_[j] = flush_state(coef_b1_[j] * x - coef_a1_[j] * y + s2_[j]);
        s2_[j] = flush_state(coef_b2_[j] * x - coef_a2_[j] * y);
        _mm_store_pd(lane(j + 1), round_to_float(y).v);
        continue;
      }
      // Inputs: section 2p - 1's output (upper half of the slot below) and section 2p's.
      __m256d x = _mm256_permute2f128_pd(_mm256_load_pd(out + 4 * p), _mm256_load_pd(out + 4 * (p + 1)), 0x21);
      x = _mm256_and_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, x), huge, _CMP_LE_OQ), x);
      const __m256d y = _mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(d(coef_b0_, lo)), x), _mm256_load_pd(d(s1_, lo)));
      __m256d n1 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_load_pd(d(coef_b1_, lo)), x),
                                               _mm256_mul_pd(_mm256_load_pd(d(coef_a1_, lo)), y)),
                                 _mm256_load_pd(d(s2_, lo)));
      __m256d n2 = _mm256_sub_pd(_mm256_mul_pd(_mm256_load_pd(d(coef_b2_, lo)), x),
                                 _mm256_mul_pd(_mm256_load_pd(d(coef_a2_, lo)), y));
      n1 = _mm256_and_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, n1), tiny, _CMP_GE_OQ), n1);
      n2 = _mm256_and_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, n2), tiny, _CMP_GE_OQ), n2);
      _mm256_store_pd(d(s1_, lo), n1);
      _mm256_store_pd(d(s2_, lo), n2);
      _mm256_store_pd(out + 4 * (p + 1), _mm256_cvtps_pd(_mm256_cvtpd_ps(y)));
    }
    if (t + 1 >= sections) {
      const std::uint32_t frame = t + 1 - sections;
      const double* y = lane(sections);
      out_left[frame] = static_cast<float>(y[0]);
      out_right[frame] = static_cast<float>(y[1]);
    }
  }
}

// GCC 12 reports the deliberately undefined pass-through operand inside the AVX-512
// intrinsics as uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace {

// The steady part of a chunk for Q quads (every section active in every step): states and
// section outputs stay in registers from step to step; only the designs are read from
// memory, since a design change may replace a section's between two steps.
struct SteadyData {
  double* s1;
  double* s2;
  const double* a1;
  const double* a2;
  const double* b0;
  const double* b1;
  const double* b2;
  double* slots;
  double* last_outputs;  // the last quad's outputs of every step, 8 doubles per step
};

template <std::uint32_t Q, class BeforeStep>
__attribute__((target("avx512f"))) void steady_avx512(const SteadyData& m, const Lanes* input, std::uint32_t t0,
                                                      std::uint32_t t1, BeforeStep&& before_step) noexcept {
  const __m512d huge = _mm512_set1_pd(1.7976931348623157e308);
  const __m512d tiny = _mm512_set1_pd(1e-30);
  __m512d s1[Q], s2[Q], out[Q + 1];
#pragma GCC unroll 12
  for (std::uint32_t q = 0; q < Q; ++q) {
    s1[q] = _mm512_load_pd(m.s1 + 8 * q);
    s2[q] = _mm512_load_pd(m.s2 + 8 * q);
    out[q + 1] = _mm512_load_pd(m.slots + 8 * (q + 1));
  }
  const double *a1 = m.a1, *a2 = m.a2, *b0 = m.b0, *b1 = m.b1, *b2 = m.b2;
  for (std::uint32_t t = t0; t < t1; ++t) {
    before_step(t);
    const __m128d in = _mm_load_pd(reinterpret_cast<const double*>(&input[t]));
    out[0] = _mm512_broadcast_f64x4(_mm256_insertf128_pd(_mm256_castpd128_pd256(in), in, 1));
#pragma GCC unroll 12
    for (std::uint32_t r = 0; r < Q; ++r) {
      const std::uint32_t k = Q - 1 - r;  // the highest quad first: it reads out[k] before quad k - 1 replaces it
      const __m512d x =
          _mm512_castsi512_pd(_mm512_alignr_epi64(_mm512_castpd_si512(out[k + 1]), _mm512_castpd_si512(out[k]), 6));
      // A non-finite input counts as 0: y = b0 * 0 + s1 = s1 there, and the products feeding
      // the states are zeroed. That keeps the test off the path from one section to the next
      // (the results are the same: the states hold no negative zero, so the sign of a zero
      // product cannot show).
      const __mmask8 finite = _mm512_cmp_pd_mask(_mm512_abs_pd(x), huge, _CMP_LE_OQ);
      const __m512d y = _mm512_mask_add_pd(s1[k], finite, _mm512_mul_pd(_mm512_load_pd(b0 + 8 * k), x), s1[k]);
      const __m512d n1 = _mm512_add_pd(_mm512_sub_pd(_mm512_maskz_mul_pd(finite, _mm512_load_pd(b1 + 8 * k), x),
                                                     _mm512_mul_pd(_mm512_load_pd(a1 + 8 * k), y)),
                                       s2[k]);
      const __m512d n2 = _mm512_sub_pd(_mm512_maskz_mul_pd(finite, _mm512_load_pd(b2 + 8 * k), x),
                                       _mm512_mul_pd(_mm512_load_pd(a2 + 8 * k), y));
      s1[k] = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(_mm512_abs_pd(n1), tiny, _CMP_GE_OQ), n1);
      s2[k] = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(_mm512_abs_pd(n2), tiny, _CMP_GE_OQ), n2);
      out[k + 1] = _mm512_cvtps_pd(_mm512_cvtpd_ps(y));
    }
    _mm512_store_pd(m.last_outputs + 8 * (t - t0), out[Q]);
  }
#pragma GCC unroll 12
  for (std::uint32_t q = 0; q < Q; ++q) {
    _mm512_store_pd(m.s1 + 8 * q, s1[q]);
    _mm512_store_pd(m.s2 + 8 * q, s2[q]);
    _mm512_store_pd(m.slots + 8 * (q + 1), out[q + 1]);
  }
}

}  // namespace

// Four sections per 512-bit operation: quad q holds sections 4q .. 4q + 3; slot q + 1
// holds its outputs of the last step, slot 0's last quarter the frame entering section 0.
// A quad that the active range cuts runs whole, but only its active sections keep their
// new states (an inactive section's output is never read before it is active again).
__attribute__((target("avx512f"))) void FilterBank::run_avx512(const Lanes* input, std::uint32_t frames,
                                                               float* out_left, float* out_right) noexcept {
  const std::uint32_t sections = cascade_size_;
  const __m512d huge = _mm512_set1_pd(1.7976931348623157e308);
  const __m512d tiny = _mm512_set1_pd(1e-30);
  double* const out = reinterpret_cast<double*>(slots_.data());  // 8 doubles per quad slot
  auto d = [](auto& a, std::uint32_t j) { return reinterpret_cast<double*>(&a[j]); };
  std::uint32_t from = 0;
  const std::uint32_t steps = frames + sections - 1;
  // Steps in which every section is active run with everything in registers.
  const std::uint32_t steady_from = sections - 1, steady_to = frames;
  const std::uint32_t quads = (sections + 3) / 4;
  for (std::uint32_t t = 0; t < steps; ++t) {
    if (t == steady_from && steady_from < steady_to) {
      run_steady_avx512(input, t, steady_to, quads, from, out_left, out_right);
      t = steady_to - 1;
      continue;
    }
    if (change_count_ != 0) apply_changes(t, sections, from);
    // The whole slot, so that the next load of it reads one store, not part of one.
    if (t < frames) {
      const __m128d in = lanes_load(&input[t]);
      _mm512_store_pd(out, _mm512_broadcast_f64x4(_mm256_insertf128_pd(_mm256_castpd128_pd256(in), in, 1)));
    }
    const std::uint32_t first = t >= frames ? t - frames + 1 : 0;
    const std::uint32_t last = std::min(t, sections - 1);
    for (std::uint32_t q = last / 4 + 1; q-- > first / 4;) {
      const std::uint32_t lo = 4 * q;
      const std::uint32_t a = std::max(lo, first), b = std::min(lo + 3, last);  // active sections
      const __mmask8 keep = static_cast<__mmask8>(((1u << (2 * (b - a + 1))) - 1u) << (2 * (a - lo)));
      // Inputs: section 4q - 1's output (last quarter of the slot below) and sections 4q .. 4q + 2's.
      __m512d x = _mm512_castsi512_pd(_mm512_alignr_epi64(_mm512_castpd_si512(_mm512_load_pd(out + 8 * (q + 1))),
                                                          _mm512_castpd_si512(_mm512_load_pd(out + 8 * q)), 6));
      x = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(_mm512_abs_pd(x), huge, _CMP_LE_OQ), x);
      const __m512d y = _mm512_add_pd(_mm512_mul_pd(_mm512_load_pd(d(coef_b0_, lo)), x), _mm512_load_pd(d(s1_, lo)));
      __m512d n1 = _mm512_add_pd(_mm512_sub_pd(_mm512_mul_pd(_mm512_load_pd(d(coef_b1_, lo)), x),
                                               _mm512_mul_pd(_mm512_load_pd(d(coef_a1_, lo)), y)),
                                 _mm512_load_pd(d(s2_, lo)));
      __m512d n2 = _mm512_sub_pd(_mm512_mul_pd(_mm512_load_pd(d(coef_b2_, lo)), x),
                                 _mm512_mul_pd(_mm512_load_pd(d(coef_a2_, lo)), y));
      n1 = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(_mm512_abs_pd(n1), tiny, _CMP_GE_OQ), n1);
      n2 = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(_mm512_abs_pd(n2), tiny, _CMP_GE_OQ), n2);
      _mm512_mask_store_pd(d(s1_, lo), keep, n1);
      _mm512_mask_store_pd(d(s2_, lo), keep, n2);
      _mm512_store_pd(out + 8 * (q + 1), _mm512_cvtps_pd(_mm512_cvtpd_ps(y)));
    }
    if (t + 1 >= sections) {
      const std::uint32_t frame = t + 1 - sections;
      const double* y = out + 8 * ((sections + 3) / 4) + 2 * ((sections + 3) % 4);  // pipe[sections]
      out_left[frame] = static_cast<float>(y[0]);
      out_right[frame] = static_cast<float>(y[1]);
    }
  }
  (void)steps;
}

void FilterBank::run_steady_avx512(const Lanes* input, std::uint32_t t0, std::uint32_t t1, std::uint32_t quads,
                                   std::uint32_t& from, float* out_left, float* out_right) noexcept {
  auto p = [](auto& a) { return reinterpret_cast<double*>(a.data()); };
  const SteadyData m{p(s1_),      p(s2_),      p(coef_a1_), p(coef_a2_),         p(coef_b0_),
                     p(coef_b1_), p(coef_b2_), p(slots_),   last_outputs_.data()};
  const std::uint32_t sections = cascade_size_;
  auto changes = [this, sections, &from](std::uint32_t t) { apply_changes(t, sections, from); };
  auto none = [](std::uint32_t) {};
  // One case per quad count, written by the macro (kept as laid out by hand).
  // clang-format off
  switch (quads) {
#define BRIMHOLT_EQ_STEADY(N)                                           \
  case N:                                                               \
    if (change_count_ != 0) {                                           \
      steady_avx512<N>(m, input, t0, t1, changes);                      \
    } else {                                                            \
      steady_avx512<N>(m, input, t0, t1, none);                         \
    }                                                                   \
    break;
    BRIMHOLT_EQ_STEADY(1) BRIMHOLT_EQ_STEADY(2) BRIMHOLT_EQ_STEADY(3) BRIMHOLT_EQ_STEADY(4)
    BRIMHOLT_EQ_STEADY(5) BRIMHOLT_EQ_STEADY(6) BRIMHOLT_EQ_STEADY(7) BRIMHOLT_EQ_STEADY(8)
    BRIMHOLT_EQ_STEADY(9) BRIMHOLT_EQ_STEADY(10) BRIMHOLT_EQ_STEADY(11) BRIMHOLT_EQ_STEADY(12)
#undef BRIMHOLT_EQ_STEADY
    default: break;
  }
  // clang-format on
  // Section S - 1's output: lane (S - 1) mod 4 of the last quad.
  const std::uint32_t lane = 2 * ((sections - 1) % 4);
  for (std::uint32_t t = t0; t < t1; ++t) {
    const double* y = last_outputs_.data() + 8 * (t - t0) + lane;
    out_left[t + 1 - sections] = static_cast<float>(y[0]);
    out_right[t + 1 - sections] = static_cast<float>(y[1]);
  }
}

#pragma GCC diagnostic pop

void FilterBank::run(const Lanes* input, std::uint32_t frames, float* out_left, float* out_right) noexcept {
  assert(frames <= kMaxChunk);
  const std::uint32_t sections = cascade_size_;

  if (sections == 0) {
    for (std::uint32_t i = 0; i < frames; ++i) {
      out_left[i] = static_cast<float>(input[i].left());
      out_right[i] = static_cast<float>(input[i].right());
    }
  } else if (frames > 0) {
    for (std::uint32_t j = 0; j < sections; ++j) {
      s1_[j] = states_[cascade_slot_[j]].s1;
      s2_[j] = states_[cascade_slot_[j]].s2;
      load_section(j, *first_designs_[cascade_band_[j]]);
    }
    // Lanes past the cascade in its last group of four compute zeros.
    for (std::uint32_t j = sections; j < (sections + 3) / 4 * 4; ++j) {
      load_section(j, LaneCoefficients{});
      s1_[j] = s2_[j] = splat(0.0);
    }
    switch (width_) {
      case VectorWidth::k512: run_avx512(input, frames, out_left, out_right); break;
      case VectorWidth::k256: run_avx(input, frames, out_left, out_right); break;
      case VectorWidth::k128: run_sse2(input, frames, out_left, out_right); break;
    }
    for (std::uint32_t j = 0; j < sections; ++j) states_[cascade_slot_[j]] = {s1_[j], s2_[j]};
  }

  if (solo_active_) {
    const LaneCoefficients* c = first_designs_[kSoloSlot];
    std::uint32_t next = 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
      if (next < change_count_ && changes_[next].frame == i) c = changes_[next++].designs[kSoloSlot];
      const Lanes y = finite_or_zero(lane_tick(*c, solo_state_, input[i]));
      out_left[i] = static_cast<float>(y.left());
      out_right[i] = static_cast<float>(y.right());
    }
  }
}

}  // namespace brimholt::eq

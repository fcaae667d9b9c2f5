// Two double-precision lanes (left, right) that run the same section in step, with the
// section tick and the sample guards the band engine applies to both channels at once.
// [any thread] Pure inline functions; real-time safe. The arithmetic is lane-wise IEEE
// double precision in the same order as the scalar section, so each lane gives exactly
// what a scalar section would.
#pragma once

#include <cstdint>

#include "brimholt_eq/src/dsp/biquad/eq_section.h"
#include "framework/dsp/cpu_vectors.h"

#if !defined(__SSE2__)
#error "the equaliser's signal path is written for SSE2, which every x86-64 processor has"
#endif
#include <emmintrin.h>

namespace brimholt::eq {

// {left, right}
struct Lanes {
  __m128d v;
  double left() const noexcept { return _mm_cvtsd_f64(v); }
  double right() const noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
};

inline Lanes lanes(double left, double right) noexcept { return {_mm_set_pd(right, left)}; }
inline Lanes splat(double x) noexcept { return {_mm_set1_pd(x)}; }
inline Lanes operator+(Lanes a, Lanes b) noexcept { return {_mm_add_pd(a.v, b.v)}; }
inline Lanes operator-(Lanes a, Lanes b) noexcept { return {_mm_sub_pd(a.v, b.v)}; }
inline Lanes operator*(Lanes a, Lanes b) noexcept { return {_mm_mul_pd(a.v, b.v)}; }

inline __m128d lanes_abs(__m128d v) noexcept { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }

// Non-finite lanes become 0.
inline Lanes finite_or_zero(Lanes x) noexcept {
  return {_mm_and_pd(_mm_cmple_pd(lanes_abs(x.v), _mm_set1_pd(1.7976931348623157e308)), x.v)};
}

// Lanes that are NaN or whose magnitude is below 1e-30 become 0 (the state guard). An
// infinite state cannot arise: every section input is finite and at most FLT_MAX, and every
// design is stable, so states stay many orders of magnitude below the double range.
inline Lanes flush_state(Lanes x) noexcept {
  return {_mm_and_pd(_mm_cmpge_pd(lanes_abs(x.v), _mm_set1_pd(1e-30)), x.v)};
}

// Rounds both lanes to single precision and back.
inline Lanes round_to_float(Lanes x) noexcept { return {_mm_cvtps_pd(_mm_cvtpd_ps(x.v))}; }

// Widest vectors the band cascades and the detectors use: 128-bit (every x86-64
// processor), 256-bit (AVX) or 512-bit (AVX-512F): one, two or four sections per operation.
// Every width gives the same results; the widest that the processor and the operating
// system support is the default.
enum class VectorWidth : std::uint8_t { k128 = 0, k256 = 1, k512 = 2 };

inline VectorWidth widest_vectors() noexcept {
  switch (dsp::widest_cpu_vectors()) {
    case dsp::CpuVectors::k512: return VectorWidth::k512;
    case dsp::CpuVectors::k256: return VectorWidth::k256;
    case dsp::CpuVectors::k128: break;
  }
  return VectorWidth::k128;
}

// w, or the widest available when w is wider.
inline VectorWidth supported_width(VectorWidth w) noexcept { return w < widest_vectors() ? w : widest_vectors(); }

// A section's coefficients duplicated into both lanes.
struct alignas(16) LaneCoefficients {
  Lanes a1, a2, b0, b1, b2;

  static LaneCoefficients from(const SectionCoefficients& c) noexcept {
    return {splat(c.a1), splat(c.a2), splat(c.b0), splat(c.b1), splat(c.b2)};
  }
};

// The state of one section for both channels (transposed direct form II).
struct alignas(16) LaneState {
  Lanes s1 = splat(0.0);
  Lanes s2 = splat(0.0);
};

// One sample of both channels through a section; the state guard is applied.
inline Lanes lane_tick(const LaneCoefficients& c, LaneState& st, Lanes x) noexcept {
  const Lanes y = c.b0 * x + st.s1;
  const Lanes s1 = c.b1 * x - c.a1 * y + st.s2;
  const Lanes s2 = c.b2 * x - c.a2 * y;
  st.s1 = flush_state(s1);
  st.s2 = flush_state(s2);
  return y;
}

}  // namespace brimholt::eq

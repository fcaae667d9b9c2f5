// Analysis kinds: the small number that selects which measurements the capture engine takes
// and which buffers its shared record holds, and the feature sets worked out from it.
// [any thread] Pure constexpr functions; real-time safe.
#pragma once

#include <cstdint>

namespace brimholt::analysis {

// 0 oscilloscope, 1 stereo spectrum, 2 stereo field, 3 waterfall, 4 loudness history,
// 5 third-octave, 6 tonal balance, 7 tuner pitch, 8 reference alignment, 9 spectral flux,
// 10 amplitude histogram, 11 clip events, 12 envelope, 13 everything (stereo analyser).
using AnalysisKind = std::uint8_t;
inline constexpr AnalysisKind kMaxAnalysisKind = 13;

constexpr bool is_valid_kind(unsigned kind) noexcept { return kind <= kMaxAnalysisKind; }

// One bit per capture; features_of gives the set of a kind, computed once per engine.
enum Feature : std::uint32_t {
  kSpectrum = 1u << 0,     // {1, 3, 5, 6, 9, 13}
  kFourColumns = 1u << 1,  // four spectrum columns and peak hold: {1, 13}
  kFlux = 1u << 2,         // spectral flux and onsets: {9, 13}
  kBands = 1u << 3,        // band history: {3, 13}
  kWindowSums = 1u << 4,   // window statistics sums: {2, 4, 11, 13}
  kClips = 1u << 5,        // clip counting: {11, 13}
  kFollower = 1u << 6,     // envelope follower: {12, 13}
  kBeat = 1u << 7,         // host beat position: {0, 13}
  kAuxPresent = 1u << 8,   // aux_present published: {0, 1, 8, 13}
  kStatsWindow = 1u << 9,  // a statistics window is counted: window sums and kind 9
};

constexpr std::uint32_t features_of(AnalysisKind kind) noexcept {
  constexpr std::uint32_t kTable[kMaxAnalysisKind + 1] = {
      /* 0 */ kBeat | kAuxPresent,
      /* 1 */ kSpectrum | kFourColumns | kAuxPresent,
      /* 2 */ kWindowSums | kStatsWindow,
      /* 3 */ kSpectrum | kBands,
      /* 4 */ kWindowSums | kStatsWindow,
      /* 5 */ kSpectrum,
      /* 6 */ kSpectrum,
      /* 7 */ 0,
      /* 8 */ kAuxPresent,
      /* 9 */ kSpectrum | kFlux | kStatsWindow,
      /* 10 */ 0,
      /* 11 */ kWindowSums | kStatsWindow | kClips,
      /* 12 */ kFollower,
      /* 13 */ kSpectrum | kFourColumns | kFlux | kBands | kWindowSums | kStatsWindow | kClips | kFollower | kBeat |
          kAuxPresent,
  };
  return kind <= kMaxAnalysisKind ? kTable[kind] : 0;
}

constexpr bool has_feature(AnalysisKind kind, Feature f) noexcept { return (features_of(kind) & f) != 0; }

// Sample history of a kind: frames (0 without history) and interleaved channels.
constexpr std::uint64_t history_length_of(AnalysisKind kind) noexcept {
  switch (kind) {
    case 0:
    case 13: return 524288;
    case 2:
    case 10:
    case 12: return 262144;
    case 7: return 65536;
    case 8: return 32768;
    default: return 0;
  }
}

// 6 for kind 0, 8 for kind 13, 4 for kinds 8 and 12, 2 for every other (also without history).
constexpr std::uint64_t history_channels_of(AnalysisKind kind) noexcept {
  switch (kind) {
    case 0: return 6;
    case 13: return 8;
    case 8:
    case 12: return 4;
    default: return 2;
  }
}

constexpr std::uint64_t spectrum_columns_of(AnalysisKind kind) noexcept {
  return has_feature(kind, kFourColumns) ? 4 : has_feature(kind, kSpectrum) ? 2 : 0;
}

}  // namespace brimholt::analysis

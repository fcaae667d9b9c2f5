/*
 * Turns one block's host transport into a straight line of beats, reads that line at a sample
 * index, and maps either beats or a running sample counter to a phrase phase that gates new input.
 * beat_grid is meant for once per block and beat_at for each sample of it; the beat then goes
 * through phrase_phase, and its result through phrase_admits. No state is kept here, so the
 * remembered tempo and the counter come from the caller.
 */
#include "brimholt_echo/src/dsp/engine/phrase_clock.h"

#include <algorithm>
#include <cmath>

namespace brimholt::echo {

bool tempo_valid(const std::optional<double>& tempo) noexcept { return tempo && std::isfinite(*tempo) && *tempo > 1.0; }

namespace {

// 88200 samples at 44100 Hz and 120 BPM give 2 s, or 4 beats. A zero rate gives a value that is
// not finite, which beat_grid drops.
double beats_from_samples(double samples, float rate, double tempo) noexcept {
  return samples / static_cast<double>(rate) / 60.0 * tempo;
}

}  // namespace

BeatGrid beat_grid(const BlockTransport& t, float remembered_tempo) noexcept {
  BeatGrid g;
  g.playing = t.playing;
  std::optional<double> b;
  if (t.position_beats) {
    b = *t.position_beats;
  } else if (t.tempo && t.position_seconds) {
    b = *t.position_seconds / 60.0 * *t.tempo;
  } else if (t.tempo && t.position_samples) {
    b = beats_from_samples(*t.position_samples, t.sample_rate, *t.tempo);
  }
  if (b && std::isfinite(*b)) g.start = b;

  std::optional<double> ls, le;
  if (t.loop_start_beats && t.loop_end_beats) {
    ls = t.loop_start_beats;
    le = t.loop_end_beats;
  } else if (t.tempo && t.loop_start_seconds && t.loop_end_seconds) {
    ls = *t.loop_start_seconds * *t.tempo / 60.0;
    le = *t.loop_end_seconds * *t.tempo / 60.0;
  } else if (t.tempo && t.loop_start_samples && t.loop_end_samples) {
    ls = beats_from_samples(*t.loop_start_samples, t.sample_rate, *t.tempo);
    le = beats_from_samples(*t.loop_end_samples, t.sample_rate, *t.tempo);
  }
  // A block that starts at or past the loop end runs on unwrapped, because the playhead has
  // already left the loop.
  if (ls && le && std::isfinite(*ls) && std::isfinite(*le) && *ls < *le && g.start && *g.start < *le) {
    g.loop_usable = true;
    g.loop_start = *ls;
    g.loop_end = *le;
  }
  const double tempo = tempo_valid(t.tempo) ? *t.tempo : static_cast<double>(remembered_tempo);
  // The 1000 Hz floor keeps a zero rate from dividing by zero.
  g.beats_per_sample = tempo / (std::max(static_cast<double>(t.sample_rate), 1000.0) * 60.0);
  return g;
}

BeatPosition beat_at(const BeatGrid& g, std::uint32_t i) noexcept {
  if (!g.start) return {false, 0.0};
  if (!g.playing) return {true, *g.start};
  double pos = *g.start + static_cast<double>(i) * g.beats_per_sample;
  if (g.loop_usable && pos >= g.loop_end) {
    const double length = g.loop_end - g.loop_start;
    // fmod also covers a block that spans several loop lengths: in a loop from 4 to 8, position
    // 8.5 becomes 4.5.
    double r = std::fmod(pos - g.loop_start, length);
    if (r < 0.0) r += length;
    pos = g.loop_start + r;
  }
  return {true, pos};
}

PhrasePhase phrase_phase(const PhraseInputs& in) noexcept {
  if (in.host_clock) {
    if (!in.beat_valid || !std::isfinite(in.beat_position) || !in.playing) return {false, 0.0f};
    const double length = std::clamp(static_cast<double>(in.phrase_beats), 0.25, 64.0);
    double r = std::fmod(in.beat_position - static_cast<double>(in.phrase_origin_beats), length);
    // fmod keeps the sign of its first operand, so a beat before the origin needs one length
    // added: -1 in a phrase of 4 becomes 3, phase 0.75.
    if (r < 0.0) r += length;
    return {true, static_cast<float>(r / length)};
  }
  const std::uint64_t length = manual_phrase_length(in.phrase_duration_ms, in.sample_rate);
  return {true, static_cast<float>(static_cast<double>(in.counter % length) / static_cast<double>(length))};
}

std::uint64_t manual_phrase_length(float phrase_duration_ms, float sample_rate) noexcept {
  // NaN is caught first because clamp would let it through to the integer cast.
  const double ms =
      std::isnan(phrase_duration_ms) ? 10.0 : std::clamp(static_cast<double>(phrase_duration_ms), 10.0, 60000.0);
  return static_cast<std::uint64_t>(std::max(std::round(static_cast<double>(sample_rate) * ms * 0.001), 1.0));
}

bool phrase_admits(float delay_start, PhrasePhase phase) noexcept {
  const float s = std::clamp(delay_start, 0.0f, 1.0f);
  if (!(s > 0.0f)) return true;  // 0 (and NaN) admit always
  // Tested apart from the phase, which can round up to 1.0f in the narrowing to float.
  if (s >= 1.0f) return false;
  return phase.valid && phase.phase >= s;
}

}  // namespace brimholt::echo

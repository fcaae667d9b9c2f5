/*
 * Sizes the capture record's buffers from its kind, hands readers consistent copies and gives the
 * writer two ways to empty the rings. History is copied between begin_window_read and
 * window_read_valid, which compare an epoch and a frame count around the copy; the spectrum relies
 * on a sequence number that is odd during a publication. reset_record and restart_capture announce
 * themselves through writer_busy and epoch, so a history copy that overlaps either one is refused.
 */
#include "brimholt_analysis/src/engine/analysis_shared.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <stdexcept>

namespace brimholt::analysis {
namespace {

AnalysisKind checked(AnalysisKind kind) {
  if (!is_valid_kind(kind)) throw std::invalid_argument("analysis kind above 13");
  return kind;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// history is the first member declared and so the first initialised, which makes checked throw
// before any buffer is allocated for a bad kind. Kind 8, for example, gets 32768 x 4 = 131072
// floats of history and neither spectrum nor bands. A spectrum is 8196 floats even for the kinds
// that fill only two columns.
AnalysisShared::AnalysisShared(AnalysisKind kind)
    : history(history_length_of(checked(kind)) * history_channels_of(kind)),
      stats(std::make_unique<realtime::AtomicWords<LevelSummary>[]>(kStatsSlots)),
      stats_positions(kStatsSlots),
      spectrum(has_feature(kind, kSpectrum) ? kSpectrumBins * kSpectrumColumns : 0),
      band_history(has_feature(kind, kBands) ? kBandFrames * kBandCount : 0),
      history_length(history_length_of(kind)),
      history_channels(history_channels_of(kind)),
      follower_layout(kind == 12),
      kind_(kind) {}

float AnalysisShared::spectrum_value(std::size_t bin, std::size_t column) const noexcept {
  assert(!spectrum.empty() && bin < kSpectrumBins && column < kSpectrumColumns);
  return spectrum[bin * kSpectrumColumns + column].load(std::memory_order_relaxed);
}

bool AnalysisShared::read_spectrum(std::span<float> out, std::uint64_t& last_sequence) const noexcept {
  assert(out.size() == kSpectrumBins * kSpectrumColumns);
  if (spectrum.empty()) return false;
  // A last_sequence of 0 equals the sequence at construction and after a reset, so such a reader
  // copies nothing until the first publication brings it to 2.
  const std::uint64_t s = spectrum_sequence.load(std::memory_order_acquire);
  if ((s & 1u) != 0 || s == last_sequence) return false;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = spectrum[i].load(std::memory_order_acquire);
  if (spectrum_sequence.load(std::memory_order_relaxed) != s) return false;
  last_sequence = s;
  return true;
}

LevelSummary AnalysisShared::stats_entry(std::size_t index) const noexcept {
  assert(index < kStatsSlots);
  return stats[index].load<std::memory_order_relaxed>();
}

std::optional<AnalysisShared::WindowTicket> AnalysisShared::begin_window_read() const noexcept {
  WindowTicket t;
  // The epoch is taken before the frame count, so a reset that slips in between shows up as a
  // changed epoch in window_read_valid. The other way round, an old count could be paired with the
  // new epoch.
  t.epoch = epoch.load(std::memory_order_acquire);
  if (writer_busy.load(std::memory_order_acquire)) return std::nullopt;
  t.written = history_written.load(std::memory_order_acquire);
  return t;
}

bool AnalysisShared::window_read_valid(const WindowTicket& ticket, std::uint64_t frames) const noexcept {
  if (writer_busy.load(std::memory_order_relaxed)) return false;
  // The frame count alone cannot reveal a restart: it climbs again from 0 and could pass
  // ticket.written, which would make the difference below look plausible.
  if (epoch.load(std::memory_order_relaxed) != ticket.epoch) return false;
  // Frames ticket.written - frames ... are intact while the writer has not reached the slot
  // of the oldest of them again.
  const std::uint64_t now = history_written.load(std::memory_order_relaxed);
  // With a ring of 65536 and 49152 frames copied, the writer may add up to 16383 during the copy.
  // At 16384 the next frame goes into the oldest copied slot, hence the strict comparison.
  return now - ticket.written < history_length - frames;
}

bool AnalysisShared::read_window_for(std::vector<WindowFrame>& out, std::size_t max_frames,
                                     AnalysisKind layout_kind) const {
  const std::optional<WindowTicket> ticket = begin_window_read();
  if (!ticket) return false;
  if (history_length == 0) {
    out.clear();
    return true;
  }
  // The quarter of the ring left out is the writer's headroom during the copy; a full-ring request
  // would leave none and always fail the final check.
  const std::uint64_t n = std::min<std::uint64_t>({3 * history_length / 4, max_frames, ticket->written});
  out.assign(n, WindowFrame{});
  const std::uint64_t channels = history_channels;
  const auto at = [&](std::uint64_t base, std::uint64_t c) {
    return history[base + c].load(std::memory_order_acquire);
  };
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint64_t f = ticket->written - n + k;
    const std::uint64_t base = (f % history_length) * channels;
    WindowFrame& w = out[k];
    if (channels == 8) {
      const std::uint64_t extra = layout_kind == 12 ? 6 : 4;
      w = {at(base, 0), at(base, 1), at(base, 2), at(base, 3), at(base, extra), at(base, extra + 1)};
    } else if (follower_layout) {
      w = {at(base, 0), at(base, 1), 0.0f, 0.0f, at(base, 2), at(base, 3)};
    } else {
      // Two channels leave aux and extras at 0, four also fill aux, and six fill every field.
      float v[6] = {};
      for (std::uint64_t c = 0; c < std::min<std::uint64_t>(channels, 6); ++c) v[c] = at(base, c);
      w = {v[0], v[1], v[2], v[3], v[4], v[5]};
    }
  }
  return window_read_valid(*ticket, n);
}

void AnalysisShared::reset_record(std::uint32_t rate) noexcept {
  writer_busy.store(true, std::memory_order_relaxed);
  sample_rate.store(rate, std::memory_order_relaxed);
  // Ring contents stay in place; the zeroed counts are what empties the rings.
  history_written.store(0, std::memory_order_relaxed);
  stats_written.store(0, std::memory_order_relaxed);
  bands_written.store(0, std::memory_order_relaxed);
  summary.store<std::memory_order_relaxed>(LevelSummary{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN});
  // The spectrum is cleared as a publication of its own, so that a reader never keeps a
  // half-cleared copy; the sequence then restarts at 0.
  spectrum_sequence.fetch_add(1, std::memory_order_seq_cst);
  for (std::size_t i = 0; i < spectrum.size(); ++i) spectrum[i].store(0.0f, std::memory_order_release);
  spectrum_sequence.store(0, std::memory_order_seq_cst);
  clip_samples_left.store(0, std::memory_order_relaxed);
  clip_samples_right.store(0, std::memory_order_relaxed);
  clip_events_left.store(0, std::memory_order_relaxed);
  clip_events_right.store(0, std::memory_order_relaxed);
  max_abs_left.store(0.0f, std::memory_order_relaxed);
  max_abs_right.store(0.0f, std::memory_order_relaxed);
  onsets.store(0, std::memory_order_relaxed);
  transport_valid.store(false, std::memory_order_relaxed);
  epoch.fetch_add(1, std::memory_order_seq_cst);
  writer_busy.store(false, std::memory_order_release);
}

// Unlike reset_record, this keeps the summary, spectrum, clip counts and maxima. The epoch step
// still makes a view drop all its copies.
void AnalysisShared::restart_capture() noexcept {
  writer_busy.store(true, std::memory_order_relaxed);
  history_written.store(0, std::memory_order_relaxed);
  bands_written.store(0, std::memory_order_relaxed);
  stats_written.store(0, std::memory_order_relaxed);
  epoch.fetch_add(1, std::memory_order_seq_cst);
  writer_busy.store(false, std::memory_order_release);
}

}  // namespace brimholt::analysis

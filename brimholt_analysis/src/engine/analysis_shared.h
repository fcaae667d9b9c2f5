// The record the analysis engine writes on the audio thread and the measurement editors read
// on the GUI thread: sample history, statistics ring, spectrum, band history, counters and
// the editor's reset request. The product creates it once and keeps it behind a
// std::shared_ptr; the engine (re-created on every initialize) and each open editor view
// hold a reference, so the record outlives sample-rate changes.
//
// Threads: one writer ([audio thread]: the engine, and the product's process for
// transport_valid and reset_requested) and any number of readers ([gui thread] or
// [any thread]). No lock anywhere. Every scalar and every vector element is an atomic of its
// own width, stored and loaded relaxed unless said below; the vectors are allocated once by
// the constructor and never resized.
//
// Memory ordering (the reader checks are written once, here). No fences (ThreadSanitizer
// models none); instead the guarded data words are stored with release and loaded with
// acquire, which costs nothing on x86 and keeps every reload of a counter after the copy:
// - Spectrum: the writer increments spectrum_sequence (seq_cst read-modify-write, odd now),
//   stores every bin with release and increments the sequence again (seq_cst, even). A
//   reader loads the sequence with acquire, skips an odd value or the one it last copied,
//   copies with acquire loads and reloads the sequence; the copy is one publication only
//   when the two loads agree (read_spectrum). A copied value of a later publication was
//   stored after that publication's odd increment, so the reload sees at least that.
// - History: the writer stores a frame's values with release, then history_written with
//   release. A reset or capture restart stores writer_busy = true, the counters, increments
//   epoch (seq_cst) and stores writer_busy = false; every later history store is a release
//   after all of these. A reader loads epoch, writer_busy and history_written with acquire
//   (begin_window_read), copies with acquire loads and reloads all three
//   (window_read_valid): a copied value written after the first loads makes the reloads see
//   the counters stored before it, so an overwritten frame or a reset is always detected.
// - summary, the clip counts and the stats entries are written field by field and may be
//   read half-updated; readers accept that. Ring entries are valid while
//   written - index <= ring size.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "brimholt_analysis/src/engine/analysis_kind.h"
#include "framework/realtime/atomic_words.h"

namespace brimholt::analysis {

// One statistics window. Peaks and RMS linear; correlation in [-1, 1] and balance
// ((right power - left power) / both) NaN when undefined; flux_peak in [0, 1]; onset 1 or 0.
struct LevelSummary {
  float peak_left = 0.0f;
  float peak_right = 0.0f;
  float rms_left = 0.0f;
  float rms_right = 0.0f;
  float correlation = 0.0f;
  float balance = 0.0f;
  float flux_peak = 0.0f;
  float onset = 0.0f;
};

// One history frame as read_window_for returns it.
struct WindowFrame {
  float left = 0.0f;
  float right = 0.0f;
  float aux_left = 0.0f;
  float aux_right = 0.0f;
  float extra_a = 0.0f;
  float extra_b = 0.0f;
};

// The auxiliary (reference) input of one frame; left and right are ignored when !present.
struct AuxFrame {
  bool present = false;
  float left = 0.0f;
  float right = 0.0f;
};

// A fixed-size array of zero-initialised atomics, allocated once.
template <class T>
class AtomicArray {
 public:
  explicit AtomicArray(std::size_t size)
      : size_(size), data_(size ? std::make_unique<std::atomic<T>[]>(size) : nullptr) {}
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::atomic<T>& operator[](std::size_t i) noexcept { return data_[i]; }
  const std::atomic<T>& operator[](std::size_t i) const noexcept { return data_[i]; }

 private:
  std::size_t size_;
  std::unique_ptr<std::atomic<T>[]> data_;
};

class AnalysisShared {
 public:
  static constexpr std::size_t kStatsSlots = 512;
  static constexpr std::size_t kSpectrumBins = 2049;  // bin k at k * sample rate / 4096 Hz
  static constexpr std::size_t kSpectrumColumns = 4;  // left, right, aux left, aux right
  static constexpr std::size_t kBandFrames = 2048;
  static constexpr std::size_t kBandCount = 96;

  // [main thread] Allocates the buffers of `kind` (kind 13: 16 MiB of history), all zero;
  // sample_rate 44100, tempo 120. Throws std::invalid_argument for a kind above 13 and
  // std::bad_alloc when memory runs out.
  explicit AnalysisShared(AnalysisKind kind);
  static std::shared_ptr<AnalysisShared> create(AnalysisKind kind) { return std::make_shared<AnalysisShared>(kind); }
  AnalysisShared(const AnalysisShared&) = delete;
  AnalysisShared& operator=(const AnalysisShared&) = delete;

  AnalysisKind kind() const noexcept { return kind_; }

  // [any thread] Asks the audio thread to reset the measurement at its next block.
  void request_reset() noexcept { reset_requested.store(true, std::memory_order_release); }

  // [any thread] One spectrum value (may be mid-publication). Requires a spectrum kind,
  // bin < 2049 and column < 4.
  float spectrum_value(std::size_t bin, std::size_t column) const noexcept;

  // [any thread] Copies the whole spectrum (2049 x 4 values, bin-major) into `out` when a
  // publication newer than `last_sequence` is complete and the copy is of it alone; then
  // `last_sequence` takes its sequence. False (out partly written, to be ignored) otherwise.
  bool read_spectrum(std::span<float> out, std::uint64_t& last_sequence) const noexcept;

  // [any thread] The newest statistics window; a stats ring slot (index < 512).
  LevelSummary level_summary() const noexcept { return summary.load<std::memory_order_relaxed>(); }
  LevelSummary stats_entry(std::size_t index) const noexcept;

  // [gui thread] The newest history frames (at most max_frames and 3/4 of the ring), oldest
  // first, into `out` (resized; allocates). True when the copy is consistent; on false the
  // caller discards `out` (left untouched when the writer was inside a reset). layout_kind
  // 12 asks kind 13 for its follower columns in extra_a/extra_b instead of beat and tempo.
  bool read_window(std::vector<WindowFrame>& out, std::size_t max_frames) const {
    return read_window_for(out, max_frames, 0);
  }
  bool read_window_for(std::vector<WindowFrame>& out, std::size_t max_frames, AnalysisKind layout_kind) const;

  // The reader check of every history copy (read_window_for, and any reader copying the
  // history itself): begin before the copy (nothing while the writer is busy), then ask
  // whether `frames` frames ending at ticket.written are still intact after it.
  struct WindowTicket {
    std::uint64_t epoch = 0;
    std::uint64_t written = 0;
  };
  std::optional<WindowTicket> begin_window_read() const noexcept;
  bool window_read_valid(const WindowTicket& ticket, std::uint64_t frames) const noexcept;

  // [audio thread] Writer-side brackets, used by the engine.
  void reset_record(std::uint32_t sample_rate) noexcept;  // counters, summary NaN, spectrum 0
  void restart_capture() noexcept;                        // history, band and stats rings emptied

  // The fields. Vectors: history (history_channels x history_length, frames interleaved,
  // frame f at (f mod history_length) x history_channels), stats and stats_positions (512
  // slots, entry i in slot i mod 512, position = the engine's frame count when written),
  // spectrum (2049 bins x 4 columns, bin-major; two-column kinds leave columns 2 and 3 at 0),
  // band_history (2048 frames x 96 band powers, frame i in slot i mod 2048).
  AtomicArray<float> history;
  std::unique_ptr<realtime::AtomicWords<LevelSummary>[]> stats;
  AtomicArray<std::uint64_t> stats_positions;
  AtomicArray<float> spectrum;
  AtomicArray<float> band_history;
  std::atomic<std::uint64_t> history_written{0};  // frames since the last reset or restart
  const std::uint64_t history_length;             // 0 without history
  const std::uint64_t history_channels;
  realtime::AtomicWords<LevelSummary> summary;
  std::atomic<std::uint64_t> stats_written{0};
  std::atomic<std::uint64_t> spectrum_sequence{0};  // odd while a publication is in progress
  std::atomic<std::uint64_t> bands_written{0};
  std::atomic<std::uint64_t> clip_samples_left{0};
  std::atomic<std::uint64_t> clip_samples_right{0};
  std::atomic<std::uint64_t> clip_events_left{0};
  std::atomic<std::uint64_t> clip_events_right{0};
  std::atomic<float> max_abs_left{0.0f};  // linear, since reset
  std::atomic<float> max_abs_right{0.0f};
  std::atomic<std::uint64_t> onsets{0};
  std::atomic<std::uint64_t> epoch{0};  // + 1 at every reset and capture restart
  std::atomic<std::uint32_t> sample_rate{44100};
  std::atomic<float> beat_phase{0.0f};  // [0, 1)
  std::atomic<float> tempo{120.0f};     // beats per minute
  const bool follower_layout;           // kind 12
  std::atomic<bool> aux_present{false};
  std::atomic<bool> transport_valid{false};  // written by the product's process
  std::atomic<bool> reset_requested{false};  // set by an editor, taken by the audio thread
  std::atomic<bool> writer_busy{false};

 private:
  AnalysisKind kind_;
};

}  // namespace brimholt::analysis

// The record the pitch corrector's engine writes for its editor: the history rings of aligned
// dry and delivered output, and the pitch readouts. Shared by reference count between the
// plug-in, its engine and the editor.
// Writer: the engine [audio thread] (the latency fields when it is built, [main thread, not
// processing]). Readers: the editor [gui thread]. Every scalar is a relaxed atomic stored
// whole; a reader may see fields of different frames.
#pragma once

#include <atomic>
#include <cstdint>

#include "brimholt_core/src/monitor/history_monitor.h"

namespace brimholt::tune {

struct TuneDisplay {
  core::HistoryMonitor history;  // aligned dry and delivered output, left and right
  // Frequency of the estimate used for the current sample; 0 when it is not voiced.
  std::atomic<float> input_hz{0.0f};
  // The target path as a fractional MIDI note number (69 = 440 Hz).
  std::atomic<float> target_note{0.0f};
  // Expected output frequency; 0 when no note is active.
  std::atomic<float> predicted_hz{0.0f};
  std::atomic<std::uint32_t> latency_samples{0};  // the engine's total latency
  std::atomic<float> latency_ms{0.0f};
  std::atomic<float> analysis_ms{0.0f};  // detector window + hop + filter delay, in ms
  std::atomic<float> periodicity{0.0f};  // the detector's confidence, 0..1
  std::atomic<bool> engaged{false};      // a note is active (tracked or held)
  std::atomic<bool> tracker_left{true};  // the detector tracks the left channel
};

}  // namespace brimholt::tune

// Runs a plug-in instance on one audio stream: the bridge every back end calls once per
// period. It copies the back end's input ports into the in-place buffer, hands over the aux
// inputs and note events, keeps the standalone transport (always playing, positions counted
// from processed frames) and writes the outputs. Periods longer than the block size the
// plug-in was initialized for are processed in several blocks.
// process() is [audio thread]: no allocation, no locks, no logging; everything it uses is
// sized in the constructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "framework/plugin/host_block.h"
#include "framework/plugin/instance.h"

namespace brimholt::standalone {

struct TransportSettings {
  double tempo_bpm = 120.0;
  std::int32_t timesig_num = 4;
  std::int32_t timesig_denom = 4;
};

// The port buffers of one period as a back end hands them over; each pointer covers
// `frames` samples. A null input reads as silence, a null output is discarded.
struct PeriodBuffers {
  std::uint32_t frames = 0;
  std::span<const float* const> main_inputs;  // one per main input channel of the layout
  std::span<float* const> main_outputs;       // one per main output channel
  std::span<const float* const> aux_inputs;   // every aux channel, port after port
  std::span<const plugin::NoteEvent> notes;   // sorted by timing, offsets within the period
};

class StreamProcessor {
 public:
  // Largest block handed to the plug-in (the largest the products support).
  static constexpr std::uint32_t kMaxBlockFrames = plugin::kMaxBlockFrames;

  // The instance outlives the processor. note_capacity: most notes of one period.
  StreamProcessor(plugin::PluginInstance& instance, const plugin::AudioLayout& layout, TransportSettings transport,
                  std::uint32_t note_capacity);
  StreamProcessor(const StreamProcessor&) = delete;
  StreamProcessor& operator=(const StreamProcessor&) = delete;

  // [main thread] Initializes and resets the plug-in for a stream format. The back end may
  // be running: while the instance lock is held, its periods come out silent. Returns
  // false when the plug-in refuses the format.
  bool prepare(float sample_rate, std::uint32_t max_period_frames);

  // [audio thread] One period.
  void process(const PeriodBuffers& period) noexcept;

  // [any thread] Frames processed so far (the transport position).
  std::uint64_t frames_processed() const { return published_frames_.load(std::memory_order_relaxed); }
  // [any thread] The format of the last successful prepare (0 before).
  float sample_rate() const { return sample_rate_.load(std::memory_order_acquire); }
  std::uint32_t block_frames() const { return block_frames_.load(std::memory_order_acquire); }

  const plugin::AudioLayout& layout() const { return layout_; }

 private:
  plugin::Transport transport_at(std::uint64_t frame, float rate) const noexcept;

  plugin::PluginInstance& instance_;
  const plugin::AudioLayout layout_;
  const TransportSettings settings_;
  const std::uint32_t channels_;  // in-place buffer: max(main inputs, main outputs)

  std::atomic<float> sample_rate_{0.0f};
  std::atomic<std::uint32_t> block_frames_{0};
  std::atomic<std::uint64_t> published_frames_{0};

  // Audio-thread state.
  std::uint64_t frames_ = 0;
  float frames_rate_ = 0.0f;  // the rate frames_ counts at

  // Storage sized in the constructor.
  std::vector<float> scratch_;        // channels_ x kMaxBlockFrames
  std::vector<float*> channel_ptrs_;  // into scratch_
  std::vector<float> zeros_;          // kMaxBlockFrames of silence for missing aux inputs
  std::vector<std::span<const float>> aux_spans_;
  std::vector<plugin::AuxInput> aux_inputs_;
  std::vector<plugin::NoteEvent> block_notes_;
};

}  // namespace brimholt::standalone

// What process() and initialize() see of the host besides audio: transport, note events
// and the latency report. [audio thread] for ProcessContext; InitContext during initialize.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "framework/plugin/note_event.h"
#include "framework/plugin/transport.h"

namespace brimholt::plugin {

// Receives latency reports; the wrapper tells its host (CLAP latency.changed, VST3
// restartComponent). Implementations must be real-time safe for the audio-thread call.
class LatencySink {
 public:
  virtual ~LatencySink() = default;
  virtual void set_latency_samples(std::uint32_t samples) = 0;
};

class InitContext {
 public:
  explicit InitContext(LatencySink* latency = nullptr) : latency_(latency) {}
  void set_latency_samples(std::uint32_t samples) {
    if (latency_) latency_->set_latency_samples(samples);
  }

 private:
  LatencySink* latency_;
};

class ProcessContext {
 public:
  // events: sorted by timing; timing_offset is subtracted from each (the start of a
  // sub-block within the host's block).
  ProcessContext(const Transport& transport, std::span<const NoteEvent> events, std::uint32_t block_samples,
                 LatencySink* latency = nullptr, std::uint32_t timing_offset = 0)
      : transport_(transport),
        events_(events),
        block_samples_(block_samples),
        latency_(latency),
        timing_offset_(timing_offset) {}

  const Transport& transport() const { return transport_; }

  // The next note event in time order, or nothing. An event at or past the block end
  // arrives with its timing moved to the last sample of the block.
  std::optional<NoteEvent> next_event() {
    if (next_ >= events_.size()) return std::nullopt;
    NoteEvent e = events_[next_++];
    e.timing = e.timing >= timing_offset_ ? e.timing - timing_offset_ : 0;
    if (block_samples_ == 0) {
      e.timing = 0;
    } else if (e.timing >= block_samples_) {
      e.timing = block_samples_ - 1;
    }
    return e;
  }

  void set_latency_samples(std::uint32_t samples) {
    if (latency_) latency_->set_latency_samples(samples);
  }

 private:
  const Transport& transport_;
  std::span<const NoteEvent> events_;  // sorted by timing
  std::size_t next_ = 0;
  std::uint32_t block_samples_;
  LatencySink* latency_;
  std::uint32_t timing_offset_;
};

}  // namespace brimholt::plugin

// A test plug-in that records what each process call saw (block size, transport, notes, aux
// lengths) and doubles its input, so the standalone host's plumbing can be checked
// exactly. Recording allocates: it is for tests only.
#pragma once

#include <mutex>
#include <vector>

#include "framework/plugin/plugin.h"

namespace brimholt::standalone::testing {

struct SeenBlock {
  std::uint32_t frames = 0;
  std::uint32_t channels = 0;
  plugin::Transport transport;
  std::vector<plugin::NoteEvent> notes;
  std::vector<std::size_t> aux_lengths;
  std::vector<float> first_samples;  // first input sample of each channel
};

struct Recording {
  std::mutex mutex;
  std::vector<SeenBlock> blocks;
  std::vector<plugin::BufferConfig> initializes;
  bool refuse_initialize = false;
  std::size_t block_count() {
    std::lock_guard lock(mutex);
    return blocks.size();
  }
};

class EmptyParams : public plugin::Params {
 public:
  std::vector<plugin::ParamEntry> param_map() override { return {}; }
};

class RecordingPlugin : public plugin::Plugin {
 public:
  explicit RecordingPlugin(std::shared_ptr<Recording> recording) : recording_(std::move(recording)) {}
  plugin::Params& params() override { return params_; }
  bool initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config, plugin::InitContext&) override {
    std::lock_guard lock(recording_->mutex);
    recording_->initializes.push_back(config);
    return !recording_->refuse_initialize;
  }
  void reset() noexcept override {}
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override {
    SeenBlock b;
    b.frames = buffer.samples();
    b.channels = buffer.channels();
    b.transport = context.transport();
    while (const auto e = context.next_event()) b.notes.push_back(*e);
    for (const auto& in : aux.inputs)
      for (const auto& ch : in.channels) b.aux_lengths.push_back(ch.size());
    for (std::uint32_t c = 0; c < buffer.channels(); ++c) {
      b.first_samples.push_back(buffer.samples() ? buffer.channel(c)[0] : 0.0f);
      for (std::uint32_t i = 0; i < buffer.samples(); ++i) buffer.channel(c)[i] *= 2.0f;
    }
    std::lock_guard lock(recording_->mutex);
    recording_->blocks.push_back(std::move(b));
    return plugin::ProcessStatus::normal();
  }

 private:
  std::shared_ptr<Recording> recording_;
  EmptyParams params_;
};

// A description of the recording plug-in with one layout.
inline plugin::PluginDescription recording_description(std::shared_ptr<Recording> recording,
                                                       plugin::AudioLayout layout = {}) {
  plugin::PluginDescription d;
  d.name = "Brimholt Recorder";
  d.vendor = "Brimholt";
  d.version = "0.6.1";
  d.vst3_class_id = "BrimholtRecorder";
  d.audio_layouts = {std::move(layout)};
  d.create = [recording] { return std::make_unique<RecordingPlugin>(recording); };
  return d;
}

}  // namespace brimholt::standalone::testing

#include "framework/plugin/instance.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "framework/plugin/log.h"

namespace brimholt::plugin {

namespace {

// Flush-to-zero and denormals-are-zero for the duration of a process call, so no engine
// slows down on subnormal numbers; the previous mode is restored afterwards.
class ScopedDenormalFlush {
 public:
  ScopedDenormalFlush() {
#if defined(__x86_64__) || defined(__i386__)
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ | 0x8040u);  // FTZ (bit 15) | DAZ (bit 6)
#endif
  }
  ~ScopedDenormalFlush() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(saved_);
#endif
  }
  ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
  ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

 private:
  unsigned saved_ = 0;
};

void silence(AudioBuffer& buffer) {
  for (std::uint32_t c = 0; c < buffer.channels(); ++c) std::fill_n(buffer.channel(c), buffer.samples(), 0.0f);
}

}  // namespace

PluginInstance::PluginInstance(const PluginDescription& description)
    : description_(description),
      plugin_(description.create()),
      params_(std::make_unique<ParamMap>(plugin_->params())),
      channel_ptrs_(kMaxChannels, nullptr),
      aux_spans_(static_cast<std::size_t>(kMaxAuxInputs) * kMaxChannels),
      aux_inputs_(kMaxAuxInputs) {
  if (description_.vst3_class_id.size() != 16) fatal("VST3 class id of " + description_.name + " is not 16 bytes");
  if (description_.audio_layouts.empty()) fatal(description_.name + " declares no audio layout");
}

PluginInstance::~PluginInstance() = default;

bool PluginInstance::initialize(const AudioLayout& layout, const BufferConfig& config) {
  std::lock_guard lock(lock_);
  params_->snap_smoothers();
  InitContext context(this);
  if (!plugin_->initialize(layout, config, context)) return false;
  layout_ = layout;
  config_ = config;
  initialized_ = true;
  return true;
}

void PluginInstance::reset() {
  std::lock_guard lock(lock_);
  params_->snap_smoothers();
  plugin_->reset();
}

bool PluginInstance::try_reset() noexcept {
  std::unique_lock lock(lock_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  params_->snap_smoothers();
  plugin_->reset();
  return true;
}

ProcessStatus PluginInstance::process(AudioBuffer& buffer, const AuxBuffers& aux, const Transport& transport,
                                      std::span<const ParamChange> changes, std::span<const NoteEvent> notes) noexcept {
  std::unique_lock lock(lock_, std::try_to_lock);
  if (!lock.owns_lock() || !initialized_) {
    silence(buffer);
    return ProcessStatus::normal();
  }
  ScopedDenormalFlush flush;
  const float rate = config_.sample_rate;
  if (snap_requested_.exchange(false, std::memory_order_acq_rel)) {
    params_->snap_smoothers();
  } else {
    params_->sync_smoothers(rate);
  }

  auto apply = [this, rate](const ParamChange& c) { params_->set_from_audio(c.index, c.value, c.plain, rate); };

  const std::uint32_t n = buffer.samples();
  ProcessStatus status = ProcessStatus::normal();
  std::uint32_t start = 0;
  std::size_t next = 0;
  bool ran = false;
  for (;;) {
    while (next < changes.size() && std::min(changes[next].offset, n) <= start) apply(changes[next++]);
    const std::uint32_t end = next < changes.size() ? std::min(changes[next].offset, n) : n;
    if (end > start || !ran) {
      status = run(buffer, aux, transport, notes, start, end - start);
      ran = true;
    }
    start = end;
    if (start >= n) {
      while (next < changes.size()) apply(changes[next++]);
      break;
    }
  }
  return status;
}

ProcessStatus PluginInstance::run(AudioBuffer& buffer, const AuxBuffers& aux, const Transport& transport,
                                  std::span<const NoteEvent> notes, std::uint32_t start,
                                  std::uint32_t length) noexcept {
  const std::uint32_t channels = std::min(buffer.channels(), kMaxChannels);
  for (std::uint32_t c = 0; c < channels; ++c) channel_ptrs_[c] = buffer.channel(c) + start;
  AudioBuffer sub(channel_ptrs_.data(), channels, length);

  const std::size_t aux_count = std::min<std::size_t>(aux.inputs.size(), kMaxAuxInputs);
  for (std::size_t i = 0; i < aux_count; ++i) {
    const auto& in = aux.inputs[i];
    const std::size_t aux_channels = std::min<std::size_t>(in.channels.size(), kMaxChannels);
    std::span<const float>* spans = aux_spans_.data() + i * kMaxChannels;
    for (std::size_t c = 0; c < aux_channels; ++c) {
      const auto& ch = in.channels[c];
      if (start >= ch.size()) {
        spans[c] = {};
      } else {
        spans[c] = ch.subspan(start, std::min<std::size_t>(length, ch.size() - start));
      }
    }
    aux_inputs_[i].channels = std::span<const std::span<const float>>(spans, aux_channels);
  }
  AuxBuffers sub_aux{std::span<const AuxInput>(aux_inputs_.data(), aux_count)};

  // Notes of this sub-block: timings in [start, start + length), and for the last
  // sub-block also every later one (delivered at its last sample).
  const bool last = start + length >= buffer.samples();
  std::size_t first_note = 0;
  while (first_note < notes.size() && notes[first_note].timing < start) ++first_note;
  std::size_t end_note = first_note;
  while (end_note < notes.size() && (last || notes[end_note].timing < start + length)) ++end_note;
  const auto sub_notes = notes.subspan(first_note, end_note - first_note);

  const Transport sub_transport = transport.advanced(start);
  ProcessContext context(sub_transport, sub_notes, length, this, start);
  params_->begin_block();
  const ProcessStatus status = plugin_->process(sub, sub_aux, context);
  params_->advance_smoothers(length);
  return status;
}

PluginState PluginInstance::get_state() const { return capture_state(*params_, description_.version); }

std::string PluginInstance::save_state() const { return state_to_json(get_state()); }

void PluginInstance::set_state(const PluginState& state) {
  std::lock_guard lock(lock_);
  // Product code that throws while the state is applied (its fields) must not leave it half
  // applied: what was there before is put back and the throw goes on to the caller.
  const PluginState before = get_state();
  try {
    apply_state(*params_, state);
  } catch (...) {
    apply_state(*params_, before);
    throw;
  }
  params_->snap_smoothers();
  if (initialized_) {
    InitContext context(this);
    if (!plugin_->initialize(layout_, config_, context)) {
      log_error("{}: initialize failed after restoring a state", description_.name);
    }
    params_->snap_smoothers();
    plugin_->reset();
  }
}

bool PluginInstance::load_state(std::string_view json_text, std::string* error) {
  std::string why;
  auto state = state_from_json(json_text, &why);
  if (!state) {
    log_error("{}: refusing a stored state that does not parse: {}", description_.name, why);
    if (error) *error = why;
    return false;
  }
  set_state(*state);
  return true;
}

void PluginInstance::set_state_from_gui(const PluginState& state) {
  apply_state(*params_, state);
  snap_requested_.store(true, std::memory_order_release);
}

void PluginInstance::set_latency_samples(std::uint32_t samples) {
  if (latency_.exchange(samples, std::memory_order_acq_rel) != samples && latency_listener_) {
    latency_listener_(samples);
  }
}

// ---------------------------------------------------------------------------------------

void InstanceGuiContext::begin_set_parameter(const Param& param) {
  if (const auto index = instance_.params().index_of(&param)) on_begin_edit(*index);
}

void InstanceGuiContext::set_parameter_normalized(const Param& param, float normalized) {
  const auto index = instance_.params().index_of(&param);
  if (!index) return;
  Param& p = *instance_.params().entry(*index).param;
  p.set_normalized_value(normalized);
  on_edit(*index, p.normalized_value());
}

void InstanceGuiContext::end_set_parameter(const Param& param) {
  if (const auto index = instance_.params().index_of(&param)) on_end_edit(*index);
}

void InstanceGuiContext::set_state(const PluginState& state) {
  instance_.set_state_from_gui(state);
  on_state_changed();
}

}  // namespace brimholt::plugin

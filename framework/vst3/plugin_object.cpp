#include "framework/vst3/plugin_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/platform/editor_windows.h"
#include "framework/plugin/guarded.h"
#include "framework/plugin/log.h"
#include "framework/plugin/task_executor.h"
#include "framework/vst3/class_id.h"
#include "framework/vst3/plug_view.h"
#include "framework/vst3/stream.h"
#include "framework/vst3/text.h"

namespace brimholt::vst3 {

using plugin::PluginInstance;

// The host's main-thread calls that may allocate or run product code go through
// plugin::guarded: a throw is logged and the call fails, since nothing may unwind into the
// host.

// Editor edits and whole-state changes, told to the host through the component handler.
class PluginObject::GuiBridge final : public plugin::InstanceGuiContext {
 public:
  GuiBridge(PluginInstance& instance, PluginObject& owner) : InstanceGuiContext(instance), owner_(owner) {}

 protected:
  void on_begin_edit(std::size_t index) override { owner_.gui_begin_edit(index); }
  void on_edit(std::size_t index, float normalized) override { owner_.gui_edit(index, normalized); }
  void on_end_edit(std::size_t index) override { owner_.gui_end_edit(index); }
  void on_state_changed() override { owner_.gui_state_changed(); }

 public:
  bool request_resize() override { return owner_.gui_request_resize(); }

 private:
  PluginObject& owner_;
};

PluginObject* PluginObject::create(const plugin::PluginDescription& description) {
  return new PluginObject(description);
}

PluginObject::PluginObject(const plugin::PluginDescription& description)
    : description_(description),
      instance_(std::make_unique<PluginInstance>(description)),
      class_id_(class_id_from_text(description.vst3_class_id)),
      buses_(description),
      block_input_(instance_->params()),
      gui_context_(std::make_shared<GuiBridge>(*instance_, *this)) {
  // An instrument keeps sounding without input until it reports otherwise.
  tail_samples_.store(description.is_instrument() ? abi::kInfiniteTail : abi::kNoTail, std::memory_order_relaxed);
}

std::shared_ptr<plugin::GuiContext> PluginObject::gui_context() const { return gui_context_; }

PluginObject::~PluginObject() {
  if (handler_) handler_->release();
}

// ---------------------------------------------------------------------------------------
// FUnknown

abi::tresult PluginObject::queryInterface(const abi::TUID id, void** obj) {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (id == nullptr) return abi::kInvalidArgument;
  auto* component = static_cast<abi::IComponent*>(this);
  if (abi::FUnknown::iid.matches(id) || abi::IPluginBase::iid.matches(id) || abi::IComponent::iid.matches(id)) {
    *obj = component;
  } else if (abi::IAudioProcessor::iid.matches(id)) {
    *obj = static_cast<abi::IAudioProcessor*>(this);
  } else if (abi::IEditController::iid.matches(id)) {
    *obj = static_cast<abi::IEditController*>(this);
  } else if (abi::IProcessContextRequirements::iid.matches(id)) {
    *obj = static_cast<abi::IProcessContextRequirements*>(this);
  } else {
    return abi::kNoInterface;
  }
  addRef();
  return abi::kResultOk;
}

abi::uint32 PluginObject::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

abi::uint32 PluginObject::release() {
  const abi::uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

// ---------------------------------------------------------------------------------------
// IPluginBase

abi::tresult PluginObject::initialize(abi::FUnknown* /*context*/) {
  return plugin::guarded("VST3", "initialize", abi::kInternalError, [&] {
    ++initialize_count_;
    return abi::kResultOk;
  });
}

abi::tresult PluginObject::terminate() {
  if (initialize_count_ > 0 && --initialize_count_ == 0) {
    if (handler_) handler_->release();
    handler_ = nullptr;
  }
  return abi::kResultOk;
}

// ---------------------------------------------------------------------------------------
// IComponent

abi::tresult PluginObject::getControllerClassId(abi::TUID class_id) {
  if (class_id == nullptr) return abi::kInvalidArgument;
  std::memcpy(class_id, class_id_.bytes, 16);
  return abi::kResultOk;
}

abi::tresult PluginObject::setIoMode(abi::IoMode /*mode*/) { return abi::kResultOk; }

abi::int32 PluginObject::getBusCount(abi::MediaType type, abi::BusDirection dir) { return buses_.bus_count(type, dir); }

abi::tresult PluginObject::getBusInfo(abi::MediaType type, abi::BusDirection dir, abi::int32 index, abi::BusInfo& bus) {
  return buses_.bus_info(type, dir, index, bus) ? abi::kResultOk : abi::kInvalidArgument;
}

abi::tresult PluginObject::getRoutingInfo(abi::RoutingInfo& /*in_info*/, abi::RoutingInfo& /*out_info*/) {
  return abi::kNotImplemented;
}

abi::tresult PluginObject::activateBus(abi::MediaType type, abi::BusDirection dir, abi::int32 index,
                                       abi::TBool /*state*/) {
  return buses_.activate(type, dir, index) ? abi::kResultOk : abi::kInvalidArgument;
}

abi::tresult PluginObject::setActive(abi::TBool state) {
  return plugin::guarded("VST3", "setActive", abi::kResultFalse, [&] {
    if (state) {
      if (!ready_.load(std::memory_order_relaxed) || layout_changed_) {
        if (!initialize_instance()) return abi::kResultFalse;
      }
      instance_->reset();
    }
    flush_host_notifications();
    return abi::kResultOk;
  });
}

abi::tresult PluginObject::set_component_state(abi::IBStream* state) {
  return plugin::guarded("VST3", "setState", abi::kResultFalse, [&] {
    std::string why;
    const auto text = read_stream(state, kMaxStateBytes, &why);
    if (!text) {
      plugin::log_error("{}: refusing the host's state: {}", description_.name, why);
      return abi::kResultFalse;
    }
    if (!instance_->load_state(*text)) return abi::kResultFalse;
    flush_host_notifications();
    return abi::kResultOk;
  });
}

abi::tresult PluginObject::get_component_state(abi::IBStream* state) {
  if (state == nullptr) return abi::kInvalidArgument;
  return plugin::guarded("VST3", "getState", abi::kResultFalse, [&] {
    return write_stream(state, instance_->save_state()) ? abi::kResultOk : abi::kResultFalse;
  });
}

// ---------------------------------------------------------------------------------------
// IAudioProcessor

abi::tresult PluginObject::setBusArrangements(abi::SpeakerArrangement* inputs, abi::int32 num_ins,
                                              abi::SpeakerArrangement* outputs, abi::int32 num_outs) {
  if (num_ins < 0 || num_outs < 0 || (num_ins > 0 && inputs == nullptr) || (num_outs > 0 && outputs == nullptr)) {
    return abi::kInvalidArgument;
  }
  return plugin::guarded("VST3", "setBusArrangements", abi::kResultFalse, [&] {
    const plugin::AudioLayout* before = &buses_.current();
    if (!buses_.set_arrangements({inputs, static_cast<std::size_t>(num_ins)},
                                 {outputs, static_cast<std::size_t>(num_outs)})) {
      return abi::kResultFalse;
    }
    if (&buses_.current() != before) layout_changed_ = true;
    return abi::kResultOk;
  });
}

abi::tresult PluginObject::getBusArrangement(abi::int32 dir, abi::int32 index, abi::SpeakerArrangement& arr) {
  return buses_.arrangement(dir, index, arr) ? abi::kResultOk : abi::kInvalidArgument;
}

abi::tresult PluginObject::canProcessSampleSize(abi::int32 symbolic_sample_size) {
  return symbolic_sample_size == abi::kSample32 ? abi::kResultTrue : abi::kResultFalse;
}

abi::uint32 PluginObject::getLatencySamples() {
  const abi::uint32 latency = instance_->latency_samples();
  reported_latency_.store(latency, std::memory_order_relaxed);
  return latency;
}

abi::tresult PluginObject::setupProcessing(abi::ProcessSetup& setup) {
  if (setup.symbolic_sample_size != abi::kSample32) return abi::kResultFalse;
  if (!std::isfinite(setup.sample_rate) || setup.sample_rate <= 0.0) return abi::kInvalidArgument;
  config_.sample_rate = static_cast<float>(setup.sample_rate);
  config_.max_block_size = std::clamp<std::uint32_t>(
      static_cast<std::uint32_t>(std::max<abi::int32>(setup.max_samples_per_block, 1)), 1, plugin::kMaxBlockFrames);
  return plugin::guarded("VST3", "setupProcessing", abi::kResultFalse, [&] {
    const bool ok = initialize_instance();
    flush_host_notifications();
    return ok ? abi::kResultOk : abi::kResultFalse;
  });
}

abi::tresult PluginObject::setProcessing(abi::TBool /*state*/) { return abi::kResultOk; }

bool PluginObject::initialize_instance() {
  layout_changed_ = false;
  const plugin::AudioLayout& layout = buses_.current();
  if (instance_->initialize(layout, config_)) {
    const std::size_t aux = std::min({layout.aux_input_channels.size(), buses_.aux_bus_count(),
                                      static_cast<std::size_t>(PluginInstance::kMaxAuxInputs)});
    for (std::size_t i = 0; i < aux; ++i) {
      aux_channels_[i].store(std::min(layout.aux_input_channels[i], PluginInstance::kMaxChannels),
                             std::memory_order_relaxed);
    }
    aux_count_.store(static_cast<std::uint32_t>(aux), std::memory_order_relaxed);
    sample_rate_.store(config_.sample_rate, std::memory_order_relaxed);
    max_block_.store(config_.max_block_size, std::memory_order_relaxed);
    ready_.store(true, std::memory_order_release);
    return true;
  }
  plugin::log_error("{}: initialize failed at {} Hz with blocks of up to {} frames", description_.name,
                    config_.sample_rate, config_.max_block_size);
  return false;
}

abi::tresult PluginObject::process(abi::ProcessData& data) noexcept {
  if (data.symbolic_sample_size != abi::kSample32) return abi::kInvalidArgument;
  const auto n = static_cast<std::uint32_t>(std::max<abi::int32>(data.num_samples, 0));
  constexpr std::uint32_t kMaxChannels = PluginInstance::kMaxChannels;

  // Main output, processed in place after the main input is routed over.
  std::uint32_t out_channels = 0;
  abi::AudioBusBuffers* out = data.num_outputs > 0 && data.outputs ? &data.outputs[0] : nullptr;
  if (out && out->channel_buffers32) {
    out_channels = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(out->num_channels, 0)), kMaxChannels);
    for (std::uint32_t c = 0; c < out_channels; ++c) {
      if (out->channel_buffers32[c] == nullptr) out_channels = 0;
    }
    out->silence_flags = 0;
  }
  const abi::AudioBusBuffers* in =
      buses_.has_main_input() && data.num_inputs > 0 && data.inputs ? &data.inputs[0] : nullptr;
  const std::uint32_t in_channels =
      in && in->channel_buffers32 ? static_cast<std::uint32_t>(std::max(in->num_channels, 0)) : 0;
  float* const* out_ptrs = out_channels > 0 ? out->channel_buffers32 : nullptr;
  plugin::route_main_input(in_channels > 0 ? in->channel_buffers32 : nullptr, std::min(in_channels, out_channels),
                           out_ptrs, out_channels, n);
  block_.bind_main(out_ptrs, out_channels);

  // Auxiliary inputs as the product was initialized with them; a missing bus or channel is
  // an empty view.
  const bool ready = ready_.load(std::memory_order_acquire);
  const std::size_t aux_count = ready ? aux_count_.load(std::memory_order_relaxed) : 0;
  for (std::size_t i = 0; i < aux_count; ++i) {
    const abi::int32 bus = buses_.aux_bus(i);
    const abi::AudioBusBuffers* b = data.inputs && bus < data.num_inputs ? &data.inputs[bus] : nullptr;
    const bool given = b && b->channel_buffers32;
    block_.bind_aux(i, given ? b->channel_buffers32 : nullptr,
                    given ? static_cast<std::uint32_t>(std::max(b->num_channels, 0)) : 0u,
                    aux_channels_[i].load(std::memory_order_relaxed), n);
  }
  block_.set_aux_count(aux_count);

  const auto changes = block_input_.read_changes(data.input_parameter_changes);
  const auto notes =
      buses_.has_event_input() ? block_input_.read_notes(data.input_events) : std::span<plugin::NoteEvent>();
  const plugin::Transport transport =
      read_transport(data.process_context, sample_rate_.load(std::memory_order_relaxed));

  // A host block longer than the product's largest is run in pieces it can take.
  const std::uint32_t max_block = ready ? max_block_.load(std::memory_order_relaxed) : 0;
  const plugin::ProcessStatus status = block_.run(*instance_, 0, n, max_block, transport, changes, notes);
  abi::uint32 tail = abi::kNoTail;
  if (status.kind == plugin::ProcessStatus::Kind::Tail) tail = status.tail_samples;
  if (status.kind == plugin::ProcessStatus::Kind::KeepAlive) tail = abi::kInfiniteTail;
  tail_samples_.store(tail, std::memory_order_relaxed);
  return abi::kResultOk;
}

abi::uint32 PluginObject::getTailSamples() { return tail_samples_.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------------------
// IEditController

abi::tresult PluginObject::setComponentState(abi::IBStream* state) {
  // The host hands the controller the component's state. Both roles are this object, so
  // the state is usually ours already; apply it only when it differs (a host that made a
  // second object to be its controller).
  return plugin::guarded("VST3", "setComponentState", abi::kResultFalse, [&] {
    std::string why;
    const auto text = read_stream(state, kMaxStateBytes, &why);
    if (!text) {
      plugin::log_error("{}: refusing the host's component state: {}", description_.name, why);
      return abi::kResultFalse;
    }
    const auto parsed = plugin::state_from_json(*text, &why);
    if (!parsed) {
      plugin::log_error("{}: refusing a component state that does not parse: {}", description_.name, why);
      return abi::kResultFalse;
    }
    const plugin::PluginState current = instance_->get_state();
    bool same = parsed->fields == current.fields && parsed->params.size() == current.params.size();
    for (auto it = parsed->params.begin(); same && it != parsed->params.end(); ++it) {
      const auto found = current.params.find(it->first);
      same = found != current.params.end() && plugin::param_values_identical(found->second, it->second);
    }
    if (!same) instance_->set_state(*parsed);
    flush_host_notifications();
    return abi::kResultOk;
  });
}

// Everything persistent lives in the component state; the controller keeps nothing.
abi::tresult PluginObject::set_controller_state(abi::IBStream* /*state*/) { return abi::kResultOk; }
abi::tresult PluginObject::get_controller_state(abi::IBStream* /*state*/) { return abi::kResultOk; }

abi::int32 PluginObject::getParameterCount() { return static_cast<abi::int32>(instance_->params().size()); }

abi::tresult PluginObject::getParameterInfo(abi::int32 param_index, abi::ParameterInfo& info) {
  const auto& map = instance_->params();
  if (param_index < 0 || static_cast<std::size_t>(param_index) >= map.size()) return abi::kInvalidArgument;
  const auto index = static_cast<std::size_t>(param_index);
  const plugin::ParamEntry& entry = map.entry(index);
  const plugin::Param& p = *entry.param;
  info = {};
  info.id = map.host_id(index);
  copy_text(p.name(), info.title);
  copy_text(p.name(), info.short_title);
  std::string_view unit = p.unit();
  while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
  copy_text(unit, info.units);
  info.step_count = p.step_count();
  info.default_normalized_value = static_cast<abi::ParamValue>(p.default_normalized_value());
  info.unit_id = abi::kRootUnitId;
  info.flags = abi::ParameterInfo::kCanAutomate;
  if (p.kind() == plugin::ParamKind::Enum) info.flags |= abi::ParameterInfo::kIsList;
  // "bypass" is an ordinary automatable switch of the product (with its own crossfade), not
  // the host's bypass, so no parameter carries kIsBypass.
  return abi::kResultOk;
}

plugin::Param* PluginObject::param_for(abi::ParamID id) const {
  const auto index = instance_->params().index_of_host_id(id);
  return index ? instance_->params().entry(*index).param : nullptr;
}

abi::tresult PluginObject::getParamStringByValue(abi::ParamID id, abi::ParamValue value_normalized,
                                                 abi::String128 string) {
  const plugin::Param* p = param_for(id);
  if (p == nullptr || string == nullptr || !std::isfinite(value_normalized)) return abi::kInvalidArgument;
  const auto normalized = static_cast<float>(std::clamp(value_normalized, 0.0, 1.0));
  return plugin::guarded("VST3", "getParamStringByValue", abi::kInternalError, [&] {
    copy_to_utf16(p->normalized_value_to_string(normalized, false), string, 128);
    return abi::kResultOk;
  });
}

abi::tresult PluginObject::getParamValueByString(abi::ParamID id, abi::TChar* string,
                                                 abi::ParamValue& value_normalized) {
  const plugin::Param* p = param_for(id);
  if (p == nullptr || string == nullptr) return abi::kInvalidArgument;
  return plugin::guarded("VST3", "getParamValueByString", abi::kResultFalse, [&] {
    const auto parsed = p->string_to_normalized_value(to_utf8(string, 1024));
    if (!parsed) return abi::kResultFalse;
    value_normalized = static_cast<abi::ParamValue>(*parsed);
    return abi::kResultOk;
  });
}

abi::ParamValue PluginObject::normalizedParamToPlain(abi::ParamID id, abi::ParamValue value_normalized) {
  const plugin::Param* p = param_for(id);
  return p ? static_cast<abi::ParamValue>(p->preview_plain(static_cast<float>(value_normalized))) : 0.0;
}

abi::ParamValue PluginObject::plainParamToNormalized(abi::ParamID id, abi::ParamValue plain_value) {
  const plugin::Param* p = param_for(id);
  return p ? static_cast<abi::ParamValue>(p->preview_normalized(static_cast<float>(plain_value))) : 0.0;
}

abi::ParamValue PluginObject::getParamNormalized(abi::ParamID id) {
  const plugin::Param* p = param_for(id);
  return p ? static_cast<abi::ParamValue>(p->normalized_value()) : 0.0;
}

abi::tresult PluginObject::setParamNormalized(abi::ParamID id, abi::ParamValue value) {
  plugin::Param* p = param_for(id);
  if (p == nullptr || !std::isfinite(value)) return abi::kInvalidArgument;
  p->set_normalized_value(static_cast<float>(std::clamp(value, 0.0, 1.0)));
  // A host that sets values is on its main thread: a good moment to pass on a latency the
  // audio thread reported.
  flush_host_notifications();
  return abi::kResultOk;
}

abi::tresult PluginObject::setComponentHandler(abi::IComponentHandler* handler) {
  if (handler == handler_) return abi::kResultOk;
  if (handler) handler->addRef();
  if (handler_) handler_->release();
  handler_ = handler;
  return abi::kResultOk;
}

abi::IPlugView* PluginObject::createView(abi::FIDString name) {
  if (name == nullptr || std::strcmp(name, abi::kViewTypeEditor) != 0) return nullptr;
  if (!platform::embedded_editors_available()) return nullptr;
  // One editor window at a time: a second view would share the window another view has
  // open, so none is made until that view is removed.
  if (active_view_ != nullptr) {
    plugin::log_warn("{}: the editor is already open in another view", description_.name);
    return nullptr;
  }
  return plugin::guarded("VST3", "createView", static_cast<abi::IPlugView*>(nullptr), [&]() -> abi::IPlugView* {
    // A product whose editor() throws is asked once, as one that has no editor.
    if (!editor_made_) {
      editor_made_ = true;
      if (auto editor = instance_->plugin().editor(plugin::TaskExecutor::shared())) {
        editor_ = std::make_unique<plugin::EmbeddedEditor>(std::move(editor));
      }
    }
    if (!editor_) return nullptr;
    return PlugView::create(*this, *editor_);
  });
}

abi::uint32 PluginObject::getProcessContextRequirements() {
  using R = abi::IProcessContextRequirements;
  return R::kNeedProjectTimeMusic | R::kNeedBarPositionMusic | R::kNeedCycleMusic | R::kNeedTempo |
         R::kNeedTimeSignature | R::kNeedTransportState;
}

// ---------------------------------------------------------------------------------------
// Host notifications

void PluginObject::restart_component(abi::int32 flags) {
  if (handler_) handler_->restartComponent(flags);
}

void PluginObject::flush_host_notifications() {
  if (handler_ == nullptr) return;
  const abi::uint32 latency = instance_->latency_samples();
  if (reported_latency_.exchange(latency, std::memory_order_relaxed) != latency) {
    restart_component(abi::kLatencyChanged);
  }
}

void PluginObject::gui_begin_edit(std::size_t index) {
  if (handler_) handler_->beginEdit(instance_->params().host_id(index));
}

void PluginObject::gui_edit(std::size_t index, float normalized) {
  if (handler_) handler_->performEdit(instance_->params().host_id(index), static_cast<abi::ParamValue>(normalized));
}

void PluginObject::gui_end_edit(std::size_t index) {
  if (handler_) handler_->endEdit(instance_->params().host_id(index));
}

void PluginObject::gui_state_changed() { restart_component(abi::kParamValuesChanged); }

bool PluginObject::gui_request_resize() { return active_view_ != nullptr && active_view_->request_resize(); }

}  // namespace brimholt::vst3

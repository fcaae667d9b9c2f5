// The VST3 object of one plug-in instance: component, audio processor and edit controller
// in one, driving the product only through PluginInstance.
//
// Threads: the host's main thread calls everything except process() (audio thread) and
// getParamNormalized/getLatencySamples/getTailSamples ([any thread]); process() never
// allocates, locks or logs. Parameters are atomics shared by both sides.
// Lifetime: reference counted; the last release() deletes the object.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "framework/plugin/embedded_editor.h"
#include "framework/plugin/instance.h"
#include "framework/vst3/abi/component.h"
#include "framework/vst3/abi/controller.h"
#include "framework/plugin/host_block.h"
#include "framework/vst3/abi/processor.h"
#include "framework/vst3/block_input.h"
#include "framework/vst3/bus_layout.h"

namespace brimholt::vst3 {

class PlugView;

// IComponent and IEditController both declare setState/getState with one signature but
// different meanings; these shims give each its own name.
class ComponentStateShim : public abi::IComponent {
 public:
  abi::tresult BRIMHOLT_VST3_API setState(abi::IBStream* state) final { return set_component_state(state); }
  abi::tresult BRIMHOLT_VST3_API getState(abi::IBStream* state) final { return get_component_state(state); }

 protected:
  ~ComponentStateShim() = default;
  virtual abi::tresult set_component_state(abi::IBStream* state) = 0;
  virtual abi::tresult get_component_state(abi::IBStream* state) = 0;
};

class ControllerStateShim : public abi::IEditController {
 public:
  abi::tresult BRIMHOLT_VST3_API setState(abi::IBStream* state) final { return set_controller_state(state); }
  abi::tresult BRIMHOLT_VST3_API getState(abi::IBStream* state) final { return get_controller_state(state); }

 protected:
  ~ControllerStateShim() = default;
  virtual abi::tresult set_controller_state(abi::IBStream* state) = 0;
  virtual abi::tresult get_controller_state(abi::IBStream* state) = 0;
};

class PluginObject final : public ComponentStateShim,
                           public abi::IAudioProcessor,
                           public ControllerStateShim,
                           public abi::IProcessContextRequirements {
 public:
  // A new object holding one reference.
  static PluginObject* create(const plugin::PluginDescription& description);

  // ---- FUnknown
  abi::tresult BRIMHOLT_VST3_API queryInterface(const abi::TUID id, void** obj) override;
  abi::uint32 BRIMHOLT_VST3_API addRef() override;
  abi::uint32 BRIMHOLT_VST3_API release() override;

  // ---- IPluginBase (shared by the component and controller roles)
  abi::tresult BRIMHOLT_VST3_API initialize(abi::FUnknown* context) override;
  abi::tresult BRIMHOLT_VST3_API terminate() override;

  // ---- IComponent
  abi::tresult BRIMHOLT_VST3_API getControllerClassId(abi::TUID class_id) override;
  abi::tresult BRIMHOLT_VST3_API setIoMode(abi::IoMode mode) override;
  abi::int32 BRIMHOLT_VST3_API getBusCount(abi::MediaType type, abi::BusDirection dir) override;
  abi::tresult BRIMHOLT_VST3_API getBusInfo(abi::MediaType type, abi::BusDirection dir, abi::int32 index,
                                            abi::BusInfo& bus) override;
  abi::tresult BRIMHOLT_VST3_API getRoutingInfo(abi::RoutingInfo& in_info, abi::RoutingInfo& out_info) override;
  abi::tresult BRIMHOLT_VST3_API activateBus(abi::MediaType type, abi::BusDirection dir, abi::int32 index,
                                             abi::TBool state) override;
  abi::tresult BRIMHOLT_VST3_API setActive(abi::TBool state) override;

  // ---- IAudioProcessor
  abi::tresult BRIMHOLT_VST3_API setBusArrangements(abi::SpeakerArrangement* inputs, abi::int32 num_ins,
                                                    abi::SpeakerArrangement* outputs, abi::int32 num_outs) override;
  abi::tresult BRIMHOLT_VST3_API getBusArrangement(abi::int32 dir, abi::int32 index,
                                                   abi::SpeakerArrangement& arr) override;
  abi::tresult BRIMHOLT_VST3_API canProcessSampleSize(abi::int32 symbolic_sample_size) override;
  abi::uint32 BRIMHOLT_VST3_API getLatencySamples() override;
  abi::tresult BRIMHOLT_VST3_API setupProcessing(abi::ProcessSetup& setup) override;
  abi::tresult BRIMHOLT_VST3_API setProcessing(abi::TBool state) override;
  abi::tresult BRIMHOLT_VST3_API process(abi::ProcessData& data) noexcept override;
  abi::uint32 BRIMHOLT_VST3_API getTailSamples() override;

  // ---- IEditController
  abi::tresult BRIMHOLT_VST3_API setComponentState(abi::IBStream* state) override;
  abi::int32 BRIMHOLT_VST3_API getParameterCount() override;
  abi::tresult BRIMHOLT_VST3_API getParameterInfo(abi::int32 param_index, abi::ParameterInfo& info) override;
  abi::tresult BRIMHOLT_VST3_API getParamStringByValue(abi::ParamID id, abi::ParamValue value_normalized,
                                                       abi::String128 string) override;
  abi::tresult BRIMHOLT_VST3_API getParamValueByString(abi::ParamID id, abi::TChar* string,
                                                       abi::ParamValue& value_normalized) override;
  abi::ParamValue BRIMHOLT_VST3_API normalizedParamToPlain(abi::ParamID id, abi::ParamValue value_normalized) override;
  abi::ParamValue BRIMHOLT_VST3_API plainParamToNormalized(abi::ParamID id, abi::ParamValue plain_value) override;
  abi::ParamValue BRIMHOLT_VST3_API getParamNormalized(abi::ParamID id) override;
  abi::tresult BRIMHOLT_VST3_API setParamNormalized(abi::ParamID id, abi::ParamValue value) override;
  abi::tresult BRIMHOLT_VST3_API setComponentHandler(abi::IComponentHandler* handler) override;
  abi::IPlugView* BRIMHOLT_VST3_API createView(abi::FIDString name) override;

  // ---- IProcessContextRequirements
  abi::uint32 BRIMHOLT_VST3_API getProcessContextRequirements() override;

  // ---- for the wrapper's own parts and in-process tests
  plugin::PluginInstance& instance() { return *instance_; }
  // The context editors get: edits reach the host as beginEdit/performEdit/endEdit.
  std::shared_ptr<plugin::GuiContext> gui_context() const;
  // Tells the host about changes made on other threads (latency reported from process).
  // [main thread] The open editor's timer calls it, and so do the host's main-thread calls
  // (activation, setup, state, setParamNormalized): a host's context offers no run loop of
  // its own to ask for a later call.
  void flush_host_notifications();
  // The attached editor view (nullptr when none), which editor resize requests go to.
  void set_active_view(PlugView* view) { active_view_ = view; }
  PlugView* active_view() const { return active_view_; }

 private:
  class GuiBridge;

  explicit PluginObject(const plugin::PluginDescription& description);
  ~PluginObject();

  abi::tresult set_component_state(abi::IBStream* state) override;
  abi::tresult get_component_state(abi::IBStream* state) override;
  abi::tresult set_controller_state(abi::IBStream* state) override;
  abi::tresult get_controller_state(abi::IBStream* state) override;

  bool initialize_instance();
  plugin::Param* param_for(abi::ParamID id) const;
  void restart_component(abi::int32 flags);
  void gui_begin_edit(std::size_t index);
  void gui_edit(std::size_t index, float normalized);
  void gui_end_edit(std::size_t index);
  void gui_state_changed();
  bool gui_request_resize();

  std::atomic<abi::uint32> refs_{1};
  const plugin::PluginDescription& description_;
  std::unique_ptr<plugin::PluginInstance> instance_;
  abi::Uid class_id_;
  BusLayout buses_;
  BlockInput block_input_;
  std::shared_ptr<GuiBridge> gui_context_;
  PlugView* active_view_ = nullptr;  // not owned; the view clears it when it detaches
  // The product's editor, made on the first request for the editor view and kept for the
  // object's life, so what the editor holds (its own settings) survives the host closing
  // and reopening the window. Every view holds a reference on this object, so the editor
  // outlives them; it goes before the instance it draws from. Null before the first
  // request, and for a product without an editor.
  std::unique_ptr<plugin::EmbeddedEditor> editor_;
  bool editor_made_ = false;  // the product was asked for its editor

  int initialize_count_ = 0;                   // the host may initialize both roles
  abi::IComponentHandler* handler_ = nullptr;  // one reference held
  plugin::BufferConfig config_;
  bool config_set_ = false;
  bool layout_changed_ = false;                   // a new arrangement since the last initialize
  std::atomic<abi::uint32> reported_latency_{0};  // what the host was last told
  std::atomic<abi::uint32> tail_samples_{0};

  // What process() needs of the last successful initialize, published by the main thread
  // (a host may restore a state while processing; nothing here is ever reallocated).
  std::atomic<bool> ready_{false};
  std::atomic<float> sample_rate_{44100.0f};
  std::atomic<std::uint32_t> max_block_{0};
  std::atomic<std::uint32_t> aux_count_{0};
  std::array<std::atomic<std::uint32_t>, plugin::PluginInstance::kMaxAuxInputs> aux_channels_{};

  // Views of the host's buffers for one block, sized once.
  plugin::HostBlock block_{plugin::PluginInstance::kMaxAuxInputs};
};

}  // namespace brimholt::vst3

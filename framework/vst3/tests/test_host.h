// A VST3 test host: loads a built bundle with dlopen, creates the product through its
// factory, and drives it the way hosts do (setup, activation, process blocks with audio,
// parameter queues, note events and transport, state chunks, edits). Every product's tests
// can use it on their own bundle. [test thread] Not real-time safe.
//
// Host-side objects (streams, queues, event lists, handlers, the frame) count the
// references a plug-in takes on them, so tests can check that every one was given back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/vst3/abi/component.h"
#include "framework/vst3/abi/controller.h"
#include "framework/vst3/abi/factory.h"
#include "framework/vst3/abi/processor.h"
#include "framework/vst3/abi/view.h"

namespace brimholt::vst3::test_host {

using Channels = std::vector<std::vector<float>>;

// Reference counting for host objects that live on the test's stack or in its members:
// release never deletes; refs() tells how many references are out.
template <class... Interfaces>
class HostObject : public Interfaces... {
 public:
  abi::uint32 BRIMHOLT_VST3_API addRef() override { return ++refs_; }
  abi::uint32 BRIMHOLT_VST3_API release() override { return --refs_; }
  // References held by the plug-in (the test's own is not counted).
  abi::int64 refs() const { return refs_; }

 protected:
  ~HostObject() = default;
  abi::int64 refs_ = 0;
};

// An IBStream over memory. chunk_limit > 0 makes every read and write move at most that
// many bytes, as some hosts' streams do.
class MemoryStream final : public HostObject<abi::IBStream> {
 public:
  explicit MemoryStream(std::string data = {}, std::size_t chunk_limit = 0)
      : data_(std::move(data)), chunk_limit_(chunk_limit) {}

  abi::tresult BRIMHOLT_VST3_API queryInterface(const abi::TUID id, void** obj) override;
  abi::tresult BRIMHOLT_VST3_API read(void* buffer, abi::int32 num_bytes, abi::int32* num_bytes_read) override;
  abi::tresult BRIMHOLT_VST3_API write(void* buffer, abi::int32 num_bytes, abi::int32* num_bytes_written) override;
  abi::tresult BRIMHOLT_VST3_API seek(abi::int64 pos, abi::int32 mode, abi::int64* result) override;
  abi::tresult BRIMHOLT_VST3_API tell(abi::int64* pos) override;

  const std::string& data() const { return data_; }

 private:
  std::string data_;
  std::size_t position_ = 0;
  std::size_t chunk_limit_ = 0;
};

class ParamValueQueue final : public HostObject<abi::IParamValueQueue> {
 public:
  explicit ParamValueQueue(abi::ParamID id) : id_(id) {}
  abi::tresult BRIMHOLT_VST3_API queryInterface(const abi::TUID id, void** obj) override;
  abi::ParamID BRIMHOLT_VST3_API getParameterId() override { return id_; }
  abi::int32 BRIMHOLT_VST3_API getPointCount() override { return static_cast<abi::int32>(points_.size()); }
  abi::tresult BRIMHOLT_VST3_API getPoint(abi::int32 index, abi::int32& sample_offset, abi::ParamValue& value) override;
  abi::tresult BRIMHOLT_VST3_API addPoint(abi::int32 sample_offset, abi::ParamValue value, abi::int32& index) override;

 private:
  abi::ParamID id_;
  std::vector<std::pair<abi::int32, abi::ParamValue>> points_;
};

// The parameter changes of one block: one queue per parameter, points in offset order.
class ParameterChanges final : public HostObject<abi::IParameterChanges> {
 public:
  abi::tresult BRIMHOLT_VST3_API queryInterface(const abi::TUID id, void** obj) override;
  abi::int32 BRIMHOLT_VST3_API getParameterCount() override { return static_cast<abi::int32>(queues_.size()); }
  abi::IParamValueQueue* BRIMHOLT_VST3_API getParameterData(abi::int32 index) override;
  abi::IParamValueQueue* BRIMHOLT_VST3_API addParameterData(const abi::ParamID& id, abi::int32& index) override;

  // Adds a point (offsets of one parameter must be added in increasing order).
  void add(abi::ParamID id, abi::int32 offset, abi::ParamValue normalized);
  void clear() { queues_.clear(); }

 private:
  std::vector<std::unique_ptr<ParamValueQueue>> queues_;
};

class EventList final : public HostObject<abi::IEventList> {
 public:
  abi::tresult BRIMHOLT_VST3_API queryInterface(const abi::TUID id, void** obj) override;
  abi::int32 BRIMHOLT_VST3_API getEventCount() override { return static_cast<abi::int32>(events_.size()); }
  abi::tresult BRIMHOLT_VST3_API getEvent(abi::int32 index, abi::Event& e) override;
  abi::tresult BRIMHOLT_VST3_API addEvent(abi::Event& e) override;

  void note_on(abi::int32 offset, abi::int16 pitch, float velocity = 1.0f, abi::int16 channel = 0,
               abi::int32 note_id = -1, abi::int32 bus = 0);
  void note_off(abi::int32 offset, abi::int16 pitch, float velocity = 0.0f, abi::int16 channel = 0,
                abi::int32 note_id = -1, abi::int32 bus = 0);
  void clear() { events_.clear(); }

 private:
  std::vector<abi::Event> events_;
};

// Records what the plug-in tells its host.
class ComponentHandler final : public HostObject<abi::IComponentHandler> {
 public:
  struct Edit {
    enum class Kind { Begin, Perform, End } kind;
    abi::ParamID id;
    abi::ParamValue value;
  };
  abi::tresult BRIMHOLT_VST3_API queryInterface(const abi::TUID id, void** obj) override;
  abi::tresult BRIMHOLT_VST3_API beginEdit(abi::ParamID id) override;
  abi::tresult BRIMHOLT_VST3_API performEdit(abi::ParamID id, abi::ParamValue value_normalized) override;
  abi::tresult BRIMHOLT_VST3_API endEdit(abi::ParamID id) override;
  abi::tresult BRIMHOLT_VST3_API restartComponent(abi::int32 flags) override;

  std::vector<Edit> edits;
  std::vector<abi::int32> restarts;
  bool saw_restart(abi::int32 flag) const;
};

// A host window frame with a Linux run loop: timers and descriptor handlers are recorded
// and fired by the test.
class PlugFrame final : public HostObject<abi::IPlugFrame, abi::IRunLoop> {
 public:
  abi::tresult BRIMHOLT_VST3_API queryInterface(const abi::TUID id, void** obj) override;
  abi::tresult BRIMHOLT_VST3_API resizeView(abi::IPlugView* view, abi::ViewRect* new_size) override;
  abi::tresult BRIMHOLT_VST3_API registerEventHandler(abi::IEventHandler* handler, abi::FileDescriptor fd) override;
  abi::tresult BRIMHOLT_VST3_API unregisterEventHandler(abi::IEventHandler* handler) override;
  abi::tresult BRIMHOLT_VST3_API registerTimer(abi::ITimerHandler* handler, abi::TimerInterval milliseconds) override;
  abi::tresult BRIMHOLT_VST3_API unregisterTimer(abi::ITimerHandler* handler) override;

  void fire_timers();
  void fire_descriptors();
  // Turns of the run loop (descriptor handlers, then timers, every 2 ms) until `done`
  // holds; false when it still does not after `timeout` (the default leaves room for a
  // loaded machine under the sanitizers, where editors draw slowly).
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(15));

  struct Timer {
    abi::ITimerHandler* handler;
    abi::TimerInterval milliseconds;
  };
  struct Descriptor {
    abi::IEventHandler* handler;
    abi::FileDescriptor fd;
  };
  std::vector<Timer> timers;
  std::vector<Descriptor> descriptors;
  std::vector<abi::ViewRect> resize_requests;
};

// The ProcessData of one real-time call with 32-bit samples over these buses (empty lists
// as null). Fills a struct only, so it may run on the audio thread.
abi::ProcessData process_data(std::uint32_t frames, std::vector<abi::AudioBusBuffers>& inputs,
                              std::vector<abi::AudioBusBuffers>& outputs, abi::IParameterChanges* changes,
                              abi::IEventList* events, abi::ProcessContext* context);

// The shared object inside a bundle: <bundle>/Contents/x86_64-linux/<bundle name>.so.
std::string bundle_binary(const std::string& bundle_path);

// A loaded module. The destructor releases the factory, calls ModuleExit and unloads it.
class Module {
 public:
  // Loads a bundle folder (or a .so path) with RTLD_NOW | RTLD_LOCAL and calls ModuleEntry.
  static std::unique_ptr<Module> load(const std::string& path, std::string* error);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  abi::IPluginFactory* factory() const { return factory_; }
  // Newer factory versions, or nullptr (each call takes and keeps no reference).
  abi::IPluginFactory2* factory2() const;
  abi::IPluginFactory3* factory3() const;
  // The class id of the module's first class.
  abi::Uid first_class_id() const;
  void* symbol(const char* name) const;

 private:
  Module() = default;
  void* handle_ = nullptr;
  abi::IPluginFactory* factory_ = nullptr;
  abi::IPluginFactory2* factory2_ = nullptr;
  abi::IPluginFactory3* factory3_ = nullptr;
};

// Audio for one block: [bus][channel][frame] for the audio inputs and outputs.
struct BusBuffers {
  std::vector<Channels> inputs;
  std::vector<Channels> outputs;
};

struct ParamInfo {
  abi::ParamID id;
  std::string title;
  std::string units;
  abi::int32 step_count;
  double default_normalized;
  abi::int32 flags;
};

// One plug-in instance made through a module's factory, in the host's usual order:
// createInstance(IComponent), initialize, the controller from queryInterface, handler.
// The destructor deactivates, terminates and releases everything.
class Instance {
 public:
  static std::unique_ptr<Instance> create(const Module& module, std::string* error);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  abi::IComponent* component() const { return component_; }
  abi::IAudioProcessor* processor() const { return processor_; }
  abi::IEditController* controller() const { return controller_; }
  ComponentHandler& handler() { return handler_; }

  // setupProcessing (32-bit samples, real time) then setActive(true) and setProcessing(true).
  bool activate(double sample_rate, abi::int32 max_block);
  void deactivate();
  bool active() const { return active_; }

  // Buffers shaped by the current bus channel counts, filled with zeros.
  BusBuffers make_buffers(std::uint32_t frames) const;
  // One process call over the buffers; frames may be less than the buffers hold. With
  // in_place the main output channels are the main input channels.
  abi::tresult process(BusBuffers& buffers, std::uint32_t frames, abi::IParameterChanges* changes = nullptr,
                       abi::IEventList* events = nullptr, abi::ProcessContext* context = nullptr,
                       bool in_place = false);

  std::vector<ParamInfo> parameters() const;
  std::optional<ParamInfo> parameter(std::string_view title) const;
  std::vector<double> normalized_values() const;

  // The component state chunk, and a restore through a stream (chunk_limit as MemoryStream).
  std::string get_state() const;
  abi::tresult set_state(std::string_view chunk, std::size_t chunk_limit = 0) const;

 private:
  Instance() = default;
  abi::IComponent* component_ = nullptr;
  abi::IAudioProcessor* processor_ = nullptr;
  abi::IEditController* controller_ = nullptr;
  ComponentHandler handler_;
  bool active_ = false;
};

}  // namespace brimholt::vst3::test_host

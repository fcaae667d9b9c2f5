#include "framework/vst3/tests/test_host.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include "framework/platform/dynamic_library.h"
#include "framework/vst3/module_convention.h"
#include "framework/vst3/text.h"

namespace brimholt::vst3::test_host {

namespace {

template <class I, class Self>
abi::tresult answer(Self* self, const abi::TUID id, void** obj) {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (abi::FUnknown::iid.matches(id) || I::iid.matches(id)) {
    *obj = static_cast<I*>(self);
    self->addRef();
    return abi::kResultOk;
  }
  return abi::kNoInterface;
}

template <class I>
I* query(abi::FUnknown* from) {
  void* obj = nullptr;
  if (from == nullptr || from->queryInterface(I::iid.bytes, &obj) != abi::kResultOk) return nullptr;
  return static_cast<I*>(obj);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// MemoryStream

abi::tresult MemoryStream::queryInterface(const abi::TUID id, void** obj) {
  return answer<abi::IBStream>(this, id, obj);
}

abi::tresult MemoryStream::read(void* buffer, abi::int32 num_bytes, abi::int32* num_bytes_read) {
  if (num_bytes < 0 || (num_bytes > 0 && buffer == nullptr)) return abi::kInvalidArgument;
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(num_bytes), data_.size() - position_);
  if (chunk_limit_ > 0) n = std::min(n, chunk_limit_);
  if (n > 0) std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  if (num_bytes_read) *num_bytes_read = static_cast<abi::int32>(n);
  return abi::kResultOk;
}

abi::tresult MemoryStream::write(void* buffer, abi::int32 num_bytes, abi::int32* num_bytes_written) {
  if (num_bytes < 0 || (num_bytes > 0 && buffer == nullptr)) return abi::kInvalidArgument;
  std::size_t n = static_cast<std::size_t>(num_bytes);
  if (chunk_limit_ > 0) n = std::min(n, chunk_limit_);
  if (position_ + n > data_.size()) data_.resize(position_ + n);
  if (n > 0) std::memcpy(data_.data() + position_, buffer, n);
  position_ += n;
  if (num_bytes_written) *num_bytes_written = static_cast<abi::int32>(n);
  return abi::kResultOk;
}

abi::tresult MemoryStream::seek(abi::int64 pos, abi::int32 mode, abi::int64* result) {
  abi::int64 base = 0;
  if (mode == abi::kIBSeekCur) base = static_cast<abi::int64>(position_);
  if (mode == abi::kIBSeekEnd) base = static_cast<abi::int64>(data_.size());
  const abi::int64 target = base + pos;
  if (target < 0) return abi::kInvalidArgument;
  position_ = static_cast<std::size_t>(target);
  if (position_ > data_.size()) data_.resize(position_);
  if (result) *result = target;
  return abi::kResultOk;
}

abi::tresult MemoryStream::tell(abi::int64* pos) {
  if (pos == nullptr) return abi::kInvalidArgument;
  *pos = static_cast<abi::int64>(position_);
  return abi::kResultOk;
}

// ---------------------------------------------------------------------------------------
// Parameter queues

abi::tresult ParamValueQueue::queryInterface(const abi::TUID id, void** obj) {
  return answer<abi::IParamValueQueue>(this, id, obj);
}

abi::tresult ParamValueQueue::getPoint(abi::int32 index, abi::int32& sample_offset, abi::ParamValue& value) {
  if (index < 0 || static_cast<std::size_t>(index) >= points_.size()) return abi::kInvalidArgument;
  sample_offset = points_[static_cast<std::size_t>(index)].first;
  value = points_[static_cast<std::size_t>(index)].second;
  return abi::kResultOk;
}

abi::tresult ParamValueQueue::addPoint(abi::int32 sample_offset, abi::ParamValue value, abi::int32& index) {
  index = static_cast<abi::int32>(points_.size());
  points_.emplace_back(sample_offset, value);
  return abi::kResultOk;
}

abi::tresult ParameterChanges::queryInterface(const abi::TUID id, void** obj) {
  return answer<abi::IParameterChanges>(this, id, obj);
}

abi::IParamValueQueue* ParameterChanges::getParameterData(abi::int32 index) {
  if (index < 0 || static_cast<std::size_t>(index) >= queues_.size()) return nullptr;
  return queues_[static_cast<std::size_t>(index)].get();
}

abi::IParamValueQueue* ParameterChanges::addParameterData(const abi::ParamID& id, abi::int32& index) {
  for (std::size_t i = 0; i < queues_.size(); ++i) {
    if (queues_[i]->getParameterId() == id) {
      index = static_cast<abi::int32>(i);
      return queues_[i].get();
    }
  }
  index = static_cast<abi::int32>(queues_.size());
  queues_.push_back(std::make_unique<ParamValueQueue>(id));
  return queues_.back().get();
}

void ParameterChanges::add(abi::ParamID id, abi::int32 offset, abi::ParamValue normalized) {
  abi::int32 index = 0;
  abi::IParamValueQueue* queue = addParameterData(id, index);
  abi::int32 point = 0;
  queue->addPoint(offset, normalized, point);
}

// ---------------------------------------------------------------------------------------
// Events

abi::tresult EventList::queryInterface(const abi::TUID id, void** obj) {
  return answer<abi::IEventList>(this, id, obj);
}

abi::tresult EventList::getEvent(abi::int32 index, abi::Event& e) {
  if (index < 0 || static_cast<std::size_t>(index) >= events_.size()) return abi::kInvalidArgument;
  e = events_[static_cast<std::size_t>(index)];
  return abi::kResultOk;
}

abi::tresult EventList::addEvent(abi::Event& e) {
  events_.push_back(e);
  return abi::kResultOk;
}

void EventList::note_on(abi::int32 offset, abi::int16 pitch, float velocity, abi::int16 channel, abi::int32 note_id,
                        abi::int32 bus) {
  abi::Event e{};
  e.bus_index = bus;
  e.sample_offset = offset;
  e.type = abi::Event::kNoteOnEvent;
  e.note_on = {channel, pitch, 0.0f, velocity, 0, note_id};
  events_.push_back(e);
}

void EventList::note_off(abi::int32 offset, abi::int16 pitch, float velocity, abi::int16 channel, abi::int32 note_id,
                         abi::int32 bus) {
  abi::Event e{};
  e.bus_index = bus;
  e.sample_offset = offset;
  e.type = abi::Event::kNoteOffEvent;
  e.note_off = {channel, pitch, velocity, note_id, 0.0f};
  events_.push_back(e);
}

// ---------------------------------------------------------------------------------------
// Handler and frame

abi::tresult ComponentHandler::queryInterface(const abi::TUID id, void** obj) {
  return answer<abi::IComponentHandler>(this, id, obj);
}

abi::tresult ComponentHandler::beginEdit(abi::ParamID id) {
  edits.push_back({Edit::Kind::Begin, id, 0.0});
  return abi::kResultOk;
}

abi::tresult ComponentHandler::performEdit(abi::ParamID id, abi::ParamValue value_normalized) {
  edits.push_back({Edit::Kind::Perform, id, value_normalized});
  return abi::kResultOk;
}

abi::tresult ComponentHandler::endEdit(abi::ParamID id) {
  edits.push_back({Edit::Kind::End, id, 0.0});
  return abi::kResultOk;
}

abi::tresult ComponentHandler::restartComponent(abi::int32 flags) {
  restarts.push_back(flags);
  return abi::kResultOk;
}

bool ComponentHandler::saw_restart(abi::int32 flag) const {
  return std::any_of(restarts.begin(), restarts.end(), [flag](abi::int32 f) { return (f & flag) != 0; });
}

abi::tresult PlugFrame::queryInterface(const abi::TUID id, void** obj) {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (abi::FUnknown::iid.matches(id) || abi::IPlugFrame::iid.matches(id)) {
    *obj = static_cast<abi::IPlugFrame*>(this);
#ifndef _WIN32
  } else if (abi::IRunLoop::iid.matches(id)) {
    // The run loop is the Linux hosts'; Windows hosts lend none.
    *obj = static_cast<abi::IRunLoop*>(this);
#endif
  } else {
    return abi::kNoInterface;
  }
  addRef();
  return abi::kResultOk;
}

abi::tresult PlugFrame::resizeView(abi::IPlugView* view, abi::ViewRect* new_size) {
  if (view == nullptr || new_size == nullptr) return abi::kInvalidArgument;
  resize_requests.push_back(*new_size);
  return view->onSize(new_size);
}

abi::tresult PlugFrame::registerEventHandler(abi::IEventHandler* handler, abi::FileDescriptor fd) {
  if (handler == nullptr) return abi::kInvalidArgument;
  handler->addRef();
  descriptors.push_back({handler, fd});
  return abi::kResultOk;
}

abi::tresult PlugFrame::unregisterEventHandler(abi::IEventHandler* handler) {
  const auto it = std::find_if(descriptors.begin(), descriptors.end(),
                               [handler](const Descriptor& d) { return d.handler == handler; });
  if (it == descriptors.end()) return abi::kInvalidArgument;
  it->handler->release();
  descriptors.erase(it);
  return abi::kResultOk;
}

abi::tresult PlugFrame::registerTimer(abi::ITimerHandler* handler, abi::TimerInterval milliseconds) {
  if (handler == nullptr) return abi::kInvalidArgument;
  handler->addRef();
  timers.push_back({handler, milliseconds});
  return abi::kResultOk;
}

abi::tresult PlugFrame::unregisterTimer(abi::ITimerHandler* handler) {
  const auto it =
      std::find_if(timers.begin(), timers.end(), [handler](const Timer& t) { return t.handler == handler; });
  if (it == timers.end()) return abi::kInvalidArgument;
  it->handler->release();
  timers.erase(it);
  return abi::kResultOk;
}

void PlugFrame::fire_timers() {
  const auto copy = timers;
  for (const auto& t : copy) t.handler->onTimer();
}

void PlugFrame::fire_descriptors() {
  const auto copy = descriptors;
  for (const auto& d : copy) d.handler->onFDIsSet(d.fd);
}

bool PlugFrame::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    fire_descriptors();
    fire_timers();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Module

std::string bundle_binary(const std::string& bundle_path) {
  namespace fs = std::filesystem;
  const fs::path bundle(bundle_path);
  const ModuleConvention& convention = module_convention();
  if (bundle.extension() == convention.binary_suffix && !fs::is_directory(bundle)) return bundle_path;
  return (bundle / "Contents" / convention.architecture_folder / (bundle.stem().string() + convention.binary_suffix))
      .string();
}

std::unique_ptr<Module> Module::load(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<Module> {
    if (error) *error = why;
    return nullptr;
  };
  const std::string binary = bundle_binary(path);
  std::unique_ptr<Module> m(new Module());
  const ModuleConvention& convention = module_convention();
  std::string why;
  m->handle_ = platform::open_library(binary, &why);
  if (m->handle_ == nullptr) return fail("dlopen failed: " + why);
  using EntryWithHandleFn = bool (*)(void*);
  using EntryFn = bool (*)();
  using FactoryFn = abi::IPluginFactory* (*)();
  void* entry = m->symbol(convention.entry);
  auto get_factory = reinterpret_cast<FactoryFn>(m->symbol("GetPluginFactory"));
  if (entry == nullptr || get_factory == nullptr || m->symbol(convention.exit) == nullptr) {
    return fail(std::string("the module lacks GetPluginFactory, ") + convention.entry + " or " + convention.exit);
  }
  const bool entered = convention.entry_takes_handle ? reinterpret_cast<EntryWithHandleFn>(entry)(m->handle_)
                                                     : reinterpret_cast<EntryFn>(entry)();
  if (!entered) return fail(std::string(convention.entry) + " failed");
  m->factory_ = get_factory();
  if (m->factory_ == nullptr) return fail("GetPluginFactory returned null");
  m->factory2_ = query<abi::IPluginFactory2>(m->factory_);
  m->factory3_ = query<abi::IPluginFactory3>(m->factory_);
  return m;
}

Module::~Module() {
  if (factory3_) factory3_->release();
  if (factory2_) factory2_->release();
  if (factory_) factory_->release();
  if (handle_) {
    using ExitFn = bool (*)();
    if (auto exit_fn = reinterpret_cast<ExitFn>(symbol(module_convention().exit))) exit_fn();
    platform::close_library(handle_);
  }
}

abi::IPluginFactory2* Module::factory2() const { return factory2_; }
abi::IPluginFactory3* Module::factory3() const { return factory3_; }

abi::Uid Module::first_class_id() const {
  abi::PClassInfo info{};
  abi::Uid id{};
  if (factory_ && factory_->getClassInfo(0, &info) == abi::kResultOk) std::memcpy(id.bytes, info.cid, 16);
  return id;
}

void* Module::symbol(const char* name) const { return platform::library_symbol(handle_, name); }

// ---------------------------------------------------------------------------------------
// Instance

std::unique_ptr<Instance> Instance::create(const Module& module, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<Instance> {
    if (error) *error = why;
    return nullptr;
  };
  std::unique_ptr<Instance> in(new Instance());
  const abi::Uid cid = module.first_class_id();
  void* obj = nullptr;
  if (module.factory()->createInstance(cid.bytes, abi::IComponent::iid.bytes, &obj) != abi::kResultOk || !obj) {
    return fail("createInstance(IComponent) failed");
  }
  in->component_ = static_cast<abi::IComponent*>(obj);
  if (in->component_->initialize(nullptr) != abi::kResultOk) return fail("initialize failed");
  in->processor_ = query<abi::IAudioProcessor>(in->component_);
  in->controller_ = query<abi::IEditController>(in->component_);
  if (!in->processor_ || !in->controller_) return fail("the component is not also processor and controller");
  in->controller_->setComponentHandler(&in->handler_);
  return in;
}

Instance::~Instance() {
  if (active_) deactivate();
  if (component_) component_->terminate();
  if (controller_) controller_->release();
  if (processor_) processor_->release();
  if (component_) component_->release();
}

bool Instance::activate(double sample_rate, abi::int32 max_block) {
  abi::ProcessSetup setup{abi::kRealtime, abi::kSample32, max_block, sample_rate};
  if (processor_->setupProcessing(setup) != abi::kResultOk) return false;
  if (component_->setActive(1) != abi::kResultOk) return false;
  processor_->setProcessing(1);
  active_ = true;
  return true;
}

void Instance::deactivate() {
  processor_->setProcessing(0);
  component_->setActive(0);
  active_ = false;
}

BusBuffers Instance::make_buffers(std::uint32_t frames) const {
  BusBuffers b;
  for (abi::BusDirection dir : {abi::kInput, abi::kOutput}) {
    auto& side = dir == abi::kInput ? b.inputs : b.outputs;
    const abi::int32 count = component_->getBusCount(abi::kAudio, dir);
    for (abi::int32 i = 0; i < count; ++i) {
      abi::BusInfo info{};
      component_->getBusInfo(abi::kAudio, dir, i, info);
      side.emplace_back(static_cast<std::size_t>(std::max(info.channel_count, 0)), std::vector<float>(frames, 0.0f));
    }
  }
  return b;
}

abi::ProcessData process_data(std::uint32_t frames, std::vector<abi::AudioBusBuffers>& inputs,
                              std::vector<abi::AudioBusBuffers>& outputs, abi::IParameterChanges* changes,
                              abi::IEventList* events, abi::ProcessContext* context) {
  abi::ProcessData data{};
  data.process_mode = abi::kRealtime;
  data.symbolic_sample_size = abi::kSample32;
  data.num_samples = static_cast<abi::int32>(frames);
  data.num_inputs = static_cast<abi::int32>(inputs.size());
  data.num_outputs = static_cast<abi::int32>(outputs.size());
  data.inputs = inputs.empty() ? nullptr : inputs.data();
  data.outputs = outputs.empty() ? nullptr : outputs.data();
  data.input_parameter_changes = changes;
  data.input_events = events;
  data.process_context = context;
  return data;
}

abi::tresult Instance::process(BusBuffers& buffers, std::uint32_t frames, abi::IParameterChanges* changes,
                               abi::IEventList* events, abi::ProcessContext* context, bool in_place) {
  std::vector<std::vector<float*>> pointers_in(buffers.inputs.size());
  std::vector<std::vector<float*>> pointers_out(buffers.outputs.size());
  std::vector<abi::AudioBusBuffers> ins(buffers.inputs.size());
  std::vector<abi::AudioBusBuffers> outs(buffers.outputs.size());
  for (std::size_t b = 0; b < buffers.inputs.size(); ++b) {
    for (auto& ch : buffers.inputs[b]) pointers_in[b].push_back(ch.data());
    ins[b] = {};
    ins[b].num_channels = static_cast<abi::int32>(pointers_in[b].size());
    ins[b].channel_buffers32 = pointers_in[b].data();
  }
  for (std::size_t b = 0; b < buffers.outputs.size(); ++b) {
    for (std::size_t c = 0; c < buffers.outputs[b].size(); ++c) {
      const bool same = in_place && b == 0 && !pointers_in.empty() && c < pointers_in[0].size();
      pointers_out[b].push_back(same ? pointers_in[0][c] : buffers.outputs[b][c].data());
    }
    outs[b] = {};
    outs[b].num_channels = static_cast<abi::int32>(pointers_out[b].size());
    outs[b].channel_buffers32 = pointers_out[b].data();
  }
  abi::ProcessData data = process_data(frames, ins, outs, changes, events, context);
  const abi::tresult r = processor_->process(data);
  if (in_place && !buffers.outputs.empty() && !buffers.inputs.empty()) {
    for (std::size_t c = 0; c < buffers.outputs[0].size() && c < buffers.inputs[0].size(); ++c) {
      std::copy_n(buffers.inputs[0][c].begin(), frames, buffers.outputs[0][c].begin());
    }
  }
  return r;
}

std::vector<ParamInfo> Instance::parameters() const {
  std::vector<ParamInfo> out;
  const abi::int32 count = controller_->getParameterCount();
  for (abi::int32 i = 0; i < count; ++i) {
    abi::ParameterInfo info{};
    if (controller_->getParameterInfo(i, info) != abi::kResultOk) continue;
    out.push_back({info.id, to_utf8(info.title, 128), to_utf8(info.units, 128), info.step_count,
                   info.default_normalized_value, info.flags});
  }
  return out;
}

std::optional<ParamInfo> Instance::parameter(std::string_view title) const {
  for (const auto& p : parameters()) {
    if (p.title == title) return p;
  }
  return std::nullopt;
}

std::vector<double> Instance::normalized_values() const {
  std::vector<double> out;
  for (const auto& p : parameters()) out.push_back(controller_->getParamNormalized(p.id));
  return out;
}

std::string Instance::get_state() const {
  MemoryStream stream;
  if (component_->getState(&stream) != abi::kResultOk) return {};
  return stream.data();
}

abi::tresult Instance::set_state(std::string_view chunk, std::size_t chunk_limit) const {
  MemoryStream stream{std::string(chunk), chunk_limit};
  return component_->setState(&stream);
}

}  // namespace brimholt::vst3::test_host

// The kit's three drivers: the offline host, the CLAP test host on the built .clap and the
// VST3 test host on the built bundle. Each turns a Block into what its host hands over
// (parameter changes in plain or normalised form, note events, a transport, channel
// pointers per port) and the output back into the block.
#include <algorithm>
#include <cmath>

#include "framework/clap/tests/clap_test_host.h"
#include "framework/plugin/params.h"
#include "framework/testing/kit/product_kit.h"

#if defined(BRIMHOLT_KIT_VST3)
#include "framework/vst3/tests/test_host.h"
#endif

namespace brimholt::testing::kit {

namespace {

// A block's events in time order, whatever kind (hosts hand them over sorted).
struct Timed {
  std::uint32_t time;
  const ParamEvent* param;  // or
  const plugin::NoteEvent* note;
};

std::vector<Timed> in_time_order(const Block& b) {
  std::vector<Timed> events;
  for (const auto& p : b.params) events.push_back({p.frame, &p, nullptr});
  for (const auto& n : b.notes) events.push_back({n.timing, nullptr, &n});
  std::stable_sort(events.begin(), events.end(), [](const Timed& x, const Timed& y) { return x.time < y.time; });
  return events;
}

std::vector<float*> pointers(Channels& channels) {
  std::vector<float*> p;
  for (auto& ch : channels) p.push_back(ch.data());
  return p;
}

// ---- offline host

class OfflineDriver final : public Driver {
 public:
  explicit OfflineDriver(const plugin::PluginDescription& description) : host_(description) {}

  Format format() const override { return Format::Offline; }
  Identity identity() override {
    const plugin::PluginDescription& d = host_.instance().description();
    std::string features;
    for (const auto& f : d.clap_features) features += (features.empty() ? "" : "|") + f;
    return {d.name, d.vendor, d.version, d.clap_id, features, host_.instance().params().size()};
  }
  OfflineHost* offline() override { return &host_; }

  bool activate(double sample_rate, std::uint32_t max_block) override {
    return host_.activate(static_cast<float>(sample_rate), max_block);
  }
  void deactivate() override {}
  void reset() override { host_.reset(); }

  bool process(Block& b) override {
    const plugin::ParamMap& map = host_.instance().params();
    std::vector<plugin::ParamChange> changes;
    for (const auto& p : b.params) {
      const auto index = map.index_of_id(p.id);
      if (!index) {
        ADD_FAILURE() << "no parameter '" << p.id << "'";
        return false;
      }
      changes.push_back({p.frame, static_cast<std::uint32_t>(*index), static_cast<float>(p.plain), true});
    }
    const plugin::Transport transport = b.transport ? *b.transport : plugin::Transport{};
    host_.process(b.main, b.frames(), changes, b.notes, b.aux, transport);
    return true;
  }

  std::uint32_t latency() override { return host_.latency(); }

  void set(const Settings& settings) override {
    for (const auto& s : settings) host_.set_param(s.id, static_cast<float>(s.plain));
  }
  std::optional<double> value(std::string_view id) override {
    const auto index = host_.instance().params().index_of_id(id);
    if (!index) return std::nullopt;
    return host_.instance().params().entry(*index).param->plain_value();
  }

  std::string save_state() override { return host_.save_state(); }
  bool load_state(std::string_view state) override { return host_.restore_state(state); }

 private:
  OfflineHost host_;
};

// ---- CLAP

clap_event_transport_t to_clap(const plugin::Transport& t) {
  clap_event_transport_t c{};
  c.header = {sizeof c, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
  auto beats = [](double b) {
    return static_cast<clap_beattime>(std::llround(b * static_cast<double>(CLAP_BEATTIME_FACTOR)));
  };
  auto seconds = [](double s) {
    return static_cast<clap_sectime>(std::llround(s * static_cast<double>(CLAP_SECTIME_FACTOR)));
  };
  if (t.playing) c.flags |= CLAP_TRANSPORT_IS_PLAYING;
  if (t.recording) c.flags |= CLAP_TRANSPORT_IS_RECORDING;
  if (t.tempo) {
    c.flags |= CLAP_TRANSPORT_HAS_TEMPO;
    c.tempo = *t.tempo;
  }
  if (t.time_sig_numerator && t.time_sig_denominator) {
    c.flags |= CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
    c.tsig_num = static_cast<std::uint16_t>(*t.time_sig_numerator);
    c.tsig_denom = static_cast<std::uint16_t>(*t.time_sig_denominator);
  }
  if (t.pos_beats) {
    c.flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    c.song_pos_beats = beats(*t.pos_beats);
    c.bar_start = beats(t.bar_start_beats.value_or(0.0));
    c.bar_number = t.bar_number.value_or(0);
  }
  if (t.pos_seconds) {
    c.flags |= CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;
    c.song_pos_seconds = seconds(*t.pos_seconds);
  }
  if (t.loop_start_beats && t.loop_end_beats) {
    c.flags |= CLAP_TRANSPORT_IS_LOOP_ACTIVE;
    c.loop_start_beats = beats(*t.loop_start_beats);
    c.loop_end_beats = beats(*t.loop_end_beats);
  }
  return c;
}

class ClapDriver final : public Driver {
 public:
  ClapDriver(const plugin::PluginDescription& description, const std::string& path, std::string* error)
      : layout_(description.audio_layouts.front()) {
    module_ = clap::testing::PluginModule::open(path, error);
    if (!module_) return;
    plugin_ = std::make_unique<clap::testing::TestPlugin>(*module_, host_);
    if (!plugin_->ok()) {
      *error = "the plug-in in " + path + " did not initialise";
      plugin_.reset();
    }
  }
  ~ClapDriver() override {
    plugin_.reset();  // before its module
  }
  bool ok() const { return plugin_ != nullptr; }

  Format format() const override { return Format::Clap; }
  clap::testing::TestPlugin* clap_plugin() override { return plugin_.get(); }
  Identity identity() override {
    Identity id;
    if (const clap_plugin_descriptor_t* d = module_->descriptor()) {
      id = {d->name, d->vendor, d->version, d->id, "", 0};
      for (const char* const* f = d->features; f && *f; ++f)
        id.categories += (id.categories.empty() ? "" : "|") + std::string(*f);
    }
    id.params = plugin_->param_infos().size();
    return id;
  }

  bool activate(double sample_rate, std::uint32_t max_block) override {
    if (plugin_->active()) plugin_->deactivate();
    return plugin_->activate(sample_rate, 1, max_block);
  }
  void deactivate() override { plugin_->deactivate(); }
  void reset() override { plugin_->reset(); }

  bool process(Block& b) override {
    const std::uint32_t n = b.frames();
    clap::testing::InputEvents events;
    for (const auto& s : pending_) events.param_value(0, plugin::host_param_id(s.id), s.plain);
    pending_.clear();
    for (const Timed& e : in_time_order(b)) {
      if (e.param) {
        events.param_value(e.time, plugin::host_param_id(e.param->id), e.param->plain);
      } else if (e.note->type == plugin::NoteEvent::Type::NoteOn) {
        events.note_on(e.time, e.note->channel, e.note->note, static_cast<double>(e.note->velocity), e.note->voice_id);
      } else {
        events.note_off(e.time, e.note->channel, e.note->note, static_cast<double>(e.note->velocity), e.note->voice_id);
      }
    }
    clap::testing::TestPlugin::Ports inputs, outputs;
    if (layout_.main_input_channels > 0) inputs.push_back(pointers(b.main));
    for (auto& aux : b.aux) inputs.push_back(pointers(aux));
    Channels out(b.main.size(), std::vector<float>(n, 0.0f));
    outputs.push_back(b.in_place ? pointers(b.main) : pointers(out));
    clap_event_transport_t transport{};
    if (b.transport) transport = to_clap(*b.transport);
    const clap_process_status status =
        plugin_->process_raw(n, inputs, outputs, &events, nullptr, b.transport ? &transport : nullptr);
    if (!b.in_place) b.main = std::move(out);
    return status != CLAP_PROCESS_ERROR;
  }

  std::uint32_t latency() override { return plugin_->latency() ? plugin_->latency()->get(plugin_->clap()) : 0u; }

  void set(const Settings& settings) override {
    if (plugin_->active()) {
      pending_.insert(pending_.end(), settings.begin(), settings.end());
      return;
    }
    clap::testing::InputEvents events;
    for (const auto& s : settings) events.param_value(0, plugin::host_param_id(s.id), s.plain);
    plugin_->flush(events);
  }
  std::optional<double> value(std::string_view id) override { return plugin_->value(plugin::host_param_id(id)); }

  std::string save_state() override { return plugin_->save().value_or(std::string()); }
  bool load_state(std::string_view state) override { return plugin_->load(std::string(state)); }

 private:
  const plugin::AudioLayout layout_;
  std::unique_ptr<clap::testing::PluginModule> module_;
  clap::testing::TestHost host_;
  std::unique_ptr<clap::testing::TestPlugin> plugin_;
  Settings pending_;  // set while active: events at the next block's frame 0
};

// ---- VST3

#if defined(BRIMHOLT_KIT_VST3)
namespace v3 = vst3::test_host;
namespace abi = vst3::abi;

abi::ProcessContext to_vst3(const plugin::Transport& t) {
  abi::ProcessContext c{};
  c.sample_rate = static_cast<double>(t.sample_rate);
  c.project_time_samples = t.pos_samples.value_or(0);
  if (t.playing) c.state |= abi::ProcessContext::kPlaying;
  if (t.recording) c.state |= abi::ProcessContext::kRecording;
  if (t.tempo) {
    c.state |= abi::ProcessContext::kTempoValid;
    c.tempo = *t.tempo;
  }
  if (t.time_sig_numerator && t.time_sig_denominator) {
    c.state |= abi::ProcessContext::kTimeSigValid;
    c.time_sig_numerator = *t.time_sig_numerator;
    c.time_sig_denominator = *t.time_sig_denominator;
  }
  if (t.pos_beats) {
    c.state |= abi::ProcessContext::kProjectTimeMusicValid;
    c.project_time_music = *t.pos_beats;
  }
  if (t.bar_start_beats) {
    c.state |= abi::ProcessContext::kBarPositionValid;
    c.bar_position_music = *t.bar_start_beats;
  }
  if (t.loop_start_beats && t.loop_end_beats) {
    c.state |= abi::ProcessContext::kCycleValid | abi::ProcessContext::kCycleActive;
    c.cycle_start_music = *t.loop_start_beats;
    c.cycle_end_music = *t.loop_end_beats;
  }
  return c;
}

class Vst3Driver final : public Driver {
 public:
  Vst3Driver(const plugin::PluginDescription& description, const std::string& path, std::string* error)
      : layout_(description.audio_layouts.front()) {
    module_ = v3::Module::load(path, error);
    if (module_) instance_ = v3::Instance::create(*module_, error);
  }
  ~Vst3Driver() override {
    instance_.reset();  // before its module
  }
  bool ok() const { return instance_ != nullptr; }

  Format format() const override { return Format::Vst3; }
  v3::Instance* vst3_instance() override { return instance_.get(); }
  Identity identity() override {
    Identity id;
    abi::PClassInfo2 info{};
    if (module_->factory2() && module_->factory2()->getClassInfo2(0, &info) == abi::kResultOk) {
      id = {info.name, info.vendor, info.version, std::string(info.cid, 16), info.sub_categories, 0};
    }
    id.params = instance_->parameters().size();
    return id;
  }

  bool activate(double sample_rate, std::uint32_t max_block) override {
    if (instance_->active()) instance_->deactivate();
    return instance_->activate(sample_rate, static_cast<abi::int32>(max_block));
  }
  void deactivate() override { instance_->deactivate(); }
  void reset() override {
    // Hosts reset a VST3 processor by switching it off and on.
    instance_->component()->setActive(0);
    instance_->component()->setActive(1);
  }

  bool process(Block& b) override {
    const std::uint32_t n = b.frames();
    v3::ParameterChanges changes;
    v3::EventList notes;
    for (const auto& s : pending_) changes.add(plugin::host_param_id(s.id), 0, normalized(s.id, s.plain));
    pending_.clear();
    for (const Timed& e : in_time_order(b)) {
      const auto offset = static_cast<abi::int32>(e.time);
      if (e.param) {
        changes.add(plugin::host_param_id(e.param->id), offset, normalized(e.param->id, e.param->plain));
      } else if (e.note->type == plugin::NoteEvent::Type::NoteOn) {
        notes.note_on(offset, e.note->note, e.note->velocity, e.note->channel, e.note->voice_id);
      } else {
        notes.note_off(offset, e.note->note, e.note->velocity, e.note->channel, e.note->voice_id);
      }
    }
    v3::BusBuffers buffers;
    if (layout_.main_input_channels > 0) buffers.inputs.push_back(b.main);
    for (const auto& aux : b.aux) buffers.inputs.push_back(aux);
    buffers.outputs.push_back(Channels(b.main.size(), std::vector<float>(n, 0.0f)));
    abi::ProcessContext context{};
    if (b.transport) context = to_vst3(*b.transport);
    const abi::tresult r = instance_->process(buffers, n, &changes, &notes, b.transport ? &context : nullptr,
                                              b.in_place && layout_.main_input_channels > 0);
    b.main = std::move(buffers.outputs[0]);
    return r == abi::kResultOk;
  }

  std::uint32_t latency() override { return instance_->processor()->getLatencySamples(); }

  void set(const Settings& settings) override {
    if (instance_->active()) {
      pending_.insert(pending_.end(), settings.begin(), settings.end());
      return;
    }
    for (const auto& s : settings)
      instance_->controller()->setParamNormalized(plugin::host_param_id(s.id), normalized(s.id, s.plain));
  }
  std::optional<double> value(std::string_view id) override {
    const abi::ParamID pid = plugin::host_param_id(id);
    const auto infos = instance_->parameters();
    if (std::none_of(infos.begin(), infos.end(), [&](const v3::ParamInfo& p) { return p.id == pid; })) {
      return std::nullopt;
    }
    return instance_->controller()->normalizedParamToPlain(pid, instance_->controller()->getParamNormalized(pid));
  }

  std::string save_state() override { return instance_->get_state(); }
  bool load_state(std::string_view state) override { return instance_->set_state(state) == abi::kResultOk; }

 private:
  double normalized(std::string_view id, double plain) const {
    return instance_->controller()->plainParamToNormalized(plugin::host_param_id(id), plain);
  }

  const plugin::AudioLayout layout_;
  std::unique_ptr<v3::Module> module_;
  std::unique_ptr<v3::Instance> instance_;
  Settings pending_;
};
#endif

}  // namespace

std::vector<Format> formats(const Built& built) {
  std::vector<Format> f = {Format::Offline};
  if (!built.clap.empty()) f.push_back(Format::Clap);
#if defined(BRIMHOLT_KIT_VST3)
  if (!built.vst3.empty()) f.push_back(Format::Vst3);
#endif
  return f;
}

std::unique_ptr<Driver> make_driver(Format format, const plugin::PluginDescription& description, const Built& built,
                                    std::string* error) {
  switch (format) {
    case Format::Offline: return std::make_unique<OfflineDriver>(description);
    case Format::Clap: {
      auto d = std::make_unique<ClapDriver>(description, built.clap, error);
      if (d->ok()) return d;
      break;
    }
    case Format::Vst3: {
#if defined(BRIMHOLT_KIT_VST3)
      auto d = std::make_unique<Vst3Driver>(description, built.vst3, error);
      if (d->ok()) return d;
#else
      *error = "this build has no VST3 test host";
#endif
      break;
    }
  }
  return nullptr;
}

}  // namespace brimholt::testing::kit

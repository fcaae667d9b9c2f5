// A GUI context for editor tests: records every begin / set / end per parameter id (and every
// whole-state set) while doing what the wrappers' context does: a set writes the parameter
// at once, get_state and set_state work on the plug-in instance. [test thread]
//
// Over a bare parameter set (widget tests without a plug-in) the same recording works on a
// parameter map of its own: get_state captures the parameters and fields, set_state
// applies them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugin/instance.h"

namespace brimholt::testing {

class RecordingGuiContext : public plugin::GuiContext {
 public:
  struct Event {
    enum class Kind { Begin, Set, End, SetState };
    Kind kind = Kind::Begin;
    std::string id;      // parameter id ("" for SetState, "?" for a parameter the map lacks)
    float value = 0.0f;  // Set: the normalised value as stored (after clamping)

    bool operator==(const Event&) const = default;
  };

  explicit RecordingGuiContext(plugin::PluginInstance& instance);
  // Builds a parameter map over `params` (which must outlive this context and belong to no
  // other map).
  explicit RecordingGuiContext(plugin::Params& params);
  ~RecordingGuiContext() override;

  void begin_set_parameter(const plugin::Param& param) override;
  void set_parameter_normalized(const plugin::Param& param, float normalized) override;
  void end_set_parameter(const plugin::Param& param) override;
  plugin::PluginState get_state() override;
  void set_state(const plugin::PluginState& state) override;

  plugin::ParamMap& params();

  const std::vector<Event>& events() const { return events_; }
  // The events of one parameter, in order.
  std::vector<Event> events_for(std::string_view id) const;
  void clear() { events_.clear(); }

  // Whether every set lies inside a begin/end of its parameter and every begin is ended;
  // on failure `why` names the first offence.
  bool gestures_well_formed(std::string* why = nullptr) const;

  static Event begin(std::string id) { return {Event::Kind::Begin, std::move(id), 0.0f}; }
  static Event set(std::string id, float v) { return {Event::Kind::Set, std::move(id), v}; }
  static Event end(std::string id) { return {Event::Kind::End, std::move(id), 0.0f}; }

 private:
  std::string id_of(const plugin::Param& param);
  std::vector<Event> events_;
  std::unique_ptr<plugin::InstanceGuiContext> instance_context_;  // instance-backed
  std::unique_ptr<plugin::ParamMap> own_map_;                     // params-backed
};

}  // namespace brimholt::testing

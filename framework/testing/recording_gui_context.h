// A GUI context for editor tests: records every begin / set / end per parameter id (and every
// whole-state set) while doing what the wrappers' context does: a set writes the parameter
// at once, get_state and set_state work on the plug-in instance. [test thread]
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/plugin/instance.h"

namespace brimholt::testing {

class RecordingGuiContext : public plugin::InstanceGuiContext {
 public:
  struct Event {
    enum class Kind { Begin, Set, End, SetState };
    Kind kind = Kind::Begin;
    std::string id;      // parameter id ("" for SetState, "?" for a parameter the map lacks)
    float value = 0.0f;  // Set: the normalised value as stored (after clamping)

    bool operator==(const Event&) const = default;
  };

  explicit RecordingGuiContext(plugin::PluginInstance& instance) : InstanceGuiContext(instance) {}

  void begin_set_parameter(const plugin::Param& param) override;
  void set_parameter_normalized(const plugin::Param& param, float normalized) override;
  void end_set_parameter(const plugin::Param& param) override;
  void set_state(const plugin::PluginState& state) override;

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
};

}  // namespace brimholt::testing

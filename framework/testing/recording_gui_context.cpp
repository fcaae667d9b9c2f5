/*
 * Logs GUI edits as one ordered list of events while still letting them take effect, either
 * through an instance's own context or straight on a privately held parameter map. The
 * constructors set one of these two backings and leave the other null, so the methods choose their
 * route by testing instance_context_. A test drives an editor or widget, then reads the list back
 * by parameter id or has the gesture check replay it from the start.
 */
#include "framework/testing/recording_gui_context.h"

#include <map>

namespace brimholt::testing {

RecordingGuiContext::RecordingGuiContext(plugin::PluginInstance& instance)
    : instance_context_(std::make_unique<plugin::InstanceGuiContext>(instance)) {}

RecordingGuiContext::RecordingGuiContext(plugin::Params& params)
    : own_map_(std::make_unique<plugin::ParamMap>(params)) {}

RecordingGuiContext::~RecordingGuiContext() = default;

plugin::ParamMap& RecordingGuiContext::params() {
  return instance_context_ ? instance_context_->instance().params() : *own_map_;
}

std::string RecordingGuiContext::id_of(const plugin::Param& param) {
  // The lookup goes by address, so a copy of a mapped parameter is also recorded as "?".
  const auto index = params().index_of(&param);
  return index ? params().entry(*index).id : std::string("?");
}

void RecordingGuiContext::begin_set_parameter(const plugin::Param& param) {
  events_.push_back({Event::Kind::Begin, id_of(param), 0.0f});
  if (instance_context_) instance_context_->begin_set_parameter(param);
}

void RecordingGuiContext::set_parameter_normalized(const plugin::Param& param, float normalized) {
  if (instance_context_) {
    instance_context_->set_parameter_normalized(param, normalized);
  } else if (const auto index = params().index_of(&param)) {
    params().entry(*index).param->set_normalized_value(normalized);
  }
  // Recorded after the write, unlike begin and end, because the value is read back from the
  // parameter: a request for 1.5 is logged as what was stored. Over a bare map, an unmapped
  // parameter is logged with its unchanged value.
  events_.push_back({Event::Kind::Set, id_of(param), param.normalized_value()});
}

void RecordingGuiContext::end_set_parameter(const plugin::Param& param) {
  events_.push_back({Event::Kind::End, id_of(param), 0.0f});
  if (instance_context_) instance_context_->end_set_parameter(param);
}

plugin::PluginState RecordingGuiContext::get_state() {
  return instance_context_ ? instance_context_->get_state() : plugin::capture_state(*own_map_, "0.6.1");
}

void RecordingGuiContext::set_state(const plugin::PluginState& state) {
  events_.push_back({Event::Kind::SetState, "", 0.0f});
  if (instance_context_) {
    instance_context_->set_state(state);
  } else {
    plugin::apply_state(*own_map_, state);
  }
}

std::vector<RecordingGuiContext::Event> RecordingGuiContext::events_for(std::string_view id) const {
  std::vector<Event> out;
  for (const Event& e : events_)
    if (e.id == id) out.push_back(e);
  return out;
}

bool RecordingGuiContext::gestures_well_formed(std::string* why) const {
  std::map<std::string, int> open;
  const auto fail = [why](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const Event& e = events_[i];
    switch (e.kind) {
      case Event::Kind::Begin:
        // The post-increment tests the old count: a first begin sees 0 and leaves 1, a second sees
        // 1 and fails. Unmapped parameters share the "?" count.
        if (open[e.id]++ > 0) return fail("event " + std::to_string(i) + ": second begin of " + e.id);
        break;
      case Event::Kind::Set:
        if (open[e.id] == 0) return fail("event " + std::to_string(i) + ": set of " + e.id + " outside a gesture");
        break;
      case Event::Kind::End:
        if (open[e.id] == 0) return fail("event " + std::to_string(i) + ": end of " + e.id + " without begin");
        --open[e.id];
        break;
      case Event::Kind::SetState: break;
    }
  }
  // The map is sorted by id, so with several gestures left open the one reported is first by id,
  // not the first begun.
  for (const auto& [id, n] : open)
    if (n != 0) return fail("gesture of " + id + " never ended");
  return true;
}

}  // namespace brimholt::testing

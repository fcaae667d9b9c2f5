// The editor's parameter writes and its drop-down over an integer parameter. Unlike a plain
// choice selector, picking the entry that is already selected still counts: the target-note
// panel switches to key and scale mode on any pick. [gui thread]
#pragma once

#include <span>
#include <string_view>

#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"
#include "framework/plugin/param.h"

namespace brimholt::tune {

// Sets `param` to the plain value `plain` as one gesture: begin, set normalised, end.
void write_param(const plugin::ParamSetter& setter, const plugin::Param& param, float plain);
inline void write_switch(const plugin::ParamSetter& setter, const plugin::BoolParam& param, bool on) {
  write_param(setter, param, on ? 1.0f : 0.0f);
}

// A caption with the parameter's display name (11 px, muted) and a drop-down whose id is
// made from that name and whose closed face shows the name of the current value; the open
// list offers every name, the current one lit. Picking entry i writes the plain value i in
// one gesture (also when i is the current value) and returns true.
bool param_choice(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::IntParam& param,
                  std::span<const std::string_view> names);

}  // namespace brimholt::tune

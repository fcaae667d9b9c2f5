// The product frame: the first thing every product editor draws in every frame. It looks the
// product up in the registry, keeps the keyboard from the widgets while no text field is being
// edited, publishes the editor memory, paints the dark panel and the branded backdrop, runs
// the reference instrument editor (with the product's content) in a central panel with fixed
// margins, and asks for the next frame at once so an open editor redraws continuously.
// [gui thread]
#pragma once

#include <string_view>

#include "brimholt_core/src/design/reference_instrument_editor.h"
#include "framework/gui/context.h"
#include "framework/gui/input_event.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"
#include "framework/plugin/param.h"

namespace brimholt::core {

// Whether the frame's keyboard filter removes an event: any key event of the Space key, any
// key event with Alt, Ctrl or the command modifier held, and a typed text of exactly one space.
bool is_filtered_editor_key(const gui::InputEvent& event);

// Removes the filtered events from this frame's input, keeping the order of the rest, unless
// a text field holds keyboard focus. Removed keys go back to the host.
void filter_editor_keys(gui::Context& ctx);

// The frame of product `product_id` over the whole of `ui`. An id the registry does not hold
// stops the program. `content` runs exactly once, inside the reference instrument editor;
// the frame itself uses neither the setter nor the bypass parameter but hands both on.
void product_frame(gui::Ui& ui, std::string_view product_id, const plugin::ParamSetter& setter,
                   const plugin::BoolParam& bypass, const ProductContent& content);

}  // namespace brimholt::core

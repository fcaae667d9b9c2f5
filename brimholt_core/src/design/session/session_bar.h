// The session bar: the row of sound-session controls in every editor header. Previous
// preset, the preset selector with its list, save and next preset sit on one pill-shaped bar;
// the A/B compare button with undo and redo sits beside it. Each frame it finds (or creates)
// the editor's sound session, polls the plug-in state into it, draws the controls from the
// session's fields and runs the session's operation of whatever was clicked.
//
// Controls are identified by the session's memory key combined with "previous", "next",
// "preset-selector", "save-preset", "compare-ab", "sound-undo" and "sound-redo". A disabled
// button senses hover only: it keeps its tooltip but cannot be clicked. The selector and the
// save button toggle their popups (a second click on the opener closes it). [gui thread]
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "brimholt_core/src/design/color.h"
#include "brimholt_core/src/design/session/sound_session.h"
#include "framework/gui/geometry.h"
#include "framework/gui/id.h"
#include "framework/gui/response.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::core {

enum class SessionIcon : std::uint8_t { Previous, Next, Save, Undo, Redo };

// The tooltip of an icon button.
std::string_view session_icon_tooltip(SessionIcon icon);

// Where the controls go, from the bar rectangle and the compare rectangle.
struct SessionBarLayout {
  gui::Rect previous;
  gui::Rect selector;
  gui::Rect save;
  gui::Rect next;
  gui::Rect compare;
  gui::Rect undo;
  gui::Rect redo;
};
SessionBarLayout session_bar_layout(gui::Rect bar, gui::Rect compare);

// The ids of the controls and popups under the session key of `scope` and the product.
struct SessionBarIds {
  gui::Id previous;
  gui::Id next;
  gui::Id selector;
  gui::Id selector_popup;
  gui::Id save;
  gui::Id save_popup;
  gui::Id name_field;
  gui::Id compare;
  gui::Id undo;
  gui::Id redo;
};
SessionBarIds session_bar_ids(gui::Id scope, std::string_view product_id);

// The session bar of the editor: called once per frame by the header with its UI (whose id
// is part of the session's key), the plug-in's GUI context (through which the session takes
// and sets the plug-in state), the product id, the two rectangles and the accent colour.
void sound_session_ui(gui::Ui& ui, plugin::GuiContext& context, std::string_view product_id, gui::Rect bar,
                      gui::Rect compare, Color accent);

// An icon button over `rect`: clicks when enabled, hover only when disabled; the icon in the
// accent while hovered, muted otherwise (dimmer when disabled); the tooltip on hover.
gui::Response session_icon_button(gui::Ui& ui, gui::Rect rect, gui::Id id, SessionIcon icon, Color accent,
                                  bool enabled);

// The selector popup's content: one selectable line per preset (the `selected` one drawn
// selected), or "No saved presets". A click copies the entry into `chosen`.
void preset_list(gui::Ui& ui, const SoundSession& session, std::optional<PresetEntry>& chosen);

// The save popup's content: "Preset name", the name field, the "Save preset" button and the
// status line of the last failed save. Returns true when a save succeeded this frame.
bool preset_save_form(gui::Ui& ui, SoundSession& session, std::string_view product_id, plugin::GuiContext& context,
                      gui::Id name_field_id);

}  // namespace brimholt::core

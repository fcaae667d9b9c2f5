// Where an editor keeps its sound session: a shared slot in the GUI context's temporary memory,
// under a key made from the header's GUI scope and the product id. The session lives as long
// as the editor window's GUI context; reopening the editor starts a new one. [gui thread]
#pragma once

#include <memory>
#include <string_view>

#include "brimholt_core/src/design/session/sound_session.h"
#include "framework/gui/id.h"
#include "framework/gui/memory.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::core {

// The memory key: the scope's id combined with "sound-session" and the product id, so two
// products never share a session and the key stays the same for the life of the editor.
gui::Id sound_session_key(gui::Id scope, std::string_view product_id);

// The editor's session, created (the plug-in's state taken, the product's preset folder listed)
// and stored when the memory holds none under the key. The caller locks it for as long as it
// uses it.
std::shared_ptr<SharedSoundSession> find_or_create_sound_session(gui::GuiMemory& memory, gui::Id scope,
                                                                 plugin::GuiContext& context,
                                                                 std::string_view product_id);

}  // namespace brimholt::core

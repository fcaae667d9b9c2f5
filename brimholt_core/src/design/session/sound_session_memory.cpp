#include "brimholt_core/src/design/session/sound_session_memory.h"

namespace brimholt::core {

gui::Id sound_session_key(gui::Id scope, std::string_view product_id) {
  return scope.with("sound-session").with(product_id);
}

std::shared_ptr<SharedSoundSession> find_or_create_sound_session(gui::GuiMemory& memory, gui::Id scope,
                                                                 plugin::GuiContext& context,
                                                                 std::string_view product_id) {
  const gui::Id key = sound_session_key(scope, product_id);
  if (auto session = memory.shared_slot<SharedSoundSession>(key)) return session;
  auto session = std::make_shared<SharedSoundSession>(SoundSession::create(context, product_id));
  memory.store_shared_slot(key, session);
  return session;
}

}  // namespace brimholt::core

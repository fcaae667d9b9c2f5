#include "brimholt_core/src/design/session/sound_session_memory.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "brimholt_core/tests/session_test_support.h"

namespace brimholt::core {
namespace {

using testing::make_state;
using testing::TempFolder;
using testing::TestProductRig;

TEST(SoundSessionMemory, OneSessionPerEditorAndProductForTheLifeOfTheMemory) {
  TempFolder root;
  ASSERT_EQ(setenv("APPDATA", root.path().c_str(), 1), 0);
  ASSERT_TRUE(write_preset_file(root.path() / "Brimholt" / "presets" / "test", "kept", "test", make_state(1.0f)));
  TestProductRig rig;
  gui::GuiMemory memory;
  const gui::Id header("header");

  const auto first = find_or_create_sound_session(memory, header, rig.context, "test");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->lock()->presets.size(), 1u);
  first->lock()->name_input = "typed";

  // Later frames find the same session, whatever the plug-in does meanwhile.
  rig.user_sets_gain(9.0f);
  const auto again = find_or_create_sound_session(memory, header, rig.context, "test");
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->lock()->name_input, "typed");

  // Another product, or another scope, has a session of its own.
  EXPECT_NE(find_or_create_sound_session(memory, header, rig.context, "other"), first);
  EXPECT_NE(find_or_create_sound_session(memory, gui::Id("footer"), rig.context, "test"), first);
  EXPECT_NE(sound_session_key(header, "eq"), sound_session_key(header, "gate"));

  // A new window (new memory) starts afresh from the plug-in's state of that moment.
  gui::GuiMemory reopened;
  const auto fresh = find_or_create_sound_session(reopened, header, rig.context, "test");
  auto locked = fresh->lock();
  EXPECT_TRUE(locked->name_input.empty());
  EXPECT_EQ(std::get<float>(locked->slot_a.params.at("gain")), rig.gain());
  EXPECT_FALSE(locked->history.can_undo());
}

}  // namespace
}  // namespace brimholt::core

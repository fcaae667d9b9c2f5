// Which keys an embedded editor hands back to the host: left alone by the editor and not
// kept by its keyboard policy, decided at the first press and followed by repeats and the
// release.
#include <gtest/gtest.h>

#include "framework/window/key_hand_back.h"

namespace brimholt::window {
namespace {

using Policy = plugin::HostKeyboardPolicy;

Policy listed(std::vector<std::string> keys) { return Policy{Policy::Mode::ConsumeListed, std::move(keys)}; }

KeyStroke stroke(std::string key, bool pressed, std::size_t code, bool repeat = false) {
  return KeyStroke{std::move(key), pressed, repeat, code};
}

gui::InputEvents unconsumed_of(const std::vector<KeyStroke>& strokes) {
  gui::InputEvents out;
  for (const KeyStroke& s : strokes) out.push_back(gui::InputEvent::key_event(s.key, s.pressed, {}, s.repeat));
  return out;
}

TEST(KeyHandBack, ThePolicyAndWhatTheEditorConsumedDecide) {
  struct Case {
    const char* what;
    Policy policy;
    bool editor_consumed;
    bool to_host;
  };
  const Case cases[] = {
      {"a key outside the list, left alone, goes to the host", listed({"ArrowLeft"}), false, true},
      {"a listed key stays with the editor", listed({"a"}), false, false},
      {"a key the editor consumed stays", listed({"ArrowLeft"}), true, false},
      {"every key stays while a text field is edited", Policy{Policy::Mode::ConsumeAll, {}}, false, false},
      {"every key left alone goes while a shortcut is typed", Policy{Policy::Mode::PassAll, {"a"}}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyHandBack hand_back;
    const std::vector<KeyStroke> strokes{stroke("a", true, 38), stroke("a", false, 38)};
    const gui::InputEvents unconsumed = c.editor_consumed ? gui::InputEvents{} : unconsumed_of(strokes);
    EXPECT_EQ(hand_back.decide(unconsumed, strokes, c.policy), (std::vector<bool>{c.to_host, c.to_host}));
  }
}

TEST(KeyHandBack, RepeatsAndTheReleaseFollowTheFirstPressAcrossFrames) {
  KeyHandBack hand_back;
  const Policy policy = listed({"ArrowLeft"});
  // Frame 1: the press, left alone and outside the list: to the host.
  const std::vector<KeyStroke> press{stroke("x", true, 53)};
  EXPECT_EQ(hand_back.decide(unconsumed_of(press), press, policy), std::vector<bool>{true});
  // Frame 2: the policy now keeps the key, and the editor consumed the repeat: it still
  // follows the press, so the host sees the whole stroke.
  const std::vector<KeyStroke> repeat_and_release{stroke("x", true, 53, true), stroke("x", false, 53)};
  EXPECT_EQ(hand_back.decide({}, repeat_and_release, listed({"x"})), (std::vector<bool>{true, true}));
  // After the release the key is no longer given: a stray release stays.
  const std::vector<KeyStroke> stray{stroke("x", false, 53)};
  EXPECT_EQ(hand_back.decide(unconsumed_of(stray), stray, policy), std::vector<bool>{false});
}

TEST(KeyHandBack, UnconsumedKeysAreMatchedInFrameOrder) {
  KeyHandBack hand_back;
  // Two presses of "b", one of them left alone: the earlier one in the frame is matched.
  const std::vector<KeyStroke> strokes{stroke("b", true, 10), stroke("b", true, 11)};
  const gui::InputEvents unconsumed{gui::InputEvent::key_event("b", true)};
  EXPECT_EQ(hand_back.decide(unconsumed, strokes, listed({})), (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace brimholt::window

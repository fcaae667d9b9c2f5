/*
 * Drives a plugin editor without a real host or window. A do-nothing GuiContext stands in for the
 * host, and runtimes are created directly where frames are needed. The tests follow state across
 * its owners: user state lives in the editor and outlasts a runtime, while the size is shared with
 * EditorState. Sizes are checked both on the way in and when read back.
 */
#include "framework/gui/editor.h"

#include <gtest/gtest.h>

#include "framework/testing/gui_harness.h"

namespace brimholt::gui {
namespace {

// User state handed to the editor; its count shows whether later runtimes go on with the same
// object or start afresh.
struct Counter {
  int frames = 0;
};

// Ignores parameter changes and returns an empty state, so an editor can run with no plugin behind
// it.
class NullContext : public plugin::GuiContext {
 public:
  void begin_set_parameter(const plugin::Param&) override {}
  void set_parameter_normalized(const plugin::Param&, float) override {}
  void end_set_parameter(const plugin::Param&) override {}
  plugin::PluginState get_state() override { return {}; }
  void set_state(const plugin::PluginState&) override {}
};

TEST(Editor, UserStateOutlivesWindowsAndBuildRunsOncePerContext) {
  auto state = plugin::EditorState::create({1300, 800});
  int builds = 0;
  auto editor = create_editor<Counter>(
      state, Counter{}, [&](Context&) { ++builds; },
      [](Ui&, const plugin::ParamSetter&, plugin::KeyboardPolicySlot& policy, Counter& c) {
        ++c.frames;
        plugin::HostKeyboardPolicy p;
        // Publishes the frame count through the policy slot, since the editor owns its copy of the
        // counter and the test can't read it directly.
        p.keys = {"Enter", std::to_string(c.frames)};
        policy.set(p);
      });
  auto* gui_editor = dynamic_cast<GuiEditor*>(editor.get());
  ASSERT_NE(gui_editor, nullptr);
  EXPECT_EQ(editor->size(), (plugin::EditorSize{1300, 800}));

  auto context = std::make_shared<NullContext>();
  auto policy = std::make_shared<plugin::KeyboardPolicySlot>();
  {
    // The inner scope destroys the first runtime before the second is made, as when a window is
    // closed and opened again. Two frames here and one later give the expected count of 3.
    auto first = gui_editor->create_runtime(context, policy);
    FrameInput in;
    first->run_frame(in);
    first->run_frame(in);
  }
  auto second = gui_editor->create_runtime(context, policy);
  second->run_frame(FrameInput{});
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(policy->get().keys.back(), "3") << "the third frame overall: the state survived the first window";
}

TEST(Editor, HostResizeWritesTheEditorStateAndScaleIsValidated) {
  auto state = plugin::EditorState::create();
  auto editor = create_editor(state, {}, {});
  EXPECT_TRUE(editor->set_size({1324, 760}));
  EXPECT_EQ(state->size(), (plugin::EditorSize{1324, 760}));
  EXPECT_TRUE(editor->set_scale_factor(2.0f));
  EXPECT_FLOAT_EQ(editor->scale_factor(), 2.0f);
  EXPECT_FALSE(editor->set_scale_factor(0.0f));
  // NaN needs its own case: comparisons with it are false, so a test for zero or less would let it
  // through.
  EXPECT_FALSE(editor->set_scale_factor(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FLOAT_EQ(editor->scale_factor(), 2.0f);
}

// The minimum holds on every way a size comes in: the host's adjust and resize calls, and a
// stored size (an older session's, a hand-edited state) smaller than it.
TEST(Editor, NoSizeBelowTheMinimumIsAcceptedOrReadBack) {
  struct Case {
    plugin::EditorSize minimum;
    plugin::EditorSize asked;
    plugin::EditorSize accepted;
  };
  const plugin::EditorSize suite = kMinimumEditorSize;
  // Width and height are raised separately: 1000 x 900 keeps its height and takes the minimum
  // width. Even a minimum of 0 x 0 gives 1 x 1, so no side ends up empty.
  for (const Case& c :
       {Case{suite, {0, 0}, suite}, Case{suite, {1000, 600}, suite}, Case{suite, {1000, 900}, {suite.width, 900}},
        Case{suite, {1600, 500}, {1600, suite.height}}, Case{suite, {2560, 1440}, {2560, 1440}},
        Case{{320, 200}, {100, 100}, {320, 200}}, Case{{0, 0}, {0, 0}, {1, 1}}}) {
    SCOPED_TRACE(::testing::Message() << c.asked.width << " x " << c.asked.height);
    auto state = plugin::EditorState::create();
    auto editor = create_editor(state, {}, {});
    // Set only where it differs, so the other rows also prove that the suite minimum is the
    // default.
    if (!(c.minimum == suite)) static_cast<GuiEditor&>(*editor).set_minimum_size(c.minimum);
    EXPECT_EQ(editor->adjust_size(c.asked), c.accepted);
    // A size that is too small is corrected, not refused, so the call still reports success.
    EXPECT_TRUE(editor->set_size(c.asked));
    EXPECT_EQ(state->size(), c.accepted);
    // Writes to the state directly, past the editor's own set_size, as restoring a session would.
    state->set_size(c.asked);
    EXPECT_EQ(editor->size(), c.accepted) << "a stored size reads as the nearest accepted one";
  }
}

TEST(Editor, SpawnWithoutAWindowShellFailsCleanly) {
  // In this test binary there is no display; opening a window must fail without crashing
  // and leave the editor state closed.
  auto state = plugin::EditorState::create();
  auto editor = create_editor(state, {}, {});
  ::setenv("DISPLAY", ":99999", 1);
  // A failed spawn returns an empty pointer, and the reason has to be fetched from the editor.
  auto window = editor->spawn(plugin::ParentWindow{}, std::make_shared<NullContext>());
  if (window) GTEST_SKIP() << "a window shell with a display is available";
  EXPECT_FALSE(state->is_open());
  EXPECT_FALSE(editor->spawn_error().empty()) << "the reason is kept for the caller to report";
}

}  // namespace
}  // namespace brimholt::gui

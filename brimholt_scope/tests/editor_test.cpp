// The stereo analyser's editor driven headless: the dashboard's card layout and what each
// workspace shows, the gestures of its buttons and rows, the settings window, the keyboard
// policy, the measurement tap, the workspace host's settings and edits, the capture cache and
// field plot, and the small displays.
#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_scope/src/editor/scope_editor.h"
#include "brimholt_scope/src/lib/scope_plugin.h"
#include "framework/clap/tests/clap_test_host.h"
#include "framework/clap/tests/gesture_events.h"
#include "framework/plugin/params.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::scope {
namespace {

using RC = testing::RecordingGuiContext;
using Event = RC::Event;
using Mode = plugin::HostKeyboardPolicy::Mode;
using Kind = gui::PaintRecord::Kind;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The last two arguments are the right and bottom edges, not a width and height. The tolerance of
// a thousandth of a point absorbs float rounding in the layout's fractions.
void expect_rect(gui::Rect r, float l, float t, float right, float b) {
  EXPECT_NEAR(r.left(), l, 1e-3f);
  EXPECT_NEAR(r.top(), t, 1e-3f);
  EXPECT_NEAR(r.right(), right, 1e-3f);
  EXPECT_NEAR(r.bottom(), b, 1e-3f);
}

// The editor's frame over a plug-in's records, with the editor state in reach and a
// recording setter; `box` limits the main panel's layout (the whole frame when empty).
struct Rig {
  // The frame callback captures this, so a Rig must stay where it was built; in return, a test may
  // change handles, setter or box_size between frames and the next frame uses them. The activation
  // check is an EXPECT because the fatal ASSERT form returns from its function, which a
  // constructor does not allow.
  explicit Rig(float width = 1600.0f, float height = 900.0f, std::optional<gui::Vec2> box = std::nullopt)
      : box_size(box) {
    EXPECT_TRUE(host.activate(48000.0f, 512));
    auto& p = host.plugin_as<ScopePlugin>();
    // Parameters and capture records come from the running plug-in, while the editor state is
    // fresh for each rig, so audio passed to process() reaches the displays and no view state
    // carries over between tests.
    handles = {p.scope_params(), p.shared(), p.stereo_history(), p.input_history(),
               std::make_shared<ScopeEditorState>()};
    testing::HarnessOptions options;
    options.width = width;
    options.height = height;
    h = std::make_unique<testing::GuiHarness>(
        [this](gui::Ui& ui) {
          // Without a box the complete editor frame runs. With one, main_panel alone is laid out
          // in a child at the top left, so the available size can differ from the window's.
          if (!box_size) return editor_frame_hook(ui, setter, handles);
          const gui::Rect r = gui::Rect::from_min_size(ui.max_rect().min, *box_size);
          gui::Ui child = ui.child_ui(r, gui::Layout::top_down(gui::Align::Min), "box");
          main_panel(child, core::product_info(kProductId), setter, handles);
        },
        [](gui::Context& ctx) { core::install_theme(ctx, kProductId); }, options);
  }
  ScopeParams& params() { return *handles.params; }
  ScopeEditorState& state() { return *handles.state; }
  // Writes the parameter directly instead of going through setter, so arranging a test leaves no
  // events in the recorder and every recorded event comes from the editor itself.
  void set(plugin::Param& param, float plain) { param.set_normalized_value(param.preview_normalized(plain)); }
  // Tries the text records first and falls back to the centre of the drawn text's rectangle. If
  // neither lookup finds the text, the ASSERT leaves only this helper and the calling test goes
  // on. The frames after the click let the editor react before the caller looks at the result.
  void click_text(std::string_view text) {
    auto at = h->text_center(text);
    if (!at)
      if (const auto d = h->find_drawn_text(text)) at = d->rect.center();
    ASSERT_TRUE(at) << text;
    h->click(*at);
    h->run_frames(2);
  }
  bool shows(std::string_view text) const { return h->text_record(text) || h->find_drawn_text(text); }
  void process(const testing::Channels& in, const std::vector<testing::Channels>& aux = {}) {
    host.render(in, 512, {}, {}, aux);
  }

  // The declaration order matters: recorder is built from host's instance and setter from
  // recorder. The harness comes last, so it is destroyed first, while everything its callbacks
  // refer to still exists.
  testing::OfflineHost host{plugin::product_description()};
  testing::RecordingGuiContext recorder{host.instance()};
  plugin::ParamSetter setter{recorder};
  ScopeEditorHandles handles;
  std::optional<gui::Vec2> box_size;
  std::unique_ptr<testing::GuiHarness> h;
};

// The right channel is the left at half level, so the two are fully correlated but unbalanced. At
// 0.05 radians per frame a period lasts about 126 frames, far shorter than the buffers the tests
// use.
testing::Channels tone(std::size_t frames, float amplitude = 0.5f) {
  testing::Channels in(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const float s = amplitude * std::sin(0.05f * static_cast<float>(i));
    in[0][i] = s;
    in[1][i] = 0.5f * s;
  }
  return in;
}

// ---- layout

TEST(ScopeLayout, CardsAreTheDashboardsFractions) {
  const ScopeLayout l = scope_layout(gui::Rect::from_ltrb(10.0f, 20.0f, 1010.0f, 820.0f));
  // W 1000, H 800: G = 548, L = 215, M = 387, lower band from 20 + 560 = 580, 200 high.
  expect_rect(l.analysis, 10.0f, 20.0f, 225.0f, 20.0f + 0.595f * 548.0f);
  // The left column is split with a 12 point gap: analysis ends at 20 + 326.06 = 346.06, meters
  // start at 358.06 and end at 568, the bottom of the upper band.
  expect_rect(l.meters, 10.0f, 20.0f + 0.595f * 548.0f + 12.0f, 225.0f, 568.0f);
  // The workspace card covers the area of the field, its strip and the right column together,
  // since it is shown in their place.
  expect_rect(l.workspace, 237.0f, 20.0f, 1010.0f, 568.0f);
  expect_rect(l.field, 237.0f, 20.0f, 624.0f, 489.0f);
  // The strip is inset 12 points from both sides of the field above it and starts one point below
  // the field's bottom edge.
  expect_rect(l.strip, 249.0f, 490.0f, 612.0f, 568.0f);
  // The right column's cards break at 0.445 and 0.76 of G, each break followed by a 12 point gap:
  // spatial ends at 263.86, phase runs from 275.86 to 448.48 and monitor from 460.48 to 568.
  expect_rect(l.spatial, 636.0f, 20.0f, 1010.0f, 20.0f + 0.445f * 548.0f);
  expect_rect(l.phase, 636.0f, 20.0f + 0.445f * 548.0f + 12.0f, 1010.0f, 20.0f + 0.76f * 548.0f + 12.0f);
  expect_rect(l.monitor, 636.0f, 20.0f + 0.76f * 548.0f + 24.0f, 1010.0f, 568.0f);
  // The width left for the four lower cards once their three gaps are taken out: 1000 - 3 * 12 =
  // 964. The shares 0.26, 0.235, 0.27 and 0.235 add up to 1, so the last card ends exactly at
  // 1010.
  const float u = 964.0f;
  expect_rect(l.analyze, 10.0f, 580.0f, 10.0f + 0.26f * u, 780.0f);
  expect_rect(l.process, l.analyze.right() + 12.0f, 580.0f, l.analyze.right() + 12.0f + 0.235f * u, 780.0f);
  expect_rect(l.control, l.process.right() + 12.0f, 580.0f, l.process.right() + 12.0f + 0.27f * u, 780.0f);
  expect_rect(l.workspaces, l.control.right() + 12.0f, 580.0f, l.control.right() + 12.0f + 0.235f * u, 780.0f);
  expect_rect(l.measure, 10.0f, 792.0f, 650.0f, 820.0f);
  expect_rect(l.footer, 662.0f, 792.0f, 1010.0f, 820.0f);
}

TEST(ScopeEditor, TheDashboardTakesTheVisibleHeightAndAtLeast100Px) {
  // One height on each side of the minimum. After the 10 points of space, the 700 box leaves 690,
  // which is used as it is; the 60 box leaves 50, which is raised to 100.
  for (const float box : {60.0f, 700.0f}) {
    SCOPED_TRACE(box);
    gui::Rect got;
    testing::GuiHarness h([&](gui::Ui& ui) {
      const gui::Rect r = gui::Rect::from_min_size(ui.max_rect().min + gui::Vec2{0.0f, 20.0f}, {1500.0f, box});
      gui::Ui child = ui.child_ui(r, gui::Layout::top_down(gui::Align::Min), "box");
      // The clip rectangle is what makes the box the visible height. Without it the child would
      // keep the clip of the much taller harness frame.
      child.set_clip_rect(r);
      child.add_space(10.0f);
      got = allocate_dashboard(child);
    });
    h.run_frames(2);
    EXPECT_FLOAT_EQ(got.width(), 1500.0f);
    EXPECT_NEAR(got.height(), box < 100.0f ? 100.0f : box - 10.0f, 0.5f);
  }
}

TEST(ScopeEditor, WorkspaceZeroShowsTheHeadOrTheFieldCardAndAWorkspaceOnlyItsCard) {
  Rig rig;
  rig.h->run_frames(2);
  EXPECT_FALSE(rig.shows(kFieldTitle)) << "head on by default";
  // Two frames have run but only one rebuild is counted: the rectangle and the view angles did not
  // change, so the second frame repainted the cached mesh.
  EXPECT_EQ(rig.state().head.rebuilds(), 1u);
  EXPECT_FALSE(rig.h->find_shapes(Kind::Mesh).empty());
  // Audio, meters and parameters other than the view leave the head's mesh as it was.
  rig.process(tone(9600));
  rig.set(rig.params().width, 1.7f);
  rig.h->run_frames(2);
  EXPECT_EQ(rig.state().head.rebuilds(), 1u);
  for (auto t : {"STEREO FIELD", "SPATIAL CONTROLS", "PHASE & CORRELATION", "MONITOR", "ANALYSIS", "STEREO METERS"})
    EXPECT_TRUE(rig.shows(t)) << t;

  rig.set(rig.params().head_view, 0.0f);
  rig.h->run_frames(1);
  EXPECT_TRUE(rig.shows(kFieldTitle));
  EXPECT_TRUE(rig.shows("STEREO FIELD"));
  EXPECT_TRUE(rig.shows(kSpatialTitle));

  // head_view is still off here, so the missing field title means the workspace card has replaced
  // the field card; with the head on, that title would be absent anyway.
  for (int ws = 1; ws <= 5; ++ws) {
    SCOPED_TRACE(ws);
    rig.set(rig.params().workspace, static_cast<float>(ws));
    rig.h->run_frames(1);
    EXPECT_TRUE(rig.shows(kWorkspaceTitles[static_cast<std::size_t>(ws)]));
    for (auto t : {kFieldTitle, kSpatialTitle, kPhaseTitle, kMonitorTitle}) EXPECT_FALSE(rig.shows(t)) << t;
    EXPECT_FALSE(rig.h->text_record("STEREO FIELD"));
    EXPECT_TRUE(rig.shows(kAnalysisTitle) && rig.shows(kWorkspaceTitle)) << "the left column and lower band stay";
  }
}

// ---- gestures

TEST(ScopeEditor, ButtonsAndChoiceRowsWriteOneGestureEach) {
  // The expected value is the choice's index over the highest index. workspace runs from 0 to 5,
  // so Spectrum (2) gives 0.4 and Loudness (1) gives 0.2; the last entry of a list, such as Crest
  // or Waterfall, gives 1.
  struct Case {
    const char* text;
    const char* id;
    float normalized;
    int workspace;  // shown before the click
  };
  for (const Case& c :
       {Case{"Spectrum \u2192", "workspace", 2.0f / 5.0f, 0}, Case{"Reference \u2192", "workspace", 1.0f, 0},
        Case{"Loudness \u2192", "workspace", 0.2f, 0}, Case{"\u2190 Stereo field", "workspace", 0.0f, 4},
        Case{"Bold", "strength", 1.0f, 0}, Case{"Subtle", "strength", 0.0f, 0}, Case{"Mid", "monitor", 4.0f / 5.0f, 0},
        Case{"Input", "measurement_source", 0.0f, 0}, Case{"Crest", "dynamics_panel", 1.0f, 3},
        Case{"Waterfall", "spectrum_panel", 1.0f, 2}}) {
    SCOPED_TRACE(c.text);
    // A new rig for each case, because a workspace button changes which card is shown and would
    // hide the text the next case wants to click.
    Rig rig;
    rig.set(rig.params().workspace, static_cast<float>(c.workspace));
    rig.h->run_frames(2);
    rig.click_text(c.text);
    // The whole event list is compared, so a second write, a missing end or an edit of another
    // parameter fails the case. The rig.set call above is not in the list because it bypasses the
    // recorder.
    EXPECT_EQ(rig.recorder.events(), (std::vector<Event>{RC::begin(c.id), RC::set(c.id, c.normalized), RC::end(c.id)}));
  }
}

TEST(ScopeEditor, ResetMeasurementAsksTheCaptureAndTheSettingsWindowOpensAndCloses) {
  Rig rig;
  rig.h->run_frames(2);
  EXPECT_FALSE(rig.handles.shared->reset_requested.load());
  rig.click_text(kResetMeasurementText);
  // The reset is a flag in the shared capture record, not a parameter, so the recorder has to stay
  // empty.
  EXPECT_TRUE(rig.handles.shared->reset_requested.load());
  EXPECT_TRUE(rig.recorder.events().empty());

  EXPECT_FALSE(rig.state().settings_open);
  rig.click_text("Processing / measurement settings");
  rig.h->run_frames(2);
  EXPECT_TRUE(rig.state().settings_open);
  EXPECT_TRUE(rig.h->find_drawn_text(kSettingsTitle));
  // The window is closed here through the flag alone, which shows that the frame follows
  // settings_open.
  rig.state().settings_open = false;
  rig.h->run_frames(1);
  EXPECT_FALSE(rig.h->find_drawn_text(kSettingsTitle));

  // Module workspaces have their own button for the same window, so both ways in are tried.
  rig.set(rig.params().workspace, 2.0f);
  rig.h->run_frames(2);
  rig.click_text("Module settings");
  EXPECT_TRUE(rig.state().settings_open);
}

TEST(ScopeEditor, TheSettingsWindowClosesWithItsCloseButton) {
  testing::OfflineHost host{plugin::product_description()};
  ASSERT_TRUE(host.activate(48000.0f, 512));
  // This harness runs the plug-in's own editor, whose state is out of the test's reach. The window
  // is therefore looked up in ImGui's list instead of through settings_open.
  auto h = testing::GuiHarness::for_editor(host.instance());
  ASSERT_NE(h, nullptr);
  h->run_frames(2);
  const auto window = [&]() -> ImGuiWindow* {
    // ImGui keeps a window in its list after it closes, so the name alone would still match;
    // WasActive limits the search to windows that were recently submitted. That flag is copied at
    // the start of a frame and lags by one, which the two frames after each click cover. The
    // prefix match allows for an id suffix in the name.
    for (ImGuiWindow* w : h->context().imgui_context()->Windows)
      if (std::string_view(w->Name).starts_with(kSettingsTitle) && w->WasActive) return w;
    return nullptr;
  };
  EXPECT_EQ(window(), nullptr) << "a new editor starts closed";
  const auto button = h->text_center("Processing / measurement settings");
  const auto drawn = h->find_drawn_text("Processing / measurement settings");
  ASSERT_TRUE(button || drawn);
  h->click(button ? *button : drawn->rect.center());
  h->run_frames(2);
  ImGuiWindow* w = window();
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Size.x, 1120.0f);
  EXPECT_FLOAT_EQ(w->Size.y, 590.0f);
  // Aims 10 points in from the right edge and 8 down from the top, where the title bar has its
  // close control. The point follows the window's position and size, so it holds wherever the
  // window opens.
  h->click({w->Pos.x + w->Size.x - 10.0f, w->Pos.y + 8.0f});
  h->run_frames(2);
  EXPECT_EQ(window(), nullptr) << "the title bar's close control clears the flag";
}

TEST(ScopeEditor, TheTapMovesTheHeaderAnalysisAndControlButNotTheFooter) {
  Rig rig;
  auto& in = *rig.handles.input_history;
  auto& out = *rig.handles.stereo_history;
  // The two taps get clearly different readings, -31 against -12 for short-term loudness and -3
  // against -9 for true peak, so the text on screen tells which tap a display reads.
  in.readout->short_term.store(-31.0f);
  out.readout->short_term.store(-12.0f);
  in.readout->true_peak_left.store(-3.0f);
  in.readout->true_peak_right.store(-3.0f);
  out.readout->true_peak_left.store(-9.0f);
  out.readout->true_peak_right.store(-9.0f);
  // Only the input tap has a loudness history.
  for (std::uint64_t n = 0; n < 50; ++n) in.store_entry(n, {-30.0f, -31.0f, -32.0f, 1.0f});
  in.written.store(50);
  // Counts history segments by their 1.4 point stroke. The exact float comparison works because
  // the width is a constant and not the result of a calculation.
  const auto history_lines = [&] {
    std::size_t n = 0;
    for (const auto& r : rig.h->find_shapes(Kind::Line))
      if (r.stroke.width == 1.4f) ++n;
    return n;
  };
  // Built from the output tap's peaks of -9, so a footer that switched to the input tap would show
  // -3 and no longer match.
  const std::string footer = core::output_footer_text(-9.0f, -9.0f);
  rig.h->run_frames(2);
  EXPECT_TRUE(rig.h->text_record("-12.0")) << "programme by default";
  EXPECT_EQ(history_lines(), 0u);
  EXPECT_TRUE(rig.shows(footer));

  rig.set(rig.params().measurement_source, 0.0f);
  rig.h->run_frame();
  EXPECT_TRUE(rig.h->text_record("-31.0")) << "the same frame";
  EXPECT_FALSE(rig.h->text_record("-12.0"));
  // Fifty entries make 49 segments per trace, so two displays with three traces each give 2 * 49 *
  // 3 = 294 lines.
  EXPECT_EQ(history_lines(), 2u * 49u * 3u) << "ANALYSIS and CONTROL, three traces each";
  EXPECT_TRUE(rig.shows(footer)) << "the footer stays on the programme";
  EXPECT_TRUE(rig.h->find_drawn_text("-31")) << "the header readout follows";
}

TEST(ScopeEditor, TheHostKeyboardPolicyFollowsTheKeyboardState) {
  testing::OfflineHost host{plugin::product_description()};
  ASSERT_TRUE(host.activate(48000.0f, 512));
  auto h = testing::GuiHarness::for_editor(host.instance());
  ASSERT_NE(h, nullptr);
  h->run_frames(2);
  const std::vector<std::string> keys{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", "Enter", "Escape"};
  plugin::KeyboardPolicySlot& slot = h->policy();
  EXPECT_EQ(slot.get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, keys}));
  // The change counter is compared as well as the policy, because sending an equal policy again
  // would not show in the value.
  const std::uint64_t first = slot.changes();
  h->queue(gui::InputEvent::key_event("Shift", true, gui::Modifiers{.shift = true}));
  h->run_frame();
  EXPECT_EQ(slot.changes(), first) << "Shift alone is state 1 still; nothing is sent";
  h->queue(gui::InputEvent::key_event("Shift", false, {}));
  h->queue(gui::InputEvent::key_event("Alt", true, gui::Modifiers{.alt = true}));
  h->run_frames(2);
  EXPECT_EQ(slot.get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
  // Two frames ran with Alt held but only one change is counted: the policy is sent when the
  // keyboard state changes, not on each frame.
  EXPECT_EQ(slot.changes(), first + 1);
  h->queue(gui::InputEvent::key_event("Alt", false, {}));
  h->run_frames(2);
  EXPECT_EQ(slot.changes(), first + 2);

  // A knob's value entry: every key stays with the editor, Ctrl or not.
  const auto value = h->text_record("1");
  ASSERT_TRUE(value) << "the width knob's value";
  h->click(value->rect.center());
  h->run_frames(2);
  EXPECT_EQ(slot.get(), (plugin::HostKeyboardPolicy{Mode::ConsumeAll, {}}));
  const std::uint64_t sent = slot.changes();
  // Alt handed every key to the host a moment ago. While a value is being typed, a modifier must
  // not do that, or the host would take keystrokes meant for the entry.
  h->queue(gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true}));
  h->run_frames(2);
  EXPECT_EQ(slot.get(), (plugin::HostKeyboardPolicy{Mode::ConsumeAll, {}}));
  EXPECT_EQ(slot.changes(), sent);
}

// ---- workspace host

TEST(ScopeWorkspaceHost, ModuleKindsByWorkspaceAndSubPanel) {
  // Workspace 1 ignores both sub-panel arguments. Workspace 2 reads only the second argument and
  // workspace 3 only the third, as the loop below checks. Workspace 1 and the last dynamics panel
  // both give kind 4, so moving between them is not a change of kind.
  EXPECT_EQ(workspace_kind(1, 3, 3), 4u);
  const analysis::AnalysisKind spectrum[] = {1, 5, 6, 3};
  const analysis::AnalysisKind dynamics[] = {12, 11, 9, 4};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(workspace_kind(2, k, 0), spectrum[k]);
    EXPECT_EQ(workspace_kind(3, 0, k), dynamics[k]);
  }
  EXPECT_EQ(workspace_kind(4, 1, 1), 0u);
  EXPECT_EQ(workspace_kind(5, 1, 1), 8u);
}

TEST(ScopeWorkspaceHost, SettingsFollowTheKind) {
  // Every setting a kind might pick up is moved to a test value first, so a kind that reads one it
  // should not use shows a non-zero mode, option or threshold.
  ScopeParams p;
  const auto set = [](plugin::Param& param, float v) { param.set_normalized_value(param.preview_normalized(v)); };
  set(p.window_ms, 500.0f);
  set(p.scope_overlay, 1.0f);
  set(p.scope_trigger, 2.0f);
  set(p.align_source, 1.0f);
  set(p.stereo_plot, 1.0f);
  set(p.envelope_mode, 1.0f);
  set(p.flux_threshold, 0.5f);
  set(p.clip_threshold, -6.0f);
  set(p.envelope_threshold, -20.0f);
  set(p.cursor_a, 40.0f);
  struct Case {
    analysis::AnalysisKind kind;
    float window_ms;
    std::uint32_t mode, option;
    float threshold;
  };
  // Kind 8 has its window held to 100 ms although the parameter says 500. Kind 0 takes option 2
  // from the trigger, and kinds 12, 9 and 11 each take their own threshold: -20, 0.5 and -6. A
  // kind with no such setting gets 0.
  for (const Case& c : {Case{8, 100.0f, 0, 1, 0.0f}, Case{4, 500.0f, 0, 0, 0.0f}, Case{0, 500.0f, 1, 2, 0.0f},
                        Case{2, 500.0f, 1, 0, 0.0f}, Case{12, 500.0f, 1, 0, -20.0f}, Case{9, 500.0f, 0, 0, 0.5f},
                        Case{11, 500.0f, 0, 0, -6.0f}}) {
    SCOPED_TRACE(c.kind);
    const analysis::AnalysisSettings s = workspace_settings(p, c.kind);
    EXPECT_FLOAT_EQ(s.window_ms, c.window_ms);
    EXPECT_EQ(s.mode, c.mode);
    EXPECT_EQ(s.option, c.option);
    EXPECT_FLOAT_EQ(s.threshold, c.threshold);
    // The cursor parameter is in percent and the settings hold a fraction, so 40 becomes 0.4.
    EXPECT_FLOAT_EQ(s.cursor_a, 0.4f);
    EXPECT_EQ(s.bin_count, 128u);
  }
}

TEST(ScopeWorkspaceHost, CrestThenLoudnessKeepsTheViewWithoutAReset) {
  Rig rig;
  rig.set(rig.params().workspace, 3.0f);
  rig.set(rig.params().dynamics_panel, 3.0f);
  rig.h->run_frames(2);
  EXPECT_EQ(rig.state().view.kind, 4u);
  // Used as a marker: it survives as long as the view is kept and disappears when the view is
  // reset for another kind.
  rig.state().view.lag_result.valid = 1;  // a kind switch drops it
  rig.set(rig.params().workspace, 1.0f);
  rig.h->run_frames(2);
  EXPECT_EQ(rig.state().view.kind, 4u);
  EXPECT_EQ(rig.state().view.lag_result.valid, 1u);
  // Workspace 5 is kind 8, a real change of kind, so the marker set above must be gone after a
  // single frame.
  rig.set(rig.params().workspace, 5.0f);
  rig.h->run_frames(1);
  EXPECT_EQ(rig.state().view.kind, 8u);
  EXPECT_EQ(rig.state().view.lag_result.valid & 1u, 0u);
}

TEST(ScopeWorkspaceHost, ACursorRequestIsOneGestureOnItsCursor) {
  ScopeParams p;
  testing::RecordingGuiContext recorder{p};
  const plugin::ParamSetter setter{recorder};
  analysis::AnalysisView view(13);
  // The three values are the pending flag, the cursor's index and a position as a fraction of the
  // plot's width. 0.375 is written unchanged as the normalized value and reads back as 37.5
  // percent.
  view.cursor_request = {true, 0, 0.375f};
  apply_view_edits(setter, p, view, 0);
  EXPECT_FALSE(view.cursor_request.requested);
  EXPECT_FLOAT_EQ(p.cursor_a.value(), 37.5f);
  EXPECT_EQ(recorder.events(),
            (std::vector<Event>{RC::begin("cursor_a"), RC::set("cursor_a", 0.375f), RC::end("cursor_a")}));
  recorder.clear();
  view.cursor_request = {true, 1, 0.9f};
  apply_view_edits(setter, p, view, 0);
  EXPECT_FLOAT_EQ(p.cursor_b.value(), 90.0f);
  // The call before has already cleared the request, so this one must write nothing and the count
  // stays at the three events of cursor_b.
  apply_view_edits(setter, p, view, 0);
  EXPECT_EQ(recorder.events().size(), 3u) << "a request is taken once";
}

TEST(ScopeWorkspaceHost, EachThresholdDragEditsItsOwnParameterInOneGesture) {
  struct Case {
    analysis::AnalysisKind kind;
    const char* id;
  };
  for (const Case& c : {Case{9, "flux_threshold"}, Case{11, "clip_threshold"}, Case{12, "envelope_threshold"},
                        Case{4, "clip_threshold"}}) {
    SCOPED_TRACE(c.id);
    ScopeParams p;
    testing::RecordingGuiContext recorder{p};
    const plugin::ParamSetter setter{recorder};
    analysis::AnalysisView view(13);
    const float v = c.kind == 9 ? 0.5f : -10.0f;
    // The four edits play through one drag: start, move, a frame without an edit, and release.
    // They give begin and set, then set, then nothing, then set and end, which makes the five
    // events checked below.
    for (const core::LineEdit& e : {core::LineEdit{1, v, true, false}, core::LineEdit{1, v, false, false},
                                    core::LineEdit{2, 0.0f, false, false}, core::LineEdit{1, v, false, true}}) {
      view.threshold_edit = e;
      apply_view_edits(setter, p, view, c.kind);
      // Tag 2 marks the edit as taken. If it kept tag 1, the next frame would apply the same edit
      // again.
      EXPECT_EQ(view.threshold_edit.tag, 2u);
    }
    const auto events = recorder.events_for(c.id);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events.front(), RC::begin(c.id));
    EXPECT_EQ(events.back(), RC::end(c.id));
    // The total over all ids equals the count for this id, so no other parameter was touched.
    EXPECT_EQ(recorder.events().size(), 5u) << "nothing else";
    EXPECT_TRUE(recorder.gestures_well_formed());
  }
}

// ---- capture cache and field plot

TEST(ScopeCaptureCache, AnEpochChangeEmptiesTheCacheAndAtMost2048FramesAreKept) {
  Rig rig;
  rig.process(tone(48000));
  rig.h->run_frames(2);
  // A second of audio is far more than the cache holds, so the cache must be full and contain only
  // the newest frames.
  EXPECT_EQ(rig.state().window.size(), kCacheFrames);
  EXPECT_GT(rig.state().window_peak, 0.4f);
  rig.handles.shared->epoch.fetch_add(1);
  refresh_capture_cache(rig.state(), *rig.handles.shared);
  // The history counter is unchanged, but the cache starts over and reads the window again.
  EXPECT_EQ(rig.state().window_epoch, rig.handles.shared->epoch.load());
  // The capture is emptied before the epoch moves, so the refresh that the new epoch causes finds
  // no frames to read. With the epoch change alone, as above, the old window would be read back.
  rig.handles.shared->restart_capture();
  rig.handles.shared->epoch.fetch_add(1);
  rig.h->run_frames(1);
  EXPECT_TRUE(rig.state().window.empty());
  EXPECT_FLOAT_EQ(rig.state().window_peak, 0.0f);
  EXPECT_TRUE(rig.shows("Waiting for capture"));
}

TEST(ScopeFieldPlot, ScalesAreTheNextPowerOfTwoAboveThePeak) {
  struct Case {
    float peak;
    bool lissajous;
    float zoom, scale;
  };
  // The scale is strictly above the peak: 0.3 gives 0.5, but a peak of exactly 0.5 gives 1 and 1
  // gives 2. A zoom of 2 halves the 0.5 to 0.25. A zero or NaN peak has no power of two above it
  // and gives 0, which stands for undefined.
  for (const Case& c : {Case{0.3f, false, 1.0f, 0.5f}, Case{0.3f, false, 2.0f, 0.25f}, Case{1.0f, true, 1.0f, 2.0f},
                        Case{0.5f, true, 1.0f, 1.0f}, Case{0.0f, true, 1.0f, 0.0f}, Case{kNaN, false, 1.0f, 0.0f}}) {
    SCOPED_TRACE(c.peak);
    EXPECT_FLOAT_EQ(field_plot_scale(c.peak, c.lissajous, c.zoom), c.scale);
  }
  EXPECT_EQ(field_scale_label(0.5f), "AUTO \u00b10.5000 FS / axis");
  // With four decimals this value would read as 0.0001 or 0.0000, so small scales switch to
  // exponent form.
  EXPECT_EQ(field_scale_label(0.00005f), "AUTO \u00b15.00e-05 FS / axis");
  EXPECT_EQ(field_scale_label(0.0f), "AUTO scale undefined");
}

TEST(ScopeFieldPlot, SilenceAndThePlotLabels) {
  Rig rig;
  rig.set(rig.params().head_view, 0.0f);
  rig.h->run_frames(1);
  EXPECT_EQ(rig.h->find_text("Waiting for capture").size(), 2u) << "both plots";
  // Captured zeros differ from no capture at all: the window now has frames but its peak is 0, so
  // the plots say Silence and have no scale, where before they were waiting.
  rig.process(testing::Channels(2, std::vector<float>(9600, 0.0f)));
  rig.h->run_frames(1);
  EXPECT_FALSE(rig.state().window.empty());
  EXPECT_EQ(rig.h->find_text("Silence").size(), 2u);
  EXPECT_EQ(rig.h->find_text("AUTO scale undefined").size(), 2u);
  rig.process(tone(9600, 0.3f));
  rig.h->run_frames(1);
  EXPECT_EQ(rig.h->find_text("M/S").size(), 2u);
  EXPECT_FALSE(rig.h->find_text("AUTO \u00b1").empty());
  rig.set(rig.params().stereo_plot, 1.0f);
  rig.h->run_frames(1);
  EXPECT_EQ(rig.h->find_text("L/R").size(), 2u);
}

TEST(ScopeCaptureCache, TheSummaryEndsAt20kHzOrNyquistAndATornSequenceKeepsTheOldOne) {
  // The bins match a 4096 point spectrum. At 44.1 kHz, 20 kHz falls at 20000 * 4096 / 44100 =
  // 1857.6, so bin 1858. At 32 kHz the limit is Nyquist, bin 4096 / 2 = 2048.
  EXPECT_EQ(summary_bin(159, 44100.0f), 1858u);
  EXPECT_EQ(summary_bin(159, 32000.0f), 2048u);
  EXPECT_EQ(summary_bin(0, 48000.0f), 2u);

  auto shared = analysis::AnalysisShared::create(13);
  ScopeEditorState state;
  // This first refresh brings the state level with the shared record, so what happens later
  // depends only on the sequence number.
  refresh_capture_cache(state, *shared);
  // A value the shared record does not hold. It stays while the cache is kept and turns to zeros
  // once a complete publication is copied.
  state.spectrum[5] = {7.0f, 8.0f};
  const std::uint64_t seen = state.spectrum_sequence;
  shared->spectrum_sequence.store(seen + 1);  // odd: a publication in progress
  refresh_capture_cache(state, *shared);
  EXPECT_EQ(state.spectrum[5], (std::pair{7.0f, 8.0f}));
  EXPECT_EQ(state.spectrum_sequence, seen);
  shared->spectrum_sequence.store(seen + 2);
  refresh_capture_cache(state, *shared);
  EXPECT_EQ(state.spectrum_sequence, seen + 2);
  EXPECT_EQ(state.spectrum[5], (std::pair{0.0f, 0.0f}));
}

// ---- small displays

// One display in a fixed rectangle of the harness.
struct DisplayRig {
  // The draw callable is kept by value, but the tests' lambdas capture the tap or shared record by
  // reference, so those must be declared before the rig and outlive it.
  explicit DisplayRig(std::function<void(gui::Ui&, gui::Rect)> draw)
      : h([draw](gui::Ui& ui) { draw(ui, kRect); }, [](gui::Context& ctx) { core::install_theme(ctx, kProductId); }) {}
  static constexpr gui::Rect kRect = gui::Rect::from_ltrb(100.0f, 100.0f, 700.0f, 400.0f);
  // Runs a frame first, so the lines reflect the data as it is now, then picks out one kind of
  // line by its exact stroke width.
  std::vector<gui::PaintRecord> lines(float width) {
    h.run_frame();
    std::vector<gui::PaintRecord> out;
    for (const auto& r : h.find_shapes(Kind::Line))
      if (r.stroke.width == width) out.push_back(r);
    return out;
  }
  testing::GuiHarness h;
};

TEST(ScopeDisplays, LoudnessHistoryDrawsTheNewest600EntriesAndNaNBreaksATrace) {
  LoudnessTap tap;
  DisplayRig rig([&](gui::Ui& ui, gui::Rect r) { loudness_history_plot(ui, r, tap); });
  tap.store_entry(0, {-20.0f, -20.0f, -20.0f, 0.1f});
  tap.written.store(1);
  // A single entry has no neighbour to be joined to, so it draws no segment.
  EXPECT_TRUE(rig.lines(1.4f).empty());
  // Starts again at entry 0 and overwrites the one above. The values rise by 0.05 per entry, so a
  // point's height identifies its entry: the newest 600 begin at entry 100, which is -55.
  for (std::uint64_t n = 0; n < 700; ++n) {
    const float v = -60.0f + static_cast<float>(n) * 0.05f;
    tap.store_entry(n, {n >= 650 && n < 652 ? kNaN : v, v, v, 0.0f});
  }
  tap.written.store(700);
  const auto lines = rig.lines(1.4f);
  // Entry 650 and 651 break the momentary trace: three segments fewer of its 599.
  ASSERT_EQ(lines.size(), 599u * 3u - 3u);
  EXPECT_FLOAT_EQ(lines.front().points[0].x, DisplayRig::kRect.left());
  EXPECT_NEAR(lines.front().points[0].y, lufs_y(-60.0f + 100.0f * 0.05f, 100.0f, 400.0f), 1e-3f) << "entry 100";
  EXPECT_FLOAT_EQ(lines.back().points[1].x, DisplayRig::kRect.right());
  // Values beyond the scale are held at the plot's edges, so a very quiet or very loud entry does
  // not draw outside the rectangle.
  EXPECT_FLOAT_EQ(lufs_y(-70.0f, 100.0f, 400.0f), 400.0f);
  EXPECT_FLOAT_EQ(lufs_y(3.0f, 100.0f, 400.0f), 100.0f);
  EXPECT_FLOAT_EQ(db_y(-90.0f, 0.0f, 96.0f), 96.0f);
  EXPECT_FLOAT_EQ(signed_y(0.0f, 0.0f, 100.0f), 50.0f);
}

TEST(ScopeDisplays, CorrelationMarkerBalanceAndLevelRows) {
  // The marker maps -1..1 onto the track: left + (c + 1) / 2 * width, so 1 gives 10 + 200 = 210. A
  // value of 3 is held at the right end.
  EXPECT_FLOAT_EQ(correlation_marker_x(1.0f, 10.0f, 200.0f), 210.0f);
  EXPECT_FLOAT_EQ(correlation_marker_x(-1.0f, 10.0f, 200.0f), 10.0f);
  EXPECT_FLOAT_EQ(correlation_marker_x(3.0f, 10.0f, 200.0f), 210.0f);
  EXPECT_EQ(balance_text(0.25f), "R\u2212L +25.0%");
  EXPECT_EQ(balance_text(kNaN), "R\u2212L \u2014");
  EXPECT_EQ(correlation_text(0.5f), "Correlation +0.500");
  EXPECT_EQ(correlation_text(kNaN), "Correlation \u2014");
  // NaN means there is no reading and shows a dash; minus infinity is a real reading of silence
  // and shows as such.
  EXPECT_EQ(short_term_text(kNaN), "\u2014");
  EXPECT_EQ(short_term_text(-kInf), "\u2212\u221e");
  EXPECT_EQ(short_term_text(-14.04f), "-14.0");

  const std::vector<analysis::WindowFrame> silent(64);
  const auto [main, ref] = window_levels(silent);
  EXPECT_EQ(main, -kInf);
  EXPECT_EQ(ref, -kInf);
  // Each level is the root of the mean square over both channels. Main has 0.5 in both, about
  // -6.02 dB; the reference has 0 and 1, mean square 0.5, about -3.01 dB. Averaging the two
  // channels' dB values would not give this.
  const std::vector<analysis::WindowFrame> half(8, analysis::WindowFrame{0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f});
  EXPECT_NEAR(window_levels(half).first, 20.0f * std::log10(0.5f), 1e-4f);
  EXPECT_NEAR(window_levels(half).second, 20.0f * std::log10(std::sqrt(0.5f)), 1e-4f);
  // An empty window has no frames to divide by and gives minus infinity, the same as silence.
  EXPECT_FLOAT_EQ(window_levels({}).first, -kInf);

  DisplayRig rig([&](gui::Ui& ui, gui::Rect) { level_row(ui, "Main", main, gui::Color32::from_rgb(1, 2, 3)); });
  rig.h.run_frames(2);
  EXPECT_TRUE(rig.h.find_drawn_text("\u2212\u221e"));
  // The near-black colour is used by nothing but the bar, so counting its vertices shows whether a
  // bar was drawn. A level of minus infinity has to give a bar of no length.
  EXPECT_EQ(rig.h.count_vertices_with_color(gui::Color32::from_rgb(1, 2, 3)), 0u) << "an empty bar";
}

TEST(ScopeDisplays, ASilentChannelHidesTheCorrelationMarker) {
  auto shared = analysis::AnalysisShared::create(13);
  DisplayRig rig([&](gui::Ui& ui, gui::Rect) { phase_correlation_panel(ui, *shared); });
  // The marker is the only circle the panel draws, so the circle count tells whether it is there.
  const auto marker = [&] { return rig.h.find_shapes(Kind::Circle).size(); };
  analysis::LevelSummary s;
  // NaN has no place on the track, so the marker must be left out instead of drawn at some default
  // position.
  s.correlation = kNaN;
  s.balance = kNaN;
  shared->summary.store(s);
  rig.h.run_frames(2);
  EXPECT_EQ(marker(), 0u);
  EXPECT_TRUE(rig.h.find_drawn_text("Correlation \u2014"));
  s.correlation = 1.0f;
  s.balance = 0.25f;
  shared->summary.store(s);
  rig.h.run_frames(1);
  EXPECT_EQ(marker(), 1u);
  EXPECT_TRUE(rig.h.find_drawn_text("R\u2212L +25.0%"));
}

// ---- settings window

TEST(ScopeSettings, TheContentsFollowTheWorkspace) {
  struct Case {
    int workspace;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  const std::vector<Case> cases{
      {0, {"Signed Mid/Side field", "L/R Lissajous", "Reference head is an anatomical"}, {"Follower", "Trigger"}},
      {1,
       {"Stereo", "Width / Focus share", "Active integration"},
       {"Signed Mid/Side field", "Follower", "Trigger", "FFT resolution", "Alignment source"}},
      {2, {"FFT resolution 11.72 Hz"}, {"Follower"}},
      {3, {"Follower"}, {"FFT resolution"}},
      {4, {"Trigger", "View"}, {"Follower"}},
      {5, {"Alignment source"}, {"Trigger"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workspace);
    Rig rig;
    rig.set(rig.params().workspace, static_cast<float>(c.workspace));
    // Opening the window through the flag avoids depending on a button, as which one is shown
    // varies with the workspace.
    rig.state().settings_open = true;
    rig.h->run_frames(3);
    for (const auto& t : c.shown) EXPECT_TRUE(rig.h->find_drawn_text(t)) << t;
    for (const auto& t : c.hidden) EXPECT_FALSE(rig.h->find_drawn_text(t)) << t;
  }
  // The resolution is the sample rate over 4096: 44100 / 4096 = 10.77, and 48000 / 4096 = 11.72 in
  // the case above. The first 23 characters are exactly the part up to the unit.
  EXPECT_EQ(fft_resolution_text(44100.0f).substr(0, 23), "FFT resolution 10.77 Hz");
}

TEST(ScopeSettings, TheLiveSummaryShowsDashesAndInfinityBeforeMeasuring) {
  Rig rig;
  rig.state().settings_open = true;
  rig.h->run_frames(3);
  EXPECT_TRUE(rig.h->find_drawn_text("short-term \u2212 target \u2014"));
  // A missing difference is shown as a bare dash; the LU unit must not follow it.
  EXPECT_FALSE(rig.h->find_drawn_text("target \u2014 LU"));
  EXPECT_TRUE(rig.h->find_drawn_text("True peak L / R: \u2212\u221e / \u2212\u221e dBTP"));
}

// ---- end to end

// A programme on the main input and, on the reference input, its left channel 48 frames
// later and inverted.
std::vector<testing::Channels> delayed_inverted_reference(const testing::Channels& in) {
  testing::Channels ref(2, std::vector<float>(in[0].size(), 0.0f));
  // Starting at 48 keeps the index i - 48 from going below zero and leaves the first 48 frames
  // silent. An input shorter than that gives a silent reference.
  for (std::size_t i = 48; i < ref[0].size(); ++i) ref[0][i] = ref[1][i] = -in[0][i - 48];
  return {ref};
}

// Noise, because a periodic signal such as tone() matches itself again every period and would make
// the delay ambiguous. The fixed seed gives the same samples on each run, and the 24 bits kept by
// the shift fit a float exactly, giving values from -0.5 up to just below 0.5.
testing::Channels noise(std::size_t frames) {
  testing::Channels in(2, std::vector<float>(frames));
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    in[0][i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    in[1][i] = 0.7f * in[0][i];
  }
  return in;
}

// Joins two separate plug-ins: the rig's, which the editor is drawn over, and the built .clap.
// They share nothing, so an edit reaches the second one only through forward_gestures().
class ScopeEditorThroughClap : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = clap::testing::PluginModule::open(BRIMHOLT_CLAP_PLUGIN_PATH, &error);
    ASSERT_TRUE(module_) << error;
    clap_ = std::make_unique<clap::testing::TestPlugin>(*module_, clap_host_);
    ASSERT_TRUE(clap_->ok());
    ASSERT_TRUE(clap_->activate(48000.0, 1, 512));
  }
  // Every value the editor set, handed to the .clap as a host does.
  void forward_gestures() {
    ASSERT_TRUE(rig_.recorder.gestures_well_formed());
    clap_->flush(clap::testing::gesture_events(rig_.recorder, rig_.host));
  }
  // An unknown parameter reads as -1, which cannot pass for the cursor position the test expects.
  double clap_value(std::string_view id) { return clap_->value(plugin::host_param_id(id)).value_or(-1.0); }

  // Destruction runs from the bottom up, so the plug-in goes before the host it was created with,
  // and the module stays loaded until both are gone.
  std::unique_ptr<clap::testing::PluginModule> module_;
  clap::testing::TestHost clap_host_;
  std::unique_ptr<clap::testing::TestPlugin> clap_;
  Rig rig_;
};

TEST_F(ScopeEditorThroughClap, ADelayedInvertedReferenceReadsInTheReferenceWorkspace) {
  rig_.set(rig_.params().workspace, 5.0f);
  const testing::Channels in = noise(48000);
  rig_.process(in, delayed_inverted_reference(in));
  // The lag estimate runs at most every 100 ms of wall time.
  bool found = false;
  // Polls for up to 60 * 20 ms = 1.2 s of sleeping. Frames run back to back would finish before
  // the next estimate is due. Both texts must appear in the same frame.
  for (int i = 0; i < 60 && !found; ++i) {
    rig_.h->run_frame();
    found = rig_.h->find_drawn_text("+48 samples") && rig_.h->find_drawn_text("Inverted");
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(rig_.shows("Reference aux connected"));
}

TEST_F(ScopeEditorThroughClap, AScopeClickReachesTheHostAsACursorChange) {
  rig_.set(rig_.params().workspace, 4.0f);
  rig_.process(tone(9600));
  rig_.h->run_frames(3);
  // The oscilloscope's plot well: the widest plot inside the workspace card.
  std::optional<gui::Rect> plot;
  // Of the rectangles filled with the well's colour, takes the one with the largest area.
  for (const auto& r : rig_.h->find_shapes(Kind::Rect, gui::Color32::from_rgb(12, 14, 17)))
    if (!plot || r.rect.width() * r.rect.height() > plot->width() * plot->height()) plot = r.rect;
  ASSERT_TRUE(plot);
  // Drops whatever was recorded up to here, so the count below covers the click alone.
  rig_.recorder.clear();
  // Its data area lies 48 px in from the well's left edge and 20 from its right.
  const float left = plot->left() + 48.0f;
  // 48 on the left plus 20 on the right makes the 68 taken off, and a click at 0.375 of the
  // remaining width should set the cursor to 37.5.
  const float width = plot->width() - 68.0f;
  rig_.h->click({left + 0.375f * width, plot->center().y});
  rig_.h->run_frames(2);
  const auto events = rig_.recorder.events_for("cursor_a");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], RC::begin("cursor_a"));
  EXPECT_EQ(events[2], RC::end("cursor_a"));
  // The middle event is not compared exactly, since the value comes from a pixel position and
  // carries rounding. The parameter is checked with a tolerance instead.
  EXPECT_NEAR(rig_.params().cursor_a.value(), 37.5f, 0.01f);
  forward_gestures();
  EXPECT_NEAR(clap_value("cursor_a"), rig_.params().cursor_a.value(), 1e-4);
}

}  // namespace
}  // namespace brimholt::scope

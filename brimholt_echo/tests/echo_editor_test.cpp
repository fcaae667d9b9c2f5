// The echo's editor: the pure rules (AUTO range, titles, status, grid, fader steps, tempo
// texts) and the editor driven headless through the offline host with a recording setter
// (tiles, faders, the BPM field, the phrase view, the output history strip, the advanced
// drawer and the host keyboard policy).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_echo/src/lib/echo_plugin.h"
#include "brimholt_echo/src/ui/advanced_drawer.h"
#include "brimholt_echo/src/ui/echo_panel.h"
#include "brimholt_echo/src/ui/waveform/phrase_view.h"
#include "brimholt_echo/src/widgets/echo_fader.h"
#include "brimholt_echo/src/widgets/tempo_readout.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::echo {

// Holds a clear of the waveform ring half-way (the ring names this type its friend).
struct WaveformCaptureProbe {
  // Each of these two calls adds one to the ring's counter. Between them the editor's snapshot
  // fails, and after the second it succeeds again, so a test must pair them to get the waveform
  // back.
  static void begin_clear(WaveformCapture& c) { c.sequence_.fetch_add(1); }
  static void end_clear(WaveformCapture& c) { c.sequence_.fetch_add(1); }
};

namespace {

using Event = testing::RecordingGuiContext::Event;
using Mode = plugin::HostKeyboardPolicy::Mode;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Whether `events` is exactly one begin, one set of about `v` and one end.
::testing::AssertionResult is_full_gesture(const std::vector<Event>& events, float v) {
  // The size is tested first, so the three index accesses stay in range.
  if (events.size() != 3 || events[0].kind != Event::Kind::Begin || events[1].kind != Event::Kind::Set ||
      events[2].kind != Event::Kind::End)
    return ::testing::AssertionFailure() << events.size() << " events, not begin / set / end";
  // The tolerance absorbs float rounding where a pointer position or a BPM value is mapped to
  // 0..1.
  if (std::fabs(events[1].value - v) > 1e-5f) return ::testing::AssertionFailure() << "set " << events[1].value;
  return ::testing::AssertionSuccess();
}

// ---- pure rules

TEST(PhraseView, AutoRangeAndTitle) {
  struct Case {
    float peak;
    float scale;
    const char* title_end;
  };
  // Peak 0.5 with 15% headroom is 0.575 and rounds up to 1.0; 0.1 becomes 0.115 and rounds up to
  // 0.2; silence falls to the 0.01 floor.
  for (const Case c : {Case{0.0f, 0.01f, "AUTO \u00b10.010 FS"}, Case{0.5f, 1.0f, "AUTO \u00b11.000 FS"},
                       Case{0.1f, 0.2f, "AUTO \u00b10.200 FS"}}) {
    SCOPED_TRACE(c.peak);
    WaveformSnapshot frames{};
    // A negative peak on the right output alone passes only if the range uses magnitudes and looks
    // at both channels. The right input is 0, so the difference has the same magnitude and does
    // not disturb the expected range.
    frames[100].output_right = -c.peak;
    // The difference of this frame is NaN too, so the range has to skip the derived value as well
    // as the input.
    frames[7].input_left = kNaN;  // ignored
    const float scale = phrase_view_range(frames);
    EXPECT_FLOAT_EQ(scale, c.scale);
    const std::string title = phrase_view_title(48000.0f, scale);
    EXPECT_TRUE(title.ends_with(c.title_end)) << title;
  }
  // The difference counts too: input 0.3 and output -0.2 differ by 0.5.
  WaveformSnapshot frames{};
  // 0.3 - (-0.2) is 0.5 in magnitude, so headroom and rounding lead to 1.0 as in the 0.5 case
  // above.
  frames[0].input_left = 0.3f;
  frames[0].output_left = -0.2f;
  EXPECT_FLOAT_EQ(phrase_view_range(frames), 1.0f);
  // 2048 frames at 48000 Hz last 42.67 ms, shown with one decimal.
  EXPECT_EQ(phrase_view_title(48000.0f, 0.01f), "LIVE AUDIO \u00b7 L / R \u00b7 42.7 ms \u00b7 AUTO \u00b10.010 FS");
}

TEST(PhraseView, StatusFollowsTheClockAndDelayStart) {
  struct Case {
    float phase, start;
    const char* status;
  };
  // Without a valid clock the engine still admits when Delay Start is 0, hence the second case.
  // With a valid clock and a start of 100%, a phase of 0.99 is still closed. The texts with a
  // valid clock have two spaces on both sides of the dots, the others one.
  for (const Case c : {
           Case{-1.0f, 0.5f, "PHRASE CLOCK UNAVAILABLE \u00b7 CLOSED \u00b7 START 50%"},
           Case{-1.0f, 0.0f, "PHRASE CLOCK UNAVAILABLE \u00b7 ADMITTING \u00b7 START 0%"},
           Case{0.62f, 0.5f, "PHRASE 62%  \u00b7  ADMITTING  \u00b7  START 50%"},
           Case{0.3f, 0.5f, "PHRASE 30%  \u00b7  CLOSED  \u00b7  START 50%"},
           Case{0.99f, 1.0f, "PHRASE 99%  \u00b7  CLOSED  \u00b7  START 100%"},
       }) {
    EXPECT_EQ(phrase_status(c.phase, c.start), c.status);
  }
}

TEST(EchoPanel, GridScaleFollowsTheTighterAxis) {
  struct Case {
    float width, height, s;
  };
  // Relatively narrower than 1500 : 740 follows sx, wider follows sy.
  for (const Case c : {Case{750.0f, 740.0f, 0.5f}, Case{1500.0f, 370.0f, 0.5f}, Case{3000.0f, 740.0f, 1.0f}}) {
    const EchoGrid g = echo_grid(gui::Rect::from_ltrb(0.0f, 0.0f, c.width, c.height));
    EXPECT_FLOAT_EQ(g.s, c.s) << c.width << " x " << c.height;
  }
  // This panel is 750 x 740, so x offsets are halved while y offsets keep their size: 960 becomes
  // 480, but 402 stays 402.
  const EchoPanelLayout l = echo_panel_layout(gui::Rect::from_ltrb(10.0f, 20.0f, 760.0f, 760.0f));
  EXPECT_FLOAT_EQ(l.delay.left(), 10.0f + 960.0f * 0.5f);  // grid rects stretch per axis
  EXPECT_FLOAT_EQ(l.voicing.top(), 20.0f + 402.0f);
  EXPECT_FLOAT_EQ(l.footer.bottom(), 760.0f);
}

TEST(EchoFader, PositionAndSteps) {
  // The track is 100 wide and 200 high, so mixed-up axes would show. Vertically, y 250 lies 50 of
  // 200 above the bottom; horizontally, x 125 lies 25 of 100 from the left, and x 90 is outside
  // and clamps to 0. The horizontal cases use y 0, above the track, because the cross axis does
  // not count.
  const gui::Rect r = gui::Rect::from_ltrb(100.0f, 100.0f, 200.0f, 300.0f);
  EXPECT_FLOAT_EQ(fader_position(r, {150.0f, 300.0f}, true), 0.0f);  // bottom is 0
  EXPECT_FLOAT_EQ(fader_position(r, {150.0f, 100.0f}, true), 1.0f);
  EXPECT_FLOAT_EQ(fader_position(r, {150.0f, 250.0f}, true), 0.25f);
  EXPECT_FLOAT_EQ(fader_position(r, {125.0f, 0.0f}, false), 0.25f);
  EXPECT_FLOAT_EQ(fader_position(r, {90.0f, 0.0f}, false), 0.0f);
  EXPECT_FLOAT_EQ(fader_step(0.5f, true, false), 0.52f);
  EXPECT_FLOAT_EQ(fader_step(0.5f, false, true), 0.495f);
  // 0.99 + 0.02 and 0.001 - 0.005 both leave 0..1 and are held at the nearer end.
  EXPECT_FLOAT_EQ(fader_step(0.99f, true, false), 1.0f);
  EXPECT_FLOAT_EQ(fader_step(0.001f, false, true), 0.0f);
}

TEST(TempoReadout, FallbackNeverShowsZero) {
  EXPECT_EQ(host_tempo_fallback(97.5f), "Last valid / initial fallback: 97.5 BPM");
  EXPECT_EQ(host_tempo_fallback(0.0f), "Last valid / initial fallback: 120.0 BPM");
  EXPECT_EQ(host_tempo_fallback(kNaN), "Last valid / initial fallback: 120.0 BPM");
}

// ---- the editor, headless

// The header and the panel alone (no product frame) in an area of a given height below the
// header.
struct PanelRig {
  // The drawing callback captures this and reads the members on each frame, so the rig has to stay
  // at one address while the harness can run.
  explicit PanelRig(float below_header)
      : harness(
            [this, below_header](gui::Ui& ui) {
              // The header and its gap are added on top, which leaves below_header as the height
              // the panel has to work with.
              const float h = core::kHeaderHeight + core::kHeaderGap + below_header;
              ui.allocate_ui_with_layout({1000.0f, h}, gui::Layout::top_down(gui::Align::Min), [this](gui::Ui& area) {
                core::editor_header(area, core::product_info("echo"), "echo", setter, params.bypass);
                layout = echo_editor_panel(area, core::product_info("echo"), setter, state);
              });
            },
            {}, testing::HarnessOptions{1100.0f, 1400.0f}) {}

  // The recorder is built from params and the setter from the recorder, so these three must be
  // declared in this order.
  EchoParams params;
  testing::RecordingGuiContext recorder{params};
  plugin::ParamSetter setter{recorder};
  // The empty deleter lets the state share params without owning it; the member is destroyed with
  // the rig, not by the last shared_ptr.
  EchoEditorState state{std::shared_ptr<EchoParams>(&params, [](EchoParams*) {}),
                        std::make_shared<core::MeterReadout>(), std::make_shared<EchoDisplayState>(),
                        std::make_shared<WaveformCapture>()};
  // Written by the callback, so it holds a real layout only after a frame has run.
  EchoPanelLayout layout;
  // Declared last, so it is built after the members its callback uses and destroyed before them.
  testing::GuiHarness harness;
};

TEST(EchoPanel, PanelHeightFollowsTheAvailableHeight) {
  struct Case {
    float available, height;
  };
  // Heights of 900 and 5000 both stop at 740, and 60 is raised to 100, so the panel's height has
  // an upper and a lower limit.
  for (const Case c : {Case{900.0f, 740.0f}, Case{5000.0f, 740.0f}, Case{60.0f, 100.0f}}) {
    SCOPED_TRACE(c.available);
    PanelRig rig(c.available);
    rig.harness.run_frame();
    EXPECT_FLOAT_EQ(rig.layout.grid.panel.height(), c.height);
    // Measured from the top of the first card to the bottom of the footer, so the cards have to
    // fill the limited height and not just the grid's own rectangle.
    EXPECT_FLOAT_EQ(rig.layout.footer.bottom() - rig.layout.time_mode.top(), c.height);
  }
}

TEST(EchoPanel, AFailedSnapshotSkipsOnlyTheHistoryStrip) {
  PanelRig rig(800.0f);
  rig.harness.run_frame();
  // Seen once before the clear, so that its absence in the next frame can be put down to the
  // failed snapshot.
  EXPECT_TRUE(rig.harness.text_record(kHistoryCaption));
  // From here until end_clear the ring stays half cleared, so the frame in between has no waveform
  // to draw while the cards and the delay text must still appear.
  WaveformCaptureProbe::begin_clear(*rig.state.waveform);
  rig.harness.run_frame();
  EXPECT_FALSE(rig.harness.text_record(kHistoryCaption));
  EXPECT_TRUE(rig.harness.find_drawn_text(kAcquiringLiveAudio)) << "the phrase view says so";
  for (const std::string_view title : {kTimeModeTitle, kDriveTitle, kEqTitle, kModulationTitle, kModeTitle})
    EXPECT_TRUE(rig.harness.text_record(title)) << title;
  EXPECT_TRUE(rig.harness.text_record("Effective delay  375.00 ms"));
  WaveformCaptureProbe::end_clear(*rig.state.waveform);
  rig.harness.run_frame();
  // One ordinary frame after the clear ends is enough for the strip to return; no audio has to run
  // first.
  EXPECT_TRUE(rig.harness.text_record(kHistoryCaption));
}

// Drives the plugin's whole editor headless at 48 kHz. Tests act through drawn text or computed
// positions, run a frame, and then read the recorded parameter events, the drawn shapes or the
// shared display state.
class EchoEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    harness_ = testing::GuiHarness::for_editor(host_.instance());
    ASSERT_NE(harness_, nullptr);
    // The helpers look up drawn text, so frames have to run before a test can click by label.
    // Clearing the recorder afterwards leaves a test with the events of its own actions.
    harness_->run_frames(2);
    harness_->recorder()->clear();
  }
  EchoPlugin& plugin() { return host_.plugin_as<EchoPlugin>(); }
  // The same object the editor reads, so tests can store a phase or a tempo here directly, without
  // running audio.
  EchoDisplayState& display() { return *plugin().display(); }
  std::vector<Event> events(std::string_view id) { return harness_->recorder()->events_for(id); }
  void clear() { harness_->recorder()->clear(); }
  void frame() { harness_->run_frame(); }
  // A missing text is reported but the test goes on with a default point, so later failures may
  // just follow from the first one.
  gui::Vec2 at(std::string_view text) {
    const auto c = harness_->text_center(text);
    EXPECT_TRUE(c) << text;
    return c.value_or(gui::Vec2{});
  }
  // The frame after the click redraws the editor, so texts checked next already show the new
  // state.
  void click_text(std::string_view text) {
    harness_->click(at(text));
    frame();
  }
  bool shows(std::string_view text) { return harness_->find_drawn_text(text).has_value(); }
  // The layout of this frame's panel, for a 1600 x 900 editor.
  EchoPanelLayout layout() {
    // The layout is worked out again from where the title was drawn. The left margin is taken to
    // repeat on the right, so a corner at x 50 would give a width of 1600 - 100 = 1500. The panel
    // is assumed to have its full height.
    const auto title = harness_->text_record(kTimeModeTitle);
    EXPECT_TRUE(title);
    // The TIME MODE card starts at the panel's corner: its title sits 40 px in, 24 px down.
    const gui::Vec2 corner{title->rect.left() - 40.0f, title->rect.center().y - 24.0f};
    const float width = 1600.0f - 2.0f * (corner.x);
    return echo_panel_layout(gui::Rect::from_min_size(corner, {width, kPanelHeightLimit}));
  }
  // The Delay Start fader's track rectangle in this frame.
  gui::Rect delay_start_track() {
    const EchoPanelLayout l = layout();
    const float s = l.grid.s;
    const float top = l.grid.panel.top();
    // Horizontal insets are fixed at 40 points on both sides, while the vertical offsets scale
    // with s: the track is 20 * s high and starts 249 * s below the panel's top.
    return gui::Rect::from_ltrb(l.time_mode.left() + 16.0f + 24.0f, top + 249.0f * s, l.time_mode.right() - 40.0f,
                                top + 269.0f * s);
  }

  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(EchoEditor, RightAfterResetThePhraseViewDrawsFlatTraces) {
  host_.reset();
  frame();
  EXPECT_FALSE(shows(kAcquiringLiveAudio));
  // Silence still counts as captured audio: the range falls to its 0.01 floor and the full 2048
  // frames are titled.
  EXPECT_TRUE(harness_->text_record("LIVE AUDIO \u00b7 L / R \u00b7 42.7 ms \u00b7 AUTO \u00b10.010 FS"));
  EXPECT_TRUE(harness_->text_record("PHRASE CLOCK UNAVAILABLE \u00b7 ADMITTING \u00b7 START 0%"));
}

TEST_F(EchoEditor, PhraseMarkerSitsAtThePhaseInTheStateColour) {
  host_.set_param("delay_start", 0.5f);
  // No audio is rendered after this store in the test, so the frame below draws exactly this
  // phase.
  display().phrase_phase.store(0.62f);
  frame();
  ASSERT_TRUE(harness_->text_record("PHRASE 62%  \u00b7  ADMITTING  \u00b7  START 50%"));
  const gui::Rect view = layout().phrase;
  // The plot leaves 4% of the view free on both sides, so phase 0.62 lies at 0.04 + 0.62 * 0.92 =
  // 0.6104 of the view's width.
  const float plot_left = view.left() + 0.04f * view.width();
  const float plot_width = 0.92f * view.width();
  // A phase of 0.62 is past the start at 0.5, so the marker is searched for in the admitting
  // colour, and exactly one line may have it.
  const auto marker = harness_->find_shapes(gui::PaintRecord::Kind::Line, kPhraseAdmitting.scaled(0.9f));
  ASSERT_EQ(marker.size(), 1u);
  EXPECT_NEAR(marker[0].points[0].x, plot_left + 0.62f * plot_width, 0.01f);
  EXPECT_FLOAT_EQ(marker[0].stroke.width, 1.3f);
}

TEST_F(EchoEditor, TempoTilesSendBothGesturesEvenWhenUnchanged) {
  // Sync is already on, so clicking HOST changes no value and shows that the gestures are sent
  // regardless.
  host_.set_param("sync", 1.0f);
  frame();
  click_text("HOST");
  EXPECT_TRUE(is_full_gesture(events("sync"), 1.0f));
  EXPECT_TRUE(is_full_gesture(events("manual_bpm_mode"), 0.0f));
  const auto log = harness_->recorder()->events();
  // Two gestures of three events, one after the other, so the first entry tells which parameter
  // was written first.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0].id, "sync");  // sync first
  clear();
  click_text("BPM");
  // Sync has to be switched off here, because tempo_mode() tests it first and would otherwise hide
  // the manual tempo.
  EXPECT_TRUE(is_full_gesture(events("sync"), 0.0f));
  EXPECT_TRUE(is_full_gesture(events("manual_bpm_mode"), 1.0f));
  EXPECT_TRUE(shows(kManualTempoCaption));
}

TEST_F(EchoEditor, PhraseRowFollowsTheClock) {
  ASSERT_TRUE(shows(kTriggerText));
  EXPECT_FALSE(shows(kHostPhraseText));
  click_text(kTriggerText);
  // The trigger reaches the plugin through a counter that grows by one with each click, so two
  // clicks in a row stay distinct where a flag could merge them.
  EXPECT_EQ(display().trigger_count.load(), 1u);
  click_text(kTriggerText);
  EXPECT_EQ(display().trigger_count.load(), 2u);
  EXPECT_TRUE(harness_->recorder()->events().empty()) << "the trigger changes no parameter";

  // With the host's clock selected, the row shows its text in place of the trigger button.
  host_.set_param("phrase_clock", 1.0f);
  frame();
  EXPECT_TRUE(harness_->text_record(kHostPhraseText));
  EXPECT_FALSE(shows(kTriggerText));
}

TEST_F(EchoEditor, VoicingTiles) {
  // Delta is a toggle, so its two clicks in this test send 1 and then 0. Ping-Pong and Classic
  // share one parameter and set it to 1 and 0.
  click_text("Delta");
  EXPECT_TRUE(is_full_gesture(events("delta"), 1.0f));
  clear();
  click_text("Ping-Pong");
  EXPECT_TRUE(is_full_gesture(events("ping_pong"), 1.0f));
  EXPECT_TRUE(events("delta").empty());
  clear();
  click_text("Delta");
  EXPECT_TRUE(is_full_gesture(events("delta"), 0.0f));
  EXPECT_FLOAT_EQ(host_.param("ping_pong").plain_value(), 1.0f) << "Delta leaves the voicing alone";
  clear();
  click_text("Classic");
  EXPECT_TRUE(is_full_gesture(events("ping_pong"), 0.0f));
}

TEST_F(EchoEditor, HistoryStripShowsBarsOnlyForSound) {
  // Shapes carry no names, so the test tells the bars and the baseline apart by the strength of
  // the accent colour.
  const core::Color accent = core::product_info("echo").primary;
  host_.reset();
  frame();
  EXPECT_TRUE(harness_->text_record(kHistoryCaption));
  EXPECT_TRUE(harness_->find_shapes(gui::PaintRecord::Kind::Rect, accent.scaled(0.75f)).empty()) << "silence";
  EXPECT_FALSE(harness_->find_shapes(gui::PaintRecord::Kind::Line, accent.scaled(0.25f)).empty()) << "baseline";

  host_.set_param("mix", 0.0f);
  // The default 375 ms delay is 18000 frames, longer than the 4096 rendered here, so the bars have
  // to come from the direct signal. 4096 frames also replace the whole 2048 frame history, which
  // leaves no silent bar.
  host_.render(testing::sine(2, 4096, 440.0, 48000.0, 0.5), 512);
  frame();
  EXPECT_EQ(harness_->find_shapes(gui::PaintRecord::Kind::Rect, accent.scaled(0.75f)).size(), 24u);
  EXPECT_EQ(harness_->find_shapes(gui::PaintRecord::Kind::Rect, accent.scaled(0.38f)).size(), 24u);
}

TEST_F(EchoEditor, FaderClickDoubleClickDragAndKeys) {
  // The rectangle is computed once and reused, as the track does not move while its value changes.
  const gui::Rect track = delay_start_track();
  const float y = track.center().y;
  // A click jumps in one gesture.
  harness_->click({track.left() + 0.25f * track.width(), y});
  frame();
  EXPECT_TRUE(is_full_gesture(events("delay_start"), 0.25f));
  clear();
  // Idle frames keep this click from being counted as the first half of the double click that
  // follows.
  harness_->run_frames(30);
  // The second click of a double click resets to the default (after the first jumped).
  harness_->double_click({track.left() + 0.75f * track.width(), y});
  frame();
  const auto twice = events("delay_start");
  // Two full gestures: the first click jumps to 0.75 and the second resets, so the last three
  // events must set the default of 0.
  ASSERT_EQ(twice.size(), 6u);
  EXPECT_TRUE(is_full_gesture(std::vector<Event>(twice.begin() + 3, twice.end()), 0.0f));
  clear();
  harness_->run_frames(30);
  // A drag: one begin, sets, one end.
  harness_->drag({track.left() + 0.1f * track.width(), y}, {track.left() + 0.6f * track.width(), y}, 5);
  frame();
  const auto drag = events("delay_start");
  ASSERT_GE(drag.size(), 3u);
  EXPECT_EQ(drag.front().kind, Event::Kind::Begin);
  EXPECT_EQ(drag.back().kind, Event::Kind::End);
  EXPECT_EQ(std::count_if(drag.begin(), drag.end(), [](const Event& e) { return e.kind == Event::Kind::Begin; }), 1);
  // The entry before the final End is the last Set, which must hold the release position at 60% of
  // the track.
  EXPECT_NEAR(drag[drag.size() - 2].value, 0.6f, 1e-4f);
  EXPECT_TRUE(harness_->recorder()->gestures_well_formed());

  // Focused by a click: arrows step by 0.02, 0.005 with Shift.
  host_.set_param("delay_start", 0.99f);
  harness_->click({track.left() + 0.99f * track.width(), y});
  frame();
  clear();
  struct Step {
    const char* key;
    bool shift;
    float expected;
  };
  // Every step starts from the result before it: 0.99 + 0.02 is held at 1, another step up stays
  // at 1 yet still sends a gesture, then 1 - 0.02 = 0.98, and with Shift 0.98 - 0.005 = 0.975.
  for (const Step st : {Step{"ArrowRight", false, 1.0f}, Step{"ArrowUp", false, 1.0f}, Step{"ArrowLeft", false, 0.98f},
                        Step{"ArrowDown", true, 0.975f}}) {
    SCOPED_TRACE(st.key);
    clear();
    harness_->key(st.key, gui::Modifiers{.shift = st.shift});
    frame();
    EXPECT_TRUE(is_full_gesture(events("delay_start"), st.expected));
    EXPECT_TRUE(events("mix").empty() && events("feedback").empty());
  }
  // The presses were taken: nothing of them goes back to the host.
  clear();
  harness_->key("ArrowLeft");
  const gui::FrameOutput& out = harness_->run_frame();
  // The check asks for the press alone, since the presses are what the fader takes from the input.
  EXPECT_TRUE(std::none_of(out.unconsumed_keys.begin(), out.unconsumed_keys.end(),
                           [](const gui::InputEvent& e) { return e.key == "ArrowLeft" && e.pressed; }));
}

TEST_F(EchoEditor, VerticalMixFaderMapsTheBottomToZero) {
  const EchoPanelLayout l = layout();
  const float s = l.grid.s;
  const float mid = (l.mix.left() + l.mix.right()) / 2.0f;
  // The track runs from 100 * s below the card's top to 58 * s above its bottom. The click lies a
  // fifth of that length up from the lower end, so the value is 0.2 and not 0.8.
  const float top = l.mix.top() + 100.0f * s;
  const float bottom = l.mix.bottom() - 58.0f * s;
  harness_->click({mid, bottom - 0.2f * (bottom - top)});
  frame();
  EXPECT_TRUE(is_full_gesture(events("mix"), 0.2f));
}

TEST_F(EchoEditor, TempoReadoutStates) {
  EXPECT_TRUE(harness_->text_record("375.0 ms") || shows("375.0 ms"));
  EXPECT_TRUE(shows(kFreeTimeCaption));
  host_.set_param("sync", 1.0f);
  frame();
  EXPECT_TRUE(shows(kHostTempoUnavailable));
  EXPECT_TRUE(shows("Last valid / initial fallback: 120.0 BPM"));
  // A stored tempo of 0 with no valid host tempo must show 120 as well, not 0.
  display().tempo_bpm.store(0.0f);
  frame();
  EXPECT_TRUE(shows("Last valid / initial fallback: 120.0 BPM"));
  // The tempo and its valid flag are both stored before the next frame, because the heading
  // replaces the warning only when the flag is not 0.
  display().tempo_bpm.store(97.0f);
  display().host_tempo_valid.store(1);
  frame();
  EXPECT_TRUE(shows("97.0 BPM"));
  EXPECT_TRUE(shows(kHostSyncCaption));
}

TEST_F(EchoEditor, BpmFieldTypedAndDragged) {
  host_.set_param("manual_bpm_mode", 1.0f);
  frame();
  const auto field = harness_->find_drawn_text("120.0 BPM");
  ASSERT_TRUE(field);
  // The position is kept for the later double click, since the drag changes the text the field was
  // found by.
  const gui::Vec2 c = field->rect.center();
  // Dragging: one gesture from the first move to the release, within 10..960.
  harness_->drag(c, {c.x + 3000.0f, c.y}, 6);
  frame();
  auto bpm = events("manual_bpm");
  // At least a begin, one set and an end; the number of sets depends on how many moves change the
  // value.
  ASSERT_GE(bpm.size(), 3u);
  EXPECT_EQ(bpm.front().kind, Event::Kind::Begin);
  EXPECT_EQ(bpm.back().kind, Event::Kind::End);
  EXPECT_EQ(std::count_if(bpm.begin(), bpm.end(), [](const Event& e) { return e.kind == Event::Kind::Begin; }), 1);
  EXPECT_LE(host_.param("manual_bpm").plain_value(), 960.0f);
  EXPECT_TRUE(harness_->recorder()->gestures_well_formed());
  clear();
  // Separates the drag's release from the double click, so the two clicks below are counted on
  // their own.
  harness_->run_frames(30);
  // Typing: a double click opens the entry; Enter commits one full gesture.
  harness_->double_click(c);
  frame();
  harness_->type_text("200");
  frame();
  harness_->key("Enter");
  frame();
  frame();
  // The parameter spans 10..960, so 200 BPM is 190 / 950 = 0.2 normalised.
  EXPECT_TRUE(is_full_gesture(events("manual_bpm"), (200.0f - 10.0f) / 950.0f));
  EXPECT_FLOAT_EQ(host_.param("manual_bpm").plain_value(), 200.0f);
}

TEST_F(EchoEditor, AdvancedTileOpensAndClosesTheDrawer) {
  EXPECT_FALSE(shows(kDrawerTitle));
  click_text(kAdvancedText);
  EXPECT_TRUE(shows(kDrawerTitle));
  // With the manual clock the drawer offers a duration; the host clock chosen below replaces it
  // with a length and an origin.
  EXPECT_TRUE(harness_->text_record("Phrase duration"));
  EXPECT_FALSE(harness_->text_record("Phrase length"));
  EXPECT_TRUE(shows(kHelpTitle));
  // Manual duration: the drawer's trigger counts too (the panel has one as well).
  const auto drawer_trigger = harness_->find_drawn_text(kTriggerText);
  ASSERT_TRUE(drawer_trigger);

  // Host beat grid, also again while selected: a gesture each time.
  clear();
  click_text(kHostClockText);
  EXPECT_TRUE(is_full_gesture(events("phrase_clock"), 1.0f));
  EXPECT_TRUE(harness_->text_record("Phrase length"));
  EXPECT_TRUE(harness_->text_record("Phrase origin"));
  EXPECT_FALSE(harness_->text_record("Phrase duration"));
  // The panel and the drawer both had a trigger before, so finding none means that both have
  // followed the clock.
  EXPECT_FALSE(shows(kTriggerText));
  clear();
  harness_->run_frames(30);  // not a double click
  click_text(kHostClockText);
  // The tile sends its value even if it is already selected, and the value stays 1 instead of
  // toggling back.
  EXPECT_TRUE(is_full_gesture(events("phrase_clock"), 1.0f));

  click_text(kAdvancedText);
  EXPECT_FALSE(shows(kDrawerTitle));
}

TEST_F(EchoEditor, KeyboardPolicy) {
  const std::vector<std::string> seven{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", "Enter", "Escape"};
  // Without a text entry open, the editor claims just these seven keys. changes() counts the
  // policies sent, so it must stay at 1 while nothing changes.
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, seven}));
  EXPECT_EQ(harness_->policy().changes(), 1u);
  harness_->run_frames(5);
  EXPECT_EQ(harness_->policy().changes(), 1u) << "a state held is sent once";
  // Shift must not release the arrow keys, because the fader uses them together with Shift for its
  // fine step.
  harness_->queue(gui::InputEvent::key_event("Shift", true, gui::Modifiers{.shift = true}));
  frame();
  EXPECT_EQ(harness_->policy().changes(), 1u) << "Shift alone changes nothing";
  harness_->queue(gui::InputEvent::key_event("Shift", false, {}));
  // Ctrl or Alt hands every key to the host while held, and the release must bring the list of
  // seven back. One modifier is held per pass, so held.ctrl is enough to choose the key name.
  for (const gui::Modifiers held : {gui::Modifiers{.ctrl = true}, gui::Modifiers{.alt = true}}) {
    harness_->queue(gui::InputEvent::key_event(held.ctrl ? "Control" : "Alt", true, held));
    frame();
    EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
    harness_->queue(gui::InputEvent::key_event(held.ctrl ? "Control" : "Alt", false, {}));
    frame();
    EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, seven}));
  }
  // A knob's typed entry keeps every key, whatever is held.
  click_text("35%");
  frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeAll, {}}));
  // Ctrl alone would switch to PassAll, as shown above, so this checks that an open entry takes
  // precedence over a held modifier.
  harness_->queue(gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true}));
  frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeAll, {}}));
}

// Through the editor: BPM mode and 1/8 chosen with the tile and the knob, then a click at 48 kHz
// echoes 250 ms later at 120 BPM and the panel shows the effective delay.
TEST_F(EchoEditor, TilesAndKnobSetTheDelayTheAudioHears) {
  // Full mix and no feedback leave a single delayed copy of the click in the output, so the
  // loudest sample marks the delay.
  host_.set_param("mix", 1.0f);
  host_.set_param("feedback", 0.0f);
  click_text("BPM");
  // The division knob replaced the Delay knob; double-click its dial for its default (1/4),
  // then step it once with the arrow key to 1/8.
  const auto name = harness_->text_record("Delay division");
  ASSERT_TRUE(name);
  // The dial itself has no text to search for, so it is reached from its label, 60 points above
  // the label's top edge.
  const gui::Vec2 dial{name->rect.center().x, name->rect.top() - 60.0f};
  // The click gives the knob keyboard focus; without it the arrow key below would not reach the
  // division.
  harness_->click(dial);
  frame();
  harness_->key("ArrowUp");
  frame();
  ASSERT_FLOAT_EQ(host_.param("division").plain_value(), 3.0f);
  EXPECT_TRUE(harness_->recorder()->gestures_well_formed());

  // 24000 frames are half a second, so the echo expected after 250 ms falls well inside the
  // rendered block.
  testing::Channels in = testing::silence(2, 24000);
  in[0][0] = in[1][0] = 1.0f;
  const testing::RenderResult out = host_.render(in, 512);
  // The search starts at sample 1, which leaves out the sample where the click itself enters.
  std::size_t loudest = 1;
  for (std::size_t i = 1; i < out.output[0].size(); ++i)
    if (std::fabs(out.output[0][i]) > std::fabs(out.output[0][loudest])) loudest = i;
  // A beat at 120 BPM lasts 500 ms, so 1/8 is 250 ms, and 0.25 * 48000 = 12000 frames.
  EXPECT_EQ(loudest, 12000u);
  frame();
  EXPECT_TRUE(harness_->text_record("Effective delay  250.00 ms"));
}

}  // namespace
}  // namespace brimholt::echo

// The distortion's editor driven headless: the EQ curve editor and the drag field over a bare
// parameter set with a recording setter; the panel's layout, tabs, band cells, true-peak
// bars, clip curve, Advanced window and host keyboard policy through the editor of an
// offline instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_distortion/src/lib/distortion_plugin.h"
#include "brimholt_distortion/src/ui/equalizer/eq_curve_editor.h"
#include "brimholt_distortion/src/ui/harmonics/harmonics_panel.h"
#include "brimholt_distortion/src/ui/mod/crossover_limits.h"
#include "brimholt_distortion/src/ui/mod/distortion_panel.h"
#include "brimholt_distortion/src/ui/mod/editor_frame_hook.h"
#include "brimholt_distortion/src/ui/mod/side_panels.h"
#include "brimholt_distortion/src/widgets/param_drag_field.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/layout_check.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::distortion {
namespace {

using Event = testing::RecordingGuiContext::Event;
using Kind = Event::Kind;
using Mode = plugin::HostKeyboardPolicy::Mode;

// Whether `events` is exactly one begin, one set of about `v` and one end.
::testing::AssertionResult is_full_gesture(const std::vector<Event>& events, float v) {
  // The size test comes first, so the indexing after it stays in bounds. A drag that sends two or
  // more sets fails here, which is why the drag tests use count_kind instead.
  if (events.size() != 3 || events[0].kind != Kind::Begin || events[1].kind != Kind::Set || events[2].kind != Kind::End)
    return ::testing::AssertionFailure() << events.size() << " events, not begin / set / end";
  // Values are compared in the normalized form the recorder keeps, so a gain of 0 dB is expected
  // as 0.5, not 0.
  if (std::fabs(events[1].value - v) > 1e-5f) return ::testing::AssertionFailure() << "set " << events[1].value;
  return ::testing::AssertionSuccess();
}

// Serves gestures whose number of sets depends on how many frames the drag takes: begins and ends
// are still exactly one each.
std::size_t count_kind(const std::vector<Event>& events, Kind kind) {
  return static_cast<std::size_t>(
      std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.kind == kind; }));
}

// The centre of an item drawn this frame: the painters' texts first, then the toolkit's.
std::optional<gui::Vec2> item_at(const testing::GuiHarness& h, std::string_view text) {
  if (const auto at = h.text_center(text)) return at;
  // The match is on the whole string and the first hit wins, so a text drawn in several places
  // needs another way to be located. Callers test the result before using it.
  for (const auto& t : h.drawn_texts())
    if (t.text == text) return t.rect.center();
  return std::nullopt;
}

// ---- the EQ curve editor over a bare parameter set

struct EqRig {
  // The rate is fixed for the life of the rig; a test of another rate builds another rig.
  explicit EqRig(float rate = 48000.0f)
      : sample_rate(rate),
        harness(
            [this](gui::Ui& ui) {
              // The editor returns the plot's rectangle anew each frame, and axes() and node()
              // work from the last one drawn. After a parameter is set directly, tests run frames
              // before aiming the mouse.
              ui.allocate_ui_with_layout({700.0f, 400.0f}, gui::Layout::top_down(gui::Align::Min), [this](gui::Ui& a) {
                plot = eq_curve_editor(a, state, storage, setter, params, sample_rate, 300.0f).rect;
              });
            },
            [](gui::Context& ctx) { core::install_theme(ctx, "distortion"); },
            testing::HarnessOptions{800.0f, 500.0f}) {
    // The plot rectangle is still a default one until a frame has been drawn; these frames make
    // node() and axes() usable as soon as the rig is constructed.
    harness.run_frames(2);
  }
  EqPlotAxes axes() const { return eq_plot_axes(plot, eq_f_max(sample_rate)); }
  // The screen position of node k, zero-based, from the current parameter values. The frequency is
  // limited to the axis, so a node at 20 kHz in a 32 kHz rig would be found at the 15680 Hz right
  // edge.
  gui::Vec2 node(std::size_t k) const {
    const EqNodeParams& n = params.eq_nodes[k];
    const EqPlotAxes a = axes();
    return {a.x_of(std::clamp(n.freq.value(), 10.0f, a.f_max)), a.y_of(n.gain.value())};
  }

  // Declaration order matters from here down: the setter needs the recorder, the recorder needs
  // the parameters, and the harness, whose callback uses all of them through `this`, is built last
  // and destroyed first.
  float sample_rate;
  DistortionParams params;
  testing::RecordingGuiContext recorder{params};
  plugin::ParamSetter setter{recorder};
  EqEditorState state;
  EqCurveStorage storage;
  gui::Rect plot;
  testing::GuiHarness harness;
};

// The axis ends at 0.49 of the sample rate: 0.49 x 44100 = 21609 Hz and 0.49 x 32000 = 15680 Hz.
TEST(EqCurveEditor, FrequencyAxisTopAndItsGridLines) {
  struct Case {
    float rate, f_max;
    bool twenty_k;
  };
  for (const Case c : {Case{44100.0f, 21609.0f, true}, Case{32000.0f, 15680.0f, false}}) {
    SCOPED_TRACE(c.rate);
    EXPECT_FLOAT_EQ(eq_f_max(c.rate), c.f_max);
    EqRig rig(c.rate);
    for (const char* label : {"20", "100", "1k", "10k"}) EXPECT_TRUE(rig.harness.text_record(label)) << label;
    // The 20k line is drawn when 20000 Hz fits on the axis: it does below 21609 Hz and does not
    // below 15680 Hz.
    EXPECT_EQ(rig.harness.text_record("20k").has_value(), c.twenty_k);
    for (const char* label : {"-12", "+0", "+12"}) EXPECT_TRUE(rig.harness.text_record(label)) << label;
  }
  // Both ends of the limit: 0.49 x 8 = 3.92 Hz is raised to 20 Hz, and 0.49 x 192000 = 94080 Hz is
  // lowered to 22000 Hz.
  EXPECT_FLOAT_EQ(eq_f_max(8.0f), 20.0f);
  EXPECT_FLOAT_EQ(eq_f_max(192000.0f), 22000.0f);
}

// The level of one cookbook section at `hz` from its transfer function on the unit circle.
double section_db(const core::BiquadDesign& c, double hz, double rate) {
  // This is z to the power -1 at the angle 2 pi hz / rate. The denominator starts from 1 because
  // the section's coefficients are already divided by a0.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
  // The coefficients are widened before the sum, since at low frequencies the terms nearly cancel
  // and float rounding would show in the level.
  const std::complex<double> num =
      static_cast<double>(c.b0) + static_cast<double>(c.b1) * z1 + static_cast<double>(c.b2) * z1 * z1;
  const std::complex<double> den = 1.0 + static_cast<double>(c.a1) * z1 + static_cast<double>(c.a2) * z1 * z1;
  return 20.0 * std::log10(std::abs(num) / std::abs(den));
}

TEST(EqCurveEditor, ResponsePointsAreTheSumOfTheAudibleNodes) {
  // The axes are built by hand on a 660 x 340 plot, so the response is checked without drawing a
  // frame.
  const EqPlotAxes axes = eq_plot_axes(gui::Rect::from_ltrb(0.0f, 0.0f, 660.0f, 340.0f), eq_f_max(48000.0f));
  std::array<EqNodeSettings, kEqNodeCount> nodes = {{
      {120.0f, 6.0f, 0.707f, true},
      {800.0f, -4.0f, 2.0f, true},
      {3500.0f, 0.0f, 0.707f, true},    // 0 dB: adds nothing
      {12000.0f, 9.0f, 0.707f, false},  // disabled
  }};
  const auto points = eq_response_points(axes, 48000.0f, true, nodes);
  for (std::size_t i = 0; i < kEqCurvePoints; i += 9) {
    // Each point's x is turned back into a frequency, so the check holds for whatever spacing the
    // curve uses between its ends.
    const double hz = axes.frequency_at(points[i].x);
    double expected = 0.0;
    // Just the first two nodes enter the expected sum: the third has no gain and the fourth is
    // disabled. Levels in dB add because the sections run in series.
    for (std::size_t k = 0; k < 2; ++k)
      expected += section_db(core::biquad_design(kEqNodeShapes[k], nodes[k].freq, nodes[k].gain, nodes[k].q, 48000.0f),
                             hz, 48000.0);
    EXPECT_NEAR(points[i].y, axes.y_of(static_cast<float>(expected)), 0.02f) << hz << " Hz";
  }
  // The curve must reach both edges of the plot exactly, with no gap at the first or last point.
  EXPECT_FLOAT_EQ(points.front().x, axes.area.left());
  EXPECT_FLOAT_EQ(points.back().x, axes.area.right());

  // The EQ switched off draws the flat line whatever the nodes say.
  for (const gui::Vec2 p : eq_response_points(axes, 48000.0f, false, nodes)) EXPECT_FLOAT_EQ(p.y, axes.y_of(0.0f));

  // Two +12 dB boosts on top of each other run along the top edge; two cuts along the bottom.
  nodes = {{{1000.0f, 12.0f, 0.707f, true},
            {100.0f, 12.0f, 0.707f, true},
            {3500.0f, 0.0f, 0.707f, true},
            {12000.0f, 0.0f, 0.707f, true}}};
  // Point 0 is the lowest frequency. The comparison is with the edge itself, so the level has to
  // be clamped to the plot, not merely come close to it.
  EXPECT_FLOAT_EQ(eq_response_points(axes, 48000.0f, true, nodes)[0].y, axes.area.top());
  nodes[0].gain = nodes[1].gain = -12.0f;
  EXPECT_FLOAT_EQ(eq_response_points(axes, 48000.0f, true, nodes)[0].y, axes.area.bottom());
}

// Selection goes by distance to the nodes, not by hitting one: the first click lands 12 px right
// of and 30 px above node index 2 and still picks it.
TEST(EqCurveEditor, AClickAnywhereSelectsTheNearestNode) {
  EqRig rig;
  rig.recorder.clear();
  rig.harness.click(rig.node(2) + gui::Vec2{12.0f, -30.0f});
  // These idle frames keep the next click from counting as the second half of a double click,
  // which would set a gain to zero and send a gesture.
  rig.harness.run_frames(20);
  EXPECT_EQ(rig.state.selected, 2u);
  rig.harness.click({rig.plot.right() - 2.0f, rig.plot.bottom() - 2.0f});  // far from every node
  rig.harness.run_frames(20);
  EXPECT_EQ(rig.state.selected, 3u);
  EXPECT_TRUE(rig.recorder.events().empty()) << "picking edits nothing";

  // Nodes 2 and 3 on one spot: the lower number wins.
  EXPECT_EQ(nearest_eq_node(std::array<gui::Vec2, 4>{{{0, 0}, {5, 5}, {5, 5}, {9, 9}}}, {5, 5}), 1u);
}

// The drag has to switch on two things, the whole EQ and the node's own enable, each by a gesture
// of its own beside the frequency and gain gestures.
TEST(EqCurveEditor, DraggingANodeOfADisabledEqTurnsItOnAndPinsAtTheEdges) {
  EqRig rig;
  ASSERT_FALSE(rig.params.eq.value());
  // The node is switched off through the same recording setter, so the recorder is cleared below
  // to keep this set-up gesture out of the counts.
  rig.setter.set_parameter(rig.params.eq_nodes[1].enable, 0.0f);
  rig.harness.run_frames(2);
  rig.recorder.clear();

  // The pointer ends 50 px beyond the plot's top left corner, so the values must stop at the
  // lowest frequency and the highest gain, 10 Hz and +12 dB.
  rig.harness.drag(rig.node(1), rig.plot.left_top() - gui::Vec2{50.0f, 50.0f}, 6);
  rig.harness.run_frame();
  EXPECT_TRUE(rig.params.eq.value());
  EXPECT_TRUE(rig.params.eq_nodes[1].enable.value());
  // The switch is sent once for the whole drag, not again with each of its steps.
  EXPECT_TRUE(is_full_gesture(rig.recorder.events_for("eq"), 1.0f));
  EXPECT_TRUE(is_full_gesture(rig.recorder.events_for("eq2_enable"), 1.0f));
  // Parameter ids count nodes from 1, so "eq2" belongs to eq_nodes[1].
  for (const char* id : {"eq2_freq", "eq2_gain"}) {
    const std::vector<Event> e = rig.recorder.events_for(id);
    ASSERT_GE(e.size(), 3u) << id;
    EXPECT_EQ(e.front().kind, Kind::Begin) << id;
    EXPECT_EQ(e.back().kind, Kind::End) << id;
    EXPECT_EQ(count_kind(e, Kind::Begin), 1u) << id;
    EXPECT_EQ(count_kind(e, Kind::End), 1u) << id;
  }
  EXPECT_NEAR(rig.params.eq_nodes[1].freq.value(), 10.0f, 1e-3f);
  EXPECT_FLOAT_EQ(rig.params.eq_nodes[1].gain.value(), 12.0f);
  EXPECT_TRUE(rig.recorder.gestures_well_formed());
  // The drag record must be empty after release; a stale one would leave the editor believing the
  // node is still held.
  EXPECT_FALSE(rig.state.drag);

  rig.recorder.clear();
  // node(1) is worked out afresh from the values the first drag left, so this drag starts in the
  // top left corner and crosses the entire plot.
  rig.harness.drag(rig.node(1), rig.plot.right_bottom() + gui::Vec2{80.0f, 80.0f}, 6);
  rig.harness.run_frame();
  // At 48 kHz, 0.49 of the rate is 23520 Hz, so the 22000 Hz ceiling is what the node meets at the
  // right edge.
  EXPECT_NEAR(rig.params.eq_nodes[1].freq.value(), eq_f_max(48000.0f), 0.5f);
  EXPECT_FLOAT_EQ(rig.params.eq_nodes[1].gain.value(), -12.0f);
  EXPECT_TRUE(rig.recorder.events_for("eq").empty()) << "already on";
}

TEST(EqCurveEditor, DoubleClickZeroesTheSelectedGain) {
  EqRig rig;
  rig.setter.set_parameter(rig.params.eq_nodes[2].gain, 5.0f);
  rig.harness.run_frames(2);
  rig.recorder.clear();
  // The 3 px offset shows that the double click acts on the nearest node, as a single click does,
  // and need not hit it exactly.
  rig.harness.double_click(rig.node(2) + gui::Vec2{3.0f, 3.0f});
  rig.harness.run_frame();
  EXPECT_EQ(rig.state.selected, 2u);
  EXPECT_FLOAT_EQ(rig.params.eq_nodes[2].gain.value(), 0.0f);
  EXPECT_TRUE(is_full_gesture(rig.recorder.events_for("eq3_gain"), 0.5f));
  // Three events in all: the presses that make up the double click must not send frequency, enable
  // or extra gain gestures.
  EXPECT_EQ(rig.recorder.events().size(), 3u);
}

TEST(EqCurveEditor, FlatSendsFourGainGesturesAndNothingElse) {
  EqRig rig;
  // The gains become -4, -1, 2 and 5 dB: none is zero, so each node has something to reset.
  for (std::size_t k = 0; k < kEqNodeCount; ++k)
    rig.setter.set_parameter(rig.params.eq_nodes[k].gain, 3.0f * static_cast<float>(k) - 4.0f);
  rig.harness.run_frames(2);
  rig.recorder.clear();
  const auto flat = item_at(rig.harness, kFlatText);
  ASSERT_TRUE(flat);
  rig.harness.click(*flat);
  rig.harness.run_frame();
  // Four gestures of three events each. The total also proves that the button leaves the EQ
  // switch, the node enables, the frequencies and the Q values alone.
  EXPECT_EQ(rig.recorder.events().size(), 12u);
  for (const char* id : {"eq1_gain", "eq2_gain", "eq3_gain", "eq4_gain"})
    EXPECT_TRUE(is_full_gesture(rig.recorder.events_for(id), 0.5f)) << id;
  // The EQ is passed as switched on, since a switched-off EQ draws a flat line for any gains and
  // would prove nothing here.
  const auto points = eq_response_points(rig.axes(), 48000.0f, true, eq_node_settings(rig.params));
  for (const gui::Vec2 p : points) EXPECT_FLOAT_EQ(p.y, rig.axes().y_of(0.0f));
}

// ---- the drag field

struct FieldRig {
  // The field gets a narrower range than the parameter has: 2000 to 3920 Hz, the limits the panel
  // uses at a sample rate of 8 kHz.
  FieldRig()
      : harness(
            [this](gui::Ui& ui) {
              field = param_drag_field(ui, setter, params.crossover_high, 2000.0f, 3920.0f, 10.0f, " Hz").rect;
            },
            [](gui::Context& ctx) { core::install_theme(ctx, "distortion"); },
            testing::HarnessOptions{400.0f, 200.0f}) {
    harness.run_frames(2);
  }
  // As in EqRig, the harness comes last because its callback refers to the members above it.
  DistortionParams params;
  testing::RecordingGuiContext recorder{params};
  plugin::ParamSetter setter{recorder};
  gui::Rect field;
  testing::GuiHarness harness;
};

TEST(ParamDragField, TypedValuesAreAGestureOfTheirOwnAndKeepTheLimits) {
  FieldRig rig;
  EXPECT_TRUE(rig.harness.text_record("3920 Hz")) << "4000 Hz shown limited to the field's range";
  // A click without movement opens the typed entry; the frames after it let the entry appear
  // before keys are sent.
  rig.harness.click(rig.field.center());
  rig.harness.run_frames(2);
  // End puts the caret behind the text so that the Backspaces remove what is already there, before
  // the new number is typed.
  rig.harness.key("End");
  for (int i = 0; i < 6; ++i) rig.harness.key("Backspace");
  rig.harness.run_frame();
  rig.harness.type_text("30000 Hz");
  rig.harness.run_frame();
  rig.harness.key("Enter");
  rig.harness.run_frames(2);
  // Typing 30000 Hz sends the limited value, 3920 Hz, in a single set. Neither the typed number
  // nor the intermediate keystrokes may reach the recorder.
  EXPECT_TRUE(is_full_gesture(rig.recorder.events_for("crossover_high"),
                              rig.params.crossover_high.preview_normalized(3920.0f)));
  EXPECT_FLOAT_EQ(rig.params.crossover_high.value(), 3920.0f);

  // Spaces around the text are ignored, and the unit is recognised even without the space that the
  // suffix itself begins with.
  EXPECT_EQ(parse_drag_field_text(" 250 Hz ", " Hz"), 250.0f);
  EXPECT_EQ(parse_drag_field_text("-3.5dB", " dB"), -3.5f);
  EXPECT_FALSE(parse_drag_field_text("Hz", " Hz"));
  // Many number parsers accept "nan" as a value. It has to be refused here, because comparing NaN
  // with the field's limits cannot bring it into range.
  EXPECT_FALSE(parse_drag_field_text("nan", ""));
}

TEST(ParamDragField, ADragIsOneGesture) {
  FieldRig rig;
  // The drag goes 60 px to the left, which lowers the value. It starts from the parameter's 4000
  // Hz, shown as 3920 Hz, and must end within the field's range.
  rig.harness.drag(rig.field.center(), rig.field.center() + gui::Vec2{-60.0f, 0.0f}, 6);
  rig.harness.run_frame();
  const std::vector<Event> e = rig.recorder.events_for("crossover_high");
  ASSERT_GE(e.size(), 3u);
  EXPECT_EQ(count_kind(e, Kind::Begin), 1u);
  EXPECT_EQ(count_kind(e, Kind::End), 1u);
  EXPECT_EQ(e.back().kind, Kind::End);
  EXPECT_TRUE(rig.recorder.gestures_well_formed());
  EXPECT_LT(rig.params.crossover_high.value(), 3920.0f);
  EXPECT_GE(rig.params.crossover_high.value(), 2000.0f);
}

// ---- pure rules of the panel

TEST(DistortionPanel, BandRangeLabels) {
  struct Case {
    float rate, low, high;
    const char* labels[3];
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {
           Case{44100.0f, 120.0f, 2500.0f, {"0\u2013120 Hz", "120 Hz\u20132.5 kHz", "2.5 kHz\u2013Nyquist"}},
           Case{44100.0f, 120.53f, 2500.0f, {"0\u2013121 Hz", "121 Hz\u20132.5 kHz", "2.5 kHz\u2013Nyquist"}},
           // top = 20000 at 44.1 kHz: the low corner stops at 20000 / 1.05.
           Case{44100.0f, 1.0e6f, 1.0e6f, {"0\u201319048 Hz", "19048 Hz\u201320.0 kHz", "20.0 kHz\u2013Nyquist"}},
           // A NaN crossover reads as its lower bound; at 2 kHz the bounds meet the top.
           Case{48000.0f, nan, nan, {"0\u201320 Hz", "20 Hz\u20130.0 kHz", "0.0 kHz\u2013Nyquist"}},
           Case{2000.0f, 1800.0f, 20000.0f, {"0\u2013933 Hz", "933 Hz\u20131.0 kHz", "1.0 kHz\u2013Nyquist"}},
       }) {
    // Labels describe the corners in effect, not the raw parameters. At 2 kHz the top is 0.49 x
    // 2000 = 980 Hz: the low corner becomes 980 / 1.05 = 933 Hz, and the high one, 980 Hz, is
    // printed with one decimal as 1.0 kHz.
    const std::array<std::string, 3> got = band_range_labels(effective_crossovers(c.rate, c.low, c.high));
    for (int j = 0; j < 3; ++j) EXPECT_EQ(got[j], c.labels[j]) << c.rate << " " << c.low << " " << c.high;
  }
  const EffectiveCrossovers at44 = effective_crossovers(44100.0f, 250.0f, 4000.0f);
  // 0.49 x 44100 would give 21609 Hz, so at this rate the fixed ceiling of 20000 Hz applies.
  EXPECT_FLOAT_EQ(at44.top, 20000.0f);
}

TEST(DistortionPanel, CrossoverFieldLimitsFollowTheRate) {
  struct Case {
    float rate, high_min, high_max;
  };
  for (const Case c :
       {Case{44100.0f, 2000.0f, 20000.0f}, Case{8000.0f, 2000.0f, 3920.0f}, Case{2000.0f, 980.0f, 980.0f},
        Case{std::numeric_limits<float>::quiet_NaN(), 2000.0f, 20000.0f}}) {
    // At 8 kHz the maximum is 0.49 x 8000 = 3920 Hz. At 2 kHz it is 980 Hz, under the usual
    // minimum of 2000 Hz, so the minimum comes down with it. A NaN rate gives the same limits as a
    // high one.
    const CrossoverFieldLimits l = crossover_field_limits(c.rate, effective_crossovers(c.rate, 250.0f, 4000.0f));
    EXPECT_FLOAT_EQ(l.high_min, c.high_min) << c.rate;
    EXPECT_FLOAT_EQ(l.high_max, c.high_max) << c.rate;
    // A range whose minimum exceeds its maximum would make clamping to it undefined, so the order
    // must hold at the odd rates too.
    EXPECT_LE(l.low_min, l.low_max) << c.rate;
  }
  // The low corner must stay a factor of 1.05 below the high one: with the high corner at 1500 Hz
  // the low field ends near 1428.6 Hz.
  const CrossoverFieldLimits l = crossover_field_limits(44100.0f, effective_crossovers(44100.0f, 250.0f, 1500.0f));
  EXPECT_FLOAT_EQ(l.low_max, effective_crossovers(44100.0f, 250.0f, 1500.0f).high / 1.05f);
}

TEST(DistortionPanel, CharacterTooltipsComeFromTheTable) {
  // The first argument is the character and the second the model, so this is character 1 under
  // model 1, and the next line character 3 under model 2.
  EXPECT_NE(character_tooltip_text(1, 1).find("\u00b11.00 FS"), std::string::npos) << character_tooltip_text(1, 1);
  EXPECT_TRUE(character_tooltip_text(3, 2).starts_with("360 Hz")) << character_tooltip_text(3, 2);
  // The character 9 is brought down to 3, the last of four, and the model -4 up to 0.
  EXPECT_EQ(character_tooltip_text(9, -4), character_tooltip_text(3, 0)) << "both clamped";
  EXPECT_NE(harmonics_none_hover_text(48000.0f).find("approximately 50 Hz\u20132 kHz"), std::string::npos);
}

TEST(DistortionPanel, SectionGridAndModelTabs) {
  // The area starts at (10, 20) instead of the origin, so a section that forgot to add the area's
  // offset would fail the checks below.
  const auto s = distortion_sections(gui::Rect::from_ltrb(10.0f, 20.0f, 760.0f, 760.0f));
  EXPECT_FLOAT_EQ(s[0].right(), 10.0f + 95.0f);
  EXPECT_FLOAT_EQ(s[5].left(), 10.0f + 377.0f);
  EXPECT_FLOAT_EQ(s[8].bottom(), 760.0f);
  // Three tabs share 300 px: one starts every 100 px and is 97 px wide, which leaves a 3 px gap.
  const auto t = model_tab_rects(gui::Rect::from_ltrb(0.0f, 0.0f, 300.0f, 40.0f));
  EXPECT_FLOAT_EQ(t[1].left(), 100.0f);
  EXPECT_FLOAT_EQ(t[1].right(), 197.0f);
  // An empty header area must give tabs without any area, so that nothing can be clicked there.
  for (const gui::Rect& r : model_tab_rects(gui::Rect::nothing())) EXPECT_FALSE(r.is_positive());
  // The first argument is the multiband switch, the second the band's own enable. With multiband
  // off the second has no say in the text.
  EXPECT_EQ(band_route_text(false, true), kFullBandRoute);
  EXPECT_EQ(band_route_text(true, true), kBandProcessing);
  EXPECT_EQ(band_route_text(true, false), kPassThrough);
}

// ---- the panel in an area of a given height

TEST(DistortionPanel, PanelHeightIsAtMost740AndAtLeast100) {
  struct Case {
    float below_header, height;
  };
  for (const Case c : {Case{900.0f, 740.0f}, Case{5000.0f, 740.0f}, Case{60.0f, 100.0f}}) {
    SCOPED_TRACE(c.below_header);
    // A fresh plug-in and editor state for each case, so no case inherits anything from the one
    // before.
    DistortionPlugin plugin;
    testing::RecordingGuiContext recorder{*plugin.distortion_params()};
    plugin::ParamSetter setter{recorder};
    DistortionEditorState state{plugin.shared(), {}};
    gui::Rect panel;
    testing::GuiHarness harness(
        [&](gui::Ui& ui) {
          // The header and its gap are added on top, which leaves exactly `below_header` for the
          // panel: 900 is cut to 740, and 60 is raised to 100 even though the panel then overruns
          // its area.
          const float h = core::kHeaderHeight + core::kHeaderGap + c.below_header;
          ui.allocate_ui_with_layout({1500.0f, h}, gui::Layout::top_down(gui::Align::Min), [&](gui::Ui& area) {
            panel = distortion_panel(area, core::product_info("distortion"), setter, state);
          });
        },
        [](gui::Context& ctx) { core::install_theme(ctx, "distortion"); }, testing::HarnessOptions{1600.0f, 5400.0f});
    harness.run_frame();
    EXPECT_FLOAT_EQ(panel.height(), c.height);
  }
}

// ---- the editor of an offline instance

class DistortionEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    // The instance is activated before its editor is made, so the editor's first frame already
    // sees a running plug-in at 48 kHz.
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    harness_ = testing::GuiHarness::for_editor(host_.instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(2);
  }
  DistortionPlugin& plugin() { return host_.plugin_as<DistortionPlugin>(); }
  std::vector<Event> events(std::string_view id) { return harness_->recorder()->events_for(id); }
  void clear() { harness_->recorder()->clear(); }
  void frame() { harness_->run_frame(); }
  void click(std::string_view text) {
    const auto at = item_at(*harness_, text);
    // A failed ASSERT in a helper returns from the helper alone; the test that called it carries
    // on and is reported as failed.
    ASSERT_TRUE(at) << text;
    harness_->click(*at);
    frame();
    harness_->run_frames(20);  // the next click is not a double click
  }
  void play(float seconds, float hz = 200.0f) {
    // 0.2 s makes 9600 frames. Each call starts the sine at phase zero, so two calls in a row need
    // not join smoothly.
    const auto n = static_cast<std::size_t>(seconds * 48000.0f);
    testing::Channels in(2, std::vector<float>(n));
    for (std::size_t i = 0; i < n; ++i)
      in[0][i] = in[1][i] = static_cast<float>(
          0.5 * std::sin(2.0 * std::numbers::pi * static_cast<double>(hz) * static_cast<double>(i) / 48000.0));
    host_.render(in, 512);
  }
  // Polylines of 2048 points: the waveform overlay's traces.
  std::size_t trace_count() const {
    std::size_t n = 0;
    for (const gui::PaintRecord& r : harness_->find_shapes(gui::PaintRecord::Kind::Path)) n += r.points.size() == 2048;
    return n;
  }

  // Declared before the harness so that it is destroyed after it: the editor in the harness
  // belongs to this host's instance.
  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(DistortionEditor, WithMultibandOffEveryCellSaysFullBandRouteYetAClickFlipsItsBand) {
  ASSERT_FALSE(plugin().distortion_params()->multiband.value());
  std::vector<gui::Vec2> cells;
  // The three cells carry the same text, so they are collected in drawing order; index 1 is the
  // middle band, as the "mid_enable" gesture below confirms.
  for (const auto& t : harness_->drawn_texts())
    if (t.text == kFullBandRoute) cells.push_back(t.rect.center());
  ASSERT_EQ(cells.size(), 3u);
  clear();
  harness_->click(cells[1]);
  frame();
  // The bands start enabled, so one click turns this one off although the cell's text does not
  // depend on it while multiband is off.
  EXPECT_FALSE(plugin().distortion_params()->bands[1].enable.value());
  EXPECT_TRUE(is_full_gesture(events("mid_enable"), 0.0f));
  EXPECT_EQ(harness_->recorder()->events().size(), 3u);
}

TEST_F(DistortionEditor, ClickingTheSelectedModelTabSendsOneGesture) {
  // The tabs sit in the rectangle the header leaves free (the header names the product
  // "DISTORTION" too).
  const auto extra = core::read_header_extra_rect(harness_->context());
  ASSERT_TRUE(extra);
  const auto tabs = model_tab_rects(*extra);
  // The tabs are clicked by rectangle, and the idle frames keep two clicks in a row from becoming
  // a double click.
  const auto click_tab = [&](std::size_t i) {
    harness_->click(tabs[i].center());
    frame();
    harness_->run_frames(20);
  };
  clear();
  // Model 0 is selected from the start. The click changes nothing but must still send a full
  // gesture to the host.
  click_tab(0);
  EXPECT_TRUE(is_full_gesture(events("model"), 0.0f));
  EXPECT_EQ(harness_->recorder()->events().size(), 3u);
  click_tab(2);
  EXPECT_EQ(plugin().distortion_params()->model.value(), 2);
  clear();
  click("Aggressive");
  // The recorder holds normalized values, so the plain choice 2 is converted before the
  // comparison.
  EXPECT_TRUE(is_full_gesture(events("character"), plugin().distortion_params()->character.preview_normalized(2.0f)));
  EXPECT_EQ(plugin().distortion_params()->character.value(), 2);
}

TEST_F(DistortionEditor, CharacterTabHoverExplainsItUnderTheCurrentModel) {
  host_.set_param("model", 1.0f);
  frame();
  const auto warm = item_at(*harness_, "Warm");
  ASSERT_TRUE(warm);
  harness_->move_to(*warm);
  // The tooltip appears only after the pointer has rested for a while, hence many frames without
  // input.
  harness_->run_frames(40);
  EXPECT_TRUE(harness_->find_drawn_text("Hard-clip threshold \u00b11.00 FS")) << "the tooltip";
  // No frame is needed before looking up the tab, since its place does not depend on the model;
  // the frames run after the move pick up the new one.
  host_.set_param("model", 2.0f);
  const auto vintage = item_at(*harness_, "Vintage");
  ASSERT_TRUE(vintage);
  harness_->move_to(*vintage);
  harness_->run_frames(40);
  EXPECT_TRUE(harness_->find_drawn_text("360 Hz high-pass"));
}

TEST_F(DistortionEditor, TruePeakBars) {
  // The levels are written straight into the readout and no audio is rendered, so the meter shows
  // exactly these values.
  core::MeterReadout& readout = *plugin().readout();
  const gui::Color32 accent = core::product_info("distortion").primary;
  const auto bars = [&](gui::Color32 fill) { return harness_->find_shapes(gui::PaintRecord::Kind::Rect, fill); };
  // The track's height is the scale's; a level bar of the same height is full.
  readout.true_peak_left.store(-12.0f);
  readout.true_peak_right.store(0.3f);
  frame();
  const auto over = bars(core::palette::kAlert);
  ASSERT_EQ(over.size(), 1u) << "only the right bar is over 0 dBTP";
  const auto level = bars(accent);
  ASSERT_FALSE(level.empty());
  // The track behind the right bar is recognised by sharing its left edge; other shapes in the
  // grid-line colour lie elsewhere.
  float scale_height = 0.0f;
  for (const auto& r : harness_->find_shapes(gui::PaintRecord::Kind::Rect, core::palette::kGridLine))
    if (std::fabs(r.rect.left() - (over[0].rect.left())) < 0.01f) scale_height = r.rect.height();
  ASSERT_GT(scale_height, 0.0f);
  // A level over 0 dBTP changes the colour but not the height: the bar stops at the top of the
  // scale.
  EXPECT_FLOAT_EQ(over[0].rect.height(), scale_height);
  bool left_in_accent = false;
  // The scale spans 48 dB, so -12 dBTP reaches (48 - 12) / 48 = 0.75 of its height.
  for (const auto& r : level) left_in_accent |= std::fabs(r.rect.height() - 0.75f * scale_height) < 0.01f;
  EXPECT_TRUE(left_in_accent) << "-12 dBTP is three quarters of the scale, in the accent";

  readout.true_peak_left.store(-48.0f);
  readout.true_peak_right.store(0.0f);
  frame();
  EXPECT_TRUE(bars(core::palette::kAlert).empty()) << "0 dBTP is not over";
  std::size_t full = 0, any = 0;
  for (const auto& r : bars(accent)) {
    // The accent colour fills other shapes as well; the width of 13 px picks out the level bars.
    any += r.rect.width() == 13.0f;
    full += r.rect.width() == 13.0f && r.rect.height() == scale_height;
  }
  EXPECT_EQ(any, 1u) << "-48 dBTP draws no bar";
  EXPECT_EQ(full, 1u) << "0 dBTP fills the scale";
  // Silence, as minus infinity, and NaN both map to the bottom coordinate, 58, which gives a bar
  // of no height.
  EXPECT_FLOAT_EQ(true_peak_y(-std::numeric_limits<float>::infinity(), 10.0f, 58.0f), 58.0f);
  EXPECT_FLOAT_EQ(true_peak_y(std::numeric_limits<float>::quiet_NaN(), 10.0f, 58.0f), 58.0f);
}

// The clip-transfer curve of this frame (the 97-point polyline drawn 1.7 px wide): its y values.
std::vector<float> clip_outputs(const testing::GuiHarness& h) {
  for (const gui::PaintRecord& r : h.find_shapes(gui::PaintRecord::Kind::Path)) {
    // Point count and stroke width together identify the curve among the frame's other polylines.
    // If none matches, the result is empty, so callers check the size before indexing.
    if (r.points.size() != kTransferCurvePoints || r.stroke.width != 1.7f) continue;
    std::vector<float> out;
    for (const gui::Vec2 p : r.points) out.push_back(p.y);
    return out;
  }
  return {};
}

TEST_F(DistortionEditor, ClipCurveFollowsModelAndCharacter) {
  host_.set_param("model", 2.0f);
  std::vector<float> overdrive;
  for (int c = 0; c < 4; ++c) {
    host_.set_param("character", static_cast<float>(c));
    frame();
    const std::vector<float> y = clip_outputs(*harness_);
    ASSERT_EQ(y.size(), kTransferCurvePoints);
    // Character 0 serves as the reference, and the exact comparison then requires the other three
    // to draw identical points.
    if (c == 0) overdrive = y;
    EXPECT_EQ(y, overdrive) << "the same tanh for character " << c;
  }
  // Under Drive the curve flattens at the character's threshold: the ends of the curve are
  // flat, and their height relative to the middle gives the clip level (1.5 FS is 42 % of
  // the plot height; input 2 FS at the ends).
  host_.set_param("model", 1.0f);
  struct Case {
    int character;
    float level;
  };
  for (const Case c : {Case{0, 1.35f}, Case{2, 0.65f}}) {
    host_.set_param("character", static_cast<float>(c.character));
    frame();
    const std::vector<float> y = clip_outputs(*harness_);
    ASSERT_EQ(y.size(), kTransferCurvePoints);
    // The 97 points cover inputs from -2 to 2 FS in steps of 1/24, so index 48 is zero, index 60
    // is 12/24 = 0.5 FS and index 96 is 2 FS.
    const float mid = y[48];
    const float unit = (mid - y[60]) / 0.5f;  // input 0.5 FS is below every threshold: y = x
    // Dividing by the pixels per FS turns the height of the end back into a level, which makes the
    // check independent of the plot's size.
    EXPECT_NEAR((mid - y[96]) / unit, c.level, 1e-3f);
    EXPECT_NEAR((y[0] - mid) / unit, c.level, 1e-3f);
    // Index 95 is an input of about 1.96 FS, above both thresholds, so the last two points must be
    // level.
    EXPECT_FLOAT_EQ(y[95], y[96]) << "flat beyond the threshold";
  }
}

TEST_F(DistortionEditor, AdvancedWindowResidualAndCrossovers) {
  // The overlay draws what was captured from rendered audio, so sound has to be played before its
  // traces can be counted.
  play(0.2f);
  frame();
  EXPECT_EQ(trace_count(), 4u);
  click(kAdvancedButton);
  ASSERT_TRUE(harness_->find_drawn_text(kAdvancedTitle));
  for (const char* heading : {"Routing & capture", "Crossovers", "EQ band settings"})
    EXPECT_TRUE(harness_->find_drawn_text(heading)) << heading;
  const auto box = harness_->find_drawn_text(kResidualCheckbox);
  ASSERT_TRUE(box);
  // The label is found by its text, but the box to tick sits just to its left, hence the click 10
  // px before the text begins.
  harness_->click({box->rect.left() - 10.0f, box->rect.center().y});
  frame();
  // No audio is played after the tick: the two additional traces come from what was already
  // captured.
  EXPECT_EQ(trace_count(), 6u) << "the residual traces join on the next frame";

  // The window's own close control clears the flag; the button toggles it.
  click(kAdvancedButton);
  EXPECT_FALSE(harness_->find_drawn_text(kAdvancedTitle));
}

TEST_F(DistortionEditor, KeyboardPolicy) {
  // The policies are compared as whole values, so the order of the keys in this list counts too.
  const std::vector<std::string> seven{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", "Enter", "Escape"};
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, seven}));
  // Several frames have run by now, yet the policy was sent once: it goes out when it changes, not
  // on every frame.
  EXPECT_EQ(harness_->policy().changes(), 1u);
  harness_->run_frames(5);
  EXPECT_EQ(harness_->policy().changes(), 1u) << "no re-send";
  // Holding Control switches the policy, and releasing it must bring back the same list as before.
  harness_->queue(gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true}));
  frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
  harness_->queue(gui::InputEvent::key_event("Control", false, {}));
  frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, seven}));
  click("100 %");  // the Mix knob's value: its typed entry
  frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeAll, {}}));
  // One initial policy, one for Control down, one for Control up and one for the typed entry make
  // four.
  EXPECT_EQ(harness_->policy().changes(), 4u);
}

// The editor's frame over an instance's shared records, on a clock the test moves.
HarmonicsClock::time_point g_now{};
// A plain function over a global, so that the view can call it as its clock while the test decides
// when time passes.
HarmonicsClock::time_point fake_now() { return g_now; }

TEST_F(DistortionEditor, HarmonicsViewReportsABypassedSineAndForgetsItOnReset) {
  // A second editor state with its own harness over the same instance. The fixture's editor keeps
  // its own view and clock, so moving the fake time affects this one alone.
  DistortionEditorState state{plugin().shared(), {}};
  state.view.harmonics.now = &fake_now;
  testing::RecordingGuiContext recorder{host_.instance()};
  plugin::ParamSetter setter{recorder};
  testing::GuiHarness frames([&](gui::Ui& ui) { editor_frame_hook(ui, setter, state); },
                             [](gui::Context& ctx) { core::install_theme(ctx, "distortion"); });
  frames.run_frame();
  EXPECT_TRUE(frames.find_drawn_text(kNoPeriodicInput));
  // With bypass on the sine comes out unshaped, so the harmonics above the fundamental have to be
  // practically absent.
  host_.set_param("bypass", 1.0f);
  play(0.3f);
  frames.run_frame();
  EXPECT_TRUE(frames.find_drawn_text(kNoPeriodicInput)) << "a full window waits for the 120 ms";
  g_now += HarmonicsCache::kInterval;
  frames.run_frame();
  EXPECT_FALSE(frames.find_drawn_text(kNoPeriodicInput));
  ASSERT_TRUE(state.view.harmonics.report);
  EXPECT_NEAR(state.view.harmonics.report->f0_hz, 200.0f, 0.1f);
  // Index 0 is the fundamental, the 0 dB reference, so the check starts at index 1, the second
  // harmonic.
  for (std::size_t k = 1; k < kHarmonicCount; ++k) EXPECT_LT(*state.view.harmonics.report->levels_db[k], -60.0f);

  host_.reset();  // the ring's sequence moves: the next frame empties the cache
  // The clock has not moved since the report was made: a reset is noticed at once and does not
  // wait for the next interval.
  frames.run_frame();
  EXPECT_TRUE(frames.find_drawn_text(kNoPeriodicInput));
}

TEST_F(DistortionEditor, LayoutHoldsWithTheAdvancedWindowOpen) {
  play(0.2f);
  DistortionEditorState state{plugin().shared(), {}};
  // The flags are set directly instead of by clicks, so the window and the residual traces are
  // present from the first frame at each size.
  state.view.advanced_open = true;
  state.view.show_residual = true;
  testing::RecordingGuiContext recorder{host_.instance()};
  plugin::ParamSetter setter{recorder};
  const auto reports = testing::check_frame_layout([&](gui::Ui& ui) { editor_frame_hook(ui, setter, state); },
                                                   {{1600, 900}, {1200, 700}},
                                                   [](gui::Context& ctx) { core::install_theme(ctx, "distortion"); });
  // One report per window size; without this check an empty result would pass the loop below
  // unnoticed.
  ASSERT_EQ(reports.size(), 2u);
  for (const testing::SizedLayoutReport& r : reports)
    EXPECT_TRUE(r.report.ok()) << r.size.width << " x " << r.size.height << ":\n" << r.report.describe();
}

}  // namespace
}  // namespace brimholt::distortion

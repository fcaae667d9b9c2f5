// The envelope node editor driven headless: where nodes are drawn, which node a drag takes,
// what each dragged frame sends (levels from the pointer's height, interior times between the
// neighbours), and the exponential axis.
#include "brimholt_effects/src/lib/envelope_node_editor.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_effects/tests/effects_test_support.h"

namespace brimholt::effects {
namespace {

using testing::RecordingGuiContext;
using Kind = RecordingGuiContext::Event::Kind;

// The fixture recognises nodes by circles filled with exactly this colour. If the editor paints
// its nodes in another one, nodes() comes back empty and the tests that index into it have nothing
// to read.
constexpr gui::Color32 kNodeFill = gui::Color32::from_rgb(0x95, 0x4d, 0xff);
// In a 200-point plot with levels 0 to 100, one point of pointer height is worth half a level
// unit.
constexpr float kPlotHeight = 200.0f;

// Five levels sharing one range and three times over 0 to 1, in fractions of the plot's width. The
// ids in param_map are the ones the recorder's events carry, so the tests build them as "node" or
// "time" plus the node's number.
class EnvelopeSet : public plugin::Params {
 public:
  EnvelopeSet(float lo, float hi)
      : node0("Node 0", lo, plugin::FloatRange::linear(lo, hi)),
        node1("Node 1", lo, plugin::FloatRange::linear(lo, hi)),
        node2("Node 2", lo, plugin::FloatRange::linear(lo, hi)),
        node3("Node 3", lo, plugin::FloatRange::linear(lo, hi)),
        node4("Node 4", lo, plugin::FloatRange::linear(lo, hi)) {}
  plugin::FloatParam node0, node1, node2, node3, node4;
  plugin::FloatParam time1{"Time 1", 0.2f, plugin::FloatRange::linear(0.0f, 1.0f)};
  plugin::FloatParam time2{"Time 2", 0.5f, plugin::FloatRange::linear(0.0f, 1.0f)};
  plugin::FloatParam time3{"Time 3", 0.8f, plugin::FloatRange::linear(0.0f, 1.0f)};

  // The five levels come first, so entry i is the level of node i; the endpoint test indexes the
  // map by node number and depends on this order.
  std::vector<plugin::ParamEntry> param_map() override {
    return {{"node0", &node0, ""}, {"node1", &node1, ""}, {"node2", &node2, ""}, {"node3", &node3, ""},
            {"node4", &node4, ""}, {"time1", &time1, ""}, {"time2", &time2, ""}, {"time3", &time3, ""}};
  }
  // The result holds pointers to this object's members, so the set must stay in place for as long
  // as the editor uses them.
  EnvelopeParams params() const { return {{&node0, &node1, &node2, &node3, &node4}, {&time1, &time2, &time3}}; }
  // Writes the parameters directly instead of through the setter, so a test can arrange its start
  // values without adding events to the recorder.
  void set_levels(NodeValues v) {
    plugin::FloatParam* p[] = {&node0, &node1, &node2, &node3, &node4};
    for (int i = 0; i < kNodeCount; ++i) p[i]->set_plain_value(v[i]);
  }
  void set_times(float t1, float t2, float t3) {
    time1.set_plain_value(t1);
    time2.set_plain_value(t2);
    time3.set_plain_value(t3);
  }
};

// Runs the editor headless over one parameter set. The frame callback captures `this`, so a
// fixture must not be copied or moved; each test case builds its own, which also gives it an empty
// event log.
struct EditorFixture {
  explicit EditorFixture(float lo = 0.0f, float hi = 100.0f, bool exponential = false) : set(lo, hi), exp(exponential) {
    set.set_levels({10.0f, 60.0f, 40.0f, 80.0f, 20.0f});
  }
  // Members are initialised in declaration order: the recorder is built on `set`, the setter on
  // the recorder, and the harness callback uses them all, so `set` stays first and `h` last.
  EnvelopeSet set;
  bool exp;
  RecordingGuiContext recorder{set};
  plugin::ParamSetter setter{recorder};
  testing::GuiHarness h = test::themed_harness([this](gui::Ui& ui) {
    ui.add_space(30.0f);
    // The parameters are handed over anew each frame, so a value set between frames shows in the
    // next one. The 500 is the time span in ms that the caption prints; node positions remain
    // fractions of the width.
    envelope_node_editor(ui, setter, set.params(), exp, 500.0f, kPlotHeight);
  });

  // Reads the last drawn frame, so run a frame first. A missing well fails the expectation but
  // returns an empty rectangle, which keeps front() off an empty vector.
  gui::Rect plot() {
    const auto wells = test::plot_wells(h);
    EXPECT_EQ(wells.size(), 1u);
    return wells.empty() ? gui::Rect() : wells.front();
  }
  // Node centres as drawn in the last frame.
  std::vector<gui::Vec2> nodes() {
    // The circles come in drawing order, and the tests use the index as the node number. The
    // positions are a snapshot: after a drag, call this again to see where the nodes went.
    std::vector<gui::Vec2> out;
    for (const auto& c : h.find_shapes(gui::PaintRecord::Kind::Circle, kNodeFill)) out.push_back(c.rect.center());
    return out;
  }
  // Where to press to take node i: on its circle, a little inside the plot (a press on the
  // plot's very edge is outside its sensing rectangle).
  gui::Vec2 grab(int i) {
    const gui::Vec2 c = nodes()[static_cast<std::size_t>(i)];
    return {c.x < plot().center().x ? c.x + 2.0f : c.x - 2.0f, c.y};
  }
  // Turns plot fractions into a screen point; y grows downwards, so the height is subtracted from
  // the bottom. A height of 0.75 lies 150 points above the bottom, level 75 on the 0 to 100 range.
  // Nothing is clamped, so t = -0.5 or 1.5 gives a point outside the plot.
  gui::Vec2 at(float t, float h_fraction) {
    const gui::Rect p = plot();
    return {p.left() + t * p.width(), p.bottom() - h_fraction * p.height()};
  }
  // Sets recorded for one parameter, as plain values.
  std::vector<float> plain_sets(const plugin::FloatParam& p, std::string_view id) {
    std::vector<float> out;
    for (const auto& e : recorder.events_for(id))
      if (e.kind == Kind::Set) out.push_back(p.preview_plain(e.value));
    return out;
  }
};

// Labels of nodes on the plot's bottom or right edge turn inward, so they are never cut.
TEST(EnvelopeNodeEditor, LabelsOfNodesOnTheEdgesStayInsideThePlot) {
  EditorFixture f;
  // Level 0 puts node 0 in the bottom left corner, so its label has to go above it. Node 4 at
  // level 20 is on the right edge but 40 points above the bottom, so its label only changes sides
  // and still hangs below.
  f.set.set_levels({0.0f, 42.66f, 40.0f, 80.0f, 20.0f});
  f.h.run_frames(2);
  const gui::Rect plot = f.plot();
  const auto nodes = f.nodes();
  const auto first = f.h.text_record("0.0");
  const auto last = f.h.text_record("20.0");
  ASSERT_TRUE(first && last);
  EXPECT_NEAR(first->rect.left(), nodes[0].x + 4.0f, 0.01f) << "room on the right";
  EXPECT_NEAR(first->rect.bottom(), nodes[0].y - 3.0f, 0.01f) << "above the bottom edge";
  EXPECT_NEAR(last->rect.right(), nodes[4].x - 4.0f, 0.01f) << "left of the right edge";
  EXPECT_NEAR(last->rect.top(), nodes[4].y + 3.0f, 0.01f);
  for (const auto& r : {*first, *last}) {
    EXPECT_LE(r.rect.right(), plot.right());
    EXPECT_LE(r.rect.bottom(), plot.bottom());
  }
}

TEST(EnvelopeNodeEditor, DrawsTheCurveNodesLevelsAndCaption) {
  EditorFixture f;
  // 42.66 tells rounding from truncation: the label must read 42.7, not 42.6.
  f.set.set_levels({10.0f, 42.66f, 40.0f, 80.0f, 20.0f});
  f.h.run_frames(2);
  const gui::Rect plot = f.plot();
  EXPECT_FLOAT_EQ(plot.height(), kPlotHeight);
  const auto nodes = f.nodes();
  ASSERT_EQ(nodes.size(), 5u);
  const float xs[] = {0.0f, 0.2f, 0.5f, 0.8f, 1.0f};
  // Level divided by the range's 100: 42.66 becomes 0.4266, or 85.32 points above the bottom.
  const float ys[] = {0.1f, 0.4266f, 0.4f, 0.8f, 0.2f};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(nodes[i].x, plot.left() + xs[i] * plot.width(), 0.01f) << i;
    EXPECT_NEAR(nodes[i].y, plot.bottom() - ys[i] * plot.height(), 0.01f) << i;
  }
  // The harness is themed for "gate" by default, so the accent is looked up under the same product
  // id.
  const auto curve = test::polylines(f.h, core::product_info("gate").primary);
  ASSERT_EQ(curve.size(), 1u) << "one polyline in the accent";
  EXPECT_EQ(curve[0].stroke.width, 2.0f);
  ASSERT_EQ(curve[0].points.size(), 5u);
  EXPECT_EQ(curve[0].points[1], nodes[1]);

  const auto label = f.h.text_record("42.7");
  ASSERT_TRUE(label) << "levels show with one decimal";
  EXPECT_NEAR(label->rect.left(), nodes[1].x + 4.0f, 0.01f);
  EXPECT_NEAR(label->rect.top(), nodes[1].y + 3.0f, 0.01f);
  EXPECT_EQ(label->font, gui::FontId::monospace(10.0f));
  EXPECT_EQ(label->text_color, gui::Color32::from_rgb(0xee, 0xef, 0xf2));
  EXPECT_TRUE(
      f.h.text_record("0 \u2014 500.0 ms \u00b7 drag interior nodes horizontally / vertically; endpoints vertically"));
}

TEST(EnvelopeNodeEditor, InteriorNodesSitAtTheirClampedTimes) {
  struct Case {
    float t;
    float x1, x2, x3;
  };
  // Nodes keep 0.001 of the width between each other and from the ends. With all three times at 1,
  // node 1 must leave room for three gaps and sits at 0.997; with all at 0, they stack up from the
  // left as 0.001, 0.002 and 0.003.
  for (const Case c : {Case{1.0f, 0.997f, 0.998f, 0.999f}, Case{0.0f, 0.001f, 0.002f, 0.003f}}) {
    EditorFixture f;
    f.set.set_times(c.t, c.t, c.t);
    f.h.run_frames(2);
    const gui::Rect plot = f.plot();
    const auto nodes = f.nodes();
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_NEAR(nodes[1].x, plot.left() + c.x1 * plot.width(), 1e-3f);
    EXPECT_NEAR(nodes[2].x, plot.left() + c.x2 * plot.width(), 1e-3f);
    EXPECT_NEAR(nodes[3].x, plot.left() + c.x3 * plot.width(), 1e-3f);
    EXPECT_TRUE(f.recorder.events().empty()) << "drawing sends nothing";
  }
}

TEST(EnvelopeNodeEditor, DraggingAnInteriorNodeStopsShortOfItsNeighbours) {
  struct Case {
    const char* what;
    int node;
    float to_t;           // where the pointer goes, in plot widths
    float expected_time;  // the time parameter afterwards
  };
  // Times 0.2, 0.5, 0.8 (T1..T3).
  const Case cases[] = {
      {"node 2 left past node 1", 2, 0.05f, 0.2f + 0.001f}, {"node 2 right past node 3", 2, 0.95f, 0.8f - 0.001f},
      {"node 1 to the far left", 1, -0.5f, 0.001f},         {"node 3 to the far right", 3, 1.5f, 0.999f},
      {"node 1 within its neighbours", 1, 0.3f, 0.3f},
  };
  for (const Case& c : cases) {
    EditorFixture f;
    f.h.run_frames(2);
    const gui::Vec2 from = f.nodes()[c.node];
    // The target height 0.75 is the same in each case, so the level must reach 75 even where the
    // time is stopped by a neighbour.
    f.h.drag(from, f.at(c.to_t, 0.75f), 4);
    f.h.run_frame();
    const plugin::FloatParam* times[] = {&f.set.time1, &f.set.time2, &f.set.time3};
    const plugin::FloatParam* levels[] = {&f.set.node0, &f.set.node1, &f.set.node2, &f.set.node3, &f.set.node4};
    // Node 0 has no time parameter, so node n's time is entry n - 1.
    EXPECT_NEAR(times[c.node - 1]->value(), c.expected_time, 1e-6f) << c.what;
    EXPECT_NEAR(levels[c.node]->value(), 75.0f, 1e-3f) << c.what << ": the level follows the pointer";
    std::string why;
    EXPECT_TRUE(f.recorder.gestures_well_formed(&why)) << c.what << ": " << why;
    // Every dragged frame sends a whole triple for the level, then one for the time.
    const auto& ev = f.recorder.events();
    ASSERT_FALSE(ev.empty()) << c.what;
    // Six events make one dragged frame, so 24 would be four frames. The check is fatal because
    // the loop below reads up to ev[i + 5].
    ASSERT_EQ(ev.size() % 6, 0u) << c.what;
    const std::string level_id = "node" + std::to_string(c.node);
    const std::string time_id = "time" + std::to_string(c.node);
    for (std::size_t i = 0; i < ev.size(); i += 6) {
      // The level's gesture is closed before the time's begins, so the two never overlap within a
      // frame.
      EXPECT_EQ(ev[i], RecordingGuiContext::begin(level_id)) << c.what;
      EXPECT_EQ(ev[i + 1].kind, Kind::Set);
      EXPECT_EQ(ev[i + 2], RecordingGuiContext::end(level_id));
      EXPECT_EQ(ev[i + 3], RecordingGuiContext::begin(time_id));
      EXPECT_EQ(ev[i + 4].kind, Kind::Set);
      EXPECT_EQ(ev[i + 5], RecordingGuiContext::end(time_id));
    }
  }
}

TEST(EnvelopeNodeEditor, EndpointsChangeOnlyTheirLevel) {
  for (const int node : {0, 4}) {
    EditorFixture f;
    f.h.run_frames(2);
    // The pointer also travels to the middle of the width, which would show up as a time event or
    // a shifted node if endpoints followed it sideways.
    f.h.drag(f.grab(node), f.at(0.5f, 0.5f), 4);
    f.h.run_frame();
    const std::string id = "node" + std::to_string(node);
    for (const auto& e : f.recorder.events()) EXPECT_EQ(e.id, id) << "node " << node;
    // Without this, the loop above would also pass on a drag that missed the node and sent
    // nothing.
    EXPECT_FALSE(f.recorder.events().empty());
    EXPECT_NEAR(f.set.param_map()[static_cast<std::size_t>(node)].param->plain_value(), 50.0f, 1e-3f);
    EXPECT_EQ(f.set.time1.value(), 0.2f);
    EXPECT_EQ(f.set.time3.value(), 0.8f);
    const auto nodes = f.nodes();
    EXPECT_NEAR(nodes[node].x, node == 0 ? f.plot().left() : f.plot().right(), 1e-3f) << "it stays at its end";
  }
}

TEST(EnvelopeNodeEditor, AboveAndBelowThePlotSetTheRangeEnds) {
  EditorFixture f;
  f.h.run_frames(2);
  const gui::Rect plot = f.plot();
  // 80 points beyond a 200-point plot is a height fraction of 1.4 here and -0.4 in the second
  // drag. The results are compared exactly because they must be the range ends themselves.
  f.h.drag(f.nodes()[1], {f.nodes()[1].x, plot.top() - 80.0f}, 3);
  f.h.run_frame();
  EXPECT_EQ(f.set.node1.value(), 100.0f);
  f.h.drag(f.nodes()[3], {f.nodes()[3].x, plot.bottom() + 80.0f}, 3);
  f.h.run_frame();
  EXPECT_EQ(f.set.node3.value(), 0.0f);
  EXPECT_TRUE(f.recorder.gestures_well_formed());
}

TEST(EnvelopeNodeEditor, TheNodePickedAtDragStartStaysPicked) {
  EditorFixture f;
  f.h.run_frames(2);
  // Start on node 1, then pass right over node 2 and on towards node 3.
  const auto nodes = f.nodes();
  f.h.drag(nodes[1], f.at(0.7f, 0.4f), 6);
  f.h.run_frame();
  EXPECT_TRUE(f.recorder.events_for("node2").empty());
  EXPECT_TRUE(f.recorder.events_for("time2").empty());
  // At the end the pointer is at 0.7 and node 1 is held at 0.499, so node 2 at 0.5 is the nearer
  // one. An editor that picked again on each frame would have switched to it.
  EXPECT_NEAR(f.set.time1.value(), 0.5f - 0.001f, 1e-6f) << "node 1 stops short of node 2";
}

TEST(EnvelopeNodeEditor, NearestNodeTakesTheLowerIndexOnATieAndIgnoresNaN) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::array<gui::Vec2, kNodeCount> points;
    gui::Vec2 pointer;
    int expected;
  };
  // The pointer at x = 50 is 10 from both middle nodes, so index 1 wins; at 51 the distances are
  // 11 and 9, so index 2 does. The NaN at index 0 matters most: a search that starts with it as
  // its best would find no distance smaller and keep 0.
  const Case cases[] = {
      {{{{0, 0}, {50, 50}, {50, 50}, {90, 0}, {100, 0}}}, {51, 50}, 1},  // two nodes on one point
      {{{{0, 0}, {40, 50}, {60, 50}, {90, 0}, {100, 0}}}, {50, 50}, 1},  // equally far apart
      {{{{0, 0}, {40, 50}, {60, 50}, {90, 0}, {100, 0}}}, {51, 50}, 2},
      {{{{kNaN, kNaN}, {40, 50}, {60, 50}, {90, 0}, {100, 0}}}, {0, 0}, 1},  // NaN loses to every number
      {{{{0, 0}, {kNaN, 0}, {60, 50}, {90, 0}, {100, 0}}}, {0, 1}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_node(c.points, c.pointer), c.expected);
}

TEST(EnvelopeNodeEditor, ExponentialAxisPutsTheGeometricMeanAtMidHeight) {
  // The range ratio is 200 / 50 = 4, so 100 = 50 * 4^0.5 belongs at half height. A linear axis
  // would put it at one third.
  EditorFixture f(50.0f, 200.0f, true);
  f.set.set_levels({50.0f, 100.0f, 200.0f, 100.0f, 50.0f});
  f.h.run_frames(2);
  const gui::Rect plot = f.plot();
  auto nodes = f.nodes();
  ASSERT_EQ(nodes.size(), 5u);
  EXPECT_NEAR(nodes[0].y, plot.bottom(), 1e-3f) << "the range minimum at the bottom";
  EXPECT_NEAR(nodes[1].y, plot.center().y, 1e-3f) << "the geometric mean at mid-height";
  EXPECT_NEAR(nodes[2].y, plot.top(), 1e-3f);

  // Dragging to mid-height sets the geometric mean, a quarter up sets min * (max/min)^0.25.
  f.h.drag(nodes[2], f.at(0.5f, 0.5f), 3);
  f.h.run_frame();
  EXPECT_NEAR(f.set.node2.value(), 100.0f, 1e-3f);
  nodes = f.nodes();
  f.h.drag(f.grab(4), f.at(1.0f, 0.25f), 3);
  f.h.run_frame();
  // A quarter up gives 50 * 4^0.25 = 50 * sqrt(2), about 70.71; a linear axis would give 87.5.
  EXPECT_NEAR(f.set.node4.value(), 50.0f * std::sqrt(2.0f), 1e-3f);
}

}  // namespace
}  // namespace brimholt::effects

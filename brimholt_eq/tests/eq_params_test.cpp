// The equaliser's parameter set: map order, ids, groups and host ids, defaults, the cut
// slope text, and the persisted editor state with unknown keys.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "brimholt_eq/src/lib/eq_params.h"
#include "framework/plugin/params.h"
#include "framework/tests/log_capture.h"

namespace brimholt::eq {
namespace {

TEST(EqParams, MapHasEveryEntryInOrderWithGroupsAndHostIds) {
  EqParams p;
  const plugin::ParamMap map(p);  // stops the program on a duplicate id or host-id collision
  ASSERT_EQ(map.size(), 136u);
  EXPECT_EQ(map.entry(0).id, "bypass");
  EXPECT_EQ(map.entry(1).id, "delta");
  EXPECT_EQ(map.entry(2).id, "active_bands_count");
  EXPECT_EQ(map.entry(3).id, "b1_enable");    // entry 4
  EXPECT_EQ(map.entry(134).id, "b12_slope");  // entry 135
  EXPECT_EQ(map.entry(135).id, "output");     // entry 136
  EXPECT_EQ(map.entry(3).param, &p.bands[0].enable);
  EXPECT_EQ(map.entry(135).param, &p.output);

  const char* inner[] = {"enable",  "type",    "freq",      "gain",  "q",    "solo",
                         "present", "dynamic", "threshold", "range", "slope"};
  for (int n = 1; n <= 12; ++n) {
    for (int k = 0; k < 11; ++k) {
      const plugin::ParamEntry& e = map.entry(3 + 11 * (n - 1) + k);
      EXPECT_EQ(e.id, "b" + std::to_string(n) + "_" + inner[k]);
      EXPECT_EQ(e.group, "Band " + std::to_string(n));
    }
  }
  for (std::size_t i : {0u, 1u, 2u, 135u}) EXPECT_EQ(map.entry(i).group, "");
  EXPECT_EQ(map.host_id(*map.index_of_id("b7_freq")), plugin::host_param_id("b7_freq"));
  EXPECT_EQ(p.bands[4].q.name(), "Band 5 Q");
  EXPECT_EQ(p.bands[11].range.name(), "Band 12 Dynamic Range");
  EXPECT_EQ(p.bands[0].slope.name(), "Band 1 Cut Slope");
  EXPECT_EQ(p.output.name(), "Output Gain");
}

TEST(EqParams, DefaultBandsMatchTheFactoryLayout) {
  struct Want {
    int type;
    float freq, q;
  };
  const Want want[12] = {{0, 40, 0.707f}, {1, 120, 0.707f}, {2, 1000, 1}, {3, 8000, 0.707f},
                         {2, 250, 1},     {2, 500, 1},      {2, 2500, 1}, {4, 18000, 0.707f},
                         {2, 400, 1},     {2, 1500, 1},     {2, 4500, 1}, {2, 12000, 1}};
  EqParams p;
  for (int i = 0; i < 12; ++i) {
    const BandParams& b = p.bands[i];
    EXPECT_EQ(b.type.value(), want[i].type) << i;
    EXPECT_EQ(b.freq.value(), want[i].freq) << i;
    EXPECT_EQ(b.q.value(), want[i].q) << i;
    EXPECT_FALSE(b.enable.value());
    EXPECT_TRUE(b.present.value());
    EXPECT_FALSE(b.solo.value() || b.dynamic.value());
    EXPECT_EQ(b.gain.value(), 0.0f);
    EXPECT_EQ(b.threshold.value(), -24.0f);
    EXPECT_EQ(b.range.value(), -6.0f);
    EXPECT_EQ(b.slope.value(), 0);
  }
  EXPECT_EQ(p.active_bands_count.value(), 0);
  EXPECT_FALSE(p.bypass.value() || p.delta.value());
  EXPECT_EQ(p.output.value(), 0.0f);
  EXPECT_EQ(p.editor_state->size(), (plugin::EditorSize{1600, 900}));
  // Ranges and the skew of the frequency: halfway along the control is well below the middle.
  EXPECT_EQ(p.bands[0].freq.range().factor, 0.25f);
  EXPECT_LT(p.bands[0].freq.preview_plain(0.5f), 2000.0f);
  EXPECT_EQ(p.bands[0].threshold.normalized_value_to_string(0.0f, true), "-72 dB");
}

TEST(CutSlope, FormatsAndParsesTheTable) {
  EXPECT_EQ(format_cut_slope(0), "12 dB/oct");
  EXPECT_EQ(format_cut_slope(1), "24 dB/oct");
  EXPECT_EQ(format_cut_slope(2), "48 dB/oct");
  EXPECT_EQ(format_cut_slope(7), "48 dB/oct");
  EXPECT_EQ(format_cut_slope(-3), "12 dB/oct");

  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"24 dB/oct", 1}, {"24dB/oct", 1},        {" 48 ", 2},      {"1", 1},   {"0", 0},   {"12", 0},
      {"48 dB/oct", 2}, {"24 dB/octdB/oct", 1}, {"2 dB/oct", {}}, {"36", {}}, {"-1", {}}, {"3", {}},
      {"", {}},         {"dB/oct", {}},         {"fast", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_cut_slope(c.text), c.value) << '"' << c.text << '"';

  // Through the parameter's own text conversion: 48 dB/oct round trips to 2.
  EqParams p;
  const auto& slope = p.bands[3].slope;
  const std::string text = slope.normalized_value_to_string(1.0f, true);
  EXPECT_EQ(text, "48 dB/oct");
  EXPECT_EQ(slope.string_to_normalized_value(text), 1.0f);
}

using testing::LogCapture;

TEST(EqParams, PersistedEditorStateRoundTripsAndBadTextKeepsTheSize) {
  EqParams p;
  p.editor_state->set_size({1280, 720});
  const plugin::FieldMap fields = p.serialize_fields();
  ASSERT_EQ(fields.size(), 1u);
  EqParams q;
  q.deserialize_fields(fields);
  EXPECT_EQ(q.editor_state->size(), (plugin::EditorSize{1280, 720}));

  for (const char* bad : {"{", "{\"size\": {\"width\": \"wide\", \"height\": 700}}", "[]", ""}) {
    q.deserialize_fields({{"editor-state", bad}});
    EXPECT_EQ(q.editor_state->size(), (plugin::EditorSize{1280, 720})) << bad;
  }
}

TEST(EqParams, UnknownFieldsAreLoggedOnceEachAndIgnored) {
  LogCapture log;
  EqParams p;
  p.deserialize_fields({{"editor-state", "{\"size\": {\"width\": 1000, \"height\": 600}}"},
                        {"window-colour", "\"blue\""},
                        {"b3_memo", "1"}});
  EXPECT_EQ(p.editor_state->size(), (plugin::EditorSize{1000, 600}));
  const std::string text = log.text();
  EXPECT_EQ(log.count("Unknown serialized field name: window-colour"), 1u) << text;
  // A key with a band prefix is offered to that band too, but still reported once.
  EXPECT_EQ(log.count("Unknown serialized field name: b3_memo"), 1u) << text;
  EXPECT_EQ(log.count("Unknown serialized field name: editor-state"), 0u);
}

}  // namespace
}  // namespace brimholt::eq

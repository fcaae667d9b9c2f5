// Parameters declared as rows: the map order, ids, groups and names that follow from them
// (repeated and nested groups included), the rows' ranges, texts and smoothers, the
// framework's "editor-state" field beside a product's own, and the smoothers the
// framework keeps in time over every block whatever the product read.
#include "framework/plugin/param_set.h"

#include <gtest/gtest.h>

#include "framework/testing/offline_host.h"
#include "framework/tests/log_capture.h"
#include "framework/tests/test_product/test_gain.h"

namespace brimholt::plugin {
namespace {

constexpr float kNodeFrequencies[] = {120.0f, 800.0f};

// A node with shared names and a default chosen by its index.
class NodeParams : public ParamGroup {
 public:
  using ParamGroup::ParamGroup;
  BoolParam& enable = add_bool({.id = "enable", .name = "Band enabled", .default_value = true});
  FloatParam& freq = add_float({.id = "freq",
                                .name = "Frequency",
                                .range = FloatRange::skewed(10.0f, 22000.0f, 0.25f),
                                .default_value = kNodeFrequencies[index()],
                                .unit = " Hz",
                                .smoother = Smoother::linear(20.0f)});
};

// A numbered band holding two nodes of its own.
class BandRows : public ParamGroup {
 public:
  using ParamGroup::ParamGroup;
  IntParam& mode = add_int({.id = "mode", .name = "Mode", .range = {0, 2}, .format = [](std::int32_t v) {
                              return v == 0 ? std::string("Off") : std::to_string(v);
                            }});
  std::array<NodeParams, 2> nodes = make_groups<NodeParams, 2>(*this, [](std::int32_t i) {
    return GroupNames{"n" + std::to_string(i + 1) + "_", "Node", ""};
  });
};

class RowsParams : public ParamSet {
 public:
  BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  std::array<BandRows, 2> bands =
      make_groups<BandRows, 2>(*this, [](std::int32_t i) { return numbered_group("b", "Band ", i + 1); });
  FloatParam& mix = add_float({.id = "mix", .name = "Mix", .default_value = 1.0f, .unit = " %", .step = 0.01f});
  EnumParam& shape =
      add_enum({.id = "shape", .name = "Shape", .variants = {{"Soft", "soft"}, {"Hard", "hard"}}, .default_index = 1});

  std::string memo = "none";

 protected:
  void write_fields(FieldMap& fields) const override { fields["memo"] = memo; }
  bool read_field(std::string_view key, std::string_view text) override {
    if (key != "memo") return false;
    memo = std::string(text);
    return true;
  }
};

TEST(ParamSet, RowsGiveTheMapInDeclarationOrderWithPrefixedIdsGroupsAndNames) {
  RowsParams p;
  const ParamMap map(p);
  struct Want {
    const char* id;
    const char* group;
    const char* name;
  };
  const Want want[] = {
      {"bypass", "", "Bypass"},
      {"b1_mode", "Band 1", "Band 1 Mode"},
      {"b1_n1_enable", "Band 1/Node", "Band 1 Band enabled"},
      {"b1_n1_freq", "Band 1/Node", "Band 1 Frequency"},
      {"b1_n2_enable", "Band 1/Node", "Band 1 Band enabled"},
      {"b1_n2_freq", "Band 1/Node", "Band 1 Frequency"},
      {"b2_mode", "Band 2", "Band 2 Mode"},
      {"b2_n1_enable", "Band 2/Node", "Band 2 Band enabled"},
      {"b2_n1_freq", "Band 2/Node", "Band 2 Frequency"},
      {"b2_n2_enable", "Band 2/Node", "Band 2 Band enabled"},
      {"b2_n2_freq", "Band 2/Node", "Band 2 Frequency"},
      {"mix", "", "Mix"},
      {"shape", "", "Shape"},
  };
  ASSERT_EQ(map.size(), std::size(want));
  ASSERT_EQ(p.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(map.entry(i).id, want[i].id) << i;
    EXPECT_EQ(map.entry(i).group, want[i].group) << i;
    EXPECT_EQ(map.entry(i).param->name(), want[i].name) << i;
  }
  // The members are the map's parameters.
  EXPECT_EQ(map.entry(0).param, &p.bypass);
  EXPECT_EQ(map.entry(9).param, &p.bands[1].nodes[1].enable);
  EXPECT_EQ(map.entry(12).param, &p.shape);
  EXPECT_EQ(p.bands[1].index(), 1);
  EXPECT_EQ(p.bands[1].nodes[1].id_prefix(), "b2_n2_");
}

TEST(ParamSet, RowsCarryRangesDefaultsTextsAndSmoothers) {
  RowsParams p;
  EXPECT_EQ(p.bands[0].nodes[0].freq.value(), 120.0f);  // defaults by index
  EXPECT_EQ(p.bands[1].nodes[1].freq.value(), 800.0f);
  EXPECT_TRUE(p.bands[0].nodes[1].enable.value());
  EXPECT_EQ(p.bands[0].nodes[0].freq.range().factor, 0.25f);
  EXPECT_EQ(p.bands[0].nodes[0].freq.smoothed.style(), Smoother::Style::Linear);
  EXPECT_EQ(p.bands[0].nodes[0].freq.smoothed.time_ms(), 20.0f);
  EXPECT_EQ(p.mix.smoothed.style(), Smoother::Style::None);
  EXPECT_EQ(p.shape.value(), 1);

  struct Case {
    const Param* param;
    float normalized;
    const char* text;
  };
  const Case cases[] = {
      {&p.bands[0].mode, 0.0f, "Off"},  // the row's own format
      {&p.bands[0].mode, 1.0f, "2"},
      {&p.mix, 0.5f, "0.50 %"},  // step decimals and the unit
      {&p.bands[1].nodes[0].freq, 1.0f, "22000 Hz"},
      {&p.shape, 0.0f, "Soft"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.param->normalized_value_to_string(c.normalized, true), c.text) << c.text;
  EXPECT_FLOAT_EQ(*p.mix.string_to_plain_value("0.333 %"), 0.33f);  // snapped to the step
}

TEST(ParamSet, EditorStateIsTheFrameworksFieldBesideTheProductsOwn) {
  RowsParams p;
  p.editor_state->set_size({1000, 700});
  p.memo = "kept";
  const FieldMap fields = p.serialize_fields();
  EXPECT_EQ(fields, (FieldMap{{"editor-state", R"({"size":{"width":1000,"height":700}})"}, {"memo", "kept"}}));

  testing::LogCapture log;
  RowsParams q;
  FieldMap stored = fields;
  stored["b1_extra"] = "1";
  q.deserialize_fields(stored);
  EXPECT_EQ(q.editor_state->size(), (EditorSize{1000, 700}));
  EXPECT_EQ(q.memo, "kept");
  EXPECT_EQ(log.count("Unknown serialized field name: b1_extra"), 1u);
  EXPECT_EQ(log.count("Unknown serialized field name: memo"), 0u);

  q.deserialize_fields({{"editor-state", "{\"size\": 3}"}});
  EXPECT_EQ(q.editor_state->size(), (EditorSize{1000, 700}));  // a text that does not parse keeps the size
}

// The test product reads its gain every sample and never reads its tone: both ramps end
// after 20 ms of blocks, whatever the block size, whether the change came with the block
// (host automation) or was made before it (an editor's edit).
TEST(ParamSet, FrameworkKeepsEverySmootherInTimeOverABlock) {
  for (const bool with_the_block : {true, false}) {
    for (const std::uint32_t block : {1u, 7u, 100u, 512u, 960u, 1000u}) {
      SCOPED_TRACE(::testing::Message() << (with_the_block ? "host change" : "editor change") << ", blocks of "
                                        << block);
      testing::OfflineHost host(product_description());
      ASSERT_TRUE(host.activate(48000.0f, 1024));
      auto& p = host.plugin_as<test_product::TestGainPlugin>().test_params();
      const std::vector<ParamChange> changes{{0, 0, 12.0f, true}, {0, 1, 5000.0f, true}};
      if (!with_the_block) {
        host.set_param("gain", 12.0f);
        host.set_param("tone", 5000.0f);
      }
      std::uint32_t done = 0;
      while (done < 1200) {
        auto buf = testing::silence(2, block);
        const bool first = done == 0 && with_the_block;
        host.process(buf, block, first ? std::span<const ParamChange>(changes) : std::span<const ParamChange>());
        done += block;
        const std::uint32_t left = done >= 960 ? 0 : 960 - done;  // 20 ms at 48 kHz
        ASSERT_EQ(p.gain.smoothed.steps_left(), left) << "after " << done;
        ASSERT_EQ(p.tone.smoothed.steps_left(), left) << "after " << done;
      }
      EXPECT_EQ(p.gain.smoothed.current(), 12.0f);
      EXPECT_EQ(p.tone.smoothed.current(), 5000.0f);
    }
  }
}

}  // namespace
}  // namespace brimholt::plugin

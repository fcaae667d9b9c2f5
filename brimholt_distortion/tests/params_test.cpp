// The distortion's parameter set: the 35 entries hosts list with their nested ids, groups and
// names, a fresh instance's values and texts, the value-text table, and the persisted fields.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "brimholt_distortion/src/lib/distortion_params.h"
#include "framework/tests/log_capture.h"

namespace brimholt::distortion {
namespace {

// Pins what a host and a saved session see of DistortionParams. The tests build their own
// instances, so values set in one do not reach another; the process-wide part is the plugin
// logger, whose level the last test raises to trace. Parameters are checked through param_map and
// through their own conversions, plain_value_to_string one way and string_to_plain_value the
// other. Editor state takes a separate path, as string fields passed through serialize_fields and
// deserialize_fields.
TEST(DistortionParams, ListsThirtyFiveEntriesWithNestedIdsGroupsAndNames) {
  struct Row {
    const char* id;
    const char* name;
    const char* group;
  };
  // The rows are matched by index, so their order is part of the check: moving a parameter fails
  // here even if its id is unchanged. Names repeat, for instance "Gain" in four EQ groups, so only
  // the id tells such entries apart.
  const Row rows[] = {
      {"bypass", "Bypass", ""},
      {"delta", "Delta", ""},
      {"volume", "Output", ""},
      {"saturation", "Drive", ""},
      {"color", "Tone", ""},
      {"input", "Input", ""},
      {"mix", "Mix", ""},
      {"model", "Model", ""},
      {"character", "Character", ""},
      {"multiband", "Multiband", ""},
      {"crossover_low", "Low / Mid", ""},
      {"crossover_high", "Mid / High", ""},
      {"low_enable", "Low enabled", "Low band"},
      {"low_drive", "Low Drive", "Low band"},
      {"mid_enable", "Mid enabled", "Mid band"},
      {"mid_drive", "Mid Drive", "Mid band"},
      {"high_enable", "High enabled", "High band"},
      {"high_drive", "High Drive", "High band"},
      {"eq", "Static EQ", ""},
      {"eq1_enable", "Band enabled", "EQ Low shelf"},
      {"eq1_freq", "Frequency", "EQ Low shelf"},
      {"eq1_gain", "Gain", "EQ Low shelf"},
      {"eq1_q", "Q", "EQ Low shelf"},
      {"eq2_enable", "Band enabled", "EQ Low bell"},
      {"eq2_freq", "Frequency", "EQ Low bell"},
      {"eq2_gain", "Gain", "EQ Low bell"},
      {"eq2_q", "Q", "EQ Low bell"},
      {"eq3_enable", "Band enabled", "EQ High bell"},
      {"eq3_freq", "Frequency", "EQ High bell"},
      {"eq3_gain", "Gain", "EQ High bell"},
      {"eq3_q", "Q", "EQ High bell"},
      {"eq4_enable", "Band enabled", "EQ High shelf"},
      {"eq4_freq", "Frequency", "EQ High shelf"},
      {"eq4_gain", "Gain", "EQ High shelf"},
      {"eq4_q", "Q", "EQ High shelf"},
  };
  DistortionParams p;
  const auto entries = p.param_map();
  // Stops the test on a count mismatch, because the loop runs over entries and would otherwise
  // read past the end of rows.
  ASSERT_EQ(entries.size(), std::size(rows));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].id, rows[i].id) << i;
    EXPECT_EQ(entries[i].param->name(), rows[i].name) << rows[i].id;
    EXPECT_EQ(entries[i].group, rows[i].group) << rows[i].id;
  }
}

TEST(DistortionParams, AFreshInstanceShowsItsDefaults) {
  DistortionParams p;
  struct Case {
    const plugin::Param* param;
    const char* text;  // with the unit
  };
  const Case cases[] = {
      {&p.volume, "-6.0 dB"},
      {&p.saturation, "50 %"},
      {&p.color, "50 %"},
      {&p.input, "0 dB"},
      {&p.mix, "100 %"},
      {&p.model, "Distortion"},
      {&p.character, "Warm"},
      {&p.crossover_low, "250 Hz"},
      {&p.crossover_high, "4000 Hz"},
      {&p.eq_nodes[0].freq, "120 Hz"},
      {&p.eq_nodes[1].freq, "800 Hz"},
      {&p.eq_nodes[2].freq, "3500 Hz"},
      {&p.eq_nodes[3].freq, "12000 Hz"},
      {&p.eq_nodes[2].gain, "0 dB"},
      {&p.eq_nodes[3].q, "0.707"},
      {&p.bands[1].drive, "0 dB"},
  };
  // The second argument asks for the unit, which is why the expected texts carry dB, % or Hz.
  for (const Case& c : cases) EXPECT_EQ(c.param->plain_value_to_string(c.param->plain_value(), true), c.text) << c.text;
  // Volume is held as a linear gain. 20 log10(0.5) is -6.02, shown above as "-6.0 dB", while the
  // text "-6 dB" parses to about 0.5012, so the shown default does not parse back to exactly 0.5.
  EXPECT_EQ(p.volume.value(), 0.5f);
  EXPECT_FALSE(p.bypass.value() || p.delta.value() || p.multiband.value() || p.eq.value());
  // Bands and nodes start enabled although the multiband and EQ switches above start off, so
  // turning on either main switch brings in all of its parts at once.
  for (const auto& b : p.bands) EXPECT_TRUE(b.enable.value());
  for (const auto& n : p.eq_nodes) EXPECT_TRUE(n.enable.value());
  // Skewed ranges place the defaults by their factors.
  EXPECT_FLOAT_EQ(p.crossover_low.normalized_value(), std::pow((250.0f - 20.0f) / 1780.0f, 0.35f));
  // The range is 10 to 22000 Hz with a factor of 0.25: 110 / 21990 is about 0.005, and its fourth
  // root puts 120 Hz at about 0.266 of the travel instead of at the very bottom.
  EXPECT_FLOAT_EQ(p.eq_nodes[0].freq.normalized_value(), std::pow((120.0f - 10.0f) / 21990.0f, 0.25f));
}

TEST(DistortionParams, ValueTextsShowAndParse) {
  DistortionParams p;
  struct Case {
    const plugin::Param* param;
    const char* text;
    std::optional<float> plain;
  };
  const float minus6 = std::pow(10.0f, -6.0f / 20.0f);
  // Numbers may have spaces around them and a unit repeated or left out, but the unit is
  // case-sensitive: "-6 db" is refused. Percent texts are divided by 100, so "50" means 0.5. Model
  // and character accept a name in any case or an index, and an index outside the list is refused,
  // not clamped.
  const Case cases[] = {
      {&p.volume, "-inf", 0.0f},         {&p.volume, "-6 dB", minus6},       {&p.volume, "-6dB", minus6},
      {&p.volume, " -6 ", minus6},       {&p.volume, "-6dBdB", minus6},      {&p.volume, "-6 db", std::nullopt},
      {&p.volume, "loud", std::nullopt}, {&p.saturation, "50 %", 0.5f},      {&p.saturation, "50%%", 0.5f},
      {&p.saturation, "50", 0.5f},       {&p.saturation, "%", std::nullopt}, {&p.mix, "lots", std::nullopt},
      {&p.model, " OVERDRIVE ", 2.0f},   {&p.model, "overdrive", 2.0f},      {&p.model, "2", 2.0f},
      {&p.model, "3", std::nullopt},     {&p.model, "fuzz", std::nullopt},   {&p.model, "-1", std::nullopt},
      {&p.character, "vintage", 3.0f},   {&p.character, "3", 3.0f},          {&p.character, "Clean", 0.0f},
      {&p.character, "4", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<float> v = c.param->string_to_plain_value(c.text);
    // Has to be an ASSERT: a text that parsed against expectation would otherwise go on to
    // dereference the empty c.plain.
    ASSERT_EQ(v.has_value(), c.plain.has_value()) << c.text;
    if (v) {
      EXPECT_FLOAT_EQ(*v, *c.plain) << c.text;
    }
  }
  EXPECT_EQ(p.volume.plain_value_to_string(0.0f, false), "-inf");
  EXPECT_EQ(p.volume.plain_value_to_string(1.0f, false), "0.0");
  // 20 log10(0.999) is about -0.009, which one decimal would round to a negative zero.
  EXPECT_EQ(p.volume.plain_value_to_string(0.999f, false), "0.0");  // not "-0.0"
  // Silence has no finite level in dB, so its text, unit included, must parse back to a gain of
  // exactly 0.
  EXPECT_EQ(p.volume.string_to_plain_value(p.volume.plain_value_to_string(0.0f, true)), 0.0f);
  // The text functions clamp their index, unlike the parser: -4 shows the first model and 9 the
  // last.
  EXPECT_EQ(model_text(-4), "Distortion");
  EXPECT_EQ(model_text(9), "Overdrive");
  EXPECT_EQ(character_text(2), "Aggressive");
}

TEST(DistortionParams, StoresOnlyTheEditorStateAndKeepsTheSizeWhenItDoesNotParse) {
  DistortionParams saved;
  saved.editor_state->set_size({1300, 760});
  plugin::FieldMap fields = saved.serialize_fields();
  // Parameter values are not among the fields; the one entry is the editor state.
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields.begin()->first, "editor-state");

  DistortionParams restored;
  restored.deserialize_fields(fields);
  EXPECT_EQ(restored.editor_state->size(), (plugin::EditorSize{1300, 760}));
  // A second load into the same instance: text that is not valid JSON must leave the size from the
  // first load in place, not put the default back.
  restored.deserialize_fields({{"editor-state", "{not json"}});
  EXPECT_EQ(restored.editor_state->size(), (plugin::EditorSize{1300, 760}));
}

TEST(DistortionParams, AStoredKeyNobodyKnowsIsLoggedOnceAtTraceLevel) {
  testing::LogCapture log;
  // Set before the load, since spdlog drops messages below the logger's level and the counts would
  // then be 0.
  plugin::logger().set_level(spdlog::level::trace);
  DistortionParams p;
  p.deserialize_fields(
      {{"eq1_memo", "1"}, {"low_notes", "2"}, {"editor-state", R"({"size":{"width":1400,"height":800}})"}});
  EXPECT_EQ(log.count("Unknown serialized field name: eq1_memo"), 1u);
  EXPECT_EQ(log.count("Unknown serialized field name: low_notes"), 1u);
  // The two unknown keys begin like the ids of an EQ node and of the low band. A nested group that
  // logged the key again with its prefix cut off would show up here as "memo".
  EXPECT_EQ(log.count("Unknown serialized field name: memo"), 0u);
  // Two trace lines in total: one for each unknown key and none for editor-state, which is
  // recognised and still applied beside them.
  EXPECT_EQ(log.count("[trace]"), 2u);
  EXPECT_EQ(p.editor_state->size(), (plugin::EditorSize{1400, 800}));
}

}  // namespace
}  // namespace brimholt::distortion

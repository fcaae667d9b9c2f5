// The echo's parameters as hosts and stored states see them: ids, order, defaults, the
// skewed ranges, the percent texts and the persisted fields.
#include "brimholt_echo/src/lib/echo_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/tests/log_capture.h"

namespace brimholt::echo {
namespace {

// A row's index here is the parameter's place in param_map(), so a reordered, added or removed
// parameter fails the test even when its own values are right.
TEST(EchoParams, IdsOrderAndDefaults) {
  EchoParams p;
  struct Row {
    const char* id;
    const char* name;
    // In plain units, not normalized: feedback's default is 0.35, the value that shows as "35%".
    float default_plain;
  };
  const std::vector<Row> rows = {
      {"time", "Delay", 375.0f},
      {"sync", "Sync", 0.0f},
      {"division", "Delay division", 2.0f},
      {"manual_bpm_mode", "Manual BPM mode", 0.0f},
      {"manual_bpm", "Tempo", 120.0f},
      {"modulation_rate", "Rate", 0.5f},
      {"modulation_depth_ms", "Depth", 0.0f},
      {"delay_start", "Delay Start", 0.0f},
      {"phrase_clock", "Phrase clock", 0.0f},
      {"phrase_beats", "Phrase length", 4.0f},
      {"phrase_origin_beats", "Phrase origin", 0.0f},
      {"phrase_duration_ms", "Phrase duration", 2000.0f},
      {"feedback", "Feedback", 0.35f},
      {"mix", "Mix", 0.25f},
      {"drive", "Drive", 0.0f},
      {"low_cut", "Low Cut", 80.0f},
      {"high_cut", "High Cut", 8000.0f},
      {"ping_pong", "Ping-Pong", 0.0f},
      {"output", "Output", 0.0f},
      {"bypass", "Bypass", 0.0f},
      {"delta", "Delta", 0.0f},
  };
  const auto map = p.param_map();
  // The loop below indexes both lists with the same i, so a difference in length has to end the
  // test here.
  ASSERT_EQ(map.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(map[i].id, rows[i].id) << i;
    EXPECT_EQ(map[i].param->name(), rows[i].name) << rows[i].id;
    EXPECT_FLOAT_EQ(map[i].param->default_plain_value(), rows[i].default_plain) << rows[i].id;
    EXPECT_TRUE(map[i].group.empty()) << rows[i].id;
  }
}

TEST(EchoParams, SkewedRangesPlaceTheDefaults) {
  EchoParams p;
  // A linear range starting near zero would put 80 Hz or 2000 ms at its plain share of the span;
  // these positions pin the curve, within 0.001.
  EXPECT_NEAR(p.phrase_duration_ms.preview_normalized(2000.0f), 0.303f, 0.001f);
  EXPECT_NEAR(p.low_cut.preview_normalized(80.0f), 0.376f, 0.001f);
  // 1000.5 is the midpoint of 1 and 2000, so half is what an unskewed range with those ends gives.
  EXPECT_FLOAT_EQ(p.time.preview_normalized(1000.5f), 0.5f);
}

TEST(EchoParams, TextsShowAndParse) {
  EchoParams p;
  struct Case {
    const char* text;
    std::optional<float> plain;
  };
  // A bare number is read as a percentage, so "35" gives 0.35 and not 35. Leading blanks, a blank
  // before the sign and a doubled sign are accepted, but a blank after the sign is refused. "200"
  // parses as 2.0 and comes back clamped to 0.95.
  for (const Case k :
       {Case{"35", 0.35f}, Case{"35%", 0.35f}, Case{"35 %", 0.35f}, Case{" 35%%", 0.35f}, Case{"50% ", std::nullopt},
        Case{"half", std::nullopt}, Case{"%", std::nullopt}, Case{"200", 0.95f}}) {
    const std::optional<float> v = p.feedback.string_to_plain_value(k.text);
    // Both sides agree on having a value past this point, so testing v alone is enough before
    // reading k.plain.
    ASSERT_EQ(v.has_value(), k.plain.has_value()) << k.text;
    if (v) {
      EXPECT_FLOAT_EQ(*v, *k.plain) << k.text;
    }
  }
  EXPECT_EQ(p.feedback.plain_value_to_string(0.35f, true), "35%");
  EXPECT_EQ(p.mix.plain_value_to_string(1.0f, true), "100%");
  EXPECT_EQ(p.time.plain_value_to_string(375.0f, true), "375.00 ms");
  EXPECT_EQ(p.manual_bpm.plain_value_to_string(120.0f, true), "120.0 BPM");
  // Shown without decimals: 80.4 is rounded in the text.
  EXPECT_EQ(p.low_cut.plain_value_to_string(80.4f, true), "80 Hz");
  EXPECT_EQ(p.output.plain_value_to_string(-3.0f, true), "-3.00 dB");
  EXPECT_EQ(p.division.plain_value_to_string(5.0f, true), "1/8D");
  EXPECT_EQ(p.phrase_clock.plain_value_to_string(1.0f, true), "Host beats");
}

TEST(EchoParams, AnExtraStoredFieldIsLoggedOnceAndTheSizeStillRestores) {
  EchoParams saved;
  saved.editor_state->set_size({1300, 760});
  plugin::FieldMap fields = saved.serialize_fields();
  ASSERT_EQ(fields.size(), 1u);
  fields["phrase_memo"] = "x";
  // Constructed before the restore, so the message about the extra field falls inside the capture.
  testing::LogCapture log;
  EchoParams restored;
  restored.deserialize_fields(fields);
  EXPECT_EQ(restored.editor_state->size(), (plugin::EditorSize{1300, 760}));
  EXPECT_EQ(log.count("Unknown serialized field name: phrase_memo"), 1u);
}

}  // namespace
}  // namespace brimholt::echo

// The stereo analyser's parameter set and the settings it hands the capture engine, and its
// persisted fields, through the offline host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brimholt_scope/src/lib/scope_plugin.h"
#include "framework/testing/offline_host.h"
#include "framework/tests/log_capture.h"

namespace brimholt::scope {
namespace {

// The offline host is built from the plug-in's own product description, and scope() gives the
// running instance as a ScopePlugin. A test can therefore set parameters the way a host does and
// then read the plug-in's internals directly.
struct Host : testing::OfflineHost {
  Host() : OfflineHost(plugin::product_description()) {}
  ScopePlugin& scope() { return plugin_as<ScopePlugin>(); }
};

TEST(ScopeParams, FortyRowsInMapOrderWithTheirDefaultsRangesAndUnits) {
  struct Row {
    const char* id;
    const char* name;
    plugin::ParamKind kind;
    float min, max, def;
    const char* unit;
    bool smoothed;
  };
  using K = plugin::ParamKind;
  // Rows are matched with the parameter map by index, so a parameter added or moved in the middle
  // shifts those after it and needs the same change here.
  const Row rows[] = {
      {"bypass", "Bypass", K::Bool, 0, 1, 0, "", false},
      {"freeze", "Freeze display", K::Bool, 0, 1, 0, "", false},
      {"head_view", "Anatomical head", K::Bool, 0, 1, 1, "", false},
      {"stereo_plot", "Stereo plot", K::Int, 0, 1, 0, "", false},
      {"target_lufs", "Target LUFS", K::Float, -30, -6, -14, " LUFS", false},
      {"delta", "Delta", K::Bool, 0, 1, 0, "", false},
      {"width", "Width", K::Float, 0, 2, 1, "", true},
      {"focus", "Focus", K::Float, 0, 1, 0, "", true},
      {"rotation", "Rotation", K::Float, -90, 90, 0, "°", true},
      {"balance", "Balance", K::Float, -1, 1, 0, "", true},
      {"split", "Focus / width split", K::Float, 20, 1000, 150, " Hz", true},
      {"output", "Output", K::Float, -24, 12, 0, " dB", true},
      {"strength", "Strength", K::Int, 0, 2, 1, "", false},
      {"monitor", "Audition", K::Int, 0, 5, 0, "", false},
      {"measurement_source", "Measurement tap", K::Int, 0, 1, 1, "", false},
      {"workspace", "Workspace", K::Int, 0, 5, 0, "", false},
      {"spectrum_panel", "Spectrum panel", K::Int, 0, 3, 0, "", false},
      {"dynamics_panel", "Dynamics panel", K::Int, 0, 3, 0, "", false},
      {"window_ms", "Capture / statistics window", K::Float, 10, 1000, 100, " ms", false},
      {"zoom", "Display zoom", K::Float, 0.1f, 16, 1, "", false},
      {"scope_trigger", "Scope trigger", K::Int, 0, 2, 0, "", false},
      {"scope_overlay", "Scope lanes", K::Int, 0, 1, 0, "", false},
      {"cursor_a", "Cursor A", K::Float, 0, 100, 25, "", false},
      {"cursor_b", "Cursor B", K::Float, 0, 100, 75, "", false},
      {"clip_threshold", "Clip sample threshold", K::Float, -24, 6, 0, " dBFS", false},
      {"flux_threshold", "Flux onset threshold", K::Float, 0.01f, 1, 0.3f, "", false},
      {"cooldown_ms", "Onset cooldown", K::Float, 10, 2000, 100, " ms", false},
      {"attack_ms", "Follower attack", K::Float, 0.1f, 500, 10, " ms", false},
      {"release_ms", "Follower release", K::Float, 1, 2000, 100, " ms", false},
      {"envelope_mode", "Follower", K::Int, 0, 1, 0, "", false},
      {"low_split", "Low / mid split", K::Float, 20, 2000, 250, " Hz", false},
      {"high_split", "Mid / high split", K::Float, 2000, 16000, 4000, " Hz", false},
      {"smoothing", "Spectrum smoothing", K::Float, 0, 2000, 200, " ms", false},
      {"peak_hold", "Spectrum peak hold", K::Bool, 0, 1, 0, "", false},
      {"range_db", "Spectrum floor range", K::Float, 30, 150, 90, " dB", false},
      {"intensity", "Waterfall display offset", K::Float, -30, 30, 0, " dB", false},
      {"time_seconds", "Waterfall history", K::Float, 1, 10, 5, " s", false},
      {"max_lag", "Maximum alignment lag", K::Int, 1, 2048, 2048, "", false},
      {"align_source", "Alignment channel", K::Int, 0, 2, 0, "", false},
      {"envelope_threshold", "Follower display threshold", K::Float, -60, 0, -12, " dBFS", false},
  };
  ScopeParams p;
  const auto& entries = p.entries();
  // Fatal, because the loop indexes entries by the table's length and would read past the end of a
  // shorter map.
  ASSERT_EQ(entries.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.id);
    EXPECT_EQ(entries[i].id, r.id);
    const plugin::Param& param = *entries[i].param;
    EXPECT_EQ(param.name(), r.name);
    EXPECT_EQ(param.kind(), r.kind);
    EXPECT_EQ(param.unit(), r.unit);
    EXPECT_EQ(param.default_plain_value(), r.def);
    // A freshly built set must already stand at its defaults, before a host has set anything.
    EXPECT_EQ(param.plain_value(), r.def);
    // Normalised 0 and 1 must land exactly on the ends of the range: -90 and 90 for rotation, 0
    // and 1 for a switch.
    EXPECT_EQ(param.preview_plain(0.0f), r.min);
    EXPECT_EQ(param.preview_plain(1.0f), r.max);
    EXPECT_FALSE(param.step_size());
    // The range factor and the smoother are read from float parameters; for another type the cast
    // gives null and the block is skipped.
    if (const auto* f = dynamic_cast<const plugin::FloatParam*>(&param)) {
      EXPECT_EQ(f->range().factor, 1.0f) << "linear";
      // Compared both ways: a smoothed row must ramp linearly and an unsmoothed one such as zoom
      // must not, so smoothing added by accident fails too.
      EXPECT_EQ(f->smoothed.style() == plugin::Smoother::Style::Linear, r.smoothed);
      if (r.smoothed) {
        EXPECT_EQ(f->smoothed.time_ms(), 20.0f);
      }
    }
  }
}

// Twenty parameters are set through the host, then one settings snapshot is taken. None of the
// values equals its parameter's default, so a mapped field that ignores its parameter and keeps
// the default fails.
TEST(ScopeParams, TheCaptureSettingsMapTheCurrentValues) {
  Host h;
  const std::vector<std::pair<const char*, float>> values = {
      {"max_lag", 300},         {"cursor_a", 10},     {"cursor_b", 90},   {"window_ms", 250},   {"zoom", 4},
      {"attack_ms", 2},         {"release_ms", 900},  {"low_split", 120}, {"high_split", 8000}, {"smoothing", 0},
      {"cooldown_ms", 50},      {"range_db", 120},    {"intensity", -6},  {"time_seconds", 8},  {"clip_threshold", -3},
      {"flux_threshold", 0.5f}, {"envelope_mode", 1}, {"freeze", 1},      {"peak_hold", 1},     {"width", 2.0f}};
  for (const auto& [id, v] : values) h.set_param(id, v);
  const analysis::AnalysisSettings s = h.scope().scope_params()->analysis_settings();
  EXPECT_EQ(s.bin_count, 128u);
  EXPECT_EQ(s.max_lag, 300u);
  // Cursors are percentages as parameters and fractions in the settings: 10 becomes 0.1 and 90
  // becomes 0.9. The division may round, hence the tolerant comparison.
  EXPECT_FLOAT_EQ(s.cursor_a, 0.1f);
  EXPECT_FLOAT_EQ(s.cursor_b, 0.9f);
  EXPECT_EQ(s.window_ms, 250.0f);
  EXPECT_EQ(s.zoom, 4.0f);
  EXPECT_EQ(s.mode, 0u);
  EXPECT_EQ(s.option, 0u);
  EXPECT_EQ(s.reference_hz, 440.0f);
  // This is not the follower display threshold: envelope_threshold is left at its default of -12
  // while this field is 0.
  EXPECT_EQ(s.threshold, 0.0f);
  EXPECT_EQ(s.attack_ms, 2.0f);
  EXPECT_EQ(s.release_ms, 900.0f);
  EXPECT_EQ(s.low_split_hz, 120.0f);
  EXPECT_EQ(s.high_split_hz, 8000.0f);
  // Zero is the lower end of the smoothing range and must arrive as zero, not be replaced by a
  // minimum or the default of 200.
  EXPECT_EQ(s.smoothing_ms, 0.0f);
  EXPECT_EQ(s.cooldown_ms, 50.0f);
  EXPECT_EQ(s.range_db, 120.0f);
  EXPECT_EQ(s.intensity_db, -6.0f);
  EXPECT_EQ(s.time_seconds, 8.0f);
  EXPECT_EQ(s.clip_threshold_db, -3.0f);
  EXPECT_EQ(s.flux_threshold, 0.5f);
  EXPECT_EQ(s.envelope_mode, 1u);
  EXPECT_TRUE(s.freeze);
  EXPECT_TRUE(s.peak_hold);
}

TEST(ScopePlugin, EditorStateRoundTripsAndAnUnknownFieldIsLoggedOnce) {
  Host h;
  h.scope().scope_params()->editor_state->set_size({1300, 800});
  const std::string saved = h.save_state();
  // A second, fresh host, so the size checked below can come from nowhere but the saved state.
  Host restored;
  ASSERT_TRUE(restored.restore_state(saved));
  EXPECT_EQ(restored.scope().scope_params()->editor_state->size(), (plugin::EditorSize{1300, 800}));

  testing::LogCapture log;
  // The fields are passed in directly, without a surrounding state. The first has a known name but
  // broken JSON, and the size restored earlier must survive it. The second is valid JSON under an
  // unknown name, so the message counted below is about the name and not the content.
  restored.scope().scope_params()->deserialize_fields({{"editor-state", "{not json"}, {"head-state", "{}"}});
  EXPECT_EQ(restored.scope().scope_params()->editor_state->size(), (plugin::EditorSize{1300, 800}));
  EXPECT_EQ(log.count("Unknown serialized field name: head-state"), 1u) << log.text();
}

}  // namespace
}  // namespace brimholt::scope

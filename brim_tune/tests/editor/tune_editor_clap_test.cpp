// The finished pitch corrector end to end: the scale analysis is started and adopted with the
// editor's own clicks (driven headless over an instance of the plug-in in this process), every
// gesture reaches the built .clap as the parameter events a host sends on the editor's behalf,
// and the same audio runs through the .clap and through the editor's instance, so the panel
// shows what the .clap found and delivered.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "brim_tune/src/editor/target_notes.h"
#include "brim_tune/src/lib/tune_plugin.h"
#include "framework/clap/tests/clap_test_host.h"
#include "framework/clap/tests/gesture_events.h"
#include "framework/plugin/params.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"

namespace brimholt::tune {
namespace {

using clap::testing::InputEvents;
using clap::testing::PluginModule;
using clap::testing::TestHost;
using clap::testing::TestPlugin;
using testing::RecordingGuiContext;

constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 512;

// Tones of `hz` in turn, each `note_s` long with 10 ms fades at both ends, for `seconds`, on
// both channels.
testing::Channels tones(const std::vector<double>& hz, double note_s, double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * kRate);
  const auto per_note = static_cast<std::size_t>(note_s * kRate);
  const double fade = 0.01 * kRate;
  testing::Channels in(2, std::vector<float>(frames));
  double phase = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double at = static_cast<double>(i % per_note);
    const double edge = std::min({1.0, at / fade, (static_cast<double>(per_note) - at) / fade});
    phase += 2.0 * std::numbers::pi * hz[(i / per_note) % hz.size()] / kRate;
    in[0][i] = in[1][i] = static_cast<float>(0.3 * edge * std::sin(phase));
  }
  return in;
}

class TuneEditorThroughClap : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = PluginModule::open(BRIMHOLT_CLAP_PLUGIN_PATH, &error);
    ASSERT_TRUE(module_) << error;
    clap_ = std::make_unique<TestPlugin>(*module_, clap_host_);
    ASSERT_TRUE(clap_->ok());
    ASSERT_TRUE(clap_->activate(kRate, 1, kBlock));
    ASSERT_TRUE(host_.activate(static_cast<float>(kRate), kBlock));
    harness_ = testing::GuiHarness::for_editor(host_.instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(3);
  }
  void TearDown() override {
    harness_.reset();
    clap_.reset();
    module_.reset();
  }

  TuneParams& params() { return *host_.plugin_as<TunePlugin>().tune_params(); }
  void click_text(std::string_view text) {
    const auto at = harness_->text_center(text);
    ASSERT_TRUE(at) << text;
    harness_->click(*at);
    harness_->run_frame();
  }
  // Hands every recorded gesture's values to the .clap, in order, as a host does with the
  // changes its plug-in's editor reports.
  void forward_gestures() {
    ASSERT_TRUE(harness_->recorder()->gestures_well_formed());
    const InputEvents events = clap::testing::gesture_events(*harness_->recorder(), host_);
    harness_->recorder()->clear();
    clap_->flush(events);
  }
  // A value set the way a host's automation does, on both sides.
  void automate(const char* id, float plain) {
    host_.set_param(id, plain);
    InputEvents events;
    events.param_value(0, plugin::host_param_id(id), plain);
    clap_->flush(events);
  }
  void expect_clap(const char* id, double plain) {
    const auto v = clap_->value(plugin::host_param_id(id));
    ASSERT_TRUE(v) << id;
    EXPECT_EQ(*v, plain) << id;
    EXPECT_EQ(host_.param(id).plain_value(), static_cast<float>(plain)) << id;
  }
  // The same input through the .clap and through the editor's instance: the same output.
  void play(const testing::Channels& in) {
    const clap::testing::Render through_clap = clap::testing::render(*clap_, {in}, kBlock);
    const testing::RenderResult here = host_.render(in, kBlock);
    ASSERT_EQ(through_clap.outputs[0].size(), 2u);
    for (std::size_t c = 0; c < 2; ++c)
      for (std::size_t i = 0; i < in[c].size(); i += 97)
        ASSERT_EQ(through_clap.outputs[0][c][i], here.output[c][i]) << "channel " << c << " frame " << i;
    harness_->run_frames(2);
  }

  std::unique_ptr<PluginModule> module_;
  TestHost clap_host_;
  std::unique_ptr<TestPlugin> clap_;
  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(TuneEditorThroughClap, AnalysedScaleAdoptedThenA430HzToneCorrectedToA4) {
  // Analysis on, then five seconds of C, E and G.
  click_text(kAnalyzeText);
  forward_gestures();
  expect_clap("scale_detect", 1.0);
  play(tones({261.63, 329.63, 392.0}, 0.4, 5.0));
  EXPECT_TRUE(harness_->find_drawn_text("Analysis complete \u00b7 C Major is active"));
  const auto saved = clap_->save();
  ASSERT_TRUE(saved);
  EXPECT_EQ(nlohmann::json::parse(*saved)["fields"]["detected-scale"], "0") << "the .clap found C Major too";

  // Adopted as the editable key and scale.
  click_text(kAdoptText);
  forward_gestures();
  for (const auto& [id, plain] : {std::pair{"key", 0.0}, std::pair{"scale", 0.0}, std::pair{"chromatic", 0.0},
                                  std::pair{"use_scale", 1.0}, std::pair{"scale_detect", 0.0}})
    expect_clap(id, plain);
  harness_->run_frame();
  EXPECT_FALSE(harness_->find_drawn_text("Analysis complete"));

  // A steady 430 Hz tone without flex-tune or pitch modulation: corrected to A4 at 440 Hz.
  automate("flex_tune", 0.0f);
  automate("mod_pitch_amt", 0.0f);
  play(tones({430.0}, 3.0, 3.0));
  EXPECT_TRUE(harness_->text_record("A4"));
  const auto correction = harness_->find_text("Correction ");
  ASSERT_EQ(correction.size(), 1u);
  const float cents = std::strtof(correction[0].text.c_str() + std::string_view("Correction ").size(), nullptr);
  // The detector reads the tone within a cent or two; the target is A4 exactly.
  EXPECT_NEAR(cents, 39.8f, 1.5f) << correction[0].text;
  const auto input = harness_->find_text("Input ");
  ASSERT_EQ(input.size(), 1u);
  EXPECT_NE(input[0].text.find("predicted 440.0 Hz"), std::string::npos) << input[0].text;

  // Header and footer readouts measured and finite.
  const auto header = harness_->find_drawn_text("LUFS");
  ASSERT_TRUE(header);
  const auto footer = harness_->find_drawn_text("dBTP");
  ASSERT_TRUE(footer);
  for (const std::string& readout : {header->text, footer->text}) {
    EXPECT_EQ(readout.find("\u2014"), std::string::npos) << readout;  // not measured yet
    EXPECT_EQ(readout.find("\u221e"), std::string::npos) << readout;  // silence
    EXPECT_EQ(readout.find("nan"), std::string::npos) << readout;
  }
}

}  // namespace
}  // namespace brimholt::tune

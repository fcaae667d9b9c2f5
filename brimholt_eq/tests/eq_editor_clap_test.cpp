// The finished equaliser end to end: bands are made with the editor's own gestures (driven
// headless over an instance of the plug-in in this process), every gesture reaches the built
// .clap as the parameter events a host sends on the editor's behalf, and a multi-tone at
// 48 kHz through the .clap is filtered by exactly the response the editor draws. The
// instance behind the editor processes the same audio, so its analyser and telemetry, and
// the readouts, show what the .clap delivered.
#include <imgui.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "brimholt_eq/src/lib/eq_plugin.h"
#include "brimholt_eq/src/ui/response_plot.h"
#include "framework/clap/tests/clap_test_host.h"
#include "framework/clap/tests/gesture_events.h"
#include "framework/plugin/params.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"

namespace brimholt::eq {
namespace {

using clap::testing::InputEvents;
using clap::testing::PluginModule;
using clap::testing::TestHost;
using clap::testing::TestPlugin;
using testing::RecordingGuiContext;

constexpr float kRate = 48000.0f;
constexpr double kRateD = 48000.0;
constexpr std::size_t kWindow = 16384;  // the analyser's window at 48 kHz
constexpr double kBinHz = kRateD / static_cast<double>(kWindow);
constexpr std::uint32_t kBlock = 512;
constexpr std::size_t kFrames = 4 * 48000;  // long enough for every loudness readout
constexpr double kToneAmplitude = 0.02;     // the bell's band stays far below its threshold
// Tones on analysis bins (a whole number of cycles in the window): in the low cut's stop
// band, on its slope, near the bell, between and above.
constexpr int kToneBins[] = {20, 31, 70, 342, 1024, 3413};

testing::Channels multi_tone() {
  testing::Channels in(2, std::vector<float>(kFrames, 0.0f));
  for (std::size_t i = 0; i < kFrames; ++i) {
    double s = 0.0;
    for (const int k : kToneBins)
      s += kToneAmplitude * std::sin(2.0 * std::numbers::pi * k * kBinHz * static_cast<double>(i) / kRateD);
    in[0][i] = static_cast<float>(s);
    in[1][i] = static_cast<float>(0.5 * s);
  }
  return in;
}

// The level in dB of the bin-centred tone at bin k over the last window of x.
double tone_level_db(const std::vector<float>& x, int k) {
  double re = 0.0;
  double im = 0.0;
  const std::size_t start = x.size() - kWindow;
  for (std::size_t i = 0; i < kWindow; ++i) {
    const double phase = 2.0 * std::numbers::pi * k * static_cast<double>(i) / static_cast<double>(kWindow);
    re += static_cast<double>(x[start + i]) * std::cos(phase);
    im += static_cast<double>(x[start + i]) * std::sin(phase);
  }
  return 10.0 * std::log10(re * re + im * im);
}

class EqEditorThroughClap : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = PluginModule::open(BRIMHOLT_CLAP_PLUGIN_PATH, &error);
    ASSERT_TRUE(module_) << error;
    clap_ = std::make_unique<TestPlugin>(*module_, clap_host_);
    ASSERT_TRUE(clap_->ok());
    ASSERT_TRUE(clap_->activate(kRate, 1, kBlock));
    ASSERT_TRUE(host_.activate(kRate, kBlock));
    harness_ = testing::GuiHarness::for_editor(host_.instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(3);
  }
  void TearDown() override {
    harness_.reset();
    clap_.reset();
    module_.reset();
  }

  EqParams& params() { return *host_.plugin_as<EqPlugin>().eq_params(); }
  std::optional<gui::Vec2> text_at(std::string_view text) {
    const auto r = harness_->text_record(text);
    if (!r) return std::nullopt;
    return r->rect.center();
  }
  // The plot point of a frequency and a gain, from the grid the plot draws: a frequency
  // label sits 2 right of its line, a gain label 2 above its line.
  gui::Vec2 plot_point(const char* frequency_label, const char* gain_label) {
    const auto f = harness_->text_record(frequency_label);
    const auto g = harness_->text_record(gain_label);
    EXPECT_TRUE(f && g) << frequency_label << " " << gain_label;
    if (!f || !g) return {};
    return {f->rect.left() - 2.0f, g->rect.bottom() + 2.0f};
  }
  void secondary_click(gui::Vec2 at) {
    harness_->click(at, gui::PointerButton::Secondary);
    harness_->run_frames(2);
  }
  // The centre of an item as drawn this frame (the design system's own texts and the
  // toolkit's menu items alike).
  std::optional<gui::Vec2> item_at(std::string_view text) {
    if (const auto at = harness_->text_center(text)) return at;
    for (const auto& t : harness_->drawn_texts()) {
      if (t.text == text) return t.rect.center();
    }
    return std::nullopt;
  }
  void choose(std::string_view item) {
    const auto at = item_at(item);
    ASSERT_TRUE(at) << item;
    harness_->click(*at);
    harness_->run_frames(2);
  }
  void open_submenu(std::string_view item) {
    const auto at = item_at(item);
    ASSERT_TRUE(at) << item;
    harness_->move_to(*at);
    harness_->run_frames(3);
  }
  // Hands every recorded gesture's values to the .clap, in order, as a host does with the
  // changes its plug-in's editor reports.
  void forward_gestures() {
    ASSERT_TRUE(harness_->recorder()->gestures_well_formed());
    const InputEvents events = clap::testing::gesture_events(*harness_->recorder(), host_);
    harness_->recorder()->clear();
    clap_->flush(events);
  }

  std::unique_ptr<PluginModule> module_;
  TestHost clap_host_;
  std::unique_ptr<TestPlugin> clap_;
  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(EqEditorThroughClap, BandsMadeInTheEditorFilterTheClapAsTheEditorDrawsIt) {
  // A bell near 1 kHz at +6 dB: a double click on empty plot space.
  harness_->double_click(plot_point("1k", "+6dB"));
  harness_->run_frame();
  ASSERT_EQ(params().active_bands_count.value(), 1);
  const BandParams& bell = params().bands[0];
  EXPECT_EQ(bell.type.value(), static_cast<std::int32_t>(BandType::Bell));
  EXPECT_NEAR(bell.freq.value(), 1000.0f, 20.0f);
  EXPECT_NEAR(bell.gain.value(), 6.0f, 0.2f);

  // A low cut at 100 Hz, 48 dB/oct, through the menus: the plot menu adds a bell at 0 dB,
  // the band's own menu makes it a low cut and sets its slope.
  secondary_click(plot_point("100", "+0dB"));
  choose("Add bell band");
  ASSERT_EQ(params().active_bands_count.value(), 2);
  const auto handle2 = text_at("2");
  ASSERT_TRUE(handle2);
  secondary_click(*handle2);
  open_submenu("Filter type");
  choose("Low Cut / High-pass");
  secondary_click(*text_at("2"));
  open_submenu("Cut slope");
  choose("48 dB/oct");
  const BandParams& cut = params().bands[1];
  EXPECT_EQ(cut.type.value(), static_cast<std::int32_t>(BandType::LowCut));
  EXPECT_EQ(cut.slope.value(), 2);
  EXPECT_NEAR(cut.freq.value(), 100.0f, 2.0f);

  // The bell made dynamic through its menu.
  secondary_click(*text_at("1"));
  choose("Dynamic EQ");
  EXPECT_TRUE(bell.dynamic.value());
  harness_->click(*text_at("TONE / EQUALIZER"));  // a click outside closes the menu
  harness_->run_frame();
  EXPECT_FALSE(item_at("Dynamic EQ"));

  // Every edit reaches the .clap.
  forward_gestures();
  for (const char* id : {"active_bands_count", "b1_type", "b1_freq", "b1_gain", "b1_q", "b1_dynamic", "b1_enable",
                         "b1_present", "b2_type", "b2_freq", "b2_slope", "b2_enable", "b2_present"}) {
    const auto clap_value = clap_->value(plugin::host_param_id(id));
    ASSERT_TRUE(clap_value) << id;
    EXPECT_FLOAT_EQ(static_cast<float>(*clap_value), host_.param(id).plain_value()) << id;
  }

  // The multi-tone through the .clap and through the editor's instance: the same audio.
  const testing::Channels in = multi_tone();
  const clap::testing::Render through_clap = clap::testing::render(*clap_, {in}, kBlock);
  const testing::RenderResult here = host_.render(in, kBlock);
  ASSERT_EQ(through_clap.outputs[0].size(), 2u);
  for (std::size_t c = 0; c < 2; ++c) {
    for (std::size_t i = kFrames - kWindow; i < kFrames; ++i) {
      ASSERT_NEAR(through_clap.outputs[0][c][i], here.output[c][i], 1e-6f) << "channel " << c << " frame " << i;
    }
  }
  harness_->run_frames(3);

  const EqPlugin& plugin = host_.plugin_as<EqPlugin>();
  const BandSnapshot snapshot = band_snapshot(params(), 2);
  const auto telemetry = plugin.telemetry()->read();
  ASSERT_TRUE(telemetry);
  EXPECT_NEAR(plugin.dynamic_offsets()->load(0), 0.0f, 0.01f) << "the bell's band stays below its threshold";

  // The editor's own analyser is valid now (its plot drops the "unavailable" message, checked
  // below); an analyser over the same capture ring gives the spectra it draws.
  SpectrumAnalyzer analyser(kRate);
  analyser.update(*plugin.capture());
  ASSERT_TRUE(analyser.valid());
  ASSERT_EQ(analyser.fft_size(), kWindow);

  for (const int k : kToneBins) {
    SCOPED_TRACE(k);
    const float f = static_cast<float>(k * kBinHz);
    const float expected = static_response_db(snapshot, params().output.value(), f, kRate);
    for (std::size_t c = 0; c < 2; ++c) {
      const double measured = tone_level_db(through_clap.outputs[0][c], k) - tone_level_db(in[c], k);
      EXPECT_NEAR(measured, expected, 0.1) << "channel " << c << " at " << f << " Hz";
    }
    EXPECT_NEAR(telemetry->response_db(f, kRate), expected, 0.1) << "the live response curve";
    const auto bin = static_cast<std::size_t>(k);
    EXPECT_NEAR(analyser.output_spectrum_db()[bin] - analyser.input_spectrum_db()[bin], expected, 0.1)
        << "the analyser";
  }

  // What the frame draws: the section, both handles, finite readouts, no placeholder.
  harness_->run_frame();
  EXPECT_TRUE(harness_->find_drawn_text(kResponseSectionTitle));
  EXPECT_TRUE(harness_->text_record("1"));
  EXPECT_TRUE(harness_->text_record("2"));
  const auto header = harness_->find_drawn_text("LUFS");
  ASSERT_TRUE(header);
  const auto footer = harness_->find_drawn_text("dBTP");
  ASSERT_TRUE(footer);
  for (const std::string& readout : {header->text, footer->text}) {
    EXPECT_EQ(readout.find("\u2014"), std::string::npos) << readout;  // not measured yet
    EXPECT_EQ(readout.find("\u221e"), std::string::npos) << readout;  // silence
    EXPECT_EQ(readout.find("nan"), std::string::npos) << readout;
  }
  for (const auto& t : harness_->drawn_texts()) {
    for (const char* message : {"busy", "unavailable", "Waiting"}) {
      EXPECT_EQ(t.text.find(message), std::string::npos) << t.text;
    }
  }
}

}  // namespace
}  // namespace brimholt::eq

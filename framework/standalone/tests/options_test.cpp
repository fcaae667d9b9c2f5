#include "framework/standalone/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace brimholt::standalone {
namespace {

plugin::PluginDescription two_layouts() {
  plugin::PluginDescription d;
  d.name = "Brimholt Example";
  d.version = "0.6.1";
  plugin::AudioLayout with_aux;
  with_aux.aux_input_channels = {2};
  with_aux.aux_input_names = {"Sidechain"};
  d.audio_layouts = {with_aux, plugin::AudioLayout{}};
  return d;
}

ParseOutcome parse(const std::vector<std::string>& args) {
  static const plugin::PluginDescription description = two_layouts();
  std::vector<const char*> argv{"brimholt_example_standalone"};
  for (const auto& a : args) argv.push_back(a.c_str());
  return parse_options(description, static_cast<int>(argv.size()), argv.data());
}

TEST(StandaloneOptions, DefaultsWithoutArguments) {
  const auto r = parse({});
  ASSERT_TRUE(r.options) << r.text;
  const Options& o = *r.options;
  EXPECT_EQ(o.backend, BackendChoice::Auto);
  EXPECT_EQ(o.audio_layout, 0u);
  EXPECT_EQ(o.sample_rate, 48000u);
  EXPECT_EQ(o.period_size, 512u);
  EXPECT_DOUBLE_EQ(o.input_latency_s, 0.15);
  EXPECT_DOUBLE_EQ(o.input_capacity_s, 0.4);
  EXPECT_EQ(o.midi_capacity, 2048u);
  EXPECT_FALSE(o.input_device || o.output_device || o.midi_input || o.midi_output);
  EXPECT_FALSE(o.connect_jack_inputs || o.connect_jack_midi_input || o.connect_jack_midi_output);
  EXPECT_FLOAT_EQ(o.dpi_scale, 1.0f);
  EXPECT_DOUBLE_EQ(o.tempo_bpm, 120.0);
  EXPECT_EQ(o.timesig_num, 4);
  EXPECT_EQ(o.timesig_denom, 4);
  EXPECT_TRUE(o.given.empty());
}

struct ValidCase {
  std::vector<std::string> args;
  std::function<bool(const Options&)> check;
};

TEST(StandaloneOptions, AcceptsEveryOption) {
  const std::vector<ValidCase> cases = {
      {{"--backend", "jack"}, [](const Options& o) { return o.backend == BackendChoice::Jack; }},
      {{"--backend=WASAPI"}, [](const Options& o) { return o.backend == BackendChoice::Wasapi; }},
      {{"--backend", "dummy"}, [](const Options& o) { return o.backend == BackendChoice::Dummy; }},
      {{"--audio-layout", "1"}, [](const Options& o) { return o.audio_layout == 1; }},
      {{"--audio-layout", "in2-out2"}, [](const Options& o) { return o.audio_layout == 1; }},
      {{"--audio-layout", "IN2-OUT2-AUX2"}, [](const Options& o) { return o.audio_layout == 0; }},
      {{"--sample-rate", "96000"},
       [](const Options& o) { return o.sample_rate == 96000 && o.was_given("sample-rate"); }},
      {{"--period-size", "1"}, [](const Options& o) { return o.period_size == 1; }},
      {{"--period-size", "8192"}, [](const Options& o) { return o.period_size == 8192; }},
      {{"--input-latency", "0", "--input-capacity", "0.01"},
       [](const Options& o) { return o.input_latency_s == 0.0 && o.input_capacity_s == 0.01; }},
      {{"--midi-capacity", "16"}, [](const Options& o) { return o.midi_capacity == 16; }},
      {{"--input-device", "system", "--output-device", "none"},
       [](const Options& o) { return o.input_device == "system" && o.output_device == "none"; }},
      {{"--midi-input", "a2j:midi_capture_1", "--midi-output", "x"},
       [](const Options& o) { return o.midi_input == "a2j:midi_capture_1" && o.midi_output == "x"; }},
      {{"--connect-jack-inputs", "--connect-jack-midi-input", "--connect-jack-midi-output"},
       [](const Options& o) {
         return o.connect_jack_inputs && o.connect_jack_midi_input && o.connect_jack_midi_output;
       }},
      {{"--dpi-scale", "1.5"}, [](const Options& o) { return o.dpi_scale == 1.5f; }},
      {{"--tempo", "87.5"}, [](const Options& o) { return o.tempo_bpm == 87.5; }},
      {{"--timesig-num", "7", "--timesig-denom", "8"},
       [](const Options& o) { return o.timesig_num == 7 && o.timesig_denom == 8; }},
  };
  for (const auto& c : cases) {
    const auto r = parse(c.args);
    ASSERT_TRUE(r.options) << c.args.front() << ": " << r.text;
    EXPECT_TRUE(c.check(*r.options)) << c.args.front();
  }
}

struct InvalidCase {
  std::vector<std::string> args;
  std::string message;  // part of the error text
};

TEST(StandaloneOptions, InvalidValuesExitWithStatusTwo) {
  const std::vector<InvalidCase> cases = {
      {{"--backend", "alsa"}, "--backend"},
      {{"--backend"}, "--backend"},
      {{"--audio-layout", "2"}, "has no layout '2'"},
      {{"--audio-layout", "in1-out1"}, "has no layout 'in1-out1'"},
      {{"--sample-rate", "8000"}, "--sample-rate"},
      {{"--sample-rate", "fast"}, "--sample-rate"},
      {{"--period-size", "0"}, "--period-size"},
      {{"--period-size", "-5"}, "--period-size"},
      {{"--period-size", "8193"}, "--period-size"},
      {{"--input-latency", "-0.1"}, "--input-latency"},
      {{"--input-capacity", "0"}, "--input-capacity"},
      {{"--input-latency", "0.5", "--input-capacity", "0.4"}, "cannot hold the --input-latency"},
      {{"--midi-capacity", "0"}, "--midi-capacity"},
      {{"--dpi-scale", "nan"}, "is not a number"},
      {{"--dpi-scale", "0"}, "--dpi-scale"},
      {{"--tempo", "inf"}, "is not a number"},
      {{"--tempo", "0"}, "--tempo"},
      {{"--tempo", "120bpm"}, "is not a number"},
      {{"--timesig-num", "0"}, "--timesig-num"},
      {{"--timesig-denom", "3"}, "--timesig-denom"},
      {{"--no-such-option"}, "--no-such-option"},
      {{"stray"}, "stray"},
  };
  for (const auto& c : cases) {
    const auto r = parse(c.args);
    EXPECT_FALSE(r.options) << c.args.front();
    EXPECT_EQ(r.exit_code, 2) << c.args.front();
    EXPECT_NE(r.text.find(c.message), std::string::npos) << c.args.front() << " said: " << r.text;
    EXPECT_NE(r.text.find("--help"), std::string::npos) << r.text;
  }
}

TEST(StandaloneOptions, HelpListsEveryOptionAndTheLayouts) {
  const auto r = parse({"--help"});
  EXPECT_FALSE(r.options);
  EXPECT_EQ(r.exit_code, 0);
  for (const char* name :
       {"--backend", "--audio-layout", "--sample-rate", "--period-size", "--input-latency", "--input-capacity",
        "--midi-capacity", "--input-device", "--output-device", "--midi-input", "--midi-output",
        "--connect-jack-inputs", "--connect-jack-midi-input", "--connect-jack-midi-output", "--dpi-scale", "--tempo",
        "--timesig-num", "--timesig-denom"}) {
    EXPECT_NE(r.text.find(name), std::string::npos) << name;
  }
  EXPECT_NE(r.text.find("0 = in2-out2-aux2 (default), 1 = in2-out2"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find("Sidechain 2 ch"), std::string::npos);
  EXPECT_NE(r.text.find("=48000"), std::string::npos);
}

TEST(StandaloneOptions, LayoutNamesDescribeThePorts) {
  plugin::AudioLayout instrument;
  instrument.main_input_channels = 0;
  EXPECT_EQ(layout_name(instrument), "in0-out2");
  plugin::AudioLayout two_aux;
  two_aux.aux_input_channels = {2, 1};
  EXPECT_EQ(layout_name(two_aux), "in2-out2-aux2-aux1");
}

}  // namespace
}  // namespace brimholt::standalone

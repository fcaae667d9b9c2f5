// The gate plug-in through the offline host (the same instance code the CLAP, VST3 and
// standalone wrappers drive), where its records can be read: identity, what initialize and
// reset leave, the lanes, the meter, the persisted editor state and block-size invariance
// under automation.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "brimholt_gate/src/lib/gate_plugin.h"
#include "brimholt_gate/tests/gate_scenarios.h"
#include "framework/plugin/log.h"
#include "framework/testing/offline_host.h"

namespace brimholt::gate {
namespace {

using scenarios::Channels;
using testing::OfflineHost;

struct Host : OfflineHost {
  Host() : OfflineHost(plugin::product_description()) {}
  GatePlugin& gate() { return plugin_as<GatePlugin>(); }
};

// Captures the framework log at every level while alive.
struct LogCapture {
  // The old level is saved before trace is set, so the destructor can put it back for the tests
  // that follow.
  LogCapture() {
    plugin::set_log_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(text));
    level = plugin::logger().level();
    plugin::logger().set_level(spdlog::level::trace);
  }
  // The sink writes into text by reference. This body runs before the members are destroyed, so
  // the logger has let go of the sink while the stream still exists.
  ~LogCapture() {
    plugin::logger().set_level(level);
    plugin::set_log_sink(nullptr);
  }
  std::ostringstream text;
  spdlog::level::level_enum level;
};

TEST(GatePlugin, DeclaresItsIdentityAndPorts) {
  const plugin::PluginDescription& d = plugin::product_description();
  EXPECT_EQ(d.name, "Brimholt Gate");
  EXPECT_EQ(d.vendor, "Brimholt");
  EXPECT_EQ(d.version, "0.6.1");
  EXPECT_EQ(d.clap_id, "audio.brimholt.gate");
  EXPECT_EQ(d.clap_description,
            "Stereo-linked downward expander with internal or externally routed peak detection, hold, and bounded "
            "attenuation.");
  EXPECT_EQ(d.clap_features, (std::vector<std::string>{"audio-effect", "utility"}));
  EXPECT_EQ(d.vst3_class_id, "BrimGate00000000");
  EXPECT_EQ(d.vst3_subcategories, "Fx|Tools");
  ASSERT_EQ(d.audio_layouts.size(), 1u);
  const plugin::AudioLayout& l = d.audio_layouts[0];
  EXPECT_EQ(l.main_input_channels, 2u);
  EXPECT_EQ(l.main_output_channels, 2u);
  EXPECT_EQ(l.aux_input_channels, (std::vector<std::uint32_t>{2}));
  EXPECT_TRUE(l.aux_input_names.empty()) << "the framework's default name";
  EXPECT_FALSE(d.midi_input);
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  EXPECT_EQ(h.latency(), 0u);
}

// One rate handed to initialize and what each part must report afterwards. The parts round the
// rate differently, so each has its own column.
struct RateCase {
  float rate;
  bool ok;
  std::uint32_t meter_rate;  // after initialize (the old one when it failed)
  std::uint32_t lanes_rate;
  float step;
};

TEST(GatePlugin, InitializeRatesTheMeterLanesAndCrossfades) {
  // The step is one over the 5 ms fade in whole samples: 22050.6 Hz gives 110.253, so 110 samples,
  // and 48000.4 Hz gives 240.002, so 240.
  const RateCase cases[] = {
      {44100.0f, true, 44100, 44100, 1.0f / 221.0f},  // 220.5 samples round to 221
      {500.0f, true, 500, 500, 1.0f / 5.0f},          // the meter has no floor; the fade counts 1000 Hz
      {48000.4f, true, 48000, 48000, 1.0f / 240.0f},
      {22050.6f, true, 22051, 22050, 1.0f / 110.0f},  // round for the meter, truncate for the lanes
      {10.0f, false, 96000, 10, 1.0f / 5.0f},         // below what the meter runs at
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    Host h;
    // Running at 96000 Hz first leaves a known older rate behind, which is how the failing case
    // can show that the meter kept it.
    ASSERT_TRUE(h.activate(96000.0f, 512));
    LogCapture log;
    plugin::InitContext context;
    EXPECT_EQ(h.gate().initialize(plugin::product_description().audio_layouts[0], {c.rate, 512}, context), c.ok);
    EXPECT_EQ(h.gate().meter().sample_rate_hz(), c.meter_rate);
    EXPECT_EQ(h.gate().lanes()->sample_rate(), c.lanes_rate);
    EXPECT_EQ(h.gate().dry().crossfade_step(), c.step);
    // These hold for the failing case too: at 10 Hz only the meter keeps its old rate, while
    // lanes, dry path and processor have already moved to the new one.
    EXPECT_EQ(h.gate().processor().sample_rate(), c.rate);
    // After initialize the cached time is NaN, which equals no real time, so a value worked out at
    // the old rate cannot be matched. A reset, which keeps the rate, leaves the cache alone.
    EXPECT_TRUE(std::isnan(h.gate().processor().cached_time_ms()));
    if (!c.ok) {
      EXPECT_NE(log.text.str().find("Meter initialization failed: "), std::string::npos) << log.text.str();
    }
  }
}

TEST(GatePlugin, AFreshInstanceFadesFromItsFirstSampleAfterReset) {
  // Right after reset the crossfades take their targets at once: a bypassed instance delivers
  // the dry input from the first sample, and a reset in the middle of a render does it again.
  Host h;
  // Both values are set before activation, so bypass has no earlier state to fade from. The output
  // gain of -12 dB would show at once if any of the processed signal leaked in.
  h.set_param("bypass", 1);
  h.set_param("output", -12);
  ASSERT_TRUE(h.activate(48000.0f, 512));
  const Channels in = scenarios::bursts(2, 512, 9, {0.2f});
  // Processing overwrites the buffer, so the input is kept apart for the comparison.
  Channels block = in;
  h.process(block, 512);
  EXPECT_TRUE(testing::kit::same_bits(block, in));
  h.set_param("bypass", 0);
  // Without this reset the change of bypass would start a crossfade, and the next sample would
  // still be mostly dry.
  h.reset();
  block = in;
  h.process(block, 1);
  // The gate is open after a reset, so the first sample carries the output gain alone:
  // 10^(-12/20), about 0.251 times the input.
  EXPECT_EQ(block[0][0], in[0][0] * std::pow(10.0f, -12.0f / 20.0f));
}

TEST(GatePlugin, LanesHoldInputDeliveredOutputPeakAndGain) {
  scenarios::Scenario s;
  s.name = "lanes";
  s.settings = scenarios::quick_settings();
  s.settings.output_db = 6.0f;
  s.settings.external = true;
  // The main and sidechain levels run in opposite order, so a detector that read the wrong input
  // would give a different peak and gain.
  s.main = scenarios::bursts(2, 1500, 10, {0.5f, 0.001f}, 300);
  s.aux = scenarios::bursts(2, 1500, 11, {0.001f, 0.5f}, 300);
  s.bypass_from = 700;
  Host h;
  ASSERT_TRUE(h.restore_state(scenarios::state_json(s)));
  ASSERT_TRUE(h.activate(48000.0f, 512));
  // The bypass point is passed as automation at frame 700, inside the second block of 512.
  const Channels out = h.render(s.main, 512, {{700, "bypass", 1.0f}}, {}, {*s.aux}).output;

  // The processor alone, for the peak and the gain.
  GateProcessor p(48000.0f);
  const effects::SignalLanes& lanes = *h.gate().lanes();
  ASSERT_EQ(lanes.position(), 1500u);
  for (std::size_t i = 0; i < 1500; ++i) {
    p.process(s.main[0][i], s.main[1][i], {true, (*s.aux)[0][i], (*s.aux)[1][i]}, s.settings);
    ASSERT_EQ(lanes.detector(0, i), s.main[0][i]) << i;
    ASSERT_EQ(lanes.detector(1, i), out[0][i]) << "the delivered sample, " << i;
    // The peak is the larger magnitude of the two sidechain channels, since external detection is
    // on.
    ASSERT_EQ(lanes.detector(2, i), std::fmax(std::fabs((*s.aux)[0][i]), std::fabs((*s.aux)[1][i]))) << i;
    // The gain is read after the processor has taken sample i, so the lane holds the gain that
    // belongs to that same sample.
    ASSERT_EQ(lanes.detector(3, i), p.gain()) << i;
    ASSERT_EQ(lanes.detector(4, i), 0.0f);
    ASSERT_EQ(lanes.detector(5, i), 0.0f);
    ASSERT_EQ(lanes.audio(effects::SignalLanes::kInputRight, i), s.main[1][i]);
    ASSERT_EQ(lanes.audio(effects::SignalLanes::kOutputRight, i), out[1][i]);
    // The difference is delivered minus input, so it includes the output gain and the bypass as
    // well as the gate.
    ASSERT_EQ(lanes.audio(effects::SignalLanes::kDifferenceLeft, i), out[0][i] - s.main[0][i]);
  }
  // Non-finite input reaches the lanes as the 0 the detector read.
  Channels bad = scenarios::bursts(2, 4, 12, {0.5f});
  // The lanes already hold 1500 frames, so the NaN at index 1 lands at position 1501 and the
  // infinity at index 2 at position 1502.
  bad[0][1] = std::numeric_limits<float>::quiet_NaN();
  bad[1][2] = std::numeric_limits<float>::infinity();
  h.process(bad, 4);
  EXPECT_EQ(lanes.detector(0, 1501), 0.0f);
  EXPECT_EQ(lanes.audio(effects::SignalLanes::kInputRight, 1502), 0.0f);
  // With the input lane at 0, a difference of 0 means that the delivered sample was 0 too.
  EXPECT_EQ(lanes.audio(effects::SignalLanes::kDifferenceRight, 1502), 0.0f);
}

TEST(GatePlugin, AOneChannelBufferLeavesMeterAndLanesUntouched) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels stereo = scenarios::bursts(2, 100, 13, {0.5f});
  h.process(stereo, 100);
  const std::uint64_t frames = h.gate().meter().frames_since_reset();
  // Frame 99 is the last one written by the stereo block, so an unwanted write or clear would be
  // likely to disturb it.
  const float gain = h.gate().lanes()->detector(3, 99);
  Channels mono = scenarios::bursts(1, 300, 14, {0.5f});
  const Channels in = mono;
  h.process(mono, 300);
  EXPECT_TRUE(testing::kit::same_bits(mono, in)) << "normal samples pass as they came";
  EXPECT_EQ(h.gate().meter().frames_since_reset(), frames);
  EXPECT_EQ(h.gate().lanes()->position(), 100u);
  EXPECT_EQ(h.gate().lanes()->detector(3, 99), gain);
  // A buffer with no channels but 64 frames must be accepted as well, and must not move the lanes.
  Channels none(0);
  h.process(none, 64);
  EXPECT_EQ(h.gate().lanes()->position(), 100u);
}

TEST(GatePlugin, TheMeterMeasuresTheDeliveredOutput) {
  Host h;
  // The gate works on the quiet parts and the output gain adds 3 dB, so a meter fed from the input
  // would not agree with the reference.
  h.set_param("threshold", -20);
  h.set_param("output", 3);
  ASSERT_TRUE(h.activate(48000.0f, 512));
  auto readout = std::make_shared<core::MeterReadout>();
  auto reference = std::move(core::OutputMeter::create(48000, 2, readout)).value();
  const Channels in = scenarios::bursts(2, 48000 + 4321, 15, {0.4f, 0.01f}, 4800);
  // At 48000 Hz, 100 ms is 4800 samples, which 333 does not divide: the first publication falls
  // inside the fifteenth block, after 4662 samples.
  const auto out = h.render(in, 333);  // blocks that straddle the 100 ms publications
  // The reference takes one frame at a time, so its readings cannot depend on how the plug-in's
  // blocks were cut.
  for (std::size_t i = 0; i < in[0].size(); ++i) {
    const std::span<const float> frame[2] = {{&out.output[0][i], 1}, {&out.output[1][i], 1}};
    (void)reference.process(frame);
  }
  const core::MeterReadout& got = *h.gate().readout();
  // Comparing bits demands exact equality and also lets two equal NaN readings match, which a
  // float comparison would not.
  auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  EXPECT_EQ(bits(got.momentary.load()), bits(readout->momentary.load()));
  EXPECT_EQ(bits(got.integrated.load()), bits(readout->integrated.load()));
  EXPECT_EQ(bits(got.true_peak_left.load()), bits(readout->true_peak_left.load()));
  EXPECT_EQ(bits(got.true_peak_max.load()), bits(readout->true_peak_max.load()));
  EXPECT_EQ(h.gate().meter().frames_since_reset(), in[0].size());
  // Two meters that had published nothing could agree on NaN, so this makes sure that a real
  // reading was compared.
  EXPECT_FALSE(std::isnan(got.momentary.load()));
}

TEST(GatePlugin, ResetOpensTheGateAndClearsDryPathMeterAndLanes) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  // 20000 samples at 48000 Hz are about 417 ms at a level near -60 dB, long enough for the gate to
  // close.
  Channels quiet = scenarios::bursts(2, 20000, 16, {0.001f});
  h.process(quiet, 20000);
  // This must hold first, or the gain of 1 after the reset would prove nothing.
  ASSERT_LT(h.gate().processor().gain(), 0.05f);
  const float cached = h.gate().processor().cached_time_ms();
  h.reset();
  EXPECT_EQ(h.gate().processor().gain(), 1.0f);
  EXPECT_EQ(h.gate().processor().hold_remaining(), 0u);
  EXPECT_EQ(h.gate().processor().lane_values(), GateProcessor::LaneValues{});
  EXPECT_EQ(h.gate().processor().cached_time_ms(), cached) << "the cache survives reset";
  EXPECT_EQ(h.gate().processor().sample_rate(), 48000.0f);
  EXPECT_EQ(h.gate().lanes()->position(), 0u);
  // The whole length is searched, so samples left anywhere behind the rewound position would be
  // found.
  for (std::size_t i = 0; i < effects::SignalLanes::kLength; ++i) {
    ASSERT_EQ(h.gate().lanes()->detector(3, i), 0.0f);
    ASSERT_EQ(h.gate().lanes()->audio(0, i), 0.0f);
  }
  EXPECT_EQ(h.gate().meter().frames_since_reset(), 0u);
  EXPECT_TRUE(std::isnan(h.gate().readout()->momentary.load()));
  EXPECT_EQ(h.gate().lanes()->sample_rate(), 48000u);
}

TEST(GatePlugin, EditorStateRoundTripsAndBadFieldsKeepIt) {
  Host h;
  // An unusual size cannot be mistaken for a default after the round trip.
  h.gate().gate_params()->editor_state->set_size({1234, 777});
  const std::string saved = h.save_state();
  EXPECT_NE(saved.find(R"("editor-state")"), std::string::npos) << saved;
  Host restored;
  ASSERT_TRUE(restored.restore_state(saved));
  EXPECT_EQ(restored.gate().gate_params()->editor_state->size(), (plugin::EditorSize{1234, 777}));

  GateParams& p = *restored.gate().gate_params();
  LogCapture log;
  // One known field has a broken value and one field is unknown. Neither may change the size
  // restored above, and the unknown one is only logged at trace level.
  p.deserialize_fields({{"editor-state", "{not json"}, {"window", "{}"}});
  EXPECT_EQ(p.editor_state->size(), (plugin::EditorSize{1234, 777}));
  const std::string text = log.text.str();
  EXPECT_NE(text.find("[trace] Unknown serialized field name: window"), std::string::npos) << text;
  // The unknown field is not kept, so the next save writes the editor state alone.
  EXPECT_EQ(p.serialize_fields().size(), 1u);
}

TEST(GatePlugin, OutputDoesNotDependOnTheBlockSizeUnderAutomation) {
  const Channels in = scenarios::bursts(2, 9000, 17, {0.5f, 0.003f, 0.02f, 0.0f}, 700);
  const Channels aux = scenarios::bursts(2, 9000, 18, {0.0f, 0.5f}, 1100);
  // The changes include switches as well as continuous values. Bypass stays on for 267 samples,
  // longer than the 240-sample crossfade, so its fade in can finish before the fade out begins.
  const std::vector<testing::Automation> automation = {
      {0, "hold", 3},        {0, "release", 5},   {400, "threshold", -25}, {1000, "ratio", 12},
      {1500, "range", 90},   {2000, "attack", 7}, {2500, "external", 1},   {3100, "output", 9},
      {3333, "bypass", 1},   {3600, "bypass", 0}, {4000, "delta", 1},      {4500, "delta", 0},
      {5000, "external", 0}, {5500, "hold", 200}, {6000, "release", 900},  {7000, "threshold", -60},
  };
  // A new host for every block size starts each render from the same state.
  auto render = [&](std::uint32_t block) {
    Host h;
    EXPECT_TRUE(h.activate(48000.0f, 1024));
    return h.render(in, block, automation, {}, {aux}).output;
  };
  const Channels whole = render(9000);
  // The sizes put each change at different offsets: the bypass at 3333 is at offset 1 in blocks of
  // 7, offset 5 in blocks of 64 and offset 255 in blocks of 513.
  for (std::uint32_t block : {1u, 7u, 64u, 513u}) {
    const Channels split = render(block);
    EXPECT_TRUE(testing::kit::same_bits(split, whole))
        << block << ": " << testing::kit::first_difference(split, whole).value_or("");
  }
}

}  // namespace
}  // namespace brimholt::gate

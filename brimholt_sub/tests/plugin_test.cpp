// The sub plug-in through the offline host (the same instance code the CLAP, VST3 and
// standalone wrappers drive), where its records can be read: identity and parameters, what
// initialize and reset leave, the lanes and the spectrum capture, the meter, the persisted
// editor state and block-size invariance under automation.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "brimholt_sub/src/lib/sub_plugin.h"
#include "brimholt_sub/tests/sub_scenarios.h"
#include "framework/testing/offline_host.h"
#include "framework/tests/log_capture.h"

namespace brimholt::sub {
namespace {

using scenarios::Channels;
using testing::OfflineHost;

// Gives every test below the typed plug-in behind the generic offline host, so its meter, lanes,
// capture and generator can be read directly. The usual order is parameters or a restored state
// first, then activate, then process or render; several tests also call initialize on the plug-in
// itself to reach rates and failures without going through activate.
struct Host : OfflineHost {
  Host() : OfflineHost(plugin::product_description()) {}
  SubPlugin& sub() { return plugin_as<SubPlugin>(); }
};

// Hosts and saved sessions find the plug-in and its parameters by these strings, so a failure here
// means a visible change and not just a stale expectation.
TEST(SubPlugin, DeclaresItsIdentityPortsAndEightParameters) {
  const plugin::PluginDescription& d = plugin::product_description();
  EXPECT_EQ(d.name, "Brimholt Sub");
  EXPECT_EQ(d.clap_id, "audio.brimholt.sub");
  EXPECT_EQ(d.clap_description,
            "Low-pass extraction \u2192 driven fundamental / second / third harmonics \u2192 additive wet mix. Amount "
            "0 preserves dry.");
  EXPECT_EQ(d.clap_features, (std::vector<std::string>{"audio-effect", "utility"}));
  EXPECT_EQ(d.vst3_class_id, "BrimSub000000000");
  EXPECT_EQ(d.vst3_subcategories, "Fx|Tools");
  ASSERT_EQ(d.audio_layouts.size(), 1u);
  EXPECT_EQ(d.audio_layouts[0].main_input_channels, 2u);
  EXPECT_EQ(d.audio_layouts[0].main_output_channels, 2u);
  EXPECT_TRUE(d.audio_layouts[0].aux_input_channels.empty());
  EXPECT_FALSE(d.midi_input);

  struct Row {
    const char* id;
    const char* name;
    float min, max, def;
  };
  // The float parameters in declaration order. The two toggles come first in the entry list, so
  // row i is checked against entry i + 2: "cutoff" is entry 2 and "output" is entry 7, the last of
  // the eight.
  const Row rows[] = {
      {"cutoff", "Extraction low-pass Hz", 30.0f, 400.0f, 120.0f},
      {"drive", "Drive", 0.0f, 1.0f, 0.25f},
      {"second", "Second harmonic", 0.0f, 1.0f, 0.3f},
      {"third", "Third harmonic", 0.0f, 1.0f, 0.2f},
      {"wet", "Harmonic amount", 0.0f, 1.0f, 0.5f},
      {"output", "Output dB", -24.0f, 12.0f, 0.0f},
  };
  SubParams p;
  const auto& entries = p.entries();
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[0].id, "bypass");
  EXPECT_EQ(entries[0].param->name(), "Bypass");
  EXPECT_EQ(entries[1].id, "delta");
  EXPECT_EQ(entries[1].param->name(), "Delta");
  EXPECT_FALSE(p.bypass.value());
  EXPECT_FALSE(p.delta.value());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(entries[i + 2].id, rows[i].id);
    // The entry holds a general parameter pointer, and range and value belong to the float kind.
    // The cast gives null for any other kind, so the assertion must stop the test before f is
    // used.
    const auto* f = dynamic_cast<const plugin::FloatParam*>(entries[i + 2].param);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name(), rows[i].name);
    EXPECT_EQ(f->range().min, rows[i].min);
    EXPECT_EQ(f->range().max, rows[i].max);
    EXPECT_EQ(f->value(), rows[i].def);
  }
}

struct RateCase {
  float rate;
  bool ok;
  std::uint32_t meter_rate;  // after initialize (the old one when it failed)
  std::uint32_t lanes_rate;
  // The crossfade's change per sample, one over its length. The length is 5 ms in samples,
  // rounded: 192000 * 0.005 = 960. At 10 Hz that would be 0.05 samples, yet a length of 5 is
  // expected, so very low rates meet a minimum.
  float step;
};

TEST(SubPlugin, InitializeRatesGeneratorDryPathLanesAndMeter) {
  const RateCase cases[] = {
      {44100.0f, true, 44100, 44100, 1.0f / 221.0f},  // 220.5 samples round to 221
      {48000.4f, true, 48000, 48000, 1.0f / 240.0f},
      {22050.6f, true, 22051, 22050, 1.0f / 110.0f},  // round for the meter, truncate for the lanes
      {192000.0f, true, 192000, 192000, 1.0f / 960.0f},
      {10.0f, false, 96000, 10, 1.0f / 5.0f},  // below what the meter runs at
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    Host h;
    // Activating at 96000 first gives the plug-in a working meter at a rate no case uses. In the
    // 10 Hz row a meter still reading 96000 can then only be the old one.
    ASSERT_TRUE(h.activate(96000.0f, 512));
    testing::LogCapture log;
    plugin::InitContext context;
    EXPECT_EQ(h.sub().initialize(plugin::product_description().audio_layouts[0], {c.rate, 512}, context), c.ok);
    EXPECT_EQ(h.sub().meter().sample_rate_hz(), c.meter_rate);
    EXPECT_EQ(h.sub().lanes()->sample_rate(), c.lanes_rate);
    EXPECT_EQ(h.sub().dry().crossfade_step(), c.step);
    // Checked in the failing case too: the generator, dry path and lanes have already moved to 10
    // Hz when the meter refuses the rate, so a false result does not mean that nothing changed.
    EXPECT_EQ(h.sub().generator().sample_rate(), c.rate);
    EXPECT_EQ(h.sub().generator().filters()[0].b0, 1.0f) << "a fresh generator";
    EXPECT_EQ(log.count("Meter initialization failed: "), c.ok ? 0u : 1u) << log.text();
  }
}

TEST(SubPlugin, AFailedMeterRebuildKeepsTheOldMeterMetering) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  plugin::InitContext context;
  ASSERT_FALSE(h.sub().initialize(plugin::product_description().audio_layouts[0], {10.0f, 512}, context));
  // 24000 frames are half a second at the old meter's 48 kHz, longer than the 400 ms window of
  // momentary loudness, so a value must have been published by the end.
  Channels in = scenarios::bass_and_noise(24000, 4, 0.5f);
  h.process(in, 24000);
  EXPECT_EQ(h.sub().meter().sample_rate_hz(), 48000u);
  EXPECT_EQ(h.sub().meter().frames_since_reset(), 24000u);
  EXPECT_FALSE(std::isnan(h.sub().readout()->momentary.load())) << "published by the old meter";
}

TEST(SubPlugin, ResetClearsEverythingAndTheToggleStatesApplyAtOnce) {
  Host h;
  h.set_param("output", -12);
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels music = scenarios::bass_and_noise(4000, 5, 0.5f);
  h.process(music, 4000);
  // Switched before the reset and with no sample in between, so the crossfade has not started to
  // move when reset tells it to take its target on the next sample.
  h.set_param("bypass", 1);
  h.reset();
  const HarmonicGenerator& g = h.sub().generator();
  for (const auto& f : g.filters()) {
    EXPECT_EQ(f.z1, 0.0f);
    EXPECT_EQ(f.z2, 0.0f);
  }
  // Only the memories go to zero. A b0 of 1 would be the pass-through of a generator that was
  // built anew and has not run yet.
  EXPECT_NE(g.filters()[0].b0, 1.0f) << "the design stays";
  EXPECT_EQ(h.sub().lanes()->position(), 0u);
  EXPECT_EQ(h.sub().spectrum()->position(), 0u);
  for (std::size_t i = 0; i < effects::HarmonicSpectrumCapture::kLength; ++i) {
    ASSERT_EQ(h.sub().spectrum()->input(i), 0.0f);
    ASSERT_EQ(h.sub().spectrum()->generated(i), 0.0f);
    ASSERT_EQ(h.sub().lanes()->detector(0, i), 0.0f);
  }
  EXPECT_EQ(h.sub().meter().frames_since_reset(), 0u);
  // Bypass on before the first sample after reset: dry from that sample, no ramp.
  const Channels in = scenarios::bass_and_noise(512, 6, 0.5f);
  Channels block = in;
  // One sample is enough to tell a jump from a ramp: at 48 kHz the crossfade moves by 1/240 per
  // sample, so a ramp would still deliver almost only the processed signal here and miss the exact
  // dry value.
  h.process(block, 1);
  EXPECT_EQ(block[0][0], in[0][0]);
  EXPECT_EQ(block[1][0], in[1][0]);
  // And off again after a reset: the processed sample at once.
  h.set_param("bypass", 0);
  h.reset();
  block = in;
  h.process(block, 1);
  // The layer counts as 0, because a low-pass at 120 Hz with cleared memories lets through only a
  // tiny share of its first sample. What remains is the input times 10^(-12/20), about 0.251.
  const float expected = (in[0][0] + 0.5f * 0.0f) * std::pow(10.0f, -12.0f / 20.0f);
  EXPECT_NEAR(block[0][0], expected, 1e-6f);
  EXPECT_NE(block[0][0], in[0][0]);
}

TEST(SubPlugin, LanesAndCaptureHoldTheTapsAndTheDeliveredSample) {
  scenarios::Scenario s;
  s.settings = {200.0f, 0.8f, 0.6f, 0.4f, 0.7f};
  s.output_db = 4.0f;
  s.main = scenarios::bass_and_noise(1500, 7, 0.6f);
  Host h;
  // Restored before activation so that the settings hold from sample 0. The reference generator
  // below runs on constant settings, and a parameter still ramping would break the exact
  // comparison.
  ASSERT_TRUE(h.restore_state(scenarios::state_json(s)));
  ASSERT_TRUE(h.activate(48000.0f, 512));
  // Bypass goes on at sample 700, so the loop also proves that the generator keeps running under
  // bypass: its taps must match to sample 1499, while the output lanes follow the crossfade to
  // dry.
  const Channels out = h.render(s.main, 512, {{700, "bypass", 1.0f}}).output;

  HarmonicGenerator g(48000.0f);
  const effects::SignalLanes& lanes = *h.sub().lanes();
  const effects::HarmonicSpectrumCapture& capture = *h.sub().spectrum();
  ASSERT_EQ(lanes.position(), 1500u);
  ASSERT_EQ(capture.position(), 1500u);
  for (std::size_t i = 0; i < 1500; ++i) {
    g.process({s.main[0][i], s.main[1][i]}, s.settings);
    const auto& t = g.taps().values;
    ASSERT_EQ(lanes.detector(0, i), s.main[0][i]) << i;
    ASSERT_EQ(lanes.detector(1, i), t[HarmonicTaps::kBassLeft]) << i;
    ASSERT_EQ(lanes.detector(2, i), t[HarmonicTaps::kHarmonicsLeft]) << "before the amount, " << i;
    ASSERT_EQ(lanes.detector(3, i), out[0][i]) << "the delivered sample, " << i;
    ASSERT_EQ(lanes.detector(4, i), 0.0f);
    ASSERT_EQ(lanes.detector(5, i), 0.0f);
    ASSERT_EQ(lanes.audio(effects::SignalLanes::kInputRight, i), s.main[1][i]);
    ASSERT_EQ(lanes.audio(effects::SignalLanes::kOutputRight, i), out[1][i]);
    ASSERT_EQ(lanes.audio(effects::SignalLanes::kDifferenceLeft, i), out[0][i] - s.main[0][i]);
    ASSERT_EQ(capture.input(i), s.main[0][i]);
    // 0.7 is the amount in s.settings. Unlike lane 2, the capture holds the layer after the
    // amount, but without the 4 dB output gain and without the bypass, so it goes on unchanged
    // after sample 700.
    ASSERT_EQ(capture.generated(i), 0.7f * t[HarmonicTaps::kHarmonicsLeft]) << "the layer as mixed in, " << i;
  }
}

TEST(SubPlugin, AOneChannelBufferLeavesMeterLanesAndCaptureUntouched) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  // A stereo block first, so the records hold something that a wrongly handled mono block would
  // move or overwrite.
  Channels stereo = scenarios::bass_and_noise(100, 8, 0.5f);
  h.process(stereo, 100);
  const float lane = h.sub().lanes()->detector(2, 99);
  Channels mono = {scenarios::bass_and_noise(300, 9, 0.5f)[0]};
  const Channels in = mono;
  h.process(mono, 300);
  EXPECT_TRUE(testing::kit::same_bits(mono, in)) << "normal samples pass as they came";
  EXPECT_EQ(h.sub().meter().frames_since_reset(), 100u);
  EXPECT_EQ(h.sub().lanes()->position(), 100u);
  EXPECT_EQ(h.sub().lanes()->detector(2, 99), lane);
  EXPECT_EQ(h.sub().spectrum()->position(), 100u);
  // No channels at all must take the same early way out as one channel.
  Channels none(0);
  h.process(none, 64);
  EXPECT_EQ(h.sub().lanes()->position(), 100u);
}

TEST(SubPlugin, TheMeterMeasuresTheDeliveredOutputAndTakesAResetAtTheNextSample) {
  Host h;
  h.set_param("output", 3);
  ASSERT_TRUE(h.activate(48000.0f, 512));
  auto readout = std::make_shared<core::MeterReadout>();
  // The reference publishes into a readout of its own, so it cannot disturb the one the plug-in
  // writes.
  auto reference = std::move(core::OutputMeter::create(48000, 2, readout)).value();
  const Channels in = scenarios::bass_and_noise(48000 + 4321, 10, 0.4f);
  const auto out = h.render(in, 333);  // blocks that straddle the 100 ms publications
  // Feeding single frames while the plug-in ran blocks of 333 makes the bit comparison prove two
  // things: the meter sees the signal after the output gain, and its results do not depend on how
  // the frames are grouped.
  for (std::size_t i = 0; i < in[0].size(); ++i) {
    const std::span<const float> frame[2] = {{&out.output[0][i], 1}, {&out.output[1][i], 1}};
    (void)reference.process(frame);
  }
  const core::MeterReadout& got = *h.sub().readout();
  auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  EXPECT_EQ(bits(got.momentary.load()), bits(readout->momentary.load()));
  EXPECT_EQ(bits(got.integrated.load()), bits(readout->integrated.load()));
  EXPECT_EQ(bits(got.true_peak_max.load()), bits(readout->true_peak_max.load()));
  EXPECT_FALSE(std::isnan(got.momentary.load()));

  // The editor's reset request: the very next sample is the first of a new measurement.
  h.sub().readout()->reset_requested.store(true);
  Channels one = scenarios::bass_and_noise(1, 11, 0.4f);
  h.process(one, 1);
  EXPECT_FALSE(h.sub().readout()->reset_requested.load());
  EXPECT_EQ(h.sub().meter().frames_since_reset(), 1u);
  // One frame is far short of the 4800 between publications at 48 kHz, so the readout must show
  // its empty values and not the last ones of the old measurement.
  EXPECT_TRUE(std::isnan(got.momentary.load()));
  EXPECT_TRUE(std::isinf(got.true_peak_max.load()));
}

TEST(SubPlugin, EditorStateRoundTripsAndAnExtraFieldIsLogged) {
  Host h;
  h.sub().sub_params()->editor_state->set_size({1234, 777});
  const std::string saved = h.save_state();
  EXPECT_NE(saved.find(R"("editor-state")"), std::string::npos) << saved;
  Host restored;
  ASSERT_TRUE(restored.restore_state(saved));
  EXPECT_EQ(restored.sub().sub_params()->editor_state->size(), (plugin::EditorSize{1234, 777}));

  SubParams& p = *restored.sub().sub_params();
  testing::LogCapture log;
  // Two bad fields at once: a known name with broken JSON, which must leave the size as it was,
  // and an unknown name, which must be logged once and not be kept for the next save.
  p.deserialize_fields({{"editor-state", "{not json"}, {"window", "{}"}});
  EXPECT_EQ(p.editor_state->size(), (plugin::EditorSize{1234, 777}));
  EXPECT_EQ(log.count("Unknown serialized field name: window (this may not be accurate when using nested param "
                      "structs)"),
            1u)
      << log.text();
  EXPECT_EQ(p.serialize_fields().size(), 1u);
}

TEST(SubPlugin, OutputDoesNotDependOnTheBlockSizeUnderAutomation) {
  const Channels in = scenarios::bass_and_noise(9000, 12, 0.6f);
  // The positions fall inside blocks as well as on their edges: 3333 is offset 5 in a block of 64
  // and offset 255 in one of 513. Each toggle stays on longer than the 240 samples of a crossfade,
  // so both directions run to their end.
  const std::vector<testing::Automation> automation = {
      {0, "drive", 0.9f},   {300, "cutoff", 400}, {1000, "second", 1},   {1500, "third", 0.8f}, {2000, "wet", 1},
      {2500, "output", 6},  {3333, "bypass", 1},  {3600, "bypass", 0},   {4000, "delta", 1},    {4500, "delta", 0},
      {5000, "cutoff", 30}, {5500, "drive", 0},   {6000, "output", -24}, {7000, "wet", 0},      {7500, "cutoff", 250}};
  auto render = [&](std::uint32_t block) {
    // A new host for each render, so no filter memory, ramp or parameter value carries over from
    // the previous block size.
    Host h;
    EXPECT_TRUE(h.activate(48000.0f, 1024));
    return h.render(in, block, automation).output;
  };
  const Channels whole = render(9000);
  // A block of 1 puts every event at a block start. None of the other sizes divides 9000, so those
  // renders also end on a shorter block.
  for (std::uint32_t block : {1u, 7u, 64u, 513u}) {
    const Channels split = render(block);
    EXPECT_TRUE(testing::kit::same_bits(split, whole))
        << block << ": " << testing::kit::first_difference(split, whole).value_or("");
  }
}

}  // namespace
}  // namespace brimholt::sub

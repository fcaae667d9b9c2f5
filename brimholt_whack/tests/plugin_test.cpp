// The transient shaper plug-in through the offline host (the same instance code the CLAP,
// VST3 and standalone wrappers drive): parameters and their texts, the stored state, the
// shared records across initialize and reset, odd buffers and block-size invariance.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "brimholt_whack/src/lib/whack_plugin.h"
#include "framework/testing/offline_host.h"
#include "framework/tests/log_capture.h"

namespace brimholt::whack {
namespace {

using testing::Channels;
using testing::OfflineHost;

// Runs the plug-in without a real host and compares exact results: declared data, parameter
// values, rendered samples and the state left in the meter, the engine and the waveform ring. A
// test creates a Host, activates it at a rate when it needs audio, sets parameters and passes
// buffers that process() overwrites in place. whack() reaches the concrete plug-in behind the
// host, so its internals can be read after a call. Where the expected output has no simple
// formula, a second Host renders the reference, and both must be set up alike for the comparison
// to mean anything.
struct Host : OfflineHost {
  Host() : OfflineHost(plugin::product_description()) {}
  WhackPlugin& whack() { return plugin_as<WhackPlugin>(); }
};

// Decaying bursts with a sharp front every 2400 frames, the right channel a different level.
Channels bursts(std::size_t frames) {
  Channels x(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    // The envelope restarts every 2400 frames (50 ms at 48 kHz) and has fallen to about exp(-4.8)
    // = 0.008 just before the next front. The sines run on from the absolute index, so fronts
    // start at different phases, and the very first sample is 0.
    const float env = std::exp(-static_cast<float>(i % 2400) / 500.0f);
    x[0][i] = 0.9f * env * std::sin(0.31f * static_cast<float>(i));
    x[1][i] = 0.4f * env * std::sin(0.17f * static_cast<float>(i));
  }
  return x;
}

TEST(WhackPlugin, DeclaresItsIdentity) {
  const plugin::PluginDescription& d = plugin::product_description();
  EXPECT_EQ(d.id, "whack");
  EXPECT_EQ(d.name, "Brimholt Whack Peak");
  EXPECT_EQ(d.vendor, "Brimholt");
  EXPECT_EQ(d.version, "0.6.1");
  EXPECT_EQ(d.clap_id, "audio.brimholt.whack");
  EXPECT_EQ(d.clap_description, "A precision transient designer plugin");
  EXPECT_EQ(d.clap_features, (std::vector<std::string>{"audio-effect", "transient-shaper"}));
  // A VST3 class id is 16 bytes, which this text fills exactly. Hosts keep plug-in ids in saved
  // sessions, so changing this one or the CLAP id would stop old sessions from finding the
  // plug-in.
  EXPECT_EQ(d.vst3_class_id, "BrimholtWhack000");
  EXPECT_EQ(d.vst3_subcategories, "Fx|Dynamics");
  ASSERT_EQ(d.audio_layouts.size(), 1u);
  EXPECT_EQ(d.audio_layouts[0].main_input_channels, 2u);
  EXPECT_EQ(d.audio_layouts[0].main_output_channels, 2u);
  EXPECT_TRUE(d.audio_layouts[0].aux_input_channels.empty());
  EXPECT_FALSE(d.midi_input);
}

TEST(WhackPlugin, ParametersInOrderWithTheirRangesAndDefaults) {
  struct Row {
    const char* id;
    const char* name;
    plugin::ParamKind kind;
    float lo, hi, default_plain;
    bool smoothed;
  };
  // Rows are matched to the map by index, so a reordered parameter fails here even if its own
  // values are right.
  const Row rows[] = {
      {"bypass", "Bypass", plugin::ParamKind::Bool, 0.0f, 1.0f, 0.0f, false},
      {"delta", "Delta Listen", plugin::ParamKind::Bool, 0.0f, 1.0f, 0.0f, false},
      {"attack", "Attack", plugin::ParamKind::Float, -1.0f, 1.0f, 0.0f, true},
      {"attack_shape", "Attack Shape", plugin::ParamKind::Int, 0.0f, 2.0f, 1.0f, false},
      {"attack_duration", "Attack Duration", plugin::ParamKind::Float, 1.0f, 50.0f, 15.0f, true},
      {"sustain", "Sustain", plugin::ParamKind::Float, -1.0f, 1.0f, 0.0f, true},
      {"sustain_shape", "Sustain Shape", plugin::ParamKind::Int, 0.0f, 2.0f, 1.0f, false},
      {"sustain_duration", "Sustain Duration", plugin::ParamKind::Float, 20.0f, 500.0f, 150.0f, true},
      {"sensitivity", "Sensitivity", plugin::ParamKind::Float, 0.0f, 1.0f, 0.0f, true},
      {"guard", "Guard Mode", plugin::ParamKind::Int, 0.0f, 2.0f, 1.0f, false},
      {"mix", "Mix", plugin::ParamKind::Float, 0.0f, 2.0f, 1.0f, true},
      {"output", "Output Gain", plugin::ParamKind::Float, -24.0f, 24.0f, 0.0f, true},
  };
  Host h;
  const plugin::ParamMap& map = h.instance().params();
  // Stops the test on a size mismatch, because the loop uses the map's index to read rows.
  ASSERT_EQ(map.size(), std::size(rows));
  for (std::size_t i = 0; i < map.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.id);
    const plugin::ParamEntry& e = map.entry(i);
    EXPECT_EQ(e.id, r.id);
    EXPECT_EQ(e.group, "");
    EXPECT_EQ(e.param->name(), r.name);
    EXPECT_EQ(e.param->kind(), r.kind);
    EXPECT_EQ(e.param->plain_value(), r.default_plain);
    // The ends of the normalized range must land exactly on the plain limits; for output, 0 gives
    // -24 and 1 gives 24.
    EXPECT_EQ(e.param->preview_plain(0.0f), r.lo);
    EXPECT_EQ(e.param->preview_plain(1.0f), r.hi);
    EXPECT_EQ(e.param->step_size(), std::nullopt);
    // The cast succeeds for float parameters, the kind with a smoother to inspect. Bool and Int
    // rows take the other branch and must be marked as not smoothed, so the flag and the
    // parameter's type cannot drift apart.
    if (auto* f = dynamic_cast<plugin::FloatParam*>(e.param)) {
      EXPECT_TRUE(r.smoothed);
      EXPECT_EQ(f->smoothed.style(), plugin::Smoother::Style::Linear);
      EXPECT_EQ(f->smoothed.time_ms(), 20.0f);
    } else {
      EXPECT_FALSE(r.smoothed);
    }
  }
  // The durations give their lower part more travel: ((v - min) / (max - min))^0.5.
  EXPECT_FLOAT_EQ(h.param("attack_duration").preview_normalized(15.0f), std::sqrt(14.0f / 49.0f));
  // (150 - 20) / (500 - 20) = 0.271, and its root is 0.520, so the default sits near the middle of
  // the travel instead of at about a quarter.
  EXPECT_FLOAT_EQ(h.param("sustain_duration").preview_normalized(150.0f), std::sqrt(130.0f / 480.0f));
  // Attack has no such curve: (0.5 + 1) / 2 = 0.75.
  EXPECT_FLOAT_EQ(h.param("attack").preview_normalized(0.5f), 0.75f);
}

TEST(WhackPlugin, ValueTexts) {
  struct Case {
    const char* id;
    float value;
    const char* text;
  };
  // The mix is stored as a factor and shown as a whole percentage, so 0.004, which is 0.4 %,
  // rounds down to 0%.
  const Case cases[] = {
      {"mix", 0.004f, "0%"}, {"mix", 1.0f, "100%"}, {"mix", 1.5f, "150%"},
      {"mix", 2.0f, "200%"}, {"guard", 2.0f, "2"},  // hosts see the numbers; only the editor names the choices
  };
  Host h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(h.param(c.id).plain_value_to_string(c.value, true), c.text);
  }
  // Looks for the unit alone, which leaves the number of decimals free.
  EXPECT_NE(h.param("output").plain_value_to_string(-6.0f, true).find(" dB"), std::string::npos);
  EXPECT_NE(h.param("attack_duration").plain_value_to_string(15.0f, true).find(" ms"), std::string::npos);

  struct Parse {
    const char* text;
    std::optional<float> value;
  };
  // Typed text is read as a percentage with or without the sign, so "50" gives 0.5. Surrounding
  // spaces and a doubled sign are accepted, but a sign without digits, or letters after them, give
  // no value.
  const Parse parses[] = {
      {"150%%", 1.5f},     {"  75 %  ", 0.75f}, {"50", 0.5f},           {"abc", std::nullopt},
      {"%", std::nullopt}, {"", std::nullopt},  {"12x%", std::nullopt},
  };
  for (const Parse& p : parses) {
    SCOPED_TRACE(p.text);
    EXPECT_EQ(parse_mix(p.text), p.value);
  }
  // The fallback of -1 lies outside the mix's range of 0 to 2, so a failed parse cannot pass for a
  // result.
  EXPECT_FLOAT_EQ(h.param("mix").string_to_plain_value("150%%").value_or(-1.0f), 1.5f);
  EXPECT_EQ(h.param("mix").string_to_plain_value("abc"), std::nullopt);
}

TEST(WhackPlugin, ChoicesOtherThanZeroAndOneActAsTwo) {
  struct Case {
    std::int32_t value;
    std::uint8_t choice;
  };
  // A plain narrowing cast would turn -1 into 255 and leave 3 as it is; both have to come out as
  // 2.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{-1, 2}}) {
    EXPECT_EQ(choice_of(c.value), c.choice) << c.value;
  }
}

TEST(WhackPlugin, StoredStateAndItsFields) {
  Host h;
  // Guard, mix and the editor size are all moved off their defaults, so a restore that does
  // nothing cannot pass.
  h.set_param("guard", 2.0f);
  h.set_param("mix", 1.5f);
  h.whack().whack_params()->editor_state->set_size({1234, 777});
  const std::string state = h.save_state();
  // An Int parameter is stored under its type tag with its plain value, here 2, not the normalized
  // 1.0.
  EXPECT_NE(state.find("\"guard\":{\"i32\":2}"), std::string::npos) << state;
  EXPECT_NE(state.find("\"editor-state\""), std::string::npos) << state;

  // A separate instance, so the values can have come from the text alone.
  Host restored;
  ASSERT_TRUE(restored.restore_state(state));
  EXPECT_EQ(restored.param("guard").plain_value(), 2.0f);
  EXPECT_EQ(restored.param("mix").plain_value(), 1.5f);
  EXPECT_EQ(restored.whack().whack_params()->editor_state->size(), (plugin::EditorSize{1234, 777}));

  // A state without the field keeps the default size.
  Host plain;
  ASSERT_TRUE(plain.restore_state(R"({"version": "0.6.1", "params": {"attack": {"f32": 0.5}}})"));
  EXPECT_EQ(plain.param("attack").plain_value(), 0.5f);
  EXPECT_EQ(plain.whack().whack_params()->editor_state->size(), (plugin::EditorSize{1600, 900}));

  // A field that does not parse keeps the size; an unknown one is reported at trace level.
  WhackParams& p = *restored.whack().whack_params();
  testing::LogCapture log;
  // The unknown-field message is logged at trace level and would be filtered out at a higher one.
  plugin::logger().set_level(spdlog::level::trace);
  // The first value is a complete object followed by a stray x, so it must be rejected as a whole.
  // Its 1000 x 600 differs from the current 1234 x 777, which would reveal a size applied before
  // the error was noticed.
  p.deserialize_fields({{"editor-state", "{\"size\": {\"width\": 1000, \"height\": 600}} x"}, {"window", "{}"}});
  EXPECT_EQ(p.editor_state->size(), (plugin::EditorSize{1234, 777}));
  EXPECT_EQ(log.count("[trace] Unknown serialized field name: window (this may not be accurate when using nested "
                      "param structs)"),
            1u)
      << log.text();
  EXPECT_EQ(log.count("editor-state"), 0u) << log.text();
  // The unknown field is dropped, not carried into the next save.
  EXPECT_EQ(p.serialize_fields().size(), 1u);
}

TEST(WhackPlugin, InitializeBuildsMeterEngineAndRingForTheRate) {
  struct Case {
    float rate;
    std::uint32_t meter_rate;
    float engine_rate;
    float crossfade_step;
  };
  // The three parts treat the rate differently. The meter takes whole hertz, so 22049.6 becomes
  // 22050, and 8 is raised to 16; the engine goes no lower than 1000; the ring keeps the rate as
  // given. The crossfade lasts 5 ms in whole samples of the engine's rate: 22049.6 * 0.005 = 110.2
  // gives steps of 1/110, and 1000 * 0.005 = 5 gives 0.2.
  const Case cases[] = {
      {8.0f, 16, 1000.0f, 0.2f},
      {500.0f, 500, 1000.0f, 0.2f},
      {22049.6f, 22050, 22049.6f, 1.0f / 110.0f},
      {48000.0f, 48000, 48000.0f, 1.0f / 240.0f},
      {192000.0f, 192000, 192000.0f, 1.0f / 960.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Host h;
    ASSERT_TRUE(h.activate(c.rate, 512));
    EXPECT_EQ(h.whack().meter().sample_rate_hz(), c.meter_rate);
    EXPECT_EQ(h.whack().meter().channel_count(), 2u);
    EXPECT_EQ(h.whack().engine().sample_rate(), c.engine_rate);
    EXPECT_FLOAT_EQ(h.whack().engine().dry().crossfade_step(), c.crossfade_step);
    EXPECT_EQ(h.whack().waveform()->sample_rate(), c.rate);
    EXPECT_EQ(h.latency(), 0u);
  }
  // Before activation the parts already exist at 44100 Hz, so they can be read without a null
  // check.
  Host fresh;
  EXPECT_EQ(fresh.whack().meter().sample_rate_hz(), 44100u);
  EXPECT_EQ(fresh.whack().engine().sample_rate(), 44100.0f);
  EXPECT_EQ(fresh.whack().waveform()->sample_rate(), 44100.0f);
  EXPECT_EQ(fresh.whack().waveform()->counter(), 0u);
}

TEST(WhackPlugin, AFailedInitializeKeepsEverything) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels io = bursts(100);
  h.process(io, 100);
  // Capturing starts after the successful activation, so the count covers the refused one alone.
  testing::LogCapture log;
  // The meter refuses 3 MHz. The engine and the ring must not have moved to the new rate by then,
  // or the three would disagree; the ring also keeps its 100 frames.
  EXPECT_FALSE(h.activate(3'000'000.0f, 512));
  EXPECT_EQ(log.count("Failed to initialize OutputMeter: "), 1u) << log.text();
  EXPECT_EQ(h.whack().meter().sample_rate_hz(), 48000u);
  EXPECT_EQ(h.whack().engine().sample_rate(), 48000.0f);
  EXPECT_EQ(h.whack().waveform()->sample_rate(), 48000.0f);
  EXPECT_EQ(h.whack().waveform()->counter(), 100u);
}

TEST(WhackPlugin, ResetClearsTheFollowersAndTheMeterButNotTheRing) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels io = bursts(300);
  h.process(io, 300);
  // Makes sure the follower has risen, otherwise the zeros checked after the reset would prove
  // nothing.
  ASSERT_GT(h.whack().engine().left().slow(), 0.0f);
  auto before = std::make_unique<pulse::WaveformSnapshot>();
  auto after = std::make_unique<pulse::WaveformSnapshot>();
  ASSERT_TRUE(pulse::waveform_snapshot(*h.whack().waveform(), *before));
  h.reset();
  ASSERT_TRUE(pulse::waveform_snapshot(*h.whack().waveform(), *after));
  // The ring's contents and its counter both survive, so the picture already on display does not
  // vanish on a reset.
  EXPECT_EQ(*before, *after);
  EXPECT_EQ(h.whack().waveform()->counter(), 300u);
  EXPECT_EQ(h.whack().engine().left().fast(), 0.0f);
  EXPECT_EQ(h.whack().engine().left().slow(), 0.0f);
  EXPECT_EQ(h.whack().engine().right().slow(), 0.0f);
  EXPECT_EQ(h.whack().meter().frames_since_reset(), 0u);
}

TEST(WhackPlugin, ChannelCounts) {
  const std::size_t n = 9600;  // 200 ms: the meter publishes twice
  const Channels in = bursts(n);
  const auto shaping = [](Host& h) {
    h.set_param("attack", 1.0f);
    h.set_param("sustain", -0.5f);
  };
  // The reference: the left input with a silent right, in stereo.
  Host ref;
  ASSERT_TRUE(ref.activate(48000.0f, 4096));
  shaping(ref);
  Channels stereo = in;
  // A silent right channel stands in for the missing one of the mono case, whose output must match
  // this render sample for sample.
  stereo[1].assign(n, 0.0f);
  ref.process(stereo, n);

  struct Case {
    std::uint32_t channels;
  };
  for (const Case c : {Case{0}, Case{1}, Case{2}, Case{3}}) {
    SCOPED_TRACE(c.channels);
    Host h;
    ASSERT_TRUE(h.activate(48000.0f, 4096));
    shaping(h);
    // With 0 channels the buffer list is empty, yet n frames are still processed and counted.
    Channels io(c.channels);
    if (c.channels >= 1) io[0] = in[0];
    if (c.channels >= 2) io[1] = in[1];
    // A constant 7 is easy to recognise afterwards if the third channel is written to or mixed in.
    if (c.channels == 3) io[2].assign(n, 7.0f);
    h.process(io, n);
    const WhackPlugin& w = h.whack();
    auto snap = std::make_unique<pulse::WaveformSnapshot>();
    ASSERT_TRUE(pulse::waveform_snapshot(*w.waveform(), *snap));
    EXPECT_EQ(w.waveform()->counter(), n) << "every frame reaches the ring";
    EXPECT_EQ(w.meter().frames_since_reset(), n) << "and the meter";
    // The snapshot runs from oldest to newest, so its back is the last frame processed.
    const pulse::WaveformFrame& last = snap->back();
    switch (c.channels) {
      case 0:
        // Without channels the ring still advances, with empty frames, and the meter has no peak
        // to show.
        EXPECT_EQ(last, pulse::WaveformFrame{});
        EXPECT_EQ(h.whack().readout()->true_peak_max.load(), core::MeterReadout::kNoPeak);
        break;
      case 1:
        EXPECT_EQ(io[0], stereo[0]) << "the left is shaped as in stereo with a silent right";
        // A ring frame pairs the input with the shaped output: left and right in, then left and
        // right out. The absent right channel is recorded as 0 on both sides.
        EXPECT_EQ(last, (pulse::WaveformFrame{in[0][n - 1], 0.0f, stereo[0][n - 1], 0.0f}));
        EXPECT_EQ(w.readout()->true_peak_left.load(), ref.whack().readout()->true_peak_left.load());
        EXPECT_EQ(w.readout()->true_peak_right.load(), core::MeterReadout::kNoPeak) << "a silent right";
        break;
      // Two and three channels share this branch, since a third must not alter the first two.
      default: {
        Host two;
        ASSERT_TRUE(two.activate(48000.0f, 4096));
        shaping(two);
        Channels expected = in;
        two.process(expected, n);
        EXPECT_EQ(io[0], expected[0]);
        EXPECT_EQ(io[1], expected[1]);
        if (c.channels == 3) {
          EXPECT_EQ(io[2], std::vector<float>(n, 7.0f)) << "further channels are untouched";
        }
        // Guards against a pass in which neither host shapes anything.
        EXPECT_NE(io[0], in[0]);
        break;
      }
    }
  }
}

TEST(WhackPlugin, TheRingKeepsNonFiniteInputAsReceived) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 16));
  h.set_param("sustain", 0.5f);
  Channels io(2, std::vector<float>(16, 0.25f));
  // The bad samples sit at different frames, one per channel, so each channel's recovery can be
  // seen on its own.
  io[0][3] = std::numeric_limits<float>::quiet_NaN();
  io[1][5] = std::numeric_limits<float>::infinity();
  h.process(io, 16);
  // The output replaces a non-finite input sample with 0, while the ring below still shows what
  // came in.
  EXPECT_EQ(io[0][3], 0.0f);
  EXPECT_EQ(io[1][5], 0.0f);
  // A NaN that reached an envelope follower would stay there and spoil the frames that follow.
  EXPECT_NE(io[0][4], 0.0f) << "the channel plays on at once";
  auto snap = std::make_unique<pulse::WaveformSnapshot>();
  ASSERT_TRUE(pulse::waveform_snapshot(*h.whack().waveform(), *snap));
  // The 16 frames just processed are the newest in the window, so frame i of the block is at first
  // + i.
  const std::size_t first = pulse::kWaveformWindow - 16;
  EXPECT_TRUE(std::isnan((*snap)[first + 3].input_left));
  EXPECT_TRUE(std::isinf((*snap)[first + 5].input_right));
  EXPECT_EQ((*snap)[first + 3].output_left, 0.0f);
}

TEST(WhackPlugin, EmptyBlocks) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  // Two forms of nothing: no channels, then two channels of length zero. Neither may advance the
  // ring.
  Channels none;
  h.process(none, 0);
  Channels empty(2);
  h.process(empty, 0);
  EXPECT_EQ(h.whack().waveform()->counter(), 0u);
}

// The same input in several block splits under automation: smoothers and envelopes carry
// over block boundaries exactly.
TEST(WhackPlugin, BlockSizeInvariance) {
  const Channels in = bursts(7000);
  // Each entry is a frame, an id and a plain value. Most frames fall inside a block: with blocks
  // of 64, frame 600 is 24 frames into the tenth. The bypass stays on for 500 frames, longer than
  // its 240-frame fade, so both the fade and the steady state are covered.
  const std::vector<testing::Automation> automation{{0, "attack", 0.9f},
                                                    {0, "sensitivity", 0.2f},
                                                    {600, "sustain", -0.8f},
                                                    {900, "attack_duration", 2.0f},
                                                    {1500, "sustain_duration", 400.0f},
                                                    {2100, "attack_shape", 0.0f},
                                                    {2500, "sustain_shape", 2.0f},
                                                    {3000, "guard", 2.0f},
                                                    {3300, "mix", 1.8f},
                                                    {3900, "output", -9.0f},
                                                    {4400, "bypass", 1.0f},
                                                    {4900, "bypass", 0.0f},
                                                    {5600, "delta", 1.0f},
                                                    {6300, "guard", 0.0f}};
  Host whole;
  // The same maximum block size is used for each host, leaving the split as the one difference.
  ASSERT_TRUE(whole.activate(48000.0f, 8192));
  const Channels reference = whole.render(in, 7000, automation).output;
  // A block of 1 puts a boundary at every frame, while 7 and 513 do not divide the 7000 frames and
  // leave a shorter last block.
  for (const std::uint32_t block : {1u, 7u, 64u, 513u}) {
    SCOPED_TRACE(block);
    Host h;
    ASSERT_TRUE(h.activate(48000.0f, 8192));
    const Channels out = h.render(in, block, automation).output;
    for (std::size_t ch = 0; ch < 2; ++ch) {
      for (std::size_t i = 0; i < in[ch].size(); ++i) {
        // Compares bits, because a float comparison would accept -0 for 0 and would never match
        // two equal NaNs.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[ch][i]), std::bit_cast<std::uint32_t>(reference[ch][i]))
            << ch << " " << i;
      }
    }
  }
}

TEST(WhackPlugin, HeavyStateLoads) {
  std::ifstream f(BRIMHOLT_WHACK_HEAVY_STATE);
  std::stringstream text;
  text << f.rdbuf();
  Host h;
  ASSERT_TRUE(h.restore_state(text.str()));
  struct Case {
    const char* id;
    float value;
  };
  // Each value differs from the parameter's default, so an entry lost while loading shows up here.
  for (const Case c :
       {Case{"attack", 0.8f}, Case{"sustain", -0.5f}, Case{"attack_shape", 2.0f}, Case{"sustain_shape", 0.0f},
        Case{"sensitivity", 0.3f}, Case{"guard", 2.0f}, Case{"mix", 1.5f}, Case{"output", -3.0f}}) {
    EXPECT_FLOAT_EQ(h.param(c.id).plain_value(), c.value) << c.id;
  }
}

}  // namespace
}  // namespace brimholt::whack

// The tremolo plug-in through the offline host (the same instance code the CLAP, VST3 and
// standalone wrappers drive): parameters and their texts, the block transport, the shared
// records across initialize and reset, odd buffers and block-size invariance.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "brimholt_pulse/src/lib/pulse_plugin.h"
#include "framework/testing/offline_host.h"

namespace brimholt::pulse {
namespace {

using testing::Channels;
using testing::OfflineHost;

// Acts as a host towards the plug-in: it sends parameter changes, saved states, transports and
// audio, then inspects the processed buffers and the engine, meter and waveform ring behind them.
// Audio tests activate first, since that sets the rate the three parts run at, and processing
// overwrites the buffers passed in. The transport reader and the parameter fields are also called
// directly, without audio. Comparisons between two hosts start from separate instances, so a match
// cannot come from state left by an earlier run.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds the offline host from the product's own description and gives typed access to the
// plug-in, so tests can read parts that a real host does not see.
struct Host : OfflineHost {
  Host() : OfflineHost(plugin::product_description()) {}
  PulsePlugin& pulse() { return plugin_as<PulsePlugin>(); }
};

// With a channel count of 0 this is an empty list, which is how a block without channels is
// passed.
Channels constant(std::uint32_t channels, std::size_t frames, float v) {
  return Channels(channels, std::vector<float>(frames, v));
}

TEST(PulsePlugin, DeclaresItsIdentity) {
  // CLAP and VST3 hosts recognise a plug-in by its ids and use them to find it again in saved
  // sessions, so a change to those strings makes it a different plug-in to them. A VST3 class id
  // is 16 bytes, the length of "BrimholtPulse000".
  const plugin::PluginDescription& d = plugin::product_description();
  EXPECT_EQ(d.id, "pulse");
  EXPECT_EQ(d.name, "Brimholt Pulse");
  EXPECT_EQ(d.vendor, "Brimholt");
  EXPECT_EQ(d.version, "0.6.1");
  EXPECT_EQ(d.clap_id, "audio.brimholt.pulse");
  EXPECT_EQ(d.clap_description, "Harmonic & Amplitude Tremolo Plugin");
  EXPECT_EQ(d.clap_features, (std::vector<std::string>{"audio-effect", "tremolo", "stereo"}));
  EXPECT_EQ(d.vst3_class_id, "BrimholtPulse000");
  EXPECT_EQ(d.vst3_subcategories, "Fx|Modulation|Stereo");
  // Exactly one layout, stereo in and stereo out without a side chain. The channel count tests
  // below nevertheless pass other widths.
  ASSERT_EQ(d.audio_layouts.size(), 1u);
  EXPECT_EQ(d.audio_layouts[0].main_input_channels, 2u);
  EXPECT_EQ(d.audio_layouts[0].main_output_channels, 2u);
  EXPECT_TRUE(d.audio_layouts[0].aux_input_channels.empty());
  EXPECT_FALSE(d.midi_input);
}

TEST(PulsePlugin, ParametersInOrderWithTheirDefaults) {
  struct Row {
    const char* id;
    const char* name;
    plugin::ParamKind kind;
    float default_plain;
    const char* default_text;
  };
  // Row i is compared with map entry i, so inserting or moving a parameter fails here. Enum
  // defaults are indices: division 2 is "Quarter". The switches have no text to check, marked by
  // nullptr.
  const Row rows[] = {
      {"rate", "Rate", plugin::ParamKind::Float, 4.0f, "4.00 Hz"},
      {"sync", "Sync", plugin::ParamKind::Bool, 0.0f, nullptr},
      {"division", "Division", plugin::ParamKind::Enum, 2.0f, "Quarter"},
      {"depth", "Depth", plugin::ParamKind::Float, 0.5f, "0.50"},
      {"shape", "Shape", plugin::ParamKind::Enum, 0.0f, "Sine"},
      {"stereo_phase", "Stereo Phase", plugin::ParamKind::Float, 0.0f, "0.00\u00b0"},
      {"output", "Output", plugin::ParamKind::Float, 0.0f, "0.00 dB"},
      {"bypass", "Bypass", plugin::ParamKind::Bool, 0.0f, nullptr},
      {"delta", "Delta", plugin::ParamKind::Bool, 0.0f, nullptr},
  };
  Host h;
  const plugin::ParamMap& map = h.instance().params();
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
    EXPECT_EQ(e.param->step_size(), std::nullopt);
    if (r.default_text) {
      EXPECT_EQ(e.param->plain_value_to_string(r.default_plain, true), r.default_text);
    }
  }
  const PulseParams& p = *h.pulse().pulse_params();
  const auto names = [](const plugin::EnumParam& e) {
    std::vector<std::string> v;
    for (const auto& variant : e.variants()) v.push_back(variant.name);
    return v;
  };
  EXPECT_EQ(names(p.division), (std::vector<std::string>{"Whole", "Half", "Quarter", "Eighth", "Sixteenth",
                                                         "DottedEighth", "EighthTriplet"}));
  EXPECT_EQ(names(p.shape), (std::vector<std::string>{"Sine", "Triangle", "Square"}));
  // Without stable ids a state stores the variant's index, so the order of the two lists above is
  // part of the saved format and inserting a variant in the middle would change what old states
  // load.
  EXPECT_FALSE(p.division.has_stable_ids());
  EXPECT_FALSE(p.shape.has_stable_ids());
  for (const plugin::FloatParam* f : {&p.rate, &p.depth, &p.stereo_phase, &p.output}) {
    EXPECT_EQ(f->smoothed.style(), plugin::Smoother::Style::Linear);
    EXPECT_EQ(f->smoothed.time_ms(), 20.0f);
  }
}

TEST(PulsePlugin, ValueTexts) {
  struct Case {
    const char* id;
    float value;
    const char* text;
  };
  // Rounding comes before the sign is decided: -0.004 would round to "-0.00" and must print as
  // "0.00", while -0.006 rounds to "-0.01" and keeps its sign.
  const Case cases[] = {
      {"output", -0.004f, "0.00 dB"},         {"output", -6.0f, "-6.00 dB"}, {"output", 12.0f, "12.00 dB"},
      {"output", -0.006f, "-0.01 dB"},        {"rate", 0.05f, "0.05 Hz"},    {"rate", 20.0f, "20.00 Hz"},
      {"stereo_phase", 90.0f, "90.00\u00b0"}, {"depth", 0.5f, "0.50"},       {"depth", 0.0f, "0.00"},
  };
  Host h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(h.param(c.id).plain_value_to_string(c.value, true), c.text);
  }
  // The second argument controls the unit; false returns the number alone.
  EXPECT_EQ(h.param("output").plain_value_to_string(-6.0f, false), "-6.00");
  // Typed values use the default parser, with or without the unit.
  EXPECT_EQ(h.param("rate").string_to_plain_value("7.5 Hz"), 7.5f);
  EXPECT_EQ(h.param("stereo_phase").string_to_plain_value("45"), 45.0f);
  EXPECT_EQ(format_two_decimals(-0.0f), "0.00");
}

TEST(PulsePlugin, StatesStoreEnumsByIndexAndTheEditorSize) {
  Host h;
  // Index 6 is EighthTriplet and 2 is Square, the last of each list and neither a default, so
  // finding them after loading shows they were stored.
  h.set_param("division", 6);
  h.set_param("shape", 2);
  const std::string state = h.save_state();
  EXPECT_NE(state.find("\"division\":{\"i32\":6}"), std::string::npos) << state;
  EXPECT_NE(state.find("\"shape\":{\"i32\":2}"), std::string::npos) << state;
  EXPECT_NE(state.find("\"editor-state\""), std::string::npos) << state;

  // A second host starts from the defaults, so its values can come only from the state text.
  Host other;
  ASSERT_TRUE(other.restore_state(state));
  EXPECT_EQ(other.param("division").plain_value(), 6.0f);
  EXPECT_EQ(other.param("shape").plain_value(), 2.0f);

  // A field that does not parse keeps the size; an unknown field is ignored.
  PulseParams p;
  // A size different from the ones in the texts below, so that both a refused and an accepted
  // field can be told apart.
  p.editor_state->set_size({1000, 600});
  // The trailing " x" makes the whole field invalid: the well-formed size in front of it must not
  // be applied.
  p.deserialize_fields({{"editor-state", "{\"size\": {\"width\": 1200, \"height\": 700}} x"}, {"colour", "1"}});
  EXPECT_EQ(p.editor_state->size(), (plugin::EditorSize{1000, 600}));
  p.deserialize_fields({{"editor-state", "{\"size\": {\"width\": 1200, \"height\": 700}}"}});
  EXPECT_EQ(p.editor_state->size(), (plugin::EditorSize{1200, 700}));
  // The unknown "colour" field is not carried along into the next save.
  EXPECT_EQ(p.serialize_fields().size(), 1u);
}

TEST(PulsePlugin, BlockTransport) {
  struct Case {
    const char* what;
    plugin::Transport t;
    std::optional<float> host_tempo;
    double beats_per_sample;
    bool valid;
    double position;
  };
  const auto playing = [](std::optional<double> tempo, std::optional<double> beats, std::optional<double> seconds,
                          std::optional<std::int64_t> samples, float rate = 48000.0f) {
    plugin::Transport t;
    t.sample_rate = rate;
    t.playing = true;
    t.tempo = tempo;
    t.pos_beats = beats;
    t.pos_seconds = seconds;
    t.pos_samples = samples;
    return t;
  };
  // Carries a valid tempo and position, so its expected result isolates the playing flag: the
  // tempo is still reported, but the beat is not valid.
  plugin::Transport stopped = playing(120.0, 3.0, 1.5, 72000);
  stopped.playing = false;
  // 120 BPM is 2 beats per second, and 2 / 48000 = 1 / 24000 beats per sample.
  const double at120 = 1.0 / 24000.0;
  // Beats win over seconds and samples, as the first row's contradictory 99 and 7 show. Without
  // beats the position comes from the time and the host's own tempo: 48000 samples are 1 s, or 1.5
  // beats at 90 BPM. At 0.5 BPM, 60 s give 0.5 beats even though that tempo is refused for the
  // advance, which falls back to 120. A position in seconds without a tempo gives no beat.
  const Case cases[] = {
      {"120 BPM with beats", playing(120.0, 3.0, 99.0, 7), 120.0f, at120, true, 3.0},
      {"tempo 1.0 falls back to 120", playing(1.0, 0.5, std::nullopt, std::nullopt), std::nullopt, at120, true, 0.5},
      {"no tempo falls back to 120", playing(std::nullopt, 2.0, std::nullopt, std::nullopt), std::nullopt, at120, true,
       2.0},
      {"NaN tempo", playing(kNaN, 2.0, std::nullopt, std::nullopt), std::nullopt, at120, true, 2.0},
      {"infinite tempo", playing(std::numeric_limits<double>::infinity(), 2.0, std::nullopt, std::nullopt),
       std::nullopt, at120, true, 2.0},
      {"only seconds at 0.5 BPM", playing(0.5, std::nullopt, 60.0, std::nullopt), std::nullopt, at120, true, 0.5},
      {"seconds without a tempo", playing(std::nullopt, std::nullopt, 60.0, 48000), std::nullopt, at120, false, 0.0},
      {"samples at 90 BPM", playing(90.0, std::nullopt, std::nullopt, 48000), 90.0f, 90.0 / 60.0 / 48000.0, true, 1.5},
      {"nothing but a tempo", playing(140.0, std::nullopt, std::nullopt, std::nullopt), 140.0f, 140.0 / 60.0 / 48000.0,
       false, 0.0},
      {"stopped", stopped, 120.0f, at120, false, 0.0},
      {"a NaN beat position", playing(120.0, kNaN, std::nullopt, std::nullopt), 120.0f, at120, false, 0.0},
      {"a tempo beyond the float range is not usable by the engine", playing(1e300, 1.0, std::nullopt, std::nullopt),
       std::numeric_limits<float>::infinity(), std::numeric_limits<double>::infinity(), true, 1.0},
      {"a rate below 1000 Hz advances as at 1000", playing(120.0, 1.0, std::nullopt, std::nullopt, 500.0f), 120.0f,
       120.0 / 60.0 / 1000.0, true, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BlockTransport b = read_block_transport(c.t);
    EXPECT_EQ(b.host_tempo, c.host_tempo);
    EXPECT_DOUBLE_EQ(b.beats_per_sample, c.beats_per_sample);
    EXPECT_EQ(b.beat_valid, c.valid);
    // The position carries meaning only while the beat is valid, so it is left unchecked
    // otherwise.
    if (c.valid) {
      EXPECT_DOUBLE_EQ(b.beat_position, c.position);
    }
  }
}

TEST(PulsePlugin, InitializeBuildsMeterEngineAndRingForTheRate) {
  struct Case {
    float rate;
    std::uint32_t meter_rate;
    float engine_rate;
  };
  // The three parts treat the rate differently: the meter rounds to a whole number (22049.6
  // becomes 22050), the engine raises 500 to 1000, and the ring keeps the host's value.
  const Case cases[] = {
      {500.0f, 500, 1000.0f}, {22049.6f, 22050, 22049.6f}, {48000.0f, 48000, 48000.0f}, {192000.0f, 192000, 192000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Host h;
    ASSERT_TRUE(h.activate(c.rate, 512));
    EXPECT_EQ(h.pulse().meter().sample_rate_hz(), c.meter_rate);
    EXPECT_EQ(h.pulse().meter().channel_count(), 2u);
    EXPECT_EQ(h.pulse().engine().sample_rate(), c.engine_rate);
    EXPECT_EQ(h.pulse().waveform()->sample_rate(), c.rate);
    EXPECT_EQ(h.latency(), 0u);
  }
  // A host that was never activated shows the state before initialize: 44100 Hz and an empty ring.
  Host fresh;
  EXPECT_EQ(fresh.pulse().meter().sample_rate_hz(), 44100u);
  EXPECT_EQ(fresh.pulse().waveform()->sample_rate(), 44100.0f);
  EXPECT_EQ(fresh.pulse().waveform()->counter(), 0u);
}

TEST(PulsePlugin, AFailedInitializeKeepsEverything) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels io = testing::noise(2, 100, 3);
  // Puts 100 frames into the ring first, so the final count also shows that the failed call
  // neither replaced nor cleared it.
  h.process(io, 100);
  // A rate of 3 MHz is refused, and the refusal must leave meter, engine and ring at 48000
  // together; a partial update would have them running at different rates.
  EXPECT_FALSE(h.activate(3'000'000.0f, 512));
  EXPECT_EQ(h.pulse().meter().sample_rate_hz(), 48000u);
  EXPECT_EQ(h.pulse().engine().sample_rate(), 48000.0f);
  EXPECT_EQ(h.pulse().waveform()->sample_rate(), 48000.0f);
  EXPECT_EQ(h.pulse().waveform()->counter(), 100u);
}

TEST(PulsePlugin, ResetLeavesTheRingsFrames) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels io = testing::noise(2, 300, 4);
  h.process(io, 300);
  auto before = std::make_unique<WaveformSnapshot>();
  auto after = std::make_unique<WaveformSnapshot>();
  ASSERT_TRUE(waveform_snapshot(*h.pulse().waveform(), *before));
  // Reset rewinds the engine's phase and the meter's count but not the ring, so the monitor goes
  // on showing the last audio received.
  h.reset();
  ASSERT_TRUE(waveform_snapshot(*h.pulse().waveform(), *after));
  EXPECT_EQ(*before, *after);
  EXPECT_EQ(h.pulse().waveform()->counter(), 300u);
  EXPECT_EQ(h.pulse().engine().phase(), 0.0f);
  EXPECT_EQ(h.pulse().meter().frames_since_reset(), 0u);
}

TEST(PulsePlugin, ChannelCounts) {
  // Depth 1, sine from phase 0, 4 Hz at 48 kHz: the tremolo's output of a constant 0.5.
  Host ref;
  ASSERT_TRUE(ref.activate(48000.0f, 512));
  ref.set_param("depth", 1.0f);
  Channels stereo = constant(2, 512, 0.5f);
  // Processing is in place: from here on `stereo` holds the reference output, not the constant.
  ref.process(stereo, 512);

  struct Case {
    std::uint32_t channels;
  };
  for (const Case c : {Case{0}, Case{1}, Case{2}, Case{3}}) {
    SCOPED_TRACE(c.channels);
    Host h;
    ASSERT_TRUE(h.activate(48000.0f, 512));
    h.set_param("depth", 1.0f);
    Channels io = constant(c.channels, 512, 0.5f);
    // A value unlike the 0.5 of the first two channels, so that any processing of or copying into
    // the third would show.
    if (c.channels == 3) io[2].assign(512, 7.0f);
    h.process(io, 512);
    if (c.channels >= 1) {
      // Mono must equal the left channel of the stereo run bit for bit, so a missing right channel
      // may not influence the left.
      EXPECT_EQ(io[0], stereo[0]);
    }
    if (c.channels >= 2) {
      EXPECT_EQ(io[1], stereo[1]);
    }
    if (c.channels == 3) {
      EXPECT_EQ(io[2], std::vector<float>(512, 7.0f)) << "further channels are untouched";
    }
    // Every frame reaches the ring, the right side silent when there is no second channel.
    auto snap = std::make_unique<WaveformSnapshot>();
    ASSERT_TRUE(waveform_snapshot(*h.pulse().waveform(), *snap));
    EXPECT_EQ(h.pulse().waveform()->counter(), 512u);
    // The snapshot runs from oldest to newest, so its last element is frame 511 of this block.
    const WaveformFrame& last = snap->back();
    EXPECT_EQ(last.input_left, c.channels >= 1 ? 0.5f : 0.0f);
    EXPECT_EQ(last.input_right, c.channels >= 2 ? 0.5f : 0.0f);
    EXPECT_EQ(last.output_left, c.channels >= 1 ? stereo[0][511] : 0.0f);
    EXPECT_EQ(last.output_right, c.channels >= 2 ? stereo[1][511] : 0.0f);
    EXPECT_EQ(h.pulse().meter().frames_since_reset(), 512u) << "the meter counts every frame";
  }
}

TEST(PulsePlugin, TheRingKeepsNonFiniteInputAsReceived) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 16));
  Channels io = constant(2, 16, 0.25f);
  // One NaN on the left only; the right sample of the same frame must survive it.
  io[0][3] = std::numeric_limits<float>::quiet_NaN();
  h.process(io, 16);
  EXPECT_EQ(io[0][3], 0.0f);
  EXPECT_NE(io[1][3], 0.0f);
  auto snap = std::make_unique<WaveformSnapshot>();
  ASSERT_TRUE(waveform_snapshot(*h.pulse().waveform(), *snap));
  // The block fills the newest 16 places of the 2048, so its frame 3 is at 2048 - 16 + 3 = 2035.
  // The input is recorded before cleaning, the output after it.
  EXPECT_TRUE(std::isnan((*snap)[kWaveformWindow - 16 + 3].input_left));
  EXPECT_EQ((*snap)[kWaveformWindow - 16 + 3].output_left, 0.0f);
}

TEST(PulsePlugin, EmptyBlocks) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels none;
  h.process(none, 0);
  Channels empty(2);
  h.process(empty, 0);
  Channels silent_no_channels;
  h.process(silent_no_channels, 64);  // no channels, 64 frames
  // The two blocks of zero frames add nothing; the 64 frames without channels still count.
  EXPECT_EQ(h.pulse().waveform()->counter(), 64u);
}

// Renders the same input with several block splits: the smoothers and the transport carry
// over block boundaries exactly.
TEST(PulsePlugin, BlockSizeInvariance) {
  struct Case {
    const char* what;
    bool sync;
    float tolerance;  // the host advances the beat position per block in double precision
  };
  // Free running must match to the bit. With the transport, adding up the beat position block by
  // block rounds differently for each block size, which calls for the small tolerance.
  const Case cases[] = {{"free running", false, 0.0f}, {"synced to a playing transport", true, 2e-5f}};
  const Channels in = testing::noise(2, 6000, 11);
  // The changes fall in the middle of blocks: frame 700 is 187 frames into the second block of
  // 513. A change applied at a block's start instead of its own frame would make the splits
  // disagree.
  const std::vector<testing::Automation> automation{
      {0, "depth", 1.0f},      {0, "shape", 1.0f},      {700, "rate", 13.0f},   {1500, "stereo_phase", 120.0f},
      {2100, "output", -9.0f}, {3000, "shape", 2.0f},   {4100, "bypass", 1.0f}, {4700, "bypass", 0.0f},
      {5000, "delta", 1.0f},   {2600, "division", 5.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin::Transport t;
    t.sample_rate = 48000.0f;
    t.playing = true;
    t.tempo = 133.0;
    t.pos_beats = 7.25;
    std::vector<testing::Automation> a = automation;
    a.push_back({0, "sync", c.sync ? 1.0f : 0.0f});
    Host whole;
    ASSERT_TRUE(whole.activate(48000.0f, 8192));
    // The reference renders the 6000 frames as one block.
    const Channels reference = whole.render(in, 6000, a, {}, {}, t).output;
    // 6000 is not a multiple of 7, 64 or 513, so those runs also end in a shorter block; 7 leaves
    // a last block of one frame.
    for (const std::uint32_t block : {1u, 7u, 64u, 513u}) {
      SCOPED_TRACE(block);
      Host h;
      ASSERT_TRUE(h.activate(48000.0f, 8192));
      const Channels out = h.render(in, block, a, {}, {}, t).output;
      for (std::size_t ch = 0; ch < 2; ++ch) {
        for (std::size_t i = 0; i < in[ch].size(); ++i) {
          if (c.tolerance == 0.0f) {
            // Comparing bit patterns is stricter than comparing floats, for which 0 and -0 are
            // equal. The assertion stops at the first differing sample instead of reporting
            // thousands.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[ch][i]), std::bit_cast<std::uint32_t>(reference[ch][i]))
                << ch << " " << i;
          } else {
            ASSERT_NEAR(out[ch][i], reference[ch][i], c.tolerance) << ch << " " << i;
          }
        }
      }
    }
  }
}

TEST(PulsePlugin, HeavyStateLoads) {
  // The path comes from a macro that the build has to define.
  std::ifstream f(BRIMHOLT_PULSE_HEAVY_STATE);
  std::stringstream text;
  text << f.rdbuf();
  Host h;
  ASSERT_TRUE(h.restore_state(text.str()));
  // Rate, depth, stereo phase and output differ from their defaults of 4, 0.5, 0 and 0, so these
  // four values must have come from the file.
  EXPECT_EQ(h.param("rate").plain_value(), 20.0f);
  EXPECT_EQ(h.param("depth").plain_value(), 1.0f);
  EXPECT_EQ(h.param("stereo_phase").plain_value(), 90.0f);
  EXPECT_EQ(h.param("output").plain_value(), -3.0f);
  EXPECT_EQ(h.param("sync").plain_value(), 0.0f);
  EXPECT_EQ(h.param("shape").plain_value(), 0.0f);
}

}  // namespace
}  // namespace brimholt::pulse

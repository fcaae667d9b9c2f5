// The duck plug-in through the offline host (the same instance code the CLAP, VST3 and
// standalone wrappers drive), where its records can be read: identity, what initialize and
// reset leave, the tempo and detector level cells, the beat position read from each kind of
// transport, the lanes, the meter, the persisted editor state and block-size invariance
// under automation and notes.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <bit>
#include <functional>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "brimholt_duck/src/lib/duck_plugin.h"
#include "framework/plugin/log.h"
#include "framework/testing/kit/product_kit.h"
#include "framework/testing/offline_host.h"

namespace brimholt::duck {
namespace {

using testing::Channels;
using testing::OfflineHost;
using testing::kit::same_bits;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One plug-in instance per Host, so tests share no state. The cell readers return the value at the
// moment of the call, which later blocks or a reset can change.
struct Host : OfflineHost {
  Host() : OfflineHost(plugin::product_description()) {}
  DuckPlugin& duck() { return plugin_as<DuckPlugin>(); }
  double tempo_cell() { return duck().tempo_cell()->load(); }
  double detector_cell() { return duck().detector_level_cell()->load(); }
};

// Captures the framework log at every level while alive.
struct LogCapture {
  LogCapture() {
    plugin::set_log_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(text));
    level = plugin::logger().level();
    plugin::logger().set_level(spdlog::level::trace);
  }
  // The sink keeps a reference to `text`, so it is taken off in the destructor body, which runs
  // before the members are destroyed.
  ~LogCapture() {
    plugin::logger().set_level(level);
    plugin::set_log_sink(nullptr);
  }
  std::ostringstream text;
  spdlog::level::level_enum level;
};

// Deterministic noise in [-amplitude, amplitude].
Channels noise(std::size_t frames, std::uint32_t seed, float amplitude = 0.5f) {
  Channels out(2, std::vector<float>(frames));
  // Different seeds give different noise; the same seed repeats it bit for bit, which the render
  // comparisons below rely on.
  std::uint32_t s = seed * 2654435761u + 12345u;
  for (std::size_t i = 0; i < frames; ++i)
    for (auto& ch : out) {
      // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on any platform. Each
      // channel takes its own draw, so left and right differ.
      s = s * 1664525u + 1013904223u;
      // The top 24 bits fit a float exactly: 0 maps to -1, 8388608 to 0 and 16777215 to just under
      // 1, before the amplitude scales them.
      ch[i] = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
  return out;
}

// Sets no position in beats, seconds or samples; a test that needs one adds it. An empty `tempo`
// stands for a host that gives none.
plugin::Transport playing(std::optional<double> tempo) {
  plugin::Transport t;
  t.sample_rate = 48000.0f;
  t.playing = true;
  t.tempo = tempo;
  return t;
}

TEST(DuckPlugin, DeclaresItsIdentityAndPorts) {
  const plugin::PluginDescription& d = plugin::product_description();
  EXPECT_EQ(d.id, "duck");
  EXPECT_EQ(d.name, "Brimholt Duck");
  EXPECT_EQ(d.clap_id, "audio.brimholt.duck");
  EXPECT_EQ(d.clap_description,
            "Editable volume curve \u00b7 tempo retriggers or sidechain rising-edge / MIDI Note On \u00b7 auxiliary "
            "audio is detector-only.");
  EXPECT_EQ(d.clap_features, (std::vector<std::string>{"audio-effect", "utility"}));
  // The id in plain byte order. A VST3 host sees it in COM GUID order, the first four bytes
  // reversed and the next two pairs swapped: "mirBuDkc00000000" in the formats test.
  EXPECT_EQ(d.vst3_class_id, "BrimDuck00000000");
  EXPECT_EQ(d.vst3_subcategories, "Fx|Tools");
  ASSERT_EQ(d.audio_layouts.size(), 1u);
  const plugin::AudioLayout& l = d.audio_layouts[0];
  EXPECT_EQ(l.main_input_channels, 2u);
  EXPECT_EQ(l.main_output_channels, 2u);
  EXPECT_EQ(l.main_input_name, "This track");
  EXPECT_EQ(l.main_output_name, "Output") << "the framework's default name";
  EXPECT_EQ(l.aux_input_channels, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(l.aux_input_names, (std::vector<std::string>{"External trigger"}));
  EXPECT_TRUE(d.midi_input);
  Host h;
  std::vector<std::string> ids;
  // The list is compared in order, so adding, removing or moving a parameter fails here. Its 17
  // entries match the count in the formats test's identity.
  for (const auto& e : h.duck().duck_params()->param_map()) ids.push_back(std::string(e.id));
  EXPECT_EQ(ids, (std::vector<std::string>{"bypass", "delta", "depth", "mix", "threshold", "node0", "node1", "node2",
                                           "node3", "node4", "output", "mode", "division", "time1", "time2", "time3",
                                           "detector_source"}));
  ASSERT_TRUE(h.activate(48000.0f, 512));
  EXPECT_EQ(h.latency(), 0u);
}

// Nothing is activated here, so these are the values in place before a host has given a rate.
TEST(DuckPlugin, StartsWithItsCellsAtTheirRestingValues) {
  Host h;
  EXPECT_EQ(h.tempo_cell(), 120.0);
  EXPECT_EQ(h.detector_cell(), -200.0);
  EXPECT_EQ(h.duck().lanes()->sample_rate(), 48000u);
  EXPECT_EQ(h.duck().meter().sample_rate_hz(), 48000u);
  EXPECT_EQ(h.duck().engine().sample_rate(), 48000.0f);
}

struct RateCase {
  float rate;
  bool ok;
  std::uint32_t meter_rate;  // after initialize (the old one when it failed)
  std::uint32_t lanes_rate;
  float step;
};

// The fade step is one over 5 ms in samples: 22050.6 Hz gives 110.25, rounded to 110. At 10 Hz, 5
// ms would be 0.05 samples; the expected 5 samples are 5 ms at 1000 Hz.
TEST(DuckPlugin, InitializeRatesTheEngineMeterLanesAndCrossfades) {
  const RateCase cases[] = {
      {44100.0f, true, 44100, 44100, 1.0f / 221.0f},  // 220.5 samples round to 221
      {192000.0f, true, 192000, 192000, 1.0f / 960.0f},
      {22050.6f, true, 22051, 22050, 1.0f / 110.0f},  // round for the meter, truncate for the lanes
      {10.0f, false, 96000, 10, 1.0f / 5.0f},         // below what the meter runs at
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    Host h;
    // A first, valid rate, so that the failing case can show the meter still at 96000.
    ASSERT_TRUE(h.activate(96000.0f, 512));
    LogCapture log;
    plugin::InitContext context;
    // Called on the plug-in directly, so the test sees the return value itself and can pass a rate
    // that is refused.
    EXPECT_EQ(h.duck().initialize(plugin::product_description().audio_layouts[0], {c.rate, 512}, context), c.ok);
    EXPECT_EQ(h.duck().meter().sample_rate_hz(), c.meter_rate);
    EXPECT_EQ(h.duck().lanes()->sample_rate(), c.lanes_rate);
    EXPECT_EQ(h.duck().dry().crossfade_step(), c.step);
    // Holds for the refused rate too: engine, lanes and dry path take 10 Hz although initialize
    // returns false, and only the meter keeps its old rate.
    EXPECT_EQ(h.duck().engine().sample_rate(), c.rate);
    // The envelope falls by a factor e in 100 ms, which is 4800 samples at 48 kHz.
    EXPECT_FLOAT_EQ(h.duck().engine().decay(), std::exp(-1.0f / (0.1f * c.rate)));
    if (!c.ok) {
      EXPECT_NE(log.text.str().find("Meter initialization failed: "), std::string::npos) << log.text.str();
    }
  }
}

TEST(DuckPlugin, TheTempoCellTakesOnlyUsableHostTempos) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels block = noise(64, 1);
  // No transport is passed, so the cell keeps its resting 120.
  h.process(block, 64);
  EXPECT_EQ(h.tempo_cell(), 120.0) << "no host tempo";
  // The order matters: 90 comes first and is stored, then each unusable tempo, and last a missing
  // one, must leave it at 90 rather than fall back to 120.
  for (const std::optional<double> tempo :
       {std::optional<double>(90.0), std::optional<double>(0.0), std::optional<double>(-60.0),
        std::optional<double>(kNaN), std::optional<double>(kInf), std::optional<double>()}) {
    block = noise(64, 2);
    h.process(block, 64, {}, {}, {}, playing(tempo));
    EXPECT_EQ(h.tempo_cell(), 90.0);
  }
  h.process(block, 64, {}, {}, {}, playing(0.5));
  EXPECT_EQ(h.tempo_cell(), 0.5) << "any tempo above 0 counts";
  h.reset();
  EXPECT_EQ(h.tempo_cell(), 120.0);
}

TEST(DuckPlugin, ReadsTheBeatPositionFromWhatTheHostGives) {
  struct Case {
    const char* what;
    plugin::Transport t;
    std::optional<double> beats;
  };
  // Each case starts from a playing transport at 90 BPM and 48 kHz and changes only what it is
  // about.
  auto with = [](const std::function<void(plugin::Transport&)>& edit) {
    plugin::Transport t = playing(90.0);
    edit(t);
    return t;
  };
  const Case cases[] = {
      {"beats first", with([](plugin::Transport& t) {
         // 100 seconds at 90 BPM would be 150 beats, so the answer 3.5 shows that beats win over
         // seconds.
         t.pos_beats = 3.5;
         t.pos_seconds = 100.0;
       }),
       3.5},
      {"seconds", with([](plugin::Transport& t) {
         // 2 s * 90 / 60 = 3 beats. One sample would give almost 0, so seconds win over samples.
         t.pos_seconds = 2.0;
         t.pos_samples = 1;
       }),
       3.0},
      {"samples", with([](plugin::Transport& t) { t.pos_samples = 96000; }), 3.0},
      {"stopped", with([](plugin::Transport& t) {
         t.pos_beats = 3.5;
         // A stopped transport has no usable position even when the host still sends one.
         t.playing = false;
       }),
       std::nullopt},
      {"no position", with([](plugin::Transport&) {}), std::nullopt},
      {"seconds without tempo", with([](plugin::Transport& t) {
         // Seconds become beats only through the tempo, so without one there is no position.
         t.pos_seconds = 2.0;
         t.tempo.reset();
       }),
       std::nullopt},
      {"NaN beats", with([](plugin::Transport& t) { t.pos_beats = kNaN; }), std::nullopt},
      {"infinite seconds", with([](plugin::Transport& t) { t.pos_seconds = kInf; }), std::nullopt},
      {"NaN tempo with samples", with([](plugin::Transport& t) {
         // The sample position is finite here; it is the product with the tempo that is not a
         // number.
         t.pos_samples = 10;
         t.tempo = kNaN;
       }),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The optionals are compared whole. One that held NaN would equal nothing, so the NaN cases
    // pass only when no value comes back.
    EXPECT_EQ(block_beat_position(c.t), c.beats);
  }
}

// A transport whose beat position is not a number counts as no position: the curve keeps
// running freely, and goes on when the transport stops, as without any position.
TEST(DuckPlugin, ANanBeatPositionCountsAsNone) {
  const Channels in = noise(4800, 3);
  // Ten blocks of 480 frames, the first five playing and the rest stopped. `seconds` chooses which
  // position field receives the value under test.
  auto render = [&](std::optional<double> beats, bool seconds) {
    Host h;
    EXPECT_TRUE(h.activate(48000.0f, 512));
    Channels out;
    for (std::size_t start = 0; start < 4800; start += 480) {
      plugin::Transport t = playing(120.0);
      if (start >= 2400) t.playing = false;
      if (seconds) {
        t.pos_seconds = beats;
      } else {
        t.pos_beats = beats;
      }
      Channels block = {std::vector<float>(in[0].begin() + start, in[0].begin() + start + 480),
                        std::vector<float>(in[1].begin() + start, in[1].begin() + start + 480)};
      h.process(block, 480, {}, {}, {}, t);
      out.resize(2);
      for (std::size_t c = 0; c < 2; ++c) out[c].insert(out[c].end(), block[c].begin(), block[c].end());
    }
    // A NaN that got into the phase would stay there through later additions, so one look at the
    // end is enough.
    EXPECT_TRUE(std::isfinite(h.duck().engine().phase()));
    return out;
  };
  const Channels free_running = render(std::nullopt, false);
  // Without this the two comparisons below could pass on a curve that never moved.
  EXPECT_FALSE(same_bits(free_running, in)) << "the curve runs";
  EXPECT_TRUE(same_bits(render(kNaN, false), free_running));
  EXPECT_TRUE(same_bits(render(-kInf, true), free_running));
}

TEST(DuckPlugin, TheDetectorCellHoldsTheBlocksEnvelopePeakAndAnEmptyBlockWritesMinus200) {
  Host h;
  // The default source is the external aux input; 0 listens to the main input, so the block itself
  // drives the detector.
  h.set_param("detector_source", 0);
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels block(2, std::vector<float>(256, 0.0f));
  // Negative and on the right channel only: the detector takes the magnitude and the louder
  // channel. 0.25 is about -12.04 dB.
  block[1][10] = -0.25f;
  h.process(block, 256);
  EXPECT_NEAR(h.detector_cell(), 20.0 * std::log10(0.25), 1e-6);
  // process() writes its output into the block, so the silent input is filled in again.
  block.assign(2, std::vector<float>(256, 0.0f));
  h.process(block, 256);
  // The peak was at sample 10 of 256, so 245 decays follow it in that block and the next block's
  // first sample is the 246th. That sample is the new block's peak, about -12.49 dB.
  EXPECT_NEAR(h.detector_cell(), 20.0 * std::log10(0.25 * std::pow(h.duck().engine().decay(), 246.0)), 1e-4)
      << "the envelope decays from its first sample on";
  // Two channels of no frames: the cell goes to its floor although the envelope itself is still
  // well above it.
  Channels empty(2);
  h.process(empty, 0);
  EXPECT_EQ(h.detector_cell(), -200.0);
  h.reset();
  EXPECT_EQ(h.detector_cell(), -200.0);
}

TEST(DuckPlugin, AOneChannelBufferLeavesMeterLanesAndDetectorCellUntouched) {
  Host h;
  h.set_param("detector_source", 0);
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels stereo = noise(100, 4);
  h.process(stereo, 100);
  const std::uint64_t frames = h.duck().meter().frames_since_reset();
  const double level = h.detector_cell();
  // 300 frames, so a lane position of 400 instead of 100 would show that the mono block had been
  // counted.
  Channels mono = {noise(300, 5)[0]};
  const Channels in = mono;
  h.process(mono, 300, {}, {}, {}, playing(100.0));
  EXPECT_TRUE(same_bits(mono, in));
  EXPECT_EQ(h.duck().meter().frames_since_reset(), frames);
  EXPECT_EQ(h.duck().lanes()->position(), 100u);
  EXPECT_EQ(h.detector_cell(), level);
  EXPECT_EQ(h.tempo_cell(), 100.0) << "the tempo is read before the channels are looked at";
  // No channels at all, unlike the two empty channels of the test above, which do write -200.
  Channels none;
  h.process(none, 0);
  EXPECT_EQ(h.detector_cell(), level) << "an empty block of no channels writes nothing either";
}

TEST(DuckPlugin, LanesHoldInputDetectorDeliveredOutputAndGain) {
  Host h;
  h.set_param("mode", 1);
  h.set_param("output", 6);
  ASSERT_TRUE(h.activate(48000.0f, 512));
  const Channels in = noise(1500, 6);
  // Peaks near -34 dBFS stay under the default -24 dB threshold, so only the spike at sample 700
  // can trigger.
  Channels aux = noise(1500, 7, 0.02f);
  for (auto& ch : aux) ch[700] = 0.9f;
  // Bypass comes on at sample 1000, so the lanes are also checked through its fade and after it.
  const Channels out = h.render(in, 512, {{1000, "bypass", 1.0f}}, {}, {aux}).output;

  // A second engine run by hand on the same input gives the expected gain. It is told nothing of
  // the bypass, so the gain lane must go on following the curve while the delivered samples turn
  // dry.
  DuckEngine engine(48000.0f);
  DuckSettings s;
  s.mode = kModeSidechain;
  s.output_db = 6.0f;
  const effects::SignalLanes& lanes = *h.duck().lanes();
  ASSERT_EQ(lanes.position(), 1500u);
  bool ducked = false;
  for (std::size_t i = 0; i < 1500; ++i) {
    engine.process(in[0][i], in[1][i], {true, aux[0][i], aux[1][i]}, s, kNaN, false, 0.0, false);
    ASSERT_EQ(lanes.detector(0, i), in[0][i]) << i;
    ASSERT_EQ(lanes.detector(1, i), aux[0][i]) << "the external detector, " << i;
    ASSERT_EQ(lanes.detector(2, i), out[0][i]) << "the delivered sample, " << i;
    ASSERT_EQ(lanes.detector(3, i), engine.lane_values()[DuckEngine::kLaneGain]) << i;
    ASSERT_EQ(lanes.detector(4, i), 0.0f);
    ASSERT_EQ(lanes.detector(5, i), 0.0f);
    ASSERT_EQ(lanes.audio(effects::SignalLanes::kOutputRight, i), out[1][i]);
    ASSERT_EQ(lanes.audio(effects::SignalLanes::kDifferenceLeft, i), out[0][i] - in[0][i]);
    ducked = ducked || lanes.detector(3, i) < 1.0f;
  }
  // Guards the loop above against passing on a gain that stayed at 1.
  EXPECT_TRUE(ducked);
  EXPECT_EQ(lanes.detector(3, 699), 1.0f);
  EXPECT_EQ(lanes.detector(3, 700), 0.0f) << "the trigger sample";
}

TEST(DuckPlugin, TheMeterMeasuresTheDeliveredOutput) {
  Host h;
  h.set_param("output", 3);
  ASSERT_TRUE(h.activate(48000.0f, 512));
  auto readout = std::make_shared<core::MeterReadout>();
  // A separate meter with its own readout, fed the delivered samples one frame at a time. Equal
  // bits therefore also show that the readings do not depend on how the audio is cut into blocks.
  auto reference = std::move(core::OutputMeter::create(48000, 2, readout)).value();
  const Channels in = noise(48000 + 4321, 8, 0.4f);
  // 100 ms is 4800 frames and 333 does not divide it, so publications fall inside blocks.
  const auto out = h.render(in, 333);  // blocks that straddle the 100 ms publications
  for (std::size_t i = 0; i < in[0].size(); ++i) {
    const std::span<const float> frame[2] = {{&out.output[0][i], 1}, {&out.output[1][i], 1}};
    (void)reference.process(frame);
  }
  const core::MeterReadout& got = *h.duck().readout();
  // Comparing bits makes two equal NaNs match, which is why the last check asks that the momentary
  // loudness be a number. Its window is 400 ms, and the input lasts over a second.
  auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  EXPECT_EQ(bits(got.momentary.load()), bits(readout->momentary.load()));
  EXPECT_EQ(bits(got.integrated.load()), bits(readout->integrated.load()));
  EXPECT_EQ(bits(got.true_peak_max.load()), bits(readout->true_peak_max.load()));
  EXPECT_FALSE(std::isnan(got.momentary.load()));
}

TEST(DuckPlugin, ResetRestartsTheEngineAndClearsDryPathMeterLanesAndCells) {
  Host h;
  h.set_param("mode", 1);
  h.set_param("detector_source", 0);
  // Not the 48000 that a new instance starts with, so the rate checks below show that reset keeps
  // the activated rate.
  ASSERT_TRUE(h.activate(44100.0f, 512));
  Channels loud = noise(4000, 9);
  h.process(loud, 4000, {}, {}, {}, playing(140.0));
  // The noise must have started the curve and left its marks first, or the checks after reset
  // would hold trivially.
  ASSERT_TRUE(h.duck().engine().running());
  h.reset();
  const DuckEngine& e = h.duck().engine();
  EXPECT_FALSE(e.running());
  EXPECT_TRUE(e.armed());
  EXPECT_EQ(e.phase(), 0.0);
  // The engine's remembered tempo goes back from the host's 140, like the tempo cell.
  EXPECT_EQ(e.tempo(), 120.0);
  EXPECT_EQ(e.envelope(), 0.0f);
  EXPECT_EQ(e.sample_rate(), 44100.0f);
  EXPECT_EQ(h.duck().lanes()->position(), 0u);
  EXPECT_EQ(h.duck().lanes()->detector(3, 10), 0.0f);
  EXPECT_EQ(h.duck().lanes()->sample_rate(), 44100u);
  EXPECT_EQ(h.duck().meter().frames_since_reset(), 0u);
  EXPECT_EQ(h.tempo_cell(), 120.0);
  EXPECT_EQ(h.detector_cell(), -200.0);
  EXPECT_EQ(h.duck().duck_params()->mode.value(), 1) << "parameters stay";
}

TEST(DuckPlugin, EditorStateRoundTripsAndBadFieldsKeepIt) {
  Host h;
  h.duck().duck_params()->editor_state->set_size({1234, 777});
  const std::string saved = h.save_state();
  EXPECT_NE(saved.find(R"("editor-state")"), std::string::npos) << saved;
  Host restored;
  ASSERT_TRUE(restored.restore_state(saved));
  EXPECT_EQ(restored.duck().duck_params()->editor_state->size(), (plugin::EditorSize{1234, 777}));

  DuckParams& p = *restored.duck().duck_params();
  LogCapture log;
  // Neither field may change anything: the first is not JSON, and the second has an unknown name,
  // which is only logged at trace level.
  p.deserialize_fields({{"editor-state", "{not json"}, {"window", "{}"}});
  // The JSON is complete but text follows it, so the whole field is refused and 1300 x 800 is not
  // taken.
  p.deserialize_fields({{"editor-state", R"({"size": {"width": 1300, "height": 800}} trailing)"}});
  EXPECT_EQ(p.editor_state->size(), (plugin::EditorSize{1234, 777}));
  p.deserialize_fields({{"editor-state", "{\"size\": {\"width\": 1300, \"height\": 800}} \n\t"}});
  EXPECT_EQ(p.editor_state->size(), (plugin::EditorSize{1300, 800})) << "white space after the JSON is fine";
  const std::string text = log.text.str();
  EXPECT_NE(text.find("[trace] Unknown serialized field name: window"), std::string::npos) << text;
  // The unknown field was not kept: only the editor state is written back.
  EXPECT_EQ(p.serialize_fields().size(), 1u);
}

TEST(DuckPlugin, OutputDoesNotDependOnTheBlockSizeUnderAutomationAndNotes) {
  const Channels in = noise(12000, 10);
  Channels aux = noise(12000, 11, 0.01f);
  // The burst falls between samples 5000 and 8000, where the automation has sidechain mode on, and
  // rises through the threshold from noise at -40 dBFS.
  for (std::size_t i = 6100; i < 6300; ++i) aux[0][i] = aux[1][i] = 0.8f;
  // The run passes through MIDI, sidechain and beat mode in turn. Bypass holds for 300 samples,
  // longer than its 240-sample fade, so both a complete fade in and a fade out are compared.
  const std::vector<testing::Automation> automation = {
      {0, "mode", 2},        {900, "depth", 0.6f}, {1500, "node1", 0.4f},    {2100, "time1", 0.3f},
      {3000, "bypass", 1},   {3300, "bypass", 0},  {3700, "delta", 1},       {4100, "delta", 0},
      {5000, "mode", 1},     {5500, "output", -6}, {7000, "threshold", -50}, {8000, "mode", 0},
      {8500, "division", 5}, {9000, "mix", 0.3f},  {10000, "node4", 0.2f},   {11000, "time3", 0.95f},
  };
  std::vector<plugin::NoteEvent> notes;
  // 700 and 701 are two restarts on neighbouring samples; the note at 6000 arrives in sidechain
  // mode.
  for (std::uint32_t at : {10u, 700u, 701u, 2500u, 4000u, 6000u}) {
    plugin::NoteEvent e;
    e.timing = at;
    notes.push_back(e);
  }
  // A new Host per render, so no phase, envelope or fade carries over from one block size to the
  // next.
  auto render = [&](std::uint32_t block) {
    Host h;
    EXPECT_TRUE(h.activate(48000.0f, 1024));
    return h.render(in, block, automation, notes, {aux}).output;
  };
  const Channels whole = render(12000);
  // With blocks of 1 each event falls on a block start; with the others most fall inside. The
  // change at 900, for example, is 4 samples into a block of 7 or 64 and 387 into one of 513.
  for (std::uint32_t block : {1u, 7u, 64u, 513u}) {
    const Channels split = render(block);
    EXPECT_TRUE(same_bits(split, whole)) << block << ": " << testing::kit::first_difference(split, whole).value_or("");
  }
}

}  // namespace
}  // namespace brimholt::duck

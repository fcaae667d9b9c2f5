// The duck as hosts run it, one table through the offline host, the built .clap and the built
// VST3 bundle: identity, ports, the kit's rows (neutral, latency, bypass fade, an impossible
// rate, a mono buffer) and the duck's own rows: the curve on the host's beat grid, notes
// restarting it at their samples, the sidechain trigger from the aux input, delta at unity.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "brimholt_duck/src/lib/duck_plugin.h"
#include "framework/testing/kit/product_kit.h"

namespace brimholt::duck {
namespace {

namespace kit = testing::kit;
using kit::Format;
using testing::Channels;

const kit::ExpectedIdentity kIdentity{
    .name = "Brimholt Duck",
    .params = 17,
    .clap_id = "audio.brimholt.duck",
    .clap_features = "audio-effect|utility",
    .vst3_id = "mirBuDkc00000000",  // "BrimDuck00000000" in COM GUID order
    .vst3_subcategories = "Fx|Tools",
    .values = {{"threshold", -24.0},
               {"node2", 0.65, 1e-7},
               {"time3", 0.85, 1e-7},
               {"mode", 0.0},
               {"division", 2.0},
               {"detector_source", 1.0}},
};

// Main stereo "This track" in and out, one stereo aux input "External trigger", one note
// input port.
const kit::ExpectedPorts kPorts{
    .main_name = "This track", .aux_channels = 2, .aux_name = "External trigger", .note_inputs = 1};

constexpr float kLevel = 0.5f;  // the main input: a constant, so the output / input is the gain

Channels constant(std::uint32_t frames, float level = kLevel) { return Channels(2, std::vector<float>(frames, level)); }

plugin::NoteEvent note_on(std::uint32_t timing, float velocity = 0.8f) {
  plugin::NoteEvent e;
  e.timing = timing;
  e.velocity = velocity;
  return e;
}

// The defaults at 120 BPM, playing: every beat starts a 500 ms cycle whose gain passes the
// four first nodes 0, 0.1, 0.65 and 1 at 0, 75, 250 and 425 ms.
void defaults_follow_the_beat_grid(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  Channels out(2);
  constexpr std::uint32_t kFrames = 48000 * 2 + 512;
  for (std::uint32_t start = 0; start < kFrames; start += 512) {
    kit::Block b(constant(512));
    plugin::Transport t;
    t.sample_rate = 48000.0f;
    t.playing = true;
    t.tempo = 120.0;
    t.pos_beats = static_cast<double>(start) / 24000.0;
    b.transport = t;
    ASSERT_TRUE(d.process(b));
    for (std::size_t c = 0; c < 2; ++c) out[c].insert(out[c].end(), b.main[c].begin(), b.main[c].end());
  }
  for (std::uint32_t beat = 0; beat < 4; ++beat) {
    SCOPED_TRACE(beat);
    const std::uint32_t at = beat * 24000;
    struct Point {
      std::uint32_t offset;
      float gain;
    };
    for (const Point p : {Point{0, 0.0f}, Point{3600, 0.1f}, Point{12000, 0.65f}, Point{20400, 1.0f}}) {
      EXPECT_NEAR(out[0][at + p.offset] / kLevel, p.gain, 2e-4f) << p.offset;
      EXPECT_EQ(out[1][at + p.offset], out[0][at + p.offset]);
    }
    if (beat > 0) {
      EXPECT_NEAR(out[0][at - 1] / kLevel, 1.0f, 1e-6f) << "unity up to the beat";
    }
  }
}

// In MIDI mode Note Ons at offsets 0, 100 and 511 restart the curve (its first node is 0) at
// exactly those samples; a note timed past the block's end starts it at the last sample.
void notes_restart_the_curve_at_their_samples(kit::Driver& d) {
  d.set({{"mode", 2}});
  ASSERT_TRUE(d.activate(48000.0, 512));
  kit::Block idle(constant(512));
  ASSERT_TRUE(d.process(idle));
  for (float y : idle.main[0]) ASSERT_EQ(y, kLevel) << "no note yet: unity";

  kit::Block b(constant(512));
  b.notes = {note_on(0), note_on(100), note_on(511)};
  ASSERT_TRUE(d.process(b));
  for (std::uint32_t at : {0u, 100u, 511u}) EXPECT_EQ(b.main[0][at], 0.0f) << at;
  EXPECT_GT(b.main[0][99], 0.0f);
  EXPECT_LT(b.main[0][99], 0.01f * kLevel);
  EXPECT_GT(b.main[1][510], 0.0f);

  kit::Block late(constant(512));
  late.notes = {note_on(700)};
  ASSERT_TRUE(d.process(late));
  EXPECT_GT(late.main[0][510], late.main[0][0]) << "still rising from the last note";
  EXPECT_EQ(late.main[0][511], 0.0f);
}

// Velocity 0 and Note Off do nothing; two Note Ons 10 ms apart restart the curve twice.
void only_note_ons_with_a_velocity_trigger(kit::Driver& d) {
  d.set({{"mode", 2}});
  ASSERT_TRUE(d.activate(48000.0, 512));
  kit::Block b(constant(512));
  plugin::NoteEvent off = note_on(20);
  off.type = plugin::NoteEvent::Type::NoteOff;
  b.notes = {note_on(10, 0.0f), off};
  ASSERT_TRUE(d.process(b));
  for (float y : b.main[0]) ASSERT_EQ(y, kLevel);

  kit::Block twice(constant(1024));
  twice.notes = {note_on(0), note_on(480)};
  ASSERT_TRUE(d.process(twice));
  EXPECT_EQ(twice.main[0][0], 0.0f);
  EXPECT_EQ(twice.main[0][480], 0.0f);
  EXPECT_NEAR(twice.main[0][479] / kLevel, 0.1f * 479.0f / 3600.0f, 1e-4f) << "on the way to node 2";
  EXPECT_NEAR(twice.main[0][1023] / kLevel, 0.1f * 543.0f / 3600.0f, 1e-4f);
}

// In sidechain mode the aux input's rising edge through the threshold starts the curve; the
// aux input is never heard.
void the_aux_input_triggers_and_is_never_heard(kit::Driver& d) {
  d.set({{"mode", 1}});
  ASSERT_TRUE(d.activate(48000.0, 512));
  kit::Block quiet(constant(512));
  quiet.aux.push_back(Channels(2, std::vector<float>(512, 0.01f)));  // -40 dBFS: under the threshold
  ASSERT_TRUE(d.process(quiet));
  for (float y : quiet.main[1]) ASSERT_EQ(y, kLevel);

  kit::Block hit(constant(512, 0.0f));
  hit.aux.push_back(Channels(2, std::vector<float>(512, 0.0f)));
  for (auto& ch : hit.aux[0]) ch[300] = 0.9f;
  for (auto& ch : hit.main) ch[299] = ch[300] = ch[301] = kLevel;
  ASSERT_TRUE(d.process(hit));
  EXPECT_EQ(hit.main[0][299], kLevel);
  EXPECT_EQ(hit.main[0][300], 0.0f) << "the first node on the trigger sample";
  EXPECT_GT(hit.main[0][301], 0.0f);
  EXPECT_EQ(hit.main[0][400], 0.0f) << "silence stays silence: the aux is detector only";
}

// The default external detector without an aux input never triggers, however loud the main
// input.
void no_aux_never_triggers(kit::Driver& d) {
  d.set({{"mode", 1}});
  ASSERT_TRUE(d.activate(48000.0, 512));
  auto out = d.render(constant(4096, 1.0f), 512);
  ASSERT_TRUE(out);
  for (const auto& ch : *out)
    for (float y : ch) ASSERT_EQ(y, 1.0f);
}

// Delta while the gain is 1 and the output 0 dB: the ducked signal less the dry one, 0.
void delta_at_unity_is_silence(kit::Driver& d) {
  d.set({{"mode", 2}, {"delta", 1}});
  ASSERT_TRUE(d.activate(48000.0, 512));
  Channels in = constant(2048);
  for (std::size_t i = 0; i < in[0].size(); ++i) in[0][i] = 0.7f * std::sin(0.05f * static_cast<float>(i));
  auto out = d.render(in, 512);
  ASSERT_TRUE(out);
  for (const auto& ch : *out)
    for (float y : ch) ASSERT_EQ(std::bit_cast<std::uint32_t>(y), 0u);
}

std::vector<kit::Scenario> table() {
  return {
      kit::identity_declared(kIdentity),
      kit::transparent_when_neutral({{"depth", 0.0}}),
      kit::latency_reported(0),
      // 5 ms at 48 kHz; the last steps of the fade may already round to the dry sample. The
      // curve never reaches unity with these nodes, so the wet signal always differs.
      kit::bypass_crossfade({{"node3", 0.5}, {"node4", 0.5}}, 230, 240),
      kit::impossible_rate_refused(3'000'000.0, false),
      kit::mono_buffer_untouched({{"output", -12.0}}),
      kit::clap_ports_declared(kPorts),
      kit::vst3_buses_declared(kPorts),
      {"DefaultsFollowTheBeatGrid", defaults_follow_the_beat_grid},
      {"NotesRestartTheCurveAtTheirSamples", notes_restart_the_curve_at_their_samples},
      {"OnlyNoteOnsWithAVelocityTrigger", only_note_ons_with_a_velocity_trigger},
      {"TheAuxInputTriggersAndIsNeverHeard", the_aux_input_triggers_and_is_never_heard},
      {"NoAuxNeverTriggers", no_aux_never_triggers},
      {"DeltaAtUnityIsSilence", delta_at_unity_is_silence},
  };
}

const std::vector<kit::Scenario> kScenarios = table();

BRIMHOLT_PRODUCT_SCENARIOS(DuckFormats, kScenarios);

}  // namespace
}  // namespace brimholt::duck

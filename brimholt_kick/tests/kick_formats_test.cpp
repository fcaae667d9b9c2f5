// The kick as hosts run it, one table through the offline host, the built .clap (note
// events, and MIDI messages in a row of its own) and the built VST3 bundle (event bus):
// identity and ports, silence without notes, which notes trigger, bypass and delta, a
// one-channel buffer, what reset drops, the meter and lane rates, and block-size
// invariance with notes on the block boundaries. Latency stays 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "brimholt_kick/src/lib/kick_plugin.h"
#include "framework/testing/kit/product_kit.h"

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
#include "framework/clap/tests/clap_test_host.h"
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
#include "framework/vst3/tests/test_host.h"
#endif

namespace brimholt::kick {
namespace {

namespace kit = testing::kit;
using kit::Format;
using testing::Channels;
using Note = plugin::NoteEvent;

constexpr std::size_t kFrames = 6000;

Note note_on(std::uint32_t at, int key, float velocity = 1.0f, int channel = 0) {
  Note n;
  n.type = Note::Type::NoteOn;
  n.timing = at;
  n.note = static_cast<std::int16_t>(key);
  n.velocity = velocity;
  n.channel = static_cast<std::int16_t>(channel);
  return n;
}
Note note_off(std::uint32_t at, int key) {
  Note n = note_on(at, key, 0.0f);
  n.type = Note::Type::NoteOff;
  return n;
}

// A parameter change at an absolute frame of a render.
struct Change {
  std::size_t frame = 0;
  std::string id;
  double plain = 0.0;
};

// Renders `frames` frames in blocks with the notes (absolute timings) and changes sliced in.
Channels render(kit::Driver& d, std::size_t frames, std::size_t block, const std::vector<Note>& notes,
                const std::vector<Change>& changes = {}) {
  Channels out(2);
  for (std::size_t start = 0; start < frames; start += block) {
    const std::size_t n = std::min(block, frames - start);
    kit::Block b(Channels(2, std::vector<float>(n)));
    for (const Note& e : notes) {
      if (e.timing >= start && e.timing < start + n) {
        Note local = e;
        local.timing = static_cast<std::uint32_t>(e.timing - start);
        b.notes.push_back(local);
      }
    }
    for (const Change& c : changes)
      if (c.frame >= start && c.frame < start + n)
        b.params.push_back({static_cast<std::uint32_t>(c.frame - start), c.id, c.plain});
    EXPECT_TRUE(d.process(b)) << "block at " << start;
    for (std::size_t c = 0; c < 2; ++c) out[c].insert(out[c].end(), b.main[c].begin(), b.main[c].end());
  }
  return out;
}

// Activated afresh at 48 kHz (so from reset), then rendered in 512-frame blocks.
Channels run(kit::Driver& d, const std::vector<Note>& notes, const kit::Settings& settings = {},
             const std::vector<Change>& changes = {}, std::size_t frames = kFrames) {
  d.deactivate();
  d.set(settings);
  EXPECT_TRUE(d.activate(48000.0, 512));
  EXPECT_EQ(d.latency(), 0u);
  return render(d, frames, 512, notes, changes);
}

bool silent(const Channels& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  for (const auto& ch : x)
    for (std::size_t i = from; i < std::min(to, ch.size()); ++i)
      if (ch[i] != 0.0f) return false;
  return true;
}

::testing::AssertionResult same(const Channels& a, const Channels& b) {
  if (const auto diff = kit::first_difference(a, b)) return ::testing::AssertionFailure() << *diff;
  return ::testing::AssertionSuccess();
}

// ---- rows

const kit::ExpectedIdentity kIdentity{
    .name = "Brimholt Kick",
    .params = 31,
    .clap_id = "audio.brimholt.kick",
    .clap_features = "instrument|synthesizer|drum",
    .vst3_id = "mirBiKkc00000000",  // "BrimKick00000000" in COM GUID order
    .vst3_subcategories = "Instrument|Synth",
};

// An instrument's ports: no audio input, a stereo output and one note input that takes CLAP
// notes and MIDI.
void declares_its_ports(kit::Driver& d) {
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
  if (auto* p = d.clap_plugin()) {
    EXPECT_TRUE(p->audio_port_infos(true).empty());
    const auto outputs = p->audio_port_infos(false);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].channel_count, 2u);
    const auto notes = p->note_port_infos(true);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].supported_dialects & CLAP_NOTE_DIALECT_CLAP);
    EXPECT_TRUE(notes[0].supported_dialects & CLAP_NOTE_DIALECT_MIDI);
  }
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
  if (auto* v = d.vst3_instance()) {
    namespace abi = vst3::abi;
    abi::IComponent* c = v->component();
    EXPECT_EQ(c->getBusCount(abi::kAudio, abi::kInput), 0);
    ASSERT_EQ(c->getBusCount(abi::kAudio, abi::kOutput), 1);
    EXPECT_EQ(c->getBusCount(abi::kEvent, abi::kInput), 1);
    abi::BusInfo out{};
    c->getBusInfo(abi::kAudio, abi::kOutput, 0, out);
    EXPECT_EQ(out.channel_count, 2);
  }
#endif
}

void silent_without_notes(kit::Driver& d) {
  const Channels out = run(d, {}, {{"drive", 1}, {"output", 12}});
  EXPECT_TRUE(silent(out));
}

void a_note_plays_from_its_offset(kit::Driver& d) {
  const Channels out = run(d, {note_on(700, 36)});
  EXPECT_TRUE(silent(out, 0, 701)) << "the first sample of a note is 0";
  EXPECT_FALSE(silent(out, 701, 1200));
  // The same note an octave up on another channel: transposed, the channel not looked at.
  const Channels up = run(d, {note_on(700, 48, 1.0f, 9)});
  EXPECT_FALSE(same(out, up));
}

void silent_note_ons_do_not_trigger_and_note_offs_never_shorten(kit::Driver& d) {
  EXPECT_TRUE(silent(run(d, {note_on(100, 36, 0.0f)})));
  const Channels plain = run(d, {note_on(100, 36)});
  const Channels with_offs = run(d, {note_on(100, 36), note_off(150, 36), note_on(300, 36, 0.0f), note_off(301, 40)});
  EXPECT_TRUE(same(with_offs, plain));
}

void two_note_ons_at_one_offset_trigger_once_with_the_later(kit::Driver& d) {
  const Channels both = run(d, {note_on(200, 36, 1.0f), note_on(200, 50, 0.5f)});
  const Channels later = run(d, {note_on(200, 50, 0.5f)});
  EXPECT_TRUE(same(both, later));
  EXPECT_FALSE(same(both, run(d, {note_on(200, 36, 1.0f)})));
}

void velocity_scales_the_output(kit::Driver& d) {
  const Channels full = run(d, {note_on(10, 36, 1.0f)});
  const Channels half = run(d, {note_on(10, 36, 0.5f)});
  for (std::size_t c = 0; c < 2; ++c)
    for (std::size_t i = 0; i < kFrames; ++i) ASSERT_EQ(half[c][i], 0.5f * full[c][i]) << c << " " << i;
}

void delta_changes_nothing(kit::Driver& d) {
  const std::vector<Note> notes = {note_on(0, 36), note_on(3000, 41)};
  EXPECT_TRUE(same(run(d, notes, {{"delta", 1}}), run(d, notes)));
  EXPECT_TRUE(same(run(d, notes, {}, {{1500, "delta", 1}}), run(d, notes)));
}

// Switched on at a block start while a note sounds, bypass fades the output out linearly
// in 5 ms (240 samples at 48 kHz) and keeps it silent.
void bypass_fades_to_silence_in_240_samples(kit::Driver& d) {
  const Channels out = run(d, {note_on(0, 36)}, {{"length", 2000}}, {{1024, "bypass", 1}}, 4096);
  EXPECT_FALSE(silent(out, 1024 + 200, 1024 + 239));
  EXPECT_TRUE(silent(out, 1024 + 240));
  // A note played while bypassed stays silent too.
  EXPECT_TRUE(silent(run(d, {note_on(100, 36)}, {{"bypass", 1}})));
}

void a_one_channel_buffer_is_untouched(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  kit::Block b(testing::noise(1, 512, 6, 0.5));
  b.main[0][100] = std::nanf("");
  b.main[0][101] = INFINITY;
  b.main[0][102] = 1e-40f;
  const Channels before = b.main;
  b.notes.push_back(note_on(0, 36));
  b.in_place = true;
  ASSERT_TRUE(d.process(b));
  ASSERT_EQ(b.main.size(), 1u);
  EXPECT_EQ(std::memcmp(b.main[0].data(), before[0].data(), 512 * sizeof(float)), 0);
}

// Blocks of every size give the output of one large block, with notes on the boundaries
// and parameters changed inside blocks.
void block_size_invariance_with_notes_on_the_split_points(kit::Driver& d) {
  const std::vector<Note> notes = {note_on(0, 36),          note_on(511, 40, 0.7f),  note_on(512, 30),
                                   note_on(1000, 36),       note_on(1000, 45, 0.3f), note_on(4095, 52),
                                   note_on(4096, 36, 0.9f), note_on(6999, 60),       note_off(7000, 60)};
  const std::vector<Change> changes = {{300, "tune", 5},         {1500, "drive", 0.6}, {2000, "length", 90},
                                       {2600, "click0_pan", -1}, {5000, "bypass", 1},  {5100, "bypass", 0},
                                       {6100, "output", -6}};
  std::optional<Channels> whole;
  for (const std::size_t block : {4096, 1, 7, 64, 513}) {
    d.deactivate();
    d.set({{"tune", 0}, {"drive", 0}, {"length", 450}, {"click0_pan", 0}, {"bypass", 0}, {"output", 0}});
    ASSERT_TRUE(d.activate(48000.0, 4096));
    const Channels out = render(d, 8192, block, notes, changes);
    if (!whole) {
      whole = out;
      EXPECT_FALSE(silent(out));
      continue;
    }
    EXPECT_TRUE(same(out, *whole)) << "blocks of " << block << " against one of 4096";
  }
}

// ---- rows that read the product's own objects (offline host)

KickPlugin& kick(kit::Driver& d) { return d.offline()->plugin_as<KickPlugin>(); }

void audition_and_midi_in_one_sample_play_note_36(kit::Driver& d) {
  const Channels expected = run(d, {note_on(0, 36, 1.0f)});
  d.deactivate();
  ASSERT_TRUE(d.activate(48000.0, 512));
  kick(d).trigger_request()->store(kAuditionWord);
  kit::Block first(Channels(2, std::vector<float>(512)));
  first.notes.push_back(note_on(0, 60, 0.25f));
  ASSERT_TRUE(d.process(first));
  Channels out = first.main;
  const Channels rest = render(d, kFrames - 512, 512, {});
  for (std::size_t c = 0; c < 2; ++c) out[c].insert(out[c].end(), rest[c].begin(), rest[c].end());
  EXPECT_TRUE(same(out, expected));
  EXPECT_EQ(kick(d).trigger_request()->load(), 0u);
}

void bypass_keeps_the_envelope_and_pitch_lanes_moving(kit::Driver& d) {
  run(d, {note_on(100, 36)}, {{"bypass", 1}}, {}, 1024);
  const effects::SignalLanes& lanes = *kick(d).lanes();
  // The newest sample: silent output, moving envelope and pitch.
  const std::size_t newest = (lanes.position() + effects::SignalLanes::kLength - 1) % effects::SignalLanes::kLength;
  EXPECT_EQ(lanes.detector(kDetectorLeft, newest), 0.0f);
  EXPECT_EQ(lanes.detector(kDetectorRight, newest), 0.0f);
  EXPECT_GT(lanes.detector(kDetectorEnvelope, newest), 0.1f);
  EXPECT_GT(lanes.detector(kDetectorPitch, newest), 0.02f);
  EXPECT_EQ(lanes.audio(effects::SignalLanes::kOutputLeft, newest), 0.0f);
}

void reset_drops_a_request_and_restarts_the_noise(kit::Driver& d) {
  const Channels first = run(d, {note_on(0, 36)});
  // Another note moves the noise on; a request waits; then reset.
  render(d, 2000, 512, {note_on(0, 40)});
  kick(d).trigger_request()->store(kAuditionWord);
  d.reset();
  EXPECT_EQ(kick(d).trigger_request()->load(), 0u);
  EXPECT_TRUE(silent(render(d, 1024, 512, {})));
  d.reset();
  EXPECT_TRUE(same(render(d, kFrames, 512, {note_on(0, 36)}), first));
}

void lanes_take_the_truncated_rate_and_the_meter_the_rounded(kit::Driver& d) {
  struct Case {
    double rate;
    std::uint32_t lanes;
    std::uint32_t meter;
  };
  for (const Case c : {Case{44100.0, 44100, 44100}, Case{44100.6, 44100, 44101}, Case{96000.0, 96000, 96000}}) {
    d.deactivate();
    ASSERT_TRUE(d.activate(c.rate, 512));
    EXPECT_EQ(kick(d).lanes()->sample_rate(), c.lanes) << c.rate;
    EXPECT_EQ(kick(d).meter().sample_rate_hz(), c.meter) << c.rate;
  }
}

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
// MIDI messages on the note port play as the same note events do: a note-on with
// velocity 0 is a note-off.
void midi_messages_play_like_note_events(kit::Driver& d) {
  clap::testing::TestPlugin& p = *d.clap_plugin();
  auto render_events = [&](const clap::testing::InputEvents& events) {
    d.deactivate();
    EXPECT_TRUE(d.activate(48000.0, 2048));
    clap::testing::AudioIO io;
    EXPECT_EQ(p.process(io, 2048, &events), CLAP_PROCESS_CONTINUE);
    return io.outputs.at(0);
  };
  clap::testing::InputEvents notes;
  notes.note_on(40, 0, 36, 100.0 / 127.0);
  notes.note_on(900, 0, 43, 1.0);
  clap::testing::InputEvents midi;
  midi.midi(40, 0x90, 36, 100);
  midi.midi(500, 0x90, 36, 0);
  midi.midi(600, 0x80, 36, 0);
  midi.midi(900, 0x93, 43, 127);
  const Channels a = render_events(notes);
  EXPECT_FALSE(silent(a));
  EXPECT_TRUE(same(render_events(midi), a));
}
#endif

const std::vector<kit::Scenario> kScenarios = [] {
  std::vector<kit::Scenario> t = {
      kit::identity_declared(kIdentity),
      {"DeclaresItsPorts", declares_its_ports, {Format::Clap, Format::Vst3}},
      kit::latency_reported(0, {{"length", 2000}}),
      kit::impossible_rate_refused(3'000'000.0, false),
      {"SilentWithoutNotes", silent_without_notes},
      {"ANotePlaysFromItsOffset", a_note_plays_from_its_offset},
      {"SilentNoteOnsDoNotTriggerAndNoteOffsNeverShorten", silent_note_ons_do_not_trigger_and_note_offs_never_shorten},
      {"TwoNoteOnsAtOneOffsetTriggerOnceWithTheLater", two_note_ons_at_one_offset_trigger_once_with_the_later},
      {"VelocityScalesTheOutput", velocity_scales_the_output},
      {"DeltaChangesNothing", delta_changes_nothing},
      {"BypassFadesToSilenceIn240Samples", bypass_fades_to_silence_in_240_samples},
      {"BlockSizeInvarianceWithNotesOnTheSplitPoints", block_size_invariance_with_notes_on_the_split_points},
      // In place: through the wrappers an instrument's output is never the host's input.
      {"AOneChannelBufferIsUntouched", a_one_channel_buffer_is_untouched, {Format::Offline}},
      {"AuditionAndMidiInOneSamplePlayNote36", audition_and_midi_in_one_sample_play_note_36, {Format::Offline}},
      {"BypassKeepsTheEnvelopeAndPitchLanesMoving",
       bypass_keeps_the_envelope_and_pitch_lanes_moving,
       {Format::Offline}},
      {"ResetDropsARequestAndRestartsTheNoise", reset_drops_a_request_and_restarts_the_noise, {Format::Offline}},
      {"LanesTakeTheTruncatedRateAndTheMeterTheRounded",
       lanes_take_the_truncated_rate_and_the_meter_the_rounded,
       {Format::Offline}},
  };
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
  t.push_back({"MidiMessagesPlayLikeNoteEvents", midi_messages_play_like_note_events, {Format::Clap}});
#endif
  return t;
}();

BRIMHOLT_PRODUCT_SCENARIOS(KickFormats, kScenarios);

}  // namespace
}  // namespace brimholt::kick

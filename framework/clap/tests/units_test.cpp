// The wrapper's small parts on their own: note translation with wildcards, transport
// mapping, state streams and text fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/clap/note_input.h"
#include "framework/clap/param_info.h"
#include "framework/clap/state_stream.h"
#include "framework/clap/tests/clap_test_host.h"
#include "framework/clap/transport.h"
#include "framework/plugin/param.h"

namespace brimholt::clap {
namespace {

using plugin::NoteEvent;

// Builds a note event whose header carries its true size and the core event space. A channel, key
// or id of -1 is CLAP's wildcard. The header time stays 0 because the tests hand translate the
// time as a separate argument.
clap_event_note_t note(std::uint16_t type, int channel, int key, std::int32_t id = -1, double velocity = 0.5,
                       std::int16_t port = 0) {
  clap_event_note_t e{};
  e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
  e.note_id = id;
  e.port_index = port;
  e.channel = static_cast<std::int16_t>(channel);
  e.key = static_cast<std::int16_t>(key);
  e.velocity = velocity;
  return e;
}

// Builds a raw three-byte MIDI event; the low four bits of the status are the channel, so 0x93 is
// a note on for channel 3.
clap_event_midi_t midi(std::uint8_t status, std::uint8_t key, std::uint8_t velocity, std::uint16_t port = 0) {
  clap_event_midi_t e{};
  e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
  e.port_index = port;
  e.data[0] = status;
  e.data[1] = key;
  e.data[2] = velocity;
  return e;
}

// Stands in for the caller's event store: it is sized up front, translate appends at count and
// raises it, and entries from count on are leftovers.
struct Out {
  std::vector<NoteEvent> events = std::vector<NoteEvent>(4096);
  std::size_t count = 0;
  // Copies the first count events into comparable tuples and resets count, so the next check sees
  // only what later calls add. Timing and velocity are left out and must be read before this call.
  std::vector<std::tuple<NoteEvent::Type, int, int, std::int32_t>> taken() {
    std::vector<std::tuple<NoteEvent::Type, int, int, std::int32_t>> r;
    for (std::size_t i = 0; i < count; ++i)
      r.emplace_back(events[i].type, events[i].channel, events[i].note, events[i].voice_id);
    count = 0;
    return r;
  }
};

constexpr auto On = NoteEvent::Type::NoteOn;
constexpr auto Off = NoteEvent::Type::NoteOff;

TEST(NoteInput, WildcardNoteOffsEndExactlyTheMatchingSoundingNotes) {
  NoteInput in;
  Out out;
  for (const auto& e : {note(CLAP_EVENT_NOTE_ON, 0, 60, 1), note(CLAP_EVENT_NOTE_ON, 0, 62, 2),
                        note(CLAP_EVENT_NOTE_ON, 1, 60, 3), note(CLAP_EVENT_NOTE_ON, 2, 64, -1)})
    ASSERT_TRUE(in.translate(e.header, 5, out.events, out.count));
  EXPECT_EQ(out.count, 4u);
  // The 5 is the time argument; the header itself says 0.
  EXPECT_EQ(out.events[0].timing, 5u);
  out.count = 0;

  using T = std::vector<std::tuple<NoteEvent::Type, int, int, std::int32_t>>;
  // Ids 1 and 3 match, while keys 62 and 64 go on sounding for the steps below.
  in.translate(note(CLAP_EVENT_NOTE_OFF, -1, 60).header, 0, out.events, out.count);  // key 60 on any channel
  EXPECT_EQ(out.taken(), (T{{Off, 0, 60, 1}, {Off, 1, 60, 3}}));
  in.translate(note(CLAP_EVENT_NOTE_OFF, -1, 60).header, 0, out.events, out.count);  // nothing left there
  EXPECT_EQ(out.taken(), T{});
  // With channel and key both open, the id alone selects the note.
  in.translate(note(CLAP_EVENT_NOTE_OFF, -1, -1, 2).header, 0, out.events, out.count);  // by note id
  EXPECT_EQ(out.taken(), (T{{Off, 0, 62, 2}}));
  // Only key 64 is still sounding, so one event comes out. A choke arrives as an ordinary note
  // off.
  in.translate(note(CLAP_EVENT_NOTE_CHOKE, -1, -1).header, 0, out.events, out.count);  // everything
  EXPECT_EQ(out.taken(), (T{{Off, 2, 64, -1}}));
  // A fully addressed note off is passed on even without a matching note on.
  in.translate(note(CLAP_EVENT_NOTE_OFF, 3, 70).header, 0, out.events, out.count);
  EXPECT_EQ(out.taken(), (T{{Off, 3, 70, -1}}));
}

TEST(NoteInput, DropsWhatNamesNoNoteAndReadsMidi) {
  NoteInput in;
  Out out;
  using T = std::vector<std::tuple<NoteEvent::Type, int, int, std::int32_t>>;
  // A note on must name one channel in 0..15, one key in 0..127 and port 0, as it has no sounding
  // notes to match a wildcard against. The last two entries show an impossible key in a note off
  // and an event type that is neither on nor off.
  const clap_event_note_t dropped[] = {note(CLAP_EVENT_NOTE_ON, -1, 60),
                                       note(CLAP_EVENT_NOTE_ON, 0, -1),
                                       note(CLAP_EVENT_NOTE_ON, 16, 60),
                                       note(CLAP_EVENT_NOTE_ON, 0, 128),
                                       note(CLAP_EVENT_NOTE_ON, 0, 60, -1, 0.5, 1),
                                       note(CLAP_EVENT_NOTE_OFF, 0, 200),
                                       note(CLAP_EVENT_NOTE_EXPRESSION, 0, 60)};
  // Dropping an event still returns true; false is kept for a store without room.
  for (const auto& e : dropped) EXPECT_TRUE(in.translate(e.header, 0, out.events, out.count));
  auto foreign = note(CLAP_EVENT_NOTE_ON, 0, 60);
  // Event type numbers have a meaning only within their space, so the same number in space 7 is
  // not a note on.
  foreign.header.space_id = 7;
  in.translate(foreign.header, 0, out.events, out.count);
  auto short_event = note(CLAP_EVENT_NOTE_ON, 0, 60);
  // The size claims a bare header, so reading key or channel would go past the end of such an
  // event.
  short_event.header.size = sizeof(clap_event_header_t);
  in.translate(short_event.header, 0, out.events, out.count);
  EXPECT_EQ(out.taken(), T{});

  // Five messages give three events: a note on, a note on with velocity 0, which MIDI defines as a
  // note off, and a real note off. The controller message 0xB0 and the note on port 1 are dropped.
  for (const auto& m :
       {midi(0x93, 60, 100), midi(0x93, 60, 0), midi(0x83, 61, 10), midi(0xB0, 7, 100), midi(0x90, 62, 100, 1)})
    in.translate(m.header, 0, out.events, out.count);
  ASSERT_EQ(out.count, 3u);
  EXPECT_FLOAT_EQ(out.events[0].velocity, 100.0f / 127.0f);
  EXPECT_EQ(out.taken(), (T{{On, 3, 60, -1}, {Off, 3, 60, -1}, {Off, 3, 61, -1}}));

  // Velocities outside 0..1 (and NaN) are clamped.
  in.translate(note(CLAP_EVENT_NOTE_ON, 0, 1, -1, 7.0).header, 0, out.events, out.count);
  // NaN needs care of its own, since every ordered comparison with it is false and a plain clamp
  // can let it through.
  in.translate(note(CLAP_EVENT_NOTE_ON, 0, 2, -1, std::nan("")).header, 0, out.events, out.count);
  ASSERT_EQ(out.count, 2u);
  EXPECT_EQ(out.events[0].velocity, 1.0f);
  EXPECT_EQ(out.events[1].velocity, 0.0f);
}

TEST(NoteInput, RefusesWithoutChangeWhenTheStoreIsFull) {
  NoteInput in;
  std::vector<NoteEvent> store(3);
  std::size_t count = 0;
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(in.translate(note(CLAP_EVENT_NOTE_ON, 0, k).header, 0, store, count));
  // The refused key 9 must not be remembered as sounding either: the last wildcard would then need
  // four slots and fail in a store of three.
  EXPECT_FALSE(in.translate(note(CLAP_EVENT_NOTE_ON, 0, 9).header, 0, store, count));
  // The caller owns count, and setting it back frees slots. At 1, two of the three slots are free,
  // one fewer than the three note offs need.
  count = 1;  // room for one, but the wildcard stands for three
  EXPECT_FALSE(in.translate(note(CLAP_EVENT_NOTE_OFF, 0, -1).header, 0, store, count));
  // It is all or nothing: no partial set is counted, and the three notes stay known as sounding,
  // so the retry with an empty store ends them all.
  EXPECT_EQ(count, 1u);
  count = 0;
  ASSERT_TRUE(in.translate(note(CLAP_EVENT_NOTE_OFF, 0, -1).header, 0, store, count));
  EXPECT_EQ(count, 3u);
}

TEST(Transport, CarriesOnlyWhatTheFlagsVouchFor) {
  // Every field used below is filled before any flag is set, so a value that gets through without
  // its flag is noticed.
  clap_event_transport_t t{};
  t.tempo = 133.0;
  // CLAP positions are fixed-point integers, scaled by the factor: 3 * factor / 2 stands for 1.5
  // beats.
  t.song_pos_beats = 3 * CLAP_BEATTIME_FACTOR / 2;
  t.song_pos_seconds = 5 * CLAP_SECTIME_FACTOR;
  t.bar_start = 1 * CLAP_BEATTIME_FACTOR;
  t.bar_number = 2;
  t.loop_start_beats = 4 * CLAP_BEATTIME_FACTOR;
  t.loop_end_beats = 8 * CLAP_BEATTIME_FACTOR;
  t.loop_start_seconds = CLAP_SECTIME_FACTOR;
  t.loop_end_seconds = 2 * CLAP_SECTIME_FACTOR;
  t.tsig_num = 7;
  t.tsig_denom = 8;

  // A host may pass no transport at all; the sample rate still arrives because it comes from the
  // argument.
  const plugin::Transport none = transport_from_clap(nullptr, 48000.0f);
  EXPECT_EQ(none.sample_rate, 48000.0f);
  EXPECT_FALSE(none.playing || none.tempo || none.pos_beats || none.pos_seconds || none.pos_samples);

  t.flags = 0;
  const plugin::Transport bare = transport_from_clap(&t, 44100.0f);
  EXPECT_FALSE(bare.playing || bare.recording || bare.tempo || bare.time_sig_numerator || bare.pos_beats ||
               bare.pos_seconds || bare.bar_number || bare.loop_start_beats || bare.loop_start_seconds);

  t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_IS_RECORDING;
  const plugin::Transport tempo = transport_from_clap(&t, 44100.0f);
  EXPECT_TRUE(tempo.playing && tempo.recording);
  EXPECT_EQ(tempo.tempo, 133.0);
  EXPECT_FALSE(tempo.pos_beats || tempo.pos_seconds || tempo.time_sig_numerator);

  // Plain assignment clears the earlier flags, so this step has no tempo and is not playing.
  t.flags = CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
  const plugin::Transport timeline = transport_from_clap(&t, 44100.0f);
  EXPECT_EQ(timeline.pos_beats, 1.5);
  EXPECT_EQ(timeline.pos_seconds, 5.0);
  EXPECT_EQ(timeline.bar_start_beats, 1.0);
  EXPECT_EQ(timeline.bar_number, 2);
  EXPECT_EQ(timeline.time_sig_numerator, 7);
  EXPECT_EQ(timeline.time_sig_denominator, 8);
  EXPECT_FALSE(timeline.loop_start_beats || timeline.loop_start_seconds) << "loop given while not looping";
  EXPECT_FALSE(timeline.pos_samples) << "positions in samples are not a CLAP field";

  // Adds the loop flag to the two timelines, which gives the loop in both units: beats 4 to 8 and
  // seconds 1 to 2.
  t.flags |= CLAP_TRANSPORT_IS_LOOP_ACTIVE;
  const plugin::Transport loop = transport_from_clap(&t, 44100.0f);
  EXPECT_EQ(loop.loop_start_beats, 4.0);
  EXPECT_EQ(loop.loop_end_beats, 8.0);
  EXPECT_EQ(loop.loop_start_seconds, 1.0);
  EXPECT_EQ(loop.loop_end_seconds, 2.0);
  EXPECT_FALSE(loop.loop_start_samples);
}

TEST(Transport, DropsATempoOrTimeSignatureNoProductCanUse) {
  // Flagged valid, yet unusable: a product would divide by them or turn NaN into an integer.
  clap_event_transport_t t{};
  t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
  t.tsig_num = 4;
  t.tsig_denom = 4;
  // NaN, both infinities, zero and a negative tempo; none can serve as a divisor or a speed.
  for (const double tempo : {std::nan(""), HUGE_VAL, -HUGE_VAL, 0.0, -120.0}) {
    t.tempo = tempo;
    const plugin::Transport read = transport_from_clap(&t, 48000.0f);
    EXPECT_FALSE(read.tempo) << tempo;
    // A bad tempo must not take the valid time signature with it.
    EXPECT_EQ(read.time_sig_denominator, 4);
    // Without a tempo a later sub-block keeps the beat position as given.
    EXPECT_EQ(read.advanced(4800).pos_beats, 0.0) << tempo;
  }
  t.tempo = 90.0;
  // One zero half makes the whole signature unusable, so both numbers are dropped together while
  // the tempo stays.
  for (const auto& [num, denom] : {std::pair{0, 4}, std::pair{4, 0}}) {
    t.tsig_num = static_cast<std::uint16_t>(num);
    t.tsig_denom = static_cast<std::uint16_t>(denom);
    const plugin::Transport read = transport_from_clap(&t, 48000.0f);
    EXPECT_FALSE(read.time_sig_numerator || read.time_sig_denominator) << num << "/" << denom;
    EXPECT_EQ(read.tempo, 90.0);
  }
}

TEST(StateStream, MovesEverythingThroughSmallStepsAndFailsOnErrors) {
  std::string text(50000, '\0');
  // As 31 is odd, the pattern runs through all 256 byte values before it repeats, zero bytes
  // included, so code that treats the data as a C string would fail.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 31 + 7);
  // One byte per call, then 13, which leaves 2 bytes for the last call (3846 * 13 = 49998), then a
  // limit larger than the whole text.
  for (const std::size_t step : {std::size_t{1}, std::size_t{13}, std::size_t{1} << 20}) {
    testing::OutputStream out(step);
    ASSERT_TRUE(write_all(*out.clap(), text));
    EXPECT_EQ(out.bytes(), text);
    testing::InputStream in(text, step);
    EXPECT_EQ(read_all(*in.clap(), nullptr), text);
  }
  std::string why;
  // Gives 100 bytes per call and fails after 5000, so a partial read must not be returned as a
  // result.
  testing::InputStream failing(text, 100, 5000);
  EXPECT_FALSE(read_all(*failing.clap(), &why));
  EXPECT_FALSE(why.empty());
  testing::InputStream big(text);
  // The limit is one byte below the 50000 bytes of the text, the closest case that must fail.
  EXPECT_FALSE(read_all(*big.clap(), &why, 49999)) << "longer than allowed";
  testing::InputStream empty("");
  // An empty stream is a success with an empty string, distinct from the missing result of a
  // failure.
  EXPECT_EQ(read_all(*empty.clap(), nullptr), std::string());
}

TEST(CopyText, CutsAtCharacterBoundaries) {
  // Room for five bytes of text and the terminating zero.
  char field[6];
  copy_text("abc", field, sizeof field);
  EXPECT_STREQ(field, "abc");
  copy_text("abcdefgh", field, sizeof field);
  EXPECT_STREQ(field, "abcde");
  // The character takes three bytes and only two are left after abc, so it is dropped whole and
  // the text ends early.
  copy_text("abc\xe2\x88\x92x", field, sizeof field);  // U+2212 would be cut after two of its bytes
  EXPECT_STREQ(field, "abc");
  // Two letters and three bytes make five, which with the terminator fills the field.
  copy_text("ab\xe2\x88\x92", field, sizeof field);  // fits exactly
  EXPECT_STREQ(field, "ab\xe2\x88\x92");
  // With a size of 0 not even a terminator may be written; the marker shows that the field stays
  // untouched.
  field[0] = 'z';
  copy_text("abc", field, 0);
  EXPECT_EQ(field[0], 'z');
}

// Hosts hold plain values; their texts must read back to the very same value, also on a
// skewed range where the trip through the normalised form moves some values by an ulp.
TEST(PlainValueText, ReadsBackExactlyOnSkewedRanges) {
  const plugin::FloatParam tone("Tone", 1000.0f, plugin::FloatRange::skewed(20.0f, 20000.0f, 0.25f));
  int moved_by_normalised_trip = 0;
  // Covers the range in even steps of 9.99, both ends included: i = 0 gives 20 and i = 2000 gives
  // 20000.
  for (int i = 0; i <= 2000; ++i) {
    const float v = 20.0f + 19980.0f * static_cast<float>(i) / 2000.0f;
    const std::string text = tone.plain_value_to_string(v, true);
    const auto back = tone.string_to_plain_value(text);
    ASSERT_TRUE(back) << text;
    // Exact equality is meant here; a tolerance would hide the very ulp this test is about.
    ASSERT_EQ(*back, v) << text;
    // Sends the same value through the normalised form and back, and counts how often it returns
    // changed. At least one must, or the range would no longer tell the two ways apart.
    if (tone.preview_plain(tone.preview_normalized(v)) != v) ++moved_by_normalised_trip;
  }
  EXPECT_GT(moved_by_normalised_trip, 0) << "the skew no longer shows why plain texts are needed";
  EXPECT_FALSE(tone.string_to_plain_value("loud"));
  // A number beyond the range is read as the nearest end, while text that is no number gives no
  // value.
  EXPECT_EQ(tone.string_to_plain_value("99999"), 20000.0f);
}

}  // namespace
}  // namespace brimholt::clap

// The shared record: what each kind allocates and starts with, and the history reader's
// rules (empty reads, the three-quarter limit, busy writer, epoch change, layouts).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "brimholt_analysis/src/engine/analysis_engine.h"
#include "brimholt_analysis/src/engine/analysis_shared.h"

namespace brimholt::analysis {
namespace {

// One row of expectations per kind: history_length counts frames and channels counts floats per
// frame, so the flat ring holds their product. The two flags stand for fixed buffer sizes, not for
// sizes that vary by kind.
struct KindCase {
  AnalysisKind kind;
  std::uint64_t history_length;
  std::uint64_t channels;
  bool spectrum;
  bool bands;
};

TEST(AnalysisShared, NewAllocatesTheKindsBuffersAndStartValues) {
  const KindCase cases[] = {
      {0, 524288, 6, false, false},  {1, 0, 2, true, false},        {2, 262144, 2, false, false},
      {3, 0, 2, true, true},         {4, 0, 2, false, false},       {5, 0, 2, true, false},
      {6, 0, 2, true, false},        {7, 65536, 2, false, false},   {8, 32768, 4, false, false},
      {9, 0, 2, true, false},        {10, 262144, 2, false, false}, {11, 0, 2, false, false},
      {12, 262144, 4, false, false}, {13, 524288, 8, true, true},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    const auto s = AnalysisShared::create(c.kind);
    EXPECT_EQ(s->history_length, c.history_length);
    EXPECT_EQ(s->history_channels, c.channels);
    // Kind 0 gives 524288 x 6 = 3145728 floats. A kind with length 0 still reports 2 channels but
    // allocates no history.
    EXPECT_EQ(s->history.size(), c.history_length * c.channels);
    EXPECT_EQ(s->spectrum.size(), c.spectrum ? 2049u * 4u : 0u);
    EXPECT_EQ(s->band_history.size(), c.bands ? 2048u * 96u : 0u);
    EXPECT_EQ(s->follower_layout, c.kind == 12);
    EXPECT_EQ(s->stats_positions.size(), 512u);
    // The stride samples the large ring instead of reading all of it. 4099 shares no factor with
    // 2, 4, 6 or 8 channels, so successive probes move through every channel position rather than
    // staying on one.
    for (std::size_t i = 0; i < s->history.size(); i += 4099) EXPECT_EQ(s->history[i].load(), 0.0f);
    for (std::size_t i = 0; i < s->spectrum.size(); ++i) ASSERT_EQ(s->spectrum[i].load(), 0.0f);
    const LevelSummary z = s->level_summary();
    EXPECT_EQ(z.peak_left, 0.0f);
    EXPECT_EQ(z.correlation, 0.0f);
    EXPECT_EQ(z.onset, 0.0f);
    EXPECT_EQ(s->sample_rate.load(), 44100u);
    EXPECT_EQ(s->tempo.load(), 120.0f);
    EXPECT_EQ(s->beat_phase.load(), 0.0f);
    // One sum covers seven counters at once; a failure shows the total, not which counter started
    // wrong.
    EXPECT_EQ(s->history_written.load() + s->stats_written.load() + s->spectrum_sequence.load() +
                  s->bands_written.load() + s->epoch.load() + s->onsets.load() + s->clip_samples_left.load(),
              0u);
    EXPECT_FALSE(s->aux_present || s->transport_valid || s->reset_requested || s->writer_busy);
  }
  // 14 is the first number past the table's last kind, and it must throw rather than return an
  // empty record.
  EXPECT_THROW(AnalysisShared::create(14), std::invalid_argument);
}

// Frame n of the test signal: left n, right -n, aux (n + 0.5, -n - 0.5).
void push_counter(AnalysisEngine& e, std::uint64_t frames) {
  // Every count used here stays below 65536, where float holds n and n + 0.5 exactly, so the
  // checks can compare with EXPECT_EQ. A second call starts again from 0.
  for (std::uint64_t n = 0; n < frames; ++n) {
    const float v = static_cast<float>(n);
    e.push_frame(v, -v, AuxFrame{true, v + 0.5f, -v - 0.5f});
  }
}

// drive prepares a fresh engine, then one read asks for max_frames in the given layout. size is
// the expected length of the output afterwards, which for a refused read is the length it had
// before; check may be null.
struct WindowCase {
  std::string name;
  AnalysisKind kind;
  std::function<void(AnalysisEngine&)> drive;
  std::size_t max_frames;
  AnalysisKind layout;
  bool ok;
  std::size_t size;
  std::function<void(const std::vector<WindowFrame>&)> check;
};

TEST(AnalysisShared, ReadWindowFor) {
  const auto none = [](AnalysisEngine&) {};
  const auto loud = [](AnalysisEngine& e) {
    AnalysisSettings s;
    // 0.01 ms is about half a frame at 48 kHz, so the followers keep within 1 of the rising ramp,
    // as the extra_a and extra_b checks require.
    s.attack_ms = 0.01f;
    e.configure(s);
    e.set_transport(90.0f, 2.25);
    push_counter(e, 1000);
  };
  const WindowCase cases[] = {
      {"no history", 1, [](AnalysisEngine& e) { push_counter(e, 5000); }, 100, 0, true, 0, nullptr},
      {"before the first frame", 7, none, 100, 0, true, 0, nullptr},
      {"max_frames cut to 3/4 of the ring", 8, [](AnalysisEngine& e) { push_counter(e, 40000); }, 1u << 30, 0, true,
       24576,
       [](const std::vector<WindowFrame>& out) {
         // The limit is 32768 x 3 / 4 = 24576 frames, and the newest ones are returned oldest
         // first: 15424 up to 39999.
         EXPECT_EQ(out.front().left, 40000.0f - 24576.0f);
         EXPECT_EQ(out.back().left, 39999.0f);
         EXPECT_EQ(out.back().aux_left, 39999.5f);
         EXPECT_EQ(out.back().aux_right, -39999.5f);
       }},
      {"fewer written than asked", 7, [](AnalysisEngine& e) { push_counter(e, 10); }, 100, 0, true, 10,
       [](const std::vector<WindowFrame>& out) {
         EXPECT_EQ(out[0].left, 0.0f);
         EXPECT_EQ(out[9].right, -9.0f);
         // Kind 7 stores two channels, so the pushed aux value 9.5 is not kept and reads back as
         // 0.
         EXPECT_EQ(out[9].aux_left, 0.0f);
       }},
      {"writer busy", 7,
       [](AnalysisEngine& e) {
         push_counter(e, 10);
         // Setting the flag by hand imitates a write in progress without needing a second thread;
         // the ten frames already written must still be refused.
         e.shared()->writer_busy = true;
       },
       100, 0, false, 3, nullptr},
      {"kind 12: L, R, 0, 0, followers", 12, loud, 4, 0, true, 4,
       [](const std::vector<WindowFrame>& out) {
         EXPECT_EQ(out[3].left, 999.0f);
         // push_counter did supply aux samples, but this kind spends its other two channels on the
         // followers, so aux reads as 0.
         EXPECT_EQ(out[3].aux_left, 0.0f);
         EXPECT_EQ(out[3].aux_right, 0.0f);
         EXPECT_NEAR(out[3].extra_a, 999.0f, 1.0f);
         EXPECT_NEAR(out[3].extra_b, 999.0f, 1.0f);
       }},
      {"kind 13, layout 12: followers", 13, loud, 4, 12, true, 4,
       [](const std::vector<WindowFrame>& out) {
         // Kind 13 has eight channels, so the same layout here returns the real aux samples next
         // to the followers.
         EXPECT_EQ(out[3].aux_left, 999.5f);
         EXPECT_NEAR(out[3].extra_a, 999.0f, 1.0f);
         EXPECT_NEAR(out[3].extra_b, 999.0f, 1.0f);
       }},
      {"kind 13, layout 0: beat phase and tempo", 13, loud, 4, 0, true, 4,
       [](const std::vector<WindowFrame>& out) {
         // 90 bpm at 48 kHz from beat 2.25: beat phase after 1000 frames.
         EXPECT_NEAR(out[3].extra_a, std::fmod(2.25 + 1000.0 * 90.0 / (48000.0 * 60.0), 1.0), 1e-6);
         // 1000 frames advance the beat by 1000 x 90 / 2880000 = 0.03125, so the phase expected
         // above is the fraction of 2.28125, or 0.28125. The tempo comes back exactly as
         // set_transport received it.
         EXPECT_EQ(out[3].extra_b, 90.0f);
       }},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto shared = AnalysisShared::create(c.kind);
    AnalysisEngine engine(48000.0f, c.kind, shared);
    c.drive(engine);
    // Three frames of sevens make both outcomes visible: a successful empty read has to shrink the
    // vector to 0, and a refused one has to leave it alone.
    std::vector<WindowFrame> out(3, WindowFrame{7.0f, 7.0f, 7.0f, 7.0f, 7.0f, 7.0f});
    EXPECT_EQ(shared->read_window_for(out, c.max_frames, c.layout), c.ok);
    // This has to stop the test on a mismatch, because the checks index out directly, up to
    // out[3].
    ASSERT_EQ(out.size(), c.size);
    if (!c.ok) {
      EXPECT_EQ(out[0].left, 7.0f);  // untouched
    }
    if (c.check) c.check(out);
  }
}

// A copy is imitated on one thread: take a ticket, let the engine act, then ask whether the given
// number of frames ending at the ticket's position is still intact.
TEST(AnalysisShared, ACopyOverlappedByAResetOrByTheWriterReportsFalse) {
  struct Case {
    std::string name;
    std::function<void(AnalysisEngine&)> during_copy;
    std::uint64_t copied;
    bool valid;
  };
  // The ticket is taken at 2000 written frames, so a copy of 1000 starts at frame 1000, whose slot
  // is reused by frame 1000 + 65536 = 66536. After 64535 more pushes 66535 frames are written and
  // the copy holds. One more push makes frame 66536 the next to be written, and the copy already
  // counts as lost, since the writer may be touching that slot.
  const Case cases[] = {
      {"nothing happened", [](AnalysisEngine&) {}, 1000, true},
      {"reset", [](AnalysisEngine& e) { e.reset(); }, 1000, false},
      {"capture restart",
       [](AnalysisEngine& e) {
         AnalysisSettings s;
         // Freezing and releasing voids the ticket although no frame is pushed in between, so the
         // written count alone cannot decide validity.
         s.freeze = true;
         e.configure(s);
         s.freeze = false;
         e.configure(s);
       },
       1000, false},
      {"writer within the headroom", [](AnalysisEngine& e) { push_counter(e, 65536 - 1000 - 1); }, 1000, true},
      {"writer reached the oldest copied frame", [](AnalysisEngine& e) { push_counter(e, 65536 - 1000); }, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shared = AnalysisShared::create(7);
    AnalysisEngine engine(48000.0f, 7, shared);
    push_counter(engine, 2000);
    const auto ticket = shared->begin_window_read();
    ASSERT_TRUE(ticket.has_value());
    c.during_copy(engine);
    EXPECT_EQ(shared->window_read_valid(*ticket, c.copied), c.valid);
  }
}

}  // namespace
}  // namespace brimholt::analysis

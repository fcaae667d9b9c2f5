// The stereo analyser as hosts run it, one table through the offline host, the built .clap
// and the built VST3 bundle: identity and ports, the kit's rows (transparent from the
// defaults, no latency, bypass crossfade, a mono buffer left alone, an impossible rate
// refused), the heavy settings' output against the same run in other block sizes, a
// NaN/infinity burst followed by normal audio, and the state round trip. The offline rows
// read the plug-in's records: the capture's resets, the transport, bypassed and mono
// measuring, the editor's reset request, a short reference, and rate changes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "brimholt_scope/src/lib/scope_plugin.h"
#include "framework/testing/kit/product_kit.h"

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
#include "framework/clap/tests/clap_test_host.h"
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
#include "framework/vst3/tests/test_host.h"
#endif

namespace brimholt::scope {
namespace {

namespace kit = testing::kit;
using kit::Format;
using testing::Channels;

// Every costly stage away from neutral (the heavy state's settings).
const kit::Settings kHeavy = {{"strength", 2},   {"width", 2.0},      {"focus", 1.0}, {"rotation", 30.0},
                              {"balance", 0.25}, {"output", -3.0},    {"monitor", 4}, {"measurement_source", 0},
                              {"peak_hold", 1},  {"envelope_mode", 1}};

// One function serves the three formats: the common identity is compared first, then the id and
// categories, which VST3 spells differently, then the ports through whichever native interface the
// driver offers.
void declares_its_identity_and_ports(kit::Driver& d) {
  const kit::Identity id = d.identity();
  EXPECT_EQ(id.name, "SVX");
  EXPECT_EQ(id.vendor, "Brimholt");
  EXPECT_EQ(id.version, "0.6.1");
  // Must equal the number of rows in the parameter table test; adding a parameter changes both.
  EXPECT_EQ(id.params, 40u);
  if (d.format() == Format::Vst3) {
    // In GUID order the first four bytes are reversed and the next two pairs are swapped, while
    // the last eight stay: Brim gives mirB, Lo gives oL, ud gives du. Hosts find the plug-in by
    // this id, so a change would orphan saved sessions.
    EXPECT_EQ(id.id, "mirBoLduMeterPlg");  // "BrimLoudMeterPlg" in COM GUID order
    EXPECT_EQ(id.categories, "Fx|Analyzer");
  } else {
    EXPECT_EQ(id.id, "audio.brimholt.svx");
    EXPECT_EQ(id.categories, "audio-effect|analyzer");
  }
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
  // The pointer is null when the driver runs another format, so a build with both plug-in paths
  // defined still takes the matching branch.
  if (auto* p = d.clap_plugin()) {
    const auto inputs = p->audio_port_infos(true);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_STREQ(inputs[0].name, "Main stereo");
    EXPECT_STREQ(inputs[1].name, "Reference stereo");
    EXPECT_EQ(inputs[1].channel_count, 2u);
    const auto outputs = p->audio_port_infos(false);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_STREQ(outputs[0].name, "Audition stereo");
  }
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
  if (auto* v = d.vst3_instance()) {
    namespace abi = vst3::abi;
    EXPECT_EQ(v->component()->getBusCount(abi::kAudio, abi::kInput), 2);
    EXPECT_EQ(v->component()->getBusCount(abi::kAudio, abi::kOutput), 1);
    // The plug-in takes audio and no note events, so it must not offer an event input.
    EXPECT_EQ(v->component()->getBusCount(abi::kEvent, abi::kInput), 0);
  }
#endif
}

// The heavy settings with a reference input, rendered whole and in blocks of 1, 7, 64 and
// 513 frames: the same output bit for bit (and, offline, the same record counters).
void block_sizes_give_the_same_output(kit::Driver& d) {
  const Channels in = testing::noise(2, 6000, 11, 0.5);
  const Channels ref = testing::noise(2, 6000, 12, 0.5);
  struct Run {
    Channels out;
    std::uint64_t history = 0, stats = 0, bands = 0, entries = 0;
  };
  // The same driver is used for each run, so set and activate have to bring back the same starting
  // state. Filter memory or counters left from the previous run would show up as a difference in
  // the comparison.
  const auto render = [&](std::uint32_t block) {
    d.set(kHeavy);
    EXPECT_TRUE(d.activate(48000.0, 1024));
    Run r;
    r.out.assign(2, {});
    for (std::uint32_t start = 0; start < in[0].size(); start += block) {
      // The last block takes what is left: with 513 frames, eleven blocks cover 5643 and the
      // twelfth has 357.
      const std::uint32_t n = std::min<std::uint32_t>(block, static_cast<std::uint32_t>(in[0].size()) - start);
      const auto slice = [&](const Channels& c) {
        Channels s(2);
        for (int ch = 0; ch < 2; ++ch) s[ch].assign(c[ch].begin() + start, c[ch].begin() + start + n);
        return s;
      };
      kit::Block b(slice(in));
      b.aux.push_back(slice(ref));
      EXPECT_TRUE(d.process(b));
      // Processing happens in place, so the output is collected from the block's own main buffer;
      // this is also why the input is sliced into copies.
      for (int ch = 0; ch < 2; ++ch) r.out[ch].insert(r.out[ch].end(), b.main[ch].begin(), b.main[ch].end());
    }
    // Outside the offline host the counters stay 0 in both runs, and comparing them later then
    // holds trivially.
    if (auto* host = d.offline()) {
      const ScopePlugin& s = host->plugin_as<ScopePlugin>();
      r.history = s.shared()->history_written.load();
      r.stats = s.shared()->stats_written.load();
      r.bands = s.shared()->bands_written.load();
      // The entries of both loudness taps are added up, so the sum grows by two for each span both
      // complete.
      r.entries = s.stereo_history()->written.load() + s.input_history()->written.load();
    }
    return r;
  };
  const Run whole = render(6000);
  EXPECT_EQ(whole.out[0].size(), 6000u);
  if (d.offline()) {
    EXPECT_EQ(whole.history, 6000u);
    // A span is 4800 frames, 100 ms at 48 kHz. The division is integral: 6000 frames complete one
    // span and the remaining 1200 write nothing.
    EXPECT_EQ(whole.stats, 6000u / 4800u);
    // The next hop would come 1024 frames later, at 6144, past the end of the input.
    EXPECT_EQ(whole.bands, 2u);  // hops at frames 4096 and 5120
    EXPECT_EQ(whole.entries, 2u);
  }
  // Sizes 7 and 513 do not divide the record spans, so boundaries fall inside a block. With 513
  // the tenth block covers frames 4617 to 5129 and holds both the 4800 boundary and the hop at
  // 5120.
  for (std::uint32_t block : {1u, 7u, 64u, 513u}) {
    SCOPED_TRACE(block);
    const Run split = render(block);
    const auto diff = kit::first_difference(split.out, whole.out);
    // The streamed message is evaluated on failure alone, so an empty diff is not dereferenced.
    EXPECT_FALSE(diff) << *diff;
    EXPECT_EQ(split.history, whole.history);
    EXPECT_EQ(split.stats, whole.stats);
    EXPECT_EQ(split.bands, whole.bands);
    EXPECT_EQ(split.entries, whole.entries);
  }
}

// NaN and infinities on the main and the reference input, then normal audio: the output is
// finite throughout and back to its level afterwards; offline, no meter or record holds a
// NaN or an infinity it should not.
void a_burst_of_non_finite_samples_passes(kit::Driver& d) {
  d.set(kHeavy);
  ASSERT_TRUE(d.activate(48000.0, 512));
  for (int block = 0; block < 40; ++block) {
    kit::Block b(testing::noise(2, 512, 20 + block, 0.5));
    b.aux.push_back(testing::noise(2, 512, 60 + block, 0.5));
    // Ten normal blocks come first so that filters and meters hold real state when the burst
    // arrives. Every third sample is hit, even indices with NaN and odd ones with infinity: 0 is
    // NaN, 3 infinity, 6 NaN. The samples between stay ordinary, so bad and good values meet
    // within one block.
    if (block == 10) {
      for (auto* c : {&b.main, &b.aux[0]})
        for (auto& ch : *c)
          for (std::size_t i = 0; i < ch.size(); i += 3)
            ch[i] = i % 2 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    }
    ASSERT_TRUE(d.process(b));
    double energy = 0.0;
    for (const auto& ch : b.main)
      for (float x : ch) {
        ASSERT_TRUE(std::isfinite(x)) << "block " << block;
        energy += static_cast<double>(x) * static_cast<double>(x);
      }
    // Blocks 11 to 20, about 107 ms, are left for recovery. After that the summed squares must
    // exceed 1.0, because an output stuck at silence would be finite too and pass the check above.
    if (block > 20) {
      EXPECT_GT(energy, 1.0) << "block " << block;
    }
  }
  if (auto* host = d.offline()) {
    const ScopePlugin& s = host->plugin_as<ScopePlugin>();
    const auto& sh = *s.shared();
    const analysis::LevelSummary sum = sh.level_summary();
    for (float v : {sum.peak_left, sum.peak_right, sum.rms_left, sum.rms_right, sum.correlation, sum.balance})
      EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(sh.max_abs_left.load()) && std::isfinite(sh.max_abs_right.load()));
    for (std::size_t i = 0; i < sh.spectrum.size(); ++i) ASSERT_TRUE(std::isfinite(sh.spectrum[i].load())) << i;
    // history_written counts frames, and each frame holds history_channels interleaved values. The
    // index is not wrapped, so a longer run must still fit the history store.
    const std::uint64_t frames = sh.history_written.load();
    for (std::uint64_t i = 0; i < frames * sh.history_channels; ++i)
      ASSERT_TRUE(std::isfinite(sh.history[i].load())) << i;
    for (const LoudnessTap* tap : {s.stereo_history().get(), s.input_history().get()}) {
      // The run is 20480 frames, about 427 ms, just over the 400 ms of one BS.1770 gating block.
      // Integrated loudness reads NaN while there is no value, so a much shorter run could fail
      // here.
      EXPECT_TRUE(std::isfinite(tap->readout->integrated.load()));
      EXPECT_TRUE(std::isfinite(tap->readout->true_peak_max.load()));
      EXPECT_TRUE(std::isfinite(tap->peak_db_left.load()) && std::isfinite(tap->peak_db_right.load()));
      for (std::uint64_t n = 0; n < tap->written.load(); ++n) {
        const LoudnessEntry e = tap->entry(n);
        // NaN is let through in the entries, since it stands for a loudness that has no value yet;
        // infinity is not.
        EXPECT_FALSE(std::isinf(e.momentary) || std::isinf(e.short_term) || std::isinf(e.integrated)) << n;
      }
    }
  }
}

// Five values are saved, overwritten with different ones, and must come back from the saved text.
// They are exactly representable as floats, so plain equality is enough.
void state_round_trips(kit::Driver& d) {
  d.set({{"width", 1.5}, {"monitor", 3}, {"target_lufs", -23.0}, {"peak_hold", 1}, {"max_lag", 512}});
  ASSERT_TRUE(d.activate(48000.0, 512));
  const std::string saved = d.save_state();
  // The editor's field is written even though no editor size was set in this run.
  EXPECT_NE(saved.find("\"editor-state\""), std::string::npos) << saved;
  d.set({{"width", 0.0}, {"monitor", 0}, {"target_lufs", -14.0}, {"peak_hold", 0}, {"max_lag", 2048}});
  ASSERT_TRUE(d.load_state(saved));
  EXPECT_EQ(d.value("width"), 1.5);
  EXPECT_EQ(d.value("monitor"), 3.0);
  EXPECT_EQ(d.value("target_lufs"), -23.0);
  EXPECT_EQ(d.value("peak_hold"), 1.0);
  EXPECT_EQ(d.value("max_lag"), 512.0);
  // The text breaks off after the params key. A load has to parse before it changes anything,
  // otherwise width would no longer be 1.5 below.
  EXPECT_FALSE(d.load_state("{\"version\": \"0.6.1\", \"params\": ")) << "a state that does not parse";
  EXPECT_EQ(d.value("width"), 1.5) << "and the current state stays";
}

// ---- offline rows: the plug-in's own records

ScopePlugin& scope_of(kit::Driver& d) { return d.offline()->plugin_as<ScopePlugin>(); }

void the_first_block_and_tap_changes_reset_the_capture(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  const ScopePlugin& s = scope_of(d);
  const std::uint64_t e0 = s.shared()->epoch.load();
  // Before the first block the plug-in has not yet read the parameter, whose default is 1.
  EXPECT_EQ(s.measurement_tap(), 0u);
  ASSERT_TRUE(d.render(testing::noise(2, 1024, 1, 0.5), 512));
  EXPECT_EQ(s.shared()->epoch.load(), e0 + 1) << "the tap starts at 0 against the default 1: one reset";
  EXPECT_EQ(s.measurement_tap(), 1u);
  // Two blocks of 512 are both counted, so the single reset came before the first was recorded; a
  // reset at the second would leave 512.
  EXPECT_EQ(s.shared()->history_written.load(), 1024u);
  d.set({{"measurement_source", 0}});
  ASSERT_TRUE(d.render(testing::noise(2, 512, 2, 0.5), 512));
  EXPECT_EQ(s.shared()->epoch.load(), e0 + 2);
  // Not 1536: the tap change clears the history before the new block is written, so samples from
  // the two taps never share one record.
  EXPECT_EQ(s.shared()->history_written.load(), 512u);
  d.set({{"measurement_source", 1}});
  ASSERT_TRUE(d.render(testing::noise(2, 512, 3, 0.5), 512));
  EXPECT_EQ(s.shared()->epoch.load(), e0 + 3);
}

void the_beat_runs_at_120_without_a_host(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  ASSERT_TRUE(d.render(testing::noise(2, 48000, 3, 0.5), 500));
  const ScopePlugin& s = scope_of(d);
  EXPECT_FLOAT_EQ(s.tempo(), 120.0f);
  // The position is summed over 96 blocks of 500 frames. The tight tolerance leaves no room for
  // single-precision drift.
  EXPECT_NEAR(s.beat_position(), 2.0, 1e-9) << "one second at 120 bpm";
  // The fallback tempo is published all the same, so a reader must look at this flag to tell it
  // from a host's tempo.
  EXPECT_FALSE(s.shared()->transport_valid.load());
  EXPECT_FLOAT_EQ(s.shared()->tempo.load(), 120.0f);
}

void a_playing_host_sets_the_beat(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  const ScopePlugin& s = scope_of(d);
  kit::Block b(testing::noise(2, 512, 4, 0.5));
  plugin::Transport t;
  t.sample_rate = 48000.0f;
  t.playing = true;
  t.tempo = 90.0;
  t.pos_beats = 6.25;
  b.transport = t;
  ASSERT_TRUE(d.process(b));
  EXPECT_TRUE(s.shared()->transport_valid.load());
  // The phase is the fraction of the position at the start of the block, 0.25 of 6.25, while
  // beat_position() has already moved to the end.
  EXPECT_FLOAT_EQ(s.shared()->beat_phase.load(), 0.25f);
  EXPECT_FLOAT_EQ(s.shared()->tempo.load(), 90.0f);
  // 512 frames at 90 bpm are 0.016 beats, which gives 6.266.
  EXPECT_NEAR(s.beat_position(), 6.25 + 90.0 * 512.0 / (48000.0 * 60.0), 1e-12);
  // The history's beat channel runs on from the host's position within the block.
  const double last = 6.25 + 90.0 * 512.0 / (48000.0 * 60.0);
  // Frame 511, channel 4 of 8. The last frame holds the position after its own step, so 512 steps
  // count, not 511. One step is about 0.00003 beats, well above the tolerance, so an error of one
  // frame is caught.
  EXPECT_NEAR(s.shared()->history[511 * 8 + 4].load(), last - std::floor(last), 1e-6);
  EXPECT_EQ(s.shared()->history[511 * 8 + 5].load(), 90.0f);

  // Stopped: the position runs on by itself and the transport is no longer valid.
  kit::Block stopped(testing::noise(2, 512, 5, 0.5));
  // The stopped transport still says 6.25. Reading it again would end at 6.266; running on from
  // the previous block ends at 6.282, as expected below.
  t.playing = false;
  stopped.transport = t;
  ASSERT_TRUE(d.process(stopped));
  EXPECT_FALSE(s.shared()->transport_valid.load());
  EXPECT_NEAR(s.beat_position(), 6.25 + 90.0 * 1024.0 / (48000.0 * 60.0), 1e-12);
}

void a_mono_buffer_measures_nothing(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  // 9600 frames would complete two spans per tap in stereo, so the zeros below are not due to a
  // run that is too short.
  ASSERT_TRUE(d.render(testing::noise(1, 9600, 3, 0.5), 512));
  const ScopePlugin& s = scope_of(d);
  EXPECT_EQ(s.shared()->history_written.load(), 0u);
  EXPECT_EQ(s.beat_position(), 0.0);
  for (const LoudnessTap* tap : {s.stereo_history().get(), s.input_history().get()}) {
    EXPECT_EQ(tap->written.load(), 0u);
    EXPECT_EQ(tap->readout->true_peak_max.load(), core::MeterReadout::kNoPeak);
    EXPECT_EQ(tap->peak_db_left.load(), LoudnessTap::kNoPeak);
  }
}

// Bypassed, the processed signal has faded to the input: the capture (tap: processed) and
// the stereo meter see the dry input.
void bypassed_it_measures_the_dry_signal(kit::Driver& d) {
  // Width and monitor are moved off their defaults, so an output equal to the input is owed to
  // bypass and not to neutral settings. They are set before activation because the comparison
  // starts at frame 0, with no fade allowed for.
  d.set({{"bypass", 1}, {"width", 0.0}, {"monitor", 2}});
  ASSERT_TRUE(d.activate(48000.0, 512));
  const Channels in = testing::noise(2, 4800, 7, 0.5);
  const auto out = d.render(in, 512);
  ASSERT_TRUE(out);
  EXPECT_FALSE(kit::first_difference(*out, in)) << "bypass plays the input, on the stereo route";
  const ScopePlugin& s = scope_of(d);
  ASSERT_EQ(s.shared()->history_written.load(), 4800u);
  for (std::size_t i = 0; i < 4800; ++i) {
    // Channels 0 and 1 of a history frame are the measured left and right samples, compared
    // exactly.
    ASSERT_EQ(s.shared()->history[i * 8].load(), in[0][i]) << i;
    ASSERT_EQ(s.shared()->history[i * 8 + 1].load(), in[1][i]) << i;
  }
  EXPECT_EQ(s.stereo_history()->written.load(), 1u);
  EXPECT_EQ(s.stereo_history()->peak_db_left.load(), s.input_history()->peak_db_left.load());
}

void a_reset_request_clears_the_measurement_but_not_the_processor(kit::Driver& d) {
  d.set(kHeavy);
  ASSERT_TRUE(d.activate(48000.0, 512));
  // Five spans of 4800 frames, enough to give the taps entries to lose and the processor a gain
  // that has moved.
  ASSERT_TRUE(d.render(testing::noise(2, 24000, 3, 0.5), 512));
  const ScopePlugin& s = scope_of(d);
  ASSERT_EQ(s.stereo_history()->written.load(), 5u);
  const float gain = s.processor().strength_gain();
  // The gain must be away from 1.0, or finding it unchanged later would say little about whether
  // the processor kept its state.
  ASSERT_NE(gain, 1.0f);
  const std::uint64_t epoch = s.shared()->epoch.load();
  // The request just raises a flag; the next processed block carries out the reset and lowers it.
  s.shared()->request_reset();
  // Only 64 frames, so no span completes and the taps still show their cleared values, while the
  // gain has hardly any time to drift from the one kept above.
  ASSERT_TRUE(d.render(testing::noise(2, 64, 4, 0.5), 64));
  EXPECT_FALSE(s.shared()->reset_requested.load());
  EXPECT_EQ(s.shared()->epoch.load(), epoch + 1);
  EXPECT_EQ(s.shared()->history_written.load(), 64u);
  for (const LoudnessTap* tap : {s.stereo_history().get(), s.input_history().get()}) {
    EXPECT_EQ(tap->written.load(), 0u);
    EXPECT_EQ(tap->readout->elapsed_seconds.load(), 0.0f);
    EXPECT_TRUE(std::isnan(tap->readout->integrated.load()));
  }
  // The meter restarted its span: without the reset 24000 frames end exactly on a boundary too, so
  // the empty taps above are what prove the clearing.
  EXPECT_EQ(s.stereo_meter().frames_in_block(), 64u);
  EXPECT_NEAR(s.processor().strength_gain(), gain, 1e-4f) << "the processor runs on";
  EXPECT_GT(s.processor().width_stage().mid_power(), 0.0f);
}

void a_short_reference_is_absent_for_the_tail(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  const ScopePlugin& s = scope_of(d);
  kit::Block b(testing::noise(2, 512, 8, 0.5));
  Channels ref = testing::noise(2, 512, 9, 0.5);
  // The channels end at different frames. The reference counts as far as the shorter one, so left
  // samples 200 to 299 exist but are recorded as zero.
  ref[0].resize(300);
  ref[1].resize(200);
  b.aux.push_back(ref);
  ASSERT_TRUE(d.process(b));
  // The flag is false after this block although its first 200 reference frames were recorded.
  EXPECT_FALSE(s.shared()->aux_present.load());
  for (std::size_t i = 0; i < 512; ++i) {
    const float want_left = i < 200 ? ref[0][i] : 0.0f;
    const float want_right = i < 200 ? ref[1][i] : 0.0f;
    ASSERT_EQ(s.shared()->history[i * 8 + 2].load(), want_left) << i;
    ASSERT_EQ(s.shared()->history[i * 8 + 3].load(), want_right) << i;
  }
  kit::Block full(testing::noise(2, 512, 10, 0.5));
  full.aux.push_back(testing::noise(2, 512, 11, 0.5));
  ASSERT_TRUE(d.process(full));
  // A full reference brings the flag back, so one short block does not disable the input for good.
  EXPECT_TRUE(s.shared()->aux_present.load());
}

void rates_are_taken_and_a_refused_one_keeps_the_meters(kit::Driver& d) {
  ASSERT_TRUE(d.activate(96000.0, 512));
  d.reset();
  const ScopePlugin& s = scope_of(d);
  // A span stays 100 ms: 9600 frames here against 4800 at 48 kHz. The explicit reset before this
  // must not lose the rate.
  EXPECT_EQ(s.stereo_meter().block_frames(), 9600u);
  EXPECT_EQ(s.input_history()->sample_rate.load(), 96000u);
  EXPECT_EQ(s.shared()->sample_rate.load(), 96000u);
  EXPECT_EQ(s.processor().sample_rate(), 96000.0f);
  ASSERT_TRUE(d.render(testing::noise(2, 9600, 3, 0.5), 512));
  EXPECT_EQ(s.stereo_history()->written.load(), 1u);
  // The refused activation has to leave both meters and the processor at 96 kHz; a partial change
  // would leave them measuring at different rates.
  EXPECT_FALSE(d.activate(3'000'000.0, 512));
  EXPECT_EQ(s.stereo_meter().block_frames(), 9600u) << "the meters of the previous rate stay";
  EXPECT_EQ(s.input_meter().meter().sample_rate_hz(), 96000u);
  EXPECT_EQ(s.processor().sample_rate(), 96000.0f);
}

// A scenario function runs through its row here. The third field limits it to the formats listed,
// and the rows reading plug-in records need it. The table copies from kHeavy during static
// initialisation, which follows definition order within the file, so kHeavy must stay above it.
const std::vector<kit::Scenario> kScenarios = {
    {"DeclaresItsIdentityAndPorts", declares_its_identity_and_ports},
    kit::transparent_when_neutral(),
    kit::latency_reported(0, kHeavy),
    kit::bypass_crossfade({{"width", 0.0}}, 230, 240),
    kit::mono_buffer_untouched({{"width", 0.0}, {"output", -12.0}}),
    kit::impossible_rate_refused(),
    {"BlockSizesGiveTheSameOutput", block_sizes_give_the_same_output},
    {"ABurstOfNonFiniteSamplesPasses", a_burst_of_non_finite_samples_passes},
    {"StateRoundTrips", state_round_trips},
    {"TheFirstBlockAndTapChangesResetTheCapture", the_first_block_and_tap_changes_reset_the_capture, {Format::Offline}},
    {"TheBeatRunsAt120WithoutAHost", the_beat_runs_at_120_without_a_host, {Format::Offline}},
    {"APlayingHostSetsTheBeat", a_playing_host_sets_the_beat, {Format::Offline}},
    {"AMonoBufferMeasuresNothing", a_mono_buffer_measures_nothing, {Format::Offline}},
    {"BypassedItMeasuresTheDrySignal", bypassed_it_measures_the_dry_signal, {Format::Offline}},
    {"AResetRequestClearsTheMeasurementButNotTheProcessor",
     a_reset_request_clears_the_measurement_but_not_the_processor,
     {Format::Offline}},
    {"AShortReferenceIsAbsentForTheTail", a_short_reference_is_absent_for_the_tail, {Format::Offline}},
    {"RatesAreTakenAndARefusedOneKeepsTheMeters",
     rates_are_taken_and_a_refused_one_keeps_the_meters,
     {Format::Offline}},
};

BRIMHOLT_PRODUCT_SCENARIOS(ScopeFormats, kScenarios);

}  // namespace
}  // namespace brimholt::scope

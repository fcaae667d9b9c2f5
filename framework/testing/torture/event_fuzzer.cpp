/*
 * Turns one seeded generator into streams of CLAP host events, both well-formed and hostile. The
 * small draw helpers all advance rng_, so the number and order of draws decide everything that
 * follows: adding, removing or reordering one changes the events a seed gives. fill_block draws
 * each event's contents and time into a pending list, and only then sorts the list and pushes it
 * to the caller's events. fill_all_params skips that list, since its events all sit at time 0.
 */
#include "framework/testing/torture/event_fuzzer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace brimholt::testing::torture {

using clap::testing::InputEvents;

EventFuzzer::EventFuzzer(std::vector<clap_param_info_t> params, bool notes, std::uint32_t seed)
    : params_(std::move(params)), notes_(notes), rng_(seed) {}

double EventFuzzer::uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

std::uint32_t EventFuzzer::below(std::uint32_t n) {
  // Zero needs its own answer: n - 1 would wrap to the largest 32-bit value.
  return n == 0 ? 0 : std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng_);
}

bool EventFuzzer::chance(double p) { return uniform(0.0, 1.0) < p; }

double EventFuzzer::bound_value(const clap_param_info_t& info) { return chance(0.5) ? info.min_value : info.max_value; }

double EventFuzzer::random_value(const clap_param_info_t& info, double bound_chance) {
  if (chance(bound_chance)) return bound_value(info);
  const double v = uniform(info.min_value, info.max_value);
  // Rounding can leave a range with fractional ends: with a minimum of 0.4, a draw of 0.45 rounds
  // to 0 and is clamped back to 0.4.
  if (info.flags & CLAP_PARAM_IS_STEPPED) return std::clamp(std::round(v), info.min_value, info.max_value);
  // The nearest float can lie past the end of the range: just below a maximum of 0.1 it is about
  // 0.1000000015, which the clamp brings back to 0.1.
  return std::clamp(static_cast<double>(static_cast<float>(v)), info.min_value, info.max_value);
}

void EventFuzzer::fill_all_params(InputEvents& events, bool bounds_only) {
  for (const auto& info : params_) events.param_value(0, info.id, bounds_only ? bound_value(info) : random_value(info));
}

clap_event_transport_t EventFuzzer::random_transport() {
  clap_event_transport_t t{};
  // The flags are drawn apart from the fields, so a field can hold a value while its flag is
  // clear, or a wild one while it is set.
  t.flags = static_cast<std::uint32_t>(rng_()) & 0xFFu;
  // About 5% of tempos are zero, 5% negative down to -200, and the rest 20 to 300.
  const double tempo = chance(0.1) ? (chance(0.5) ? 0.0 : -uniform(0.0, 200.0)) : uniform(20.0, 300.0);
  t.tempo = tempo;
  t.tempo_inc = chance(0.2) ? uniform(-0.01, 0.01) : 0.0;
  const double beats = uniform(-16.0, 100000.0);
  t.song_pos_beats = static_cast<clap_beattime>(beats * static_cast<double>(CLAP_BEATTIME_FACTOR));
  // Drawn independently of the beat position and tempo, so the two positions need not agree.
  t.song_pos_seconds = static_cast<clap_sectime>(uniform(-10.0, 100000.0) * static_cast<double>(CLAP_SECTIME_FACTOR));
  t.loop_start_beats = static_cast<clap_beattime>(uniform(0.0, 64.0) * static_cast<double>(CLAP_BEATTIME_FACTOR));
  // The end can fall before the start: a start of 2 beats with an offset of -3 ends at -1.
  t.loop_end_beats =
      t.loop_start_beats + static_cast<clap_beattime>(uniform(-4.0, 64.0) * static_cast<double>(CLAP_BEATTIME_FACTOR));
  t.loop_start_seconds = static_cast<clap_sectime>(uniform(0.0, 60.0) * static_cast<double>(CLAP_SECTIME_FACTOR));
  t.loop_end_seconds =
      t.loop_start_seconds + static_cast<clap_sectime>(uniform(-2.0, 60.0) * static_cast<double>(CLAP_SECTIME_FACTOR));
  t.bar_start = static_cast<clap_beattime>(uniform(0.0, 1000.0) * static_cast<double>(CLAP_BEATTIME_FACTOR));
  // The cast comes before the subtraction so that the result can be negative: -10 to 1989.
  t.bar_number = static_cast<std::int32_t>(rng_() % 2000) - 10;
  t.tsig_num = static_cast<std::uint16_t>(chance(0.1) ? rng_() : 1 + rng_() % 16);
  // Usually 1, 2, 4, 8 or 16; one time in ten any 16-bit number, zero included.
  t.tsig_denom = static_cast<std::uint16_t>(chance(0.1) ? rng_() : 1u << (rng_() % 5));
  return t;
}

void EventFuzzer::fill_block(InputEvents& events, std::uint32_t frames, const EventMix& mix) {
  // Events are drawn first, then sorted by time and pushed: hosts deliver them in order.
  struct Pending {
    std::uint32_t time;
    // Each closure holds copies of its drawn values, because the loop's locals are gone by the
    // time it runs.
    std::function<void(InputEvents&, std::uint32_t)> push;
  };
  std::vector<Pending> pending;
  auto at = [&] { return frames == 0 ? 0u : below(frames); };

  // With no parameters, below(0) would give index 0 into an empty vector.
  if (!params_.empty()) {
    // The + 1 makes the mix's count reachable: 4 gives 0 to 4 events.
    const std::uint32_t values = below(static_cast<std::uint32_t>(mix.values) + 1);
    for (std::uint32_t i = 0; i < values; ++i) {
      const auto& info = params_[below(static_cast<std::uint32_t>(params_.size()))];
      const double v = random_value(info, mix.bound_chance);
      pending.push_back({at(), [id = info.id, v](InputEvents& e, std::uint32_t t) { e.param_value(t, id, v); }});
    }
    const std::uint32_t mods = below(static_cast<std::uint32_t>(mix.mods) + 1);
    for (std::uint32_t i = 0; i < mods; ++i) {
      const auto& info = params_[below(static_cast<std::uint32_t>(params_.size()))];
      // One in ten goes to an id from 0x7fffffe1 to 0x7ffffff0 instead, while the amount still
      // follows the drawn parameter's span.
      const clap_id id = chance(0.1) ? 0x7ffffff0u - below(16) : info.id;
      const double span = info.max_value - info.min_value;
      // Up to twice the span either way, so a 0 to 1 parameter gets -2 to 2.
      const double amount = chance(0.05) ? std::numeric_limits<double>::quiet_NaN() : uniform(-2.0 * span, 2.0 * span);
      pending.push_back({at(), [id, amount](InputEvents& e, std::uint32_t t) { e.param_mod(t, id, amount); }});
    }
  }
  if (notes_) {
    const std::uint32_t notes = below(static_cast<std::uint32_t>(mix.notes) + 1);
    for (std::uint32_t i = 0; i < notes; ++i) {
      // Relies on CLAP numbering note on, off and choke consecutively.
      const auto type =
          static_cast<std::uint16_t>(CLAP_EVENT_NOTE_ON + below(CLAP_EVENT_NOTE_CHOKE - CLAP_EVENT_NOTE_ON + 1));
      // Gives -1 (the wildcard) to 16, one past the last channel; the key below runs from -1 to
      // 130, past 127.
      const auto channel = static_cast<std::int16_t>(static_cast<int>(below(18)) - 1);
      const auto key = static_cast<std::int16_t>(static_cast<int>(below(132)) - 1);
      const double velocity = chance(0.05) ? std::numeric_limits<double>::quiet_NaN() : uniform(-0.5, 1.5);
      const auto note_id = static_cast<std::int32_t>(below(6)) - 1;
      if (chance(0.15)) {
        // Status bytes run from 0x80 to 0xEF, so channel messages but no system messages; data
        // bytes may exceed 127.
        const auto status = static_cast<std::uint8_t>(0x80 + below(0x70));
        const auto d1 = static_cast<std::uint8_t>(below(256));
        const auto d2 = static_cast<std::uint8_t>(below(256));
        pending.push_back({at(), [status, d1, d2](InputEvents& e, std::uint32_t t) { e.midi(t, status, d1, d2); }});
      } else {
        pending.push_back(
            {at(), [=](InputEvents& e, std::uint32_t t) { e.note(type, t, channel, key, velocity, note_id); }});
      }
    }
  }
  const std::uint32_t transports = below(static_cast<std::uint32_t>(mix.transports) + 1);
  for (std::uint32_t i = 0; i < transports; ++i) {
    const clap_event_transport_t t = random_transport();
    pending.push_back({at(), [t](InputEvents& e, std::uint32_t time) { e.transport(time, t); }});
  }
  // Stability keeps events with equal times in the order drawn: values, modulation, notes, then
  // transports.
  std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.time < b.time; });
  for (const auto& p : pending) p.push(events, p.time);
}

}  // namespace brimholt::testing::torture

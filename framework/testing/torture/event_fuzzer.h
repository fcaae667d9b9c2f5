// Seeded random host events for the torture checks: parameter values (anywhere in range,
// snapped to the range ends, or at exact f32 values), modulation, notes with wildcards and
// out-of-range fields, MIDI, and transports. Two fuzzers with the same seed and the same
// calls give the same events, so two instances can be fed one stream. [test thread]
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "framework/clap/tests/clap_test_host.h"

namespace brimholt::testing::torture {

// What one block's event list holds (counts are upper bounds, drawn per block).
struct EventMix {
  int values = 4;             // parameter value events
  int mods = 0;               // modulation events (known and unknown ids)
  int notes = 0;              // note and MIDI events (only for products with a note port)
  int transports = 0;         // transport events inside the block
  double bound_chance = 0.1;  // a value event at the range's minimum or maximum
};

class EventFuzzer {
 public:
  EventFuzzer(std::vector<clap_param_info_t> params, bool notes, std::uint32_t seed);

  std::mt19937& rng() { return rng_; }
  const std::vector<clap_param_info_t>& params() const { return params_; }

  double uniform(double lo, double hi);
  std::uint32_t below(std::uint32_t n);  // [0, n)
  bool chance(double p);

  // A value in the parameter's range that survives the trip through f32 (whole numbers for
  // stepped parameters).
  double random_value(const clap_param_info_t& info, double bound_chance = 0.0);
  double bound_value(const clap_param_info_t& info);  // its minimum or its maximum

  // Appends one block's events, sorted by time, at times in [0, frames) (0 for an empty block).
  void fill_block(clap::testing::InputEvents& events, std::uint32_t frames, const EventMix& mix);
  // A value event for every parameter at time 0; bounds_only snaps every value to a range end.
  void fill_all_params(clap::testing::InputEvents& events, bool bounds_only);

  // A transport with random flags and contents (tempo zero or negative now and then).
  clap_event_transport_t random_transport();

 private:
  std::vector<clap_param_info_t> params_;
  bool notes_;
  std::mt19937 rng_;
};

}  // namespace brimholt::testing::torture

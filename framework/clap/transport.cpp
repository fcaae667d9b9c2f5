/*
 * Turns a CLAP transport event into the framework's Transport, copying each group of fields only
 * when its flag is set, so an unflagged group keeps the default of a fresh Transport. Loop bounds
 * need two flags: the active loop and the timeline they are given in. It keeps nothing between
 * calls; the wrapper uses it for the block's transport and again for transport events inside the
 * block.
 */
#include "framework/clap/transport.h"

#include <cmath>

namespace brimholt::clap {

namespace {

// CLAP sends beats and seconds as fixed-point integers; one and a half times the factor gives 1.5.
double beats(clap_beattime t) { return static_cast<double>(t) / static_cast<double>(CLAP_BEATTIME_FACTOR); }
double seconds(clap_sectime t) { return static_cast<double>(t) / static_cast<double>(CLAP_SECTIME_FACTOR); }

}  // namespace

plugin::Transport transport_from_clap(const clap_event_transport_t* transport, float sample_rate) noexcept {
  plugin::Transport t;
  // Set before the null check, so a free-running transport has its rate too.
  t.sample_rate = sample_rate;
  if (!transport) return t;
  const std::uint32_t flags = transport->flags;
  const bool loop = (flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0;
  t.playing = (flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
  t.recording = (flags & CLAP_TRANSPORT_IS_RECORDING) != 0;
  // A tempo that is not a positive finite number, or a time signature with a zero part,
  // counts as not given: products divide by them and turn them into integers.
  if ((flags & CLAP_TRANSPORT_HAS_TEMPO) && std::isfinite(transport->tempo) && transport->tempo > 0.0) {
    t.tempo = transport->tempo;
  }
  if ((flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) && transport->tsig_num > 0 && transport->tsig_denom > 0) {
    t.time_sig_numerator = transport->tsig_num;
    t.time_sig_denominator = transport->tsig_denom;
  }
  if (flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) {
    t.pos_beats = beats(transport->song_pos_beats);
    t.bar_start_beats = beats(transport->bar_start);
    t.bar_number = transport->bar_number;
    if (loop) {
      t.loop_start_beats = beats(transport->loop_start_beats);
      t.loop_end_beats = beats(transport->loop_end_beats);
    }
  }
  if (flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) {
    t.pos_seconds = seconds(transport->song_pos_seconds);
    if (loop) {
      t.loop_start_seconds = seconds(transport->loop_start_seconds);
      t.loop_end_seconds = seconds(transport->loop_end_seconds);
    }
  }
  return t;
}

}  // namespace brimholt::clap

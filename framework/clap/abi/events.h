// CLAP binary interface, our own declarations: the event header, the core events we read
// and write, and the event lists of a process or flush call. [audio thread] during
// process; lists are valid for one call only.
#pragma once

#include "framework/clap/abi/version.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_event_header {
  uint32_t size;      // size of the whole event, header included
  uint32_t time;      // sample offset within the block
  uint16_t space_id;  // event space; the core events live in CLAP_CORE_EVENT_SPACE_ID
  uint16_t type;      // event type within that space
  uint32_t flags;     // clap_event_flags
} clap_event_header_t;

#define CLAP_CORE_EVENT_SPACE_ID 0

enum clap_event_flags {
  CLAP_EVENT_IS_LIVE = 1 << 0,      // played live by a user
  CLAP_EVENT_DONT_RECORD = 1 << 1,  // the host should not record it
};

enum {
  CLAP_EVENT_NOTE_ON = 0,
  CLAP_EVENT_NOTE_OFF = 1,
  CLAP_EVENT_NOTE_CHOKE = 2,
  CLAP_EVENT_NOTE_END = 3,
  CLAP_EVENT_NOTE_EXPRESSION = 4,
  CLAP_EVENT_PARAM_VALUE = 5,
  CLAP_EVENT_PARAM_MOD = 6,
  CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
  CLAP_EVENT_PARAM_GESTURE_END = 8,
  CLAP_EVENT_TRANSPORT = 9,
  CLAP_EVENT_MIDI = 10,
  CLAP_EVENT_MIDI_SYSEX = 11,
  CLAP_EVENT_MIDI2 = 12,
};

// Note on, off, choke and end. -1 in note_id, port_index, channel or key is a wildcard
// (never in a note on).
typedef struct clap_event_note {
  clap_event_header_t header;
  int32_t note_id;  // host-given voice id or -1
  int16_t port_index;
  int16_t channel;  // 0..15
  int16_t key;      // 0..127
  double velocity;  // 0..1
} clap_event_note_t;

typedef struct clap_event_param_value {
  clap_event_header_t header;
  clap_id param_id;
  void* cookie;  // the cookie of the parameter info, or null
  // Per-note targeting; -1 everywhere for a global change.
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double value;  // in the parameter's own range
} clap_event_param_value_t;

typedef struct clap_event_param_mod {
  clap_event_header_t header;
  clap_id param_id;
  void* cookie;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double amount;  // added to the parameter's value
} clap_event_param_mod_t;

typedef struct clap_event_param_gesture {
  clap_event_header_t header;
  clap_id param_id;
} clap_event_param_gesture_t;

enum clap_transport_flags {
  CLAP_TRANSPORT_HAS_TEMPO = 1 << 0,
  CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1 << 1,
  CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1 << 2,
  CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1 << 3,
  CLAP_TRANSPORT_IS_PLAYING = 1 << 4,
  CLAP_TRANSPORT_IS_RECORDING = 1 << 5,
  CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1 << 6,
  CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1 << 7,
};

typedef struct clap_event_transport {
  clap_event_header_t header;
  uint32_t flags;  // clap_transport_flags
  clap_beattime song_pos_beats;
  clap_sectime song_pos_seconds;
  double tempo;      // beats per minute
  double tempo_inc;  // tempo change per sample until the next transport event
  clap_beattime loop_start_beats;
  clap_beattime loop_end_beats;
  clap_sectime loop_start_seconds;
  clap_sectime loop_end_seconds;
  clap_beattime bar_start;
  int32_t bar_number;  // the bar at song position 0 is bar 0
  uint16_t tsig_num;
  uint16_t tsig_denom;
} clap_event_transport_t;

typedef struct clap_event_midi {
  clap_event_header_t header;
  uint16_t port_index;
  uint8_t data[3];
} clap_event_midi_t;

// Events the host hands in, sorted by time.
typedef struct clap_input_events {
  void* ctx;  // reserved for the host
  uint32_t (*size)(const struct clap_input_events* list);
  // The event at index; valid until the call returns.
  const clap_event_header_t* (*get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

// Events the plug-in hands out, in time order; the host copies each one.
typedef struct clap_output_events {
  void* ctx;  // reserved for the host
  // False when the event could not be queued.
  bool (*try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

#ifdef __cplusplus
}
#endif

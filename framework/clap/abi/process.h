// CLAP binary interface, our own declarations: audio buffers and the process call's
// argument. [audio thread]; everything is valid for one process call only.
#pragma once

#include "framework/clap/abi/events.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_audio_buffer {
  // One of data32 / data64 is set; channel pointers are owned by the host.
  float** data32;
  double** data64;
  uint32_t channel_count;
  uint32_t latency;        // latency from or to the audio interface
  uint64_t constant_mask;  // bit c: channel c holds one value for the whole block
} clap_audio_buffer_t;

typedef struct clap_process {
  int64_t steady_time;    // sample clock, -1 when unknown
  uint32_t frames_count;  // samples in every buffer
  // Transport at the first sample, or null when free running.
  const clap_event_transport_t* transport;
  // Ports in the order of the audio-ports extension. Inputs and outputs may share memory.
  const clap_audio_buffer_t* audio_inputs;
  clap_audio_buffer_t* audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;
  const clap_input_events_t* in_events;
  const clap_output_events_t* out_events;
} clap_process_t;

enum {
  CLAP_PROCESS_ERROR = 0,                  // failed; the output is invalid
  CLAP_PROCESS_CONTINUE = 1,               // keep calling
  CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,  // the host may stop when the output is quiet
  CLAP_PROCESS_TAIL = 3,                   // as the tail extension says
  CLAP_PROCESS_SLEEP = 4,                  // stop until the next event or non-quiet input
};
typedef int32_t clap_process_status;

#ifdef __cplusplus
}
#endif

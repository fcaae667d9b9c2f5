// Our declarations of the VST3 binary interface, part 4: audio processing (bus
// arrangements, process setup and data, transport context, parameter queues, note events).
// Layouts and vtable order follow the published ABI exactly. [any thread] Declarations only.
#pragma once

#include <cstddef>

#include "framework/vst3/abi/base.h"

namespace brimholt::vst3::abi {

using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using TSamples = int64;
using TQuarterNotes = double;
using Sample32 = float;
using Sample64 = double;
using SpeakerArrangement = uint64;

namespace speaker {
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kL = 1 << 0;
inline constexpr SpeakerArrangement kR = 1 << 1;
inline constexpr SpeakerArrangement kM = 1 << 19;
inline constexpr SpeakerArrangement kMono = kM;
inline constexpr SpeakerArrangement kStereo = kL | kR;
}  // namespace speaker

enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };

inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

struct ProcessSetup {
  int32 process_mode;
  int32 symbolic_sample_size;
  int32 max_samples_per_block;
  SampleRate sample_rate;
};

struct AudioBusBuffers {
  int32 num_channels;
  uint64 silence_flags;
  union {
    Sample32** channel_buffers32;
    Sample64** channel_buffers64;
  };
};

struct Chord {
  uint8 key_note;
  uint8 root_note;
  int16 chord_mask;
};

struct FrameRate {
  uint32 frames_per_second;
  uint32 flags;
};

struct ProcessContext {
  enum StatesAndFlags : uint32 {
    kPlaying = 1 << 1,
    kCycleActive = 1 << 2,
    kRecording = 1 << 3,
    kSystemTimeValid = 1 << 8,
    kProjectTimeMusicValid = 1 << 9,
    kTempoValid = 1 << 10,
    kBarPositionValid = 1 << 11,
    kCycleValid = 1 << 12,
    kTimeSigValid = 1 << 13,
    kSmpteValid = 1 << 14,
    kClockValid = 1 << 15,
    kContTimeValid = 1 << 17,
    kChordValid = 1 << 18,
  };
  uint32 state;
  double sample_rate;
  TSamples project_time_samples;  // always valid
  int64 system_time;
  TSamples continous_time_samples;
  TQuarterNotes project_time_music;
  TQuarterNotes bar_position_music;
  TQuarterNotes cycle_start_music;
  TQuarterNotes cycle_end_music;
  double tempo;
  int32 time_sig_numerator;
  int32 time_sig_denominator;
  Chord chord;
  int32 smpte_offset_subframes;
  FrameRate frame_rate;
  int32 samples_to_next_clock;
};

class IParamValueQueue : public FUnknown {
 public:
  virtual ParamID BRIMHOLT_VST3_API getParameterId() = 0;
  virtual int32 BRIMHOLT_VST3_API getPointCount() = 0;
  virtual tresult BRIMHOLT_VST3_API getPoint(int32 index, int32& sample_offset, ParamValue& value) = 0;
  virtual tresult BRIMHOLT_VST3_API addPoint(int32 sample_offset, ParamValue value, int32& index) = 0;
  static constexpr Uid iid = make_iid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

 protected:
  ~IParamValueQueue() = default;
};

class IParameterChanges : public FUnknown {
 public:
  virtual int32 BRIMHOLT_VST3_API getParameterCount() = 0;
  virtual IParamValueQueue* BRIMHOLT_VST3_API getParameterData(int32 index) = 0;
  virtual IParamValueQueue* BRIMHOLT_VST3_API addParameterData(const ParamID& id, int32& index) = 0;
  static constexpr Uid iid = make_iid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

 protected:
  ~IParameterChanges() = default;
};

struct NoteOnEvent {
  int16 channel;
  int16 pitch;  // 0-127
  float tuning;
  float velocity;  // 0-1
  int32 length;
  int32 note_id;  // -1 when the host gives none
};

struct NoteOffEvent {
  int16 channel;
  int16 pitch;
  float velocity;
  int32 note_id;
  float tuning;
};

struct DataEvent {
  uint32 size;
  uint32 type;
  const uint8* bytes;
};

struct PolyPressureEvent {
  int16 channel;
  int16 pitch;
  float pressure;
  int32 note_id;
};

struct NoteExpressionValueEvent {
  uint32 type_id;
  int32 note_id;
  double value;
};

struct NoteExpressionTextEvent {
  uint32 type_id;
  int32 note_id;
  uint32 text_len;
  const TChar* text;
};

struct ChordEvent {
  int16 root;
  int16 bass_note;
  int16 mask;
  uint16 text_len;
  const TChar* text;
};

struct ScaleEvent {
  int16 root;
  int16 mask;
  uint16 text_len;
  const TChar* text;
};

struct LegacyMidiCcOutEvent {
  uint8 control_number;
  int8 channel;
  int8 value;
  int8 value2;
};

struct Event {
  enum EventFlags : uint16 { kIsLive = 1 << 0, kUserReserved1 = 1 << 14, kUserReserved2 = 1 << 15 };
  enum EventTypes : uint16 {
    kNoteOnEvent = 0,
    kNoteOffEvent = 1,
    kDataEvent = 2,
    kPolyPressureEvent = 3,
    kNoteExpressionValueEvent = 4,
    kNoteExpressionTextEvent = 5,
    kChordEvent = 6,
    kScaleEvent = 7,
    kLegacyMidiCcOutEvent = 65535,
  };
  int32 bus_index;
  int32 sample_offset;
  TQuarterNotes ppq_position;
  uint16 flags;
  uint16 type;
  union {
    NoteOnEvent note_on;
    NoteOffEvent note_off;
    DataEvent data;
    PolyPressureEvent poly_pressure;
    NoteExpressionValueEvent note_expression_value;
    NoteExpressionTextEvent note_expression_text;
    ChordEvent chord;
    ScaleEvent scale;
    LegacyMidiCcOutEvent midi_cc_out;
  };
};

class IEventList : public FUnknown {
 public:
  virtual int32 BRIMHOLT_VST3_API getEventCount() = 0;
  virtual tresult BRIMHOLT_VST3_API getEvent(int32 index, Event& e) = 0;
  virtual tresult BRIMHOLT_VST3_API addEvent(Event& e) = 0;
  static constexpr Uid iid = make_iid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);

 protected:
  ~IEventList() = default;
};

struct ProcessData {
  int32 process_mode;
  int32 symbolic_sample_size;
  int32 num_samples;
  int32 num_inputs;
  int32 num_outputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* input_parameter_changes;
  IParameterChanges* output_parameter_changes;
  IEventList* input_events;
  IEventList* output_events;
  ProcessContext* process_context;
};

static_assert(sizeof(ProcessSetup) == 24);
static_assert(sizeof(AudioBusBuffers) == 24);
static_assert(sizeof(ProcessContext) == 112);
static_assert(sizeof(Event) == 48);
static_assert(sizeof(ProcessData) == 80);
static_assert(offsetof(ProcessSetup, sample_rate) == 16);
static_assert(offsetof(AudioBusBuffers, channel_buffers32) == 16);
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, samples_to_next_clock) == 104);
static_assert(offsetof(Event, type) == 18);
static_assert(offsetof(Event, note_on) == 24);
static_assert(offsetof(NoteOnEvent, note_id) == 16);
static_assert(offsetof(NoteOffEvent, note_id) == 8);
static_assert(offsetof(ProcessData, process_context) == 72);

class IAudioProcessor : public FUnknown {
 public:
  virtual tresult BRIMHOLT_VST3_API setBusArrangements(SpeakerArrangement* inputs, int32 num_ins,
                                                       SpeakerArrangement* outputs, int32 num_outs) = 0;
  virtual tresult BRIMHOLT_VST3_API getBusArrangement(int32 dir, int32 index, SpeakerArrangement& arr) = 0;
  virtual tresult BRIMHOLT_VST3_API canProcessSampleSize(int32 symbolic_sample_size) = 0;
  virtual uint32 BRIMHOLT_VST3_API getLatencySamples() = 0;
  virtual tresult BRIMHOLT_VST3_API setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult BRIMHOLT_VST3_API setProcessing(TBool state) = 0;
  virtual tresult BRIMHOLT_VST3_API process(ProcessData& data) = 0;
  virtual uint32 BRIMHOLT_VST3_API getTailSamples() = 0;
  static constexpr Uid iid = make_iid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

 protected:
  ~IAudioProcessor() = default;
};

class IProcessContextRequirements : public FUnknown {
 public:
  enum Flags : uint32 {
    kNeedSystemTime = 1 << 0,
    kNeedContinousTime = 1 << 1,
    kNeedProjectTimeMusic = 1 << 2,
    kNeedBarPositionMusic = 1 << 3,
    kNeedCycleMusic = 1 << 4,
    kNeedSamplesToNextClock = 1 << 5,
    kNeedTempo = 1 << 6,
    kNeedTimeSignature = 1 << 7,
    kNeedChord = 1 << 8,
    kNeedFrameRate = 1 << 9,
    kNeedTransportState = 1 << 10,
  };
  virtual uint32 BRIMHOLT_VST3_API getProcessContextRequirements() = 0;
  static constexpr Uid iid = make_iid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

 protected:
  ~IProcessContextRequirements() = default;
};

}  // namespace brimholt::vst3::abi

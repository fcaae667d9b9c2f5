// One plug-in instance of a .clap under torture: created on its own test host, with its
// buffers sized at activation, fed from a SignalProgram at its running frame position, and
// processed through raw CLAP calls so a check controls everything a host may vary (channel
// counts per call, in-place buffers, constant masks, events, transport) and no host code
// allocates while the plug-in runs. [test thread]: the thread that makes the Driver is its
// main thread; process and audio-thread flush may run on another thread, one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/clap/tests/clap_test_host.h"
#include "framework/testing/torture/signal_program.h"
#include "framework/testing/torture/streamed_instance.h"

namespace brimholt::testing::torture {

using clap::testing::InputEvents;
using clap::testing::PluginModule;
using clap::testing::TestHost;
using clap::testing::TestPlugin;

// Channels handed to one process call; -1 means as many as the port declares.
struct BufferShape {
  int main_in = -1;
  int main_out = -1;
  int aux = -1;  // every aux port
  bool in_place = false;
  // Mark silent input channels constant (bit set in constant_mask).
  bool mark_constant_inputs = false;
};

struct BlockResult {
  clap_process_status status = CLAP_PROCESS_ERROR;
  std::uint64_t start = 0;  // the block's first frame in the driver's timeline
  std::uint32_t frames = 0;
};

class Driver : public StreamedInstance {
 public:
  // Creates and initializes the plug-in, then loads start_state (JSON) when given. With
  // editor_host, the host also offers the gui, timer and descriptor extensions editors need
  // (host().editor_loop() holds what the editor registered; host().pump() runs them).
  // Check error() before use.
  Driver(const PluginModule& module, const std::optional<std::string>& start_state, bool editor_host = false);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Empty when the instance is ready.
  const std::string& error() const { return error_; }
  TestPlugin& plugin() { return *plugin_; }
  TestHost& host() { return host_; }

  // ---- lifecycle [main thread]
  // activate + start_processing; buffers sized for max_frames.
  bool activate(double sample_rate, std::uint32_t max_frames);
  void deactivate();
  void reset();  // on the audio thread's behalf

  // ---- processing (input from the program at position(), see StreamedInstance)
  // One process call of `frames` (<= max_frames) from the program at position().
  BlockResult process(std::uint32_t frames, const InputEvents* events = nullptr,
                      const clap_event_transport_t* transport = nullptr, const BufferShape& shape = {});
  // params.flush from the audio thread (while active) or the main thread.
  void flush(const InputEvents& events);

  // The main output of the last block: channels handed to the plug-in and their samples.
  std::uint32_t output_channels() const { return out_channels_; }
  const float* output(std::uint32_t channel) const { return out_ptrs_[0][channel]; }
  const float* const* outputs() const { return out_ptrs_[0].data(); }
  std::uint64_t output_constant_mask() const { return out_constant_mask_; }

  // ---- ports, as the plug-in declares them
  const std::vector<clap_audio_port_info_t>& input_ports() const { return in_infos_; }
  const std::vector<clap_audio_port_info_t>& output_ports() const { return out_infos_; }
  bool has_main_input() const;
  std::size_t aux_port_count() const { return in_infos_.size() - (has_main_input() ? 1 : 0); }

  std::uint32_t latency() const;
  std::uint32_t tail() const;

 private:
  void size_buffers(std::uint32_t frames);

  TestHost host_;
  std::unique_ptr<TestPlugin> plugin_;
  std::string error_;
  std::vector<clap_audio_port_info_t> in_infos_, out_infos_;
  std::int64_t steady_time_ = 0;

  // [port][channel][frame]
  std::vector<std::vector<std::vector<float>>> in_, out_;
  std::vector<std::vector<float*>> in_ptrs_, out_ptrs_;
  std::vector<clap_audio_buffer_t> in_bufs_, out_bufs_;
  std::uint32_t out_channels_ = 0;
  std::uint64_t out_constant_mask_ = 0;
  clap_output_events_t out_events_{};
  InputEvents no_events_;
};

// ---- checks on output

// The first sample that is non-finite or subnormal, described ("channel 1 frame 17 of a
// 64-frame block: nan"), or nothing.
std::optional<std::string> invalid_sample(const float* const* channels, std::uint32_t count, std::uint32_t frames);
// The same for the last block's main output.
std::optional<std::string> invalid_output(const Driver& driver);
// Largest magnitude of the samples, and of the last block's main output.
float peak(const float* const* channels, std::uint32_t count, std::uint32_t frames);
float output_peak(const Driver& driver);
// Where two recordings first differ ("channel 0 frame 1234: 0.25 vs 0.2500001"), or
// nothing when they are bit for bit the same (by value with by_value: -0 equals +0).
std::optional<std::string> first_difference(const std::vector<std::vector<float>>& a,
                                            const std::vector<std::vector<float>>& b, std::uint64_t frame_offset = 0,
                                            bool by_value = false);

// The same for the frames from `from` on (frame numbers in the message count from 0).
std::optional<std::string> first_difference_after(const std::vector<std::vector<float>>& a,
                                                  const std::vector<std::vector<float>>& b, std::uint64_t from,
                                                  bool by_value);
// Energy of (got - want) over the last `frames` frames relative to the energy of want (0 for
// equal recordings; 1e-2 is -20 dB).
double residual_ratio(const std::vector<std::vector<float>>& got, const std::vector<std::vector<float>>& want,
                      std::uint64_t frames);

std::string status_name(clap_process_status s);

}  // namespace brimholt::testing::torture

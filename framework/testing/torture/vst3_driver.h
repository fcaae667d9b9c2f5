// One plug-in instance of a .vst3 bundle under torture, the VST3 counterpart of Driver:
// created through the bundle's factory on the VST3 test host, buffers sized at activation,
// input from a SignalProgram at its running position, and raw IAudioProcessor::process
// calls so a check controls what the plug-in gets and no host code allocates while it runs.
// [test thread]: the thread that makes it is its main thread; process may run on another
// thread, one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "framework/testing/torture/signal_program.h"
#include "framework/testing/torture/streamed_instance.h"
#include "framework/vst3/tests/test_host.h"

namespace brimholt::testing::torture {

namespace vst3_host = brimholt::vst3::test_host;
namespace vst3_abi = brimholt::vst3::abi;

class Vst3Driver : public StreamedInstance {
 public:
  // Creates the instance, then loads start_state (a component state chunk) when given.
  Vst3Driver(const vst3_host::Module& module, const std::optional<std::string>& start_state);
  ~Vst3Driver();
  Vst3Driver(const Vst3Driver&) = delete;
  Vst3Driver& operator=(const Vst3Driver&) = delete;

  const std::string& error() const { return error_; }
  vst3_host::Instance& instance() { return *instance_; }
  const std::vector<vst3_host::ParamInfo>& params() const { return params_; }
  bool takes_notes() const { return notes_; }

  // ---- lifecycle [main thread]: setupProcessing, setActive and setProcessing
  bool activate(double sample_rate, std::uint32_t max_frames);
  void deactivate();

  // ---- state
  std::string save() const { return instance_->get_state(); }
  bool load(std::string_view chunk) const { return instance_->set_state(chunk) == vst3_abi::kResultOk; }

  // ---- processing (input from the program at position(), see StreamedInstance)

  vst3_abi::tresult process(std::uint32_t frames, vst3_abi::IParameterChanges* changes = nullptr,
                            vst3_abi::IEventList* events = nullptr, vst3_abi::ProcessContext* context = nullptr);

  std::uint32_t output_channels() const {
    return out_ptrs_.empty() ? 0u : static_cast<std::uint32_t>(out_ptrs_[0].size());
  }
  const float* const* outputs() const { return out_ptrs_[0].data(); }

 private:
  std::unique_ptr<vst3_host::Instance> instance_;
  std::string error_;
  std::vector<vst3_host::ParamInfo> params_;
  bool notes_ = false;

  std::vector<std::vector<std::vector<float>>> in_, out_;  // [bus][channel][frame]
  std::vector<std::vector<float*>> in_ptrs_, out_ptrs_;
  std::vector<vst3_abi::AudioBusBuffers> in_bufs_, out_bufs_;
};

// ---- a random VST3 stream: block sizes from 0 to the maximum, parameter points at random
// offsets, notes, and a random process context (or none), checking every block.
struct Vst3StreamOptions {
  std::vector<double> rates{48000.0};
  std::vector<std::uint32_t> max_frames{512};
  int blocks = 100;
  double reactivate_chance = 0.0;  // setActive(false), then a new rate and maximum
  bool check_output = true;
  std::function<void()> after_block;  // called after every block that passed its checks
};

bool run_vst3_stream(Vst3Driver& driver, std::mt19937& rng, const Vst3StreamOptions& options, std::string_view what);

}  // namespace brimholt::testing::torture

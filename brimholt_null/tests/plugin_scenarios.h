// One table of plug-in scenarios that every host test of the null utility runs: the offline
// host (the instance code every wrapper drives), the built .clap in the CLAP test host and
// the built VST3 bundle in the VST3 test host. A scenario restores a state before
// activation, feeds a main signal and a reference of a chosen shape (none, one channel,
// two channels) with parameter automation, and checks what comes out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace brimholt::null::scenarios {

using Channels = std::vector<std::vector<float>>;  // [channel][frame]

// A parameter change at an absolute sample of the render, as a plain value.
struct Change {
  std::uint64_t sample = 0;
  std::string id;
  float plain = 0.0f;
};

// One block's parameter changes, offsets relative to the block.
struct BlockChange {
  std::uint32_t offset = 0;
  std::string id;
  float plain = 0.0f;
};

// What a host test implements: one plug-in instance, fresh for every scenario.
class Driver {
 public:
  virtual ~Driver() = default;
  // The host's state restore with our JSON chunk, before activation.
  virtual bool load_state(const std::string& json) = 0;
  virtual bool activate(double sample_rate, std::uint32_t max_block) = 0;
  // One block: `main` in, the main output returned (as many channels as `main`); `aux`
  // absent means the host passes no auxiliary buffer.
  virtual Channels process(const Channels& main, const std::optional<Channels>& aux, std::uint32_t frames,
                           const std::vector<BlockChange>& changes) = 0;
  virtual std::uint32_t latency() = 0;
};

enum class Aux { None, Mono, Stereo };

struct Input {
  Channels main;
  std::optional<Channels> aux;
};

struct Scenario {
  std::string name;
  std::string state;  // plug-in state JSON restored before activation
  double rate = 48000.0;
  std::vector<std::uint32_t> block_sizes{512};  // every one renders the same output
  std::function<Input()> input;
  std::vector<Change> automation;
  // Checks the output of the first block size against the input.
  std::function<::testing::AssertionResult(const Input&, const Channels&)> check;
};

inline std::ostream& operator<<(std::ostream& os, const Scenario& s) { return os << s.name; }

const std::vector<Scenario>& plugin_scenarios();

// Renders the scenario's input in blocks of block_size through a driver that has been
// activated, slicing the automation into the blocks.
Channels render(Driver& driver, const Input& input, std::uint32_t block_size, const std::vector<Change>& automation);

// Loads the state, activates, renders at every block size, checks the first render and
// compares the others with it bit for bit; the reported latency must be 0.
::testing::AssertionResult run_scenario(const Scenario& scenario, const std::function<std::unique_ptr<Driver>()>& make);

}  // namespace brimholt::null::scenarios

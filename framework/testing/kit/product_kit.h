// The product test kit: one driver interface over the three ways a product runs (the
// offline host in this process, the built .clap and the built .vst3 bundle, each through
// its test host), so a product writes its format scenarios once, as a table, and every row
// runs through all three. The kit's own rows cover what every product must do (transparent
// when neutral, bypass crossfade, an impossible rate refused, a mono buffer left alone,
// latency reported); a product adds rows of its own for what only it does (aux input,
// notes, transport, parameter changes, reading outputs). [test thread]
//
//   const kit::Scenario kScenarios[] = {
//       kit::transparent_when_neutral(),
//       kit::latency_reported(64, {{"lookahead", 1}}),
//       {"SidechainDucks", [](kit::Driver& d) { ... }},
//   };
//   BRIMHOLT_PRODUCT_SCENARIOS(MyFormats, kScenarios);
//
// brimholt_add_product_tests() builds the test program with the product library, the
// kit, and the paths of the product's built plug-ins.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugin/note_event.h"
#include "framework/plugin/plugin.h"
#include "framework/plugin/transport.h"
#include "framework/testing/offline_host.h"

namespace brimholt::clap::testing {
class TestPlugin;
}
namespace brimholt::vst3::test_host {
class Instance;
}

namespace brimholt::testing::kit {

enum class Format : std::uint8_t { Offline, Clap, Vst3 };
const char* format_name(Format format);  // "offline", "clap", "vst3"

// A parameter at a plain value (what the product's rows and editor show).
struct Setting {
  std::string id;
  double plain = 0.0;
};
using Settings = std::vector<Setting>;

// A parameter change at a frame of a block.
struct ParamEvent {
  std::uint32_t frame = 0;
  std::string id;
  double plain = 0.0;
};

// One block as a scenario hands it to a driver.
struct Block {
  Block() = default;
  explicit Block(Channels input) : main(std::move(input)) {}

  // The main input, as many channels as the host hands over (silence for a product without
  // one, sized as its output); process() replaces it with the main output.
  Channels main;
  std::vector<Channels> aux;             // aux inputs, in the product's order
  std::vector<ParamEvent> params;        // in frame order
  std::vector<plugin::NoteEvent> notes;  // in timing order, timings in the block
  std::optional<plugin::Transport> transport;
  bool in_place = false;  // the output in the input's memory (the offline host always is)

  std::uint32_t frames() const { return main.empty() ? 0u : static_cast<std::uint32_t>(main.front().size()); }
};

// What a host reads of the product before creating it, in the format's own form.
struct Identity {
  std::string name;
  std::string vendor;
  std::string version;
  std::string id;          // offline and CLAP: the CLAP id; VST3: the class id's 16 bytes as the factory lists them
  std::string categories;  // CLAP features joined with '|'; VST3 subcategories
  std::size_t params = 0;  // parameters the host sees
};

// One product instance as a host runs it, in one of the formats.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual Format format() const = 0;
  virtual Identity identity() = 0;

  // Prepares the product for this rate and largest block, as hosts do on activation
  // (deactivating first when active); false when the product refuses.
  virtual bool activate(double sample_rate, std::uint32_t max_block) = 0;
  virtual void deactivate() = 0;
  virtual void reset() = 0;
  // One block; false when the plug-in reports an error.
  virtual bool process(Block& block) = 0;
  virtual std::uint32_t latency() = 0;

  // Values a host sets between blocks: they take effect from the next block's first frame
  // (before activation: from the start).
  virtual void set(const Settings& settings) = 0;
  // The plain value the product reports now, or nothing for an unknown id.
  virtual std::optional<double> value(std::string_view id) = 0;

  // State as the host stores it.
  virtual std::string save_state() = 0;
  virtual bool load_state(std::string_view state) = 0;

  // The host object underneath, for a row that checks what only one format has: the
  // offline host (the product runs in this process and its objects can be read), the CLAP
  // test host's plug-in, the VST3 test host's instance. Null in the other formats.
  virtual OfflineHost* offline() { return nullptr; }
  virtual clap::testing::TestPlugin* clap_plugin() { return nullptr; }
  virtual vst3::test_host::Instance* vst3_instance() { return nullptr; }

  // Renders a whole input in blocks of block_size (the last may be shorter), with nothing
  // else in the blocks. Empty when a block failed.
  std::optional<Channels> render(const Channels& input, std::uint32_t block_size);
};

// Where the built plug-ins of the product under test are ("" for a format the build lacks).
struct Built {
  std::string clap;
  std::string vst3;
};

// The formats this build can run the product in.
std::vector<Format> formats(const Built& built);
// A new instance of the product (its linked description for the offline host) in a format;
// null with the reason in *error when it cannot be made.
std::unique_ptr<Driver> make_driver(Format format, const plugin::PluginDescription& description, const Built& built,
                                    std::string* error);

// ---- scenarios

struct Scenario {
  std::string name;                  // a test name: letters, digits and '_'
  std::function<void(Driver&)> run;  // asserts with GoogleTest
  std::vector<Format> only = {};     // the formats it runs in; empty: every one
};

// ---- the kit's rows

// Bit for bit the input at 44.1 and 48 kHz, in blocks, in place, and zero-length blocks
// taken; `neutral`: what makes the product neutral (none: its defaults).
Scenario transparent_when_neutral(Settings neutral = {});

// With the `engaged` settings the output differs from the input; bypassed at frame 0 of a
// block (at 48 kHz), the output still differs for the first `fading` frames and is the
// input from `dry_from` on.
Scenario bypass_crossfade(Settings engaged, std::uint32_t fading, std::uint32_t dry_from,
                          std::string bypass_id = "bypass");

// Activation at a rate the product cannot run at fails, and one at 48 kHz afterwards works
// (with `transparent`, its output is the input).
Scenario impossible_rate_refused(double refused = 3'000'000.0, bool transparent = true);

// A one-channel buffer of a stereo product leaves as it came in (non-finite and subnormal
// samples as 0), in place; `settings` would change a stereo signal.
Scenario mono_buffer_untouched(Settings settings = {});

// The latency the host reads after activation at 48 kHz and after a block.
Scenario latency_reported(std::uint32_t samples, Settings settings = {});

// What a product tells every host about itself: the identity a fresh instance declares and
// the plain values of some of its parameters. A `tolerance` of 0 asks for the exact value.
struct ExpectedValue {
  std::string id = {};
  double plain = 0.0;
  double tolerance = 0.0;
};
struct ExpectedIdentity {
  std::string name = {};
  std::size_t params = 0;
  std::string clap_id = {};
  std::string clap_features = {};  // joined with '|'
  std::string vst3_id = {};        // the class id's 16 bytes as the VST3 factory lists them
  std::string vst3_subcategories = {};
  std::vector<ExpectedValue> values = {};
  std::string vendor = "Brimholt";
  std::string version = "0.6.1";
};
// "DeclaresItsIdentity", in every format.
Scenario identity_declared(ExpectedIdentity expected);

// The stereo ports a product declares: the main input and output, an optional aux input and
// note inputs. The names are read through CLAP; an empty name is not checked.
struct ExpectedPorts {
  std::string main_name = {};
  std::uint32_t aux_channels = 0;  // 0: no aux input
  std::string aux_name = {};
  std::uint32_t note_inputs = 0;
  std::string output_name = {};
};
// "ClapPorts" (CLAP only) and "Vst3Buses" (VST3 only).
Scenario clap_ports_declared(ExpectedPorts expected);
Scenario vst3_buses_declared(ExpectedPorts expected);

// ---- running a table

struct ScenarioRun {
  Scenario scenario;
  Format format;
};
// Every row in every format it runs in that the build has.
std::vector<ScenarioRun> runs(std::span<const Scenario> table, const Built& built);
std::string run_name(const ::testing::TestParamInfo<ScenarioRun>& info);
void PrintTo(const ScenarioRun& run, std::ostream* os);

class ScenarioTest : public ::testing::TestWithParam<ScenarioRun> {
 protected:
  void run_scenario(const Built& built);
};

// The built plug-ins of the test program (brimholt_add_product_tests defines the paths).
inline Built built_plugins() {
  Built b;
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
  b.clap = BRIMHOLT_CLAP_PLUGIN_PATH;
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
  b.vst3 = BRIMHOLT_VST3_BUNDLE_PATH;
#endif
  return b;
}

// ---- signal checks

// Bitwise equality.
bool same_bits(const Channels& a, const Channels& b);
// Where two signals first differ ("channel 1 frame 17: 0.25 vs 0.5"), or nothing.
std::optional<std::string> first_difference(const Channels& a, const Channels& b);

}  // namespace brimholt::testing::kit

// Registers every row of `table` in every format as tests named
// Formats/<Suite>.Runs/<row>_<format>.
#define BRIMHOLT_PRODUCT_SCENARIOS(Suite, table)                                                             \
  class Suite : public ::brimholt::testing::kit::ScenarioTest {};                                            \
  TEST_P(Suite, Runs) { run_scenario(::brimholt::testing::kit::built_plugins()); }                           \
  INSTANTIATE_TEST_SUITE_P(                                                                                  \
      Formats, Suite,                                                                                        \
      ::testing::ValuesIn(::brimholt::testing::kit::runs(table, ::brimholt::testing::kit::built_plugins())), \
      ::brimholt::testing::kit::run_name)

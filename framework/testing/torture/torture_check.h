// The torture suite: checks that every product's .clap goes through, each named after the
// plug-in validator check it mirrors (or after what it guards, for ours), and what a check
// is given to run. Checks report through GoogleTest assertions, so a program can run them as
// tests (torture_main.cpp) or run one and inspect its failures (the broken-fixture tests).
// [test thread]
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugin/plugin.h"
#include "framework/testing/torture/clap_driver.h"

namespace brimholt::testing::torture {

class Vst3Driver;

// The parameter state every instance of a check starts from.
struct StartState {
  std::string name;                 // "default" or "heavy"
  std::optional<std::string> json;  // a plug-in state to load first; none for the defaults
};

class Context {
 public:
  // linked: the product's own description when the program is linked with the product
  // library (checks that drive the product directly need it), else null.
  Context(std::string plugin_path, const plugin::PluginDescription* linked, StartState state, std::uint32_t seed);

  const std::string& plugin_path() const { return plugin_path_; }
  const plugin::PluginDescription* linked() const { return linked_; }
  const StartState& state() const { return state_; }
  // This check's seed: every random choice it makes follows from it.
  std::uint32_t seed() const { return seed_; }
  // A seed for one part of the check, the same on every run.
  std::uint32_t seed(std::string_view part) const;

  // The module (opened once per program and path); fails the test and returns null when
  // it cannot be opened.
  const PluginModule* module();
  // A new instance with the start state loaded (on a host that serves editors too, with
  // editor_host); fails the test and returns null on error.
  std::unique_ptr<Driver> driver(bool editor_host = false);

  // The product's .vst3 bundle, for the checks of the VST3 pass ("" when the build has no
  // VST3 test host).
  void set_vst3_path(std::string path) { vst3_path_ = std::move(path); }
  const std::string& vst3_path() const { return vst3_path_; }
  // A new instance of the bundle with the start state (as a component state chunk of the
  // same JSON) loaded; fails the test and returns null on error. Only in builds with the
  // VST3 test host.
  std::unique_ptr<Vst3Driver> vst3_driver();

  // Whether the linked product makes an editor (false when no product is linked): then its
  // plug-ins must offer one to hosts.
  bool has_editor() const;

  // What the first instance declared (cached).
  const std::vector<clap_param_info_t>& params();
  bool takes_notes();

 private:
  void describe();

  std::string plugin_path_;
  std::string vst3_path_;
  const plugin::PluginDescription* linked_;
  StartState state_;
  std::uint32_t seed_;
  bool described_ = false;
  std::vector<clap_param_info_t> params_;
  bool notes_ = false;
};

struct Check {
  const char* id;      // the test name: the validator's check name with '_' for '-'
  const char* covers;  // what it mirrors, in the validator's words or ours
  bool per_state;      // runs once from the default state and once from the heavy one
  bool threads;        // exercises threads (also run under ThreadSanitizer)
  void (*run)(Context&);
  bool vst3 = false;     // a check of the VST3 pass (through the .vst3 bundle)
  bool display = false;  // needs an X display (runs in the program the build wraps in Xvfb)
};

// Every check, in report order.
const std::vector<Check>& all_checks();
const Check* find_check(std::string_view id);

// The base seed: BRIMHOLT_TORTURE_SEED when set, else a fixed one.
std::uint32_t base_seed();
// The seed of one check in one state.
std::uint32_t check_seed(std::string_view check_id, std::string_view state);

}  // namespace brimholt::testing::torture

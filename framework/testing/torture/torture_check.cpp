/*
 * Holds the table of checks and what each needs to run: a repeatable seed and a Context that
 * reaches the plug-in. Seeds are hashed from the base seed and names, so they do not depend on
 * which checks ran before. A Context opens the plug-in file through a cache shared by the whole
 * program, builds drivers on it, and uses one short-lived driver to learn parameters and note
 * input. Failures to open or create are reported to gtest here and returned as null, so callers
 * must test the pointer.
 */
#include "framework/testing/torture/torture_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "framework/plugin/plugin.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/torture/checks.h"

namespace brimholt::testing::torture {

namespace {

// The 32-bit FNV-1a hash. Passing an earlier result as h continues that hash, which is how the
// seeds below are chained. Reading bytes as unsigned char keeps those above 127 from being
// sign-extended into the upper bits.
std::uint32_t fnv1a(std::string_view text, std::uint32_t h = 2166136261u) {
  for (const unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

}  // namespace

std::uint32_t base_seed() {
  // An empty variable counts as unset. Base 0 lets strtoul accept decimal, hexadecimal and octal,
  // so "0x10" gives 16, while text without a number gives 0.
  if (const char* env = std::getenv("BRIMHOLT_TORTURE_SEED"); env && *env) {
    return static_cast<std::uint32_t>(std::strtoul(env, nullptr, 0));
  }
  // A fixed default, so runs without the variable repeat each other.
  return 20250611u;
}

std::uint32_t check_seed(std::string_view check_id, std::string_view state) {
  // Evaluated from the inside out: base seed, fixed word, check id, state. Changing any of them
  // changes the seed, and a check run alone draws the same numbers as in a full run.
  return fnv1a(state, fnv1a(check_id, fnv1a("torture", base_seed())));
}

// linked is kept as a bare pointer and not owned, so the description must outlive the Context. It
// may be null.
Context::Context(std::string plugin_path, const plugin::PluginDescription* linked, StartState state, std::uint32_t seed)
    : plugin_path_(std::move(plugin_path)), linked_(linked), state_(std::move(state)), seed_(seed) {}

// Gives each named part of a check its own seed, so drawing more numbers in one part does not
// shift those of another.
std::uint32_t Context::seed(std::string_view part) const { return fnv1a(part, seed_); }

const PluginModule* Context::module() {
  // One module per file for the whole program: hosts load a file once.
  static std::mutex mutex;
  // Opened modules stay here until the program ends, so the returned pointer outlives the Context.
  // The lock is held while opening, which keeps two threads from opening the same file twice.
  static std::map<std::string, std::unique_ptr<PluginModule>> modules;
  std::lock_guard lock(mutex);
  auto& slot = modules[plugin_path_];
  if (!slot) {
    std::string error;
    slot = PluginModule::open(plugin_path_, &error);
    if (!slot) {
      ADD_FAILURE() << "cannot open " << plugin_path_ << ": " << error;
      // Removes the empty entry so that the next call tries again. slot refers to nothing after
      // this, hence the immediate return.
      modules.erase(plugin_path_);
      return nullptr;
    }
  }
  return slot.get();
}

// Asks a temporary product built from the linked description, without opening the plug-in file.
// With no description or no create function the answer is false.
bool Context::has_editor() const {
  if (!linked_ || !linked_->create) return false;
  const std::unique_ptr<plugin::Plugin> product = linked_->create();
  return product && product->editor(plugin::TaskExecutor::shared()) != nullptr;
}

std::unique_ptr<Driver> Context::driver(bool editor_host) {
  const PluginModule* m = module();
  // module() has already reported the failure, so no second message is added.
  if (!m) return nullptr;
  auto d = std::make_unique<Driver>(*m, state_.json, editor_host);
  if (!d->error().empty()) {
    ADD_FAILURE() << "new instance of " << plugin_path_ << " (" << state_.name << " state): " << d->error();
    return nullptr;
  }
  return d;
}

void Context::describe() {
  if (described_) return;
  // Set before the attempt, so a plug-in that cannot be created is tried and reported once here.
  // The parameter list then stays empty and notes_ keeps its initial value.
  described_ = true;
  if (auto d = driver()) {
    params_ = d->plugin().param_infos();
    notes_ = !d->plugin().note_port_infos(true).empty();
  }
}

// The reference points into this Context and must not be used after it is gone.
const std::vector<clap_param_info_t>& Context::params() {
  describe();
  return params_;
}

bool Context::takes_notes() {
  describe();
  return notes_;
}

const std::vector<Check>& all_checks() {
  // Built on the first call and not changed afterwards, so pointers from find_check stay valid
  // while the program runs. Entries are filled by position: the two flags after the function are
  // left out where neither is needed, the editor checks set the last one, and the VST3 entries set
  // the one before it.
  static const std::vector<Check> checks = {
    // Library and factory
    {"scan_time", "scan-time", false, false, check_scan_time},
    // Processing
    {"process_audio_basic", "process-audio-basic (out of place and in place)", true, false, check_process_audio_basic},
    {"process_audio_denormals", "process-audio-denormals", true, false, check_process_audio_denormals},
    {"process_sleep_constant_mask", "process-sleep-constant-mask", true, false, check_process_sleep_constant_mask},
    {"process_sleep_process_status", "process-sleep-process-status", true, false, check_process_sleep_process_status},
    {"process_varying_sample_rates", "process-varying-sample-rates", false, false, check_process_varying_sample_rates},
    {"process_varying_block_sizes", "process-varying-block-sizes, process-random-block-sizes", false, false,
     check_process_varying_block_sizes},
    {"process_reset_reactivate", "process-reset-reactivate", false, false, check_process_reset_reactivate},
    {"channel_counts", "ours: 0, 1 and 2 channel buffers, in place and not", false, false, check_channel_counts},
    {"aux_shorter_than_block", "ours: aux inputs shorter or longer than the block", true, false,
     check_aux_shorter_than_block},
    {"nonfinite_input_burst", "ours: NaN, infinity, subnormal and full-scale bursts on the input", true, false,
     check_nonfinite_input_burst},
    // Parameters
    {"param_set_events", "param-set-events (with the parameters' cookies)", false, false, check_param_set_events},
    {"param_fuzz_basic", "param-fuzz-basic", false, false, check_param_fuzz_basic},
    {"param_fuzz_bounds", "param-fuzz-bounds", false, false, check_param_fuzz_bounds},
    {"param_fuzz_sample_accurate", "param-fuzz-sample-accurate", false, false, check_param_fuzz_sample_accurate},
    {"param_fuzz_modulation", "param-fuzz-modulation", false, false, check_param_fuzz_modulation},
    // State
    {"state_restore_mid_stream", "ours: state saved mid-stream gives identical output in a fresh instance", true, false,
     check_state_restore_mid_stream},
    {"state_invalid_chunks", "state-invalid-empty, state-invalid-random: corrupt and truncated chunks", true, false,
     check_state_invalid_chunks},
    {"state_fuzz", "ours: randomly damaged chunks are refused intact or read back consistently", false, false,
     check_state_fuzz},
    // Transport
    {"transport_fuzz_sample_accurate", "transport-fuzz-sample-accurate", false, false,
     check_transport_fuzz_sample_accurate},
    // Outputs across block splits
    {"param_events_split", "ours: parameter events inside a block sound as the block cut at each event", true, false,
     check_param_events_split},
    {"block_split_invariance", "ours: blocks of 1, 7, 64, 513 and random frames sound as one whole block", true, false,
     check_block_split_invariance},
    // Real time
    {"no_alloc_in_process", "ours: no heap allocation in process after the first block", true, false,
     check_no_alloc_in_process},
    {"no_lock_in_process", "ours: no lock in process after the first block", true, false, check_no_lock_in_process},
    // Threads
    {"two_instances_threads", "ours: two instances on two threads give the output of each alone", false, true,
     check_two_instances_threads},
    {"concurrent_main_thread", "ours: state and parameter calls on the main thread while processing", false, true,
     check_concurrent_main_thread},
    // Editors
    {"editor_open_close", "ours: editor open/close cycles", false, false, check_editor_open_close, false, true},
    {"editor_two_open", "ours: two instances with open editors at once", false, false, check_editor_two_open, false,
     true},
    {"editor_resize_scale", "ours: editor resize and DPI scale change", false, false, check_editor_resize_scale, false,
     true},
#if defined(BRIMHOLT_TORTURE_VST3)
    // The VST3 pass: what the bundle's own tests do not already cover.
    {"vst3_no_alloc_in_process", "ours, through the .vst3: no heap allocation in process after the first block", true,
     false, check_vst3_no_alloc_in_process, true},
    {"vst3_no_lock_in_process", "ours, through the .vst3: no lock in process after the first block", true, false,
     check_vst3_no_lock_in_process, true},
    {"vst3_nonfinite_input_burst", "ours, through the .vst3: NaN, infinity, subnormal and full-scale bursts", true,
     false, check_vst3_nonfinite_input_burst, true},
    {"vst3_state_restore_mid_stream", "ours, through the .vst3: state saved mid-stream gives identical output", true,
     false, check_vst3_state_restore_mid_stream, true},
    {"vst3_block_split_invariance", "ours, through the .vst3: blocks of 1, 7, 64, 513 and random frames sound as one",
     true, false, check_vst3_block_split_invariance, true},
    {"vst3_two_instances_threads", "ours, through the .vst3: two instances on two threads", false, true,
     check_vst3_two_instances_threads, true},
    {"vst3_editor_open_close", "ours, through the .vst3: editor open/close cycles", false, false,
     check_vst3_editor_open_close, true, true},
    {"vst3_editor_two_open", "ours, through the .vst3: two instances with open editors at once", false, false,
     check_vst3_editor_two_open, true, true},
    {"vst3_editor_resize_scale", "ours, through the .vst3: editor resize and scale change", false, false,
     check_vst3_editor_resize_scale, true, true},
#endif
  };
  return checks;
}

// Compares whole ids, case included, and returns null for an unknown one. That includes the vst3_
// ids in a build without BRIMHOLT_TORTURE_VST3, because those entries are then not compiled in.
const Check* find_check(std::string_view id) {
  for (const Check& c : all_checks())
    if (id == c.id) return &c;
  return nullptr;
}

}  // namespace brimholt::testing::torture

// The plug-in contract every product implements, and the static description the wrappers
// publish to hosts. One product library defines one plug-in type and one description.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/plugin/audio.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/params.h"
#include "framework/plugin/process_context.h"
#include "framework/plugin/task_executor.h"

namespace brimholt::plugin {

struct ProcessStatus {
  enum class Kind : std::uint8_t {
    Normal,     // output depends on input; the host may stop calling on silence
    Tail,       // keep calling for tail_samples after the input went silent
    KeepAlive,  // always keep calling (generators, analysers)
  };
  Kind kind = Kind::Normal;
  std::uint32_t tail_samples = 0;

  static constexpr ProcessStatus normal() { return {Kind::Normal, 0}; }
  static constexpr ProcessStatus tail(std::uint32_t samples) { return {Kind::Tail, samples}; }
  static constexpr ProcessStatus keep_alive() { return {Kind::KeepAlive, 0}; }
};

class Plugin {
 public:
  virtual ~Plugin() = default;

  // [main thread] The parameter set; the same object for the plug-in's whole life.
  virtual Params& params() = 0;

  // [main thread, not processing] Prepares for a sample rate and maximum block size.
  // Allocate here, never in process. Returns false when the plug-in cannot run so.
  virtual bool initialize(const AudioLayout& layout, const BufferConfig& config, InitContext& context) = 0;

  // [audio or main thread, not processing] Clears all signal state. Never throws: hosts
  // call it from their audio thread, where an exception would end the host.
  virtual void reset() noexcept = 0;

  // [audio thread] Processes one block in place. No allocation, no locks, no logging.
  virtual ProcessStatus process(AudioBuffer& buffer, const AuxBuffers& aux, ProcessContext& context) noexcept = 0;

  // [gui thread] The editor, or nullptr for a plug-in without one.
  virtual std::unique_ptr<Editor> editor(TaskExecutor& /*executor*/) { return nullptr; }
};

struct PluginDescription {
  // "eq": the product's id, declared once by brimholt_add_product (ID, or the library name
  // without "brimholt_"), which hands it to the product library as BRIMHOLT_PRODUCT_ID. The
  // design system's registry entry and theme, the preset folder and scripts/run use it.
  std::string id;
  std::string name;  // "Brimholt EQ": plug-in name, window title, JACK client name
  // The same for every product of the suite unless a product says otherwise.
  std::string vendor = "Brimholt";
  std::string url = "https://brimholt.audio";    // vendor URL
  std::string email = "support@brimholt.audio";  // support e-mail
  std::string version = "0.6.1";                 // written into every state the product saves

  std::string clap_id;  // "audio.brimholt.eq"
  std::string clap_description;
  std::vector<std::string> clap_features;  // "audio-effect", "equalizer", ...

  std::string vst3_class_id;       // exactly 16 ASCII bytes, e.g. "BrimholtEq000000"
  std::string vst3_subcategories;  // "Fx|EQ"

  // Supported port layouts; the first is the default.
  std::vector<AudioLayout> audio_layouts;
  bool midi_input = false;  // takes note events

  std::function<std::unique_ptr<Plugin>()> create;

  bool is_instrument() const { return !audio_layouts.empty() && audio_layouts.front().main_input_channels == 0; }
};

// Defined once by each product library: the description of its plug-in.
const PluginDescription& product_description();

}  // namespace brimholt::plugin

// The command line of every standalone program: the options, their defaults and their
// checks. Parsing never exits the process; it returns what to run or what to print and the
// exit status. [main thread]
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugin/audio.h"
#include "framework/plugin/plugin.h"

namespace brimholt::standalone {

enum class BackendChoice : std::uint8_t { Auto, Jack, Wasapi, Dummy };

struct Options {
  BackendChoice backend = BackendChoice::Auto;
  std::size_t audio_layout = 0;        // index into the product's audio layouts
  std::uint32_t sample_rate = 48000;   // Hz, [22050, 192000]; the dummy back end's rate
  std::uint32_t period_size = 512;     // frames, [1, 8192]; the dummy back end's period
  double input_latency_s = 0.15;       // [0, 10]; back ends with separate input and output clocks
  double input_capacity_s = 0.4;       // (0, 20], at least input_latency_s
  std::uint32_t midi_capacity = 2048;  // note events per period, [1, 65536]
  std::optional<std::string> input_device;
  std::optional<std::string> output_device;
  std::optional<std::string> midi_input;
  std::optional<std::string> midi_output;
  bool connect_jack_inputs = false;
  bool connect_jack_midi_input = false;
  bool connect_jack_midi_output = false;
  float dpi_scale = 1.0f;          // [0.25, 8]
  double tempo_bpm = 120.0;        // [1, 999], quarter notes per minute
  std::int32_t timesig_num = 4;    // [1, 64]
  std::int32_t timesig_denom = 4;  // 1, 2, 4, 8, 16, 32 or 64

  // Long names ("sample-rate") of the options given on the command line, so back ends can
  // say which ones they do not use.
  std::set<std::string> given;
  bool was_given(std::string_view name) const { return given.count(std::string(name)) != 0; }
};

struct ParseOutcome {
  std::optional<Options> options;  // set when the program should run
  int exit_code = 0;               // when options is empty: 0 after --help, 2 for a bad command line
  std::string text;                // help (for standard output) or the error (for standard error)
};

// Parses argv (program name first) for this product.
ParseOutcome parse_options(const plugin::PluginDescription& description, int argc, const char* const* argv);

// The name --audio-layout accepts for a layout: "in2-out2", "in2-out2-aux2", "in0-out2".
std::string layout_name(const plugin::AudioLayout& layout);

const char* backend_choice_name(BackendChoice choice);

}  // namespace brimholt::standalone

#include "framework/standalone/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "framework/plugin/host_block.h"

namespace brimholt::standalone {

namespace {

constexpr int kBadCommandLine = 2;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A decimal number in [lo, hi]; NaN and infinities are refused (a plain range check would
// let NaN through).
CLI::Validator finite_range(double lo, double hi, bool lo_open = false) {
  return CLI::Validator(
      [lo, hi, lo_open](std::string& text) -> std::string {
        errno = 0;
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
          return fmt::format("'{}' is not a number", text);
        }
        if ((lo_open ? v <= lo : v < lo) || v > hi) {
          return fmt::format("{} is outside {}{}, {}]", text, lo_open ? "(" : "[", lo, hi);
        }
        return {};
      },
      fmt::format("{}{}, {}]", lo_open ? "(" : "[", lo, hi));
}

std::optional<std::size_t> find_layout(const plugin::PluginDescription& description, std::string_view text) {
  const auto& layouts = description.audio_layouts;
  if (!text.empty() && text.size() <= 4 &&
      std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    const std::size_t index = std::stoul(std::string(text));
    if (index < layouts.size()) return index;
    return std::nullopt;
  }
  const std::string wanted = lower(text);
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    if (layout_name(layouts[i]) == wanted) return i;
  }
  return std::nullopt;
}

std::string layout_choices(const plugin::PluginDescription& description) {
  std::string out;
  for (std::size_t i = 0; i < description.audio_layouts.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("{} = {}", i, layout_name(description.audio_layouts[i]));
    if (i == 0) out += " (default)";
  }
  return out;
}

std::string layout_ports(const plugin::AudioLayout& layout) {
  std::string out = fmt::format("{} {} ch, {} {} ch", layout.main_input_name, layout.main_input_channels,
                                layout.main_output_name, layout.main_output_channels);
  for (std::size_t i = 0; i < layout.aux_input_channels.size(); ++i) {
    const std::string name = i < layout.aux_input_names.size() && !layout.aux_input_names[i].empty()
                                 ? layout.aux_input_names[i]
                                 : fmt::format("Aux {}", i + 1);
    out += fmt::format(", {} {} ch", name, layout.aux_input_channels[i]);
  }
  return out;
}

std::string program_name(int argc, const char* const* argv, const plugin::PluginDescription& description) {
  if (argc < 1 || !argv[0] || !*argv[0]) return description.name;
  std::string_view path(argv[0]);
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::string layout_name(const plugin::AudioLayout& layout) {
  std::string name = fmt::format("in{}-out{}", layout.main_input_channels, layout.main_output_channels);
  for (const auto channels : layout.aux_input_channels) name += fmt::format("-aux{}", channels);
  return name;
}

const char* backend_choice_name(BackendChoice choice) {
  switch (choice) {
    case BackendChoice::Auto: return "auto";
    case BackendChoice::Jack: return "jack";
    case BackendChoice::Wasapi: return "wasapi";
    case BackendChoice::Dummy: return "dummy";
  }
  return "auto";
}

ParseOutcome parse_options(const plugin::PluginDescription& description, int argc, const char* const* argv) {
  Options o;
  const std::string program = program_name(argc, argv, description);
  CLI::App app(fmt::format("{} {}: runs the processor on its own audio back end and opens its editor window.",
                           description.name, description.version),
               program);
  app.get_formatter()->column_width(34);
  std::vector<std::string> names;
  auto named = [&names](CLI::Option* option, std::string name) {
    names.push_back(std::move(name));
    return option;
  };

  std::string backend = "auto";
  named(app.add_option("--backend", backend,
                       "Audio back end. auto tries JACK, then WASAPI, then the dummy back end; a back end chosen "
                       "here that fails to start ends the program with status 1")
            ->check(CLI::IsMember({"auto", "jack", "wasapi", "dummy"}, CLI::ignore_case))
            ->capture_default_str(),
        "backend");

  std::string layout = "0";
  named(app.add_option("--audio-layout", layout,
                       fmt::format("Port layout, by index or name: {}", layout_choices(description)))
            ->check(CLI::Validator(
                [&description](std::string& text) -> std::string {
                  if (find_layout(description, text)) return {};
                  return fmt::format("{} has no layout '{}'; choose {}", description.name, text,
                                     layout_choices(description));
                },
                "LAYOUT"))
            ->capture_default_str(),
        "audio-layout");

  named(app.add_option("--sample-rate", o.sample_rate,
                       "Sample rate in Hz of the dummy back end; JACK runs at the server's rate, WASAPI at the "
                       "output device's mix rate")
            ->check(CLI::Range(22050u, 192000u))
            ->capture_default_str(),
        "sample-rate");
  named(app.add_option("--period-size", o.period_size,
                       "Frames per period of the dummy back end, and the buffer WASAPI asks its devices for; JACK "
                       "uses the server's buffer size")
            ->check(CLI::Range(1u, plugin::kMaxBlockFrames))
            ->capture_default_str(),
        "period-size");
  named(app.add_option("--input-latency", o.input_latency_s,
                       "Seconds of input held ahead of the output where input and output devices run on "
                       "separate clocks (WASAPI); JACK and the dummy back end do not use it")
            ->check(finite_range(0.0, 10.0))
            ->capture_default_str(),
        "input-latency");
  named(app.add_option("--input-capacity", o.input_capacity_s,
                       "Seconds that input buffer holds at most (at least --input-latency)")
            ->check(finite_range(0.0, 20.0, true))
            ->capture_default_str(),
        "input-capacity");
  named(app.add_option("--midi-capacity", o.midi_capacity,
                       "Most MIDI note events taken in one period; further ones are dropped and reported")
            ->check(CLI::Range(1u, 65536u))
            ->capture_default_str(),
        "midi-capacity");

  std::string input_device, output_device, midi_input, midi_output;
  named(app.add_option("--input-device", input_device,
                       "JACK: the ports that feed the audio inputs (main, then auxiliary, in order), as a client "
                       "name such as \"system\" or a comma-separated list of ports. WASAPI: the capture device's "
                       "name (by default the system's default input). The dummy back end has no devices and "
                       "ignores it"),
        "input-device");
  named(app.add_option("--output-device", output_device,
                       "JACK: the ports the audio outputs feed, as a client name or a comma-separated list of "
                       "ports, or \"none\"; by default the physical playback ports. WASAPI: the render device's "
                       "name (by default the system's default output). The dummy back end ignores it"),
        "output-device");
  named(app.add_option("--midi-input", midi_input,
                       "JACK: the MIDI ports that feed the MIDI input of a product that takes notes, as a client "
                       "name or a comma-separated list of ports. WASAPI: the winmm MIDI input device's name (by "
                       "default the first one)"),
        "midi-input");
  named(app.add_option("--midi-output", midi_output,
                       "MIDI output device. No product sends MIDI: accepted and ignored with a notice"),
        "midi-output");
  named(app.add_flag("--connect-jack-inputs", o.connect_jack_inputs,
                     "JACK: connect the main audio inputs to the physical capture ports (unless --input-device "
                     "names others)"),
        "connect-jack-inputs");
  named(app.add_flag("--connect-jack-midi-input", o.connect_jack_midi_input,
                     "JACK: connect the MIDI input to every physical MIDI capture port"),
        "connect-jack-midi-input");
  named(app.add_flag("--connect-jack-midi-output", o.connect_jack_midi_output,
                     "JACK: no product sends MIDI, so there is no MIDI output port; accepted and ignored with a "
                     "notice"),
        "connect-jack-midi-output");

  named(app.add_option("--dpi-scale", o.dpi_scale,
                       "Editor scale: the window opens at the stored editor size times this factor")
            ->check(finite_range(0.25, 8.0))
            ->capture_default_str(),
        "dpi-scale");
  named(app.add_option("--tempo", o.tempo_bpm,
                       "Transport tempo in beats per minute; the transport plays from the first processed frame")
            ->check(finite_range(1.0, 999.0))
            ->capture_default_str(),
        "tempo");
  named(app.add_option("--timesig-num", o.timesig_num, "Time signature numerator")
            ->check(CLI::Range(1, 64))
            ->capture_default_str(),
        "timesig-num");
  named(app.add_option("--timesig-denom", o.timesig_denom, "Time signature denominator")
            ->check(CLI::IsMember({1, 2, 4, 8, 16, 32, 64}))
            ->capture_default_str(),
        "timesig-denom");

  std::string footer = fmt::format("Audio layouts of {}:", description.name);
  for (std::size_t i = 0; i < description.audio_layouts.size(); ++i) {
    const auto& l = description.audio_layouts[i];
    footer += fmt::format("\n  {}  {:<16} {}", i, layout_name(l), layout_ports(l));
  }
  footer += description.midi_input ? "\nMIDI: note input (JACK)." : "\nMIDI: none.";
  footer += "\nSIGINT or SIGTERM, or closing the editor window, stops the program.";
  app.footer(footer);

  ParseOutcome outcome;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    outcome.exit_code = 0;
    outcome.text = app.help();
    return outcome;
  } catch (const CLI::CallForAllHelp&) {
    outcome.exit_code = 0;
    outcome.text = app.help("", CLI::AppFormatMode::All);
    return outcome;
  } catch (const CLI::ParseError& e) {
    outcome.exit_code = kBadCommandLine;
    outcome.text = fmt::format("{}: {}\nRun with --help for the options.\n", program, e.what());
    return outcome;
  }

  if (o.input_capacity_s < o.input_latency_s) {
    outcome.exit_code = kBadCommandLine;
    outcome.text = fmt::format(
        "{}: --input-capacity: {} s cannot hold the --input-latency of {} s\nRun with --help for the options.\n",
        program, o.input_capacity_s, o.input_latency_s);
    return outcome;
  }

  const std::string b = lower(backend);
  o.backend = b == "jack"     ? BackendChoice::Jack
              : b == "wasapi" ? BackendChoice::Wasapi
              : b == "dummy"  ? BackendChoice::Dummy
                              : BackendChoice::Auto;
  o.audio_layout = find_layout(description, layout).value_or(0);
  for (const auto& name : names) {
    if (app.count("--" + name) > 0) o.given.insert(name);
  }
  if (o.was_given("input-device")) o.input_device = input_device;
  if (o.was_given("output-device")) o.output_device = output_device;
  if (o.was_given("midi-input")) o.midi_input = midi_input;
  if (o.was_given("midi-output")) o.midi_output = midi_output;
  outcome.options = std::move(o);
  return outcome;
}

}  // namespace brimholt::standalone

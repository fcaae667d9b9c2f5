// brimholt_clap_render: loads a built .clap, optionally restores a state chunk, renders a
// fixed signal through it and writes what came out, so that two builds of one product (Linux
// and Windows) can be compared bit for bit:
//   <prefix>.state.json  the plug-in's state after the restore (its own save)
//   <prefix>.f32         every output channel of every port, block after block, as raw
//                        little-endian float32
// usage: brimholt_clap_render <plugin.clap> <output prefix> [--state <file>]
//          [--signal noise|impulse] [--rate <Hz>] [--frames <n>] [--block <n>]
// The signal is made from integers only (no library maths), so it is the same on every
// system. Plug-ins with note inputs get a note on at the start and its note off halfway.
// Exit status: 0 done, 1 the plug-in failed, 2 bad arguments or files.
//
// brimholt_clap_render --compare <a.f32> <b.f32> <limit dB>
//   compares two renders: bit for bit, or else every sample's difference at least <limit dB>
//   below the larger render's peak (status 0), and says which; status 1 when a difference is
//   larger, a sample is not finite in one render only, or the lengths differ.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/clap/tests/clap_test_host.h"

namespace {

using brimholt::clap::testing::Channels;
using brimholt::clap::testing::InputEvents;
using brimholt::clap::testing::PluginModule;
using brimholt::clap::testing::TestHost;
using brimholt::clap::testing::TestPlugin;

int usage(const char* why) {
  std::cerr << "brimholt_clap_render: " << why
            << "\nusage: brimholt_clap_render <plugin.clap> <output prefix> [--state <file>]"
               " [--signal noise|impulse] [--rate <Hz>] [--frames <n>] [--block <n>]\n";
  return 2;
}

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  out = bytes.str();
  return true;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// Uniform values in [-0.5, 0.5) from a 32-bit linear congruential generator: exact in float.
void fill_noise(Channels& channels, std::uint32_t seed) {
  std::uint32_t x = seed;
  for (auto& channel : channels) {
    for (float& v : channel) {
      x = x * 1664525u + 1013904223u;
      v = static_cast<float>(static_cast<std::int32_t>(x >> 8) - (1 << 23)) / static_cast<float>(1 << 24);
    }
  }
}

void append_floats(std::string& out, const std::vector<float>& samples) {
  for (const float v : samples) {
    std::uint32_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    __builtin_memcpy(&bits, &v, sizeof bits);
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((bits >> (8 * b)) & 0xFFu));
  }
}

std::vector<float> read_floats(const std::string& path, bool& ok) {
  std::string bytes;
  ok = read_file(path, bytes) && bytes.size() % 4 == 0;
  std::vector<float> out(ok ? bytes.size() / 4 : 0);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::uint32_t bits = 0;
    for (int b = 0; b < 4; ++b)
      bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[4 * i + b])) << (8 * b);
    __builtin_memcpy(&out[i], &bits, sizeof bits);
  }
  return out;
}

int compare(const std::string& a_path, const std::string& b_path, const std::string& limit_text) {
  bool ok_a = false, ok_b = false;
  const auto a = read_floats(a_path, ok_a);
  const auto b = read_floats(b_path, ok_b);
  if (!ok_a || !ok_b) return usage("cannot read the renders to compare");
  char* end = nullptr;
  const double limit_db = std::strtod(limit_text.c_str(), &end);
  if (*end != 0 || !(limit_db < 0.0)) return usage("the limit is a negative number of dB");
  if (a.size() != b.size()) {
    std::cout << "the renders differ in length: " << a.size() << " and " << b.size() << " samples\n";
    return 1;
  }
  double peak = 0.0, worst = 0.0;
  std::size_t differing = 0, first = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint32_t x = 0, y = 0;
    __builtin_memcpy(&x, &a[i], 4);
    __builtin_memcpy(&y, &b[i], 4);
    if (x == y) {
      if (a[i] == a[i]) peak = std::max(peak, static_cast<double>(a[i] < 0 ? -a[i] : a[i]));
      continue;
    }
    if (differing++ == 0) first = i;
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    if (!(d == d) || d - d != 0.0) {
      std::cout << "sample " << i << " is " << a[i] << " in one render and " << b[i] << " in the other\n";
      return 1;
    }
    worst = std::max(worst, d < 0 ? -d : d);
    peak = std::max({peak, static_cast<double>(a[i] < 0 ? -a[i] : a[i]), static_cast<double>(b[i] < 0 ? -b[i] : b[i])});
  }
  if (differing == 0) {
    std::cout << "bit-identical (" << a.size() << " samples)\n";
    return 0;
  }
  const double allowed = peak * std::pow(10.0, limit_db / 20.0);
  std::cout << differing << " of " << a.size() << " samples differ (first at " << first << "), by at most " << worst
            << " against a peak of " << peak << "\n";
  if (worst > allowed) {
    std::cout << "the largest difference is not " << -limit_db << " dB below the peak\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--compare") {
    if (argc != 5) return usage("--compare takes two renders and a limit in dB");
    return compare(argv[2], argv[3], argv[4]);
  }
  if (argc < 3) return usage("missing arguments");
  const std::string plugin_path = argv[1];
  const std::string prefix = argv[2];
  std::string state_path;
  std::string signal = "noise";
  double rate = 48000.0;
  std::uint32_t frames = 8192;
  std::uint32_t block = 512;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage(("no value after " + arg).c_str());
    const std::string value = argv[++i];
    char* end = nullptr;
    if (arg == "--state") {
      state_path = value;
    } else if (arg == "--signal") {
      if (value != "noise" && value != "impulse") return usage("--signal is noise or impulse");
      signal = value;
    } else if (arg == "--rate") {
      rate = std::strtod(value.c_str(), &end);
      if (*end != 0 || !(rate >= 8000.0 && rate <= 384000.0)) return usage("bad --rate");
    } else if (arg == "--frames" || arg == "--block") {
      const unsigned long n = std::strtoul(value.c_str(), &end, 10);
      if (*end != 0 || n == 0 || n > (1u << 22)) return usage(("bad " + arg).c_str());
      (arg == "--frames" ? frames : block) = static_cast<std::uint32_t>(n);
    } else {
      return usage(("unknown option " + arg).c_str());
    }
  }

  std::string error;
  auto module = PluginModule::open(plugin_path, &error);
  if (!module) {
    std::cerr << "brimholt_clap_render: " << error << "\n";
    return 1;
  }
  TestHost host;
  TestPlugin plugin(*module, host);
  if (!plugin.ok()) {
    std::cerr << "brimholt_clap_render: the plug-in did not initialize\n";
    return 1;
  }
  if (!state_path.empty()) {
    std::string state;
    if (!read_file(state_path, state)) return usage(("cannot read " + state_path).c_str());
    if (!plugin.load(state)) {
      std::cerr << "brimholt_clap_render: the plug-in refused the state " << state_path << "\n";
      return 1;
    }
  }
  if (!plugin.activate(rate, 1, block)) {
    std::cerr << "brimholt_clap_render: activate failed\n";
    return 1;
  }
  const auto saved = plugin.save();
  if (!saved) {
    std::cerr << "brimholt_clap_render: the plug-in saved no state\n";
    return 1;
  }

  std::vector<Channels> inputs = plugin.silent_inputs(frames);
  std::uint32_t seed = 1;
  for (auto& port : inputs) {
    if (signal == "noise") {
      fill_noise(port, seed++);
    } else {
      for (auto& channel : port) {
        if (!channel.empty()) channel[0] = 1.0f;
      }
    }
  }
  InputEvents events;
  if (!plugin.note_port_infos(true).empty()) {
    events.note_on(0, 0, 60, 0.8);
    events.note_off(frames / 2, 0, 60, 0.0);
  }
  const auto result = brimholt::clap::testing::render(plugin, inputs, block, events, false, frames);

  std::string audio;
  for (const auto& port : result.outputs) {
    for (const auto& channel : port) append_floats(audio, channel);
  }
  if (!write_file(prefix + ".state.json", *saved) || !write_file(prefix + ".f32", audio)) {
    return usage(("cannot write " + prefix + ".*").c_str());
  }
  return 0;
}

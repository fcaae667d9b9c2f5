#include "framework/testing/fuzz/product_fuzz.h"

#include <spdlog/sinks/null_sink.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "brimholt_core/src/design/session/preset_file.h"
#include "framework/plugin/log.h"

namespace brimholt::fuzz {
namespace {

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write seed", path.string());
}

// A dictionary entry in libFuzzer's syntax: the text quoted, with quotes and backslashes escaped.
std::string dict_entry(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void write_seeds(const std::filesystem::path& folder, SeedKind kind) {
  std::filesystem::create_directories(folder / "corpus");
  auto host = make_host(false);
  const plugin::PluginDescription& d = host->instance().description();
  std::vector<std::pair<std::string, std::string>> states{{"default", host->save_state()}};
  if (const std::string heavy = heavy_state_text(); !heavy.empty()) {
    auto heavy_host = make_host(true);
    states.emplace_back("heavy", heavy_host->save_state());
  }

  const plugin::ParamMap& map = host->instance().params();
  if (kind == SeedKind::State) {
    for (const auto& [name, text] : states) write_file(folder / "corpus" / (name + ".json"), text);
  } else if (kind == SeedKind::Preset) {
    for (const auto& [name, text] : states) {
      const auto state = plugin::state_from_json(text);
      if (!state) fail("the product's own state does not read back", name);
      const auto preset = core::render_preset({d.id, *state});
      if (!preset) fail("the product's own state does not render as a preset", name);
      write_file(folder / "corpus" / (name + "-preset.json"), *preset);
    }
    write_file(folder / "corpus" / "array-preset.json", "[\"" + d.id + "\", " + states.front().second + "]");
  } else {
    // The texts the product's own formatters make: default, both ends and the middle of
    // every parameter, with and without the unit.
    std::set<std::string> texts;
    for (std::size_t i = 0; i < map.size(); ++i) {
      const plugin::Param& p = *map.entry(i).param;
      for (float v : {p.default_normalized_value(), 0.0f, 0.5f, 1.0f}) {
        texts.insert(p.normalized_value_to_string(v, true));
        texts.insert(p.normalized_value_to_string(v, false));
      }
    }
    int n = 0;
    for (const std::string& t : texts) write_file(folder / "corpus" / ("text-" + std::to_string(n++)), t);
  }

  // The dictionary: the state format's keys and tags, then the product's ids.
  std::ostringstream dict;
  for (std::string_view key :
       {"version", "params",       "fields",      "product",    "state",   "f32",     "i32",   "bool",
        "string",  "editor-state", "size",        "width",      "height",  "true",    "false", "null",
        "-0.0",    "1e39",         "NaN",         "inf",        "\\u0000", "\\ud800", "-1",    "9",
        "65536",   "2147483647",   "-2147483648", "4294967296", "1e308",   "0.5"}) {
    dict << dict_entry(key) << "\n";
  }
  dict << dict_entry(d.id) << "\n";
  for (std::size_t i = 0; i < map.size(); ++i) dict << dict_entry(map.entry(i).id) << "\n";
  if (const auto state = plugin::state_from_json(states.back().second)) {
    for (const auto& [key, value] : state->fields) dict << dict_entry(key) << "\n";
  }
  write_file(folder / "json.dict", dict.str());
}

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

std::size_t mutate_numbers(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed) {
  std::minstd_rand rng(seed);
  if (rng() % 2 == 0) return LLVMFuzzerMutate(data, size, max_size);
  // The numbers of the text: an optional minus, digits, a fraction and an exponent.
  std::vector<std::pair<std::size_t, std::size_t>> numbers;
  for (std::size_t i = 0; i < size;) {
    if (!is_digit(data[i]) || (i > 0 && (is_digit(data[i - 1]) || data[i - 1] == '.'))) {
      ++i;
      continue;
    }
    std::size_t begin = (i > 0 && data[i - 1] == '-') ? i - 1 : i;
    std::size_t end = i;
    while (end < size && (is_digit(data[end]) || data[end] == '.' || data[end] == 'e' || data[end] == 'E' ||
                          ((data[end] == '-' || data[end] == '+') && (data[end - 1] == 'e' || data[end - 1] == 'E')))) {
      ++end;
    }
    numbers.emplace_back(begin, end);
    i = end;
  }
  if (numbers.empty()) return LLVMFuzzerMutate(data, size, max_size);
  const auto [begin, end] = numbers[rng() % numbers.size()];
  const std::string old(reinterpret_cast<const char*>(data) + begin, end - begin);
  static constexpr const char* kEdges[] = {"0",    "-1",    "-0.0",       "1e38",        "-1e38",      "3.4028235e38",
                                           "1e39", "1e-45", "2147483647", "-2147483648", "4294967295", "65536",
                                           "9",    "1e308"};
  std::string replacement;
  // Bounded, so the arithmetic below cannot overflow.
  const long long whole = std::clamp(std::strtoll(old.c_str(), nullptr, 10), -(1LL << 40), 1LL << 40);
  switch (rng() % 5) {
    case 0: replacement = std::to_string(whole + 1); break;
    case 1: replacement = std::to_string(whole - 1); break;
    case 2: replacement = std::to_string(whole * 2 + (whole == 0 ? 4 : 0)); break;
    case 3: replacement = std::to_string(-whole - 1); break;
    default: replacement = kEdges[rng() % std::size(kEdges)]; break;
  }
  const std::size_t new_size = size - old.size() + replacement.size();
  if (new_size > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::string out(reinterpret_cast<const char*>(data), begin);
  out += replacement;
  out.append(reinterpret_cast<const char*>(data) + end, size - end);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

void fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "fuzz check failed: %.*s%s%.*s\n", static_cast<int>(what.size()), what.data(),
               detail.empty() ? "" : ": ", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void initialize(SeedKind kind) {
  plugin::set_log_sink(std::make_shared<spdlog::sinks::null_sink_mt>());
  plugin::logger().set_level(spdlog::level::trace);
  if (const char* folder = std::getenv("BRIMHOLT_FUZZ_WRITE_SEEDS")) {
    write_seeds(folder, kind);
    std::exit(0);
  }
}

std::string heavy_state_text() {
#ifdef BRIMHOLT_FUZZ_HEAVY_STATE
  std::ifstream in(BRIMHOLT_FUZZ_HEAVY_STATE, std::ios::binary);
  if (!in) fail("cannot read the heavy state", BRIMHOLT_FUZZ_HEAVY_STATE);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
#else
  return {};
#endif
}

std::unique_ptr<testing::OfflineHost> make_host(bool from_heavy) {
  auto host = std::make_unique<testing::OfflineHost>(plugin::product_description());
  if (from_heavy) {
    static const std::string heavy = heavy_state_text();
    if (!heavy.empty() && !host->restore_state(heavy)) fail("the heavy state is refused");
  }
  if (!host->activate(48000.0f, kBlock)) fail("the product does not activate at 48 kHz");
  return host;
}

Shared& shared_host(bool from_heavy) {
  static Shared hosts[2];
  Shared& s = hosts[from_heavy ? 1 : 0];
  if (!s.host) {
    s.host = make_host(from_heavy);
    s.baseline = s.host->instance().get_state();
  }
  return s;
}

void restore_baseline(Shared& shared) {
  shared.host->instance().set_state(shared.baseline);
  if (!shared.host->instance().get_state().identical(shared.baseline)) {
    fail("a state the instance saved does not restore bit for bit");
  }
}

void check_params(const plugin::PluginInstance& instance, std::string_view where) {
  const plugin::ParamMap& map = instance.params();
  for (std::size_t i = 0; i < map.size(); ++i) {
    const plugin::Param& p = *map.entry(i).param;
    const float n = p.normalized_value();
    const float plain = p.plain_value();
    if (!(n >= 0.0f && n <= 1.0f) || !std::isfinite(plain)) {
      fail(where,
           map.entry(i).id + " out of range: normalised " + std::to_string(n) + ", plain " + std::to_string(plain));
    }
  }
}

void check_block(testing::OfflineHost& host, std::string_view where) {
  const plugin::AudioLayout& layout = host.instance().audio_layout();
  const std::uint32_t channels = std::max(layout.main_input_channels, layout.main_output_channels);
  testing::Channels audio = testing::noise(channels, kBlock, 7, 0.5);
  std::vector<testing::Channels> aux;
  for (std::uint32_t c : layout.aux_input_channels) aux.push_back(testing::noise(c, kBlock, 11, 0.5));
  host.process(audio, kBlock, {}, {}, aux);
  for (std::size_t c = 0; c < audio.size(); ++c) {
    for (std::size_t i = 0; i < audio[c].size(); ++i) {
      if (!std::isfinite(audio[c][i])) {
        fail(where, "non-finite output at channel " + std::to_string(c) + ", frame " + std::to_string(i));
      }
    }
  }
}

}  // namespace brimholt::fuzz

// The entry points every product target shares; each target's build says which seeds it
// writes (BRIMHOLT_FUZZ_SEED_KIND: 0 state, 1 preset, 2 parameter text).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  brimholt::fuzz::initialize(static_cast<brimholt::fuzz::SeedKind>(BRIMHOLT_FUZZ_SEED_KIND));
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned seed) {
  return brimholt::fuzz::mutate_numbers(data, size, max_size, seed);
}

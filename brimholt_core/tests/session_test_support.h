// Helpers of the preset and sound-session tests: unique temporary folders, small states, and
// a running instance of the framework's test product behind a real GUI context.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "framework/plugin/editor_state.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/state.h"
#include "framework/tests/test_product/test_gain.h"

namespace brimholt::core::testing {

namespace fs = std::filesystem;

// A fresh folder of its own under the system's temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    for (;;) {
      path_ = fs::temp_directory_path() / ("brimholt-presets-" + std::to_string(rd()) + "-" + std::to_string(rd()));
      if (fs::create_directory(path_)) break;
    }
  }
  ~TempFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return path_; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  fs::path path_;
};

inline plugin::PluginState make_state(float gain,
                                      std::string editor_state = R"({"size":{"width":1600,"height":900}})") {
  plugin::PluginState s;
  s.version = "0.6.1";
  s.params = {{"gain", gain}, {"bypass", false}, {"polarity", std::string("normal")}, {"latency", std::int32_t{0}}};
  s.fields = {{"editor-state", std::move(editor_state)}};
  return s;
}

// The framework's test product as a wrapper runs it, with the GUI context an editor gets.
struct TestProductRig {
  plugin::PluginInstance instance{plugin::product_description()};
  plugin::InstanceGuiContext context{instance};

  test_product::TestGainParams& params() {
    return static_cast<test_product::TestGainPlugin&>(instance.plugin()).test_params();
  }
  // An edit through the editor's parameter setter (one gesture).
  void user_sets_gain(float db) {
    auto& p = params().gain;
    context.begin_set_parameter(p);
    context.set_parameter_normalized(p, p.preview_normalized(db));
    context.end_set_parameter(p);
  }
  // A change that reaches the plug-in from the host, not the editor.
  void host_sets_gain(float db) { params().gain.set_plain_value(db); }
  float gain() { return params().gain.value(); }
  void resize(std::uint32_t w, std::uint32_t h) { params().editor_state->set_size({w, h}); }
  plugin::EditorSize size() { return params().editor_state->size(); }
};

}  // namespace brimholt::core::testing

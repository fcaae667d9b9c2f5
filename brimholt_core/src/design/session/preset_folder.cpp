#include "brimholt_core/src/design/session/preset_folder.h"

#include <string>
#include <system_error>

#include "framework/platform/environment.h"

namespace brimholt::core {

namespace {

using platform::environment_path;

std::filesystem::path product_folder(const std::filesystem::path& root, std::string_view product_id) {
  return root / "Brimholt" / "presets" / std::filesystem::path(std::u8string(product_id.begin(), product_id.end()));
}

}  // namespace

PresetFolderEnvironment PresetFolderEnvironment::from_process() {
  PresetFolderEnvironment env;
  env.windows = platform::windows_user_folders();
  if (!env.windows) {
    env.xdg_data_home = environment_path("XDG_DATA_HOME");
    env.home = environment_path("HOME");
  }
  env.appdata = environment_path("APPDATA");
  std::error_code ec;
  env.temp_folder = std::filesystem::temp_directory_path(ec);
  return env;
}

std::filesystem::path preset_folder(std::string_view product_id, const PresetFolderEnvironment& env) {
  auto set = [](const std::optional<std::filesystem::path>& p) { return p && !p->empty(); };
  if (set(env.appdata)) return product_folder(*env.appdata, product_id);
  if (!env.windows) {
    if (set(env.xdg_data_home) && env.xdg_data_home->is_absolute()) {
      return product_folder(*env.xdg_data_home, product_id);
    }
    if (set(env.home)) return product_folder(*env.home / ".local" / "share", product_id);
  }
  return product_folder(env.temp_folder, product_id);
}

std::filesystem::path preset_folder(std::string_view product_id) {
  return preset_folder(product_id, PresetFolderEnvironment::from_process());
}

}  // namespace brimholt::core

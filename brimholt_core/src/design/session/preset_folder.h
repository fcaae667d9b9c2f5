// Where a product's preset files live. [gui thread] (reads the environment; touches no file)
//
//   Windows:    %APPDATA%\Brimholt\presets\<product id>
//   elsewhere:  $APPDATA, else $XDG_DATA_HOME, else ~/.local/share, then Brimholt/presets/<id>
// When none of the roots is available (APPDATA unset on Windows; nothing set elsewhere) the
// system's temporary folder is the root.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace brimholt::core {

// What the folder depends on, read from the process environment by preset_folder and written
// out by tests. Environment values are operating-system paths, taken without conversion; an
// empty value counts as unset.
struct PresetFolderEnvironment {
  bool windows = false;
  std::optional<std::filesystem::path> appdata;
  std::optional<std::filesystem::path> xdg_data_home;  // ignored unless absolute
  std::optional<std::filesystem::path> home;
  std::filesystem::path temp_folder;

  static PresetFolderEnvironment from_process();
};

std::filesystem::path preset_folder(std::string_view product_id, const PresetFolderEnvironment& env);
std::filesystem::path preset_folder(std::string_view product_id);

}  // namespace brimholt::core

// Writing a file whole or not at all. [any thread except audio] Blocks on the file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace brimholt::plugin {

// Writes bytes to a new temporary file in the target's folder, flushes it to the disk and
// renames it over the target, so a reader sees either the old content or the new one, never a
// part. On failure the temporary file is removed, an existing target keeps its old content,
// and error (when given) receives the operating system's reason ("Permission denied", "No
// space left on device", ...). The folder must exist.
bool write_file_atomically(const std::filesystem::path& target, std::string_view bytes, std::string* error = nullptr);

namespace detail {
// A name nobody else uses for the temporary file: ".<target name>.<random hex>", in the same
// folder so the rename stays on one file system. Its extension is never ".json" or anything
// else a folder listing looks for.
std::filesystem::path temporary_sibling(const std::filesystem::path& target, std::uint64_t process_id);
}  // namespace detail

}  // namespace brimholt::plugin

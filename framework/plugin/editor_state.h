// The persisted editor window size ("editor-state"), shared by a product's parameter set,
// its editor and the host. [any thread] Lock-free: the size is one atomic word, so a host
// thread reading it while the GUI writes it never sees half an update.
//
// JSON form: {"size": {"width": 1600, "height": 900}} in logical pixels.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brimholt::plugin {

struct EditorSize {
  std::uint32_t width = 1600;
  std::uint32_t height = 900;
  bool operator==(const EditorSize&) const = default;
};

class EditorState {
 public:
  static constexpr std::string_view kFieldKey = "editor-state";

  explicit EditorState(EditorSize size = {}) { set_size(size); }

  static std::shared_ptr<EditorState> create(EditorSize size = {}) { return std::make_shared<EditorState>(size); }

  EditorSize size() const {
    const std::uint64_t packed = packed_.load(std::memory_order_acquire);
    return {static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed & 0xFFFFFFFFu)};
  }
  void set_size(EditorSize size) {
    packed_.store((static_cast<std::uint64_t>(size.width) << 32) | size.height, std::memory_order_release);
  }

  // Whether an editor window is open for this state ([gui thread] writes it).
  bool is_open() const { return open_.load(std::memory_order_acquire); }
  void set_open(bool open) { open_.store(open, std::memory_order_release); }

  std::string to_json() const;
  // Parses the JSON form; nullopt when it does not parse or has no valid size.
  static std::optional<EditorSize> parse(std::string_view json_text);
  // Applies the JSON form; on failure keeps the current size and returns false.
  bool apply_json(std::string_view json_text);

 private:
  std::atomic<std::uint64_t> packed_{0};
  std::atomic<bool> open_{false};
};

}  // namespace brimholt::plugin

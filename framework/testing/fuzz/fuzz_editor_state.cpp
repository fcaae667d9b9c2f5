// Fuzz target: bytes as the "editor-state" field. A refused text keeps the size; an accepted
// one sets exactly the parsed size, and the field written from it reads back the same.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "framework/plugin/editor_state.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using brimholt::plugin::EditorSize;
  using brimholt::plugin::EditorState;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const EditorSize before{1234, 567};
  EditorState state(before);
  const auto parsed = EditorState::parse(text);
  const bool applied = state.apply_json(text);
  if (applied != parsed.has_value()) fail("parse and apply disagree");
  if (!applied) {
    if (!(state.size() == before)) fail("a refused field changed the size");
    return 0;
  }
  if (!(state.size() == *parsed)) fail("an accepted field set another size than it holds");
  const auto again = EditorState::parse(state.to_json());
  if (!again || !(*again == *parsed)) fail("the field written from a size does not read back");
  return 0;
}

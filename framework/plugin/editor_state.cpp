#include "framework/plugin/editor_state.h"

#include "framework/plugin/json.h"

namespace brimholt::plugin {

std::string EditorState::to_json() const {
  const EditorSize s = size();
  json::Writer w;
  w.begin_object().key("size").begin_object();
  w.key("width").u64(s.width).key("height").u64(s.height);
  w.end_object().end_object();
  return w.take();
}

std::optional<EditorSize> EditorState::parse(std::string_view json_text) {
  const auto v = json::parse(json_text);
  if (!v || !v->is_object()) return std::nullopt;
  const json::Value* size = v->find("size");
  if (!size || !size->is_object()) return std::nullopt;
  const json::Value* w = size->find("width");
  const json::Value* h = size->find("height");
  if (!w || !h) return std::nullopt;
  const auto wv = w->as_u32();
  const auto hv = h->as_u32();
  if (!wv || !hv) return std::nullopt;
  return EditorSize{*wv, *hv};
}

bool EditorState::apply_json(std::string_view json_text) {
  const auto s = parse(json_text);
  if (!s) return false;
  set_size(*s);
  return true;
}

}  // namespace brimholt::plugin

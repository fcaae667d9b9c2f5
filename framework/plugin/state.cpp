#include "framework/plugin/state.h"

#include <cstring>
#include <mutex>
#include <set>

#include "framework/plugin/log.h"

namespace brimholt::plugin {

namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::optional<ParamValue> read_param_value(const json::Value& v) {
  if (!v.is_object() || v.object.size() != 1) return std::nullopt;
  const auto& [tag, x] = v.object.front();
  if (tag == "f32") {
    if (auto f = x.as_f32()) return ParamValue{*f};
  } else if (tag == "i32") {
    if (auto i = x.as_i32()) return ParamValue{*i};
  } else if (tag == "bool") {
    if (x.is_bool()) return ParamValue{x.boolean};
  } else if (tag == "string") {
    if (x.is_string()) return ParamValue{x.text};
  }
  return std::nullopt;
}

// Debug lines about restored states are written once per map and key.
class OnceLog {
 public:
  bool first(const void* owner, const std::string& key) {
    std::lock_guard lock(mutex_);
    return seen_.emplace(owner, key).second;
  }

 private:
  std::mutex mutex_;
  std::set<std::pair<const void*, std::string>> seen_;
};

OnceLog& once_log() {
  static OnceLog log;
  return log;
}

}  // namespace

bool param_values_identical(const ParamValue& a, const ParamValue& b) {
  if (a.index() != b.index()) return false;
  if (const float* fa = std::get_if<float>(&a)) return same_bits(*fa, std::get<float>(b));
  return a == b;
}

bool PluginState::identical(const PluginState& other) const {
  if (version != other.version || fields != other.fields || params.size() != other.params.size()) return false;
  auto it = other.params.begin();
  for (const auto& [id, value] : params) {
    if (it->first != id || !param_values_identical(value, it->second)) return false;
    ++it;
  }
  return true;
}

void write_state(json::Writer& w, const PluginState& state) {
  w.begin_object();
  w.key("version").string(state.version);
  w.key("params").begin_object();
  for (const auto& [id, value] : state.params) {
    w.key(id).begin_object();
    std::visit(
        [&w](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, float>) {
            w.key("f32").f32(x);
          } else if constexpr (std::is_same_v<T, std::int32_t>) {
            w.key("i32").i64(x);
          } else if constexpr (std::is_same_v<T, bool>) {
            w.key("bool").boolean(x);
          } else {
            w.key("string").string(x);
          }
        },
        value);
    w.end_object();
  }
  w.end_object();
  w.key("fields").begin_object();
  for (const auto& [key, text] : state.fields) w.key(key).string(text);
  w.end_object();
  w.end_object();
}

std::string state_to_json(const PluginState& state, bool pretty) {
  json::Writer w(pretty);
  write_state(w, state);
  return w.take();
}

std::optional<PluginState> state_from_value(const json::Value& value, std::string* error) {
  auto fail = [error](std::string why) -> std::optional<PluginState> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (!value.is_object()) return fail("state is not a JSON object");
  PluginState state;
  if (const json::Value* v = value.find("version")) {
    if (!v->is_string()) return fail("\"version\" is not a string");
    state.version = v->text;
  }
  if (const json::Value* p = value.find("params")) {
    if (!p->is_object()) return fail("\"params\" is not an object");
    for (const auto& [id, x] : p->object) {
      auto pv = read_param_value(x);
      if (!pv) return fail("parameter \"" + id + "\" has no value of a known form");
      state.params.insert_or_assign(id, std::move(*pv));
    }
  }
  if (const json::Value* f = value.find("fields")) {
    if (!f->is_object()) return fail("\"fields\" is not an object");
    for (const auto& [key, x] : f->object) {
      if (!x.is_string()) return fail("field \"" + key + "\" is not a string");
      state.fields.insert_or_assign(key, x.text);
    }
  }
  return state;
}

std::optional<PluginState> state_from_json(std::string_view text, std::string* error) {
  auto v = json::parse(text, error);
  if (!v) return std::nullopt;
  return state_from_value(*v, error);
}

PluginState capture_state(const ParamMap& map, std::string_view version) {
  PluginState state;
  state.version = std::string(version);
  for (const ParamEntry& e : map.entries()) {
    const Param& p = *e.param;
    switch (p.kind()) {
      case ParamKind::Float: state.params.emplace(e.id, static_cast<const FloatParam&>(p).value()); break;
      case ParamKind::Int: state.params.emplace(e.id, static_cast<const IntParam&>(p).value()); break;
      case ParamKind::Bool: state.params.emplace(e.id, static_cast<const BoolParam&>(p).value()); break;
      case ParamKind::Enum: {
        const auto& ep = static_cast<const EnumParam&>(p);
        const std::int32_t i = ep.value();
        if (ep.has_stable_ids() && i >= 0 && i < ep.variant_count()) {
          state.params.emplace(e.id, ep.variants()[static_cast<std::size_t>(i)].stable_id);
        } else {
          state.params.emplace(e.id, i);
        }
        break;
      }
    }
  }
  state.fields = map.params().serialize_fields();
  return state;
}

void apply_state(ParamMap& map, const PluginState& state) {
  for (const auto& [id, value] : state.params) {
    const auto index = map.index_of_id(id);
    if (!index) {
      if (once_log().first(&map, "unknown:" + id))
        log_debug("Ignoring unknown parameter id '{}' in a stored state", id);
      continue;
    }
    Param& p = *map.entry(*index).param;
    bool applied = false;
    switch (p.kind()) {
      case ParamKind::Float:
        if (const float* f = std::get_if<float>(&value)) applied = (p.set_plain_value(*f), true);
        break;
      case ParamKind::Int:
        if (const std::int32_t* i = std::get_if<std::int32_t>(&value)) {
          applied = (p.set_plain_value(static_cast<float>(*i)), true);
        }
        break;
      case ParamKind::Bool:
        if (const bool* b = std::get_if<bool>(&value)) applied = (p.set_plain_value(*b ? 1.0f : 0.0f), true);
        break;
      case ParamKind::Enum: {
        const auto& ep = static_cast<const EnumParam&>(p);
        if (const std::string* s = std::get_if<std::string>(&value)) {
          if (const auto i = ep.index_of_id(*s)) applied = (p.set_plain_value(static_cast<float>(*i)), true);
        } else if (const std::int32_t* i = std::get_if<std::int32_t>(&value)) {
          applied = (p.set_plain_value(static_cast<float>(*i)), true);
        }
        break;
      }
    }
    if (!applied && once_log().first(&map, "type:" + id)) {
      log_debug("Ignoring a stored value of the wrong type for parameter '{}'", id);
    }
  }
  map.params().deserialize_fields(state.fields);
}

}  // namespace brimholt::plugin

#include "framework/plugin/json.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "framework/plugin/utf8.h"

namespace brimholt::plugin::json {

namespace {

// Builds our ordered document from nlohmann's SAX events.
class Builder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit Builder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() override { return add(Value{}); }
  bool boolean(bool v) override {
    Value x;
    x.type = Value::Type::Bool;
    x.boolean = v;
    return add(std::move(x));
  }
  bool number_integer(number_integer_t v) override {
    Value x;
    x.type = Value::Type::Integer;
    x.integer = v;
    return add(std::move(x));
  }
  bool number_unsigned(number_unsigned_t v) override {
    Value x;
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      x.type = Value::Type::Integer;
      x.integer = static_cast<std::int64_t>(v);
    } else {
      x.type = Value::Type::Unsigned;
      x.unsigned_value = v;
    }
    return add(std::move(x));
  }
  bool number_float(number_float_t v, const string_t& s) override {
    Value x;
    x.type = Value::Type::Float;
    x.number = v;
    x.text = s;
    return add(std::move(x));
  }
  bool string(string_t& v) override {
    Value x;
    x.type = Value::Type::String;
    x.text = std::move(v);
    return add(std::move(x));
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Value::Type::Object); }
  bool key(string_t& k) override {
    pending_key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Value::Type::Array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    if (error_.empty()) error_ = e.what();
    return false;
  }

  std::optional<Value> result() {
    if (!done_) return std::nullopt;
    return std::move(root_);
  }
  const std::string& error() const { return error_; }

 private:
  bool add(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      done_ = true;
      return true;
    }
    Value& parent = *stack_.back();
    if (parent.type == Value::Type::Object) {
      parent.object.emplace_back(std::move(pending_key_), std::move(v));
      pending_key_.clear();
    } else {
      parent.array.push_back(std::move(v));
    }
    return true;
  }

  bool open(Value::Type t) {
    if (stack_.size() >= max_depth_) {
      error_ = "nesting deeper than " + std::to_string(max_depth_) + " levels";
      return false;
    }
    Value v;
    v.type = t;
    Value* slot = nullptr;
    if (stack_.empty()) {
      root_ = std::move(v);
      slot = &root_;
    } else {
      Value& parent = *stack_.back();
      if (parent.type == Value::Type::Object) {
        parent.object.emplace_back(std::move(pending_key_), std::move(v));
        pending_key_.clear();
        slot = &parent.object.back().second;
      } else {
        parent.array.push_back(std::move(v));
        slot = &parent.array.back();
      }
    }
    stack_.push_back(slot);
    return true;
  }

  bool close() {
    stack_.pop_back();
    if (stack_.empty()) done_ = true;
    return true;
  }

  std::size_t max_depth_;
  Value root_;
  bool done_ = false;
  std::vector<Value*> stack_;  // pointers stay valid: only the innermost container grows
  std::string pending_key_;
  std::string error_;
};

}  // namespace

const Value* Value::find(std::string_view key) const {
  for (const auto& m : object)
    if (m.first == key) return &m.second;
  return nullptr;
}

std::size_t Value::count(std::string_view key) const {
  std::size_t n = 0;
  for (const auto& m : object)
    if (m.first == key) ++n;
  return n;
}

std::optional<float> Value::as_f32() const {
  switch (type) {
    case Type::Integer: return static_cast<float>(integer);
    case Type::Unsigned: return static_cast<float>(unsigned_value);
    case Type::Float: {
      float v = 0.0f;
      const char* first = text.data();
      const char* last = first + text.size();
      auto [ptr, ec] = std::from_chars(first, last, v);
      if (ec != std::errc() || ptr != last || !std::isfinite(v)) return std::nullopt;
      return v;
    }
    default: return std::nullopt;
  }
}

std::optional<std::int32_t> Value::as_i32() const {
  if (type != Type::Integer) return std::nullopt;
  if (integer < std::numeric_limits<std::int32_t>::min() || integer > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(integer);
}

std::optional<std::uint32_t> Value::as_u32() const {
  if (type != Type::Integer || integer < 0 || integer > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(integer);
}

std::optional<Value> parse(std::string_view text, std::string* error, std::size_t max_depth) {
  // The underlying lexer takes a NUL byte for the end of the input and would accept whatever
  // follows it; no valid document holds one (strings escape control characters).
  if (text.find('\0') != std::string_view::npos) {
    if (error) *error = "a NUL byte in the document";
    return std::nullopt;
  }
  Builder builder(max_depth);
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                   /*strict=*/true);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
  if (!ok) {
    if (error) *error = builder.error().empty() ? "invalid JSON" : builder.error();
    return std::nullopt;
  }
  auto v = builder.result();
  if (!v && error) *error = "empty document";
  return v;
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  static const char* hex = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t len = utf8::decode(text, i, cp);
    if (len == 0) {
      utf8::append(out, 0xFFFD);
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (cp < 0x20) {
          out += "\\u00";
          out.push_back(hex[cp >> 4]);
          out.push_back(hex[cp & 15]);
        } else {
          out.append(text.substr(i, len));
        }
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

std::string format_f32(float value) {
  if (!std::isfinite(value)) return "null";
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string s(buf, ptr);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

void Writer::newline() {
  out_.push_back('\n');
  out_.append(stack_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!stack_.empty()) {
    Level& l = stack_.back();
    if (!l.empty) out_.push_back(',');
    l.empty = false;
    if (pretty_) newline();
  }
}

Writer& Writer::begin_object() {
  before_value();
  out_.push_back('{');
  stack_.push_back({true, true});
  return *this;
}

Writer& Writer::end_object() {
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  if (pretty_ && !empty) newline();
  out_.push_back('}');
  return *this;
}

Writer& Writer::begin_array() {
  before_value();
  out_.push_back('[');
  stack_.push_back({false, true});
  return *this;
}

Writer& Writer::end_array() {
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  if (pretty_ && !empty) newline();
  out_.push_back(']');
  return *this;
}

Writer& Writer::key(std::string_view k) {
  before_value();
  out_ += quote(k);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::string(std::string_view s) {
  before_value();
  out_ += quote(s);
  return *this;
}

Writer& Writer::f32(float v) {
  before_value();
  out_ += format_f32(v);
  return *this;
}

Writer& Writer::i64(std::int64_t v) {
  before_value();
  out_ += std::to_string(v);
  return *this;
}

Writer& Writer::u64(std::uint64_t v) {
  before_value();
  out_ += std::to_string(v);
  return *this;
}

Writer& Writer::boolean(bool v) {
  before_value();
  out_ += v ? "true" : "false";
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::raw(std::string_view json_text) {
  before_value();
  out_.append(json_text);
  return *this;
}

}  // namespace brimholt::plugin::json

// Small ordered JSON document used for plug-in state, presets and persisted fields.
// [any thread, not real-time] Parsing allocates; never call from process().
//
// Unlike a general-purpose DOM it keeps what state files need exactly: members in the
// order written (duplicates included, so readers can refuse them), the raw text of every
// floating-point number (so a 32-bit float round-trips bit for bit) and a nesting limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brimholt::plugin::json {

struct Value;
using Member = std::pair<std::string, Value>;

struct Value {
  enum class Type : std::uint8_t { Null, Bool, Integer, Unsigned, Float, String, Array, Object };

  Type type = Type::Null;
  bool boolean = false;
  std::int64_t integer = 0;          // Type::Integer
  std::uint64_t unsigned_value = 0;  // Type::Unsigned (above INT64_MAX)
  double number = 0.0;               // Type::Float, as parsed in double precision
  std::string text;                  // Type::String: the string; Type::Float: the number's raw text
  std::vector<Value> array;
  std::vector<Member> object;  // in document order, duplicates kept

  bool is_object() const { return type == Type::Object; }
  bool is_array() const { return type == Type::Array; }
  bool is_string() const { return type == Type::String; }
  bool is_bool() const { return type == Type::Bool; }
  bool is_number() const { return type == Type::Integer || type == Type::Unsigned || type == Type::Float; }
  bool is_integer() const { return type == Type::Integer || type == Type::Unsigned; }

  // First member with this key, or nullptr.
  const Value* find(std::string_view key) const;
  // How many members carry this key.
  std::size_t count(std::string_view key) const;

  // Number readers. A float is read from its raw text, so the f32 a writer printed with
  // format_f32 comes back bit-identical. Out-of-range values give nullopt.
  std::optional<float> as_f32() const;
  std::optional<std::int32_t> as_i32() const;
  std::optional<std::uint32_t> as_u32() const;

  // Declared here and defaulted below the class: defining them implicitly inside it would
  // need Member complete while Value is not (clang with libstdc++ refuses that).
  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();
};

inline Value::Value() = default;
inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;
inline Value::~Value() = default;

// Default nesting limit of documents we read.
inline constexpr std::size_t kDefaultMaxDepth = 128;

// Parses exactly one JSON value followed only by spaces, tabs, line feeds and carriage
// returns. Nesting deeper than max_depth (arrays and objects count one level each) fails.
// On failure returns nullopt and, when error is given, a short reason.
std::optional<Value> parse(std::string_view text, std::string* error = nullptr,
                           std::size_t max_depth = kDefaultMaxDepth);

// JSON string literal with quotes; invalid UTF-8 is replaced by U+FFFD.
std::string quote(std::string_view text);

// Shortest text that reads back as the same f32, always with a '.' or an exponent so that
// -0.0 keeps its sign. Non-finite values have no JSON form and are written as null.
std::string format_f32(float value);

// Streaming writer. Compact ({"a":1}) or pretty (two-space indent, "key": value, no
// trailing newline).
class Writer {
 public:
  explicit Writer(bool pretty = false) : pretty_(pretty) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view k);
  Writer& string(std::string_view s);
  Writer& f32(float v);
  Writer& i64(std::int64_t v);
  Writer& u64(std::uint64_t v);
  Writer& boolean(bool v);
  Writer& null();
  // A value that is already JSON text (inserted as it is).
  Writer& raw(std::string_view json_text);

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void newline();

  struct Level {
    bool object;
    bool empty;
  };
  bool pretty_;
  bool after_key_ = false;
  std::vector<Level> stack_;
  std::string out_;
};

}  // namespace brimholt::plugin::json

/*
 * Registers the twelve note switches during construction, and turns the detected scale cell into a
 * decimal text field on save and back into a number on load.
 */
#include "brim_tune/src/lib/tune_params.h"

#include <string>

#include "framework/plugin/json.h"
#include "framework/plugin/log.h"

namespace brimholt::tune {

namespace {
constexpr std::string_view kDetectedScaleKey = "detected-scale";
}  // namespace

std::array<std::reference_wrapper<plugin::BoolParam>, 12> TuneParams::add_note_switches() {
  auto add = [this](int n) -> plugin::BoolParam& {
    return add_bool({.id = "note_" + std::to_string(n), .name = "Note " + std::to_string(n), .default_value = true});
  };
  // Listed one by one: the order of the calls is the order of the rows.
  return {add(0), add(1), add(2), add(3), add(4), add(5), add(6), add(7), add(8), add(9), add(10), add(11)};
}

void TuneParams::write_fields(plugin::FieldMap& fields) const {
  fields[std::string(kDetectedScaleKey)] = std::to_string(scale_result->load());
}

bool TuneParams::read_field(std::string_view field, std::string_view text) {
  // False passes an unknown field back to the caller; a known one returns true below even when its
  // value is rejected.
  if (field != kDetectedScaleKey) return false;
  const std::optional<plugin::json::Value> value = plugin::json::parse(text);
  const std::optional<std::int32_t> number =
      value && value->is_integer() ? value->as_i32() : std::optional<std::int32_t>{};
  if (!number) {
    plugin::log_warn("Ignoring a detected scale that is not a 32-bit integer: {}", text);
    return true;
  }
  // Key and scale ranges are not checked here: 786432 (key 12, scale 0) is stored, and
  // detected_scale later reports nothing for it.
  scale_result->store(*number);
  return true;
}

}  // namespace brimholt::tune

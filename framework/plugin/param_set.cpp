/*
 * Turns declared rows into parameter objects and, in the same step, into the ordered entry list a
 * host map is built from. The add functions build a parameter under the scope's name prefix and
 * pass it to enter, which records it in the set. Groups refer to that same set, so their rows join
 * the one list in construction order. Stored fields go separately, through the editor state and
 * the product's hooks.
 */
#include "framework/plugin/param_set.h"

#include "framework/plugin/log.h"

namespace brimholt::plugin {

GroupNames numbered_group(std::string_view id_stem, std::string_view group_stem, std::int32_t number) {
  const std::string n = std::to_string(number);
  std::string group = std::string(group_stem) + n;
  return {std::string(id_stem) + n + "_", group, group + " "};
}

template <class P>
P& ParamRows::enter(std::unique_ptr<P> param, std::string_view id) {
  // Taken before the move below empties param. The object stays where it is on the heap, so this
  // reference and the entry's pointer hold when the vectors grow.
  P& p = *param;
  set_.entries_.push_back({names_.id_prefix + std::string(id), &p, names_.group});
  set_.owned_.push_back(std::move(param));
  return p;
}

FloatParam& ParamRows::add_float(FloatRow row) {
  auto p = std::make_unique<FloatParam>(names_.name_prefix + row.name, row.default_value, row.range);
  p->with_smoother(row.smoother).with_unit(std::move(row.unit));
  if (row.step) p->with_step_size(*row.step);
  if (row.format) p->with_value_to_string(std::move(row.format));
  if (row.parse) p->with_string_to_value(std::move(row.parse));
  return enter(std::move(p), row.id);
}

IntParam& ParamRows::add_int(IntRow row) {
  auto p = std::make_unique<IntParam>(names_.name_prefix + row.name, row.default_value, row.range);
  p->with_unit(std::move(row.unit));
  if (row.format) p->with_value_to_string(std::move(row.format));
  if (row.parse) p->with_string_to_value(std::move(row.parse));
  return enter(std::move(p), row.id);
}

BoolParam& ParamRows::add_bool(BoolRow row) {
  auto p = std::make_unique<BoolParam>(names_.name_prefix + row.name, row.default_value);
  if (row.format) p->with_value_to_string(std::move(row.format));
  if (row.parse) p->with_string_to_value(std::move(row.parse));
  return enter(std::move(p), row.id);
}

EnumParam& ParamRows::add_enum(EnumRow row) {
  auto p = std::make_unique<EnumParam>(names_.name_prefix + row.name, row.default_index, std::move(row.variants));
  return enter(std::move(p), row.id);
}

// The base only stores the reference, as entries_ and owned_ do not exist yet; rows can be added
// once this constructor is done, from a derived class's member initialisers.
ParamSet::ParamSet() : ParamRows(*this, {}) {}

ParamSet::~ParamSet() = default;

FieldMap ParamSet::serialize_fields() const {
  FieldMap fields{{std::string(EditorState::kFieldKey), editor_state->to_json()}};
  write_fields(fields);
  return fields;
}

void ParamSet::deserialize_fields(const FieldMap& fields) {
  for (const auto& [key, text] : fields) {
    // Matched first, so read_field never sees this key and a failed parse is not reported as
    // unknown.
    if (key == EditorState::kFieldKey) {
      if (!editor_state->apply_json(text)) log_warn("Ignoring an editor state that does not parse");
    } else if (!read_field(key, text)) {
      report_unknown_field(key);
    }
  }
}

void ParamSet::report_unknown_field(std::string_view key) const { log_debug("Unknown serialized field name: {}", key); }

// Inside "b3_" / "Band 3", a group "x1_" / "X 1" becomes "b3_x1_" / "Band 3/X 1".
ParamGroup::ParamGroup(ParamGroup& parent, GroupNames names, std::int32_t index)
    : ParamRows(parent.set(), {parent.names().id_prefix + names.id_prefix,
                               parent.names().group.empty() ? names.group : parent.names().group + "/" + names.group,
                               parent.names().name_prefix + names.name_prefix}),
      index_(index) {}

}  // namespace brimholt::plugin

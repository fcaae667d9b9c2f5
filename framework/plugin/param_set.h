// Parameters declared as rows. A product's parameter set derives from ParamSet and declares
// each parameter once, as a member initialised from its row:
//
//   class GainParams : public plugin::ParamSet {
//    public:
//     plugin::FloatParam& gain = add_float({.id = "gain", .name = "Gain",
//                                           .range = plugin::FloatRange::linear(-24.0f, 24.0f),
//                                           .unit = " dB", .smoother = plugin::Smoother::linear(20.0f)});
//     plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
//   };
//
// Members initialise in declaration order, so that order is the order hosts list and the
// map keeps; the count, the ids, the map and the state follow from the rows. A repeated
// group (twelve bands of the same rows) is a ParamGroup type built N times by make_groups.
// The set owns the persisted "editor-state" field, and the framework moves every smoother
// on over each block (ParamMap::advance_smoothers), so a product only reads values.
//
// Rows are added while the set is constructed [main thread]; afterwards the set is fixed.
// The members are references to parameters the set owns: typed access costs no lookup.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/plugin/editor_state.h"
#include "framework/plugin/param.h"
#include "framework/plugin/params.h"

namespace brimholt::plugin {

// The rows. id: stable snake_case id, the key of stored states, never changed once released.
// name: the display name hosts show. Omitted texts use the framework's defaults.
struct FloatRow {
  std::string id{};
  std::string name{};
  FloatRange range{};
  float default_value = 0.0f;
  std::string unit{};  // with its leading space: " dB"
  std::optional<float> step{};
  Smoother smoother{};  // none unless given: Smoother::linear(20.0f)
  FloatParam::ToString format{};
  FloatParam::FromString parse{};
};

struct IntRow {
  std::string id{};
  std::string name{};
  IntRange range{};
  std::int32_t default_value = 0;
  std::string unit{};
  IntParam::ToString format{};
  IntParam::FromString parse{};
};

struct BoolRow {
  std::string id{};
  std::string name{};
  bool default_value = false;
  BoolParam::ToString format{};
  BoolParam::FromString parse{};
};

// With a stable id on every variant the state stores the id, otherwise the index.
struct EnumRow {
  std::string id{};
  std::string name{};
  std::vector<EnumVariant> variants{};
  std::int32_t default_index = 0;
};

// How a group's rows are named: ids get id_prefix ("b3_" + "freq"), display names get
// name_prefix ("Band 3 " + "Freq"; empty when the groups share their names) and the
// entries carry group as their group ("Band 3").
struct GroupNames {
  std::string id_prefix;
  std::string group;
  std::string name_prefix;
};

// The names of the numbered group number (from 1): "b3_", "Band 3", "Band 3 ".
GroupNames numbered_group(std::string_view id_stem, std::string_view group_stem, std::int32_t number);

class ParamSet;

// Where rows go: the set itself or a group in it. Each add_* makes the parameter, enters it
// in the set's map order with the scope's names, and returns it.
class ParamRows {
 public:
  ParamRows(const ParamRows&) = delete;
  ParamRows& operator=(const ParamRows&) = delete;

 protected:
  ParamRows(ParamSet& set, GroupNames names) : set_(set), names_(std::move(names)) {}
  ~ParamRows() = default;

  FloatParam& add_float(FloatRow row);
  IntParam& add_int(IntRow row);
  BoolParam& add_bool(BoolRow row);
  EnumParam& add_enum(EnumRow row);

  ParamSet& set() const { return set_; }
  const GroupNames& names() const { return names_; }

 private:
  template <class P>
  P& enter(std::unique_ptr<P> param, std::string_view id);

  ParamSet& set_;
  GroupNames names_;
};

class ParamSet : public Params, public ParamRows {
 public:
  ParamSet();
  ~ParamSet() override;

  // [main thread] Every parameter in declaration order.
  std::vector<ParamEntry> param_map() final { return entries_; }
  const std::vector<ParamEntry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

  // {"editor-state": the editor state's JSON} and the product's own fields.
  FieldMap serialize_fields() const final;
  // Applies "editor-state" (a text that does not parse keeps the current size), offers
  // every other key to read_field, and logs each key nobody knows once.
  void deserialize_fields(const FieldMap& fields) final;

  // The persisted editor window size, shared with the editor and the host.
  const std::shared_ptr<EditorState> editor_state = EditorState::create();

 protected:
  // A product's persisted fields beside "editor-state" (most products have none).
  virtual void write_fields(FieldMap& /*fields*/) const {}
  // Applies one stored field; false when the key is not the product's.
  virtual bool read_field(std::string_view /*key*/, std::string_view /*text*/) { return false; }
  // Reports a stored key nobody knows ("Unknown serialized field name: <key>"), at debug
  // level unless the product logs it at another.
  virtual void report_unknown_field(std::string_view key) const;

 private:
  friend class ParamRows;

  std::vector<std::unique_ptr<Param>> owned_;
  std::vector<ParamEntry> entries_;
};

// One group of rows, repeated: derive, declare the group's rows as members, and inherit the
// constructors (using ParamGroup::ParamGroup). index() tells the copy apart, for defaults
// that differ between copies. A group may hold groups of its own (ids and names prefixed
// twice, group "outer/inner").
class ParamGroup : public ParamRows {
 public:
  ParamGroup(ParamSet& set, GroupNames names, std::int32_t index = 0)
      : ParamRows(set, std::move(names)), index_(index) {}
  ParamGroup(ParamGroup& parent, GroupNames names, std::int32_t index = 0);

  std::int32_t index() const { return index_; }
  const std::string& id_prefix() const { return names().id_prefix; }

 private:
  std::int32_t index_;
};

// N groups of one type built in order into owner (a set or a group): group i gets
// names(i) and index i. The eq's bands: make_groups<BandParams, 12>(*this, [](int i) {
// return numbered_group("b", "Band ", i + 1); }).
template <class Group, std::size_t N, class Owner, class Names>
std::array<Group, N> make_groups(Owner& owner, Names&& names) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<Group, N>{{Group(owner, names(static_cast<std::int32_t>(I)), static_cast<std::int32_t>(I))...}};
  }
  (std::make_index_sequence<N>{});
}

}  // namespace brimholt::plugin

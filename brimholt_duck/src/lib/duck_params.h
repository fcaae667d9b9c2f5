// The duck's parameter set as rows: seventeen parameters in the order hosts and preset files
// list them. The units and, for the three integer parameters, the legend of their values live
// in the display names; every float is a plain linear range smoothed linearly over 20 ms,
// with the framework's value texts. Persisted fields: "editor-state" only (the framework's);
// other stored keys are reported at trace level.
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread].
#pragma once

#include <string_view>

#include "framework/plugin/param_set.h"

namespace brimholt::duck {

class DuckParams : public plugin::ParamSet {
 public:
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta"});
  plugin::FloatParam& depth = add_float(unit_row("depth", "Depth", 1.0f));
  plugin::FloatParam& mix = add_float(unit_row("mix", "Mix", 1.0f));
  plugin::FloatParam& threshold = add_float({.id = "threshold",
                                             .name = "Trigger threshold dBFS",
                                             .range = plugin::FloatRange::linear(-72.0f, 0.0f),
                                             .default_value = -24.0f,
                                             .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& node0 = add_float(unit_row("node0", "Volume node 1", 0.0f));
  plugin::FloatParam& node1 = add_float(unit_row("node1", "Volume node 2", 0.1f));
  plugin::FloatParam& node2 = add_float(unit_row("node2", "Volume node 3", 0.65f));
  plugin::FloatParam& node3 = add_float(unit_row("node3", "Volume node 4", 1.0f));
  plugin::FloatParam& node4 = add_float(unit_row("node4", "Volume node 5", 1.0f));
  plugin::FloatParam& output = add_float({.id = "output",
                                          .name = "Output dB",
                                          .range = plugin::FloatRange::linear(-24.0f, 12.0f),
                                          .smoother = plugin::Smoother::linear(20.0f)});
  plugin::IntParam& mode = add_int({.id = "mode", .name = "Trigger: 0 Tempo / 1 Sidechain / 2 MIDI", .range = {0, 2}});
  plugin::IntParam& division = add_int({.id = "division",
                                        .name = "Division: 0 Whole / 1 Half / 2 Quarter / 3 Eighth / 4 Sixteenth / 5 "
                                                "Dotted eighth / 6 Eighth triplet",
                                        .range = {0, 6},
                                        .default_value = 2});
  plugin::FloatParam& time1 = add_float(time_row("time1", "Node time 1 / cycle", 0.15f));
  plugin::FloatParam& time2 = add_float(time_row("time2", "Node time 2 / cycle", 0.5f));
  plugin::FloatParam& time3 = add_float(time_row("time3", "Node time 3 / cycle", 0.85f));
  plugin::IntParam& detector_source =
      add_int({.id = "detector_source", .name = "Detector source", .range = {0, 1}, .default_value = 1});

 protected:
  void report_unknown_field(std::string_view key) const override;

 private:
  // A linear 0..1 row smoothed over 20 ms (the amounts and the node levels).
  static plugin::FloatRow unit_row(const char* id, const char* name, float default_value) {
    return {.id = id,
            .name = name,
            .range = plugin::FloatRange::linear(0.0f, 1.0f),
            .default_value = default_value,
            .smoother = plugin::Smoother::linear(20.0f)};
  }
  // A node time within the cycle, kept off its ends.
  static plugin::FloatRow time_row(const char* id, const char* name, float default_value) {
    return {.id = id,
            .name = name,
            .range = plugin::FloatRange::linear(0.001f, 0.999f),
            .default_value = default_value,
            .smoother = plugin::Smoother::linear(20.0f)};
  }
};

}  // namespace brimholt::duck

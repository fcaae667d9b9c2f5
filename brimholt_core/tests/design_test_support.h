// Shared pieces of the design-system tests: a GUI context that records parameter gestures,
// and a harness preset with the theme of one product.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "brimholt_core/src/design/theme.h"
#include "framework/plugin/gui_context.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::core::test {

// Records begin / set / end by parameter name and applies set values at once, as the
// wrappers' GUI context does.
class RecordingContext final : public plugin::GuiContext {
 public:
  struct Event {
    char kind;  // 'b'egin, 's'et, 'e'nd
    std::string param;
    float value = 0.0f;
    bool operator==(const Event&) const = default;
  };

  void begin_set_parameter(const plugin::Param& p) override { events.push_back({'b', p.name()}); }
  void set_parameter_normalized(const plugin::Param& p, float normalized) override {
    const_cast<plugin::Param&>(p).set_normalized_value(normalized);
    events.push_back({'s', p.name(), normalized});
  }
  void end_set_parameter(const plugin::Param& p) override { events.push_back({'e', p.name()}); }
  plugin::PluginState get_state() override { return {}; }
  void set_state(const plugin::PluginState&) override {}

  std::vector<Event> events;
};

inline testing::HarnessOptions harness_size(float width, float height) {
  testing::HarnessOptions o;
  o.width = width;
  o.height = height;
  return o;
}

// A harness running `frame` in a context themed for `product_id`.
inline testing::GuiHarness themed_harness(std::function<void(gui::Ui&)> frame, std::string product_id = "duck",
                                          testing::HarnessOptions options = {}) {
  return testing::GuiHarness(
      std::move(frame), [product_id](gui::Context& ctx) { install_theme(ctx, product_id); }, options);
}

}  // namespace brimholt::core::test

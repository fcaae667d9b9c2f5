// The stereo analyser's editor on a real display (a private Xvfb server), rendered offscreen
// after a stereo programme with a delayed reference has run through the plug-in: the
// dashboard with the head and with the field card at the default and the smallest size,
// every workspace and sub-panel, and the settings window. The images stay in the build
// folder for review.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "brimholt_scope/src/editor/scope_editor.h"
#include "brimholt_scope/src/lib/scope_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::scope {
namespace {

// Two detuned tones with a little noise, wider on the right; the reference is the left
// channel 48 frames later.
testing::Channels programme(std::size_t frames) {
  testing::Channels in(2, std::vector<float>(frames));
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    seed = seed * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.05;
    const double env = 0.6 + 0.4 * std::sin(2.0 * 3.141592653589793 * 0.7 * t);
    in[0][i] = static_cast<float>(env * 0.4 * std::sin(2.0 * 3.141592653589793 * 220.0 * t) + noise);
    in[1][i] = static_cast<float>(env * 0.35 * std::sin(2.0 * 3.141592653589793 * 223.0 * t + 0.6) - noise);
  }
  return in;
}

class ScopeEditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    const testing::Channels in = programme(4 * 48000);
    testing::Channels ref(2, std::vector<float>(in[0].size()));
    for (std::size_t i = 48; i < ref[0].size(); ++i) ref[0][i] = ref[1][i] = in[0][i - 48];
    host_.render(in, 512, {}, {}, {ref});
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  void render(float w, float h, const std::string& file, std::function<void(gui::Context&)> prepare = {}) {
    SCOPED_TRACE(file);
    testing::render_editor(*editor_, host_.instance(), BRIMHOLT_TEST_ARTIFACTS,
                           testing::EditorRender{w, h, file, std::move(prepare)});
  }

  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<plugin::Editor> editor_;
};

TEST_F(ScopeEditorRender, DashboardWithTheHeadAndWithTheFieldCard) {
  const plugin::EditorSize minimum = editor_->minimum_size();
  for (const bool head : {true, false}) {
    host_.set_param("head_view", head ? 1.0f : 0.0f);
    const std::string tag = head ? "head" : "field";
    render(1600, 900, "scope-editor-" + tag + "-1600x900.png");
    render(1000, 600, "scope-editor-" + tag + "-1000x600.png");
    if (minimum.width != 1000 || minimum.height != 600)
      render(static_cast<float>(minimum.width), static_cast<float>(minimum.height),
             "scope-editor-" + tag + "-minimum.png");
  }
}

TEST_F(ScopeEditorRender, EveryWorkspaceAndSubPanel) {
  const auto shot = [&](int ws, const char* panel_id, int panel) {
    host_.set_param("workspace", static_cast<float>(ws));
    if (panel_id) host_.set_param(panel_id, static_cast<float>(panel));
    render(1600, 900,
           "scope-workspace-" + std::to_string(ws) + (panel_id ? "-" + std::to_string(panel) : "") + "-1600x900.png");
  };
  shot(1, nullptr, 0);
  for (int k = 0; k < 4; ++k) shot(2, "spectrum_panel", k);
  for (int k = 0; k < 4; ++k) shot(3, "dynamics_panel", k);
  shot(4, nullptr, 0);
  shot(5, nullptr, 0);
}

TEST_F(ScopeEditorRender, SettingsWindowForEveryWorkspace) {
  // The window's open flag is the editor's own state: an editor over the plug-in's records
  // whose state has it set.
  auto& p = host_.plugin_as<ScopePlugin>();
  for (int ws = 0; ws <= 5; ++ws) {
    host_.set_param("workspace", static_cast<float>(ws));
    auto state = std::make_shared<ScopeEditorState>();
    state->settings_open = true;
    editor_ = create_scope_editor({p.scope_params(), p.shared(), p.stereo_history(), p.input_history(), state});
    render(1600, 900, "scope-settings-" + std::to_string(ws) + "-1600x900.png");
  }
}

}  // namespace
}  // namespace brimholt::scope

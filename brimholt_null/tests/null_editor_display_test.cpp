// The null utility's editor rendered offscreen on a real display (a private Xvfb server) at
// its default size with a residual playing and at a small size. The images stay in the build
// folder for review.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brimholt_null/src/lib/null_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::null {
namespace {

// A chord on the main input; the reference is the same chord 12 frames late, 1 dB down and
// with one partial missing, so the residual holds that partial and some misalignment.
void play_residual(testing::OfflineHost& host) {
  constexpr std::size_t kFrames = 3 * 48000;
  testing::Channels main(2, std::vector<float>(kFrames));
  testing::Channels reference(2, std::vector<float>(kFrames));
  const double freqs[] = {110.0, 440.0, 1250.0, 3300.0};
  for (std::size_t i = 0; i < kFrames; ++i) {
    double m = 0.0;
    double r = 0.0;
    const double t = static_cast<double>(i) / 48000.0;
    const double late = static_cast<double>(i >= 12 ? i - 12 : 0) / 48000.0;
    for (std::size_t k = 0; k < 4; ++k) {
      m += 0.12 * std::sin(2.0 * 3.141592653589793 * freqs[k] * t);
      if (k != 2) r += 0.12 * 0.891 * std::sin(2.0 * 3.141592653589793 * freqs[k] * late);
    }
    main[0][i] = static_cast<float>(m);
    main[1][i] = static_cast<float>(0.8 * m);
    reference[0][i] = static_cast<float>(r);
    reference[1][i] = static_cast<float>(0.8 * r);
  }
  host.set_param("delay", 10.0f);
  host.set_param("reference_gain", 1.0f);
  host.render(main, 512, {}, {}, {reference});
}

TEST(NullEditorRender, WholeEditorAtItsDefaultAndASmallSize) {
  testing::OfflineHost host(plugin::product_description());
  ASSERT_TRUE(host.activate(48000.0f, 512));
  play_residual(host);
  ASSERT_GT(host.plugin_as<NullPlugin>().residual_level()->load(), 0.0f);
  auto editor = host.plugin().editor(plugin::TaskExecutor::shared());
  ASSERT_NE(editor, nullptr);
  for (const testing::EditorRender& r : {
           testing::EditorRender{1600, 900, "null-editor-1600x900.png"},
           testing::EditorRender{1200, 700, "null-editor-1200x700.png"},
       }) {
    SCOPED_TRACE(r.file);
    testing::render_editor(*editor, host.instance(), BRIMHOLT_TEST_ARTIFACTS, r);
  }
}

}  // namespace
}  // namespace brimholt::null

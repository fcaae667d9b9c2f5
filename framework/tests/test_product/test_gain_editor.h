// The test product's editor: a gain slider and a bypass button written with the GUI layer's
// adapters, so the GUI host, the headless harness and the window shell are exercised before
// any product editor exists. [gui thread]
#pragma once

#include <memory>

#include "framework/gui/ui.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::test_product {

class TestGainParams;

// A horizontal slider over a float parameter's normalised range: a drag is one gesture
// (begin at drag start, a value per dragged frame, end at drag stop); a click on the track
// jumps to the clicked value in one gesture; a double-click resets to the default.
gui::Response parameter_slider(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::FloatParam& param,
                               float width);

// Its layout holds from this size up (smaller than the suite's editors need).
inline constexpr plugin::EditorSize kTestGainMinimumSize{440, 240};

std::unique_ptr<plugin::Editor> create_test_gain_editor(std::shared_ptr<TestGainParams> params);

}  // namespace brimholt::test_product

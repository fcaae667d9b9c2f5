// Shared body runner of popup windows (drop-down lists, menus, popups below a widget,
// context menus): a UI at the popup's content origin whose width follows the widest item of
// the previous frame. [gui thread] Call between the toolkit's BeginPopup and EndPopup.
#pragma once

#include <functional>
#include <memory>

#include "framework/gui/ui.h"

namespace brimholt::gui::detail {

void run_popup_body(Context& ctx, Id popup_id, UiKind kind, std::shared_ptr<const Style> style, float min_width,
                    const std::function<void(Ui&)>& body);

}  // namespace brimholt::gui::detail

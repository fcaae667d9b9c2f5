/*
 * Runs the GUI frame on top of Dear ImGui: events become toolkit input, the caller's closure draws
 * into a full-screen root window, and the draw data comes back scaled to pixels. Presses are
 * resolved before the body runs, so they are tested against the rectangles that widgets recorded
 * in the previous frame. During the body each `interact` call records a rectangle for the next
 * frame and reads the press, drag and focus state already worked out. Toolkit text fields see keys
 * only between the begin and end calls of the keyboard hand-over. The rest serves the body:
 * toolkit style and fonts, popups and tooltips.
 */
#include "framework/gui/context.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "framework/gui/ui.h"

namespace brimholt::gui {

namespace {

// Our indices into the toolkit's key-state array, for the keys its text fields use.
enum KeyIndex : int {
  // Starts at 1 so that 0 is free to mean "no such key" in key_index.
  kKeyTab = 1,
  kKeyLeft,
  kKeyRight,
  kKeyUp,
  kKeyDown,
  kKeyPageUp,
  kKeyPageDown,
  kKeyHome,
  kKeyEnd,
  kKeyInsert,
  kKeyDelete,
  kKeyBackspace,
  kKeySpace,
  kKeyEnter,
  kKeyEscape,
  kKeyA,
  kKeyC,
  kKeyV,
  kKeyX,
  kKeyY,
  kKeyZ,
};

// Letters match in both cases, because Shift or Caps Lock changes the key's text: "v" and "V" both
// give kKeyV. A key that text fields don't use, such as "b", gives 0, and callers must not use
// that as an index.
int key_index(std::string_view key) {
  if (key == "Tab") return kKeyTab;
  if (key == "ArrowLeft") return kKeyLeft;
  if (key == "ArrowRight") return kKeyRight;
  if (key == "ArrowUp") return kKeyUp;
  if (key == "ArrowDown") return kKeyDown;
  if (key == "PageUp") return kKeyPageUp;
  if (key == "PageDown") return kKeyPageDown;
  if (key == "Home") return kKeyHome;
  if (key == "End") return kKeyEnd;
  if (key == "Insert") return kKeyInsert;
  if (key == "Delete") return kKeyDelete;
  if (key == "Backspace") return kKeyBackspace;
  if (key == " ") return kKeySpace;
  if (key == "Enter") return kKeyEnter;
  if (key == "Escape") return kKeyEscape;
  if (key.size() == 1) {
    switch (key[0]) {
      case 'a':
      case 'A': return kKeyA;
      case 'c':
      case 'C': return kKeyC;
      case 'v':
      case 'V': return kKeyV;
      case 'x':
      case 'X': return kKeyX;
      case 'y':
      case 'Y': return kKeyY;
      case 'z':
      case 'Z': return kKeyZ;
      default: break;
    }
  }
  return 0;
}

// Toolkit colours are floats from 0 to 1 with alpha not multiplied in, so a channel of 51 becomes
// 0.2 and 255 becomes 1.
ImVec4 straight_vec4(Color32 c) {
  const auto s = c.to_straight();
  return {static_cast<float>(s[0]) / 255.0f, static_cast<float>(s[1]) / 255.0f, static_cast<float>(s[2]) / 255.0f,
          static_cast<float>(s[3]) / 255.0f};
}

// Both diagonal resize shapes fall back to Move, and shapes without a case here, including the
// toolkit's "none", become Default.
CursorShape cursor_from_toolkit(ImGuiMouseCursor c) {
  switch (c) {
    case ImGuiMouseCursor_TextInput: return CursorShape::Text;
    case ImGuiMouseCursor_ResizeNS: return CursorShape::ResizeVertical;
    case ImGuiMouseCursor_ResizeEW: return CursorShape::ResizeHorizontal;
    case ImGuiMouseCursor_ResizeAll:
    case ImGuiMouseCursor_ResizeNESW:
    case ImGuiMouseCursor_ResizeNWSE: return CursorShape::Move;
    case ImGuiMouseCursor_Hand: return CursorShape::Pointer;
    case ImGuiMouseCursor_NotAllowed: return CursorShape::NotAllowed;
    default: return CursorShape::Default;
  }
}

// Makes a context current for a scope and restores the previous one.
class CurrentContext {
 public:
  explicit CurrentContext(ImGuiContext* ctx) : previous_(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(ctx); }
  // Guards may nest: open_popup holds one while is_popup_open makes another, and each puts back
  // what it found, so they unwind in reverse order.
  ~CurrentContext() { ImGui::SetCurrentContext(previous_); }
  // A copy would restore the previous context a second time, at the wrong moment.
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;

 private:
  ImGuiContext* previous_;
};

// The toolkit doesn't display label text after "##", but still uses it for the window's identity.
constexpr const char* kRootWindowName = "##brimholt-root";

}  // namespace

Context::Context() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  imgui_ = ImGui::CreateContext();
  // configure_toolkit writes to the current context's IO, so the new context must be current
  // first. The caller's context, possibly null, is put back afterwards.
  ImGui::SetCurrentContext(imgui_);
  configure_toolkit();
  ImGui::SetCurrentContext(previous);
  // Both theme slots are filled from the start, because run_frame reads through each of them
  // without a null check.
  styles_[0] = std::make_shared<Style>();
  styles_[1] = std::make_shared<Style>();
}

Context::~Context() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::DestroyContext(imgui_);
  // If our own context was the current one it is now destroyed, and restoring it would leave the
  // toolkit with a dangling pointer.
  if (previous != imgui_) ImGui::SetCurrentContext(previous);
}

void Context::configure_toolkit() {
  ImGuiIO& io = ImGui::GetIO();
  // Null file names stop the toolkit from writing its settings and log files.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags = ImGuiConfigFlags_None;  // no keyboard navigation: our own focus registry
  // Our meshes and long polylines need more than 65536 vertices per list; the OpenGL3
  // renderer honours vertex offsets, and there is no renderer in headless runs.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset | ImGuiBackendFlags_HasMouseCursors;
  io.BackendPlatformName = "brimholt";
  // A drag that starts inside a window's body is then left to the widgets there and doesn't move
  // the window.
  io.ConfigWindowsMoveFromTitleBarOnly = true;
  io.ConfigInputTextCursorBlink = true;
  io.MouseDragThreshold = 6.0f;
  // These double-click limits, 0.3 seconds and 6 points, equal the ones resolve_pointer applies to
  // our own widgets. Change both places together.
  io.MouseDoubleClickTime = 0.3f;
  io.MouseDoubleClickMaxDist = 6.0f;
  // Each entry tells the toolkit which slot of KeysDown holds that key. begin_native_keyboard
  // writes the slots by the same indices, so a key needs both an entry here and a case in
  // key_index.
  io.KeyMap[ImGuiKey_Tab] = kKeyTab;
  io.KeyMap[ImGuiKey_LeftArrow] = kKeyLeft;
  io.KeyMap[ImGuiKey_RightArrow] = kKeyRight;
  io.KeyMap[ImGuiKey_UpArrow] = kKeyUp;
  io.KeyMap[ImGuiKey_DownArrow] = kKeyDown;
  io.KeyMap[ImGuiKey_PageUp] = kKeyPageUp;
  io.KeyMap[ImGuiKey_PageDown] = kKeyPageDown;
  io.KeyMap[ImGuiKey_Home] = kKeyHome;
  io.KeyMap[ImGuiKey_End] = kKeyEnd;
  io.KeyMap[ImGuiKey_Insert] = kKeyInsert;
  io.KeyMap[ImGuiKey_Delete] = kKeyDelete;
  io.KeyMap[ImGuiKey_Backspace] = kKeyBackspace;
  io.KeyMap[ImGuiKey_Space] = kKeySpace;
  io.KeyMap[ImGuiKey_Enter] = kKeyEnter;
  io.KeyMap[ImGuiKey_Escape] = kKeyEscape;
  // Shares the slot of the main Enter key, so text fields can't tell the two apart.
  io.KeyMap[ImGuiKey_KeyPadEnter] = kKeyEnter;
  io.KeyMap[ImGuiKey_A] = kKeyA;
  io.KeyMap[ImGuiKey_C] = kKeyC;
  io.KeyMap[ImGuiKey_V] = kKeyV;
  io.KeyMap[ImGuiKey_X] = kKeyX;
  io.KeyMap[ImGuiKey_Y] = kKeyY;
  io.KeyMap[ImGuiKey_Z] = kKeyZ;
}

void Context::set_fonts(FontDefinitions definitions) { fonts_.set_definitions(std::move(definitions)); }

void Context::set_style_of(Theme theme, Style style) {
  // Replaces the shared pointer instead of editing the style in place, so anything still holding
  // the old pointer keeps a complete, unchanged style.
  styles_[static_cast<std::size_t>(theme)] = std::make_shared<Style>(std::move(style));
}

// The toolkit updates this flag in NewFrame from what its fields asked for in the frame before, so
// a field that has just become active shows up one frame later.
bool Context::text_input_focused() const { return imgui_ && imgui_->IO.WantTextInput; }

// ---------------------------------------------------------------------------------------
// [SECTION] Frames

FrameOutput Context::run_frame(const FrameInput& frame_input, const std::function<void(Ui&)>& run_ui) {
  // The context stays current for the whole frame, body included. Helpers such as feed_toolkit,
  // sync_toolkit_style and interact rely on that and don't set it themselves.
  CurrentContext current(imgui_);
  ImGuiIO& io = ImGui::GetIO();
  in_frame_ = true;

  // Zero, negative and NaN scales fail the comparison and infinity fails isfinite; each of them
  // falls back to 1.
  pixels_per_point_ = frame_input.pixels_per_point > 0.0f && std::isfinite(frame_input.pixels_per_point)
                          ? frame_input.pixels_per_point
                          : 1.0f;
  // The screen is at least 1 by 1 point: a width of 0 or -5 becomes 1, and so does NaN or
  // infinity.
  const float w = std::isfinite(frame_input.width) ? std::max(frame_input.width, 1.0f) : 1.0f;
  const float h = std::isfinite(frame_input.height) ? std::max(frame_input.height, 1.0f) : 1.0f;
  screen_ = Rect::from_min_size({0.0f, 0.0f}, {w, h});
  // Must come before everything that reads input_, such as the time step, pointer, modifiers and
  // frame number below.
  input_.begin_frame(frame_input.events, frame_input.time, frame_input.window_focused);

  // Fonts: the text-style sizes of both themes are always baked.
  std::vector<float> sizes;
  for (const auto& style : styles_)
    for (const auto& [ts, font] : style->text_styles) sizes.push_back(font.size);
  fonts_.set_required_sizes(std::move(sizes));
  // Has to happen before NewFrame, because the toolkit locks the font atlas from there until the
  // frame ends.
  const bool fonts_changed = fonts_.build_if_needed(*io.Fonts, pixels_per_point_);
  if (fonts_changed) {
    // Saved font pointers may refer to fonts from before the rebuild, so they must not be restored
    // later.
    font_stack_.clear();
    io.FontDefault = fonts_.pick(style().font(TextStyle::Body)).font;
  }

  paint_log_.clear();
  widget_log_.clear();
  child_ids_.clear();
  native_ids_.clear();
  cursor_ = CursorShape::Default;
  repaint_ = false;
  // Forgetting the last style forces one full sync per frame, even when the style object is the
  // same.
  synced_style_ = nullptr;
  // Last frame's rectangles become the ones to test against and hits_ starts empty for this frame.
  // This must precede resolve_pointer, which searches hits_prev_.
  hits_prev_.swap(hits_);
  hits_.clear();
  focused_at_start_ = focused_;
  focus_seen_ = false;
  native_text_active_ = false;
  // One flag per raw event, indexed by sequence number, so that typed text is queued for the
  // toolkit only once per frame.
  fed_this_frame_.assign(input_.raw_events().size(), false);

  // The order matters: NewFrame works out the hovered window from the input fed here, and
  // resolve_pointer depends on that window. Escape is handled before the body, so a popup it
  // closes isn't drawn again this frame.
  feed_toolkit(frame_input);
  ImGui::NewFrame();
  resolve_pointer(input_.raw_events());
  close_innermost_popup_on_escape();

  // The sync overwrites the toolkit's whole style, so it must run before the pushes below; done
  // after them, PopStyleVar would bring back stale values.
  sync_toolkit_style(style());
  ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  // NoBringToFrontOnFocus keeps the root behind floating windows when it is clicked.
  ImGui::Begin(kRootWindowName, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoFocusOnAppearing);
  // Popped as soon as the root has begun, so windows opened by the body get the style's own
  // padding, border and rounding.
  ImGui::PopStyleVar(3);
  {
    // The inner scope destroys the root UI while its toolkit window is still open, before End.
    Ui root(*this, Id("brimholt-root"), screen_, screen_, Layout::top_down(Align::Min), style_ptr(),
            ImGui::GetCurrentWindow());
    push_toolkit_font(style().font(TextStyle::Body));
    run_ui(root);
    pop_toolkit_font();
  }
  ImGui::End();

  // Needs the complete body: only now is it known which active and focused widgets were drawn, and
  // hits_ holds the full Tab order.
  end_frame_interactions();
  const ImGuiMouseCursor toolkit_cursor = ImGui::GetMouseCursor();
  ImGui::Render();

  FrameOutput out;
  ImDrawData* dd = ImGui::GetDrawData();
  // Layout is in points but the output is in pixels. At a scale of 2 a vertex at (10, 20) moves to
  // (20, 40), and clip rectangles and display size grow alike. The lists are changed in place,
  // which works because the toolkit rebuilds them each frame.
  if (dd && pixels_per_point_ != 1.0f) {
    const float s = pixels_per_point_;
    for (int n = 0; n < dd->CmdListsCount; ++n) {
      ImDrawList* list = dd->CmdLists[n];
      for (ImDrawVert& v : list->VtxBuffer) {
        v.pos.x *= s;
        v.pos.y *= s;
      }
      for (ImDrawCmd& cmd : list->CmdBuffer) {
        cmd.ClipRect.x *= s;
        cmd.ClipRect.y *= s;
        cmd.ClipRect.z *= s;
        cmd.ClipRect.w *= s;
      }
    }
    dd->DisplayPos.x *= s;
    dd->DisplayPos.y *= s;
    dd->DisplaySize.x *= s;
    dd->DisplaySize.y *= s;
  }
  // Positions are already in pixels, so a renderer that applies this scale must not enlarge them
  // again.
  if (dd) dd->FramebufferScale = ImVec2(1.0f, 1.0f);
  out.draw_data = dd;
  // A cursor set through cursor_ wins over the one the toolkit chose.
  out.cursor = cursor_ != CursorShape::Default ? cursor_ : cursor_from_toolkit(toolkit_cursor);
  // A frame with events asks for another one, which lets widgets respond to the rectangles just
  // recorded. A press still held keeps frames coming; a finished one was already reset above.
  out.repaint_requested = repaint_ || !frame_input.events.empty() || active_.has_value();
  out.fonts_changed = fonts_changed;
  // Read last, after the body and Tab handling have consumed the keys they wanted.
  out.unconsumed_keys = input_.unconsumed_keys();

  memory_.end_frame();
  window_was_focused_ = input_.window_focused();
  in_frame_ = false;
  return out;
}

void Context::feed_toolkit(const FrameInput& frame_input) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(screen_.width(), screen_.height());
  io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
  // The toolkit requires a positive time step, so two frames with the same time stamp still
  // advance by 0.0001 seconds.
  io.DeltaTime = std::max(input_.dt(), 1.0e-4f);
  if (const auto p = input_.pointer_pos()) {
    io.MousePos = ImVec2(p->x, p->y);
  } else {
    // This value is the toolkit's marker for "no mouse", so nothing hovers.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  }
  // A press and release within one frame reach the toolkit as a press now and a release
  // with the next frame.
  for (int b = 0; b < 3; ++b) {
    // The cast relies on the first three PointerButton values having the same order as the
    // toolkit's mouse buttons.
    const auto button = static_cast<PointerButton>(b);
    io.MouseDown[b] = input_.button_down(button) || input_.button_pressed(button);
  }
  // Only the toolkit's own popups and lists scroll by the wheel, in notches (positive:
  // up, and left for the horizontal wheel, as ours).
  io.MouseWheel = input_.wheel_delta().y / kWheelNotchPoints;
  io.MouseWheelH = input_.wheel_delta().x / kWheelNotchPoints;
  const Modifiers m = input_.modifiers();
  io.KeyCtrl = m.ctrl;
  io.KeyShift = m.shift;
  io.KeyAlt = m.alt;
  io.KeySuper = m.super;
  // Keys reach the toolkit only through native keyboard widgets (begin_native_keyboard).
  std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
  // Catches a focus change since the last frame even without an event for it. The events then
  // follow in order, so a loss and return within one frame arrive as false, then true.
  if (frame_input.window_focused != window_was_focused_) io.AddFocusEvent(frame_input.window_focused);
  for (const InputEvent& e : frame_input.events)
    if (e.type == InputEvent::Type::Focus) io.AddFocusEvent(e.focused);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Pointer interactions

bool Context::window_hoverable(ImGuiWindow* window) const {
  // Tells whether the pointer may act on widgets of exactly this window; a child window counts
  // separately from its parent. A focused modal shuts out every window outside it.
  if (!window || !imgui_) return false;
  const ImGuiContext& g = *imgui_;
  if (g.HoveredWindow != window) return false;
  if (g.NavWindow && g.NavWindow->RootWindow) {
    const ImGuiWindow* focused_root = g.NavWindow->RootWindow;
    // A popup or modal that was not shown in the last frame no longer blocks the windows behind
    // it.
    if (focused_root->WasActive && focused_root != window->RootWindow) {
      if (focused_root->Flags & ImGuiWindowFlags_Modal) return false;
      if (focused_root->Flags & ImGuiWindowFlags_Popup) {
        // While a popup has focus only open popups (a menu and its submenus) take the pointer.
        bool open_popup = false;
        for (const ImGuiPopupData& p : g.OpenPopupStack)
          if (p.Window && p.Window == window->RootWindow) open_popup = true;
        if (!open_popup) return false;
      }
    }
  }
  return true;
}

// Searches last frame's entries from the end, because a widget drawn later lies on top: if A and
// then B cover `pos`, B is returned. Entries from windows other than the hovered one are ignored.
std::optional<Context::HitEntry> Context::top_hit(Vec2 pos, bool include_native) const {
  const ImGuiWindow* hovered = imgui_->HoveredWindow;
  if (!hovered || !window_hoverable(const_cast<ImGuiWindow*>(hovered))) return std::nullopt;
  for (auto it = hits_prev_.rbegin(); it != hits_prev_.rend(); ++it) {
    if (it->window != hovered->ID) continue;
    if (!(it->sense.interactive() || (include_native && it->native))) continue;
    // Clipping can leave a rectangle with negative size when the widget is scrolled out of view;
    // such a widget can't be hit.
    if (!it->rect.is_finite_non_negative() || !it->rect.contains(pos)) continue;
    // Native entries carry a click sense of their own, so the test above lets them through. They
    // are dropped here when only our own widgets are wanted.
    if (it->native && !include_native) continue;
    return *it;
  }
  return std::nullopt;
}

// Turns raw pointer events into the single `active_` press that interact later reports. Events
// held back last frame are replayed first, ahead of the new ones.
void Context::resolve_pointer(const InputEvents& events) {
  InputEvents sequence = std::move(deferred_pointer_);
  deferred_pointer_.clear();
  for (const InputEvent& e : events)
    if (e.type == InputEvent::Type::PointerButton || e.type == InputEvent::Type::PointerMoved) sequence.push_back(e);

  const float threshold = style().drag_threshold;
  const double now = input_.time();
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    const InputEvent& e = sequence[i];
    const Vec2 pos{e.x, e.y};
    // The flag stays set once the pointer has gone far enough, so moving back to the start doesn't
    // turn a drag into a click.
    if (active_ && !active_->released && (pos - active_->origin).length() > threshold)
      active_->moved_past_threshold = true;
    if (e.type != InputEvent::Type::PointerButton) continue;
    if (e.pressed) {
      // With press, release, press, release in one frame, the first pair makes a click now and the
      // second pair is replayed next frame. Otherwise the second press would overwrite a click
      // that no widget has seen yet.
      if (active_ && active_->released) {
        // One press-release cycle per frame: the rest waits for the next frame.
        for (std::size_t j = i; j < sequence.size(); ++j)
          if (sequence[j].type == InputEvent::Type::PointerButton) deferred_pointer_.push_back(sequence[j]);
        break;
      }
      const bool double_press =
          last_press_.button == e.button && now - last_press_.time <= 0.3 && (pos - last_press_.pos).length() <= 6.0f;
      // After a double press the stored time lies far in the past, so a third press starts anew:
      // presses at 0.0, 0.2 and 0.4 seconds count as single, double, single.
      last_press_ = {e.button, pos, double_press ? -1.0e9 : now};
      if (double_press) input_.set_double_pressed(e.button);
      if (active_) continue;  // another button while one is held
      const auto target = top_hit(pos, true);
      // A press anywhere but on the focused widget drops the focus. A native field that takes the
      // press regains it through report_native_focus.
      if (!target || target->native || target->id != focused_) focused_ = Id();
      if (!target || target->native) continue;
      Active a;
      a.id = target->id;
      a.button = e.button;
      a.origin = pos;
      a.sense = target->sense;
      a.window = target->window;
      a.double_press = double_press;
      // A widget that senses only drags starts dragging at once; one that also senses clicks waits
      // for the threshold, since the press may still become a click.
      if (a.sense.drag && !a.sense.click) a.drag_started = a.drag_started_this_frame = true;
      active_ = a;
      if (ImGuiWindow* w = ImGui::FindWindowByID(target->window)) {
        // Holding the toolkit's active id keeps its own widgets from reacting to the same press
        // while the button is down.
        ImGui::SetActiveID(target->id.toolkit_id(), w);
        ImGui::FocusWindow(w);
      }
    } else if (active_ && !active_->released && e.button == active_->button) {
      // Only marked here, not cleared, so that the widget can still report the click or the end of
      // the drag during this frame's body.
      active_->released = true;
      active_->release_pos = pos;
    }
  }
  // Checked after all events, so a quick press, move and release within one frame still gives a
  // drag, reported as started and stopped together.
  if (active_ && active_->sense.drag && !active_->drag_started && active_->moved_past_threshold)
    active_->drag_started = active_->drag_started_this_frame = true;

  top_hit_prev_.reset();
  if (const auto p = input_.pointer_pos())
    if (const auto hit = top_hit(*p, false)) top_hit_prev_ = hit->id;
}

// Called while the body draws: stores the widget's rectangle for the next frame's hit test and
// builds its response from the state resolve_pointer left behind.
Response Context::interact(const Ui& ui, Rect rect, Id id, Sense sense) {
  Response r;
  r.ctx_ = this;
  r.style_ = ui.style_ptr();
  r.id = id;
  r.rect = rect;
  r.sense = sense;
  r.enabled = ui.is_enabled();
  // A disabled widget only senses hovering, so it can't click, drag or react to keys, and top_hit
  // looks through it.
  const Sense eff = r.enabled ? sense : Sense::hover();
  // Only the visible part reacts; what the clip rectangle cuts off can't be hit.
  r.interact_rect = rect.intersect(ui.clip_rect());
  // The order of these entries is the drawing order, which both top_hit and Tab movement depend
  // on.
  hits_.push_back({id, r.interact_rect, eff, ui.window() ? ui.window()->ID : 0u, false});
  if (paint_logging_)
    widget_log_.push_back({id, rect, ui.reach_rect(), sense, r.enabled, false, layer_of(ui.window())});

  const auto pointer = input_.pointer_pos();
  const bool in_window = window_hoverable(ui.window());
  r.contains_pointer_ =
      pointer && in_window && r.interact_rect.is_finite_non_negative() && r.interact_rect.contains(*pointer);
  // While a button is held, only the widget it was pressed on counts as hovered (after a
  // press on empty space or on a native widget no clickable widget hovers until release).
  const bool blocked = active_ ? active_->id != id : (input_.any_button_down() && eff.interactive());
  // Another interactive widget was on top here last frame. Widgets that only sense hovering are
  // exempt and may hover together with the one above them.
  const bool covered = eff.interactive() && top_hit_prev_ && *top_hit_prev_ != id;
  r.hovered_ = r.contains_pointer_ && !blocked && !covered;
  if (r.hovered_) r.hover_pos_ = pointer;

  if (active_ && active_->id == id) {
    // Without this mark end_frame_interactions drops the press as belonging to a vanished widget.
    // The toolkit likewise clears an active id that nobody keeps alive.
    active_->seen = true;
    ImGui::KeepAliveID(id.toolkit_id());
    r.button_ = active_->button;
    r.down_on_ = !active_->released;
    r.press_origin_ = active_->origin;
    // After the release the position stays at the release point, even if the pointer moved on
    // within the same frame.
    r.interact_pos_ = active_->released ? active_->release_pos : input_.interact_pos();
    if (eff.drag && active_->drag_started) {
      r.drag_started_ = active_->drag_started_this_frame;
      r.dragged_ = true;
      r.drag_stopped_ = active_->released;
      r.drag_delta_ = input_.pointer_delta();
    }
    if (active_->released && eff.click && active_->release_pos) {
      // The release must fall inside this frame's rectangle, so pressing, sliding off and letting
      // go cancels the click. Movement inside it only cancels when the widget also senses drags.
      const bool over = r.interact_rect.contains(*active_->release_pos);
      const bool was_drag = eff.drag && active_->moved_past_threshold;
      if (over && !was_drag) {
        const auto b = Response::index(active_->button);
        r.clicked_[b] = true;
        r.double_[b] = active_->double_press;
      }
    }
  }

  // The null check matters because an unset focus is a null id too and would match widgets without
  // an id.
  if (!id.is_null() && focused_ == id) {
    focus_seen_ = true;
    if (eff.click) {
      const auto& events = input_.events();
      for (std::size_t i = 0; i < events.size(); ++i) {
        const InputEvent& e = events[i];
        // Repeats are ignored, so holding Enter activates only once. The loop stops right after
        // consuming, leaving further key presses to others.
        if (e.type == InputEvent::Type::Key && e.pressed && !e.repeat && (e.key == "Enter" || e.key == " ")) {
          input_.consume(i);
          r.keyboard_activated_ = true;
          break;
        }
      }
    }
  }
  return r;
}

void Context::register_native_rect(const Ui& ui, Rect rect) {
  // The null id and native flag make a press here resolve to "leave it to the toolkit", and keep
  // our own widgets underneath from receiving it.
  hits_.push_back(
      {Id(), rect.intersect(ui.clip_rect()), Sense::click_only(), ui.window() ? ui.window()->ID : 0u, true});
  if (paint_logging_)
    widget_log_.push_back(
        {Id(), rect, ui.reach_rect(), Sense::click_only(), ui.is_enabled(), true, layer_of(ui.window())});
}

void Context::end_frame_interactions() {
  if (active_) {
    // A press ends once its release has been reported, or when its widget was not drawn this
    // frame, as in a window that closed during a drag.
    if (active_->released || !active_->seen) {
      // The toolkit may have moved on to another widget in the meantime, whose active id must
      // stay.
      if (imgui_->ActiveId == active_->id.toolkit_id()) ImGui::ClearActiveID();
      active_.reset();
    } else {
      active_->drag_started_this_frame = false;
      // The widget has to be drawn again next frame to keep its press.
      active_->seen = false;
    }
  }
  // A focused widget that was not drawn this frame loses focus (unless just requested).
  if (!focused_.is_null() && !focus_seen_ && focus_request_frame_ != input_.frame_number()) focused_ = Id();
  move_focus_by_tab();
}

void Context::move_focus_by_tab() {
  // Tab and Shift+Tab that no widget took move the keyboard focus through the focusable
  // widgets in drawing order; a text field holding the keyboard keeps them.
  if (native_text_active_) return;
  const auto& events = input_.events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    const InputEvent& e = events[i];
    if (e.type != InputEvent::Type::Key || !e.pressed || e.key != "Tab") continue;
    // Tab with Ctrl, Alt or Super stays unconsumed, so it still reaches the application as a
    // shortcut.
    if (e.modifiers.ctrl || e.modifiers.alt || e.modifiers.super) continue;
    std::vector<Id> order;
    for (const HitEntry& h : hits_) {
      if (h.native || h.id.is_null() || !h.sense.focusable || !h.sense.interactive()) continue;
      // A widget that registered several rectangles counts as one stop.
      if (std::find(order.begin(), order.end(), h.id) == order.end()) order.push_back(h.id);
    }
    if (order.empty()) return;
    const auto at = std::find(order.begin(), order.end(), focused_);
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(order.size());
    std::ptrdiff_t next = 0;
    if (at != order.end()) {
      const std::ptrdiff_t cur = at - order.begin();
      // Wraps at both ends: with three widgets, Tab from index 2 goes to 0 and Shift+Tab from 0
      // goes to (0 + 3 - 1) % 3 = 2. Without a focused widget, Tab begins at the first and
      // Shift+Tab at the last.
      next = e.modifiers.shift ? (cur + n - 1) % n : (cur + 1) % n;
    } else if (e.modifiers.shift) {
      next = n - 1;
    }
    // The body has already run, so the widget sees its focus from the next frame. Only one Tab is
    // handled per frame.
    focused_ = order[static_cast<std::size_t>(next)];
    focus_request_frame_ = input_.frame_number();
    input_.consume(i);
    return;
  }
}

std::optional<Id> Context::active_id() const {
  if (!active_) return std::nullopt;
  return active_->id;
}

bool Context::is_being_dragged(Id id) const { return active_ && active_->id == id && active_->drag_started; }

Id Context::unique_child_id(Id id) {
  // The first use of an id in a frame keeps it, the second gets id.with(1), the third id.with(2).
  // Counters restart each frame, so ids stay stable only while equal ids are requested in the same
  // order.
  const int n = child_ids_[id]++;
  return n == 0 ? id : id.with(static_cast<std::uint64_t>(n));
}

// ---------------------------------------------------------------------------------------
// [SECTION] Keyboard focus

void Context::request_focus(Id id) {
  if (id.is_null()) return;
  focused_ = id;
  focus_request_frame_ = input_.frame_number();
  // A toolkit field can't be focused from here, so the wish is also stored for the field to pick
  // up through take_native_focus_request.
  native_focus_request_ = id;
  native_focus_request_frame_ = input_.frame_number();
}

void Context::surrender_focus(Id id) {
  if (id.is_null() || focused_ != id) return;
  focused_ = Id();
  if (native_focus_request_ == id) native_focus_request_ = Id();
  // native_ids_ is emptied at the start of each frame, so a toolkit field is released only if it
  // has an entry from the current frame.
  if (const auto it = native_ids_.find(id); it != native_ids_.end() && imgui_->ActiveId == it->second)
    ImGui::ClearActiveID();
}

bool Context::take_native_focus_request(Id id) {
  if (id.is_null() || native_focus_request_ != id) return false;
  // A request made in frame 10 is honoured through frame 12 and dropped in frame 13, so a field
  // that appears much later doesn't grab the keyboard. It isn't cleared on success:
  // report_native_focus does that once the field is active.
  if (input_.frame_number() - native_focus_request_frame_ > 2) {
    native_focus_request_ = Id();
    return false;
  }
  return true;
}

void Context::report_native_focus(Id id, bool active) {
  if (active) native_text_active_ = true;
  if (active) {
    focused_ = id;
    focus_seen_ = true;
    if (native_focus_request_ == id) native_focus_request_ = Id();
  } else if (focused_ == id) {
    // The field may need a frame or two to become active after a request. Until that time runs
    // out, its inactive reports must not take the focus away.
    const bool pending = native_focus_request_ == id && input_.frame_number() - native_focus_request_frame_ <= 2;
    if (pending) {
      focus_seen_ = true;
    } else {
      focused_ = Id();
    }
  }
}

// ---------------------------------------------------------------------------------------
// [SECTION] Native keyboard hand-over

void Context::begin_native_keyboard() {
  // Opens the keyboard to a single native widget. Each call needs a matching end_native_keyboard
  // right after that widget, or the next one would see the same keys.
  ImGuiIO& io = ImGui::GetIO();
  fed_sequences_.clear();
  fed_keys_.clear();
  const InputEvents& events = input_.events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    const InputEvent& e = events[i];
    // The sequence number selects the event's slot in fed_this_frame_ and is what mark_consumed
    // needs later.
    const std::uint32_t seq = input_.sequence(i);
    if (e.type == InputEvent::Type::Key) {
      // Every key event goes with the widget when it holds the keyboard; the toolkit itself
      // only needs the presses of the keys its text fields handle.
      fed_sequences_.push_back(seq);
      const int k = e.pressed ? key_index(e.key) : 0;
      if (k <= 0) continue;
      io.KeysDown[k] = true;
      // NewFrame has already run and would normally fill these in. A duration of 0 after -1 is
      // what the toolkit takes for a key that went down this frame.
      io.KeysDownDuration[k] = 0.0f;
      io.KeysDownDurationPrev[k] = -1.0f;
      fed_keys_.push_back(k);
    } else if (e.type == InputEvent::Type::Text) {
      // Queued characters can't be handed over twice: with two native widgets in a frame, a second
      // pass would duplicate the text. The event is still listed below, so the widget that takes
      // the keys consumes it.
      if (seq < fed_this_frame_.size() && !fed_this_frame_[seq]) {
        fed_this_frame_[seq] = true;
        io.AddInputCharactersUTF8(e.text.c_str());
      }
      fed_sequences_.push_back(seq);
    }
  }
}

void Context::end_native_keyboard(bool took_keys) {
  ImGuiIO& io = ImGui::GetIO();
  // A duration of -1 means "not down", which leaves neither the next widget nor the next frame
  // with a stuck key.
  for (const int k : fed_keys_) {
    io.KeysDown[k] = false;
    io.KeysDownDuration[k] = -1.0f;
    io.KeysDownDurationPrev[k] = -1.0f;
  }
  // If the widget didn't hold the keyboard, its events stay available to later widgets and the
  // application.
  if (took_keys)
    for (const std::uint32_t seq : fed_sequences_) input_.mark_consumed(seq);
  fed_keys_.clear();
  fed_sequences_.clear();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Toolkit style and fonts

void Context::sync_toolkit_style(const Style& s) {
  // The address alone is not enough, since a style can change in place or a new one can reuse the
  // memory, so the contents are compared with a copy as well.
  if (synced_style_ == &s && s == synced_style_copy_) return;
  synced_style_ = &s;
  synced_style_copy_ = s;
  ImGuiStyle& st = ImGui::GetStyle();
  const Visuals& v = s.visuals;
  const WidgetStates& w = v.widgets;
  ImVec4* c = st.Colors;
  const ImVec4 none(0.0f, 0.0f, 0.0f, 0.0f);
  c[ImGuiCol_Text] = straight_vec4(v.text_color());
  c[ImGuiCol_TextDisabled] = straight_vec4(v.weak_text_color());
  c[ImGuiCol_WindowBg] = straight_vec4(v.window_fill);
  // Transparent, so child areas show the window or panel behind them.
  c[ImGuiCol_ChildBg] = none;
  c[ImGuiCol_PopupBg] = straight_vec4(v.window_fill);
  c[ImGuiCol_Border] = straight_vec4(v.window_stroke.color);
  c[ImGuiCol_BorderShadow] = none;
  c[ImGuiCol_FrameBg] = straight_vec4(w.inactive.bg_fill);
  c[ImGuiCol_FrameBgHovered] = straight_vec4(w.hovered.bg_fill);
  c[ImGuiCol_FrameBgActive] = straight_vec4(w.active.bg_fill);
  c[ImGuiCol_TitleBg] = straight_vec4(v.extreme_bg_color);
  c[ImGuiCol_TitleBgActive] = straight_vec4(w.inactive.bg_fill);
  c[ImGuiCol_TitleBgCollapsed] = straight_vec4(v.extreme_bg_color);
  c[ImGuiCol_MenuBarBg] = straight_vec4(v.panel_fill);
  c[ImGuiCol_ScrollbarBg] = none;
  c[ImGuiCol_ScrollbarGrab] = straight_vec4(w.inactive.bg_fill);
  c[ImGuiCol_ScrollbarGrabHovered] = straight_vec4(w.hovered.bg_fill);
  c[ImGuiCol_ScrollbarGrabActive] = straight_vec4(w.active.bg_fill);
  c[ImGuiCol_CheckMark] = straight_vec4(w.inactive.fg_stroke.color);
  c[ImGuiCol_SliderGrab] = straight_vec4(w.inactive.fg_stroke.color);
  c[ImGuiCol_SliderGrabActive] = straight_vec4(w.active.fg_stroke.color);
  c[ImGuiCol_Button] = straight_vec4(w.inactive.bg_fill);
  c[ImGuiCol_ButtonHovered] = straight_vec4(w.hovered.bg_fill);
  c[ImGuiCol_ButtonActive] = straight_vec4(w.active.bg_fill);
  c[ImGuiCol_Header] = straight_vec4(v.selection.bg_fill);
  c[ImGuiCol_HeaderHovered] = straight_vec4(w.hovered.weak_bg_fill);
  c[ImGuiCol_HeaderActive] = straight_vec4(w.active.weak_bg_fill);
  c[ImGuiCol_Separator] = straight_vec4(w.noninteractive.bg_stroke.color);
  c[ImGuiCol_SeparatorHovered] = straight_vec4(w.hovered.bg_stroke.color);
  c[ImGuiCol_SeparatorActive] = straight_vec4(w.active.bg_stroke.color);
  c[ImGuiCol_ResizeGrip] = straight_vec4(w.inactive.bg_fill);
  c[ImGuiCol_ResizeGripHovered] = straight_vec4(w.hovered.bg_fill);
  c[ImGuiCol_ResizeGripActive] = straight_vec4(w.active.bg_fill);
  c[ImGuiCol_Tab] = straight_vec4(w.inactive.bg_fill);
  c[ImGuiCol_TabHovered] = straight_vec4(w.hovered.bg_fill);
  c[ImGuiCol_TabActive] = straight_vec4(w.active.bg_fill);
  c[ImGuiCol_TabUnfocused] = straight_vec4(w.inactive.bg_fill);
  c[ImGuiCol_TabUnfocusedActive] = straight_vec4(w.inactive.bg_fill);
  c[ImGuiCol_PlotLines] = straight_vec4(v.selection.stroke.color);
  c[ImGuiCol_PlotLinesHovered] = straight_vec4(w.hovered.fg_stroke.color);
  c[ImGuiCol_PlotHistogram] = straight_vec4(v.selection.stroke.color);
  c[ImGuiCol_PlotHistogramHovered] = straight_vec4(w.hovered.fg_stroke.color);
  c[ImGuiCol_TextSelectedBg] = straight_vec4(v.selection.bg_fill);
  c[ImGuiCol_DragDropTarget] = straight_vec4(v.selection.stroke.color);
  // Keyboard navigation by the toolkit is off, so its highlights are kept invisible.
  c[ImGuiCol_NavHighlight] = none;
  c[ImGuiCol_NavWindowingHighlight] = none;
  c[ImGuiCol_NavWindowingDimBg] = none;
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0.0f, 0.0f, 0.0f, 0.35f);

  const Spacing& sp = s.spacing;
  st.Alpha = 1.0f;
  st.DisabledAlpha = v.disabled_alpha;
  // The toolkit has one padding per axis, applied on both sides, so the right and bottom margins
  // are not used here.
  st.WindowPadding = ImVec2(sp.window_margin.left, sp.window_margin.top);
  st.WindowRounding = v.window_rounding;
  st.WindowBorderSize = v.window_stroke.width;
  st.ChildRounding = 0.0f;
  st.ChildBorderSize = 0.0f;
  st.PopupRounding = v.menu_rounding;
  st.PopupBorderSize = v.window_stroke.width;
  st.FramePadding = ImVec2(sp.button_padding.x, sp.button_padding.y);
  st.FrameRounding = w.inactive.rounding;
  st.FrameBorderSize = 0.0f;
  st.ItemSpacing = ImVec2(sp.item_spacing.x, sp.item_spacing.y);
  st.ItemInnerSpacing = ImVec2(sp.item_spacing.x * 0.5f, sp.item_spacing.y);
  st.IndentSpacing = sp.indent;
  st.ScrollbarSize = sp.scroll_bar_width;
  // Half the bar's width gives fully round ends: a width of 8 gets a radius of 4.
  st.ScrollbarRounding = sp.scroll_bar_width * 0.5f;
  st.GrabRounding = w.inactive.rounding;
  st.TabRounding = w.inactive.rounding;
}

void Context::push_toolkit_font(const FontId& font) {
  const FontSystem::Pick p = fonts_.pick(font);
  if (!p.font) {
    ImGui::PushFont(nullptr);
    // An entry is pushed even without a font, so that every pop finds its partner.
    font_stack_.emplace_back(nullptr, 1.0f);
    return;
  }
  font_stack_.emplace_back(p.font, p.font->Scale);
  // Scales from the baked size to the wanted one: 14 points from a font baked at 28 pixels gives
  // 0.5. It must be set before PushFont, which computes the current text size from it.
  p.font->Scale = font.size / p.baked_px;
  ImGui::PushFont(p.font);
}

void Context::pop_toolkit_font() {
  if (font_stack_.empty()) return;
  const auto [font, old_scale] = font_stack_.back();
  font_stack_.pop_back();
  // The scale goes back before PopFont, because the font below may be the same one and its size is
  // recomputed during the pop.
  if (font) font->Scale = old_scale;
  ImGui::PopFont();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Popups and tooltips

bool Context::is_popup_open(Id id) const {
  CurrentContext current(imgui_);
  // Looks through the whole stack of open popups, not just the current nesting level.
  return ImGui::IsPopupOpen(id.toolkit_id(), ImGuiPopupFlags_AnyPopupLevel);
}

void Context::open_popup(Id id) {
  CurrentContext current(imgui_);
  // Opening a popup that is already open could make the toolkit close the ones nested in it.
  if (!is_popup_open(id)) ImGui::OpenPopupEx(id.toolkit_id(), ImGuiPopupFlags_None);
}

void Context::close_popup(Id id) {
  CurrentContext current(imgui_);
  const ImGuiContext& g = *imgui_;
  for (int n = 0; n < g.OpenPopupStack.Size; ++n) {
    if (g.OpenPopupStack[n].PopupId == id.toolkit_id()) {
      // Closes this level and everything above it: closing a menu at level 0 also closes its
      // submenu at level 1. The `true` hands the focus back to the window underneath.
      ImGui::ClosePopupToLevel(n, true);
      return;
    }
  }
}

void Context::toggle_popup(Id id) {
  if (is_popup_open(id)) {
    close_popup(id);
  } else {
    open_popup(id);
  }
}

void Context::close_innermost_popup_on_escape() {
  // A text field keeps Escape for itself (it reverts and lets go); otherwise each press
  // closes one level: a submenu before its menu, the menu before nothing else.
  if (imgui_->OpenPopupStack.Size == 0 || text_input_focused()) return;
  // Consumed before the body runs, so widgets don't act on the same Escape. Two presses with three
  // popups open leave one; surplus presses stop at the empty stack.
  const int presses = input_.consume_key_presses("Escape");
  for (int i = 0; i < presses && imgui_->OpenPopupStack.Size > 0; ++i)
    ImGui::ClosePopupToLevel(imgui_->OpenPopupStack.Size - 1, true);
}

void Context::close_all_popups() {
  CurrentContext current(imgui_);
  // Level 0 is the outermost popup, so the whole stack goes with it.
  if (imgui_->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, true);
}

void Context::show_tooltip(const std::function<void(Ui&)>& add_contents, float width,
                           std::shared_ptr<const Style> tip_style) {
  if (!tip_style) tip_style = style_ptr();
  // Must precede BeginTooltip, since the tooltip's window takes its padding and colours from the
  // toolkit style when it begins.
  sync_toolkit_style(*tip_style);
  ImGui::BeginTooltip();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float wrap = width > 0.0f ? width : tip_style->spacing.tooltip_width;
  // Four screen heights leave long contents room to lay out without being squeezed: 800 points of
  // screen allow 3200.
  const Rect max_rect = Rect::from_min_size({pos.x, pos.y}, {wrap, std::max(screen_.height(), 1.0f) * 4.0f});
  // Several tooltips in one frame get distinct ids this way.
  Ui ui(*this, unique_child_id(Id("brimholt-tooltip")), max_rect, screen_, Layout::top_down(Align::Min), tip_style,
        window, UiKind::Tooltip);
  push_toolkit_font(tip_style->font(TextStyle::Body));
  add_contents(ui);
  // An explicit width is also a minimum; without one the tooltip may be narrower than its wrap
  // width.
  if (width > 0.0f) ui.set_min_width(width);
  pop_toolkit_font();
  const Rect used = ui.min_rect();
  // Reserves the area our layout used as a toolkit item, so the tooltip window fits itself to the
  // contents. The size is at least 1 by 1 for an empty body.
  ImGui::SetCursorScreenPos(ImVec2(used.min.x, used.min.y));
  ImGui::Dummy(ImVec2(std::max(used.width(), 1.0f), std::max(used.height(), 1.0f)));
  ImGui::EndTooltip();
}

void Context::show_tooltip_text(std::string_view text) {
  // The capture is only a view of the text, which is enough because show_tooltip runs the closure
  // before it returns.
  show_tooltip([text](Ui& ui) { ui.label(RichText(text)); });
}

// The foreground list is drawn over all windows, and the painter may cover the whole screen.
Painter Context::foreground_painter() { return Painter(*this, ImGui::GetForegroundDrawList(), screen_); }

}  // namespace brimholt::gui

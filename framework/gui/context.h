// The GUI context of one editor window: the toolkit context (made current for every frame),
// fonts, styles, the frame's input, the temporary memory, the keyboard-focus registry,
// pointer interactions, popups, the cursor and repaint requests.
//
// Frames: `run_frame` feeds the toolkit from the frame's input, runs the UI closure on the
// root UI (covering the whole window) and returns the draw data. Everything here is
// [gui thread]: the thread that runs the frames of this context.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/gui/fonts.h"
#include "framework/gui/frame.h"
#include "framework/gui/id.h"
#include "framework/gui/input.h"
#include "framework/gui/memory.h"
#include "framework/gui/painter.h"
#include "framework/gui/response.h"
#include "framework/gui/style.h"

struct ImGuiWindow;
struct ImFont;

namespace brimholt::gui {

class Ui;

// An interaction area sensed this frame, recorded with the paint log (for the layout checks
// of the tests): its rect, where its UI's contents can be seen (Ui::reach_rect), the layer.
struct WidgetRecord {
  Id id;
  Rect rect;
  Rect reach;
  Sense sense;
  bool enabled = true;
  bool native = false;  // a toolkit widget (text field, drag value, menu)
  std::uint32_t layer = 0;
};

enum class Theme : std::uint8_t { Dark, Light };

class Context {
 public:
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // ---- frames
  // Runs one frame: feeds the toolkit, runs `run_ui` with the root UI, renders. The draw
  // data is in physical pixels and valid until the next frame.
  FrameOutput run_frame(const FrameInput& input, const std::function<void(Ui&)>& run_ui);
  ImGuiContext* imgui_context() const { return imgui_; }
  // Frames run so far.
  std::uint64_t frame_number() const { return input_.frame_number(); }

  // ---- parts
  GuiMemory& memory() { return memory_; }
  const GuiMemory& memory() const { return memory_; }
  Input& input() { return input_; }
  const Input& input() const { return input_; }
  FontSystem& fonts() { return fonts_; }
  const FontSystem& fonts() const { return fonts_; }

  // ---- fonts and style
  // Installs font definitions; the atlas is rebuilt before the next frame.
  void set_fonts(FontDefinitions definitions);
  const FontDefinitions& font_definitions() const { return fonts_.definitions(); }
  // The style of the active theme (dark unless set otherwise).
  const Style& style() const { return *styles_[theme_index()]; }
  std::shared_ptr<const Style> style_ptr() const { return styles_[theme_index()]; }
  void set_style(Style style) { set_style_of(theme_, std::move(style)); }
  const Style& style_of(Theme theme) const { return *styles_[static_cast<std::size_t>(theme)]; }
  void set_style_of(Theme theme, Style style);
  Theme theme() const { return theme_; }
  void set_theme(Theme theme) { theme_ = theme; }

  // ---- window, time, output
  // The window's rectangle in logical points (origin at the top-left).
  Rect screen_rect() const { return screen_; }
  float pixels_per_point() const { return pixels_per_point_; }
  double time() const { return input_.time(); }
  // Asks for another frame at once.
  void request_repaint() { repaint_ = true; }
  void set_cursor_icon(CursorShape shape) { cursor_ = shape; }

  // ---- keyboard focus (custom widgets; native text fields register themselves). Tab and
  // Shift+Tab that no widget consumed move it through the focusable widgets in drawing
  // order; Enter or Space on the focused widget is a click (see Response).
  // Whether a text field held keyboard focus at the end of the previous frame.
  bool text_input_focused() const;
  std::optional<Id> focused() const { return focused_.is_null() ? std::nullopt : std::optional<Id>(focused_); }
  bool has_focus(Id id) const { return !id.is_null() && focused_ == id; }
  bool gained_focus(Id id) const { return has_focus(id) && focused_at_start_ != id; }
  bool lost_focus(Id id) const { return !id.is_null() && focused_at_start_ == id && focused_ != id; }
  // Gives `id` keyboard focus now (a text field takes it from the next frame on).
  void request_focus(Id id);
  // Gives up focus if `id` holds it.
  void surrender_focus(Id id);

  // ---- pointer interactions
  // The widget being pressed or dragged, if any.
  std::optional<Id> active_id() const;
  bool is_being_dragged(Id id) const;

  // ---- popups (the toolkit's popup stack; ids are ours)
  bool is_popup_open(Id id) const;
  void open_popup(Id id);
  void close_popup(Id id);
  void toggle_popup(Id id);
  // Closes every open popup (menus close as a whole).
  void close_all_popups();
  // Escape closes the innermost open popup and nothing else (run at the start of a frame,
  // before any widget sees the key; the key is consumed only when it closed something).
  void close_innermost_popup_on_escape();

  // ---- tooltips: shown at the pointer this frame, stacked when several are shown. A
  // width > 0 fixes the content width; the style defaults to the context's.
  void show_tooltip(const std::function<void(Ui&)>& add_contents, float width = 0.0f,
                    std::shared_ptr<const Style> style = nullptr);
  void show_tooltip_text(std::string_view text);

  // A painter over everything else of this frame.
  Painter foreground_painter();

  // ---- paint log (for tests): what painters drew this frame.
  void set_paint_logging(bool on) { paint_logging_ = on; }
  bool paint_logging() const { return paint_logging_; }
  const std::vector<PaintRecord>& paint_log() const { return paint_log_; }
  void record_paint(PaintRecord r) { paint_log_.push_back(std::move(r)); }
  // The interaction areas of this frame, in the order they were sensed (paint logging only).
  const std::vector<WidgetRecord>& widget_log() const { return widget_log_; }

  // ---- used by UIs and widgets
  Response interact(const Ui& ui, Rect rect, Id id, Sense sense);
  // A rect of a native widget: presses there belong to the toolkit, not to custom widgets.
  void register_native_rect(const Ui& ui, Rect rect);
  // The id of a child UI, salted with its index when the id was already used this frame.
  Id unique_child_id(Id id);
  // Hands this frame's remaining keys and text to the toolkit before a native keyboard
  // widget runs, and takes them back afterwards; `took_keys` marks them consumed.
  void begin_native_keyboard();
  void end_native_keyboard(bool took_keys);
  // Applies `style` to the toolkit's own style before native widgets or windows.
  void sync_toolkit_style(const Style& style);
  // Pushes the bake for `font` as the toolkit's current font; pop with pop_toolkit_font.
  void push_toolkit_font(const FontId& font);
  void pop_toolkit_font();
  // Records the toolkit id of a native widget (so focus can be taken from it).
  void register_native_id(Id id, std::uint32_t toolkit_id) { native_ids_[id] = toolkit_id; }
  // The toolkit's pending focus request for a native text field with this id.
  bool take_native_focus_request(Id id);
  // Native text fields report whether they hold the keyboard.
  void report_native_focus(Id id, bool active);
  // Whether the pointer is over the toolkit window `window` and its content can be hovered.
  bool window_hoverable(ImGuiWindow* window) const;

 private:
  struct HitEntry {
    Id id;
    Rect rect;
    Sense sense;
    std::uint32_t window = 0;  // toolkit window id
    bool native = false;
  };
  struct Active {
    Id id;
    PointerButton button = PointerButton::Primary;
    Vec2 origin;
    Sense sense;
    std::uint32_t window = 0;
    bool double_press = false;
    bool moved_past_threshold = false;
    bool drag_started = false;
    bool drag_started_this_frame = false;
    bool released = false;
    std::optional<Vec2> release_pos;
    bool seen = false;
  };
  struct LastPress {
    PointerButton button = PointerButton::Primary;
    Vec2 pos;
    double time = -1.0e9;
  };

  std::size_t theme_index() const { return static_cast<std::size_t>(theme_); }
  void feed_toolkit(const FrameInput& input);
  void resolve_pointer(const InputEvents& events);
  std::optional<HitEntry> top_hit(Vec2 pos, bool include_native) const;
  void end_frame_interactions();
  void move_focus_by_tab();
  void configure_toolkit();

  ImGuiContext* imgui_ = nullptr;
  FontSystem fonts_;
  GuiMemory memory_;
  Input input_;
  std::shared_ptr<const Style> styles_[2];
  Theme theme_ = Theme::Dark;
  Rect screen_;
  float pixels_per_point_ = 1.0f;
  bool in_frame_ = false;

  // focus registry
  Id focused_;
  Id focused_at_start_;
  bool focus_seen_ = false;
  bool native_text_active_ = false;
  std::uint64_t focus_request_frame_ = 0;
  Id native_focus_request_;
  std::uint64_t native_focus_request_frame_ = 0;

  // interactions
  std::vector<HitEntry> hits_;
  std::vector<HitEntry> hits_prev_;
  std::optional<Id> top_hit_prev_;
  std::optional<Active> active_;
  LastPress last_press_;
  InputEvents deferred_pointer_;  // pointer button events carried into the next frame

  // native keyboard hand-over
  std::vector<std::uint32_t> fed_sequences_;
  std::vector<bool> fed_this_frame_;  // by raw event index
  std::vector<int> fed_keys_;
  std::unordered_map<Id, std::uint32_t> native_ids_;
  std::vector<std::pair<ImFont*, float>> font_stack_;

  // per frame
  CursorShape cursor_ = CursorShape::Default;
  bool repaint_ = false;
  bool paint_logging_ = false;
  std::vector<PaintRecord> paint_log_;
  std::vector<WidgetRecord> widget_log_;
  std::unordered_map<Id, int> child_ids_;
  const Style* synced_style_ = nullptr;
  Style synced_style_copy_;
  bool window_was_focused_ = true;
};

}  // namespace brimholt::gui

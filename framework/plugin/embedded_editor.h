// A product's editor shown inside a host's window, as the CLAP and VST3 wrappers embed it:
// the editor window's lifetime in its parent, the host's DPI scale, the conversions between
// the host's pixels and the editor's logical size, and the hand-shake when the editor's
// size changes on its own (the editor asked for a new size, or a restored state brought
// one). The format's own calls (timers, descriptors, resize requests) stay in the wrappers.
// [main thread] Every call comes from the host's UI thread; not real-time safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/plugin/editor.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::plugin {

// A window size in the host's (physical) pixels.
struct PixelSize {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  bool operator==(const PixelSize&) const = default;
};

class EmbeddedEditor {
 public:
  // Largest side in pixels; the window shell opens nothing larger.
  static constexpr std::uint32_t kMaxSidePixels = 16384;

  // Owns the editor (not null).
  explicit EmbeddedEditor(std::unique_ptr<Editor> editor);
  ~EmbeddedEditor();
  EmbeddedEditor(const EmbeddedEditor&) = delete;
  EmbeddedEditor& operator=(const EmbeddedEditor&) = delete;

  Editor& editor() { return *editor_; }
  // The host's scale (pixels per logical pixel), 1 until the host sets one.
  float scale() const;

  // ---- sizes
  PixelSize to_pixels(EditorSize logical) const;
  EditorSize to_logical(PixelSize pixels) const;
  // The editor's size in pixels.
  PixelSize size() const { return to_pixels(editor_->size()); }
  bool can_resize() const { return editor_->can_resize(); }
  // The nearest size in pixels the editor accepts.
  PixelSize adjust(PixelSize wanted) const;
  // The host resized its window: the editor and its window take the nearest size the
  // editor accepts. False (nothing changed) for a zero side or when the editor refuses.
  bool set_size(PixelSize pixels);

  // A new host scale. False (nothing changed) when it is not a positive number or the
  // editor takes none. An open window keeps drawing at the scale it was opened with until
  // it is opened again (reopen): the wrapper first gives back what it registered for the
  // old window's descriptor, which closing the window closes.
  bool set_scale(float scale);
  // An open window drawing at another scale than the editor's.
  bool needs_reopen() const { return window_ != nullptr && drawn_scale() != scale(); }
  // Closes the window and opens it again in the same parent, at the editor's scale, shown
  // or hidden as it was. False, with the reason in *error, when no window opened again
  // (the editor is then closed).
  bool reopen(std::string* error = nullptr);

  // ---- the window
  // Opens the editor window as a child of the host's window (an X11 Window id or an HWND,
  // as `kind` says); the context outlives it. False, with the reason in *error, when no
  // window opened. A window already open in another parent moves there (opened anew); in
  // the same parent nothing happens.
  bool open(ParentWindow::Kind kind, std::uintptr_t parent, std::shared_ptr<GuiContext> context,
            std::string* error = nullptr);
  void close();
  bool is_open() const { return window_ != nullptr; }
  EditorWindow* window() { return window_.get(); }
  // The window's event descriptor (-1 without a window or descriptor).
  int event_fd() const { return window_ ? window_->event_fd() : -1; }
  // Mapped or not; remembered across reopening. A new window starts hidden unless shown.
  void show();
  void hide();
  bool shown() const { return shown_; }
  // Pumps the window's events and draws when a frame is due.
  void idle();

  // When the editor's size differs from the window's (the editor asked for another size,
  // or a restored state set one), or the window took another scale of its own (the
  // system's DPI changed): asks the host through `ask` (the new size in pixels;
  // true when granted) and then resizes the window, or puts the editor's size back when the
  // host refused. A host that resizes us from inside `ask` keeps the size it chose. Returns
  // whether a request was made.
  bool negotiate_size(const std::function<bool(PixelSize)>& ask);

 private:
  // The scale the open window draws at now.
  float drawn_scale() const;

  std::unique_ptr<Editor> editor_;
  std::unique_ptr<EditorWindow> window_;
  std::shared_ptr<GuiContext> context_;
  ParentWindow::Kind parent_kind_ = ParentWindow::Kind::X11;
  std::uintptr_t parent_ = 0;
  bool shown_ = false;
  float window_scale_ = 1.0f;  // the scale the host last saw the window at
  EditorSize window_size_;     // the logical size the window was last given
  std::uint64_t resizes_ = 0;  // host resizes so far, to see one made during a request
};

}  // namespace brimholt::plugin

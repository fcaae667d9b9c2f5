// The editor interface between a product's editor and the wrappers that show it.
// The GUI host (framework/gui) implements it; products create one in Plugin::editor().
// [gui thread] (the host's main thread in a plug-in, the window thread standalone).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/plugin/editor_state.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::plugin {

struct ParentWindow {
  enum class Kind : std::uint8_t {
    TopLevel,  // a window of its own (the standalone program)
    X11,       // a child of the host's X11 window
    Win32,     // a child of the host's HWND
  };
  Kind kind = Kind::TopLevel;
  std::uintptr_t handle = 0;  // X11: the parent Window id; Win32: the parent HWND
  std::string title;          // TopLevel: the window title
};

// An open editor window; destroying it closes the window.
class EditorWindow {
 public:
  virtual ~EditorWindow() = default;
  // Pumps window events and draws a frame when one is due. Hosts call it from their timer
  // or when event_fd() is readable; the standalone program from its own loop.
  virtual void idle() = 0;
  // A file descriptor that becomes readable when the window has events (-1: none).
  virtual int event_fd() const { return -1; }
  virtual void show() {}
  virtual void hide() {}
  // The host resized the parent: resize to this logical size.
  virtual void set_size(EditorSize /*size*/) {}
  // The user asked to close a top-level window.
  virtual bool close_requested() const { return false; }
  // The scale the window draws at now (pixels per logical pixel). A window that follows
  // the system's DPI changes it on its own; others keep the scale they were opened with.
  virtual float scale() const { return 0.0f; }
};

class Editor {
 public:
  virtual ~Editor() = default;

  // Opens the window. The context outlives the window.
  virtual std::unique_ptr<EditorWindow> spawn(const ParentWindow& parent, std::shared_ptr<GuiContext> context) = 0;
  // Why the last spawn() returned no window ("cannot open display ..."), for the caller to
  // report; empty when the editor logged the reason itself.
  virtual std::string spawn_error() const { return {}; }

  // Logical size (from the persisted editor state).
  virtual EditorSize size() const = 0;
  // Host DPI scale; false when this editor does not take one.
  virtual bool set_scale_factor(float scale) = 0;
  virtual float scale_factor() const = 0;
  virtual bool can_resize() const { return true; }
  // The smallest size this editor's layout holds at; adjust_size never gives less.
  virtual EditorSize minimum_size() const { return {1, 1}; }
  // The nearest size this editor accepts.
  virtual EditorSize adjust_size(EditorSize size) const { return size; }
  // The host resized the window: store the size; false when refused.
  virtual bool set_size(EditorSize size) = 0;
};

}  // namespace brimholt::plugin

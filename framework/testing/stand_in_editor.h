// A stand-in for a product's editor in the plug-in wrappers' tests that need no display:
// its windows record what a real editor window would be asked (parent and context, shown
// or hidden, size and scale, pumps) in a log the test reads. [test thread] Header only.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "framework/plugin/editor.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::testing {

struct StandInEditorLog {
  // What the test sets.
  int fd = 42;                // every window's event descriptor (the system reuses numbers)
  bool refuse_spawn = false;  // spawn opens no window

  int spawns = 0;        // windows asked for
  int open_windows = 0;  // windows open now
  int closed = 0;        // windows closed so far
  plugin::ParentWindow parent;
  std::shared_ptr<plugin::GuiContext> context;
  int idles = 0;
  int shows = 0;
  bool visible = false;  // a window opens mapped, as the window shell's do
  plugin::EditorSize window_size{0, 0};
  float window_scale = 0.0f;  // the editor's scale when the window opened
};

class StandInEditorWindow final : public plugin::EditorWindow {
 public:
  StandInEditorWindow(std::shared_ptr<StandInEditorLog> log, plugin::EditorSize size, float scale)
      : log_(std::move(log)), fd_(log_->fd) {
    ++log_->open_windows;
    log_->window_size = size;
    log_->window_scale = scale;
    log_->visible = true;
  }
  ~StandInEditorWindow() override {
    --log_->open_windows;
    ++log_->closed;
  }
  void idle() override { ++log_->idles; }
  int event_fd() const override { return fd_; }
  void show() override {
    ++log_->shows;
    log_->visible = true;
  }
  void hide() override { log_->visible = false; }
  void set_size(plugin::EditorSize size) override { log_->window_size = size; }

 private:
  std::shared_ptr<StandInEditorLog> log_;
  int fd_;
};

// 800 x 600 logical pixels at first; takes any size of at least 400 x 300 and any scale.
class StandInEditor final : public plugin::Editor {
 public:
  explicit StandInEditor(std::shared_ptr<StandInEditorLog> log) : log_(std::move(log)) {}

  std::unique_ptr<plugin::EditorWindow> spawn(const plugin::ParentWindow& parent,
                                              std::shared_ptr<plugin::GuiContext> context) override {
    ++log_->spawns;
    if (log_->refuse_spawn) return nullptr;
    log_->parent = parent;
    log_->context = std::move(context);
    return std::make_unique<StandInEditorWindow>(log_, size_, scale_);
  }
  std::string spawn_error() const override { return "refused by the test"; }
  plugin::EditorSize size() const override { return size_; }
  bool set_scale_factor(float scale) override {
    scale_ = scale;
    return true;
  }
  float scale_factor() const override { return scale_; }
  plugin::EditorSize adjust_size(plugin::EditorSize s) const override {
    return {std::max(s.width, 400u), std::max(s.height, 300u)};
  }
  bool set_size(plugin::EditorSize s) override {
    size_ = s;
    return true;
  }

 private:
  std::shared_ptr<StandInEditorLog> log_;
  plugin::EditorSize size_{800, 600};
  float scale_ = 1.0f;
};

}  // namespace brimholt::testing

// What an editor sees of its plug-in: parameter gestures, the whole state, and the host
// keyboard policy. [gui thread] unless noted.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/plugin/param.h"
#include "framework/plugin/state.h"

namespace brimholt::plugin {

// Which keys a focused editor keeps and which go back to the host.
struct HostKeyboardPolicy {
  enum class Mode : std::uint8_t {
    ConsumeAll = 0,     // a text field is being edited: the editor keeps every key
    PassAll = 1,        // a host shortcut is being typed (Ctrl, Command or Alt held)
    ConsumeListed = 2,  // the editor keeps the listed keys, the host gets the rest
  };
  Mode mode = Mode::ConsumeListed;
  std::vector<std::string> keys;  // W3C KeyboardEvent.key values ("ArrowLeft", "Enter", ...)

  bool operator==(const HostKeyboardPolicy&) const = default;

  // Whether the editor keeps a key press with this logical key name under this policy.
  bool editor_keeps(std::string_view key) const;
};

// The slot an editor writes its keyboard policy into; the window shell reads it when it
// routes key events. [any thread]
class KeyboardPolicySlot {
 public:
  void set(HostKeyboardPolicy policy) {
    std::lock_guard lock(mutex_);
    if (policy == policy_) return;
    policy_ = std::move(policy);
    ++changes_;
  }
  HostKeyboardPolicy get() const {
    std::lock_guard lock(mutex_);
    return policy_;
  }
  // How many times the policy changed (tests and the shell use it to notice updates).
  std::uint64_t changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
  }

 private:
  mutable std::mutex mutex_;
  HostKeyboardPolicy policy_;
  std::uint64_t changes_ = 0;
};

// Implemented by each wrapper. Parameter edits are synchronous: after
// set_parameter_normalized the parameter already holds the new value (the next frame reads
// it back); the change is queued for the host and the audio thread.
class GuiContext {
 public:
  virtual ~GuiContext() = default;

  virtual void begin_set_parameter(const Param& param) = 0;
  virtual void set_parameter_normalized(const Param& param, float normalized) = 0;
  virtual void end_set_parameter(const Param& param) = 0;

  // The complete current state (every parameter and persisted field).
  virtual PluginState get_state() = 0;
  // Replaces every parameter value and persisted field at once; a later get_state returns
  // them. The host is told that values changed.
  virtual void set_state(const PluginState& state) = 0;

  // Asks the host to resize the editor window to the size now in the editor state.
  virtual bool request_resize() { return false; }
};

// The editor's handle for edits: begin, one or more values, end, per gesture.
class ParamSetter {
 public:
  explicit ParamSetter(GuiContext& context) : context_(&context) {}

  void begin_set_parameter(const Param& param) const { context_->begin_set_parameter(param); }
  void set_parameter_normalized(const Param& param, float normalized) const {
    context_->set_parameter_normalized(param, normalized);
  }
  // A plain value, converted through the parameter's range.
  void set_parameter(const Param& param, float plain) const {
    context_->set_parameter_normalized(param, param.preview_normalized(plain));
  }
  void end_set_parameter(const Param& param) const { context_->end_set_parameter(param); }

  GuiContext& context() const { return *context_; }

 private:
  GuiContext* context_;
};

}  // namespace brimholt::plugin

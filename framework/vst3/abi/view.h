// Our declarations of the VST3 binary interface, part 6: the editor view, the host frame
// around it, content scaling and the Linux run loop (timers and file-descriptor handlers).
// Layouts and vtable order follow the published ABI exactly. [any thread] Declarations only.
#pragma once

#include "framework/vst3/abi/base.h"

namespace brimholt::vst3::abi {

struct ViewRect {
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
  int32 width() const { return right - left; }
  int32 height() const { return bottom - top; }
};

inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kPlatformTypeHWND = "HWND";

class IPlugFrame;

class IPlugView : public FUnknown {
 public:
  virtual tresult BRIMHOLT_VST3_API isPlatformTypeSupported(FIDString type) = 0;
  virtual tresult BRIMHOLT_VST3_API attached(void* parent, FIDString type) = 0;
  virtual tresult BRIMHOLT_VST3_API removed() = 0;
  virtual tresult BRIMHOLT_VST3_API onWheel(float distance) = 0;
  virtual tresult BRIMHOLT_VST3_API onKeyDown(char16 key, int16 key_code, int16 modifiers) = 0;
  virtual tresult BRIMHOLT_VST3_API onKeyUp(char16 key, int16 key_code, int16 modifiers) = 0;
  virtual tresult BRIMHOLT_VST3_API getSize(ViewRect* size) = 0;
  virtual tresult BRIMHOLT_VST3_API onSize(ViewRect* new_size) = 0;
  virtual tresult BRIMHOLT_VST3_API onFocus(TBool state) = 0;
  virtual tresult BRIMHOLT_VST3_API setFrame(IPlugFrame* frame) = 0;
  virtual tresult BRIMHOLT_VST3_API canResize() = 0;
  virtual tresult BRIMHOLT_VST3_API checkSizeConstraint(ViewRect* rect) = 0;
  static constexpr Uid iid = make_iid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

 protected:
  ~IPlugView() = default;
};

class IPlugFrame : public FUnknown {
 public:
  virtual tresult BRIMHOLT_VST3_API resizeView(IPlugView* view, ViewRect* new_size) = 0;
  static constexpr Uid iid = make_iid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

 protected:
  ~IPlugFrame() = default;
};

class IPlugViewContentScaleSupport : public FUnknown {
 public:
  using ScaleFactor = float;
  virtual tresult BRIMHOLT_VST3_API setContentScaleFactor(ScaleFactor factor) = 0;
  static constexpr Uid iid = make_iid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

 protected:
  ~IPlugViewContentScaleSupport() = default;
};

using FileDescriptor = int;
using TimerInterval = uint64;

class IEventHandler : public FUnknown {
 public:
  virtual void BRIMHOLT_VST3_API onFDIsSet(FileDescriptor fd) = 0;
  static constexpr Uid iid = make_iid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

 protected:
  ~IEventHandler() = default;
};

class ITimerHandler : public FUnknown {
 public:
  virtual void BRIMHOLT_VST3_API onTimer() = 0;
  static constexpr Uid iid = make_iid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

 protected:
  ~ITimerHandler() = default;
};

// The host's run loop on Linux, offered by the plug frame.
class IRunLoop : public FUnknown {
 public:
  virtual tresult BRIMHOLT_VST3_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
  virtual tresult BRIMHOLT_VST3_API unregisterEventHandler(IEventHandler* handler) = 0;
  virtual tresult BRIMHOLT_VST3_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
  virtual tresult BRIMHOLT_VST3_API unregisterTimer(ITimerHandler* handler) = 0;
  static constexpr Uid iid = make_iid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

 protected:
  ~IRunLoop() = default;
};

}  // namespace brimholt::vst3::abi

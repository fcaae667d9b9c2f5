#include "framework/platform/process_exit.h"

#include <windows.h>

namespace brimholt::platform {

bool process_is_exiting() {
  using ShutdownInProgressFn = BOOLEAN(WINAPI*)();
  static const auto in_progress = reinterpret_cast<ShutdownInProgressFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
  return in_progress != nullptr && in_progress() != FALSE;
}

}  // namespace brimholt::platform

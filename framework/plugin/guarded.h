// Runs a plug-in entry point's body so that no exception unwinds into the host: a throw is
// logged, naming the interface and the call, and the call returns its failure value.
// Shared by the CLAP and VST3 wrappers. [main thread] (the calls that may allocate or run
// product code); not for the audio thread, which never throws.
#pragma once

#include <exception>
#include <type_traits>

#include "framework/plugin/log.h"

namespace brimholt::plugin {

// `api` names the plug-in interface ("CLAP", "VST3") and `what` the call, as the log shows
// them: "<api> <what> failed: <reason>".
template <class R, class F>
R guarded(const char* api, const char* what, R failure, F&& f) noexcept {
  try {
    return f();
  } catch (const std::exception& e) {
    try {
      log_error("{} {} failed: {}", api, what, e.what());
    } catch (...) {
    }
  } catch (...) {
  }
  return failure;
}

template <class F>
void guarded(const char* api, const char* what, F&& f) noexcept {
  guarded(api, what, 0, [&] {
    f();
    return 0;
  });
}

}  // namespace brimholt::plugin

// Runs a plug-in entry point's body so that no exception unwinds into the host: a throw is
// logged and the call returns its failure value. [main thread] (the calls that may
// allocate); not for the audio thread, which never throws.
#pragma once

#include <exception>
#include <type_traits>

#include "framework/plugin/log.h"

namespace brimholt::clap {

template <class R, class F>
R guarded(const char* what, R failure, F&& f) noexcept {
  try {
    return f();
  } catch (const std::exception& e) {
    try {
      plugin::log_error("CLAP {} failed: {}", what, e.what());
    } catch (...) {
    }
  } catch (...) {
  }
  return failure;
}

template <class F>
void guarded(const char* what, F&& f) noexcept {
  guarded(what, 0, [&] {
    f();
    return 0;
  });
}

}  // namespace brimholt::clap

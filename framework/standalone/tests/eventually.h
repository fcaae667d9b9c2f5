// Polls a condition until it holds or the time is up, for tests that watch other threads
// and processes. [test thread]
#pragma once

#include <chrono>
#include <thread>

namespace brimholt::standalone::testing {

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace brimholt::standalone::testing

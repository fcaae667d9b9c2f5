// Captures the framework logger's lines at debug level for the life of the object, so a
// test can count what was logged. [test thread]
#pragma once

#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>
#include <string>

#include "framework/plugin/log.h"

namespace brimholt::testing {

class LogCapture {
 public:
  LogCapture() {
    plugin::set_log_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(out_));
    plugin::logger().set_level(spdlog::level::debug);
  }
  ~LogCapture() {
    plugin::set_log_sink(nullptr);
    plugin::logger().set_level(spdlog::level::info);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return out_.str(); }
  // How many times needle occurs in what was logged.
  std::size_t count(const std::string& needle) const {
    const std::string all = text();
    std::size_t n = 0;
    for (auto pos = all.find(needle); pos != std::string::npos; pos = all.find(needle, pos + 1)) ++n;
    return n;
  }

 private:
  std::ostringstream out_;
};

}  // namespace brimholt::testing

// Collects the framework logger's lines while a test runs, so tests can check what the
// standalone host says. [any thread]
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "framework/plugin/log.h"
#include "framework/standalone/tests/eventually.h"

namespace brimholt::standalone::testing {

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<Sink>()) { plugin::set_log_sink(sink_); }
  ~LogCapture() { plugin::set_log_sink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }
  std::string text() const {
    std::string out;
    for (const auto& l : lines()) out += l + "\n";
    return out;
  }
  bool contains(std::string_view needle) const { return text().find(needle) != std::string::npos; }
  // Waits up to `timeout` for a line containing the needle.
  bool wait_for(std::string_view needle, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return eventually([&] { return contains(needle); }, timeout);
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    mutable std::mutex lines_mutex;
    std::vector<std::string> lines;

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(lines_mutex);
      lines.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}
  };
  std::shared_ptr<Sink> sink_;
};

}  // namespace brimholt::standalone::testing

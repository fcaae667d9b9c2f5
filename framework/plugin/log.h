// Framework logger: every line of the plug-ins, the standalone programs and the tests goes
// through here, to standard error (or a sink a test installs).
// [any thread except the audio thread] Formatting allocates; process() never logs.
//
// The level comes from BRIMHOLT_LOG (trace, debug, info, warn, error, off); default info.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include <spdlog/spdlog.h>

namespace brimholt::plugin {

spdlog::logger& logger();

// Replaces the sinks of the framework logger (tests capture lines this way); an empty
// pointer restores standard error.
void set_log_sink(std::shared_ptr<spdlog::sinks::sink> sink);

template <typename... Args>
void log_trace(spdlog::format_string_t<Args...> f, Args&&... args) {
  logger().trace(f, std::forward<Args>(args)...);
}
template <typename... Args>
void log_debug(spdlog::format_string_t<Args...> f, Args&&... args) {
  logger().debug(f, std::forward<Args>(args)...);
}
template <typename... Args>
void log_info(spdlog::format_string_t<Args...> f, Args&&... args) {
  logger().info(f, std::forward<Args>(args)...);
}
template <typename... Args>
void log_warn(spdlog::format_string_t<Args...> f, Args&&... args) {
  logger().warn(f, std::forward<Args>(args)...);
}
template <typename... Args>
void log_error(spdlog::format_string_t<Args...> f, Args&&... args) {
  logger().error(f, std::forward<Args>(args)...);
}

// An invariant of the program does not hold: log the message, flush, abort.
[[noreturn]] void fatal(std::string_view message);

}  // namespace brimholt::plugin

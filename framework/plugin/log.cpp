#include "framework/plugin/log.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include <spdlog/sinks/stdout_sinks.h>

namespace brimholt::plugin {

namespace {

spdlog::level::level_enum level_from_environment() {
  const char* env = std::getenv("BRIMHOLT_LOG");
  if (!env || !*env) return spdlog::level::info;
  const auto level = spdlog::level::from_str(env);
  // from_str answers "off" for anything it does not know; only honour a real "off".
  if (level == spdlog::level::off && std::string(env) != "off") return spdlog::level::info;
  return level;
}

std::shared_ptr<spdlog::logger> make_logger() {
  // A logger of our own, not registered globally: each plug-in binary keeps its own copy,
  // and a host may load several of them.
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  auto l = std::make_shared<spdlog::logger>("brimholt", sink);
  l->set_level(level_from_environment());
  l->set_pattern("[%H:%M:%S.%e] [brimholt] [%l] %v");
  l->flush_on(spdlog::level::warn);
  return l;
}

std::shared_ptr<spdlog::logger>& instance() {
  static std::shared_ptr<spdlog::logger> l = make_logger();
  return l;
}

}  // namespace

spdlog::logger& logger() { return *instance(); }

void set_log_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
  auto& l = instance();
  auto& sinks = l->sinks();
  sinks.clear();
  if (sink) {
    sinks.push_back(std::move(sink));
  } else {
    sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
  }
}

void fatal(std::string_view message) {
  logger().critical("{}", message);
  logger().flush();
  std::abort();
}

}  // namespace brimholt::plugin

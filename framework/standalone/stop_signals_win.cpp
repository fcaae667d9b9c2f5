#include "framework/standalone/stop_signals.h"

#include <windows.h>

#include <cassert>
#include <csignal>

namespace brimholt::standalone {

namespace {

std::atomic<int> g_signal{0};
std::atomic<bool> g_requested{false};
std::atomic<bool> g_installed{false};

void record(int signal) {
  int expected = 0;
  g_signal.compare_exchange_strong(expected, signal);
  g_requested.store(true);
}

// Console events arrive on a thread of their own. Returning TRUE keeps the process alive
// for the main loop to stop cleanly; closing the console gives it a few seconds.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: record(SIGINT); return TRUE;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: record(SIGTERM); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

struct StopSignals::Previous {};

StopSignals::StopSignals() {
  [[maybe_unused]] const bool was_installed = g_installed.exchange(true);
  assert(!was_installed && "one StopSignals at a time");
  g_signal.store(0);
  g_requested.store(false);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(on_console_event, FALSE);
  g_installed.store(false);
}

bool StopSignals::requested() const { return g_requested.load(); }

int StopSignals::signal_number() const { return g_signal.load(); }

void StopSignals::request() { g_requested.store(true); }

}  // namespace brimholt::standalone

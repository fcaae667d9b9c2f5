// A private JACK server for one test: jackd with the dummy driver under a server name no
// other test run on this machine uses, made the default for this process and its children
// (JACK_DEFAULT_SERVER), stopped when the object goes away. [test thread]
//
// JACK keeps one registry for the whole machine with room for eight servers, and servers
// starting and stopping side by side disturb each other's clients. So these test servers
// take turns: each holds a machine-wide lock file while it runs, whoever runs the suite.
#pragma once

#include <memory>
#include <string>

#include "framework/standalone/jack_library.h"
#include "framework/standalone/tests/child_process.h"

namespace brimholt::standalone::testing {

// A machine-wide lock (flock on a file in the temporary folder), held for the object's life.
class MachineLock {
 public:
  explicit MachineLock(const std::string& name);
  ~MachineLock();
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

class JackServer {
 public:
  // Starts jackd -n <unique> -d dummy -r <rate> -p <period> and waits until it takes
  // clients. ok() tells whether that worked; error() why not.
  explicit JackServer(int sample_rate = 48000, int period = 256);
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }
  const JackApi& api() const { return *api_; }
  // jackd is still running.
  bool alive() { return process_ && process_->running(); }
  std::string log() const { return process_ ? process_->output() : std::string(); }
  // Stops jackd; true when it ended by itself on SIGTERM.
  bool stop();

 private:
  MachineLock lock_{"brimholt-jack-test-server.lock"};
  std::string name_;
  const JackApi* api_ = nullptr;
  std::unique_ptr<ChildProcess> process_;
  std::string previous_default_;
  bool had_previous_ = false;
  bool ok_ = false;
  std::string error_;
};

// A server name that no server runs under, for tests that need JACK to be absent.
std::string unused_jack_server_name();

// Opens a client of the default server, or nullptr.
jack_client_t* open_test_client(const JackApi& api, const std::string& name);

}  // namespace brimholt::standalone::testing

// Starts a program for a test with a changed environment, its standard output and error
// going to files in a private temporary folder; signals it, waits for it with a timeout
// and reads what it printed. [test thread]
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brimholt::standalone::testing {

// A private folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class ChildProcess {
 public:
  // env: variables to set; a value of std::nullopt removes the variable.
  ChildProcess(std::vector<std::string> argv, const std::map<std::string, std::optional<std::string>>& env = {});
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void signal(int sig);
  // The exit status, or -1000 - signal when killed by one, or nullopt on timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  bool running();

  std::string output() const;  // standard output and error, interleaved as written
  // Waits until the output contains the text or the child ends.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout);

 private:
  TempDir dir_;
  std::string log_path_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace brimholt::standalone::testing

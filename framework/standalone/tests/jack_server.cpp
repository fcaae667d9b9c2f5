#include "framework/standalone/tests/jack_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace brimholt::standalone::testing {

namespace {

std::string unique_name(const char* kind) {
  static std::atomic<int> counter{0};
  return std::string("brimholt-") + kind + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
}

}  // namespace

MachineLock::MachineLock(const std::string& name) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  fchmod(fd, 0666);  // other users on this machine take turns through the same file
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(100);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() > end) {
      close(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fd_ = fd;
}

MachineLock::~MachineLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

std::string unused_jack_server_name() { return unique_name("absent"); }

jack_client_t* open_test_client(const JackApi& api, const std::string& name) {
  jack_status_t status{};
  return api.client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
}

JackServer::JackServer(int sample_rate, int period) : name_(unique_name("jack")) {
  if (!lock_.held()) {
    error_ = "timed out waiting for the other JACK test servers on this machine";
    return;
  }
  std::string why;
  api_ = load_jack(&why);
  if (!api_) {
    error_ = why;
    return;
  }
  if (const char* prev = std::getenv("JACK_DEFAULT_SERVER")) {
    previous_default_ = prev;
    had_previous_ = true;
  }
  setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  // A generous client timeout: the suite runs many tests at once on a shared machine.
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"jackd", "-n", name_, "-t", "5000", "-d", "dummy",
                                                                     "-r", std::to_string(sample_rate), "-p",
                                                                     std::to_string(period)});
  if (!process_->started()) {
    error_ = "could not start jackd";
    return;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    if (!process_->running()) {
      error_ = "jackd exited: " + process_->output();
      return;
    }
    if (jack_client_t* probe = open_test_client(*api_, "probe")) {
      api_->client_close(probe);
      ok_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error_ = "jackd did not take clients: " + process_->output();
}

bool JackServer::stop() {
  if (!process_) return false;
  process_->signal(SIGTERM);
  const auto status = process_->wait(std::chrono::seconds(10));
  process_.reset();  // kills it if it hangs
  return status.has_value();
}

JackServer::~JackServer() {
  stop();
  // Clients that outlived the server leave their semaphore files behind; they carry this
  // server's unique name.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("jack_sem.", 0) == 0 && file.find("_" + name_ + "_") != std::string::npos) {
      std::filesystem::remove(entry.path(), ec);
    }
  }
  if (had_previous_) {
    setenv("JACK_DEFAULT_SERVER", previous_default_.c_str(), 1);
  } else {
    unsetenv("JACK_DEFAULT_SERVER");
  }
}

}  // namespace brimholt::standalone::testing

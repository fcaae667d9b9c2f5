#include "framework/standalone/dummy_backend.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/plugin/log.h"

namespace brimholt::standalone {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// A thread woken this many periods late skips ahead instead of rushing to catch up.
constexpr std::int64_t kMaxLatePeriods = 4;

std::int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

void sleep_until_ns(std::int64_t deadline) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadline / kNanosPerSecond);
  ts.tv_nsec = static_cast<long>(deadline % kNanosPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

class DummyBackend final : public AudioBackend {
 public:
  DummyBackend(const StreamRequest& request, StreamFormat format)
      : format_(format),
        outputs_(request.layout.main_output_channels, std::vector<float>(format.max_period_frames, 0.0f)),
        output_ptrs_(request.layout.main_output_channels, nullptr),
        input_ptrs_(request.layout.main_input_channels, nullptr) {
    for (std::size_t c = 0; c < outputs_.size(); ++c) output_ptrs_[c] = outputs_[c].data();
    std::uint32_t aux = 0;
    for (const auto n : request.layout.aux_input_channels) aux += n;
    aux_ptrs_.assign(aux, nullptr);
  }
  ~DummyBackend() override { stop(); }

  const char* name() const override { return "dummy"; }
  StreamFormat format() const override { return format_; }

  bool start(StreamProcessor& processor, std::string* error) override {
    if (thread_.joinable()) return true;
    processor_ = &processor;
    running_.store(true, std::memory_order_release);
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
      running_.store(false);
      if (error) *error = std::string("could not start the audio thread: ") + e.what();
      return false;
    }
    // Real-time priority when the system grants it; the dummy stream runs either way.
    sched_param param{};
    param.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO) + 10);
    if (const int rc = pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &param); rc != 0) {
      plugin::log_debug("Dummy audio thread runs without real-time priority: {}", std::strerror(rc));
    }
    return true;
  }

  void stop() override {
    running_.store(false, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    const std::uint32_t frames = format_.max_period_frames;
    const std::int64_t period_ns = static_cast<std::int64_t>(
        static_cast<double>(frames) * static_cast<double>(kNanosPerSecond) / static_cast<double>(format_.sample_rate));
    const PeriodBuffers period{frames, input_ptrs_, output_ptrs_, aux_ptrs_, {}};
    std::int64_t deadline = now_ns();
    while (running_.load(std::memory_order_acquire)) {
      processor_->process(period);
      deadline += period_ns;
      const std::int64_t now = now_ns();
      if (now - deadline > kMaxLatePeriods * period_ns) deadline = now;
      sleep_until_ns(deadline);
    }
  }

  const StreamFormat format_;
  std::vector<std::vector<float>> outputs_;
  std::vector<float*> output_ptrs_;
  std::vector<const float*> input_ptrs_;  // all null: silent input
  std::vector<const float*> aux_ptrs_;
  StreamProcessor* processor_ = nullptr;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioBackend> open_dummy_backend(const StreamRequest& request, StreamFormat format) {
  return std::make_unique<DummyBackend>(request, format);
}

}  // namespace brimholt::standalone

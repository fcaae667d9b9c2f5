// The console reporter plus the fastest repetition of every benchmark (the one least
// disturbed by the rest of the machine), for the summary a bench program prints at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_signals.h"

namespace brimholt::bench {

class FastestRuns : public benchmark::ConsoleReporter {
 public:
  enum class Clock { cpu, real };
  explicit FastestRuns(Clock clock = Clock::cpu) : clock_(clock) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) {
        errors_[r.run_name.function_name] = r.error_message;
      } else if (r.iterations > 0 && r.run_type == Run::RT_Iteration) {
        const double time = clock_ == Clock::cpu ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
        const double seconds = time / benchmark::GetTimeUnitMultiplier(r.time_unit);
        auto [it, added] = seconds_.try_emplace(r.run_name.function_name, seconds);
        if (!added && seconds < it->second) it->second = seconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Seconds per iteration of each benchmark's fastest repetition, by benchmark name.
  const std::map<std::string, double>& seconds() const { return seconds_; }
  // The message of each benchmark that reported an error instead of a time.
  const std::map<std::string, std::string>& errors() const { return errors_; }

 private:
  Clock clock_;
  std::map<std::string, double> seconds_;
  std::map<std::string, std::string> errors_;
};

// A stereo frame's share of one iteration that runs the whole noise signal.
inline double ns_per_frame(double seconds_per_iteration) {
  return seconds_per_iteration * 1e9 / static_cast<double>(kFrames);
}

// Every benchmark of `runs` as ns per frame and times real time at kRate.
inline void print_per_frame(const FastestRuns& runs, int name_width = 28) {
  for (const auto& [name, seconds] : runs.seconds()) {
    const double ns = ns_per_frame(seconds);
    std::printf("  %-*s %8.1f ns/frame  %8.0fx realtime\n", name_width, name.c_str(), ns, 1e9 / (ns * kRate));
  }
}

// The whole main of a bench program whose summary is ns per frame: runs the benchmarks the
// command line selects, then prints `title` and each benchmark's figure.
inline int run_per_frame(int argc, char** argv, const char* title) {
  benchmark::Initialize(&argc, argv);
  FastestRuns runs;
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();
  std::printf("\n%s, stereo frame at 48 kHz, 20 s of noise (fastest repetition, CPU time):\n", title);
  print_per_frame(runs);
  return 0;
}

}  // namespace brimholt::bench

// The transforms of framework/dsp against kissfft's own plans of the same sizes (the library
// the other sizes run on), in ns per transform: complex 4096 (the analysers' frame), 1024 and
// 2048 (the spectral processors'), and real 4096.
#include <benchmark/benchmark.h>
#include <kiss_fft.h>
#include <kiss_fftr.h>

#include <cstdint>
#include <vector>

#include "framework/dsp/fft.h"

namespace {

namespace dsp = brimholt::dsp;

std::vector<dsp::Complex> noise(std::size_t n) {
  std::vector<dsp::Complex> x(n);
  std::uint32_t s = 1;
  for (auto& v : x) {
    s = s * 1664525u + 1013904223u;
    const float re = static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
    s = s * 1664525u + 1013904223u;
    v = {re, static_cast<float>(s >> 8) / 8388608.0f - 1.0f};
  }
  return x;
}

void ours_complex(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  dsp::ComplexFft fft(n);
  const auto in = noise(n);
  std::vector<dsp::Complex> out(n);
  for (auto _ : state) {
    fft.forward(in, out);
    benchmark::DoNotOptimize(out.data());
  }
}

void kiss_complex(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  kiss_fft_cfg cfg = kiss_fft_alloc(n, 0, nullptr, nullptr);
  const auto in = noise(static_cast<std::size_t>(n));
  std::vector<dsp::Complex> out(static_cast<std::size_t>(n));
  for (auto _ : state) {
    kiss_fft(cfg, reinterpret_cast<const kiss_fft_cpx*>(in.data()), reinterpret_cast<kiss_fft_cpx*>(out.data()));
    benchmark::DoNotOptimize(out.data());
  }
  kiss_fft_free(cfg);
}

void ours_real(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  dsp::RealFft fft(n);
  std::vector<float> in;
  for (const auto& v : noise(n)) in.push_back(v.real());
  std::vector<dsp::Complex> out(fft.bin_count());
  for (auto _ : state) {
    fft.forward(in, out);
    benchmark::DoNotOptimize(out.data());
  }
}

void ours_real_inverse(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  dsp::RealFft fft(n);
  std::vector<float> in;
  for (const auto& v : noise(n)) in.push_back(v.real());
  std::vector<dsp::Complex> bins(fft.bin_count());
  fft.forward(in, bins);
  std::vector<float> out(n);
  for (auto _ : state) {
    fft.inverse(bins, out);
    benchmark::DoNotOptimize(out.data());
  }
}

void kiss_real(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  kiss_fftr_cfg cfg = kiss_fftr_alloc(n, 0, nullptr, nullptr);
  std::vector<float> in;
  for (const auto& v : noise(static_cast<std::size_t>(n))) in.push_back(v.real());
  std::vector<dsp::Complex> out(static_cast<std::size_t>(n / 2 + 1));
  for (auto _ : state) {
    kiss_fftr(cfg, in.data(), reinterpret_cast<kiss_fft_cpx*>(out.data()));
    benchmark::DoNotOptimize(out.data());
  }
  kiss_fftr_free(cfg);
}

}  // namespace

BENCHMARK(ours_complex)->Arg(1024)->Arg(2048)->Arg(4096);
BENCHMARK(kiss_complex)->Arg(1024)->Arg(2048)->Arg(4096);
BENCHMARK(ours_real)->Arg(2048)->Arg(4096);
BENCHMARK(ours_real_inverse)->Arg(2048)->Arg(4096);
BENCHMARK(kiss_real)->Arg(2048)->Arg(4096);
BENCHMARK_MAIN();

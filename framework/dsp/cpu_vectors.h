// The widest float vectors the processor and the operating system run, asked once:
// 128-bit (SSE2, every x86-64 processor), 256-bit (AVX) or 512-bit (AVX-512F). Code built
// for a wider set with a target attribute runs only where this allows it.
// [any thread] Real-time safe after the first call.
#pragma once

#include <cstdint>

namespace brimholt::dsp {

enum class CpuVectors : std::uint8_t { k128 = 0, k256 = 1, k512 = 2 };

inline CpuVectors widest_cpu_vectors() noexcept {
  static const CpuVectors widest = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return CpuVectors::k512;
    if (__builtin_cpu_supports("avx")) return CpuVectors::k256;
    return CpuVectors::k128;
  }();
  return widest;
}

}  // namespace brimholt::dsp

// The editor's spectrum analyser: once per GUI frame it copies the newest window of the
// capture ring, and when enough new frames arrived, replaces its input and output power
// spectra (stereo energy sqrt((L^2 + R^2) / 2) per bin, dBFS, floor -120 dB) by those of a
// periodic-Hann-windowed real FFT (framework/dsp/fft.h) of the window. It never shows a partial or stale analysis:
// until a full window of the current run exists, or when the copy failed, the spectra are
// marked invalid.
//
// [gui thread] Construction allocates every buffer and the FFT plan for the sample rate;
// update allocates nothing unless the capture's sample rate changed, which rebuilds the
// analyser. The audio thread never touches it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "brimholt_eq/src/dsp/waveform_buffer/capture_buffer.h"
#include "framework/dsp/fft.h"

namespace brimholt::eq {

class SpectrumAnalyzer {
 public:
  static constexpr std::size_t kMinFftSize = 1024;
  static constexpr std::size_t kMaxFftSize = CaptureBuffer::kMaxAnalysisSize;
  static constexpr float kFloorDb = -120.0f;

  // The window length for a rate: the smallest power of two not below ceil(rate / 3) held
  // in [1024, 131072] (bins of at most 3 Hz where the limit allows). A NaN rate gives 1024.
  static std::size_t fft_size_for(float sample_rate_hz) noexcept;

  explicit SpectrumAnalyzer(float sample_rate_hz);

  // Once per GUI frame, before anything is drawn.
  void update(const CaptureBuffer& capture);

  // ---- what the response plot and the histogram read
  std::span<const float> input_spectrum_db() const noexcept { return input_spectrum_db_; }    // N/2 + 1 bins
  std::span<const float> output_spectrum_db() const noexcept { return output_spectrum_db_; }  // N/2 + 1 bins
  std::span<const CaptureFrame> frames() const noexcept { return frames_; }                   // last copy, N frames
  std::size_t fft_size() const noexcept { return n_; }                                        // N
  float sample_rate_hz() const noexcept { return sample_rate_hz_; }
  std::uint64_t captured() const noexcept { return captured_; }        // frames at the last good read, <= N
  std::uint64_t analysed_at() const noexcept { return analysed_at_; }  // write index of the last analysis
  std::uint64_t epoch() const noexcept { return epoch_; }
  bool valid() const noexcept { return valid_; }            // spectra of a full window of this run
  bool capture_ok() const noexcept { return capture_ok_; }  // the last read succeeded

 private:
  void analyse();
  void analyse_pair(float CaptureFrame::*first, float CaptureFrame::*second, std::vector<float>& out_db);

  std::size_t n_ = kMinFftSize;
  std::vector<CaptureFrame> frames_;
  std::vector<float> input_spectrum_db_;
  std::vector<float> output_spectrum_db_;
  std::vector<float> window_;
  float window_sum_ = 0.0f;
  std::vector<float> windowed_;     // one channel of the window, windowed
  std::vector<dsp::Complex> bins_;  // its transform, N/2 + 1 bins
  dsp::RealFft fft_;
  std::uint64_t captured_ = 0;
  std::uint64_t analysed_at_ = 0;
  std::uint64_t epoch_ = UINT64_MAX;
  float sample_rate_hz_ = 0.0f;
  bool valid_ = false;
  bool capture_ok_ = false;
};

}  // namespace brimholt::eq

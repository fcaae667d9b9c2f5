// The equaliser's capture ring: every processed stereo frame (input, delivered output and a
// gain value), written by the audio thread and copied by the editor's analyser, histogram
// and history view on the GUI thread.
//
// One writer ([audio thread] push, restart) and any number of readers ([any thread]
// read_latest and the accessors); no locks, no waiting. The writer stores a frame, then
// publishes the incremented write count; a restart (initialize, reset) moves the start to
// the current write count and increments the epoch, so readers drop what came before. A
// reader copies the newest frames and keeps the copy only when the epoch did not change
// and the writer cannot have reached the oldest copied slot meanwhile. Every shared field,
// the frames included, is an atomic, so a torn frame is a rejected copy, never undefined
// behaviour. push and restart are real-time safe; the ring is allocated once, on the heap.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace brimholt::eq {

struct CaptureFrame {
  float input_left = 0.0f;
  float input_right = 0.0f;
  float output_left = 0.0f;   // after bypass, delta and output gain
  float output_right = 0.0f;
  float gain = 1.0f;          // linear; the equaliser always writes 1
  bool operator==(const CaptureFrame&) const = default;
};

class CaptureBuffer {
 public:
  static constexpr std::uint64_t kCapacity = 262'144;  // frames
  static constexpr std::uint64_t kMask = kCapacity - 1;
  static constexpr std::size_t kMaxAnalysisSize = 131'072;  // longest copy a reader may ask for
  static constexpr int kReadAttempts = 3;

  // What a successful copy holds.
  struct Read {
    std::uint64_t available = 0;    // real frames copied (the rest of the output is default frames)
    std::uint64_t write_index = 0;  // write count at which the copy was taken
    std::uint64_t epoch = 0;        // epoch the copy belongs to
  };

  // Every slot holds the default frame; sample rate 44100 Hz, epoch 0.
  CaptureBuffer();
  CaptureBuffer(const CaptureBuffer&) = delete;
  CaptureBuffer& operator=(const CaptureBuffer&) = delete;

  // [audio thread] Stores one frame in slot write_count AND kMask, then publishes
  // write_count + 1.
  void push(float input_left, float input_right, float output_left, float output_right, float gain) noexcept {
    push_frames(&input_left, &input_right, &output_left, &output_right, gain, 1);
  }

  // [audio thread] Frames 0 .. n - 1 of the arrays, each stored and published as push
  // would: a reader sees exactly what n pushes would show it. Only the write count stays in
  // a register instead of being read back for every frame.
  void push_frames(const float* input_left, const float* input_right, const float* output_left,
                   const float* output_right, float gain, std::size_t n) noexcept {
    std::uint64_t w = write_count_.load(std::memory_order_relaxed);
    Slot* const slots = slots_.get();
    for (std::size_t i = 0; i < n; ++i) {
      // Release stores: a reader whose acquire load sees any of them also sees a write
      // count of at least w (stored before them) and rejects an overrun copy.
      Slot& s = slots[w & kMask];
      s.input_left.store(input_left[i], std::memory_order_release);
      s.input_right.store(input_right[i], std::memory_order_release);
      s.output_left.store(output_left[i], std::memory_order_release);
      s.output_right.store(output_right[i], std::memory_order_release);
      s.gain.store(gain, std::memory_order_release);
      write_count_.store(++w, std::memory_order_release);
    }
  }

  // [audio thread] Starts a new run at a sample rate (initialize) or at the current one
  // (reset): start = write count, epoch + 1.
  void restart(float sample_rate_hz) noexcept;
  void restart() noexcept;

  // [any thread] Copies the newest min(out.size(), write count - start) frames into the end
  // of out, oldest first, and fills the slots in front of them with default frames. Retries
  // a copy that was overrun or straddled a restart; nothing after three failures. Asking
  // for more than kMaxAnalysisSize frames stops the program.
  std::optional<Read> read_latest(std::span<CaptureFrame> out) const noexcept;

  // [any thread]
  std::uint64_t write_count() const noexcept { return write_count_.load(std::memory_order_acquire); }
  std::uint64_t start() const noexcept { return start_.load(std::memory_order_acquire); }
  std::uint64_t epoch() const noexcept { return epoch_.load(std::memory_order_acquire); }
  float sample_rate_hz() const noexcept { return sample_rate_hz_.load(std::memory_order_acquire); }

 private:
  struct Slot {
    std::atomic<float> input_left{0.0f};
    std::atomic<float> input_right{0.0f};
    std::atomic<float> output_left{0.0f};
    std::atomic<float> output_right{0.0f};
    std::atomic<float> gain{1.0f};
  };

  std::unique_ptr<Slot[]> slots_;
  std::atomic<std::uint64_t> write_count_{0};
  std::atomic<std::uint64_t> start_{0};
  std::atomic<std::uint64_t> epoch_{0};
  std::atomic<float> sample_rate_hz_{44100.0f};
};

static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

}  // namespace brimholt::eq

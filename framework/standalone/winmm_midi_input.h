// MIDI note input from a winmm device for the WASAPI back end: winmm calls back on a thread
// of its own with each short message; the notes wait in a lock-free queue until the render
// thread takes them at the start of its next period. Windows only.
#pragma once

#include <windows.h>

#include <mmsystem.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "framework/plugin/note_event.h"
#include "framework/realtime/spsc_ring.h"

namespace brimholt::standalone {

class WinmmMidiInput {
 public:
  // [main thread] Opens and starts the device named `name` (the first device when no name is
  // given). Null with the reason when there is no such device or it cannot be opened.
  static std::unique_ptr<WinmmMidiInput> open(const std::optional<std::string>& name, std::uint32_t capacity,
                                              std::string* error);
  // A queue fed by hand, with no device behind it.
  explicit WinmmMidiInput(std::uint32_t capacity);
  ~WinmmMidiInput();
  WinmmMidiInput(const WinmmMidiInput&) = delete;
  WinmmMidiInput& operator=(const WinmmMidiInput&) = delete;

  // The device's name ("" without a device).
  const std::string& name() const { return name_; }

  // [winmm's thread] The callback midiInOpen is given; `instance` is the WinmmMidiInput.
  static void CALLBACK callback(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

  // [render thread] Moves the waiting notes into `out`, all at offset 0 of the period; notes
  // beyond out.size() are dropped and counted in *dropped. Returns the notes written.
  std::size_t take(std::span<plugin::NoteEvent> out, std::uint64_t* dropped) noexcept;

 private:
  void receive(UINT message, DWORD_PTR param1) noexcept;

  HMIDIIN handle_ = nullptr;
  std::string name_;
  realtime::SpscRing<plugin::NoteEvent> queue_;
  std::atomic<std::uint64_t> queue_overflow_{0};  // notes the full queue refused
};

}  // namespace brimholt::standalone

/*
 * Turns the short messages of a winmm device into note events and hands them from one thread to
 * another. open() picks a device, gives winmm the object's own address as callback data and starts
 * the input; from then on callback() passes each message to receive(), which decodes it and pushes
 * the note into the ring that take() empties. The two threads share that ring and an atomic count
 * of refused notes. The object must stay at its address until its destructor has closed the
 * device.
 */
#include "framework/standalone/winmm_midi_input.h"

#include <mmsystem.h>

#include <array>
#include <vector>

#include "framework/platform/windows_text.h"
#include "framework/plugin/log.h"
#include "framework/standalone/midi_note.h"

namespace brimholt::standalone {

namespace {

// The bytes of a short message: status, then up to two data bytes.
std::size_t message_length(std::uint8_t status) {
  // The low nibble is masked off, so the channel plays no part: 0x93 gives 3 and 0xC5 gives 2.
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 2;
    case 0xF0: return 1;
    default: return 3;
  }
}

std::string device_name(UINT id) {
  MIDIINCAPSW caps{};
  if (midiInGetDevCapsW(id, &caps, sizeof(caps)) != MMSYSERR_NOERROR) return {};
  return platform::wide_to_utf8(caps.szPname);
}

std::string midi_error(MMRESULT result) {
  std::array<wchar_t, MAXERRORLENGTH> text{};
  if (midiInGetErrorTextW(result, text.data(), static_cast<UINT>(text.size())) != MMSYSERR_NOERROR)
    return "error " + std::to_string(result);
  return platform::wide_to_utf8(text.data());
}

}  // namespace

WinmmMidiInput::WinmmMidiInput(std::uint32_t capacity) : queue_(capacity) {}

WinmmMidiInput::~WinmmMidiInput() {
  // handle_ is null for a queue fed by hand and after a failed midiInOpen. The device is closed
  // here, before the members are destroyed, because the callback writes into queue_.
  if (handle_) {
    midiInStop(handle_);
    midiInReset(handle_);
    midiInClose(handle_);
  }
}

std::unique_ptr<WinmmMidiInput> WinmmMidiInput::open(const std::optional<std::string>& name, std::uint32_t capacity,
                                                     std::string* error) {
  const UINT count = midiInGetNumDevs();
  std::vector<std::string> names;
  for (UINT id = 0; id < count; ++id) names.push_back(device_name(id));
  if (names.empty()) {
    *error = "there is no MIDI input device";
    return nullptr;
  }
  UINT chosen = 0;
  if (name) {
    // count is one past the last id and so marks "not found". The loop does not stop at a match,
    // so the last of equal names wins: for A, B, A a request for A picks 2.
    chosen = count;
    for (UINT id = 0; id < count; ++id) {
      if (names[id] == *name) chosen = id;
    }
    if (chosen == count) {
      std::string list;
      for (const auto& n : names) list += (list.empty() ? "\"" : ", \"") + n + "\"";
      *error = "no MIDI input device is named \"" + *name + "\" (devices: " + list + ")";
      return nullptr;
    }
  }
  auto input = std::make_unique<WinmmMidiInput>(capacity);
  input->name_ = names[chosen];
  HMIDIIN handle = nullptr;
  MMRESULT result = midiInOpen(&handle, chosen, reinterpret_cast<DWORD_PTR>(&WinmmMidiInput::callback),
                               reinterpret_cast<DWORD_PTR>(input.get()), CALLBACK_FUNCTION);
  if (result != MMSYSERR_NOERROR) {
    *error = "could not open the MIDI input \"" + input->name_ + "\": " + midi_error(result);
    return nullptr;
  }
  // Stored before the start, so that the destructor closes the device when midiInStart fails.
  input->handle_ = handle;
  result = midiInStart(handle);
  if (result != MMSYSERR_NOERROR) {
    *error = "could not start the MIDI input \"" + input->name_ + "\": " + midi_error(result);
    return nullptr;
  }
  return input;
}

void CALLBACK WinmmMidiInput::callback(HMIDIIN /*handle*/, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                       DWORD_PTR /*param2*/) {
  if (instance) reinterpret_cast<WinmmMidiInput*>(instance)->receive(message, param1);
}

void WinmmMidiInput::receive(UINT message, DWORD_PTR param1) noexcept {
  if (message != MIM_DATA) return;  // open, close, errors and system exclusive carry no notes
  const auto packed = static_cast<std::uint32_t>(param1);
  // The status is the lowest byte: 0x00643C90 unpacks to 0x90, 0x3C, 0x64.
  const std::array<std::uint8_t, 3> bytes{static_cast<std::uint8_t>(packed & 0xFF),
                                          static_cast<std::uint8_t>((packed >> 8) & 0xFF),
                                          static_cast<std::uint8_t>((packed >> 16) & 0xFF)};
  const auto note = note_from_midi(std::span<const std::uint8_t>(bytes.data(), message_length(bytes[0])), 0);
  if (note && !queue_.push(*note)) queue_overflow_.fetch_add(1, std::memory_order_relaxed);
}

std::size_t WinmmMidiInput::take(std::span<plugin::NoteEvent> out, std::uint64_t* dropped) noexcept {
  std::size_t n = 0;
  // Read and cleared in one step, so a refusal counted meanwhile shows up in this call or the
  // next.
  std::uint64_t lost = queue_overflow_.exchange(0, std::memory_order_relaxed);
  while (const plugin::NoteEvent* note = queue_.front()) {
    // The ring is emptied even when out is full: 10 waiting notes and room for 8 return 8 and add
    // 2 to the losses.
    if (n < out.size()) {
      out[n] = *note;
      out[n].timing = 0;
      ++n;
    } else {
      ++lost;
    }
    queue_.pop();
  }
  if (dropped) *dropped += lost;
  return n;
}

}  // namespace brimholt::standalone

// The WASAPI back end: shared-mode, event-driven render and capture streams on the devices
// the command line names (the default endpoints otherwise), each on its own thread under
// MMCSS. The render thread runs the plug-in: it takes a period of input from the bridge the
// capture thread fills (the two devices keep separate clocks), the notes winmm delivered
// since the last period, and converts the plug-in's float channels to the device's mix
// format. A device that goes away or changes its format invalidates its stream; the main
// loop then opens the endpoint again and reports the new format, or stops with the reason.
// The audio headers need the GDI types (the wave-format header declares bitmap formats too).
#undef NOGDI
#include <windows.h>

#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "framework/platform/windows_text.h"
#include "framework/plugin/log.h"
#include "framework/standalone/input_bridge.h"
#include "framework/standalone/wasapi_backend.h"
#include "framework/standalone/winmm_midi_input.h"

namespace brimholt::standalone {

namespace {

constexpr REFERENCE_TIME kHundredNsPerSecond = 10'000'000;
// How long the audio threads wait for their device's event before they look again.
constexpr DWORD kEventTimeoutMs = 2000;
// After the output is lost: how long, and how often, to try opening it again.
constexpr ULONGLONG kReopenForMs = 3000;
constexpr ULONGLONG kReopenEveryMs = 200;

// The device's friendly name ({a45c254e-df1c-4efd-8020-67d146a850e0}, 14).
const PROPERTYKEY kFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

// The format tags and the extensible layout of a wave format (as laid out in memory, packed).
constexpr WORD kFormatPcm = 0x0001;
constexpr WORD kFormatFloat = 0x0003;
constexpr WORD kFormatExtensible = 0xFFFE;
#pragma pack(push, 1)
struct ExtensibleFormat {
  WAVEFORMATEX format;
  WORD valid_bits;
  DWORD channel_mask;
  GUID sub_format;
};
#pragma pack(pop)
static_assert(sizeof(ExtensibleFormat) == 40);

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** put() {
    reset();
    return &p_;
  }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

std::string hresult_text(HRESULT hr) {
  switch (hr) {
    case AUDCLNT_E_DEVICE_INVALIDATED: return "the device was removed or changed";
    case AUDCLNT_E_ENDPOINT_CREATE_FAILED: return "the device is not available";
    case AUDCLNT_E_DEVICE_IN_USE: return "the device is in exclusive use by another program";
    case AUDCLNT_E_UNSUPPORTED_FORMAT: return "the device does not take this format";
    case AUDCLNT_E_SERVICE_NOT_RUNNING: return "the Windows audio service is not running";
    case E_NOTFOUND: return "not found";
    default: break;
  }
  std::string text = platform::error_text(static_cast<unsigned long>(hr));
  return fmt::format("{} (0x{:08x})", text.empty() ? "error" : text, static_cast<std::uint32_t>(hr));
}

// How the device's samples are stored.
enum class SampleKind : std::uint8_t { Float32, Int16, Int24, Int32 };

struct DeviceFormat {
  std::uint32_t rate = 0;
  std::uint32_t channels = 0;
  std::uint32_t frame_bytes = 0;
  SampleKind kind = SampleKind::Float32;
};

// The mix format as something we convert to and from; false when it is none of ours.
bool read_format(const WAVEFORMATEX& f, DeviceFormat* out) {
  WORD tag = f.wFormatTag;
  WORD bits = f.wBitsPerSample;
  if (tag == kFormatExtensible && f.cbSize >= 22) {
    const auto& ext = reinterpret_cast<const ExtensibleFormat&>(f);
    // The subformat GUIDs are the format tag in the base {xxxxxxxx-0000-0010-8000-00aa00389b71}.
    static constexpr unsigned char kBaseTail[8] = {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    const GUID& g = ext.sub_format;
    if (g.Data2 != 0x0000 || g.Data3 != 0x0010 || std::memcmp(g.Data4, kBaseTail, 8) != 0 || g.Data1 > 0xFFFF)
      return false;
    tag = static_cast<WORD>(g.Data1);
  }
  out->rate = f.nSamplesPerSec;
  out->channels = f.nChannels;
  out->frame_bytes = f.nBlockAlign;
  if (tag == kFormatFloat && bits == 32) {
    out->kind = SampleKind::Float32;
  } else if (tag == kFormatPcm && bits == 16) {
    out->kind = SampleKind::Int16;
  } else if (tag == kFormatPcm && bits == 24) {
    out->kind = SampleKind::Int24;
  } else if (tag == kFormatPcm && bits == 32) {
    out->kind = SampleKind::Int32;  // 24 valid bits left-justified read the same
  } else {
    return false;
  }
  return out->channels > 0 && out->frame_bytes >= out->channels * (bits / 8);
}

float read_sample(const BYTE* p, SampleKind kind) {
  switch (kind) {
    case SampleKind::Float32: {
      float v;
      std::memcpy(&v, p, 4);
      return std::isfinite(v) ? v : 0.0f;
    }
    case SampleKind::Int16: {
      std::int16_t v;
      std::memcpy(&v, p, 2);
      return static_cast<float>(v) * (1.0f / 32768.0f);
    }
    case SampleKind::Int24: {
      const std::int32_t v =
          static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                                    static_cast<std::uint32_t>(p[2]) << 24) >>
          8;
      return static_cast<float>(v) * (1.0f / 8388608.0f);
    }
    case SampleKind::Int32: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0));
    }
  }
  return 0.0f;
}

void write_sample(BYTE* p, SampleKind kind, float v) {
  if (!(v == v)) v = 0.0f;
  switch (kind) {
    case SampleKind::Float32: std::memcpy(p, &v, 4); return;
    case SampleKind::Int16: {
      const auto s = static_cast<std::int16_t>(std::lrint(std::clamp(v, -1.0f, 32767.0f / 32768.0f) * 32768.0f));
      std::memcpy(p, &s, 2);
      return;
    }
    case SampleKind::Int24: {
      const auto s = static_cast<std::int32_t>(std::lrint(std::clamp(v, -1.0f, 8388607.0f / 8388608.0f) * 8388608.0f));
      p[0] = static_cast<BYTE>(s & 0xFF);
      p[1] = static_cast<BYTE>((s >> 8) & 0xFF);
      p[2] = static_cast<BYTE>((s >> 16) & 0xFF);
      return;
    }
    case SampleKind::Int32: {
      const double d = std::clamp(static_cast<double>(v), -1.0, 2147483647.0 / 2147483648.0) * 2147483648.0;
      const auto s = static_cast<std::int32_t>(std::llrint(d));
      std::memcpy(p, &s, 4);
      return;
    }
  }
}

std::string friendly_name(IMMDevice* device) {
  ComPtr<IPropertyStore> store;
  if (FAILED(device->OpenPropertyStore(STGM_READ, store.put()))) return {};
  PROPVARIANT value;
  PropVariantInit(&value);
  std::string name;
  if (SUCCEEDED(store->GetValue(kFriendlyName, &value)) && value.vt == VT_LPWSTR && value.pwszVal)
    name = platform::wide_to_utf8(value.pwszVal);
  PropVariantClear(&value);
  return name;
}

std::wstring device_id(IMMDevice* device) {
  LPWSTR id = nullptr;
  std::wstring out;
  if (SUCCEEDED(device->GetId(&id)) && id) out = id;
  CoTaskMemFree(id);
  return out;
}

const char* flow_word(EDataFlow flow) { return flow == eRender ? "output" : "input"; }

// The endpoints a stream may open: those with this exact name (in the system's order: two
// devices can share a name, and a list may still hold one that has just gone), else the
// default. Empty with the reason when there is none.
std::vector<ComPtr<IMMDevice>> find_endpoints(IMMDeviceEnumerator* devices, EDataFlow flow,
                                              const std::optional<std::string>& name, std::string* error) {
  std::vector<ComPtr<IMMDevice>> found;
  if (!name) {
    ComPtr<IMMDevice> device;
    const HRESULT hr = devices->GetDefaultAudioEndpoint(flow, eConsole, device.put());
    if (hr == E_NOTFOUND) {
      *error = fmt::format("there is no audio {} device", flow_word(flow));
    } else if (FAILED(hr)) {
      *error = fmt::format("could not find the default audio {} device: {}", flow_word(flow), hresult_text(hr));
    } else {
      found.push_back(std::move(device));
    }
    return found;
  }
  ComPtr<IMMDeviceCollection> all;
  HRESULT hr = devices->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, all.put());
  UINT count = 0;
  if (SUCCEEDED(hr)) hr = all->GetCount(&count);
  if (FAILED(hr)) {
    *error = fmt::format("could not list the audio {} devices: {}", flow_word(flow), hresult_text(hr));
    return found;
  }
  std::string list;
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IMMDevice> device;
    if (FAILED(all->Item(i, device.put()))) continue;
    const std::string n = friendly_name(device.get());
    if (n == *name) {
      found.push_back(std::move(device));
    } else {
      list += (list.empty() ? "\"" : ", \"") + n + "\"";
    }
  }
  if (found.empty()) {
    *error = fmt::format("no audio {} device is named \"{}\" (devices: {})", flow_word(flow), *name,
                         list.empty() ? "none" : list);
  }
  return found;
}

// One opened stream: the endpoint, its client and the event the client signals.
struct Stream {
  ComPtr<IMMDevice> device;
  ComPtr<IAudioClient> client;
  std::string name;
  std::wstring id;
  DeviceFormat format;
  UINT32 buffer_frames = 0;
  HANDLE event = nullptr;

  Stream() = default;
  Stream(Stream&&) = delete;
  ~Stream() {
    client.reset();
    device.reset();
    if (event) CloseHandle(event);
  }
};

// Opens `device` in shared, event-driven mode at its mix format. With `rate` set (a capture
// stream beside a render stream at another rate) the audio engine converts to that rate.
// The buffer asked for holds about `period_frames`; the engine may give more.
std::unique_ptr<Stream> open_stream(ComPtr<IMMDevice> device, std::uint32_t period_frames, std::uint32_t rate,
                                    std::string* error) {
  auto s = std::make_unique<Stream>();
  s->name = friendly_name(device.get());
  s->id = device_id(device.get());
  s->device = std::move(device);
  HRESULT hr =
      s->device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(s->client.put()));
  if (FAILED(hr)) {
    *error = fmt::format("could not open \"{}\": {}", s->name, hresult_text(hr));
    return nullptr;
  }
  WAVEFORMATEX* mix = nullptr;
  hr = s->client->GetMixFormat(&mix);
  if (FAILED(hr) || !mix) {
    *error = fmt::format("\"{}\" gives no mix format: {}", s->name, hresult_text(hr));
    return nullptr;
  }
  DeviceFormat format;
  const bool known = read_format(*mix, &format);
  DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
  ExtensibleFormat converted{};
  const WAVEFORMATEX* request = mix;
  if (known && rate != 0 && format.rate != rate) {
    // 32-bit float at the other stream's rate; the engine resamples.
    converted.format.wFormatTag = kFormatExtensible;
    converted.format.nChannels = static_cast<WORD>(format.channels);
    converted.format.nSamplesPerSec = rate;
    converted.format.wBitsPerSample = 32;
    converted.format.nBlockAlign = static_cast<WORD>(4 * format.channels);
    converted.format.nAvgBytesPerSec = rate * converted.format.nBlockAlign;
    converted.format.cbSize = 22;
    converted.valid_bits = 32;
    converted.channel_mask =
        mix->wFormatTag == kFormatExtensible ? reinterpret_cast<const ExtensibleFormat*>(mix)->channel_mask : 0;
    converted.sub_format = {kFormatFloat, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    request = &converted.format;
    flags |= AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    read_format(converted.format, &format);
  }
  if (!known) {
    *error = fmt::format("\"{}\" mixes in a sample format this program does not convert (tag {}, {} bits)", s->name,
                         mix->wFormatTag, mix->wBitsPerSample);
    CoTaskMemFree(mix);
    return nullptr;
  }
  const auto buffer = static_cast<REFERENCE_TIME>(static_cast<double>(period_frames) * kHundredNsPerSecond /
                                                  static_cast<double>(format.rate));
  hr = s->client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, buffer, 0, request, nullptr);
  CoTaskMemFree(mix);
  if (FAILED(hr)) {
    *error = fmt::format("could not start a stream on \"{}\" at {} Hz: {}", s->name, format.rate, hresult_text(hr));
    return nullptr;
  }
  s->format = format;
  hr = s->client->GetBufferSize(&s->buffer_frames);
  if (SUCCEEDED(hr)) {
    s->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    hr = s->event ? s->client->SetEventHandle(s->event) : HRESULT_FROM_WIN32(GetLastError());
  }
  if (FAILED(hr) || s->buffer_frames == 0) {
    *error = fmt::format("could not set up the stream on \"{}\": {}", s->name, hresult_text(hr));
    return nullptr;
  }
  return s;
}

// The first of the endpoints that opens.
std::unique_ptr<Stream> open_first(std::vector<ComPtr<IMMDevice>> devices, std::uint32_t period_frames,
                                   std::uint32_t rate, std::string* error) {
  for (auto& device : devices) {
    if (auto s = open_stream(std::move(device), period_frames, rate, error)) return s;
  }
  return nullptr;
}

// Enters MMCSS's "Pro Audio" class for the life of the calling thread's loop.
class ProAudioThread {
 public:
  ProAudioThread() {
    DWORD index = 0;
    handle_ = AvSetMmThreadCharacteristicsW(L"Pro Audio", &index);
  }
  ~ProAudioThread() {
    if (handle_) AvRevertMmThreadCharacteristics(handle_);
  }
  ProAudioThread(const ProAudioThread&) = delete;
  ProAudioThread& operator=(const ProAudioThread&) = delete;

 private:
  HANDLE handle_ = nullptr;
};

class ComThread {
 public:
  ComThread() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~ComThread() {
    if (ok_) CoUninitialize();
  }
  ComThread(const ComThread&) = delete;
  ComThread& operator=(const ComThread&) = delete;

 private:
  bool ok_;
};

class WasapiBackend final : public AudioBackend {
 public:
  explicit WasapiBackend(const StreamRequest& request) : request_(request), options_(*request.options) {}

  ~WasapiBackend() override {
    stop();
    close_streams();
    midi_.reset();
    devices_.reset();
    if (com_) CoUninitialize();
  }

  // Finds and opens the endpoints and the MIDI input. False with the reason.
  bool open(std::string* error) {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    com_ = SUCCEEDED(hr);  // an apartment the thread already has serves as well
    if (!refresh_devices(error) || !open_streams(error)) return false;
    if (request_.midi_input) {
      std::string why;
      midi_ = WinmmMidiInput::open(options_.midi_input, options_.midi_capacity, &why);
      if (midi_) {
        plugin::log_info("MIDI input from \"{}\"", midi_->name());
      } else if (options_.midi_input) {
        plugin::log_warn("No MIDI input: {}", why);
      } else {
        plugin::log_info("No MIDI input: {}", why);
      }
    }
    notes_.assign(options_.midi_capacity, {});
    return true;
  }

  const char* name() const override { return "WASAPI"; }

  StreamFormat format() const override { return format_; }

  bool start(StreamProcessor& processor, std::string* error) override {
    if (render_thread_.joinable()) return true;
    processor_ = &processor;
    return start_threads(error);
  }

  void stop() override {
    if (stop_event_) SetEvent(stop_event_);
    if (render_thread_.joinable()) render_thread_.join();
    if (capture_thread_.joinable()) capture_thread_.join();
    if (render_) render_->client->Stop();
    if (capture_) capture_->client->Stop();
    if (stop_event_) {
      CloseHandle(stop_event_);
      stop_event_ = nullptr;
    }
  }

  StreamEvents poll() override {
    StreamEvents events;
    events.dropped_notes = dropped_notes_.exchange(0, std::memory_order_relaxed);
    if (bridge_) {
      const std::uint64_t gaps = bridge_->underruns() + bridge_->overruns() + bridge_->skips();
      if (gaps != reported_gaps_) {
        plugin::log_debug("Input bridge: {} underruns, {} overruns, {} skips", bridge_->underruns(),
                          bridge_->overruns(), bridge_->skips());
        reported_gaps_ = gaps;
      }
    }
    if (capture_failed_.exchange(false)) {
      plugin::log_warn("The input stream on \"{}\" stopped ({}); the input is silent from now on", capture_->name,
                       hresult_text(capture_error_.load()));
    }
    if (!reopening_) {
      if (!render_failed_.load(std::memory_order_acquire)) return events;
      // The output stream is gone (removed, or its format changed): open the endpoints
      // again for a while and go on at their format, or give up with the reason.
      lost_ = fmt::format("the output \"{}\" stopped: {}", render_->name, hresult_text(render_error_.load()));
      before_ = format_;
      stop();
      close_streams();
      render_failed_.store(false);
      reopening_ = true;
      reopen_deadline_ = GetTickCount64() + kReopenForMs;
      next_attempt_ = 0;
    }
    const ULONGLONG now = GetTickCount64();
    if (now < next_attempt_) return events;
    next_attempt_ = now + kReopenEveryMs;
    std::string why;
    if (refresh_devices(&why) && open_streams(&why) && start_threads(&why)) {
      reopening_ = false;
      plugin::log_warn("{}; running again on \"{}\"", lost_, render_->name);
      if (!(format_ == before_)) events.new_format = format_;
      return events;
    }
    stop();
    close_streams();
    if (now >= reopen_deadline_) {
      reopening_ = false;
      events.failure = lost_ + "; opening it again failed: " + why;
    }
    return events;
  }

 private:
  // A new device list: one made earlier may still hold endpoints that have gone.
  bool refresh_devices(std::string* error) {
    devices_.reset();
    const HRESULT made = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                          __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(devices_.put()));
    if (made == REGDB_E_CLASSNOTREG) {
      *error = "there is no audio device (no audio driver is loaded)";
      return false;
    }
    if (FAILED(made)) {
      *error = "the Windows audio device list is unavailable: " + hresult_text(made);
      return false;
    }
    return true;
  }

  bool open_streams(std::string* error) {
    // The output's mix rate is the stream's rate; the buffer holds about one period.
    render_ = open_first(find_endpoints(devices_.get(), eRender, options_.output_device, error), options_.period_size,
                         0, error);
    if (!render_) return false;
    const std::uint32_t rate = render_->format.rate;

    const std::uint32_t inputs = request_.layout.main_input_channels;
    if (inputs > 0) {
      std::string why;
      capture_ = open_first(find_endpoints(devices_.get(), eCapture, options_.input_device, &why), options_.period_size,
                            rate, &why);
      if (!capture_) {
        if (options_.input_device) {
          *error = "the input: " + why;
          return false;
        }
        plugin::log_warn("No audio input ({}): the input is silent", why);
      }
    }
    if (capture_) {
      const auto capacity = static_cast<std::uint32_t>(std::max(1.0, std::ceil(options_.input_capacity_s * rate)));
      const auto target = static_cast<std::uint32_t>(std::lround(options_.input_latency_s * rate));
      bridge_ = std::make_unique<InputBridge>(inputs, capacity, target);
      capture_scratch_.assign(static_cast<std::size_t>(capture_->buffer_frames) * inputs, 0.0f);
    }

    const std::uint32_t frames = render_->buffer_frames;
    format_ = StreamFormat{static_cast<float>(rate), frames};
    const std::uint32_t outs = request_.layout.main_output_channels;
    inputs_.assign(static_cast<std::size_t>(inputs) * frames, 0.0f);
    outputs_.assign(static_cast<std::size_t>(outs) * frames, 0.0f);
    input_ptrs_.assign(inputs, nullptr);
    input_writable_.assign(inputs, nullptr);
    for (std::uint32_t c = 0; c < inputs; ++c) {
      input_writable_[c] = inputs_.data() + static_cast<std::size_t>(c) * frames;
      input_ptrs_[c] = capture_ ? input_writable_[c] : nullptr;
    }
    output_ptrs_.assign(outs, nullptr);
    for (std::uint32_t c = 0; c < outs; ++c) output_ptrs_[c] = outputs_.data() + static_cast<std::size_t>(c) * frames;
    std::uint32_t aux = 0;
    for (const auto n : request_.layout.aux_input_channels) aux += n;
    aux_ptrs_.assign(aux, nullptr);

    plugin::log_info("WASAPI output \"{}\" at {} Hz, {} channels, {}-frame buffer", render_->name, rate,
                     render_->format.channels, frames);
    if (capture_) {
      plugin::log_info("WASAPI input \"{}\", {} channels, {}-frame buffer; input latency {} frames of {}",
                       capture_->name, capture_->format.channels, capture_->buffer_frames, bridge_->target(),
                       bridge_->capacity());
    }
    return true;
  }

  void close_streams() {
    render_client_.reset();
    capture_client_.reset();
    capture_.reset();
    render_.reset();
    bridge_.reset();
  }

  bool start_threads(std::string* error) {
    stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stop_event_) {
      *error = "could not create an event: " + platform::last_error_text();
      return false;
    }
    HRESULT hr =
        render_->client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(render_client_.put()));
    if (FAILED(hr)) {
      *error = "no render service: " + hresult_text(hr);
      return false;
    }
    // Silence in the whole buffer first, so the first event finds room for a period.
    BYTE* data = nullptr;
    if (SUCCEEDED(render_client_->GetBuffer(render_->buffer_frames, &data)))
      render_client_->ReleaseBuffer(render_->buffer_frames, AUDCLNT_BUFFERFLAGS_SILENT);
    if (capture_) {
      hr = capture_->client->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(capture_client_.put()));
      if (FAILED(hr) || FAILED(hr = capture_->client->Start())) {
        plugin::log_warn("No audio input ({}): the input is silent", hresult_text(hr));
        capture_client_.reset();
        for (auto& p : input_ptrs_) p = nullptr;
      }
    }
    hr = render_->client->Start();
    if (FAILED(hr)) {
      *error = fmt::format("could not start the output \"{}\": {}", render_->name, hresult_text(hr));
      return false;
    }
    try {
      render_thread_ = std::thread([this] { render_loop(); });
      if (capture_client_) capture_thread_ = std::thread([this] { capture_loop(); });
    } catch (const std::system_error& e) {
      *error = std::string("could not start the audio threads: ") + e.what();
      stop();
      return false;
    }
    return true;
  }

  // [render thread]
  void render_loop() {
    const ComThread com;
    const ProAudioThread priority;
    IAudioClient* client = render_->client.get();
    const HANDLE events[2] = {stop_event_, render_->event};
    const DeviceFormat f = render_->format;
    const std::uint32_t outs = static_cast<std::uint32_t>(output_ptrs_.size());
    for (;;) {
      const DWORD woke = WaitForMultipleObjects(2, events, FALSE, kEventTimeoutMs);
      if (woke == WAIT_OBJECT_0) return;
      UINT32 padding = 0;
      HRESULT hr = client->GetCurrentPadding(&padding);
      if (FAILED(hr)) return fail_render(hr);
      const UINT32 frames = render_->buffer_frames - std::min(padding, render_->buffer_frames);
      if (frames == 0) continue;
      BYTE* data = nullptr;
      hr = render_client_->GetBuffer(frames, &data);
      if (FAILED(hr)) return fail_render(hr);

      if (bridge_ && capture_client_) bridge_->read(input_writable_.data(), frames);
      std::uint64_t dropped = 0;
      const std::size_t notes = midi_ ? midi_->take(notes_, &dropped) : 0;
      if (dropped) dropped_notes_.fetch_add(dropped, std::memory_order_relaxed);
      const PeriodBuffers period{frames, input_ptrs_, output_ptrs_, aux_ptrs_,
                                 std::span<const plugin::NoteEvent>(notes_.data(), notes)};
      processor_->process(period);

      // The plug-in's channels to the device's: the first ones in order, a mono device
      // takes the mean of the first two, extra device channels are silent.
      const std::uint32_t bytes = f.frame_bytes / f.channels;
      for (std::uint32_t i = 0; i < frames; ++i) {
        BYTE* frame = data + static_cast<std::size_t>(i) * f.frame_bytes;
        for (std::uint32_t c = 0; c < f.channels; ++c) {
          float v = 0.0f;
          if (f.channels == 1 && outs >= 2) {
            v = 0.5f * (output_ptrs_[0][i] + output_ptrs_[1][i]);
          } else if (c < outs) {
            v = output_ptrs_[c][i];
          }
          write_sample(frame + c * bytes, f.kind, v);
        }
      }
      hr = render_client_->ReleaseBuffer(frames, 0);
      if (FAILED(hr)) return fail_render(hr);
    }
  }

  void fail_render(HRESULT hr) {
    render_error_.store(hr);
    render_failed_.store(true, std::memory_order_release);
  }

  // [capture thread]
  void capture_loop() {
    const ComThread com;
    const ProAudioThread priority;
    const HANDLE events[2] = {stop_event_, capture_->event};
    const DeviceFormat f = capture_->format;
    const std::uint32_t ins = bridge_->channels();
    const std::uint32_t bytes = f.frame_bytes / f.channels;
    for (;;) {
      const DWORD woke = WaitForMultipleObjects(2, events, FALSE, kEventTimeoutMs);
      if (woke == WAIT_OBJECT_0) return;
      for (;;) {
        UINT32 packet = 0;
        HRESULT hr = capture_client_->GetNextPacketSize(&packet);
        if (FAILED(hr)) return fail_capture(hr);
        if (packet == 0) break;
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        hr = capture_client_->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
        if (FAILED(hr)) return fail_capture(hr);
        if (hr == AUDCLNT_S_BUFFER_EMPTY) break;
        const UINT32 n = std::min<UINT32>(frames, capture_->buffer_frames);
        if (flags & AUDCLNT_BUFFERFLAGS_SILENT) {
          bridge_->write(nullptr, n);
        } else {
          // The device's channels to the plug-in's: in order, a mono device feeds them all.
          for (UINT32 i = 0; i < n; ++i) {
            const BYTE* frame = data + static_cast<std::size_t>(i) * f.frame_bytes;
            float* to = capture_scratch_.data() + static_cast<std::size_t>(i) * ins;
            for (std::uint32_t c = 0; c < ins; ++c) {
              const std::uint32_t from = f.channels == 1 ? 0 : c;
              to[c] = from < f.channels ? read_sample(frame + from * bytes, f.kind) : 0.0f;
            }
          }
          bridge_->write(capture_scratch_.data(), n);
        }
        hr = capture_client_->ReleaseBuffer(frames);
        if (FAILED(hr)) return fail_capture(hr);
      }
    }
  }

  void fail_capture(HRESULT hr) {
    capture_error_.store(hr);
    capture_failed_.store(true, std::memory_order_release);
  }

  const StreamRequest request_;
  const Options& options_;
  bool com_ = false;
  ComPtr<IMMDeviceEnumerator> devices_;
  std::unique_ptr<Stream> render_;
  std::unique_ptr<Stream> capture_;
  ComPtr<IAudioRenderClient> render_client_;
  ComPtr<IAudioCaptureClient> capture_client_;
  std::unique_ptr<InputBridge> bridge_;
  std::unique_ptr<WinmmMidiInput> midi_;
  StreamProcessor* processor_ = nullptr;
  HANDLE stop_event_ = nullptr;
  std::thread render_thread_;
  std::thread capture_thread_;

  // Sized when the streams open; the audio threads only write into them.
  std::vector<float> inputs_, outputs_, capture_scratch_;
  std::vector<float*> input_writable_;
  std::vector<const float*> input_ptrs_;  // null: silent input
  std::vector<float*> output_ptrs_;
  std::vector<const float*> aux_ptrs_;  // no aux inputs: silent
  std::vector<plugin::NoteEvent> notes_;

  std::atomic<bool> render_failed_{false};
  std::atomic<HRESULT> render_error_{S_OK};
  std::atomic<bool> capture_failed_{false};
  std::atomic<HRESULT> capture_error_{S_OK};
  std::atomic<std::uint64_t> dropped_notes_{0};
  std::uint64_t reported_gaps_ = 0;

  // Main thread: the stream's format, and the reopening after the output was lost.
  StreamFormat format_;
  bool reopening_ = false;
  std::string lost_;
  StreamFormat before_;
  ULONGLONG reopen_deadline_ = 0;
  ULONGLONG next_attempt_ = 0;
};

}  // namespace

std::unique_ptr<AudioBackend> open_wasapi_backend(const StreamRequest& request, std::string* error) {
  auto backend = std::make_unique<WasapiBackend>(request);
  if (!backend->open(error)) return nullptr;
  return backend;
}

}  // namespace brimholt::standalone

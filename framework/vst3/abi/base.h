// Our declarations of the VST3 binary interface, part 1: basic types, result codes,
// interface ids, FUnknown, IPluginBase and IBStream. Written from the published ABI: type
// sizes, struct layouts, vtable order and interface ids must match it exactly, so nothing
// here may be reordered. [any thread] Declarations only.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#define BRIMHOLT_VST3_API __stdcall
#else
#define BRIMHOLT_VST3_API
#endif

namespace brimholt::vst3::abi {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using TBool = uint8;
using tresult = int32;
using FIDString = const char8*;
using String128 = TChar[128];
using TUID = char[16];

// Result codes. Windows builds use the COM values, every other platform the small ones.
#if defined(_WIN32)
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002L);
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057L);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001L);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005L);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFL);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000EL);
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// A 16-byte interface or class id.
struct Uid {
  char bytes[16];

  bool matches(const char* other) const { return other != nullptr && std::memcmp(bytes, other, 16) == 0; }
  bool operator==(const Uid& other) const { return std::memcmp(bytes, other.bytes, 16) == 0; }
};

// An interface id from its four 32-bit words. Windows lays the first eight bytes out in
// COM GUID order (first word and both halves of the second little-endian); every other
// platform stores the four words big-endian.
constexpr Uid make_iid(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
  auto b = [](uint32 v, int shift) { return static_cast<char>(static_cast<uint8>((v >> shift) & 0xFFu)); };
#if defined(_WIN32)
  return Uid{{b(l1, 0), b(l1, 8), b(l1, 16), b(l1, 24), b(l2, 16), b(l2, 24), b(l2, 0), b(l2, 8), b(l3, 24), b(l3, 16),
              b(l3, 8), b(l3, 0), b(l4, 24), b(l4, 16), b(l4, 8), b(l4, 0)}};
#else
  return Uid{{b(l1, 24), b(l1, 16), b(l1, 8), b(l1, 0), b(l2, 24), b(l2, 16), b(l2, 8), b(l2, 0), b(l3, 24), b(l3, 16),
              b(l3, 8), b(l3, 0), b(l4, 24), b(l4, 16), b(l4, 8), b(l4, 0)}};
#endif
}

// Interfaces have no virtual destructor (it would add vtable slots the ABI does not
// have); objects are destroyed through release().
class FUnknown {
 public:
  virtual tresult BRIMHOLT_VST3_API queryInterface(const TUID id, void** obj) = 0;
  virtual uint32 BRIMHOLT_VST3_API addRef() = 0;
  virtual uint32 BRIMHOLT_VST3_API release() = 0;
  static constexpr Uid iid = make_iid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

 protected:
  ~FUnknown() = default;
};

class IPluginBase : public FUnknown {
 public:
  virtual tresult BRIMHOLT_VST3_API initialize(FUnknown* context) = 0;
  virtual tresult BRIMHOLT_VST3_API terminate() = 0;
  static constexpr Uid iid = make_iid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

 protected:
  ~IPluginBase() = default;
};

enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

class IBStream : public FUnknown {
 public:
  virtual tresult BRIMHOLT_VST3_API read(void* buffer, int32 num_bytes, int32* num_bytes_read) = 0;
  virtual tresult BRIMHOLT_VST3_API write(void* buffer, int32 num_bytes, int32* num_bytes_written) = 0;
  virtual tresult BRIMHOLT_VST3_API seek(int64 pos, int32 mode, int64* result) = 0;
  virtual tresult BRIMHOLT_VST3_API tell(int64* pos) = 0;
  static constexpr Uid iid = make_iid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

 protected:
  ~IBStream() = default;
};

}  // namespace brimholt::vst3::abi

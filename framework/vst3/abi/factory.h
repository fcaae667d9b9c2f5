// Our declarations of the VST3 binary interface, part 2: the plug-in factory (versions 1-3)
// and its class descriptions. Layouts and vtable order follow the published ABI exactly.
// [any thread] Declarations only.
#pragma once

#include <cstddef>

#include "framework/vst3/abi/base.h"

namespace brimholt::vst3::abi {

struct PFactoryInfo {
  enum FactoryFlags : int32 {
    kNoFlags = 0,
    kClassesDiscardable = 1 << 0,
    kLicenseCheck = 1 << 1,
    kComponentNonDiscardable = 1 << 3,
    kUnicode = 1 << 4,
  };
  char8 vendor[64];
  char8 url[256];
  char8 email[128];
  int32 flags;
};

struct PClassInfo {
  static constexpr int32 kManyInstances = 0x7FFFFFFF;
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
};

struct PClassInfo2 {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
  uint32 class_flags;
  char8 sub_categories[128];
  char8 vendor[64];
  char8 version[64];
  char8 sdk_version[64];
};

struct PClassInfoW {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char16 name[64];
  uint32 class_flags;
  char8 sub_categories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdk_version[64];
};

static_assert(sizeof(PFactoryInfo) == 452);
static_assert(sizeof(PClassInfo) == 116);
static_assert(sizeof(PClassInfo2) == 440);
static_assert(sizeof(PClassInfoW) == 696);
static_assert(offsetof(PClassInfoW, sub_categories) == 184);
static_assert(offsetof(PClassInfo2, sdk_version) == 376);

class IPluginFactory : public FUnknown {
 public:
  virtual tresult BRIMHOLT_VST3_API getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32 BRIMHOLT_VST3_API countClasses() = 0;
  virtual tresult BRIMHOLT_VST3_API getClassInfo(int32 index, PClassInfo* info) = 0;
  virtual tresult BRIMHOLT_VST3_API createInstance(FIDString cid, FIDString id, void** obj) = 0;
  static constexpr Uid iid = make_iid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

 protected:
  ~IPluginFactory() = default;
};

class IPluginFactory2 : public IPluginFactory {
 public:
  virtual tresult BRIMHOLT_VST3_API getClassInfo2(int32 index, PClassInfo2* info) = 0;
  static constexpr Uid iid = make_iid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

 protected:
  ~IPluginFactory2() = default;
};

class IPluginFactory3 : public IPluginFactory2 {
 public:
  virtual tresult BRIMHOLT_VST3_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
  virtual tresult BRIMHOLT_VST3_API setHostContext(FUnknown* context) = 0;
  static constexpr Uid iid = make_iid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

 protected:
  ~IPluginFactory3() = default;
};

// The category of audio processors ("Audio Module Class").
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";

}  // namespace brimholt::vst3::abi

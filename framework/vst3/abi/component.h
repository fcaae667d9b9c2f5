// Our declarations of the VST3 binary interface, part 3: the component (buses, activation,
// state). Layouts and vtable order follow the published ABI exactly. [any thread]
// Declarations only.
#pragma once

#include "framework/vst3/abi/base.h"

namespace brimholt::vst3::abi {

using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;

enum MediaTypes : MediaType { kAudio = 0, kEvent = 1 };
enum BusDirections : BusDirection { kInput = 0, kOutput = 1 };
enum BusTypes : BusType { kMain = 0, kAux = 1 };
enum IoModes : IoMode { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };

struct BusInfo {
  enum BusFlags : uint32 { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };
  MediaType media_type;
  BusDirection direction;
  int32 channel_count;
  String128 name;
  BusType bus_type;
  uint32 flags;
};

struct RoutingInfo {
  MediaType media_type;
  int32 bus_index;
  int32 channel;
};

static_assert(sizeof(BusInfo) == 276);

class IComponent : public IPluginBase {
 public:
  virtual tresult BRIMHOLT_VST3_API getControllerClassId(TUID class_id) = 0;
  virtual tresult BRIMHOLT_VST3_API setIoMode(IoMode mode) = 0;
  virtual int32 BRIMHOLT_VST3_API getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult BRIMHOLT_VST3_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
  virtual tresult BRIMHOLT_VST3_API getRoutingInfo(RoutingInfo& in_info, RoutingInfo& out_info) = 0;
  virtual tresult BRIMHOLT_VST3_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
  virtual tresult BRIMHOLT_VST3_API setActive(TBool state) = 0;
  virtual tresult BRIMHOLT_VST3_API setState(IBStream* state) = 0;
  virtual tresult BRIMHOLT_VST3_API getState(IBStream* state) = 0;
  static constexpr Uid iid = make_iid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

 protected:
  ~IComponent() = default;
};

}  // namespace brimholt::vst3::abi

// Our declarations of the VST3 binary interface, part 5: the edit controller (parameters,
// their texts, the view) and the host's component handler (edits, restarts). Layouts and
// vtable order follow the published ABI exactly. [any thread] Declarations only.
#pragma once

#include <cstddef>

#include "framework/vst3/abi/base.h"
#include "framework/vst3/abi/processor.h"

namespace brimholt::vst3::abi {

class IPlugView;

using UnitID = int32;
inline constexpr UnitID kRootUnitId = 0;

struct ParameterInfo {
  enum ParameterFlags : int32 {
    kNoFlags = 0,
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16,
  };
  ParamID id;
  String128 title;
  String128 short_title;
  String128 units;
  int32 step_count;  // 0 = continuous
  ParamValue default_normalized_value;
  UnitID unit_id;
  int32 flags;
};

static_assert(sizeof(ParameterInfo) == 792);
static_assert(offsetof(ParameterInfo, step_count) == 772);
static_assert(offsetof(ParameterInfo, default_normalized_value) == 776);
static_assert(offsetof(ParameterInfo, flags) == 788);

enum RestartFlags : int32 {
  kReloadComponent = 1 << 0,
  kIoChanged = 1 << 1,
  kParamValuesChanged = 1 << 2,
  kLatencyChanged = 1 << 3,
  kParamTitlesChanged = 1 << 4,
  kMidiCCAssignmentChanged = 1 << 5,
  kNoteExpressionChanged = 1 << 6,
  kIoTitlesChanged = 1 << 7,
  kPrefetchableSupportChanged = 1 << 8,
  kRoutingInfoChanged = 1 << 9,
  kKeyswitchChanged = 1 << 10,
  kParamIDMappingChanged = 1 << 11,
};

class IComponentHandler : public FUnknown {
 public:
  virtual tresult BRIMHOLT_VST3_API beginEdit(ParamID id) = 0;
  virtual tresult BRIMHOLT_VST3_API performEdit(ParamID id, ParamValue value_normalized) = 0;
  virtual tresult BRIMHOLT_VST3_API endEdit(ParamID id) = 0;
  virtual tresult BRIMHOLT_VST3_API restartComponent(int32 flags) = 0;
  static constexpr Uid iid = make_iid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

 protected:
  ~IComponentHandler() = default;
};

class IEditController : public IPluginBase {
 public:
  virtual tresult BRIMHOLT_VST3_API setComponentState(IBStream* state) = 0;
  virtual tresult BRIMHOLT_VST3_API setState(IBStream* state) = 0;
  virtual tresult BRIMHOLT_VST3_API getState(IBStream* state) = 0;
  virtual int32 BRIMHOLT_VST3_API getParameterCount() = 0;
  virtual tresult BRIMHOLT_VST3_API getParameterInfo(int32 param_index, ParameterInfo& info) = 0;
  virtual tresult BRIMHOLT_VST3_API getParamStringByValue(ParamID id, ParamValue value_normalized,
                                                          String128 string) = 0;
  virtual tresult BRIMHOLT_VST3_API getParamValueByString(ParamID id, TChar* string, ParamValue& value_normalized) = 0;
  virtual ParamValue BRIMHOLT_VST3_API normalizedParamToPlain(ParamID id, ParamValue value_normalized) = 0;
  virtual ParamValue BRIMHOLT_VST3_API plainParamToNormalized(ParamID id, ParamValue plain_value) = 0;
  virtual ParamValue BRIMHOLT_VST3_API getParamNormalized(ParamID id) = 0;
  virtual tresult BRIMHOLT_VST3_API setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult BRIMHOLT_VST3_API setComponentHandler(IComponentHandler* handler) = 0;
  virtual IPlugView* BRIMHOLT_VST3_API createView(FIDString name) = 0;
  static constexpr Uid iid = make_iid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

 protected:
  ~IEditController() = default;
};

// The name of the editor view createView is asked for.
inline constexpr const char* kViewTypeEditor = "editor";

}  // namespace brimholt::vst3::abi

#include "framework/vst3/factory.h"

#include <atomic>
#include <cstring>
#include <type_traits>

#include "framework/plugin/guarded.h"
#include "framework/plugin/log.h"
#include "framework/vst3/class_id.h"
#include "framework/vst3/plugin_object.h"
#include "framework/vst3/text.h"

namespace brimholt::vst3 {

namespace {

class PluginFactory final : public abi::IPluginFactory3 {
 public:
  explicit PluginFactory(const plugin::PluginDescription& description)
      : description_(description), class_id_(class_id_from_text(description.vst3_class_id)) {}

  abi::tresult BRIMHOLT_VST3_API queryInterface(const abi::TUID id, void** obj) override {
    if (obj == nullptr) return abi::kInvalidArgument;
    *obj = nullptr;
    if (id == nullptr) return abi::kInvalidArgument;
    if (abi::FUnknown::iid.matches(id) || abi::IPluginFactory::iid.matches(id) ||
        abi::IPluginFactory2::iid.matches(id) || abi::IPluginFactory3::iid.matches(id)) {
      *obj = static_cast<abi::IPluginFactory3*>(this);
      addRef();
      return abi::kResultOk;
    }
    return abi::kNoInterface;
  }
  // The factory is a module-lifetime object: counting keeps hosts' bookkeeping honest, but
  // it is never deleted.
  abi::uint32 BRIMHOLT_VST3_API addRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  abi::uint32 BRIMHOLT_VST3_API release() override {
    const abi::uint32 before = refs_.load(std::memory_order_relaxed);
    if (before == 0) return 0;
    return refs_.fetch_sub(1, std::memory_order_relaxed) - 1;
  }

  abi::tresult BRIMHOLT_VST3_API getFactoryInfo(abi::PFactoryInfo* info) override {
    if (info == nullptr) return abi::kInvalidArgument;
    std::memset(info, 0, sizeof(*info));
    copy_text(description_.vendor, info->vendor);
    copy_text(description_.url, info->url);
    copy_text(description_.email, info->email);
    info->flags = abi::PFactoryInfo::kUnicode;
    return abi::kResultOk;
  }

  abi::int32 BRIMHOLT_VST3_API countClasses() override { return 1; }

  abi::tresult BRIMHOLT_VST3_API getClassInfo(abi::int32 index, abi::PClassInfo* info) override {
    return describe(index, info);
  }
  abi::tresult BRIMHOLT_VST3_API getClassInfo2(abi::int32 index, abi::PClassInfo2* info) override {
    return describe(index, info);
  }
  abi::tresult BRIMHOLT_VST3_API getClassInfoUnicode(abi::int32 index, abi::PClassInfoW* info) override {
    return describe(index, info);
  }

  abi::tresult BRIMHOLT_VST3_API createInstance(abi::FIDString cid, abi::FIDString id, void** obj) override {
    if (obj == nullptr) return abi::kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || id == nullptr) return abi::kInvalidArgument;
    if (!class_id_.matches(cid)) return abi::kNoInterface;
    // Making the object runs the product's constructor and allocates.
    return plugin::guarded("VST3", "createInstance", abi::kInternalError, [&] {
      PluginObject* object = PluginObject::create(description_);
      const abi::tresult result = object->queryInterface(id, obj);
      object->release();
      return result;
    });
  }

  abi::tresult BRIMHOLT_VST3_API setHostContext(abi::FUnknown* /*context*/) override { return abi::kResultOk; }

 private:
  // Fills any of the three class-info versions (names are 8-bit or UTF-16 by version).
  template <class Info>
  abi::tresult describe(abi::int32 index, Info* info) const {
    if (index != 0 || info == nullptr) return abi::kInvalidArgument;
    std::memset(info, 0, sizeof(*info));
    std::memcpy(info->cid, class_id_.bytes, 16);
    info->cardinality = abi::PClassInfo::kManyInstances;
    copy_text(abi::kVstAudioEffectClass, info->category);
    copy_text(description_.name, info->name);
    if constexpr (!std::is_same_v<Info, abi::PClassInfo>) {
      info->class_flags = 0;  // component and controller cannot be separated
      copy_text(description_.vst3_subcategories, info->sub_categories);
      copy_text(description_.vendor, info->vendor);
      copy_text(description_.version, info->version);
      copy_text(kSdkVersionText, info->sdk_version);
    }
    return abi::kResultOk;
  }

  const plugin::PluginDescription& description_;
  const abi::Uid class_id_;
  std::atomic<abi::uint32> refs_{0};
};

}  // namespace

abi::IPluginFactory* plugin_factory(const plugin::PluginDescription& description) {
  // One product per module, so one factory.
  static PluginFactory factory(description);
  factory.addRef();
  return &factory;
}

}  // namespace brimholt::vst3

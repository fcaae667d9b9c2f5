// Products whose editor or state code throws, driven through the component/controller
// object and its editor view: each such host call fails with its failure value, and the
// object keeps working with its state as it was, instead of the exception reaching the
// host (which would end the host's process).
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "framework/plugin/plugin.h"
#include "framework/plugin/state.h"
#include "framework/testing/stand_in_editor.h"
#include "framework/tests/test_product/test_gain.h"
#include "framework/vst3/plug_view.h"
#include "framework/vst3/plugin_object.h"
#include "framework/vst3/tests/test_host.h"

namespace brimholt::vst3 {
namespace {

using test_host::MemoryStream;

template <class Product>
const plugin::PluginDescription& description_of() {
  static const plugin::PluginDescription d = [] {
    plugin::PluginDescription desc = plugin::product_description();
    desc.create = [] { return std::make_unique<Product>(); };
    return desc;
  }();
  return d;
}

// ---------------------------------------------------------------------------------------
// A product whose editor() throws.

int g_editor_requests = 0;

class ThrowingEditorProduct final : public test_product::TestGainPlugin {
 public:
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& /*executor*/) override {
    ++g_editor_requests;
    throw std::bad_alloc();
  }
};

TEST(ThrowingEditorTest, CreateViewGivesNoViewAndTheObjectKeepsWorking) {
  g_editor_requests = 0;
  PluginObject* object = PluginObject::create(description_of<ThrowingEditorProduct>());
  ASSERT_EQ(object->initialize(nullptr), abi::kResultOk);
  abi::ProcessSetup setup{abi::kRealtime, abi::kSample32, 256, 48000.0};
  ASSERT_EQ(object->setupProcessing(setup), abi::kResultOk);

  EXPECT_EQ(object->createView(abi::kViewTypeEditor), nullptr);
  EXPECT_EQ(g_editor_requests, 1);
  // Taken as a product without an editor: not asked again.
  EXPECT_EQ(object->createView(abi::kViewTypeEditor), nullptr);
  EXPECT_EQ(g_editor_requests, 1);

  const abi::ParamID gain = object->instance().params().host_id(*object->instance().params().index_of_id("gain"));
  ASSERT_EQ(object->setParamNormalized(gain, 0.75), abi::kResultOk);
  EXPECT_DOUBLE_EQ(object->getParamNormalized(gain), 0.75);
  ASSERT_EQ(object->setActive(1), abi::kResultOk);
  MemoryStream saved;
  EXPECT_EQ(static_cast<abi::IComponent*>(object)->getState(&saved), abi::kResultOk);
  EXPECT_FALSE(saved.data().empty());
  object->setActive(0);
  object->terminate();
  EXPECT_EQ(object->release(), 0u);
}

// ---------------------------------------------------------------------------------------
// A product with one parameter and one field, "take", whose state code throws: saving
// while `throw_on_save` is set, and restoring the take "throw".

class ThrowingStateParams final : public plugin::Params {
 public:
  plugin::FloatParam gain{"Gain", 0.0f, plugin::FloatRange::linear(-24.0f, 24.0f)};
  std::string take = "first";
  bool throw_on_save = false;

  std::vector<plugin::ParamEntry> param_map() override { return {{"gain", &gain, ""}}; }
  plugin::FieldMap serialize_fields() const override {
    if (throw_on_save) throw std::bad_alloc();
    return {{"take", take}};
  }
  void deserialize_fields(const plugin::FieldMap& fields) override {
    const auto it = fields.find("take");
    if (it == fields.end()) return;
    if (it->second == "throw") throw std::runtime_error("this take cannot be restored");
    take = it->second;
  }
};

class ThrowingStateProduct final : public plugin::Plugin {
 public:
  plugin::Params& params() override { return params_; }
  bool initialize(const plugin::AudioLayout&, const plugin::BufferConfig&, plugin::InitContext&) override {
    return true;
  }
  void reset() noexcept override {}
  plugin::ProcessStatus process(plugin::AudioBuffer&, const plugin::AuxBuffers&,
                                plugin::ProcessContext&) noexcept override {
    return plugin::ProcessStatus::normal();
  }

  ThrowingStateParams params_;
};

class ThrowingStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    object_ = PluginObject::create(description_of<ThrowingStateProduct>());
    object_->initialize(nullptr);
    abi::ProcessSetup setup{abi::kRealtime, abi::kSample32, 256, 48000.0};
    ASSERT_EQ(object_->setupProcessing(setup), abi::kResultOk);
    ASSERT_EQ(object_->setActive(1), abi::kResultOk);
  }
  void TearDown() override {
    object_->setActive(0);
    object_->terminate();
    EXPECT_EQ(object_->release(), 0u);
  }

  ThrowingStateParams& params() { return static_cast<ThrowingStateProduct&>(object_->instance().plugin()).params_; }
  static std::string state_text(float gain_db, std::string take) {
    plugin::PluginState state;
    state.version = plugin::product_description().version;
    state.params.emplace("gain", gain_db);
    state.fields.emplace("take", std::move(take));
    return plugin::state_to_json(state);
  }

  PluginObject* object_ = nullptr;
};

TEST_F(ThrowingStateTest, ARestoreThatThrowsFailsAndLeavesTheStateAsItWas) {
  using Restore = abi::tresult (*)(PluginObject&, abi::IBStream*);
  const struct {
    const char* call;
    Restore restore;
  } cases[] = {
      {"IComponent::setState",
       [](PluginObject& o, abi::IBStream* s) { return static_cast<abi::IComponent&>(o).setState(s); }},
      {"IEditController::setComponentState",
       [](PluginObject& o, abi::IBStream* s) { return static_cast<abi::IEditController&>(o).setComponentState(s); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    params().gain.set_plain_value(-6.0f);
    params().take = "first";

    MemoryStream bad(state_text(12.0f, "throw"));
    EXPECT_EQ(c.restore(*object_, &bad), abi::kResultFalse);
    EXPECT_FLOAT_EQ(params().gain.plain_value(), -6.0f) << "the parameters applied before the throw are put back";
    EXPECT_EQ(params().take, "first");

    MemoryStream good(state_text(3.0f, "second"));
    EXPECT_EQ(c.restore(*object_, &good), abi::kResultOk);
    EXPECT_FLOAT_EQ(params().gain.plain_value(), 3.0f);
    EXPECT_EQ(params().take, "second");
  }
}

TEST_F(ThrowingStateTest, ASaveThatThrowsFailsAndWritesNothing) {
  params().throw_on_save = true;
  MemoryStream failed;
  EXPECT_EQ(static_cast<abi::IComponent*>(object_)->getState(&failed), abi::kResultFalse);
  EXPECT_TRUE(failed.data().empty());

  params().throw_on_save = false;
  MemoryStream saved;
  ASSERT_EQ(static_cast<abi::IComponent*>(object_)->getState(&saved), abi::kResultOk);
  EXPECT_NE(saved.data().find("\"take\""), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// An editor (the stand-in, recording into its log) whose calls throw as the test chooses.

struct Throws {
  bool spawn = false;  // Editor::spawn
  bool show = false;   // the window's show(), after it opened
  bool size = false;   // Editor::set_size
  bool scale = false;  // Editor::set_scale_factor
  bool idle = false;   // the window's idle()
};

class ThrowingWindow final : public plugin::EditorWindow {
 public:
  ThrowingWindow(std::unique_ptr<plugin::EditorWindow> inner, const Throws& throws)
      : inner_(std::move(inner)), throws_(throws) {}
  void idle() override {
    if (throws_.idle) throw std::runtime_error("idle");
    inner_->idle();
  }
  int event_fd() const override { return inner_->event_fd(); }
  void show() override {
    if (throws_.show) throw std::bad_alloc();
    inner_->show();
  }
  void hide() override { inner_->hide(); }
  void set_size(plugin::EditorSize size) override { inner_->set_size(size); }

 private:
  std::unique_ptr<plugin::EditorWindow> inner_;
  const Throws& throws_;
};

class ThrowingEditor final : public plugin::Editor {
 public:
  ThrowingEditor(std::shared_ptr<testing::StandInEditorLog> log, const Throws& throws)
      : inner_(std::move(log)), throws_(throws) {}
  std::unique_ptr<plugin::EditorWindow> spawn(const plugin::ParentWindow& parent,
                                              std::shared_ptr<plugin::GuiContext> context) override {
    if (throws_.spawn) throw std::bad_alloc();
    auto window = inner_.spawn(parent, std::move(context));
    return window ? std::make_unique<ThrowingWindow>(std::move(window), throws_) : nullptr;
  }
  plugin::EditorSize size() const override { return inner_.size(); }
  bool set_scale_factor(float scale) override {
    if (throws_.scale) throw std::bad_alloc();
    return inner_.set_scale_factor(scale);
  }
  float scale_factor() const override { return inner_.scale_factor(); }
  plugin::EditorSize adjust_size(plugin::EditorSize s) const override { return inner_.adjust_size(s); }
  bool set_size(plugin::EditorSize s) override {
    if (throws_.size) throw std::length_error("set_size");
    return inner_.set_size(s);
  }

 private:
  testing::StandInEditor inner_;
  const Throws& throws_;
};

std::shared_ptr<testing::StandInEditorLog> g_log;
Throws g_throws;

class ThrowingViewProduct final : public test_product::TestGainPlugin {
 public:
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& /*executor*/) override {
    return std::make_unique<ThrowingEditor>(g_log, g_throws);
  }
};

TEST(ThrowingEditorViewTest, ViewCallsThatThrowFailAndTheViewStaysUsable) {
  g_log = std::make_shared<testing::StandInEditorLog>();
  g_throws = {};
  test_host::PlugFrame frame;
  void* parent = reinterpret_cast<void*>(std::uintptr_t{0x2a0001});
  PluginObject* object = PluginObject::create(description_of<ThrowingViewProduct>());
  auto* view = static_cast<PlugView*>(object->createView(abi::kViewTypeEditor));
  ASSERT_NE(view, nullptr);
  view->setFrame(&frame);

  g_throws.spawn = true;
  EXPECT_EQ(view->attached(parent, abi::kPlatformTypeX11EmbedWindowID), abi::kInternalError);
  EXPECT_EQ(g_log->open_windows, 0);
  EXPECT_EQ(object->active_view(), nullptr);
  g_throws.spawn = false;

  // A throw once the window is open closes it again and leaves nothing registered.
  g_throws.show = true;
  EXPECT_EQ(view->attached(parent, abi::kPlatformTypeX11EmbedWindowID), abi::kInternalError);
  EXPECT_EQ(g_log->open_windows, 0);
  EXPECT_TRUE(frame.timers.empty());
  EXPECT_TRUE(frame.descriptors.empty());
  EXPECT_EQ(object->active_view(), nullptr);
  g_throws.show = false;

  ASSERT_EQ(view->attached(parent, abi::kPlatformTypeX11EmbedWindowID), abi::kResultOk);
  EXPECT_EQ(g_log->open_windows, 1);

  g_throws.idle = true;
  frame.fire_timers();
  frame.fire_descriptors();
  g_throws.idle = false;

  g_throws.size = true;
  abi::ViewRect rect{0, 0, 1000, 700};
  EXPECT_EQ(view->onSize(&rect), abi::kResultFalse);
  g_throws.size = false;
  EXPECT_EQ(view->onSize(&rect), abi::kResultOk);
  EXPECT_EQ(g_log->window_size, (plugin::EditorSize{1000, 700}));

  g_throws.scale = true;
  EXPECT_EQ(view->setContentScaleFactor(2.0f), abi::kInternalError);
  EXPECT_EQ(g_log->open_windows, 1) << "a throw before the window was touched leaves it open";
  g_throws.scale = false;
  EXPECT_EQ(view->setContentScaleFactor(2.0f), abi::kResultOk);

  EXPECT_EQ(view->removed(), abi::kResultOk);
  EXPECT_EQ(g_log->open_windows, 0);
  EXPECT_EQ(view->release(), 0u);
  EXPECT_EQ(frame.refs(), 0);
  EXPECT_EQ(object->release(), 0u);
  g_log.reset();
}

}  // namespace
}  // namespace brimholt::vst3

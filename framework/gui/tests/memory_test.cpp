#include "framework/gui/memory.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/gui/id.h"

namespace brimholt::gui {
namespace {

TEST(Id, TextIdsAreGlobalAndCombinationsAreOrdered) {
  EXPECT_EQ(Id("host-keyboard-policy"), Id("host-keyboard-policy"));
  EXPECT_NE(Id("a").with("b"), Id("ab"));
  EXPECT_NE(Id("a").with("b"), Id("b").with("a"));
  EXPECT_NE(Id("reference-panel").with(""), Id("reference-panel"));
  EXPECT_NE(Id("x").with(1), Id("x").with(2));
  int a = 0;
  int b = 0;
  EXPECT_NE(Id("rotary").with(&a), Id("rotary").with(&b));
  EXPECT_EQ(Id("rotary").with(&a), Id("rotary").with(&a));
  EXPECT_FALSE(Id("").is_null());
  EXPECT_NE(Id("").toolkit_id(), 0u);
}

TEST(GuiMemory, ValueOfAnotherTypeReadsAsAbsent) {
  GuiMemory m;
  const Id id("header-meter-rect");
  m.insert(id, 1.5f);
  EXPECT_EQ(m.get<float>(id), 1.5f);
  EXPECT_FALSE(m.get<double>(id));
  EXPECT_FALSE(m.get<bool>(id));
  EXPECT_FALSE(m.contains<int>(id));
  EXPECT_TRUE(m.contains_any(id));

  // Storing another type replaces the value.
  m.insert(id, std::string("text"));
  EXPECT_FALSE(m.get<float>(id));
  EXPECT_EQ(m.get<std::string>(id), "text");
  EXPECT_EQ(m.get_or<float>(id, 7.0f), 7.0f);
}

TEST(GuiMemory, RemovalAndIndependentIds) {
  GuiMemory m;
  m.insert(Id("a"), std::set<int>{2, 7});
  m.insert(Id("b"), 3);
  m.remove(Id("a"));
  EXPECT_FALSE(m.get<std::set<int>>(Id("a")));
  EXPECT_FALSE(m.contains_any(Id("a")));
  EXPECT_EQ(m.get<int>(Id("b")), 3);
  m.remove(Id("never-stored"));  // harmless
}

TEST(GuiMemory, SharedSlotsHandOutReferencesAndReleaseOnReplace) {
  GuiMemory m;
  auto record = std::make_shared<int>(5);
  std::weak_ptr<int> watch = record;
  m.store_shared_slot(Id("sound-session"), record);
  record.reset();
  auto again = m.shared_slot<int>(Id("sound-session"));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 5);
  EXPECT_FALSE(m.shared_slot<float>(Id("sound-session"))) << "a slot of another type reads as absent";
  again.reset();
  m.store_shared_slot(Id("sound-session"), std::make_shared<int>(6));
  EXPECT_TRUE(watch.expired()) << "replacing releases the earlier record";
  m.remove(Id("sound-session"));
  EXPECT_FALSE(m.shared_slot<int>(Id("sound-session")));
}

struct MeshKey {
  float x = 0.0f;
  bool dial = false;
  bool operator==(const MeshKey&) const = default;
};
struct MeshKeyHash {
  std::size_t operator()(const MeshKey& k) const { return std::hash<float>{}(k.x) ^ (k.dial ? 1u : 0u); }
};

TEST(GuiMemory, FrameCacheBuildsOncePerKeyAndDropsUnusedEntriesAfterSixtyFrames) {
  GuiMemory m;
  int builds = 0;
  const auto get = [&](MeshKey k) {
    return m.cached_hashed<std::string>(k, MeshKeyHash{}(k), [&](const MeshKey& key) {
      ++builds;
      return std::to_string(key.x);
    });
  };
  const auto first = get({1.0f, false});
  EXPECT_EQ(get({1.0f, false}), first) << "same key, same value in the same frame";
  get({1.0f, true});
  EXPECT_EQ(builds, 2);

  // Key A is asked for every frame, key B never again.
  for (std::uint64_t frame = 1; frame <= GuiMemory::kCacheFrames - 1; ++frame) {
    m.end_frame();
    get({1.0f, false});
  }
  EXPECT_EQ(m.cache_size(), 2u) << "59 frames unused: still cached";
  m.end_frame();
  get({1.0f, false});
  m.end_frame();
  EXPECT_EQ(m.cache_size(), 1u) << "60 frames unused: dropped";
  EXPECT_EQ(builds, 2);
  get({1.0f, true});
  EXPECT_EQ(builds, 3) << "a dropped key is built again";
  EXPECT_EQ(*first, "1.000000");
}

}  // namespace
}  // namespace brimholt::gui

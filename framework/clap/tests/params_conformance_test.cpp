// A product's parameters through CLAP: info against the product's parameter map, defaults,
// value texts, and parameter events through flush and process.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>

#include "framework/clap/tests/conformance_support.h"

namespace brimholt::clap::testing {
namespace {

class ClapParams : public ClapConformance {};

TEST_F(ClapParams, InfoFollowsTheParameterMap) {
  TestPlugin& plugin = *plugin_;
  ASSERT_TRUE(plugin.params());
  const auto reference = reference_instance();
  const plugin::ParamMap& map = reference->params();
  const auto infos = plugin.param_infos();
  ASSERT_EQ(infos.size(), map.size());
  EXPECT_EQ(plugin.params()->count(plugin.clap()), map.size());
  clap_param_info_t past_end{};
  EXPECT_FALSE(plugin.params()->get_info(plugin.clap(), static_cast<std::uint32_t>(map.size()), &past_end));

  std::set<clap_id> ids;
  for (std::size_t i = 0; i < map.size(); ++i) {
    const auto& info = infos[i];
    const plugin::ParamEntry& entry = map.entry(i);
    const plugin::Param& p = *entry.param;
    SCOPED_TRACE(entry.id);
    EXPECT_EQ(info.id, map.host_id(i));
    EXPECT_EQ(info.id, plugin::host_param_id(entry.id));
    EXPECT_TRUE(ids.insert(info.id).second);
    EXPECT_EQ(std::string(info.name), p.name());
    EXPECT_EQ(std::string(info.module), entry.group);
    EXPECT_EQ(info.min_value, static_cast<double>(p.preview_plain(0.0f)));
    EXPECT_EQ(info.max_value, static_cast<double>(p.preview_plain(1.0f)));
    EXPECT_EQ(info.default_value, static_cast<double>(p.default_plain_value()));
    EXPECT_LE(info.min_value, info.default_value);
    EXPECT_LE(info.default_value, info.max_value);
    EXPECT_TRUE(info.flags & CLAP_PARAM_IS_AUTOMATABLE);
    const bool stepped = p.kind() != plugin::ParamKind::Float;
    EXPECT_EQ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, stepped);
    EXPECT_EQ((info.flags & CLAP_PARAM_IS_ENUM) != 0, p.kind() == plugin::ParamKind::Enum);
    EXPECT_EQ(info.flags & CLAP_PARAM_IS_BYPASS, 0u) << entry.id;  // no host bypass, even for "bypass"
    if (stepped) {
      EXPECT_EQ(info.min_value, std::round(info.min_value));
      EXPECT_EQ(info.max_value, std::round(info.max_value));
      EXPECT_EQ(info.default_value, std::round(info.default_value));
    }
  }
}

TEST_F(ClapParams, ValuesStartAtTheirDefaults) {
  TestPlugin& plugin = *plugin_;
  for (const auto& info : plugin.param_infos()) {
    const auto v = plugin.value(info.id);
    ASSERT_TRUE(v) << info.name;
    EXPECT_EQ(*v, info.default_value) << info.name;
  }
}

TEST_F(ClapParams, UnknownIdsAreRefused) {
  TestPlugin& plugin = *plugin_;
  std::set<clap_id> known;
  for (const auto& info : plugin.param_infos()) known.insert(info.id);
  clap_id unknown = 0x7fffffffu;
  while (known.count(unknown)) --unknown;
  for (const clap_id id : {unknown, CLAP_INVALID_ID}) {
    EXPECT_FALSE(plugin.value(id));
    EXPECT_FALSE(plugin.value_to_text(id, 0.0));
    EXPECT_FALSE(plugin.text_to_value(id, "0"));
  }
}

// The texts hosts show: the product's own text for the value, and a text read back gives
// a value whose text is the same.
TEST_F(ClapParams, ValueTextsRoundTrip) {
  TestPlugin& plugin = *plugin_;
  const auto reference = reference_instance();
  const plugin::ParamMap& map = reference->params();
  const auto infos = plugin.param_infos();
  ASSERT_EQ(infos.size(), map.size());
  for (std::size_t i = 0; i < infos.size(); ++i) {
    const auto& info = infos[i];
    const plugin::Param& p = *map.entry(i).param;
    SCOPED_TRACE(info.name);
    std::vector<double> values{info.min_value, info.default_value, info.max_value};
    if (info.flags & CLAP_PARAM_IS_STEPPED) {
      for (double v = info.min_value; v <= info.max_value && values.size() < 70; v += 1.0) values.push_back(v);
    } else {
      for (const double frac : {0.1, 0.25, 0.5, 0.77, 0.999}) values.push_back(value_at(info, frac));
    }
    for (const double v : values) {
      const auto text = plugin.value_to_text(info.id, v);
      ASSERT_TRUE(text) << v;
      EXPECT_EQ(*text, p.plain_value_to_string(static_cast<float>(v), true)) << v;
      const auto back = plugin.text_to_value(info.id, *text);
      ASSERT_TRUE(back) << '"' << *text << '"';
      EXPECT_GE(*back, info.min_value);
      EXPECT_LE(*back, info.max_value);
      EXPECT_EQ(plugin.value_to_text(info.id, *back), text) << v;
    }
  }
}

// The same value events through flush (outside processing) and through process leave the
// same values; null cookies, foreign event spaces and modulation are handled.
TEST_F(ClapParams, FlushAndProcessAgree) {
  TestPlugin& flushed = *plugin_;
  const auto processed_plugin = make_plugin();
  TestPlugin& processed = *processed_plugin;
  const auto infos = flushed.param_infos();
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    InputEvents events;
    for (const auto& info : infos) {
      // A foreign event for the same id first, then the real one.
      events.param_value(0, info.id, value_at(info, unit(rng)), 1);
      events.param_value(0, info.id, value_at(info, unit(rng)));
      events.param_mod(0, info.id, 0.5);
    }
    flushed.flush(events);

    if (!processed.active()) {
      ASSERT_TRUE(processed.activate(48000.0, 1, 512));
    }
    AudioIO io;
    processed.process(io, 64, &events);
    EXPECT_EQ(flushed.values(), processed.values());
  }
}

TEST_F(ClapParams, ForeignEventsAndBadValuesChangeNothing) {
  TestPlugin& plugin = *plugin_;
  const auto infos = plugin.param_infos();
  const auto defaults = plugin.values();
  InputEvents foreign;
  for (const auto& info : infos) {
    foreign.param_value(0, info.id, value_at(info, 0.9), 1);
    foreign.param_value(0, info.id, std::nan(""));
    foreign.param_mod(0, info.id, 1.0);
  }
  plugin.flush(foreign);
  EXPECT_EQ(plugin.values(), defaults);
  ASSERT_TRUE(plugin.activate(44100.0, 1, 256));
  AudioIO io;
  EXPECT_NE(plugin.process(io, 128, &foreign), CLAP_PROCESS_ERROR);
  EXPECT_EQ(plugin.values(), defaults);

  // Out-of-range values end up at the range ends.
  InputEvents outside;
  for (const auto& info : infos) outside.param_value(0, info.id, info.max_value + 1.0e6);
  plugin.process(io, 128, &outside);
  for (const auto& info : infos) EXPECT_EQ(plugin.value(info.id), info.max_value) << info.name;
  InputEvents below;
  for (const auto& info : infos) below.param_value(0, info.id, -1.0e30);
  plugin.flush(below);
  for (const auto& info : infos) EXPECT_EQ(plugin.value(info.id), info.min_value) << info.name;
}

TEST_F(ClapParams, InstancesAreIndependent) {
  TestPlugin& a = *plugin_;
  const auto other = make_plugin();
  TestPlugin& b = *other;
  const auto defaults = b.values();
  InputEvents events;
  for (const auto& info : a.param_infos()) events.param_value(0, info.id, value_at(info, 0.8));
  a.flush(events);
  EXPECT_EQ(b.values(), defaults);
}

}  // namespace
}  // namespace brimholt::clap::testing

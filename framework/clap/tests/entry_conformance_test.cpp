// The module, its entry and factory, descriptor and ports of a product's .clap, against
// the product's own description.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "framework/clap/tests/conformance_support.h"

namespace brimholt::clap::testing {
namespace {

class ClapModule : public ClapConformance {};
class ClapPorts : public ClapConformance {};

const plugin::PluginDescription& described() { return plugin::product_description(); }

TEST_F(ClapModule, OpensWithEveryReferenceBoundAndAnswersRepeatedInit) {
  std::string error;
  // A second, independent open of the same file; it also checks a clean unload later.
  auto module = PluginModule::open(plugin_path(), &error);
  ASSERT_TRUE(module) << error;
  const clap_plugin_entry_t& entry = module->entry();
  EXPECT_EQ(entry.clap_version.major, 1u);
  EXPECT_EQ(entry.clap_version.minor, 2u);
  EXPECT_EQ(entry.clap_version.revision, 2u);
  // A host may init and deinit more than once; everything keeps working.
  EXPECT_TRUE(entry.init(plugin_path().c_str()));
  entry.deinit();
  ASSERT_NE(module->factory(), nullptr);
  EXPECT_EQ(module->factory()->get_plugin_count(module->factory()), 1u);
}

TEST_F(ClapModule, UnknownFactoryIdsGiveNull) {
  const PluginModule* module = module_;
  for (const char* id : {"", "clap.plugin-factory.", "clap.plugin-factor", "CLAP.PLUGIN-FACTORY",
                         "clap.preset-discovery-factory/2", "clap.plugin-invalidation-factory/1"}) {
    EXPECT_EQ(module->entry().get_factory(id), nullptr) << id;
  }
  EXPECT_EQ(module->entry().get_factory(nullptr), nullptr);
}

TEST_F(ClapModule, DescriptorIsTheDeclaredOne) {
  const PluginModule* module = module_;
  const clap_plugin_factory_t* factory = module->factory();
  ASSERT_TRUE(factory);
  ASSERT_EQ(factory->get_plugin_count(factory), 1u);
  EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
  const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
  ASSERT_TRUE(d);
  EXPECT_TRUE(clap_version_is_compatible(d->clap_version));
  EXPECT_EQ(std::string(d->id), described().clap_id);
  EXPECT_EQ(std::string(d->name), described().name);
  EXPECT_EQ(std::string(d->vendor), described().vendor);
  EXPECT_EQ(std::string(d->url), described().url);
  EXPECT_EQ(std::string(d->manual_url), described().url);
  EXPECT_EQ(std::string(d->support_url), described().url);
  EXPECT_EQ(std::string(d->version), described().version);
  EXPECT_EQ(std::string(d->description), described().clap_description);
  // The suite's identity.
  EXPECT_EQ(std::string(d->id).rfind("audio.brimholt.", 0), 0u) << d->id;
  EXPECT_GT(std::strlen(d->id), std::strlen("audio.brimholt."));
  EXPECT_EQ(std::string(d->vendor), "Brimholt");
  EXPECT_EQ(std::string(d->url), "https://brimholt.audio");
  EXPECT_EQ(std::string(d->version), "0.6.1");
  EXPECT_FALSE(std::string(d->description).empty());

  std::vector<std::string> features;
  for (const char* const* f = d->features; f && *f; ++f) features.emplace_back(*f);
  EXPECT_EQ(features, described().clap_features);
  const std::set<std::string> unique(features.begin(), features.end());
  EXPECT_EQ(unique.size(), features.size()) << "a feature is listed twice";
  const bool has_category =
      unique.count(CLAP_PLUGIN_FEATURE_AUDIO_EFFECT) || unique.count(CLAP_PLUGIN_FEATURE_INSTRUMENT) ||
      unique.count(CLAP_PLUGIN_FEATURE_NOTE_EFFECT) || unique.count(CLAP_PLUGIN_FEATURE_ANALYZER) ||
      unique.count(CLAP_PLUGIN_FEATURE_NOTE_DETECTOR);
  EXPECT_TRUE(has_category) << "no main category feature";
}

TEST_F(ClapModule, CreateTakesOnlyTheExactId) {
  const clap_plugin_factory_t* factory = module_->factory();
  TestHost& host = host_;
  const std::string id = described().clap_id;
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& wrong : {std::string(), id + "x", id + " ", id + ".", id.substr(0, id.size() - 1),
                                   std::string("audio.brimholt."), upper}) {
    EXPECT_EQ(factory->create_plugin(factory, host.clap(), wrong.c_str()), nullptr) << '"' << wrong << '"';
  }
  EXPECT_EQ(factory->create_plugin(factory, host.clap(), nullptr), nullptr);
  EXPECT_EQ(factory->create_plugin(factory, nullptr, id.c_str()), nullptr);
  // A host of a pre-release interface version is refused.
  clap_host_t old_host = *host.clap();
  old_host.clap_version = {0, 19, 0};
  EXPECT_EQ(factory->create_plugin(factory, &old_host, id.c_str()), nullptr);
}

TEST_F(ClapModule, CreatedPluginCarriesTheFactoryDescriptor) {
  TestPlugin& plugin = *plugin_;
  const clap_plugin_descriptor_t* listed = module_->descriptor(0);
  const clap_plugin_descriptor_t* own = plugin.clap()->desc;
  ASSERT_TRUE(own);
  for (auto field :
       {&clap_plugin_descriptor_t::id, &clap_plugin_descriptor_t::name, &clap_plugin_descriptor_t::vendor,
        &clap_plugin_descriptor_t::url, &clap_plugin_descriptor_t::manual_url, &clap_plugin_descriptor_t::support_url,
        &clap_plugin_descriptor_t::version, &clap_plugin_descriptor_t::description}) {
    EXPECT_STREQ(own->*field, listed->*field);
  }
  EXPECT_EQ(plugin.clap()->get_extension(plugin.clap(), "clap.no-such-extension"), nullptr);
}

TEST_F(ClapPorts, AudioPortsAreTheDeclaredLayout) {
  TestPlugin& plugin = *plugin_;
  ASSERT_TRUE(plugin.audio_ports());
  const plugin::AudioLayout& layout = described().audio_layouts.front();
  const auto inputs = plugin.audio_port_infos(true);
  const auto outputs = plugin.audio_port_infos(false);

  std::set<clap_id> in_ids;
  std::size_t next = 0;
  if (layout.main_input_channels > 0) {
    ASSERT_GE(inputs.size(), 1u);
    EXPECT_TRUE(inputs[0].flags & CLAP_AUDIO_PORT_IS_MAIN);
    EXPECT_EQ(inputs[0].channel_count, layout.main_input_channels);
    EXPECT_EQ(std::string(inputs[0].name), layout.main_input_name);
    ++next;
  }
  ASSERT_EQ(inputs.size(), next + layout.aux_input_channels.size());
  for (std::size_t i = 0; i < layout.aux_input_channels.size(); ++i) {
    const auto& port = inputs[next + i];
    EXPECT_FALSE(port.flags & CLAP_AUDIO_PORT_IS_MAIN);
    EXPECT_EQ(port.channel_count, layout.aux_input_channels[i]);
    EXPECT_EQ(port.in_place_pair, CLAP_INVALID_ID);
    if (i < layout.aux_input_names.size() && !layout.aux_input_names[i].empty()) {
      EXPECT_EQ(std::string(port.name), layout.aux_input_names[i]);
    }
    EXPECT_NE(port.name[0], '\0');
  }
  for (const auto& port : inputs) {
    EXPECT_TRUE(in_ids.insert(port.id).second) << "duplicate input port id " << port.id;
    if (port.channel_count == 2) {
      EXPECT_STREQ(port.port_type, CLAP_PORT_STEREO);
    }
  }

  ASSERT_EQ(outputs.size(), layout.main_output_channels > 0 ? 1u : 0u);
  if (!outputs.empty()) {
    EXPECT_TRUE(outputs[0].flags & CLAP_AUDIO_PORT_IS_MAIN);
    EXPECT_EQ(outputs[0].channel_count, layout.main_output_channels);
    EXPECT_EQ(std::string(outputs[0].name), layout.main_output_name);
    if (layout.main_input_channels > 0) {
      EXPECT_EQ(outputs[0].in_place_pair, inputs[0].id);
      EXPECT_EQ(inputs[0].in_place_pair, outputs[0].id);
    }
  }
  clap_audio_port_info_t info{};
  EXPECT_FALSE(plugin.audio_ports()->get(plugin.clap(), static_cast<std::uint32_t>(inputs.size()), true, &info));
  EXPECT_FALSE(plugin.audio_ports()->get(plugin.clap(), static_cast<std::uint32_t>(outputs.size()), false, &info));
}

TEST_F(ClapPorts, NotePortOnlyForNoteProducts) {
  TestPlugin& plugin = *plugin_;
  if (!takes_notes()) {
    EXPECT_EQ(plugin.note_ports(), nullptr);
    return;
  }
  ASSERT_TRUE(plugin.note_ports());
  const auto inputs = plugin.note_port_infos(true);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_TRUE(inputs[0].supported_dialects & CLAP_NOTE_DIALECT_CLAP);
  EXPECT_TRUE(inputs[0].supported_dialects & inputs[0].preferred_dialect);
  EXPECT_NE(inputs[0].name[0], '\0');
  EXPECT_TRUE(plugin.note_port_infos(false).empty());
}

}  // namespace
}  // namespace brimholt::clap::testing

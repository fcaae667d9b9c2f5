// The kit's rows for what a product declares: its identity and default values in every
// format, its ports through the CLAP and VST3 test hosts.
#include "framework/clap/tests/clap_test_host.h"
#include "framework/testing/kit/product_kit.h"

#if defined(BRIMHOLT_KIT_VST3)
#include "framework/vst3/tests/test_host.h"
#endif

namespace brimholt::testing::kit {

Scenario identity_declared(ExpectedIdentity expected) {
  return {"DeclaresItsIdentity", [expected](Driver& d) {
            const Identity id = d.identity();
            EXPECT_EQ(id.name, expected.name);
            EXPECT_EQ(id.vendor, expected.vendor);
            EXPECT_EQ(id.version, expected.version);
            EXPECT_EQ(id.params, expected.params);
            if (d.format() == Format::Vst3) {
              EXPECT_EQ(id.id, expected.vst3_id);
              EXPECT_EQ(id.categories, expected.vst3_subcategories);
            } else {
              EXPECT_EQ(id.id, expected.clap_id);
              EXPECT_EQ(id.categories, expected.clap_features);
            }
            for (const ExpectedValue& v : expected.values) {
              const std::optional<double> value = d.value(v.id);
              if (v.tolerance == 0.0) {
                EXPECT_EQ(value, v.plain) << v.id;
              } else {
                ASSERT_TRUE(value) << v.id;
                EXPECT_NEAR(*value, v.plain, v.tolerance) << v.id;
              }
            }
          }};
}

Scenario clap_ports_declared(ExpectedPorts expected) {
  return {"ClapPorts",
          [expected](Driver& d) {
            clap::testing::TestPlugin& p = *d.clap_plugin();
            const auto inputs = p.audio_port_infos(true);
            ASSERT_EQ(inputs.size(), expected.aux_channels ? 2u : 1u);
            EXPECT_EQ(inputs[0].channel_count, 2u);
            EXPECT_TRUE(inputs[0].flags & CLAP_AUDIO_PORT_IS_MAIN);
            if (!expected.main_name.empty()) {
              EXPECT_EQ(std::string(inputs[0].name), expected.main_name);
            }
            if (expected.aux_channels) {
              EXPECT_EQ(inputs[1].channel_count, expected.aux_channels);
              if (!expected.aux_name.empty()) {
                EXPECT_EQ(std::string(inputs[1].name), expected.aux_name);
              }
              EXPECT_FALSE(inputs[1].flags & CLAP_AUDIO_PORT_IS_MAIN);
            }
            const auto outputs = p.audio_port_infos(false);
            ASSERT_EQ(outputs.size(), 1u);
            EXPECT_EQ(outputs[0].channel_count, 2u);
            if (!expected.output_name.empty()) {
              EXPECT_EQ(std::string(outputs[0].name), expected.output_name);
            }
            EXPECT_EQ(p.note_port_infos(true).size(), expected.note_inputs);
            EXPECT_TRUE(p.note_port_infos(false).empty());
          },
          {Format::Clap}};
}

Scenario vst3_buses_declared(ExpectedPorts expected) {
  return {"Vst3Buses",
          [expected](Driver& d) {
#if defined(BRIMHOLT_KIT_VST3)
            namespace abi = vst3::abi;
            abi::IComponent* c = d.vst3_instance()->component();
            EXPECT_EQ(c->getBusCount(abi::kAudio, abi::kInput), expected.aux_channels ? 2 : 1);
            EXPECT_EQ(c->getBusCount(abi::kAudio, abi::kOutput), 1);
            EXPECT_EQ(c->getBusCount(abi::kEvent, abi::kInput), expected.note_inputs ? 1 : 0);
            abi::BusInfo main{}, out{};
            ASSERT_EQ(c->getBusInfo(abi::kAudio, abi::kInput, 0, main), abi::kResultOk);
            EXPECT_EQ(main.channel_count, 2);
            ASSERT_EQ(c->getBusInfo(abi::kAudio, abi::kOutput, 0, out), abi::kResultOk);
            EXPECT_EQ(out.channel_count, 2);
            if (expected.aux_channels) {
              abi::BusInfo side{};
              ASSERT_EQ(c->getBusInfo(abi::kAudio, abi::kInput, 1, side), abi::kResultOk);
              EXPECT_EQ(side.bus_type, abi::kAux);
              EXPECT_EQ(side.channel_count, static_cast<std::int32_t>(expected.aux_channels));
            }
#else
            (void)expected;
            FAIL() << "this kit was built without the VST3 test host, yet runs a VST3 instance";
#endif
          },
          {Format::Vst3}};
}

}  // namespace brimholt::testing::kit

// Fuzz target: bytes as a preset file, through the preset reader and, when the file is one
// of this product's, its recall as the editor does it. A refused file changes nothing; a
// recalled one leaves every parameter in range and the next block finite. The instance
// returns to its starting state after each recall.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "brimholt_core/src/design/session/sound_session.h"
#include "framework/testing/fuzz/product_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brimholt;
  const auto preset = core::read_preset(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!preset || preset->product != plugin::product_description().id) return 0;
  fuzz::Shared& shared = fuzz::shared_host(false);
  plugin::InstanceGuiContext context(shared.host->instance());
  // An empty folder path lists nothing, so the session holds only the recalled preset.
  core::SoundSession session(shared.baseline, preset->product, {});
  session.recall(context, core::PresetEntry{"fuzzed", preset->state});
  fuzz::check_params(shared.host->instance(), "after a preset recall");
  fuzz::check_block(*shared.host, "the block after a preset recall");
  fuzz::restore_baseline(shared);
  return 0;
}

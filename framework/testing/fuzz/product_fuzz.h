// Shared pieces of the per-product fuzz targets: a fresh instance as a host would hold it,
// the checks every accepted input must pass, and the seed writer that turns the product's
// own states and value texts into a starting corpus. [fuzz thread]
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/plugin/state.h"
#include "framework/testing/offline_host.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace brimholt::fuzz {

// Stops the run with a message; libFuzzer saves the input that led here.
[[noreturn]] void fail(std::string_view what, std::string_view detail = {});

// Called from LLVMFuzzerInitialize: routes the framework's log to a sink that
// formats every message but prints none, and when BRIMHOLT_FUZZ_WRITE_SEEDS names a folder,
// writes the target's seeds and JSON dictionary there and exits.
enum class SeedKind { State, Preset, ParamText };
void initialize(SeedKind kind);

// The product's heavy state (JSON text), or empty when it declares none.
std::string heavy_state_text();

// A fresh, activated instance (48 kHz, blocks of up to kBlock frames). With from_heavy, the
// product's heavy state is restored first, so a refused input has more to keep.
inline constexpr std::uint32_t kBlock = 256;
std::unique_ptr<testing::OfflineHost> make_host(bool from_heavy);

// One such instance per baseline for the whole run (building and activating a product per
// input would leave the fuzzer a few inputs a second), with the state it started from.
// restore_baseline() puts that state back after an input that changed it, and checks that
// the state the instance saved restores bit for bit.
struct Shared {
  std::unique_ptr<testing::OfflineHost> host;
  plugin::PluginState baseline;
};
Shared& shared_host(bool from_heavy);
void restore_baseline(Shared& shared);

// Every parameter's value is finite and inside its range.
void check_params(const plugin::PluginInstance& instance, std::string_view where);
// The mutator of the product targets: half the time libFuzzer's own, else one
// number of the text (a parameter value, a field's number, even inside a field's nested
// JSON) replaced by a neighbour, a multiple or an edge value. Byte mutations alone mostly
// break the JSON, so values that parse but are out of range would rarely be tried.
std::size_t mutate_numbers(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed);

// One block of noise on every input; every output sample must be finite.
void check_block(testing::OfflineHost& host, std::string_view where);

}  // namespace brimholt::fuzz

// The torture checks, one function each (see all_checks() for what each mirrors). Private to
// the torture suite. [test thread]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/testing/torture/signal_program.h"
#include "framework/testing/torture/torture_check.h"

namespace brimholt::testing::torture {

class StreamedInstance;

// ---- shared by the CLAP and VST3 checks

// Expects the real-time probe counted no heap calls (heap) or no blocking lock calls (else)
// in the driver's counted process calls, showing the first one's stack otherwise.
void expect_quiet_audio_thread(bool heap, std::uint64_t counted_calls);
// A render compared across block splits: longer than the largest block a product is handed,
// so the whole render is cut by the wrapper too; the split renders' largest block.
inline constexpr std::uint32_t kSplitRenderFrames = 9000;
inline constexpr std::uint32_t kMaxSplitBlock = 2048;
struct BlockSplit {
  std::string name;
  std::vector<std::uint32_t> lengths;  // block lengths, cycled
};
// Blocks of 1, 7, 64 and 513 frames, and random lengths (from the seed) up to kMaxSplitBlock.
std::vector<BlockSplit> block_splits(std::uint32_t seed);

// A restored instance follows the running one from where it is: the same program, its
// position, both recording. Returns that position.
std::uint64_t follow_in_step(StreamedInstance& running, StreamedInstance& restored, const SignalProgram& program);

// process
void check_scan_time(Context& ctx);
void check_process_audio_basic(Context& ctx);
void check_process_audio_denormals(Context& ctx);
void check_process_sleep_constant_mask(Context& ctx);
void check_process_sleep_process_status(Context& ctx);
void check_process_varying_sample_rates(Context& ctx);
void check_process_varying_block_sizes(Context& ctx);
void check_process_reset_reactivate(Context& ctx);
void check_channel_counts(Context& ctx);
void check_aux_shorter_than_block(Context& ctx);
void check_nonfinite_input_burst(Context& ctx);

// parameters and transport
void check_param_set_events(Context& ctx);
void check_param_fuzz_basic(Context& ctx);
void check_param_fuzz_bounds(Context& ctx);
void check_param_fuzz_sample_accurate(Context& ctx);
void check_param_fuzz_modulation(Context& ctx);
void check_transport_fuzz_sample_accurate(Context& ctx);

// outputs compared across block splits
void check_param_events_split(Context& ctx);
void check_block_split_invariance(Context& ctx);

// state
void check_state_restore_mid_stream(Context& ctx);
void check_state_invalid_chunks(Context& ctx);
void check_state_fuzz(Context& ctx);

// real time and threads
void check_no_alloc_in_process(Context& ctx);
void check_no_lock_in_process(Context& ctx);
void check_two_instances_threads(Context& ctx);
void check_concurrent_main_thread(Context& ctx);

// the VST3 pass
void check_vst3_no_alloc_in_process(Context& ctx);
void check_vst3_no_lock_in_process(Context& ctx);
void check_vst3_nonfinite_input_burst(Context& ctx);
void check_vst3_state_restore_mid_stream(Context& ctx);
void check_vst3_two_instances_threads(Context& ctx);
void check_vst3_block_split_invariance(Context& ctx);
void check_vst3_editor_open_close(Context& ctx);
void check_vst3_editor_two_open(Context& ctx);
void check_vst3_editor_resize_scale(Context& ctx);

// editors
void check_editor_open_close(Context& ctx);
void check_editor_two_open(Context& ctx);
void check_editor_resize_scale(Context& ctx);

}  // namespace brimholt::testing::torture

// The stereo output meter as the products set it up: at the product's default rate when it
// is made, and at the host's rate in initialize. [main thread, not processing]
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "brimholt_core/src/meter/output_meter.h"

namespace brimholt::core {

// The meter of a product just made. A refusal here is a programming error: it stops the
// program.
OutputMeter default_stereo_meter(float sample_rate, std::shared_ptr<MeterReadout> readout);

struct HostMeterRate {
  // The lowest rate the meter is made for: the host's rate is raised to it (0: none).
  std::uint32_t floor_hz = 0;
  // The log line's start when the meter refuses the rate ("<failure>: <reason>").
  std::string_view failure = "Meter initialization failed";
};

// Makes `meter` measure at the host's rate, rounded half away from zero (and raised to the
// floor). When the meter refuses the rate, logs why, leaves `meter` as it was and returns
// false.
bool prepare_stereo_meter(OutputMeter& meter, float sample_rate, const std::shared_ptr<MeterReadout>& readout,
                          HostMeterRate rate = {});

}  // namespace brimholt::core

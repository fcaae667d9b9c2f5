#include "brimholt_core/src/meter/product_meter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "brimholt_core/src/numeric/saturating_cast.h"
#include "framework/plugin/log.h"

namespace brimholt::core {

OutputMeter default_stereo_meter(float sample_rate, std::shared_ptr<MeterReadout> readout) {
  auto m = OutputMeter::create(static_cast<std::uint32_t>(sample_rate), 2, std::move(readout));
  if (!m) plugin::fatal(std::string("valid default meter: ").append(meter_error_name(m.error())));
  return std::move(m).value();
}

bool prepare_stereo_meter(OutputMeter& meter, double sample_rate, const std::shared_ptr<MeterReadout>& readout,
                          HostMeterRate rate) {
  const auto hz = std::max(saturating_cast<std::uint32_t>(std::round(sample_rate)), rate.floor_hz);
  auto m = OutputMeter::create(hz, 2, readout);
  if (!m) {
    plugin::log_error("{}: {}", rate.failure, meter_error_name(m.error()));
    return false;
  }
  meter = std::move(m).value();
  return true;
}

}  // namespace brimholt::core

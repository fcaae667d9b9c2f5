#include "brimholt_eq/src/dsp/telemetry/response_telemetry.h"

#include "brimholt_eq/src/dsp/biquad/band_response.h"
#include "brimholt_eq/src/dsp/biquad/filter_bank.h"

namespace brimholt::eq {

double TelemetrySnapshot::response_db(double frequency_hz, double sample_rate_hz) const noexcept {
  const double w = 6.283185307179586 * frequency_hz / sample_rate_hz;
  double g = static_cast<double>(output_gain_db);
  for (const BandTelemetry& b : bands) {
    if (b.sections == 0) continue;
    g += static_cast<double>(b.sections) * section_response_db(b.coefficients, w);
  }
  return g;
}

namespace {

TelemetrySnapshot zeroed() noexcept {
  TelemetrySnapshot s;
  for (BandTelemetry& b : s.bands) b.coefficients = {0.0, 0.0, 0.0, 0.0, 0.0};
  return s;
}

}  // namespace

ResponseTelemetry::ResponseTelemetry() noexcept : record_(zeroed()) {}

void ResponseTelemetry::publish(const FilterBank& bank, float output_gain_db) noexcept {
  TelemetrySnapshot values;
  for (std::size_t i = 0; i < kBandCount; ++i) {
    values.bands[i].coefficients = bank.band_coefficients(i);
    values.bands[i].sections = bank.band_processed(i) ? bank.band_section_count(i) : 0;
  }
  values.output_gain_db = output_gain_db;
  publish(values);
}

void ResponseTelemetry::publish(const TelemetrySnapshot& values) noexcept { record_.publish(values); }

}  // namespace brimholt::eq

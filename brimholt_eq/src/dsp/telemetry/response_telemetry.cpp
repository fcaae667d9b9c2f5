#include "brimholt_eq/src/dsp/telemetry/response_telemetry.h"

#include "brimholt_eq/src/dsp/biquad/band_response.h"
#include "brimholt_eq/src/dsp/biquad/filter_bank.h"

namespace brimholt::eq {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kRelease = std::memory_order_release;
constexpr auto kAcquire = std::memory_order_acquire;
}

double TelemetrySnapshot::response_db(double frequency_hz, double sample_rate_hz) const noexcept {
  const double w = 6.283185307179586 * frequency_hz / sample_rate_hz;
  double g = static_cast<double>(output_gain_db);
  for (const BandTelemetry& b : bands) {
    if (b.sections == 0) continue;
    g += static_cast<double>(b.sections) * section_response_db(b.coefficients, w);
  }
  return g;
}

void ResponseTelemetry::publish(const FilterBank& bank, float output_gain_db) noexcept {
  TelemetrySnapshot values;
  for (std::size_t i = 0; i < kBandCount; ++i) {
    values.bands[i].coefficients = bank.band_coefficients(i);
    values.bands[i].sections = bank.band_processed(i) ? bank.band_section_count(i) : 0;
  }
  values.output_gain_db = output_gain_db;
  publish(values);
}

void ResponseTelemetry::publish(const TelemetrySnapshot& values) noexcept {
  // Odd first. The fields are release stores, so a reader whose acquire load sees one of
  // them also sees the odd counter (or a later one) on its second load and drops the copy.
  sequence_.fetch_add(1, std::memory_order_seq_cst);
  for (std::size_t i = 0; i < kBandCount; ++i) {
    const SectionCoefficients& c = values.bands[i].coefficients;
    Band& b = bands_[i];
    b.a1.store(c.a1, kRelease);
    b.a2.store(c.a2, kRelease);
    b.b0.store(c.b0, kRelease);
    b.b1.store(c.b1, kRelease);
    b.b2.store(c.b2, kRelease);
    b.sections.store(values.bands[i].sections, kRelease);
  }
  output_gain_db_.store(values.output_gain_db, kRelease);
  sequence_.fetch_add(1, std::memory_order_seq_cst);
}

std::optional<TelemetrySnapshot> ResponseTelemetry::read() const noexcept {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    const std::uint64_t s = sequence_.load(std::memory_order_acquire);
    if (s & 1u) continue;
    TelemetrySnapshot copy;
    for (std::size_t i = 0; i < kBandCount; ++i) {
      const Band& b = bands_[i];
      copy.bands[i].coefficients = {b.a1.load(kAcquire), b.a2.load(kAcquire), b.b0.load(kAcquire),
                                    b.b1.load(kAcquire), b.b2.load(kAcquire)};
      copy.bands[i].sections = b.sections.load(kAcquire);
    }
    copy.output_gain_db = output_gain_db_.load(kAcquire);
    // The acquire loads keep this load after the copy.
    if (sequence_.load(kRelaxed) == s) return copy;
  }
  return std::nullopt;
}

}  // namespace brimholt::eq

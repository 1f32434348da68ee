#pragma once

// A libsoxr converter to 16 kHz mono as the capture's resampling module makes it (float samples in and out, high
// quality, one thread): the baseline the capture benchmarks measure the app's resampling against.

#include <soxr.h>

#include <stdexcept>

namespace orvan::bench {

inline soxr_t soxrTo16k(double inputRate) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t converter = soxr_create(inputRate, 16000, 1, &error, &io, &quality, &runtime);
    if (error != nullptr || converter == nullptr) throw std::runtime_error("soxr_create");
    return converter;
}

}  // namespace orvan::bench

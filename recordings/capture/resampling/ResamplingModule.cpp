/*
 * Wraps libsoxr's one-channel float conversion in a table of plain C functions, handing the soxr
 * handle out as an opaque pointer that the caller passes back and finally destroys.
 */
#include "recordings/capture/resampling/ResamplingModule.h"

#include <soxr.h>

namespace {

soxr_t handle(OrvanResampler* converter) { return reinterpret_cast<soxr_t>(converter); }

OrvanResampler* create(double inputRate, double outputRate) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // The library's default quality (high), as for a converter made without settings.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_t converter = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, &runtime);
    // An error wins even if a handle came back, which is then freed so that null leaves nothing to
    // release.
    if (error != nullptr) {
        if (converter != nullptr) soxr_delete(converter);
        return nullptr;
    }
    return reinterpret_cast<OrvanResampler*>(converter);
}

int process(OrvanResampler* converter, const float* input, std::size_t count, float* output, std::size_t capacity,
            std::size_t* made) {
    std::size_t done = 0;
    *made = 0;
    // Null input tells soxr that the input has ended, so it gives out what it still holds.
    const soxr_error_t error =
        soxr_process(handle(converter), input, count, input != nullptr ? &done : nullptr, output, capacity, made);
    return error == nullptr ? 0 : -1;
}

void clear(OrvanResampler* converter) { soxr_clear(handle(converter)); }
void destroy(OrvanResampler* converter) { soxr_delete(handle(converter)); }

// The initializers are positional and must follow the struct's field order.
const OrvanResamplingFunctions kFunctions{kOrvanResamplingModuleVersion, create, process, clear, destroy};

}  // namespace

// The unmangled, exported name must match kOrvanResamplingFunctionsSymbol.
extern "C" __attribute__((visibility("default"))) const OrvanResamplingFunctions* orvan_resampling_functions() {
    return &kFunctions;
}

/*
 * Converts one lane's blocks to 16,000 Hz through a function table loaded at run time, and mixes
 * several lanes into their mean. A Resampler creates its own converter from the shared table and
 * keeps it until destruction; at 16,000 Hz it has none and copies blocks through. SourceMixer
 * keeps one queue per lane: push appends, pull and flush pad lagging queues with zeros, and mix
 * then takes equally many samples from the front of each.
 */
#include "recordings/capture/Resampler.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <string_view>

#include "os/log/Log.h"
#include "os/paths/AppModules.h"
#include "recordings/capture/AudioSource.h"
#include "recordings/capture/resampling/ResamplingModule.h"

namespace orvan {
namespace {

OrvanResampler* handle(void* converter) { return static_cast<OrvanResampler*>(converter); }

constexpr std::size_t kFlushCapacity = 4096;

// The converter's functions, loaded with the first converter and kept for the life of the process; none when
// the module cannot be loaded (then no source can be converted).
const OrvanResamplingFunctions* converterFunctions() {
    static std::mutex mutex;
    static const OrvanResamplingFunctions* functions = nullptr;
    static bool tried = false;
    std::lock_guard lock(mutex);
    if (tried) return functions;
    // Set before the load, so a failure is remembered too: later converters get null at once and
    // the module is not tried again.
    tried = true;
#ifdef ORVAN_RESAMPLING_MODULE
    constexpr std::string_view buildCopy = ORVAN_RESAMPLING_MODULE;
#else
    constexpr std::string_view buildCopy;
#endif
    std::string why;
    functions = loadAppModuleTable<OrvanResamplingFunctionsFunction>("liborvan_resampling.so", buildCopy,
                                                                     kOrvanResamplingFunctionsSymbol,
                                                                     kOrvanResamplingModuleVersion, "resampling", why);
    if (functions == nullptr) log::capture().error("the sample-rate converter is not installed: %{public}s", why);
    return functions;
}

}  // namespace

Resampler::Resampler(double inputRate) : inputRate_(inputRate) {
    // The negated comparison also catches NaN, which is not above 0 but not below it either;
    // infinity passes it and is caught by isfinite.
    if (!(inputRate > 0) || !std::isfinite(inputRate)) throw CaptureError::noInput();
    // converter_ stays null here, which convert, flush and the destructor take as the pass-through
    // case; the module is not loaded for it.
    if (inputRate == outputRate) return;
    const OrvanResamplingFunctions* functions = converterFunctions();
    if (functions == nullptr) throw CaptureError::coreAudio("load the sample-rate converter", -1);
    OrvanResampler* converter = functions->create(inputRate, outputRate);
    if (converter == nullptr) throw CaptureError::noInput();
    // Stored only once create has succeeded, so a non-null converter_ implies a non-null
    // functions_, which the other methods rely on.
    functions_ = functions;
    converter_ = converter;
}

Resampler::~Resampler() {
    if (converter_ != nullptr) functions_->destroy(handle(converter_));
}

std::size_t Resampler::capacityFor(std::size_t count) const {
    // A block of 480 at 48,000 Hz needs 160 samples and is allowed 224: the extra 64 leave room
    // for output held back from earlier blocks.
    return static_cast<std::size_t>(std::ceil(static_cast<double>(count) * outputRate / inputRate_)) + 64;
}

std::vector<float> Resampler::convert(std::span<const float> block) {
    if (block.empty()) return {};
    // A NaN or infinity would stay in the filter's history and spoil every later sample of the lane.
    const bool finite = std::all_of(block.begin(), block.end(), [](float v) { return std::isfinite(v); });
    std::span<const float> input = block;
    if (!finite) {
        clean_.assign(block.begin(), block.end());
        for (float& v : clean_) {
            if (!std::isfinite(v)) v = 0;
        }
        input = clean_;
    }
    // Tested after the replacement above, so a lane already at 16,000 Hz gets its non-finite
    // samples zeroed too.
    if (converter_ == nullptr) return {input.begin(), input.end()};
    std::vector<float> out(capacityFor(input.size()));
    std::size_t made = 0;
    if (functions_->process(handle(converter_), input.data(), input.size(), out.data(), out.size(), &made) != 0)
        throw CaptureError::coreAudio("convert the samples", -1);
    out.resize(made);
    return out;
}

std::vector<float> Resampler::flush() {
    if (converter_ == nullptr) return {};
    std::vector<float> out(kFlushCapacity);
    std::size_t total = 0;
    int error = 0;
    // A null input ends it; the tail comes out over one or more calls.
    while (total < out.size()) {
        std::size_t made = 0;
        error = functions_->process(handle(converter_), nullptr, 0, out.data() + total, out.size() - total, &made);
        if (error != 0 || made == 0) break;
        total += made;
    }
    // Cleared before the error is thrown, so the next block meets no old history even when the
    // tail failed.
    functions_->clear(handle(converter_));
    if (error != 0) throw CaptureError::coreAudio("convert the samples", -1);
    out.resize(total);
    return out;
}

// filled_ takes its size from fifos_, so fifos_ must stay declared before filled_ in the class:
// members are initialised in declaration order.
SourceMixer::SourceMixer(std::size_t sources, long underrun)
    : underrun_(std::max(0L, underrun)), fifos_(std::max<std::size_t>(1, sources)), filled_(fifos_.size(), 0) {}

// source must be below sources(); it is used as the index directly.
void SourceMixer::push(std::span<const float> samples, std::size_t source) {
    fifos_[source].insert(fifos_[source].end(), samples.begin(), samples.end());
}

std::vector<float> SourceMixer::pull() {
    std::size_t largest = 0;
    for (const auto& fifo : fifos_) largest = std::max(largest, fifo.size());
    const auto allowed = static_cast<std::size_t>(underrun_);
    for (std::size_t i = 0; i < fifos_.size(); ++i) {
        const std::size_t c = fifos_[i].size();
        if (largest - c > allowed) {
            // With an underrun of 3200 and lanes of 5000 and 1000, the short lane gets 800 zeros,
            // reaches 1800, and 1800 samples are mixed.
            const std::size_t add = largest - allowed - c;
            fifos_[i].insert(fifos_[i].end(), add, 0.0f);
            filled_[i] += static_cast<long>(add);
        }
    }
    std::size_t n = largest;
    for (const auto& fifo : fifos_) n = std::min(n, fifo.size());
    return mix(n);
}

std::vector<float> SourceMixer::flush() {
    std::size_t largest = 0;
    for (const auto& fifo : fifos_) largest = std::max(largest, fifo.size());
    for (std::size_t i = 0; i < fifos_.size(); ++i) {
        const std::size_t add = largest - fifos_[i].size();
        fifos_[i].insert(fifos_[i].end(), add, 0.0f);
        filled_[i] += static_cast<long>(add);
    }
    return mix(largest);
}

// n must not exceed the shortest queue, since every lane is read and erased up to n; both callers
// see to that.
std::vector<float> SourceMixer::mix(std::size_t n) {
    if (n < 1) return {};
    std::vector<float> out;
    if (fifos_.size() == 1) {
        out.assign(fifos_[0].begin(), fifos_[0].begin() + static_cast<std::ptrdiff_t>(n));
    } else {
        out.assign(n, 0.0f);
        // A silent lane still counts in the divisor, so the level of the others does not jump when
        // one falls quiet.
        const float weight = 1.0f / static_cast<float>(fifos_.size());
        for (const auto& fifo : fifos_) {
            const float* lane = fifo.data();
            for (std::size_t i = 0; i < n; ++i) out[i] += weight * lane[i];
        }
    }
    for (auto& fifo : fifos_) fifo.erase(fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

}  // namespace orvan

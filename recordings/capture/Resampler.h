#pragma once

// One lane's sample-rate converter to the capture's 16,000 Hz mono (libsoxr, streaming, default quality), and
// the mixer that holds the lanes side by side and hands out their mean. Neither locks: the engine uses them
// from its mix queue only.

#include <cstddef>
#include <span>
#include <vector>

struct OrvanResamplingFunctions;

namespace orvan {

class Resampler {
public:
    static constexpr double outputRate = 16000.0;

    // Throws CaptureError::noInput for a rate that is not above 0 (or not a number) or that the converter refuses.
    explicit Resampler(double inputRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    double inputRate() const noexcept { return inputRate_; }
    // Whether samples pass unchanged (the input is already at 16,000 Hz).
    bool passesThrough() const noexcept { return converter_ == nullptr; }

    // Converts one block; the converter keeps its history for the next. What it holds back comes out with later
    // blocks or with flush(). Samples that are not finite are converted as silence. Throws CaptureError.
    std::vector<float> convert(std::span<const float> block);
    // Ends the input: what the converter still holds (at most 4096 samples), then a fresh start with no history.
    std::vector<float> flush();

    // The output capacity convert() allows a block of `count` samples.
    std::size_t capacityFor(std::size_t count) const;

private:
    double inputRate_;
    const OrvanResamplingFunctions* functions_ = nullptr;  // the converter module's, while converting
    void* converter_ = nullptr;                            // an OrvanResampler
    std::vector<float> clean_;                             // the block with non-finite samples as 0, reused
};

class SourceMixer {
public:
    static constexpr long defaultUnderrun = 3200;  // 0.2 s at 16,000 Hz

    // `sources` lanes (at least 1); a negative underrun is stored as 0.
    SourceMixer(std::size_t sources, long underrun);

    void push(std::span<const float> samples, std::size_t source);
    // The mixed samples that are ready: a lane more than `underrun` behind the fullest is filled with silence.
    std::vector<float> pull();
    // Every remaining sample, mixed: short lanes are padded with silence; every lane is empty afterwards.
    std::vector<float> flush();

    std::size_t pending(std::size_t source) const { return fifos_[source].size(); }
    std::size_t sources() const noexcept { return fifos_.size(); }
    long underrun() const noexcept { return underrun_; }
    // Per lane, the zero samples pull() and flush() inserted so far.
    const std::vector<long>& filled() const noexcept { return filled_; }

private:
    std::vector<float> mix(std::size_t n);

    long underrun_;
    std::vector<std::vector<float>> fifos_;
    std::vector<long> filled_;
};

}  // namespace orvan

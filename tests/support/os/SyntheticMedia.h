#pragma once

// Small media files made for tests with FFmpeg's encoders: a moving picture, a tone (or given samples), or both.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace orvan::testing {

struct SyntheticMedia {
    enum class Sound { none, aac, pcm, flac };
    double seconds = 1.0;
    bool video = true;
    Sound sound = Sound::aac;
    int sampleRate = 44100;
    int channels = 2;
    // One more sound packet at this time: a container that claims a long duration without holding it.
    std::optional<double> lastSoundAt;
    // When not empty, the sound at `sampleRate` on every channel in place of the tone (`seconds` then follows it).
    std::vector<std::int16_t> samples;
};

// The container follows the file's extension (".mp4", ".m4a", ".mkv", ".mov", ".flac"). Throws orvan::Error on failure.
void writeSyntheticMedia(const std::filesystem::path& file, const SyntheticMedia& media);

}  // namespace orvan::testing

#pragma once

// Small media files made for tests with FFmpeg's encoders: a moving picture, a tone, or both.

#include <filesystem>
#include <optional>

namespace orvan::testing {

struct SyntheticMedia {
    enum class Sound { none, aac, pcm };
    double seconds = 1.0;
    bool video = true;
    Sound sound = Sound::aac;
    int sampleRate = 44100;
    int channels = 2;
    // One more sound packet at this time: a container that claims a long duration without holding it.
    std::optional<double> lastSoundAt;
};

// The container follows the file's extension (".mp4", ".mkv", ".mov"). Throws orvan::Error on failure.
void writeSyntheticMedia(const std::filesystem::path& file, const SyntheticMedia& media);

}  // namespace orvan::testing

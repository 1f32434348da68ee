#pragma once

// The entry point of the media module (liborvan_media.so), which MediaFile.cpp loads with dlopen the first time
// a media file is read: FFmpeg's libraries, and the many libraries of codecs under them, are not loaded at the
// app's start. The module links FFmpeg alone, none of the app's libraries; its functions are MediaFile.h's,
// and throw its MediaError. Both sides are built by the same compiler.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "os/media/MediaFile.h"

namespace orvan::media {

// One open file's sound, as AudioFileReader reads it.
class AudioReading {
public:
    virtual ~AudioReading() = default;
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    virtual std::int64_t lengthFrames() const = 0;
    virtual std::int64_t framePosition() const = 0;
    virtual void prepareConversion() = 0;
    virtual bool read(std::vector<float>& out) = 0;
};

struct MediaFunctions {
    int version;
    MediaInfo (*probe)(const std::filesystem::path& file, const Interrupted& interrupted);
    void (*exportAudioAsM4A)(const std::filesystem::path& source, const std::filesystem::path& output,
                             const AudioExport& options);
    std::vector<std::int16_t> (*decodeMono16k)(const std::filesystem::path& file, const Interrupted& interrupted);
    AudioReading* (*openReading)(const std::filesystem::path& file, const Interrupted& interrupted);
};

using MediaFunctionsFunction = const MediaFunctions* (*)();

inline constexpr const char* kMediaFunctionsSymbol = "orvan_media_functions";
inline constexpr int kMediaModuleVersion = 2;

}  // namespace orvan::media

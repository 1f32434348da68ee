#pragma once

// Media files through FFmpeg's libraries (never a shell-out): what a file holds, its first sound track written as
// an M4A file (an AAC track copied as it is, other sound encoded to AAC), and its sound decoded to 16 kHz mono.
// Every function blocks and may run on any thread; FFmpeg's types stay inside this module.
//
// Every file is opened here and read through that one descriptor: what is not a regular file (a pipe, a device,
// a folder, or a link to one) is refused as unreadable before FFmpeg reads a byte; only containers that hold
// their media themselves are read (MP4 and QuickTime, Matroska and WebM, WAV, MP3, Ogg, FLAC, AAC, AIFF, CAF,
// AVI, ASF, MPEG program and transport streams, AMR), never a playlist or manifest that names other files; no
// second file or address is ever opened; and the look for the streams reads a bounded part of the file.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"

namespace orvan::media {

class MediaError : public Error {
public:
    enum class Kind {
        unreadable,   // not a media file FFmpeg can open, or a broken container
        noAudio,      // no sound track
        codec,        // no decoder or encoder for the sound, or one refused it
        write,        // the output could not be written
        interrupted,  // the caller asked to stop
        sizeLimit,    // the output reached the size it may not reach
    };
    MediaError(Kind kind, std::string description) : Error(std::move(description)), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

struct MediaInfo {
    int audioTracks = 0;
    int videoTracks = 0;
    // Seconds; NaN when the container does not say.
    double durationSeconds = std::nan("");
};

// Answers true when the work should stop; polled between packets and by FFmpeg's own waits.
using Interrupted = std::function<bool()>;

MediaInfo probe(const std::filesystem::path& file, const Interrupted& interrupted = {});

struct AudioExport {
    Interrupted interrupted;
    // The fraction of the source's duration written so far, 0 to 1, updated as packets are written.
    std::atomic<double>* progress = nullptr;
    // Stops with sizeLimit once the output holds this many bytes (0: no limit).
    std::int64_t stopAtBytes = 0;
};

// Writes the first sound track of `source` as an M4A file at `output` (created, 0600). A failure leaves the
// partly written output for the caller to remove.
void exportAudioAsM4A(const std::filesystem::path& source, const std::filesystem::path& output,
                      const AudioExport& options);

// The first sound track, mixed to mono and resampled to 16,000 Hz, as signed 16-bit samples.
std::vector<std::int16_t> decodeMono16k(const std::filesystem::path& file, const Interrupted& interrupted = {});

// The first sound track of a file read in pieces: each read decodes at most `chunkFrames` frames of the source and
// converts them to 16,000 Hz mono float (channels mixed and resampled with libswresample's defaults). Used by one
// thread at a time.
class AudioFileReader {
public:
    static constexpr int chunkFrames = 4096;
    static constexpr int outputRate = 16000;

    // Opens the file and its sound decoder; MediaError when it cannot (interrupted when `interrupted` said so,
    // while opening or at a later read; it is kept and called from read()).
    explicit AudioFileReader(const std::filesystem::path& file, const Interrupted& interrupted = {});
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    // The source's own format, as the container states it (0 when it does not).
    int sampleRate() const;
    int channels() const;
    // Frames of the source by the container's duration (0 when unknown), and frames decoded and read so far.
    std::int64_t lengthFrames() const;
    std::int64_t framePosition() const;

    // Makes the converter; MediaError (codec) when it cannot. read() makes it itself when needed.
    void prepareConversion();
    // Replaces `out` with the 16 kHz frames that the next piece of the source gives (possibly none). At the end of
    // the source the converter's last frames come out and the answer is false; true while more may follow.
    bool read(std::vector<float>& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvan::media

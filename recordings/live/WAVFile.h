#pragma once

// RIFF/WAVE files: reads 16-bit integer or 32-bit float PCM with any number of interleaved channels (the
// extensible format chunk included) into mono float frames, averaging the channels; writes mono float
// frames as a 16-bit PCM file, atomically.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/Bytes.h"
#include "base/Error.h"

namespace orvan {

namespace WAVFile {

struct Audio {
    std::vector<float> frames;  // full scale at -1.0 and 1.0
    double sampleRate = 0;

    bool operator==(const Audio&) const = default;
};

class Failure : public Error {
public:
    enum class Kind {
        unsupported,  // format and bits: what the file holds
        notWAV,       // no RIFF/WAVE file with audio data, or a header field that lies past the end
    };

    static Failure unsupported(int format, int bits);
    static Failure notWAV();

    Kind kind() const noexcept { return kind_; }
    int format() const noexcept { return format_; }
    int bits() const noexcept { return bits_; }

    bool operator==(const Failure& other) const noexcept {
        return kind_ == other.kind_ && format_ == other.format_ && bits_ == other.bits_;
    }

private:
    Failure(Kind kind, int format, int bits);

    Kind kind_;
    int format_ = 0;
    int bits_ = 0;
};

// The largest file read: a RIFF size field cannot describe more.
inline constexpr std::size_t kMaxFileBytes = std::size_t{0xFFFFFFFFu} + 8;

// The file's frames and rate. Failure for what is no readable WAV; FileError when the file cannot be read.
Audio read(const std::filesystem::path& file);
// The same from bytes in memory.
Audio decode(const Bytes& bytes);

// The 16-bit file of the frames: each value clamped to [-1, 1] (not finite: 0) and scaled by 32767. Throws
// Error for a rate outside 0 to 2,147,483,647 or frames too many for the 32-bit size fields; FileError when
// the file cannot be written (the target then keeps its former contents).
void write(const std::vector<float>& frames, std::int64_t sampleRate, const std::filesystem::path& file);
Bytes encode(const std::vector<float>& frames, std::int64_t sampleRate);

}  // namespace WAVFile

}  // namespace orvan

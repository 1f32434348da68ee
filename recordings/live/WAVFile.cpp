/*
 * Turns WAV bytes into mono float frames and mono float frames into 16-bit WAV bytes. Decoding
 * walks the chunk list through a bounds-checked reader, notes the format fields and where the
 * audio lies, and converts samples after the walk has ended. Encoding checks rate and size before
 * it appends a 44-byte header and the samples. The file functions add disk access to the in-memory
 * ones.
 */
#include "recordings/live/WAVFile.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "base/Files.h"

namespace orvan::WAVFile {

namespace {

constexpr std::uint16_t kPCM = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;

// Little-endian reads that check their place against the end of the bytes.
struct Reader {
    const Bytes& bytes;

    // The place is tested first so that the subtraction cannot wrap; adding at and size instead
    // could overflow for huge values.
    bool fits(std::uint64_t at, std::uint64_t size) const { return at <= bytes.size() && size <= bytes.size() - at; }
    std::uint16_t u16(std::uint64_t at) const {
        if (!fits(at, 2)) throw Failure::notWAV();
        return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    }
    std::uint32_t u32(std::uint64_t at) const {
        if (!fits(at, 4)) throw Failure::notWAV();
        return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
               (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    }
    bool tag(std::uint64_t at, const char (&name)[5]) const {
        return fits(at, 4) && std::memcmp(bytes.data() + at, name, 4) == 0;
    }
};

void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putTag(Bytes& out, const char (&name)[5]) { out.insert(out.end(), name, name + 4); }

std::int16_t toSample(float value) {
    // NaN fails both comparisons below, and converting it to an integer would be undefined.
    if (!std::isfinite(value)) return 0;
    if (value >= 1.0F) return 32767;
    if (value < -1.0F) value = -1.0F;
    // The cast cuts toward zero: 0.5 gives 16383.5 and so 16383, and -1.0 gives -32767, so -32768
    // is not produced.
    return static_cast<std::int16_t>(static_cast<double>(value) * 32767.0);
}

}  // namespace

Failure::Failure(Kind kind, int format, int bits)
    : Error(kind == Kind::notWAV
                ? "not a WAV file"
                : "unsupported WAV format " + std::to_string(format) + " at " + std::to_string(bits) + " bits"),
      kind_(kind),
      format_(format),
      bits_(bits) {}

Failure Failure::unsupported(int format, int bits) { return Failure(Kind::unsupported, format, bits); }
Failure Failure::notWAV() { return Failure(Kind::notWAV, 0, 0); }

Audio decode(const Bytes& bytes) {
    const Reader r{bytes};
    if (bytes.size() < 44 || !r.tag(0, "RIFF") || !r.tag(8, "WAVE")) throw Failure::notWAV();
    int format = 0;
    std::uint32_t channels = 1;
    std::uint32_t rate = 16000;
    int bits = 16;
    // Kept as a place and not converted at once, since the format chunk may follow the data; a
    // later data chunk replaces an earlier one.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> data;  // offset and length within the file
    std::uint64_t at = 12;
    while (r.fits(at, 8)) {
        const std::uint64_t length = r.u32(at + 4);
        const std::uint64_t body = at + 8;
        if (r.tag(at, "fmt ")) {
            // The fields are read from their places whatever the chunk's length says; places past the end of
            // the file make it no WAV.
            format = r.u16(body);
            channels = r.u16(body + 2);
            if (channels == 0) channels = 1;
            rate = r.u32(body + 4);
            bits = r.u16(body + 14);
            // The real format code opens the identifier 24 bytes into the chunk, so 26 bytes are
            // needed; a shorter chunk keeps 0xFFFE and is refused below.
            if (format == kExtensible && length >= 26) format = r.u16(body + 24);
        } else if (r.tag(at, "data")) {
            const std::uint64_t available = bytes.size() - body;
            data.emplace(body, std::min(length, available));
        }
        // Chunks are padded to even lengths, so a length of 5 moves on by 6. The sum is 64-bit, so
        // a 32-bit length cannot wrap it and the walk moves forward.
        at = body + length + (length & 1);
    }
    if (!data) throw Failure::notWAV();
    std::size_t sampleBytes = 2;
    if (format == kFloat) {
        if (bits != 32) throw Failure::unsupported(format, bits);
        sampleBytes = 4;
    } else if (format != kPCM || bits != 16) {
        throw Failure::unsupported(format, bits);
    }
    // Whole frames only: 10 bytes of 16-bit stereo give 10 / 2 / 2 = 2 frames and leave one sample
    // unread. The length was cut to the bytes present, which keeps p inside them.
    const std::size_t frameCount = static_cast<std::size_t>(data->second / sampleBytes / channels);
    Audio audio;
    audio.sampleRate = rate;
    audio.frames.resize(frameCount);
    const std::uint8_t* p = bytes.data() + data->first;
    for (std::size_t f = 0; f < frameCount; ++f) {
        float sum = 0;
        for (std::uint32_t c = 0; c < channels; ++c, p += sampleBytes) {
            if (sampleBytes == 4) {
                const std::uint32_t raw = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                          (static_cast<std::uint32_t>(p[2]) << 16) |
                                          (static_cast<std::uint32_t>(p[3]) << 24);
                float value;
                std::memcpy(&value, &raw, 4);
                sum += value;
            } else {
                // Goes through uint16_t to keep the sign bit: bytes 00 80 make 0x8000, then
                // -32768, then -1.0.
                const auto raw = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
                sum += static_cast<float>(raw) / 32768.0F;
            }
        }
        audio.frames[f] = sum / static_cast<float>(channels);
    }
    return audio;
}

Audio read(const std::filesystem::path& file) { return decode(readFile(file, kMaxFileBytes)); }

Bytes encode(const std::vector<float>& frames, std::int64_t sampleRate) {
    // The upper bound also keeps the byte rate, twice the sample rate, within 32 bits.
    if (sampleRate < 0 || sampleRate > std::numeric_limits<std::int32_t>::max())
        throw Error("WAV sample rate out of range");
    const std::uint64_t dataBytes = std::uint64_t{frames.size()} * 2;
    // The RIFF size counts the 36 header bytes after itself plus the samples, so 2,147,483,629
    // frames are the most that fit.
    if (dataBytes + 36 > std::numeric_limits<std::uint32_t>::max()) throw Error("too many frames for a WAV file");
    Bytes out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    put32(out, static_cast<std::uint32_t>(dataBytes + 36));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, kPCM);
    put16(out, 1);
    put32(out, static_cast<std::uint32_t>(sampleRate));
    put32(out, static_cast<std::uint32_t>(sampleRate * 2));
    put16(out, 2);
    put16(out, 16);
    putTag(out, "data");
    put32(out, static_cast<std::uint32_t>(dataBytes));
    for (float frame : frames) put16(out, static_cast<std::uint16_t>(toSample(frame)));
    return out;
}

void write(const std::vector<float>& frames, std::int64_t sampleRate, const std::filesystem::path& file) {
    // encode runs first, so a refused rate or length throws before the target is touched.
    writeFileAtomic(file, encode(frames, sampleRate), FileMode::publicFile);
}

}  // namespace orvan::WAVFile

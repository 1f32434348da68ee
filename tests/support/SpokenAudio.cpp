/*
 * Turns a sentence into 16 kHz samples by having espeak-ng write a temporary WAVE file, reading
 * that file whole, deleting it, then parsing and resampling the bytes. A missing program, a failed
 * run or a file the parser rejects ends as nullopt. The parser hands on the file's own rate with
 * the samples, since the resampler needs it. No state is kept between calls.
 */
#include "tests/support/SpokenAudio.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "tests/support/ChildProcess.h"

namespace orvan::testing {

namespace {

// The caller must have checked that four bytes remain at this offset. memcpy is used because the
// offset may not be aligned for a 32-bit read.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

std::uint16_t le16(const std::string& bytes, std::size_t at) {
    std::uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

// The samples of a mono 16-bit PCM WAVE file, and its rate.
std::optional<std::pair<std::vector<std::int16_t>, int>> readWave(const std::string& bytes) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return std::nullopt;
    int rate = 0;
    bool pcm16 = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = le32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size() && id != "data") return std::nullopt;
        // The last field read lies at bytes 14 and 15 of the chunk, hence the minimum of 16.
        if (id == "fmt " && size >= 16) {
            pcm16 = le16(bytes, body) == 1 && le16(bytes, body + 2) == 1 && le16(bytes, body + 14) == 16;
            rate = static_cast<int>(le32(bytes, body + 4));
        } else if (id == "data") {
            // The format chunk has to come before the data, or there is no known layout to read
            // the samples by.
            if (!pcm16 || rate <= 0) return std::nullopt;
            // espeak-ng writing to a file may leave the data size unset: take what is there.
            const std::size_t length = std::min(size, bytes.size() - body) / 2;
            // The length counts whole samples: 7 bytes left give 3, and the odd byte is dropped.
            std::vector<std::int16_t> samples(length);
            std::memcpy(samples.data(), bytes.data() + body, length * 2);
            return std::make_pair(std::move(samples), rate);
        }
        // RIFF pads chunks to an even length, so a size of 5 moves on by 6.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace

// Repeats collapse and order is lost: kFoxWords has nine words but gives eight entries, as "the"
// comes twice.
std::set<std::string> wordsOf(const std::string& text) {
    std::set<std::string> out;
    std::istringstream words(text);
    for (std::string word; words >> word;) out.insert(word);
    return out;
}

// The rate must be above 0, which readWave ensures for its own results.
std::vector<std::int16_t> resampledTo16k(const std::vector<std::int16_t>& samples, int rate) {
    if (rate == 16000 || samples.empty()) return samples;
    const double step = static_cast<double>(rate) / 16000.0;
    const auto count = static_cast<std::size_t>(static_cast<double>(samples.size()) / step);
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double at = static_cast<double>(i) * step;
        const auto j = static_cast<std::size_t>(at);
        const double f = at - static_cast<double>(j);
        const double a = samples[j];
        // Past the last sample its value is held. At 8000 Hz the step is 0.5, so 4 samples become
        // 8, and the eighth falls at 3.5, with no sample 4 to blend towards.
        const double b = j + 1 < samples.size() ? samples[j + 1] : a;
        out[i] = static_cast<std::int16_t>(a + (b - a) * f);
    }
    return out;
}

std::optional<std::vector<std::int16_t>> spokenSentence(const std::string& sentence, int wordsPerMinute) {
    if (!ChildProcess::onPath("espeak-ng")) return std::nullopt;
    std::random_device random;
    // The random number keeps tests running at the same time from sharing a file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("orvan-speech-" + std::to_string(random()) + ".wav");
    {
        ChildProcess speaker({"espeak-ng", "-s", std::to_string(wordsPerMinute), "-w", file.string(), sentence});
        if (!speaker.started() || speaker.waitForSignal() != 0) return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ignored;
    // The error_code overload does not throw if removal fails; the bytes are already in memory.
    std::filesystem::remove(file, ignored);
    auto wave = readWave(bytes);
    if (!wave) return std::nullopt;
    return resampledTo16k(wave->first, wave->second);
}

}  // namespace orvan::testing

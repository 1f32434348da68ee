#pragma once

// Writes the sound of a video as an M4A file in a private folder of its own ("orvan-video-" and a new UUID,
// 0700) under the temporary folder, within a size and a duration limit, so that it can be imported like an
// audio file. One run at a time; cancel() may come from any thread.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/Error.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"

namespace orvan {

class VideoExtractionError : public Error {
public:
    enum class Kind { noAudio, durationLimit, sizeLimit, failed };
    explicit VideoExtractionError(Kind kind);
    Kind kind() const noexcept { return kind_; }
    bool operator==(const VideoExtractionError& other) const noexcept { return kind_ == other.kind_; }

private:
    Kind kind_;
};

class VideoAudioExtractor {
public:
    static constexpr double longestSeconds = 86400;
    // A running export stops once its output holds this many bytes.
    static constexpr std::int64_t stopBytes = 1'000'000'001;
    static constexpr std::int64_t largestOutputBytes = 999'999'999;
    static constexpr Duration pollInterval = std::chrono::milliseconds(100);

    // `main` is the loop onProgress is called on; the progress watcher sleeps on `clock`.
    VideoAudioExtractor(Clock& clock, ExecutorRef main, std::filesystem::path temporaryFolder);

    // The exported file. VideoExtractionError, CancellationError, or the media layer's or file system's error;
    // a failed run removes its folder. Await it from a task on the main loop.
    Task<std::filesystem::path> run(std::filesystem::path source);
    void cancel();

    // Called on the main loop with the export's progress at each poll, and with 1.0 once on success; a run
    // takes the handler set when it starts.
    std::function<void(double)> onProgress;

    static bool durationAllowed(double seconds) {
        return std::isfinite(seconds) && seconds > 0 && seconds <= longestSeconds;
    }
    static bool sizeAccepted(std::optional<std::uintmax_t> bytes) {
        return bytes && *bytes >= 1 && *bytes <= std::uintmax_t(largestOutputBytes);
    }

    struct Session;
    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvan

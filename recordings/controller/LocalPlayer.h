#pragma once

// Plays the audio of a recording kept on this computer, from any position. Nothing is written to disk: the
// recording's ranges and gaps are composed as one WAV stream (WAVComposer) and read in pieces of at most
// 1 MiB through the store's queue, off the main loop, into a pulling playback stream of the sound server.
// At most one piece waits ahead of the one playing. Playing again, also the same recording, starts at the
// sample of the new position. A position timer (0.25 s) follows the sound and notices its end.
//
// Main loop only; the sound server pulls on its own thread from a feed that the main loop fills.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/RepeatingTimer.h"
#include "base/async/TaskScope.h"
#include "os/audio/AudioServer.h"
#include "recordings/store/RecordingManifest.h"
#include "recordings/store/RecordingStoreAccess.h"

namespace orvan {

class WAVComposer;

class LocalPlayer {
public:
    static constexpr std::int64_t kPieceBytes = 1'048'576;
    static constexpr Duration kPositionInterval = std::chrono::milliseconds(250);
    static constexpr const char* kCannotPlay = "This audio couldn't be played from this computer.";
    // Meeting audio is what the desktop plays, so a playback during its capture would be recorded with it.
    static constexpr const char* kHeldForMeetingAudio = "Playback is off while meeting audio is recorded";

    struct Options {
        // The capture engine: range reads run on its storage queue with the store it writes into.
        std::shared_ptr<RecordingStoreAccess> store;
        std::shared_ptr<AudioServer> audio;
        // Sets the recording screens' notice and clears its settings page.
        std::function<void(std::string)> notice;
    };

    LocalPlayer(Options options, Clock& clock, Executor& main);
    ~LocalPlayer();
    LocalPlayer(const LocalPlayer&) = delete;
    LocalPlayer& operator=(const LocalPlayer&) = delete;

    // The recording playing now; none while paused or stopped.
    const std::optional<UUID>& playing() const { return playing_; }
    // Seconds from the recording's start, as of the last timer fire.
    double position() const { return position_; }
    // Told at every assignment of playing or position.
    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) {
        return changed_.observe(std::move(callback));
    }
    // The recording whose audio is loaded (composed and ready), playing or paused.
    const std::optional<UUID>& loaded() const { return loaded_; }

    // Plays the recording from `start` seconds (below 0: from 0). Another recording is stopped first. A
    // failure to read or to play sets the notice kCannotPlay and leaves nothing loaded.
    void play(const RecordingManifest& manifest, double start);
    // Stops the sound but keeps the recording loaded.
    void pause();
    // Stops, unloads and returns the position to 0.
    void stop();
    // While held (a reason given), nothing plays: a playback running now stops, and play() gives the reason as
    // the notice instead. None lets playing again.
    void hold(std::optional<std::string> reason);
    const std::optional<std::string>& held() const { return held_; }

private:
    struct Feed;

    void followPosition();
    void tick();
    void fill(std::shared_ptr<Feed> feed);
    void openStream(const std::shared_ptr<Feed>& feed);
    Task<void> readPiece(std::shared_ptr<Feed> feed, std::int64_t offset, std::int64_t length);
    void fail();
    void endStream();
    void setPlaying(std::optional<UUID> id);
    void setPosition(double seconds);

    Options options_;
    Clock& clock_;
    Executor& main_;
    std::optional<UUID> playing_;
    double position_ = 0;
    Observable changed_;
    std::optional<UUID> loaded_;
    std::optional<std::string> held_;
    std::shared_ptr<WAVComposer> composer_;
    std::shared_ptr<Feed> feed_;
    std::unique_ptr<AudioPlaybackStream> stream_;
    std::unique_ptr<RepeatingTimer> timer_;
    TaskScope tasks_;  // last
};

}  // namespace orvan

#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The update offer in the main window's sidebar, and when the update controller may check for updates. Plain
// values: each caller keeps its own copy on the main thread.
namespace orvan {

struct UpdateBadge {
    // Where the update stands.
    struct Phase {
        enum Kind {
            none,         // nothing to offer
            available,    // a version is known but not downloaded
            downloading,  // with a progress fraction in [0, 1], absent when unknown or while extracting
            ready,        // downloaded, can install
            installing,
        };
        Kind kind = none;
        std::optional<double> progress;  // only for downloading

        Phase(Kind kind = none, std::optional<double> progress = std::nullopt) : kind(kind), progress(progress) {}

        static Phase downloadingWith(std::optional<double> progress) { return Phase{downloading, progress}; }

        bool operator==(const Phase&) const = default;
        bool operator==(Kind other) const { return kind == other; }
    };

    // What the caller must do after click() or ready().
    enum class Action { nothing, download, install };

    Phase phase;
    // Display version of the update that was found.
    std::optional<std::string> version;
    // The user asked for the update while it was still downloading; it installs as soon as it is ready.
    bool installRequested = false;
    // A phrase naming running work that a restart would interrupt ("the recording"); while set nothing installs.
    std::optional<std::string> busy;

    // An update was found; it downloads quietly (the badge is not visible yet).
    void found(std::string version);
    // Download progress: received ÷ total capped at 1, unknown when total is 0. Only while downloading.
    void received(std::uint64_t received, std::uint64_t total);
    // Progress becomes unknown. Only while downloading.
    void extracting();
    // The download is ready; answers install when it was requested and no work is running.
    Action ready();
    void installing();
    // The download failed: back to available when a version is known, else none.
    void failed();
    // Forgets the update; `busy` is kept.
    void reset();
    Action click();

    bool enabled() const;
    bool visible() const;
    std::optional<double> progress() const;
    bool working() const;
    std::string label() const;

    bool operator==(const UpdateBadge&) const = default;
};

// When the update controller may start a check.
struct UpdateCheckSchedule {
    UpdateCheckSchedule() = delete;

    // Seconds between automatic checks.
    static constexpr double interval = 3600;

    enum class Check {
        scheduled,   // the updater's own timer
        activation,  // the app became active
        manual,      // the user asked
    };

    // Manual checks always; scheduled and activation checks only while no work is running.
    static bool mayCheck(Check check, bool busy);

    // Automatic checks on, no check running, no work running, and no check before or one at least `interval`
    // seconds ago (a last check in the future gives false).
    static bool checkOnActivation(std::optional<std::chrono::system_clock::time_point> lastCheck,
                                  std::chrono::system_clock::time_point now, bool automatic, bool checking, bool busy);
};

}  // namespace orvan

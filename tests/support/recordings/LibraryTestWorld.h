/*
 * Runs the library and its feed on one loop that turns only when the test drives it through run,
 * start, release or the loop itself, so the test decides when work goes on. The reply builders
 * derive their ids from small numbers, which lets a test name the same recording or segment again
 * with numbered().
 */
#pragma once

// The world of the server library's tests: a library on a manual-clock loop over a routed transport and
// scripted streams, an in-memory cache store, and builders of the service's replies.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "os/defaults/UserDefaults.h"
#include "recordings/library/ServerLibrary.h"
#include "tests/support/core/ScriptedStreamTransport.h"
#include "tests/support/recordings/RoutedTransport.h"

namespace orvan::testing {

// Pads n to the last twelve digits: 7 ends in 000000000007. n must not be negative, since the
// parsed result is used unchecked.
inline UUID numbered(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *UUID::parse(text);
}

inline nlohmann::json recordingRow(int n, std::string phase = "complete") {
    return {{"id", numbered(n).uppercase()},
            {"title", "Meeting " + std::to_string(n)},
            {"phase", std::move(phase)},
            {"created_at", "2026-01-01T10:00:00Z"}};
}

// rows(3, 2) holds recordings 3 and 4. Starting from array() keeps a count of 0 an empty list
// instead of null.
inline nlohmann::json rows(int first, int count) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < count; ++i) list.push_back(recordingRow(first + i));
    return list;
}

// The 1000 keeps segment 1 (…1001) apart from recording 1, as long as recordings are numbered
// lower. Segment n lasts from second n to n + 1.
inline nlohmann::json segmentJSON(int n, std::string text = "", std::optional<std::string> binding = {}) {
    nlohmann::json s = {{"id", numbered(1000 + n).uppercase()},
                        {"revision", 1},
                        {"text", text.empty() ? "words " + std::to_string(n) : text},
                        {"start_seconds", n},
                        {"end_seconds", n + 1}};
    if (binding) s["speaker_binding"] = *binding;
    return s;
}

// A page of segments [first, first + count) of recording `id`.
inline nlohmann::json pageJSON(const UUID& id, int first, int count, std::optional<int> next, int watermark = 7) {
    nlohmann::json segments = nlohmann::json::array();
    for (int i = 0; i < count; ++i) segments.push_back(segmentJSON(first + i));
    nlohmann::json page = {{"id", id.uppercase()},   {"title", "Standup"}, {"phase", "processing"},
                           {"watermark", watermark}, {"can_edit", true},   {"segments", segments}};
    // Left out, not null, when there is no further page. The caller picks the offset; it is not
    // derived from first and count.
    if (next) page["next_offset"] = *next;
    return page;
}

struct LibraryWorld {
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<RoutedTransport> http = std::make_shared<RoutedTransport>();
    std::shared_ptr<ScriptedStreamTransport> streams = std::make_shared<ScriptedStreamTransport>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<ServerLibrary> library;
    Identity identity{"user-1", "space-1"};
    int revoked = 0;

    LibraryWorld() {
        library = ServerLibrary::create(
            ServiceClient("https://svc.example", http, std::nullopt, streams), 50, clock,
            {.loop = loop.ref(), .feedExecutor = loop.ref(), .cacheDefaults = defaults.get(), .locale = "en_US"});
        library->setOnAccessRevoked([this] { ++revoked; });
    }
    // Finishes queued work while the members it may use still exist; they are destroyed after this
    // body.
    ~LibraryWorld() { loop.runUntilIdle(); }

    // Valid for an hour either side of the manual clock's present, so advancing the clock further
    // outlasts it.
    AccessGrant grant(const Identity& who) const {
        return AccessGrant::make(who, clock.wallNow() - std::chrono::hours(1), clock.wallNow() + std::chrono::hours(1),
                                 true, std::nullopt, std::nullopt);
    }
    void activate() { library->activate(grant(identity), "tok"); }

    // For tasks that can finish now. One still open when the loop is idle needs something more
    // from the test, so this throws instead of waiting for it.
    template <class T>
    T run(Task<T> task) {
        TaskHandle<T> handle = spawn(loop, std::move(task));
        loop.runUntilIdle();
        if (!handle.isDone()) throw Error("task did not finish");
        return handle.wait();
    }
    // For tasks meant to stay open: the test keeps the handle and looks at it again after
    // release().
    template <class T>
    TaskHandle<T> start(Task<T> task) {
        TaskHandle<T> handle = spawn(loop, std::move(task));
        loop.runUntilIdle();
        return handle;
    }
    // Runs the loop afterwards, so that what the release set going has been handled on return.
    void release() {
        http->release();
        loop.runUntilIdle();
    }
};

}  // namespace orvan::testing

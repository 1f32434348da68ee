#pragma once

// OrvanEvents: the signed-in account's event stream from the account backend (GET "api/v1/events" as
// server-sent events under the device token). It resumes after the last event it saw, which it keeps per
// account in the user defaults, hands a fixed set of event kinds to its listeners (the canvas pages) and turns
// the other events into reloads of the stores that show them. Main thread only; the app keeps one.
//
//   OrvanEvents events(account, neighbours, setup);
//   events.connect();      // sign-in, launch, wake: starts a stream unless one runs
//   events.disconnect();   // sign-out: the next connect() starts afresh, for whoever is signed in then

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "account/streams/StreamAccount.h"
#include "account/streams/StreamNeighbours.h"
#include "account/streams/StreamSetup.h"
#include "base/UUID.h"
#include "base/async/Spawn.h"
#include "base/async/TaskScope.h"

namespace orvan {


class OrvanEvents {
public:
    // Called with the event's cursor, its kind and its data (a JSON object's text).
    using Listener = std::function<void(std::int64_t cursor, const std::string& kind, const std::string& data)>;

    // The stores the events reload. References stay valid for the life of the object.
    struct Neighbours {
        LibraryEvents& library;
        OpenWindows& windows;
        SettingsEvents& settings;
        AccountActionsEvents& actions;
        LauncherEvents& launcher;
        FolderWorkEvents& folderWork;
        ActivityEvents& activity;
        NoticePoster& notices;
    };

    static constexpr std::string_view path = "api/v1/events";
    // The kind listeners get after a resync snapshot (not one of the forwarded kinds).
    static constexpr std::string_view resyncKind = "resync_required";
    // Posted when the actions of meetings changed.
    static constexpr std::string_view meetingActionsChanged = "orvan.meetingActionsChanged";

    // The 27 kinds handed to listeners.
    static std::span<const std::string_view> forwardedKinds();
    static bool isForwarded(std::string_view kind);

    OrvanEvents(std::shared_ptr<StreamAccount> account, Neighbours neighbours, StreamSetup setup);
    ~OrvanEvents();
    OrvanEvents(const OrvanEvents&) = delete;
    OrvanEvents& operator=(const OrvanEvents&) = delete;

    // Starts the stream unless one runs or nobody is signed in.
    void connect();
    // Cancels the running stream, if any.
    void disconnect();
    // disconnect(), then connect().
    void restart();
    // disconnect(), and every task of the stream ends now (the main loop runs meanwhile); later connects run
    // nothing.
    void close() {
        disconnect();
        tasks_.close();
    }
    // Whether a stream task runs.
    bool connected() const { return task_.valid(); }

    // Listeners are called in the order they were added; they stay across streams and accounts.
    void addListener(UUID id, Listener listener);
    void removeListener(const UUID& id);
    // Run when canvases in the library change.
    void setOnLibraryChanged(std::function<void()> callback) { onLibraryChanged_ = std::move(callback); }

    // The signed-in account's cursor key; none while nobody is signed in.
    std::optional<std::string> cursorKey() const;

    // Handles one event of the stream (its views are read during the call only).
    void dispatch(const ServerEventView& event);
    // Calls every listener once.
    void broadcast(std::int64_t cursor, const std::string& kind, const std::string& data);

private:
    Task<void> follow(std::uint64_t generation, std::optional<std::int64_t> cursor, URL url, std::string key,
                      StreamOwner owner);
    void take(const StreamEventView& view, const std::string& key);
    void handleSnapshot(std::string_view text, const std::string& key);
    void act(const std::string& kind, const nlohmann::json& data);
    void libraryChanged();
    Task<void> reloadActions(std::vector<std::string> places, bool forThisPlatform);

    std::shared_ptr<StreamAccount> account_;
    Neighbours neighbours_;
    StreamSetup setup_;
    std::vector<std::pair<UUID, Listener>> listeners_;
    std::function<void()> onLibraryChanged_;
    TaskHandle<void> task_;
    // Moves on with every disconnect, so that a stream that ends late leaves its successor alone.
    std::uint64_t generation_ = 0;
    TaskScope tasks_;  // last: its tasks end before the rest goes
};

}  // namespace orvan

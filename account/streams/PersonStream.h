#pragma once

// PersonStream: the signed-in person's event stream from the account platform (GET the platform address +
// "/v1/me/events" under a platform token). Its events reload the chat list, the cloud clipboard and the model
// picker, and end the session when this machine was removed; it reports itself as an "account_stream" job to
// the account's job manager. Main thread only; the app keeps one.
//
//   PersonStream stream(account, neighbours, setup);
//   stream.start();   // sign-in, wake, a monitored change: starts a stream unless one runs
//   stream.stop();    // sign-out, sleep: the job is reported stopped as the stream ends

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "account/streams/StreamAccount.h"
#include "account/streams/StreamNeighbours.h"
#include "account/streams/StreamSetup.h"
#include "base/UUID.h"
#include "base/async/Spawn.h"
#include "base/async/TaskScope.h"
#include "os/http/HTTPRecords.h"

namespace orvan {

class JobManager;
class PlatformTokenProvider;
struct PersonEvent;

// The GET request of a platform event stream at `url`: the provider's token (refreshed first when `refresh`
// is set) as "Bearer" authorization, a 60 s time-out and no device header. The provider's failures pass on.
Task<HTTPRequest> platformStreamRequest(std::string url, std::shared_ptr<PlatformTokenProvider> provider, bool refresh);

class PersonStream {
public:
    // The stores the events reload. References stay valid for the life of the object.
    struct Neighbours {
        ChatSessionEvents& chats;
        CloudClipboardEvents& clipboard;
        ModelPickerEvents& modelPicker;
        LauncherEvents& launcher;
    };

    static constexpr std::string_view cursorPrefix = "orvan.personStream.cursor.v1.";
    static constexpr std::string_view path = "/v1/me/events";
    // The validity a token must have left when a connection is opened, in seconds.
    static constexpr double tokenValidity = 240;

    PersonStream(std::shared_ptr<StreamAccount> account, Neighbours neighbours, StreamSetup setup);
    ~PersonStream();
    PersonStream(const PersonStream&) = delete;
    PersonStream& operator=(const PersonStream&) = delete;

    // Starts the stream unless one runs or nobody is signed in.
    void start();
    // Cancels the running stream; its job is reported stopped as it ends.
    void stop();
    // stop(), and every task of the stream ends now (the main loop runs meanwhile); later starts run nothing.
    void close() {
        stop();
        tasks_.close();
    }
    bool running() const { return task_.valid(); }
    // The id of the job of the running stream (new for every start).
    const std::optional<UUID>& jobID() const { return jobID_; }

    // The signed-in person's cursor key; none while nobody is signed in.
    std::optional<std::string> cursorKey() const;
    // The stream's address for a platform address: trimmed of "/" at both ends, then path.
    static std::string address(std::string_view platformAPI);

private:
    struct Run;
    Task<void> follow(std::shared_ptr<Run> run);
    // Takes one thing the follower delivers; the reply's work (a job report, an account or model reload) is
    // awaited before the next is read.
    EventStreamFollower::Reply take(const StreamEventView& view, const std::shared_ptr<Run>& run);
    // Hands one event to the stores it concerns; returns the work to await, or an empty task when there is none.
    Task<void> dispatch(const PersonEvent& event);
    Task<void> reloadModels();
    Task<void> resync();

    std::shared_ptr<StreamAccount> account_;
    Neighbours neighbours_;
    StreamSetup setup_;
    TaskHandle<void> task_;
    std::optional<UUID> jobID_;
    std::uint64_t generation_ = 0;
    TaskScope tasks_;  // last: its tasks end before the rest goes
};

}  // namespace orvan

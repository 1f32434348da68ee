#pragma once

// Follows one server-sent event stream for as long as its consumer listens:
//
//   EventStreamFollower follower(sharedStreamTransport(), std::nullopt, now, pause, jitter);
//   co_await follower.followInto(lastID, makeRequest, [](const StreamEventView& e) -> EventStreamFollower::Reply {
//       ...                                      // take what is needed of `e` now: its views die after the call
//       return {stop, reportSomething()};        // the work, when there is some, is awaited before the next read
//   });
//
// Each attempt asks the caller for its request (so a fresh token and the resume id go in), checks the answer,
// reads a refusal out of an error answer, frames the body with ServerEventBytes, tells the stream's own frames
// ("snapshot", "caught_up", "reconnect", "error") from ordinary events, delivers each ordinary event with an id
// at most once, and reconnects with a capped, jittered backoff under an optional time budget.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/Error.h"
#include "base/async/Clock.h"
#include "base/async/Task.h"
#include "core/service/ServerEvent.h"
#include "core/service/ServerEventParser.h"
#include "core/service/StreamTransport.h"

namespace orvan {

// How following ended for good.
class StreamError : public Error {
public:
    enum class Case {
        notAStream,   // status: 404, 405, 406, 501, or 2xx without an event-stream content type
        refused,      // code, status: the service refused for good (status 0 for an error frame)
        transport,    // code holds the text: "no_http_response", "line_too_long", "invalid_utf8", "invalid_response"
        gatewayBusy,  // the next reconnect delay would not fit in what is left of the budget
    };

    static StreamError notAStream(std::int64_t status);
    static StreamError refused(std::string code, std::int64_t status);
    static StreamError transport(std::string text);
    static StreamError gatewayBusy();

    Case kind = Case::gatewayBusy;
    std::int64_t status = 0;  // notAStream, refused
    std::string code;         // refused: the code; transport: the text

    bool operator==(const StreamError& other) const noexcept {
        return kind == other.kind && status == other.status && code == other.code;
    }

private:
    StreamError(Case kind, std::int64_t status, std::string code);
};

// One thing the follower delivers.
struct StreamEvent {
    struct Snapshot {
        std::string data;  // the data text of a "snapshot" frame
        bool operator==(const Snapshot&) const = default;
    };
    struct Reconnecting {
        double delay = 0;  // seconds until the next attempt
        bool operator==(const Reconnecting&) const = default;
    };
    struct Connected {
        bool operator==(const Connected&) const = default;
    };
    struct CaughtUp {
        bool operator==(const CaughtUp&) const = default;
    };

    enum class Kind { snapshot, event, reconnecting, connected, caughtUp };
    using Value = std::variant<Snapshot, ServerEvent, Reconnecting, Connected, CaughtUp>;

    Value value;

    static StreamEvent snapshot(std::string data) { return {Snapshot{std::move(data)}}; }
    static StreamEvent event(ServerEvent e) { return {std::move(e)}; }
    static StreamEvent reconnecting(double delay) { return {Reconnecting{delay}}; }
    static StreamEvent connected() { return {Connected{}}; }
    static StreamEvent caughtUp() { return {CaughtUp{}}; }

    Kind kind() const noexcept { return static_cast<Kind>(value.index()); }
    // The ordinary event, when this is one.
    const ServerEvent* serverEvent() const noexcept { return std::get_if<ServerEvent>(&value); }

    bool operator==(const StreamEvent&) const = default;
};

// One thing the follower delivers, as views into the follower's buffers: valid during the consumer's call only.
struct StreamEventView {
    StreamEvent::Kind kind = StreamEvent::Kind::connected;
    ServerEventView event;  // event: the event; snapshot: its data text in event.data
    double delay = 0;       // reconnecting: seconds until the next attempt

    // A copy that owns its text.
    StreamEvent owned() const;
};

// The reconnect schedule: 0.5, 1, 2, 4, 4, ... seconds times the jitter, at least the retry-after, within a
// budget window that restarts on progress.
struct StreamBackoff {
    int attempt = 0;
    MonotonicTime began;
    std::optional<double> budget;  // seconds a window may last; none: no limit

    StreamBackoff(MonotonicTime began, std::optional<double> budget) : began(began), budget(budget) {}

    // The next delay in seconds, or none when it would not fit in what is left of the budget. Counts the
    // attempt only when it returns a delay.
    std::optional<double> delay(std::optional<double> retryAfter, MonotonicTime now, double jitter);
    void reset(MonotonicTime now);

    bool operator==(const StreamBackoff&) const = default;
};

class EventStreamFollower {
public:
    using Now = std::function<MonotonicTime()>;
    using Pause = std::function<Task<void>(double seconds)>;
    using Jitter = std::function<double()>;
    // Called with the resume id and whether the caller should get a fresh token first.
    using RequestFunction = std::function<Task<HTTPRequest>(std::optional<std::int64_t> resumeID, bool refresh)>;

    // What a consumer answers for one thing it took.
    struct Reply {
        // Following ends right after this thing (counts for snapshot, event and caughtUp; ignored for connected
        // and reconnecting).
        bool stop = false;
        // Work the thing started, when there is some: awaited before the next thing is read (the views of this
        // one still hold meanwhile), so a slow consumer holds the stream back instead of letting it pile up.
        Task<void> work;

        Reply(bool stop = false) : stop(stop) {}  // NOLINT: implicit on purpose, a consumer may answer a bool
        Reply(bool stop, Task<void> work) : stop(stop), work(std::move(work)) {}
    };
    // Takes each thing delivered, on the following task.
    using Consumer = std::function<Reply(const StreamEventView&)>;

    // A refusal read from an error answer or an error frame. It never leaves the follower.
    struct Refusal : Error {
        Refusal(std::int64_t status, std::string code, bool retryable, std::optional<double> retryAfter);
        std::int64_t status;
        std::string code;
        bool retryable;
        std::optional<double> retryAfter;
    };

    static constexpr std::size_t errorBodyLimit = 65536;
    static constexpr double minimumRequestTimeout = 300;
    static constexpr double raisedRequestTimeout = 330;
    // An attempt that lived longer than this is not a quick failure.
    static constexpr double quickFailureSeconds = 10;

    EventStreamFollower(std::shared_ptr<StreamTransport> transport, std::optional<double> budget, Now now, Pause pause,
                        Jitter jitter);

    // A follower on `clock`: monotonic readings, pauses that sleep on the monotonic clock (and fail when the task
    // is cancelled) and a jitter drawn uniformly from 0.9 to 1.1.
    static EventStreamFollower onClock(std::shared_ptr<StreamTransport> transport, std::optional<double> budget,
                                       Clock& clock = systemClock());

    // Follows on the awaiting task and hands each thing to `consume` as views, copying nothing per event: the
    // consumer copies what must outlive its call. Ends normally right after a thing whose reply asked to stop, or
    // with StreamError, CancellationError, a failure of `pause`, or a failure of `consume` or of the work it
    // handed back (that thing counts as delivered: the resume id has moved on). Cancelling the awaiting task
    // ends following at its next check, pause or read.
    Task<void> followInto(std::optional<std::int64_t> from, RequestFunction request, Consumer consume) const;

    const std::shared_ptr<StreamTransport>& transport() const { return transport_; }
    std::optional<double> budget() const { return budget_; }

private:
    std::shared_ptr<StreamTransport> transport_;
    std::optional<double> budget_;
    Now now_;
    Pause pause_;
    Jitter jitter_;
};

// Reads the refusal of an error answer: the "error" object's "code" and "retryable" where present, else the
// fallback code by status ("auth_required" for 401, "unavailable" from 500, else "invalid_request") and retryable
// for 429 and from 500.
EventStreamFollower::Refusal readRefusal(std::int64_t status, const Bytes& body, std::optional<double> retryAfter);

}  // namespace orvan

#pragma once

// The live transcript feed of one recording on the recordings service. It listens to the recording's event
// stream and, while the stream is refused or broken, polls the changes endpoint, then tries the stream again
// after `streamRetry`. What arrives is folded into a small state (passages by key, the latest header, the same
// header as the status presenter reads it, the recognizer's draft, the cursor and the transport mode) under one
// lock; after each payload or accepted draft the owner is called back from the loop's task.
//
// Made by `make` (the service client's transports and base, a poll interval of 2 s and a stream retry of
// 30 s), held by a shared_ptr and run once: run() keeps the feed alive while it runs. The loop runs on
// whatever executor the owner spawns it on, never needs the main loop, and calls back after the lock is
// released; an owner that touches user-interface state moves that work to its own loop.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/Error.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Task.h"
#include "recordings/meeting/MeetingView.h"

namespace orvan {

class HTTPTransport;
class StreamTransport;
class ServiceClient;

class MeetingFeed : public std::enable_shared_from_this<MeetingFeed> {
public:
    enum class Mode { live, polling, offline };

    // The recording is gone on the service: the HTTP status, or the status a "gone" event named.
    class Gone : public Error {
    public:
        explicit Gone(std::int64_t status);
        std::int64_t status;
    };

    struct Translation {
        std::string language;
        std::string text;
        bool operator==(const Translation&) const = default;
    };

    // One passage change, and the passage as stored.
    struct Change {
        std::string op;
        std::string key;
        std::optional<std::int64_t> revision;
        std::optional<std::string> text;
        std::optional<double> start_seconds;
        std::optional<double> end_seconds;
        std::optional<std::string> language;
        std::optional<std::string> speaker_key;
        std::optional<std::vector<Translation>> translations;
        bool operator==(const Change&) const = default;
    };

    struct Token {
        std::string text;
        double start_seconds = 0;
        double end_seconds = 0;
        bool operator==(const Token&) const = default;
    };

    // The live recognizer's words that are not final yet.
    struct Draft {
        std::int64_t revision = 0;
        std::optional<std::int64_t> generation;
        std::optional<std::vector<Token>> tokens;
        // The tokens' texts joined with nothing between them.
        std::string text() const;
        bool operator==(const Draft&) const = default;
    };

    struct Speaker {
        std::string label;
        std::optional<bool> named;
        bool operator==(const Speaker&) const = default;
    };

    struct Header {
        struct Live {
            std::optional<std::string> status;
            std::optional<std::string> error_code;
            std::optional<Draft> draft;
            bool operator==(const Live&) const = default;
        };
        std::optional<std::string> phase;
        std::optional<std::string> title;
        std::optional<std::int64_t> generation;
        std::optional<Live> live;
        std::optional<std::map<std::string, Speaker>> speakers;
        bool operator==(const Header&) const = default;
    };

    // The body of a changes reply and of a "changes" event.
    struct Payload {
        std::optional<bool> reset;
        std::optional<Header> header;
        std::optional<std::vector<Change>> changes;
        std::optional<std::string> next;
    };

    // The longest event line the reader takes; a longer one breaks the stream.
    static constexpr std::size_t maxLineBytes = 1 << 20;
    // How much of a 404 or 410 stream reply is read for its error code.
    static constexpr std::size_t maxGoneBodyBytes = 65'536;
    static constexpr double changesTimeoutSeconds = 15;
    static constexpr double eventsTimeoutSeconds = 900;

    struct Options {
        std::shared_ptr<HTTPTransport> session;
        std::shared_ptr<StreamTransport> streams;
        std::string base;  // the service's base address
        UUID recording;
        std::optional<std::string> token;
        double pollInterval = 2.0;
        double streamRetry = 30.0;
    };

    // `clock` times the pauses and the stream retry; it must outlive the feed.
    static std::shared_ptr<MeetingFeed> make(Options options, Clock& clock);
    // The feed of a recording through the client's transports and base, with a poll interval of 2 s and a
    // stream retry of 30 s. Sends nothing.
    static std::shared_ptr<MeetingFeed> make(const ServiceClient& client, UUID recording,
                                             std::optional<std::string> token, Clock& clock);

    // The recording's address: base + "api/v1/recordings/" + the lower-case id.
    const std::string& base() const noexcept { return base_; }

    // Set before run(). onUpdate after each applied payload and each accepted draft; onGone once when the
    // recording is gone; onRefused once when the service refuses the token (401 or 403): the loop then ends.
    void setOnUpdate(std::function<void(MeetingFeed&)> onUpdate);
    void setOnGone(std::function<void(std::int64_t)> onGone);
    void setOnRefused(std::function<void(int)> onRefused);

    // The loop: returns on cancellation, after onGone, after onRefused, or when the first poll fails. Never
    // throws. Holds the feed while it runs.
    Task<void> run();

    // Copies taken under the lock.
    std::map<std::string, Change> passages() const;
    std::optional<Header> header() const;
    std::optional<MeetingView::Server> server() const;
    std::optional<Draft> draft() const;
    std::optional<std::string> next() const;
    std::optional<Mode> mode() const;
    // The passages by start (none counts as 0), then key.
    std::vector<Change> ordered() const;
    // Visits the passages in the order of ordered() under the lock, without copying them; `visit` must not
    // call back into the feed.
    void visitOrdered(const std::function<void(const Change&)>& visit) const;

    // Folds one payload body (a 200 changes reply or a "changes" event) into the state and calls onUpdate;
    // a body that is not a payload throws and changes nothing.
    void applyBody(std::string_view body);
    // Takes a draft unless it is of another generation than the header's or older than the current one.
    void applyDraft(Draft draft);

    // The event-stream framing of one reply body: lines split on line feed, decoded as UTF-8 with carriage
    // returns trimmed, and events dispatched on blank lines.
    class EventReader {
    public:
        using Dispatch = std::function<void(const std::string& event, const std::string& data)>;
        explicit EventReader(Dispatch dispatch) : dispatch_(std::move(dispatch)) {}
        // Feeds bytes; returns true once a "reconnect" event was dispatched (the rest is not read). A line
        // over maxLineBytes throws.
        bool feed(std::string_view bytes);

    private:
        bool line(std::string_view raw);
        Dispatch dispatch_;
        std::string buffer_;
        std::string event_ = "message";
        std::string data_;
    };

    MeetingFeed(Options options, Clock& clock);

private:
    static Task<void> loop(std::shared_ptr<MeetingFeed> self);
    static Task<void> poll(std::shared_ptr<MeetingFeed> self);
    static Task<bool> listen(std::shared_ptr<MeetingFeed> self);
    void dispatch(const std::string& event, const std::string& data);
    void apply(Payload payload, std::optional<MeetingView::Server> server);
    void setMode(Mode mode);
    std::string requestURL(std::string_view component) const;

    std::shared_ptr<HTTPTransport> session_;
    std::shared_ptr<StreamTransport> streams_;
    std::string base_;
    std::optional<std::string> token_;
    double pollInterval_;
    double streamRetry_;
    Clock& clock_;

    mutable std::mutex lock_;
    std::map<std::string, Change> passages_;
    // The passages of passages_ by start, then key, kept in step with each change (a live transcript grows
    // at its end, so an update moves little).
    std::vector<const Change*> byStart_;
    std::optional<Header> header_;
    std::optional<MeetingView::Server> server_;
    std::optional<Draft> draft_;
    std::optional<std::string> next_;
    std::optional<Mode> mode_;

    std::function<void(MeetingFeed&)> onUpdate_;
    std::function<void(std::int64_t)> onGone_;
    std::function<void(int)> onRefused_;
};

std::string_view toString(MeetingFeed::Mode mode);

// Read with the keys as named; optional fields absent or null read as none, a wrong type fails.
void from_json(const nlohmann::json& json, MeetingFeed::Translation& value);
void to_json(nlohmann::json& json, const MeetingFeed::Translation& value);
void from_json(const nlohmann::json& json, MeetingFeed::Change& value);
void to_json(nlohmann::json& json, const MeetingFeed::Change& value);
void from_json(const nlohmann::json& json, MeetingFeed::Token& value);
void to_json(nlohmann::json& json, const MeetingFeed::Token& value);
void from_json(const nlohmann::json& json, MeetingFeed::Draft& value);
void to_json(nlohmann::json& json, const MeetingFeed::Draft& value);
void from_json(const nlohmann::json& json, MeetingFeed::Speaker& value);
void to_json(nlohmann::json& json, const MeetingFeed::Speaker& value);
void from_json(const nlohmann::json& json, MeetingFeed::Header::Live& value);
void from_json(const nlohmann::json& json, MeetingFeed::Header& value);
void from_json(const nlohmann::json& json, MeetingFeed::Payload& value);

}  // namespace orvan

#pragma once

// A local stand-in for the account backend and the AI platform on one loopback origin, for tests and for trying
// the app by hand. Backend paths are "/api/v1/…", platform paths "/v1/…"; the session it hands out names its
// own origin as the platform's address. It checks what a real server checks (device and platform bearer
// tokens, one-time sign-in codes with their proof key, Idempotency-Key replay, session revisions) and answers
// AI operations from a script: per question or model, the answer as deltas with pauses, tool steps, sources and
// made files, and the faults to inject. Every reply is built from the JSON files of its replies folder.
//
// Runs on threads of its own; every member may be called from any thread.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/LoopbackServer.h"

namespace orvan::testing {

// The facts of one session reply.
struct SessionFacts {
    std::string issuer;
    std::string subject;
    std::optional<std::string> deviceID = "dev-1";
    std::string email = "ada@example.com";
    std::string api;  // the platform's address
};

class LocalBackend {
public:
    // The local environment's fixed address.
    static constexpr int kLocalPort = 8090;

    struct Options {
        int port = 0;                        // 0: a port the OS picks
        std::string repliesFolder;           // empty: the replies that come with the fixture
        std::size_t workers = 128;           // connections served at once
        double platformTokenLifetime = 900;  // seconds
        // No ":" comments on idle account and person streams, so a reader at rest is woken only by events
        // (a gone reader is then found at the next event or at stop).
        bool quietStreams = false;
    };

    explicit LocalBackend(Options options);
    LocalBackend();
    ~LocalBackend();
    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

    // Binds the port and serves. Throws PortTaken when a fixed port is held by another program.
    void start();
    void stop();

    int port() const;
    std::string origin() const;  // "http://127.0.0.1:<port>"
    // This run's key, random: every "/local/..." route answers 403 without it ("?key=K"), and the authorization
    // page, which signs the person in, without the key derived from it for its own hand-off (pageKey), so that
    // another user's program on this computer, which reaches the port too, neither signs in nor seeds or ends
    // anything. orvan-local-backend writes it to a file only its user may read; the app reads it there.
    const std::string& key() const;
    // The key of the authorization page of the hand-off `handoff` (as the page's path names it): HMAC-SHA-256 of
    // it under the run's key, base64url ("/auth/device/<id>?key=..."). The app adds it to the page it opens: the
    // address a browser is started with (which other users may read in the list of processes) opens no other
    // hand-off, and gives away nothing of the run's key.
    std::string pageKey(const std::string& handoff) const;
    // Writes the key to `path`, a file only this user may read, made afresh (one this user's earlier run left is
    // replaced; a link or another user's file there is refused with std::runtime_error).
    void writeKey(const std::string& path) const;
    // Writes every request received so far (method, path, query, headers, body) as one JSON line each to `path`, a
    // file only this user may read, made afresh as the key's is; tokens, keys and other secrets (authorization and
    // cookie fields, "key" and token items of the query, such fields of a JSON body) are written as "<redacted>".
    void writeLog(const std::string& path) const;
    // Where orvan-local-backend keeps the key of a fixture on `port`, and the app looks for it:
    // $XDG_RUNTIME_DIR/orvan-local-backend-<port>.key; nullopt when XDG_RUNTIME_DIR is unset.
    static std::optional<std::string> keyFile(int port);
    std::string url(std::string_view path) const;
    // The server underneath: tests may add routes of their own; they win over the fixture's.
    LoopbackServer& server();

    // Takes a script: one JSON object per test (tests/support/localbackend/scripts holds them).
    //   "name":    what the script is for
    //   "answers": the answers to AI operations, the first that matches wins (the replies folder's answer.json
    //              when none does), each {
    //       "question": a text the question must contain; "model": the model id it must name (both optional)
    //       "deltas": [{"text", "pause_ms"}]            the answer, each piece after its pause
    //       "tool_steps": [{"name", "label", "summary", "sources", "pause_ms"}]
    //       "sources": [{"number", "url", "title", "published"}]; "files": [{"name", "mime", "size", "text"}] (a
    //                 download of the file gives "text" repeated or cut to "size" bytes)
    //       "outcome": {"execution", "funding", "error_code", "stop_reason"}   how it ends (default succeeded)
    //       "fault": {"drop_after": n events, "not_event_stream", "first_byte_ms", "never_ends",
    //                 "create_missing_id", "delta_missing_text", "malformed_frame", "invalid_utf8",
    //                 "ids": "repeated" | "out_of_order", "large_delta_bytes": n}   }
    //   "faults":  {"METHOD /path": [{"status", "code", "retry_after", "retryable", "times"}]}: answers given
    //              instead of the real one, in order; "*" stands for an id in the path
    //              ("GET /v1/ai/operations/*/events"); "entitlement_required" is {"status": 403, "code": ...}.
    //   "folder_questions": [plan]: work plans queued for folder work's claims (see queueFolderQuestion)
    //   "grammar": a JSGF grammar for the recordings service's recognizer (stable words in tests)
    //   "account_keys": the only keys "GET /api/v1/me" carries (a service that sends no more than it must)
    //   "service_replies": {"METHOD /api/v1/path": {"status", "body"} | {"events": [{"event", "data", "pause_ms"}]}}:
    //              the recordings service's generic paths and run streams ("*" for an id); a fault on a recordings
    //              path with a 2xx status (the code "pending_credit") takes the next checkpoint but holds it
    //   "assistant": the assistant area's run snapshots, answer pause and dropped replies (LocalBackendAssistant.h)
    //   "home": paths of the recordings service's guidance, credit and usage denied to the person's role, and
    //              the credit and limits replies (LocalBackendHome.h)
    // Throws std::invalid_argument for a script that is not of that form. Pauses run on the server's clock.
    void useScript(const nlohmann::json& script);
    static nlohmann::json readScript(const std::string& path);
    // The folder of the fixture's own replies and scripts.
    static std::string defaultRepliesFolder();
    static std::string scriptsFolder();

    // The session reply as the backend writes it, from the replies folder.
    static std::string sessionReply(const SessionFacts& facts);

    // Every request received so far, with its headers and body, in order of arrival.
    std::vector<LoopbackRequest> requests() const;
    std::size_t requestsTo(std::string_view method, std::string_view path) const;
    // Requests that no real server would answer (a key reused with another body, a refused proof of a code
    // already redeemed, an unknown path): a test fails when this is not empty.
    std::vector<std::string> violations() const;

    // Signs a device in without the browser hand-off, for tests of calls under the device token; returns its
    // device token (also "POST /local/devices?id=ID" for runs by hand, which answers {"device_token"}).
    std::string signInDevice(const std::string& deviceID);
    // The device tokens issued so far (in order) and whether the last one is still live.
    std::vector<std::string> deviceTokens() const;
    // Ends every device's session at the backend, as when the person signs out elsewhere: device and platform
    // tokens issued so far are refused from now on (also "POST /local/sessions/end" for runs by hand).
    void endSessions();
    // Every platform token issued so far expires now: the next platform request gets 401 once, then the app
    // fetches a new one.
    void expirePlatformTokens();
    // The library (LocalBackendLibrary): its clock moves on, so that Recently deleted finds items' 30 days over
    // (also "POST /local/library/advance?days=30" for runs by hand); and what it holds.
    void advanceLibraryClock(std::chrono::seconds by);
    // Runs by hand seed what a screen shows through the fixture's own routes: "POST /local/chat?title=T&
    // messages=N&answer_bytes=B" (a chat of N messages, questions and answers in turn), "POST
    // /local/library/deleted?count=N" (N canvases in Recently deleted) and "POST /local/recordings?title=T&
    // passages=N" (a finished recording on the service and in the library, its transcript N passages long).
    nlohmann::json libraryRecord() const;
    // Adds an event to the account stream ("api/v1/events") or the person stream ("/v1/me/events").
    void publishAccountEvent(const std::string& kind, const nlohmann::json& data);
    void publishPersonEvent(const std::string& kind, const nlohmann::json& data);
    // Changes the account action `id` as another device would (a new description and revision) and says so on
    // the account stream; false when there is no such action. Also reached as "POST /local/actions/<id>/change"
    // for runs of the app by hand.
    bool changeActionElsewhere(const std::string& id);
    // Forgets the account stream's events so far: a reader that resumes from an older cursor is told to resync.
    void compactAccountEvents();
    // How many AI operations were created, and how many of them are still streaming.
    std::size_t operationCount() const;

    // Folder work done on the person's computer (LocalBackendNativeWork): queues a question with its work plan
    // ({"protocol": 1, "kind": "turn", "provider", "model", "request": {"messages": [...]}, "sources"?}) for the
    // next claim and returns its job id; holds completions unanswered (a result whose delivery the sender never
    // hears back about); and tells what folder work did: {"sources", "jobs": {id: {"claimed", "heartbeats",
    // "dispatches", "operations", "attention", "checkpoints", "text", "completions", "refused_completions"}},
    // "held_completions"}.
    std::string queueFolderQuestion(const nlohmann::json& plan);

    // The account's jobs on the service (LocalBackendActivity): adds a job, or brings a known one (by "id") up to
    // the members given, and says so on the account stream as "job.changed"; also reached as
    // "POST /local/activity/job" for runs of the app by hand. And a listed job's record now.
    void putActivityJob(const nlohmann::json& job);
    std::optional<nlohmann::json> activityJob(const std::string& id) const;

    // The recordings service (LocalBackendRecordings): every native authorization handed out so far expires
    // now; what it holds ({"recordings": {id: {...}}}); the service id of the recording created for a local id;
    // and a wait until its recognizer has heard every recording fed so far (false after the time-out).
    void expireNativeAuthorizations();
    nlohmann::json recordingsRecord() const;
    std::optional<std::string> serviceRecordingFor(const std::string& localID) const;
    bool waitForTranscripts(double timeoutSeconds) const;
    // The recordings service's assistant area (LocalBackendAssistant): what it holds.
    nlohmann::json assistantRecord() const;
    // The recordings service's home side (LocalBackendHome): its guidance record and the what's-new claims
    // taken; and a guidance reset made by another device (the next generation, nothing marked).
    nlohmann::json homeRecord() const;
    // Another device completes the recordings service's home action item at this place of its feed.
    void completeHomeItemElsewhere(std::size_t index);
    void resetHomeGuidanceElsewhere();
    void holdFolderCompletions(bool hold);
    nlohmann::json folderWork() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace orvan::testing

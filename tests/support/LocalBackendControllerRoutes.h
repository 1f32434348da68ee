#pragma once

// The routes of the local backend's recordings service that the recordings controller calls itself: capture
// activity, the account's meeting translation defaults (with their revision), a recording's translation
// settings, translation batches (one per operation id), public links, the chat link, the chat about a recording
// and the delivery facts that a GET of one recording with "tail=1" carries. Refusals carry
// {"detail": {"code"}} as the service's do; the chat, an account-backend call, refuses with {"error": {"code"}}.
//
// Not thread-safe: LocalBackendRecordings calls it under the fixture's lock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/LoopbackServer.h"

namespace orvan::testing {

class LocalBackendControllerRoutes {
public:
    // What the routes read of one recording of the service.
    struct Facts {
        std::string id;  // lower-case UUID
        std::string title;
        std::string phase;
        bool live = false;
        bool finished = false;           // sealed or stopped
        std::int64_t storedSamples = 0;  // the samples of its ranges
        std::int64_t passages = 0;       // transcript segments heard so far
        bool transcriptComplete = false;
    };
    struct Reply {
        int status = 200;
        nlohmann::json body;  // null: no body; a text: an HTML page (sharing replies only)
        std::function<void(StreamSink&)> stream = nullptr;  // set: an event stream instead of the body
    };

    // The account-level paths: "api/v1/capture-activity", "api/v1/meeting-settings", the account's sharing
    // ("api/v1/public-link-policy", "api/v1/public-links", "api/v1/webhooks"), and the translation batches
    // ("translation-batches/<id>" read, followed through "/events" and "/cancel", "translation-operations/<operation
    // id>" looked up).
    static bool serves(const std::vector<std::string>& parts);
    Reply handle(const LoopbackRequest& request, const std::vector<std::string>& parts,
                 const std::vector<Facts>& recordings);
    // The routes below "api/v1/recordings/<id>/" (`rest` after the id); none for a path it does not serve.
    std::optional<Reply> recordingRoute(const LoopbackRequest& request, const Facts& recording,
                                        const std::vector<std::string>& rest);
    // The "delivery" object of a GET of the recording with "tail=1".
    static nlohmann::json delivery(const Facts& recording);

    // Where the chat about a recording is made: the fixture's chat store, which answers with the new session's
    // id (called with the recording's title, under the fixture's lock). Unset: a session id no store knows.
    void useChatStore(std::function<std::string(const std::string& title)> makeSession) {
        makeSession_ = std::move(makeSession);
    }
    // Public links may be made (the default) or the workspace forbids them ("public_links_disabled").
    void allowPublicLinks(bool allowed) { publicLinksAllowed_ = allowed; }
    // How many uploads may wait on the account before no meeting may start (3 unless set).
    void setUploadLimit(std::int64_t limit) { uploadLimit_ = limit; }
    // The next `times` accepted batch requests start their batch but lose their reply (503 "reply_dropped").
    void dropAcceptedReplies(int times) { dropAccepted_ = times; }
    // What the account's sharing and meeting-settings rights read: {"can_manage_links", "links" (how many public
    // links the first page lists), "more_links", "webhooks" (how many), "can_manage_webhooks",
    // "can_manage_defaults"}, each optional (false or 0, links allowed as allowPublicLinks says), and "replies":
    // {"public-link-policy" | "public-links" | "webhooks": {"status", "body"}} given instead (a body that is a
    // text is sent as it stands, as an HTML error page would be). Throws std::invalid_argument for another form.
    void useSharing(const nlohmann::json& sharing);

    // What happened: {"meeting_settings": {"enabled", "target_language", "model", "revision"},
    // "translation_settings": {id: body}, "batches": {id: [{"operation_id", "target_language",
    // "expected_watermark", "model", "bodies" (each request of the operation as it arrived, repeats included)}]},
    // "links": {id: session id}, "public_links": {id: {"active", "token"}}, "chats": {id: {"session_id", "requests"}}}.
    nlohmann::json record() const;

private:
    struct PublicLink {
        bool active = false;
        std::string token;
        std::string createdAt;
    };
    struct Chat {
        std::string sessionID;
        std::string key;
        std::int64_t requests = 0;
    };
    std::function<std::string(const std::string& title)> makeSession_;

    Reply meetingSettings(const LoopbackRequest& request);
    Reply sharing(const LoopbackRequest& request, const std::string& what) const;
    // One batch's state as a read answers it. The event stream reads it on the server's thread, outside the
    // fixture's lock, so it has its own.
    struct Batch {
        std::mutex mutex;
        nlohmann::json state;
    };

    // A batch reads "queued", then "running", then "done", one step a read; its event stream sends each state as
    // a "snapshot" event, a step every 20 ms, and "complete" after the first that is neither queued nor running;
    // a cancel ends it as "cancelled".
    Reply translationRoute(const LoopbackRequest& request, const std::vector<std::string>& parts);
    Reply publicLink(const LoopbackRequest& request, const Facts& recording);
    Reply chat(const LoopbackRequest& request, const Facts& recording);
    nlohmann::json linkOf(const std::string& recording) const;

    bool enabled_ = false;
    std::string targetLanguage_ = "en";
    std::string model_ = "local-translate-1";
    std::int64_t revision_ = 1;
    std::int64_t uploadLimit_ = 3;
    bool publicLinksAllowed_ = true;
    nlohmann::json sharing_ = nlohmann::json::object();
    std::map<std::string, nlohmann::json> translationSettings_;
    std::map<std::string, nlohmann::json> batches_;              // recording id -> array of batches
    std::map<std::string, std::string> batchByOperation_;        // operation id (upper case) -> batch id
    std::map<std::string, std::shared_ptr<Batch>> batchStates_;  // batch id -> its state
    int dropAccepted_ = 0;
    std::map<std::string, std::string> chatLinks_;
    std::map<std::string, PublicLink> publicLinks_;
    std::map<std::string, Chat> chats_;
};

}  // namespace orvan::testing

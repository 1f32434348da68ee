#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/URL.h"
#include "base/async/Task.h"
#include "core/service/HTTPTransport.h"
#include "core/service/OrvanAPIError.h"
#include "core/service/ServiceDecoder.h"

namespace orvan {

namespace TimeSaved {
struct Ledger;  // core/service/TimeSaved.h
}
struct AccountAction;      // core/actions/AccountAction.h
struct AccountActionList;  // core/actions/AccountAction.h
enum class ActionPlace;    // core/actions/AccountAction.h

// Client of the account backend: its base address and a transport. Every operation goes through the one
// private sender, which fixes the request conventions (address, headers, body, time-out, statuses, reply
// decoding, error mapping). Operations live in the files of the areas that own them.
class OrvanBackend {
public:
    // The reply of calls that return nothing: decodes from any well-formed JSON document.
    struct Empty {
        bool operator==(const Empty&) const = default;
    };

    // Checks the endpoint: "https" with any host, or "http" to exactly "localhost" or "127.0.0.1"; anything
    // else (or an address that does not parse) throws OrvanAPIError {0, "insecure_endpoint", not retryable}.
    OrvanBackend(std::string_view baseURL, std::shared_ptr<HTTPTransport> transport);

    // The endpoint rule on its own: whether `address` parses and is "https", or "http" to exactly "localhost"
    // or "127.0.0.1". Every service address the app is given (the platform's in a session too) must pass it,
    // so that no token goes out in clear text.
    static bool isSecureEndpoint(std::string_view address);

    const URL& baseURL() const noexcept { return baseURL_; }
    const std::shared_ptr<HTTPTransport>& transport() const noexcept { return transport_; }

    // The built-in addresses.
    static const std::string& production();
    static const std::string& staging();
    static const std::string& local();

    // The request time-out of every backend call, in seconds.
    static constexpr double kTimeoutSeconds = 15;

    // --- sign-in and session operations ---
    // Records in core/service/BackendSession.h; the argument records (elaborated here so that this header
    // stays light) in core/service/SignInRecords.h.
    struct Handoff;
    struct Session;
    // POST "api/v1/auth/device/start"; checks the returned authorization page against baseURL (throws
    // SignInError::untrustedAuthorizationPage when it does not belong to this backend).
    Task<Handoff> startDeviceSignIn(struct HandoffProof proof, struct DeviceIdentity device, bool reauthenticate,
                                    std::optional<std::string> loginHint) const;
    // POST "api/v1/auth/device/redeem" with {"code", "handoff_id", "state", "verifier"}.
    Task<struct DeviceSignIn> redeemDeviceSignIn(std::string handoffID, std::string code,
                                                 struct HandoffProof proof) const;
    // POST "api/v1/session/platform-token" under the device token; minValidity rounded up into 60...240.
    Task<struct PlatformToken> platformToken(std::string deviceToken, double minValidity) const;
    // GET "api/v1/session".
    Task<Session> session(std::string deviceToken) const;
    // POST "api/v1/session/sign-out"; an empty 2xx reply counts as success.
    Task<void> signOut(std::string deviceToken) const;
    // --- end sign-in and session ---

    // --- recording chat operations ---
    // Defined in core/service/RecordingChat.h. Each id goes into the path as one percent-encoded segment; an
    // empty id, "." or ".." fails with OrvanAPIError {0, "invalid_request", not retryable} before anything is
    // sent (core/service/PathSegment.h). The same holds for the ids and keys of the calls below.
    struct RecordingChat;
    // POST "api/v1/recordings/" + id + "/chat" with {"model", "title"} (null when absent) and the
    // caller's "Idempotency-Key".
    Task<RecordingChat> chatAboutRecording(std::string recordingID, std::optional<std::string> model,
                                           std::optional<std::string> title, std::string key,
                                           std::string deviceToken) const;
    // POST "api/v1/recordings/" + id + "/chat/" + session id + "/attach" with {} and the caller's key.
    Task<RecordingChat> reattachRecordingChat(std::string recordingID, std::string sessionID, std::string key,
                                              std::string deviceToken) const;
    // --- end recording chat ---

    // --- settings and profile operations ---
    // Records and calls in core/service/AccountSettings.h.
    struct Settings;
    struct ActionSwitch;
    struct Me;
    Task<Settings> settings(std::string deviceToken, bool fresh = false) const;
    Task<Settings> chooseModel(std::string purpose, std::optional<std::string> model, std::int64_t expectedRevision,
                               std::string deviceToken) const;
    Task<Settings> setEstimates(std::map<std::string, std::int64_t> estimates, std::int64_t expectedRevision,
                                std::string deviceToken) const;
    Task<ActionSwitch> setActionPreference(std::string actionID, bool enabled, std::string deviceToken) const;
    Task<Me> me(std::string deviceToken) const;
    // --- end settings and profile ---

    // --- time-saved operations ---
    // Records and calls in core/service/TimeSavedCalls.h.
    struct TimeSavedMonth;
    struct TimeSavedWrite;
    enum class TimeSavedSent;
    Task<TimeSavedMonth> timeSaved(std::string month, std::string deviceToken) const;
    Task<TimeSavedMonth> timeSaved(std::string from, std::string to, std::string deviceToken) const;
    Task<TimeSavedWrite> putTimeSavedDay(std::string device, std::string day,
                                         std::map<std::string, std::int64_t> counts, std::int64_t expectedRevision,
                                         std::string putToken) const;
    Task<std::optional<std::int64_t>> putTimeSavedMonth(std::string device, std::string month,
                                                        std::map<std::string, std::int64_t> counts,
                                                        std::int64_t expectedRevision, std::string putToken) const;
    Task<void> resetTimeSaved(std::string key, std::string deviceToken) const;
    Task<std::pair<TimeSaved::Ledger, TimeSavedSent>> sendTimeSaved(TimeSaved::Ledger ledger, std::string device,
                                                                    std::string sendToken) const;
    // --- end time-saved ---

    // --- account actions operations ("api/v2/actions") ---
    // The caller record and the calls in core/actions/ActionsAPI.h. An action id must be 1 to 120 ASCII
    // letters, digits, "-", "_" or "." and must not begin with "."; any other id fails with OrvanAPIError
    // {404, "action_not_found", not retryable} before anything is sent.
    struct ActionCaller;
    Task<AccountActionList> actions(ActionCaller caller, std::optional<ActionPlace> place) const;
    Task<AccountAction> action(std::string id, ActionCaller caller) const;
    Task<AccountAction> createAction(ActionPlace place, bool team, nlohmann::json fields, std::string key,
                                     ActionCaller caller) const;
    Task<AccountAction> editAction(std::string id, std::int64_t expectedRevision, nlohmann::json fields,
                                   ActionCaller caller) const;
    Task<AccountAction> copyAction(std::string id, nlohmann::json fields, std::string key, ActionCaller caller) const;
    Task<AccountAction> resetAction(std::string id, ActionCaller caller) const;
    Task<AccountAction> duplicateAction(std::string id, ActionPlace to, std::string key, ActionCaller caller) const;
    Task<void> deleteAction(std::string id, ActionCaller caller) const;
    Task<AccountAction> setActionPreference(std::string id, nlohmann::json changes, ActionCaller caller) const;
    // --- end account actions ---

private:
    friend struct OrvanBackendTestAccess;

    using Query = std::vector<std::pair<std::string, std::string>>;
    using Headers = std::map<std::string, std::string>;

    // Builds and sends one request and checks the status; returns the 2xx reply. Transport failures are
    // mapped ("timeout", "network"; cancellation and OrvanAPIError pass through), other statuses become
    // OrvanAPIError::decode.
    Task<std::pair<Bytes, HTTPResponse>> sendRequest(std::string path, std::string method,
                                                     std::optional<nlohmann::json> body,
                                                     std::optional<std::string> token, Headers headers,
                                                     Query query) const;

    // The request the sender would send (exposed for the sender's own use and its tests).
    HTTPRequest makeRequest(std::string_view path, std::string_view method, const std::optional<nlohmann::json>& body,
                            const std::optional<std::string>& token, const Headers& headers, const Query& query) const;

    template <class Reply>
    Task<Reply> send(std::string path, std::string method, std::optional<nlohmann::json> body = std::nullopt,
                     std::optional<std::string> token = std::nullopt, Headers headers = {},
                     bool emptyReplyAllowed = false, Query query = {}) const {
        auto request = sendRequest(std::move(path), std::move(method), std::move(body), std::move(token),
                                   std::move(headers), std::move(query));
        auto [bytes, response] = co_await std::move(request);
        if constexpr (std::is_same_v<Reply, Empty>) {
            if (emptyReplyAllowed && bytes.empty()) co_return Empty{};
        }
        try {
            co_return decodeServiceReply<Reply>(bytes);
        } catch (const std::exception&) {}
        throw OrvanAPIError::invalidResponse(response.status);
    }

    URL baseURL_;
    std::shared_ptr<HTTPTransport> transport_;
};

void from_json(const nlohmann::json& json, OrvanBackend::Empty& empty);

}  // namespace orvan

#pragma once

// The launcher model gateway: the one object through which the launcher reaches the account platform.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"
#include "base/URL.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "launcher/gateway/GatewayModels.h"
#include "launcher/gateway/LLMRequest.h"
#include "launcher/gateway/ModelSpeedTable.h"
#include "launcher/gateway/PlatformAccess.h"
#include "launcher/gateway/PlatformRunStore.h"

namespace orvan {

class Executor;
class HTTPSession;
class HTTPTransport;
class PlatformError;
class PlatformTokenProvider;
class StreamTransport;
struct HTTPRequest;

// The connection of the gateway to the platform for one signed-in identity. (issuer, subject) is the identity.
struct PlatformSession {
    std::string issuer;
    std::string subject;
    URL api;                                        // base address of the account platform for this session
    std::shared_ptr<PlatformTokenProvider> tokens;  // short-lived bearer tokens, shared with the account session

    PlatformSession(std::string issuer, std::string subject, URL api, std::shared_ptr<PlatformTokenProvider> tokens)
        : issuer(std::move(issuer)), subject(std::move(subject)), api(std::move(api)), tokens(std::move(tokens)) {}
};

// One per process, used on its main loop only (the debug build checks RunLoop::assertOnMain at every entry).
// Work begun for one identity never outlives it: `generation` changes with every change of identity, and a
// request or access fetch that sees another generation after a wait ends with CancellationError without
// writing any field.
//
// Owned by a shared_ptr (create()), because the access fetch runs as a task of its own that refers to it.
class PlatformProvider : public std::enable_shared_from_this<PlatformProvider> {
public:
    struct Identity {
        std::string issuer;
        std::string subject;
        bool operator==(const Identity&) const = default;
    };

    // What the provider runs on. Every field has a production default.
    struct Options {
        Executor* executor = nullptr;                         // the main loop (default RunLoop::main())
        std::reference_wrapper<Clock> clock = systemClock();  // now and the retry pauses
        std::shared_ptr<HTTPTransport> transport;             // default gatewayTransport()
        // Byte streams (operation events) over the same session (default gatewayStreamTransport()).
        std::shared_ptr<StreamTransport> streamTransport;
        std::optional<std::filesystem::path> runsDirectory;  // default: the run store's own folder
        // Where the run store does its file work (default: offload's own executor).
        Executor* fileExecutor = nullptr;
        // A random whole number from 0 to 2^53 inclusive, for the retry jitter (default: secure random).
        std::function<std::uint64_t()> random;
        std::optional<OrvanEnvironment> environment;  // default OrvanEnvironment::current()
    };

    // The request time-out of every gateway request, and the gateway URL session's limits for streams
    // (a read with no bytes for idleTimeoutSeconds fails; no connection lasts beyond resourceTimeoutSeconds).
    static constexpr double requestTimeoutSeconds = 60;
    static constexpr double idleTimeoutSeconds = 20;
    static constexpr double resourceTimeoutSeconds = 360;

    // init(): a provider detached, with a fresh generation, cleared access fields and an empty model cache.
    static std::shared_ptr<PlatformProvider> create();
    static std::shared_ptr<PlatformProvider> create(Options options);
    ~PlatformProvider();
    PlatformProvider(const PlatformProvider&) = delete;
    PlatformProvider& operator=(const PlatformProvider&) = delete;

    // The gateway URL session: one per process, made on first use, shared by every provider (and by the shared
    // action library). No response caching.
    static HTTPSession& gatewaySession();
    static std::shared_ptr<HTTPTransport> gatewayTransport();
    static std::shared_ptr<StreamTransport> gatewayStreamTransport();

    // ---- Lifecycle --------------------------------------------------------------------------------------

    // Connects the signed-in identity. The same issuer and subject only replace the session (another address
    // or token provider); another identity gets a new generation, an empty model cache and cleared access
    // fields (onAccountsChanged) before the session is set.
    void attach(PlatformSession session);
    // Disconnects: deletes the run files of the detached identity (a task of its own starts the file work,
    // ordered after every earlier write of the run store), takes a new generation, empties the model cache,
    // clears the access fields (onAccountsChanged) and calls onSessionInvalidated, in this order.
    void detach();
    void setSleeping(bool sleeping);
    // The app quits: shuttingDown becomes true for good.
    void prepareForQuit();

    // Installed by the launcher state; called on the main loop, synchronously.
    std::function<void()> onSessionInvalidated;
    std::function<void()> onAccountsChanged;

    bool signedIn() const { return platform_.has_value(); }
    std::optional<Identity> identity() const;
    // issuer + "|" + subject; none while detached.
    std::optional<std::string> localChatIdentity() const;
    const std::optional<PlatformSession>& platform() const { return platform_; }
    const UUID& generation() const { return generation_; }
    // Throws CancellationError when the identity changed since `generation` was read: work begun for it
    // (a run file above all: a sign-out deleted it) must not go on under another.
    void checkGeneration(const UUID& generation) const;
    bool shuttingDown() const { return shuttingDown_; }
    bool sleeping() const { return sleeping_; }
    PlatformRunStore& runs() { return runs_; }
    const std::shared_ptr<HTTPTransport>& session() const { return transport_; }
    // The stream transport given in the options, else (made on first use) the gateway's own.
    std::shared_ptr<StreamTransport> streamSession() const;
    Clock& clock() const { return clock_; }
    Executor& executor() const { return *executor_; }
    OrvanEnvironment environment() const { return environment_; }

    // ---- Requests ---------------------------------------------------------------------------------------

    // One authenticated JSON request to the platform: `path` begins with "/", `method` is "GET", "POST",
    // "PUT", ...; `body` is a JSON object or none; `key` the idempotency key the caller chose. A POST without
    // a key gets a fresh upper-case UUID. The reply's JSON value (an empty object for a 2xx reply that is not
    // a JSON object or array). A refused token ("signin" recovery) is resent once with a fresh token.
    // Fails with PlatformError ("auth_required" while detached; error replies as the platform says), the
    // transport's own errors unchanged, JsonError for a body that cannot be serialised, and CancellationError
    // when the identity changed meanwhile.
    Task<nlohmann::json> api(std::string path, std::string method, std::optional<nlohmann::json> body,
                             std::optional<std::string> key);
    // A bearer token with at least `minimumValidity` seconds left; `refresh` first drops the held one. The
    // broker's failures become PlatformError "session_revoked", "platform_unavailable" or "auth_required".
    Task<std::string> token(bool refresh, double minimumValidity);
    // The base's text without any trailing "/" followed by `path`. Throws PlatformError "invalid_request"
    // when the joined text is not a valid URL.
    static URL endpoint(const URL& base, std::string_view path);
    // Sends one prepared request; the JSON value of a 2xx reply, PlatformError for any other status.
    Task<nlohmann::json> perform(HTTPRequest request);
    // Builds the operation body of the request for the model and discards it; the builder's refusal is thrown.
    static void validateChatRequest(const LLMRequest& request, const LLMModel& model);
    // The money text of a decimal text of platform units, in the current locale.
    static std::string euros(std::string_view units);

    // ---- Retry and pending runs -------------------------------------------------------------------------

    // The unfinished runs of the signed-in identity (none while detached, without touching the disk). The
    // store's failure is thrown unchanged.
    Task<std::vector<PlatformRun>> pendingRuns();
    // api() with "GET" when `body` is none and "POST" otherwise, repeated after jittered, doubling pauses
    // (1, 2, 4, 4, ... s, at least the error's retry-after) while isRetryable() says so and the next pause ends
    // within 60 s of the start; then PlatformError "spending_paused" (when that was the last code) or
    // "gateway_busy". The same key goes with every attempt. An identity change during a pause ends it with
    // CancellationError.
    Task<nlohmann::json> callWithRetry(std::string path, std::optional<nlohmann::json> body,
                                       std::optional<std::string> key);
    // A transport failure (not one the HTTP client cancelled itself), or a transient PlatformError.
    static bool isRetryable(const std::exception_ptr& error);
    // A jitter factor uniform in [0.9, 1.1] from the provider's random source.
    double drawJitter() const;

    // ---- Access and accounts ----------------------------------------------------------------------------

    // Makes the access fields current: joins the fetch in flight (whatever `force`), else returns while the
    // last snapshot is trusted (unless forced), else fetches GET "/v1/me/access" as a task of its own.
    Task<void> refreshAccess(bool force);
    // refreshAccess, then PlatformError "account_not_found" without a billed account, or the account's
    // view_reason ("entitlement_required" when it has none) when the person may not view it.
    Task<void> checkAccount(bool force);
    std::optional<PlatformAccessAccount> selectedAccount() const;
    const std::vector<PlatformAccessAccount>& accounts() const { return accounts_; }
    const std::optional<std::string>& account() const { return account_; }
    const std::optional<std::string>& userID() const { return userID_; }
    TimePoint accessExpiry() const { return accessExpiry_; }
    // Marks the held access as expired, so that the next refresh fetches it anew.
    void expireAccess() { accessExpiry_ = kDistantPast; }
    bool accessFetchInFlight() const { return snapshotTask_.valid(); }

    // The account portal: the attached session's api address, else the environment's platform address.
    URL portal() const;
    URL portalPage(std::string_view page) const;
    URL appsPage(bool team) const;
    URL portalURL(const PlatformError& error, bool team) const;

    // ---- Models, credit, usage and limits ---------------------------------------------------------------

    // GET "/v1/models" (bare list or under "items"), cached for 300 s unless forced.
    Task<std::vector<LLMModel>> listModels(bool force);
    // PUT "/v1/models/<encoded id>/visibility" {"hidden": hidden}; the next listModels fetches again.
    Task<void> setVisibility(std::string modelID, bool hidden);
    // (balance text, usage text of the last 29 days) of the billed account.
    Task<std::pair<std::string, std::string>> credit();
    // The monthly limits of a personal billed account; empty for a team account (no request).
    Task<std::vector<PlatformUsageLimit>> usageLimits();
    const std::vector<LLMModel>& cached() const { return cached_; }
    TimePoint cacheDate() const { return cacheDate_; }

    // ---- Model speed table ------------------------------------------------------------------------------

    // GET "/v1/models/speed" for a member of a team with an active plan; "team_account_required" otherwise.
    Task<PlatformModelSpeed> modelSpeed();

private:
    struct Token {};

public:
    PlatformProvider(Token, Options options);

private:
    void checkThread() const;
    TimePoint now() const;
    void setPlatform(std::optional<PlatformSession> session);
    void clearAccess();
    Task<void> loadAccess(UUID generation);
    static Task<void> runAccessFetch(std::weak_ptr<PlatformProvider> self, UUID generation, std::uint64_t fetchID);
    Task<nlohmann::json> sendAuthorized(HTTPRequest request, UUID generation);

    Executor* executor_;
    Clock& clock_;
    std::shared_ptr<HTTPTransport> transport_;
    std::shared_ptr<StreamTransport> streamTransport_;
    PlatformRunStore runs_;
    std::function<std::uint64_t()> random_;
    OrvanEnvironment environment_;

    bool shuttingDown_ = false;
    bool sleeping_ = false;
    std::optional<PlatformSession> platform_;
    UUID generation_;
    std::optional<std::string> account_;
    std::vector<PlatformAccessAccount> accounts_;
    std::optional<std::string> userID_;
    TimePoint accessExpiry_ = kDistantPast;
    TaskHandle<void> snapshotTask_;
    std::uint64_t snapshotFetchID_ = 0;
    std::vector<LLMModel> cached_;
    TimePoint cacheDate_ = kDistantPast;
    TaskScope tasks_;  // last: the clean-ups it runs end before the rest goes
};

}  // namespace orvan

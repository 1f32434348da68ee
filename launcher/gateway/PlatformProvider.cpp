/*
 * Carries authenticated JSON requests to the account platform and holds the state of the identity
 * signed in. A call enters at api(), which prepares the request; sendAuthorized() adds a bearer
 * from token() and hands it to perform(), which returns the JSON or throws a PlatformError.
 * attach() and detach() replace generation_ when the identity changes, and code that resumes after
 * a wait compares it with the value read earlier to discard results of the former identity. The
 * fields have no lock, so all of this belongs on the main loop.
 */
#include "launcher/gateway/PlatformProvider.h"

#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Random.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "core/jobs/AccountKey.h"
#include "core/service/HTTPTransport.h"
#include "core/service/OrvanAPIError.h"
#include "core/service/PlatformTokenBroker.h"
#include "core/service/StreamTransport.h"
#include "core/service/TokenProviders.h"
#include "launcher/gateway/OperationBody.h"
#include "launcher/gateway/PlatformError.h"
#include "os/http/HTTP.h"

namespace orvan {

namespace {

// 2^53 is the limit up to which a double holds every whole number exactly, so a draw converts
// without rounding.
constexpr std::uint64_t kJitterScale = std::uint64_t(1) << 53;

// The "+ 1" makes the upper end itself reachable. The remainder favours some values over others by
// 2048 to 2047, which does not matter for jitter.
std::uint64_t secureJitterInteger() { return secureRandomUInt64() % (kJitterScale + 1); }

std::string serialiseBody(const nlohmann::json& body) {
    try {
        return body.dump();
    } catch (const nlohmann::json::exception& error) {
        // dump() throws the library's own exception, for example on a string that is not valid
        // UTF-8. Callers of api() get JsonError instead and need not know the library.
        throw JsonError::invalidValue("", std::string("request body cannot be serialised: ") + error.what());
    }
}

}  // namespace

std::shared_ptr<PlatformProvider> PlatformProvider::create() { return create(Options{}); }

std::shared_ptr<PlatformProvider> PlatformProvider::create(Options options) {
    // make_shared needs a public constructor; the private type Token marks it as meant for this
    // function.
    return std::make_shared<PlatformProvider>(Token{}, std::move(options));
}

// Members are initialised in the order of their declaration, so executor_ is ready when tasks_
// takes it. An absent stream transport stays null here and is looked up in streamSession().
PlatformProvider::PlatformProvider(Token, Options options)
    : executor_(options.executor != nullptr ? options.executor : &RunLoop::main()),
      clock_(options.clock),
      transport_(options.transport ? std::move(options.transport) : gatewayTransport()),
      streamTransport_(std::move(options.streamTransport)),
      runs_(std::move(options.runsDirectory), options.fileExecutor),
      random_(options.random ? std::move(options.random) : std::function<std::uint64_t()>(secureJitterInteger)),
      environment_(options.environment.value_or(OrvanEnvironment::current())),
      generation_(UUID::random()),
      tasks_(*executor_) {}

PlatformProvider::~PlatformProvider() = default;

HTTPSession& PlatformProvider::gatewaySession() {
    // Its own limit for a whole transfer, on the shared session's engine (one engine thread for the process).
    static HTTPSession session(HTTPSession::shared(), resourceTimeoutSeconds);
    return session;
}

std::shared_ptr<HTTPTransport> PlatformProvider::gatewayTransport() {
    // Building the transport calls gatewaySession() first, so the session's static is complete
    // earlier and is destroyed later than the transport.
    static const std::shared_ptr<HTTPTransport> transport = std::make_shared<URLSessionTransport>(gatewaySession());
    return transport;
}

std::shared_ptr<StreamTransport> PlatformProvider::gatewayStreamTransport() {
    static const std::shared_ptr<StreamTransport> transport =
        std::make_shared<URLSessionStreamTransport>(gatewaySession());
    return transport;
}

std::shared_ptr<StreamTransport> PlatformProvider::streamSession() const {
    return streamTransport_ ? streamTransport_ : gatewayStreamTransport();
}

void PlatformProvider::checkThread() const { RunLoop::assertOnMain(); }

TimePoint PlatformProvider::now() const { return clock_.wallNow(); }

// ---- Lifecycle ----------------------------------------------------------------------------------------------

void PlatformProvider::attach(PlatformSession session) {
    checkThread();
    // The same identity keeps its generation, so requests in flight continue and the model cache
    // and access fields stay valid.
    if (platform_ && platform_->issuer == session.issuer && platform_->subject == session.subject) {
        platform_ = std::move(session);
        return;
    }
    // Changed before the callback inside clearAccess() runs, so the callback already sees the new
    // generation, though platform_ still holds the former session. Run files of the former
    // identity are not touched here; detach() deletes them.
    generation_ = UUID::random();
    cached_.clear();
    cacheDate_ = kDistantPast;
    clearAccess();
    setPlatform(std::move(session));
}

void PlatformProvider::detach() {
    checkThread();
    // Must come before setPlatform(), which drops the issuer and subject that name the files. When
    // already detached there is nothing to delete, but the generation still changes and the
    // callbacks still run.
    if (platform_) {
        // Its failure is dropped: a file that cannot be deleted stays, and the next detach tries again.
        tasks_.spawn(runs_.removeAll(platform_->subject, platform_->issuer));
    }
    generation_ = UUID::random();
    account_.reset();
    cached_.clear();
    cacheDate_ = kDistantPast;
    setPlatform(std::nullopt);
}

void PlatformProvider::setSleeping(bool sleeping) {
    checkThread();
    sleeping_ = sleeping;
}

void PlatformProvider::prepareForQuit() {
    checkThread();
    shuttingDown_ = true;
}

void PlatformProvider::setPlatform(std::optional<PlatformSession> session) {
    // Stored before the callbacks, so that signedIn() is already false when they run. Setting a
    // session calls neither of them from here.
    platform_ = std::move(session);
    if (!platform_) {
        clearAccess();
        if (onSessionInvalidated) {
            // A copy is called, so the callback may replace or clear the member without destroying
            // the function that is running.
            auto callback = onSessionInvalidated;
            callback();
        }
    }
}

void PlatformProvider::clearAccess() {
    accounts_.clear();
    account_.reset();
    userID_.reset();
    // Forgets the trust in the last snapshot together with its data; otherwise the empty fields
    // could pass as current.
    accessExpiry_ = kDistantPast;
    if (onAccountsChanged) {
        auto callback = onAccountsChanged;
        callback();
    }
}

void PlatformProvider::checkGeneration(const UUID& generation) const {
    if (generation_ != generation) throw CancellationError();
}

std::optional<PlatformProvider::Identity> PlatformProvider::identity() const {
    if (!platform_) return std::nullopt;
    return Identity{platform_->issuer, platform_->subject};
}

std::optional<std::string> PlatformProvider::localChatIdentity() const {
    if (!platform_) return std::nullopt;
    return accountKeyText(platform_->issuer, platform_->subject);
}

// ---- Requests -----------------------------------------------------------------------------------------------

URL PlatformProvider::endpoint(const URL& base, std::string_view path) {
    std::string text = base.str();
    while (!text.empty() && text.back() == '/') text.pop_back();
    text.append(path);
    std::optional<URL> url = URL::parse(text);
    if (!url) throw PlatformError("invalid_request");
    return *url;
}

Task<nlohmann::json> PlatformProvider::api(std::string path, std::string method, std::optional<nlohmann::json> body,
                                           std::optional<std::string> key) {
    checkThread();
    // Read before the first wait and passed on, so that the time spent fetching a token is covered
    // as well.
    const UUID generation = generation_;
    if (!platform_) throw PlatformError("auth_required");

    HTTPRequest request;
    request.url = endpoint(platform_->api, path).str();
    request.method = method;
    request.timeoutSeconds = requestTimeoutSeconds;
    request.headers.set("Content-Type", "application/json");
    if (key) {
        request.headers.set("Idempotency-Key", *key);
    } else if (method == "POST") {
        // Chosen here and not at sending, so that both attempts of sendAuthorized() carry one key.
        request.headers.set("Idempotency-Key", UUID::random().uppercase());
    }
    // Serialised before a token is asked for, so a body that cannot be written fails without any
    // traffic.
    if (body) request.body = toBytes(serialiseBody(*body));

    auto send = sendAuthorized(std::move(request), generation);
    nlohmann::json reply = co_await std::move(send);
    co_return reply;
}

Task<nlohmann::json> PlatformProvider::sendAuthorized(HTTPRequest request, UUID generation) {
    // The token must have 60 seconds left, as long as requestTimeoutSeconds gives one request.
    auto first = token(false, 60);
    std::string bearer = co_await std::move(first);
    request.headers.set("Authorization", "Bearer " + bearer);

    bool resend = false;
    {
        std::optional<nlohmann::json> reply;
        try {
            // Passes a copy, because the request is needed again if the token is refused.
            auto attempt = perform(request);
            reply = co_await std::move(attempt);
        } catch (const PlatformError& error) {
            // Only a code whose recovery is "signin", such as invalid_grant, leads to a second
            // attempt; other errors go to the caller at once.
            if (error.recovery() != "signin") throw;
            // C++ does not allow co_await inside a catch handler, so the handler sets a flag and
            // the second attempt follows after the block.
            resend = true;
        }
        if (!resend) {
            if (generation_ != generation) throw CancellationError();
            co_return std::move(*reply);
        }
    }

    // The platform refused the token: once more with a freshly fetched one, same body and key.
    auto fresh = token(true, 60);
    bearer = co_await std::move(fresh);
    request.headers.set("Authorization", "Bearer " + bearer);
    // The last use of the request, so it is moved. A second refusal is thrown to the caller and
    // not repeated.
    auto second = perform(std::move(request));
    nlohmann::json reply = co_await std::move(second);
    if (generation_ != generation) throw CancellationError();
    co_return reply;
}

Task<std::string> PlatformProvider::token(bool refresh, double minimumValidity) {
    checkThread();
    if (!platform_ || !platform_->tokens) throw PlatformError("auth_required");
    const UUID generation = generation_;
    // A copy of the pointer keeps the token provider alive if the session is replaced or removed
    // during the waits below.
    std::shared_ptr<PlatformTokenProvider> tokens = platform_->tokens;

    std::string value;
    try {
        if (refresh) {
            // Dropped first, since a refused token may still look valid by its expiry and would be
            // handed out again.
            auto drop = tokens->invalidate();
            co_await std::move(drop);
        }
        auto fetch = tokens->accessToken(minimumValidity);
        value = co_await std::move(fetch);
    } catch (const PlatformTokenBroker::Failure& failure) {
        switch (failure.kind()) {
            case PlatformTokenBroker::Failure::Kind::sessionEnded: throw PlatformError("session_revoked");
            case PlatformTokenBroker::Failure::Kind::unavailable: throw PlatformError("platform_unavailable");
            case PlatformTokenBroker::Failure::Kind::signedOut: throw PlatformError("auth_required");
        }
        // Reached for a kind without a case above: the broker's failure goes on unchanged.
        throw;
    }
    // The identity may have changed during the fetch; its token is then not given out.
    if (generation_ != generation) throw CancellationError();
    co_return value;
}

Task<nlohmann::json> PlatformProvider::perform(HTTPRequest request) {
    std::pair<Bytes, HTTPResponse> result;
    try {
        auto send = transport_->send(std::move(request));
        result = co_await std::move(send);
    } catch (const OrvanAPIError& error) {
        // The transport's word for an answer that is not HTTP.
        if (error.code() == "no_http_response") throw PlatformError("platform_unavailable");
        throw;
    }
    const Bytes& body = result.first;
    const HTTPResponse& response = result.second;

    nlohmann::json parsed = nlohmann::json::object();
    // A body that is empty, not JSON, or a bare value such as 7 leaves the empty object, so a 204
    // reply returns {}.
    if (std::optional<nlohmann::json> value = tryParseJson(body); value && (value->is_object() || value->is_array())) {
        parsed = std::move(*value);
    }
    if (response.status < 100) throw PlatformError("platform_unavailable");
    if (response.status >= 200 && response.status <= 299) co_return parsed;
    // Every status from 100 outside 200 to 299 ends here, redirects included. An array cannot hold
    // the error object, so null is passed for it. The current time is needed to turn a dated
    // Retry-After into seconds.
    throw PlatformError::fromReply(response, parsed.is_object() ? &parsed : nullptr, now());
}

void PlatformProvider::validateChatRequest(const LLMRequest& request, const LLMModel& model) {
    (void)operationBody(request, model);
}

// The qualification is needed: inside the class the plain name finds this member, which would call
// itself without end.
std::string PlatformProvider::euros(std::string_view units) { return orvan::euros(units); }

}  // namespace orvan

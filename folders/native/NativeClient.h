#pragma once

// The one door of folder work to the account backend's interfaces for work done on this computer: claiming
// work, lease heartbeats, checkpoints, operation receipts, completion, attention reports, the account, the
// service's capabilities and the folder sources of canvas nodes. Every failure is one value, NativeFailure.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "base/async/Task.h"
#include "folders/native/JSON.h"

namespace orvan {

class HTTPTransport;

// Where the client learns the account's token, this computer's device id and the session generation. It never
// waits; the client asks again on every request.
class NativeSession {
public:
    virtual ~NativeSession() = default;
    // The account's bearer token; absent while signed out.
    virtual Task<std::optional<std::string>> token() = 0;
    // This computer's device id for "X-Orvan-Device"; absent when not known.
    virtual Task<std::optional<std::string>> device() = 0;
    // Changes whenever the account session changes.
    virtual Task<std::uint64_t> generation() = 0;
};

// Why a native-work request failed. `code` is a service code as the service sent it (checked by safeCode) or
// one made here in upper snake case.
class NativeFailure : public Error {
public:
    NativeFailure(std::optional<int> status, std::string code, std::optional<std::int64_t> retryAfter = std::nullopt);

    std::optional<int> status;
    std::string code;
    std::optional<std::int64_t> retryAfter;  // 1...300 seconds

    // Whether trying again later can succeed: 429, 500 and above, and the connection and reply codes.
    bool transient() const;

    bool operator==(const NativeFailure& other) const {
        return status == other.status && code == other.code && retryAfter == other.retryAfter;
    }
};

// A bounded wait that ran out. Not a NativeFailure: no status, no code, not transient.
class Timeout : public Error {
public:
    Timeout() : Error("timed out") {}
};

// `code` when it is 1 to 80 bytes of ASCII letters, digits and "_"; absent otherwise.
std::optional<std::string> safeCode(std::string_view code);

// The delay of a "Retry-After" value: a decimal integer (optional sign, digits only) clamped to 1...300;
// absent for any other form (a date, a fraction, spaces).
std::optional<std::int64_t> retryAfterSeconds(std::string_view value);

class NativeClient {
public:
    static constexpr std::string_view kClaimPath = "/api/v1/native/work/claim";
    static constexpr std::size_t kClaimReplyCap = 16 * 1024 * 1024;
    static constexpr std::size_t kReplyCap = 2 * 1024 * 1024;
    static constexpr double kTimeoutSeconds = 90;

    NativeClient(std::string baseURL, std::shared_ptr<HTTPTransport> transport, std::shared_ptr<NativeSession> session);

    // POST with a body, GET without; returns the reply's "data" member when it has one, else the whole object.
    Task<JSON> call(std::string path, std::optional<JSON> body = std::nullopt) const;
    // `call` tied to the session generation its caller captured: fails with "SESSION_CHANGED" (and sends
    // nothing, or drops the reply) when the session has moved on.
    Task<JSON> scoped(std::uint64_t generation, std::string path, std::optional<JSON> body = std::nullopt) const;

    const std::string& baseURL() const noexcept { return baseURL_; }
    const std::shared_ptr<NativeSession>& session() const noexcept { return session_; }

private:
    static Task<JSON> send(std::string baseURL, std::shared_ptr<HTTPTransport> transport,
                           std::shared_ptr<NativeSession> session, std::string path, std::optional<JSON> body);
    static Task<JSON> sendScoped(NativeClient client, std::uint64_t generation, std::string path,
                                 std::optional<JSON> body);

    std::string baseURL_;
    std::shared_ptr<HTTPTransport> transport_;
    std::shared_ptr<NativeSession> session_;
};

}  // namespace orvan

#pragma once

// The one-operation channel through which a live lane talks to the recordings service, and its implementation
// over the service core's HTTP transport: it adds the account's credentials and the device's identity, sets
// the time-out, turns every failure into a LaneError the reaction table understands, and feeds each reply's
// "x-server-time-ms" into a shared ServerClock.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Bytes.h"
#include "base/async/Task.h"
#include "core/service/HTTPTransport.h"
#include "os/http/HTTPRecords.h"
#include "recordings/live/LaneError.h"
#include "recordings/live/ServerClock.h"

namespace orvan {

class ServiceClient;

class LaneTransport {
public:
    virtual ~LaneTransport() = default;
    // `path` is appended to the service's origin unchanged (it begins with "/"). The caller's headers come
    // last and replace a fixed header of the same name. The body of a 2xx reply; LaneError otherwise.
    virtual Task<Bytes> send(std::string method, std::string path, std::optional<Bytes> body, HTTPHeaders headers) = 0;
};

class URLSessionLaneTransport final : public LaneTransport {
public:
    struct Credentials {
        std::string token;                // the account's bearer token
        std::string nativeAuthorization;  // the service's grant for recording calls

        bool operator==(const Credentials&) const = default;
    };
    // Asked once per request; none when the account has no credentials now. Must be callable from any task.
    using CredentialsSource = std::function<Task<std::optional<Credentials>>()>;

    // `cellularAllowed` is kept for the callers that pass it; this platform has no per-request mobile-data
    // switch, so it is not asked. `nowMs`: the wall clock in milliseconds since 1970 (the system's by default).
    URLSessionLaneTransport(std::shared_ptr<HTTPTransport> session, std::string_view baseURL,
                            std::shared_ptr<ServerClock> clock, std::function<bool()> cellularAllowed,
                            std::optional<std::string> deviceID, CredentialsSource credentials,
                            ServerClock::Now nowMs = ServerClock::wallMilliseconds);

    static constexpr double kPutTimeoutSeconds = 30;
    static constexpr double kTimeoutSeconds = 15;

    Task<Bytes> send(std::string method, std::string path, std::optional<Bytes> body, HTTPHeaders headers) override;

    const std::string& origin() const noexcept { return shared_->origin; }
    const std::shared_ptr<ServerClock>& clock() const noexcept { return shared_->clock; }

private:
    struct Shared {
        std::shared_ptr<HTTPTransport> session;
        std::string origin;
        CredentialsSource credentials;
        std::function<bool()> cellularAllowed;
        std::optional<std::string> deviceID;
        std::shared_ptr<ServerClock> clock;
        ServerClock::Now nowMs;
    };

    static Task<Bytes> sent(std::shared_ptr<const Shared> shared, std::string method, std::string path,
                            std::optional<Bytes> body, HTTPHeaders headers);

    std::shared_ptr<const Shared> shared_;
};

// The production transport of a client: its session, its base address and device id, and a new clock.
std::shared_ptr<URLSessionLaneTransport> laneTransport(const ServiceClient& client,
                                                       std::function<bool()> cellularAllowed,
                                                       URLSessionLaneTransport::CredentialsSource credentials);

}  // namespace orvan

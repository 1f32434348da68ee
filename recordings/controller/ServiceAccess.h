#pragma once

// What the recordings controller's own service requests read of it, asked again at every call: the grant test,
// the account token, this computer's device id and the account's service client, plus the backend base address
// of the build's environment, which some requests address directly, and the transport of those.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/URL.h"
#include "core/service/HTTPTransport.h"
#include "recordings/service/ServiceClient.h"

namespace orvan {

struct ServiceAccess {
    std::function<bool()> hasValidGrant;
    std::function<std::optional<std::string>()> token;
    std::function<std::optional<std::string>()> deviceID;
    // The signed-in account's recordings service client.
    std::function<ServiceClient()> service;
    // OrvanEnvironment::current().backend() in the app.
    std::string backendBase;
    // Requests made directly on the environment's backend (the process's shared transport in the app).
    std::shared_ptr<HTTPTransport> transport;

    // The token when a call may contact the service: a valid grant and a token; none otherwise.
    std::optional<std::string> admittedToken() const {
        if (!hasValidGrant || !hasValidGrant()) return std::nullopt;
        return token ? token() : std::nullopt;
    }
    // The backend base address with `path` appended ("api/v1/recordings/<id>/link").
    // None when no address can be formed.
    std::optional<URL> backend(std::string_view path) const {
        auto base = URL::parse(backendBase);
        if (!base) return std::nullopt;
        return base->appendingPath(path);
    }
};

}  // namespace orvan

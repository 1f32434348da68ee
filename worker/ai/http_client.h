#pragma once

// The worker's own small blocking HTTP client on libcurl. Server certificates are always verified; no proxy
// and no credentials are taken from the environment; redirects are not followed. It waits at most 15 s to
// connect and at most 300 s for each read or write, and drops pooled connections idle for 300 s. Every connection
// to this computer's loopback is used only once the program that accepted it is found to be this user's
// (LoopbackPeerCheck): another user's program on a platform port that was free is sent nothing, not even the token.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "base/net/LoopbackPeerCheck.h"

namespace orvan::worker {

// No connection, a time-out, a dropped connection.
class TransportError : public Error {
public:
    explicit TransportError(std::string message) : Error(std::move(message)) {}
};

// A reply too large to read whole; the transfer was stopped there.
class ReplyTooLargeError : public TransportError {
public:
    explicit ReplyTooLargeError(std::size_t max_bytes)
        : TransportError("HTTP reply larger than " + std::to_string(max_bytes) + " bytes") {}
};

// A connection to the loopback refused before anything was sent: another user's program took it (or its owner
// could not be told).
class LoopbackPeerRefused : public TransportError {
public:
    LoopbackPeerRefused(int port, std::optional<uid_t> owner)
        : TransportError(
              "sent nothing: the program that took the connection to port " + std::to_string(port) +
              " of this computer runs as " +
              (owner ? "another user (user id " + std::to_string(*owner) + ")" : "a user that could not be told")),
          port(port),
          owner(owner) {}
    int port;
    std::optional<uid_t> owner;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

struct HttpTimeouts {
    std::chrono::seconds connect{15};
    std::chrono::seconds idle{300};
};

class HttpClient {
public:
    using Timeouts = HttpTimeouts;

    // `peers`: the check of every connection to the loopback (a test may name another owner look-up).
    explicit HttpClient(Timeouts timeouts = {}, LoopbackPeerCheck peers = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The one client of the process.
    static HttpClient& shared();

    // The most send() reads of one reply: the platform's replies read whole are JSON documents, and a broken
    // or hostile peer must not fill the worker's memory.
    static constexpr std::size_t kMaxReplyBytes = 16 * 1024 * 1024;

    // Sends a request and reads the whole reply. Throws TransportError (LoopbackPeerRefused for a refused
    // connection); ReplyTooLargeError once the body passes kMaxReplyBytes (the rest is never read).
    HttpResponse send(const HttpRequest& request);

    // Sends a request and hands each piece of the body to `on_data` with the status as it arrives; `on_data`
    // returning false stops reading and closes the connection. An exception thrown by `on_data` ends the
    // transfer and is rethrown here. Returns the status. Throws TransportError.
    using DataHandler = std::function<bool(long status, std::string_view chunk)>;
    long stream(const HttpRequest& request, const DataHandler& on_data);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvan::worker

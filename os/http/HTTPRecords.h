#pragma once

// The records of HTTP requests and responses, and the errors of transfers. HTTP.h has the session.

#include "base/Bytes.h"
#include "base/Error.h"

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan {

// Header fields in the order they were sent or received. Names keep their spelling; look-ups ignore case.
struct HTTPHeaders {
    std::vector<std::pair<std::string, std::string>> fields;

    HTTPHeaders() = default;
    HTTPHeaders(std::initializer_list<std::pair<std::string, std::string>> list) : fields(list) {}

    // The value of the first field of that name, ignoring letter case.
    std::optional<std::string> value(std::string_view name) const;
    // Every value of fields of that name, in order.
    std::vector<std::string> values(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }
    // Appends a field (a name may repeat).
    void add(std::string name, std::string value);
    // Replaces every field of that name (any case) with one field.
    void set(std::string name, std::string value);
    // Removes every field of that name (any case).
    void remove(std::string_view name);
    bool empty() const { return fields.empty(); }
    std::size_t size() const { return fields.size(); }

    bool operator==(const HTTPHeaders&) const = default;
};

// A large request body built once and read in place: its parts go out one after another, and the attempts
// of one request share it instead of each copying it.
struct HTTPBodyParts {
    std::vector<Bytes> parts;

    std::size_t size() const;
    // The parts joined (for tests and fakes; the engine never joins them).
    Bytes joined() const;
};

struct HTTPRequest {
    std::string method = "GET";
    std::string url;
    HTTPHeaders headers;
    Bytes body;
    // When set, sent in place of `body`.
    std::shared_ptr<const HTTPBodyParts> sharedBody;
    // The longest the request may wait without progress (no bytes sent or received) before it fails as timed
    // out. Zero, negative or not finite: no limit.
    double timeoutSeconds = 60;
    // A limit for the whole transfer on top of that (none when absent, unless the session sets one).
    std::optional<double> transferTimeoutSeconds;
    bool operator==(const HTTPRequest&) const = default;

    // The bytes the request sends: the shared body joined when there is one, else `body`.
    Bytes payload() const { return sharedBody ? sharedBody->joined() : body; }
};

struct HTTPResponse {
    int status = 0;
    HTTPHeaders headers;  // the fields of the final response (not those of a 100 Continue before it)
    std::string url;

    // The Content-Type's type and subtype, lowercased, without parameters ("" when the field is missing).
    std::string mediaType() const;

    bool operator==(const HTTPResponse&) const = default;
};

// A transfer that failed without an HTTP answer. A cancelled task ends with CancellationError instead.
class HTTPError : public Error {
public:
    enum class Kind {
        timedOut,   // the time-out of the request ran out
        network,    // no connection, host not found, connection lost, TLS failure, malformed answer, bad request
        cancelled,  // the HTTP client itself stopped the transfer (the session shut down)
        notHTTP,    // the address is not http or https, or the peer answered with something that is not HTTP
    };

    HTTPError(Kind kind, std::string detail);

    Kind kind;
    std::string detail;
};

std::string_view toString(HTTPError::Kind kind);

// A connection to this computer's loopback refused before anything was sent (LoopbackPeerCheck, every request's
// rule): the user whose program accepted it was not this process's, or could not be told (none). `proxy`: the
// connection was the one to the proxy the request would have gone through (the environment names it).
class LoopbackPeerError : public HTTPError {
public:
    LoopbackPeerError(int port, std::optional<uid_t> owner, bool proxy = false);
    int port;
    std::optional<uid_t> owner;
    bool proxy;
};

// A download that grew beyond its byte limit. The partial file has been removed.
class DownloadTooLargeError : public Error {
public:
    explicit DownloadTooLargeError(std::int64_t maxBytes);
    std::int64_t maxBytes;
};

// A reply body read into memory grew beyond the reader's limit; the transfer was stopped there.
class ResponseTooLargeError : public Error {
public:
    explicit ResponseTooLargeError(std::int64_t maxBytes);
    std::int64_t maxBytes;
};

// The destination of a download could not be created or written. The partial file has been removed.
class DownloadFileError : public Error {
public:
    DownloadFileError(std::string operation, int errorNumber);
    std::string operation;  // "open" or "write"
    int errorNumber;        // errno
};

}  // namespace orvan

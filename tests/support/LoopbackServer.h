#pragma once

// A real HTTP/1.1 server on 127.0.0.1 for tests that need a live peer: routes for any method, streamed
// responses driven chunk by chunk by the test, a route that never answers, and a record of every request.
// The server runs on threads of its own; every member is safe to call from any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan::testing {

using namespace std::chrono_literals;

// Header lists keep the order and spelling in which the fields were sent or set.
using LoopbackHeaders = std::vector<std::pair<std::string, std::string>>;

// Finds the first header of that name, ignoring letter case.
std::optional<std::string> findHeader(const LoopbackHeaders& headers, std::string_view name);

// One request as the server received it.
struct LoopbackRequest {
    std::string method;
    std::string path;                                // without the query
    std::string query;                               // the raw query after "?", empty when none
    std::multimap<std::string, std::string> params;  // the decoded query items
    LoopbackHeaders headers;
    std::string body;
    int remotePort = -1;  // the client's port: equal ports mean one reused connection

    std::optional<std::string> header(std::string_view name) const { return findHeader(headers, name); }
};

// The server's side of a body that a handler produces itself, chunk by chunk, on the server's thread.
class StreamSink {
public:
    virtual ~StreamSink() = default;
    // Sends one chunk at once; false when the client has gone (stop writing then).
    virtual bool write(std::string_view chunk) = 0;
    // Waits on the server's own clock; false when the server stops meanwhile.
    virtual bool pause(std::chrono::milliseconds duration) = 0;
    // Drops the connection in the middle of the body instead of ending it properly.
    virtual void abort() = 0;
};

// What a handler answers.
struct LoopbackResponse {
    int status = 200;
    LoopbackHeaders headers;
    std::string body;
    // When set, the body is sent chunked: the function runs once on the server's thread and writes the whole
    // body through the sink (`body` is ignored); the body ends properly when it returns, unless it aborted.
    std::function<void(StreamSink&)> stream;

    void setHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
};

// The test's side of one streamed (chunked) response. The server thread sends what the test writes, in order;
// it keeps the connection open until finish() or abort(), and notices when the client goes away.
class ChunkWriter {
public:
    // Queues one chunk (not sent when empty: an empty chunk would end the body).
    void write(std::string chunk);
    // Ends the body properly (the terminating chunk).
    void finish();
    // Drops the connection in the middle of the body.
    void abort();

    // Waits until the response head has been sent.
    bool waitUntilStarted(std::chrono::milliseconds timeout = 5s);
    // Waits until `count` chunks in all have been handed to the socket.
    bool waitUntilSent(std::size_t count, std::chrono::milliseconds timeout = 5s);
    // Waits until the server has seen the client close the connection.
    bool waitUntilDisconnected(std::chrono::milliseconds timeout = 5s);
    // Waits until the response has ended: finished, aborted, disconnected or server stopped.
    bool waitUntilEnded(std::chrono::milliseconds timeout = 5s);

    bool disconnected() const;
    std::size_t sentCount() const;
    const LoopbackRequest& request() const { return request_; }

    explicit ChunkWriter(LoopbackRequest request) : request_(std::move(request)) {}

private:
    friend class LoopbackServer;
    enum class Next { chunk, finish, abort, wait };

    // Server side: takes what to do next, waiting at most `slice`.
    Next take(std::string& chunk, std::chrono::milliseconds slice);
    void markStarted();
    void markSent();
    void markDisconnected();
    void markEnded();
    void stop();
    bool waitFor(std::chrono::milliseconds timeout, const std::function<bool()>& ready);

    const LoopbackRequest request_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> queued_;
    bool finishRequested_ = false;
    bool abortRequested_ = false;
    bool stopping_ = false;
    bool started_ = false;
    bool disconnected_ = false;
    bool ended_ = false;
    std::size_t sent_ = 0;
};

struct PortTaken : std::runtime_error {
    explicit PortTaken(int port)
        : std::runtime_error("127.0.0.1:" + std::to_string(port) + " is taken by another program"), port(port) {}
    int port;
};

class LoopbackServer {
public:
    using Handler = std::function<void(const LoopbackRequest&, LoopbackResponse&)>;

    // `workers`: how many connections the server serves at once (streams and never-answering routes hold one).
    explicit LoopbackServer(std::size_t workers = 32);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Binds an OS-chosen port on 127.0.0.1 and returns once the server accepts connections.
    void start();
    // Binds the given port on 127.0.0.1; throws PortTaken when something else holds it, so that a test never
    // talks to another server by mistake.
    void start(int port);
    // Stops the server, ends open streams and never-answering routes, and closes every connection.
    // The destructor calls it.
    void stop();

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/"
    std::string baseURL() const;
    // baseURL() followed by `path` without its leading "/".
    std::string url(std::string_view path) const;

    // Routes match the method exactly ("*" for any) and the path exactly (the query is not part of it).
    // Later routes win over earlier ones for the same method and path. Unrouted requests get 404.
    void route(std::string method, std::string path, Handler handler);
    // A fixed answer.
    void route(std::string method, std::string path, int status, std::string body, LoopbackHeaders headers = {});
    // Every request to this route opens a chunked response with the given head; the test drives its body
    // through the ChunkWriter that waitForStream() hands out.
    void routeStream(std::string method, std::string path, int status = 200, LoopbackHeaders headers = {});
    // A route that never answers (not even a status line) until the server stops.
    void routeHang(std::string method, std::string path);

    // Answers every request that no route matches (instead of 404).
    void fallback(Handler handler);

    // The oldest streamed response not yet taken, or nullptr after the time-out.
    std::shared_ptr<ChunkWriter> waitForStream(std::chrono::milliseconds timeout = 5s);

    // Every request received so far, in order of arrival.
    std::vector<LoopbackRequest> requests() const;
    std::size_t requestCount() const;
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = 5s);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = -1;
};

}  // namespace orvan::testing

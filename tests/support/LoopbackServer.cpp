/*
 * Runs a cpp-httplib server on a listening thread and its workers, and lets a test script the
 * answers. Each request is copied and recorded under the server's mutex, then matched against the
 * registered routes, and a handler, a parked wait or a test-driven stream answers it. A streamed
 * response meets the test in a shared ChunkWriter: the test queues chunks and end signals, and the
 * worker takes them and reports back what became of them. Shutdown first wakes all that waits on
 * these states, then ends the listening, and joins the thread last.
 */
#include "tests/support/LoopbackServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <stdexcept>
#include <thread>

#include "base/Text.h"

namespace orvan::testing {

namespace {

// Fields that cpp-httplib adds to a request's headers itself; they were not sent by the client.
bool isServerAddedField(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Copies everything out of the library's request, so the record and any ChunkWriter can outlive
// the connection.
LoopbackRequest makeRequest(const httplib::Request& req) {
    LoopbackRequest out;
    out.method = req.method;
    out.path = req.path;
    // The library's path has no query, so the raw text comes from the target: "/a?x=1" gives
    // "x=1", and a target without "?" leaves the query empty.
    if (auto mark = req.target.find('?'); mark != std::string::npos) out.query = req.target.substr(mark + 1);
    for (const auto& [key, value] : req.params) out.params.emplace(key, value);
    for (const auto& [name, value] : req.headers) {
        if (!isServerAddedField(name)) out.headers.emplace_back(name, value);
    }
    out.body = req.body;
    out.remotePort = req.remote_port;
    return out;
}

// Shuts down (without closing: the server's threads still own the descriptors) every accepted connection
// of the server on `port`, so that worker threads parked in a keep-alive wait return at once.
void shutDownAcceptedConnections(int port) {
    // Linux lists the process's open descriptors here, which reaches the accepted sockets without
    // any help from the library.
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return;
    while (dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor of this very directory
        // listing.
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
        // Only the server's end of a connection has the server's port as its local port. A client
        // in the same process has it as its peer port, so its socket is left alone.
        if (local.sin_family != AF_INET || ntohs(local.sin_port) != port) continue;
        // The listening socket has the same local port but no peer, so this call fails for it and
        // it is not shut down here.
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
        ::shutdown(static_cast<int>(fd), SHUT_RDWR);
    }
    ::closedir(dir);
}

}  // namespace

std::optional<std::string> findHeader(const LoopbackHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (text::equalsIgnoringASCIICase(key, name)) return value;
    }
    return std::nullopt;
}

// ---- ChunkWriter ----

void ChunkWriter::write(std::string chunk) {
    // Dropped chunks are not counted either: after write("") and write("a"), sentCount() reaches
    // 1, not 2.
    if (chunk.empty()) return;
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(chunk));
    changed_.notify_all();
}

void ChunkWriter::finish() {
    std::lock_guard lock(mutex_);
    finishRequested_ = true;
    changed_.notify_all();
}

void ChunkWriter::abort() {
    std::lock_guard lock(mutex_);
    abortRequested_ = true;
    changed_.notify_all();
}

// The predicate runs with the mutex held, so it reads the fields directly and must not lock again.
// A state reached before the call returns true at once, so a test may wait after the event as well
// as before it.
bool ChunkWriter::waitFor(std::chrono::milliseconds timeout, const std::function<bool()>& ready) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, ready);
}

bool ChunkWriter::waitUntilStarted(std::chrono::milliseconds timeout) {
    return waitFor(timeout, [this] { return started_; });
}

bool ChunkWriter::waitUntilSent(std::size_t count, std::chrono::milliseconds timeout) {
    return waitFor(timeout, [this, count] { return sent_ >= count; });
}

bool ChunkWriter::waitUntilDisconnected(std::chrono::milliseconds timeout) {
    return waitFor(timeout, [this] { return disconnected_; });
}

bool ChunkWriter::waitUntilEnded(std::chrono::milliseconds timeout) {
    return waitFor(timeout, [this] { return ended_; });
}

bool ChunkWriter::disconnected() const {
    std::lock_guard lock(mutex_);
    return disconnected_;
}

std::size_t ChunkWriter::sentCount() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

// The order of the checks sets the precedence. Stop and abort win over queued chunks, which are
// then never sent; queued chunks win over finish, so write("a"), write("b"), finish() yields
// chunk, chunk, finish. When the slice passes with nothing to do, the result is wait, and the
// caller can look at the connection before it asks again.
ChunkWriter::Next ChunkWriter::take(std::string& chunk, std::chrono::milliseconds slice) {
    std::unique_lock lock(mutex_);
    auto ready = [this] { return stopping_ || abortRequested_ || !queued_.empty() || finishRequested_; };
    changed_.wait_for(lock, slice, ready);
    if (stopping_ || abortRequested_) return Next::abort;
    if (!queued_.empty()) {
        chunk = std::move(queued_.front());
        queued_.erase(queued_.begin());
        return Next::chunk;
    }
    if (finishRequested_) return Next::finish;
    return Next::wait;
}

void ChunkWriter::markStarted() {
    std::lock_guard lock(mutex_);
    started_ = true;
    changed_.notify_all();
}

// Called after the socket has taken the chunk, so the count says nothing about what the client has
// read.
void ChunkWriter::markSent() {
    std::lock_guard lock(mutex_);
    ++sent_;
    changed_.notify_all();
}

// Sets both flags under one lock: a disconnected stream has also ended, while one that was
// finished or aborted ends without counting as disconnected.
void ChunkWriter::markDisconnected() {
    std::lock_guard lock(mutex_);
    disconnected_ = true;
    ended_ = true;
    changed_.notify_all();
}

void ChunkWriter::markEnded() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

// Wakes a worker waiting in take(), which then reports abort; the stream is marked as ended by
// that worker, not here.
void ChunkWriter::stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

// ---- LoopbackServer ----

struct LoopbackServer::Impl {
    // The kind decides which other fields count: a handler route uses only the handler, a stream
    // route the status and headers, and a hanging route none of them.
    struct Route {
        std::string method;
        std::string path;
        enum class Kind { handler, stream, hang } kind = Kind::handler;
        Handler handler;
        int status = 200;
        LoopbackHeaders headers;
    };

    httplib::Server server;
    std::thread thread;
    std::atomic<bool> listening{false};
    // Set once listen_after_bind() has returned. start() and stop() poll it, since a thread's
    // joinable state does not tell whether it still runs.
    std::atomic<bool> threadDone{false};

    // Guards every field below it. The one condition variable serves new requests, new streams and
    // the stop alike, so each waiter checks its own predicate after waking.
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    std::vector<Route> routes;
    Handler fallback;
    std::vector<LoopbackRequest> received;
    std::deque<std::shared_ptr<ChunkWriter>> untakenStreams;
    std::vector<std::shared_ptr<ChunkWriter>> allStreams;

    std::optional<Route> find(const LoopbackRequest& request) {
        std::lock_guard lock(mutex);
        // Searches from the newest route back, so a later "*" route also hides an earlier one that
        // names the method. The route is returned as a copy, which stays valid when a test adds
        // routes meanwhile.
        for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
            if ((it->method == "*" || it->method == request.method) && it->path == request.path) return *it;
        }
        return std::nullopt;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        LoopbackRequest request = makeRequest(req);
        {
            // Recorded before any answer is chosen, so waitForRequests() also sees requests to
            // hanging routes and those that get 404. The lock ends with this block because find()
            // takes the same mutex.
            std::lock_guard lock(mutex);
            received.push_back(request);
            changed.notify_all();
        }
        auto route = find(request);
        if (!route) {
            // Copied under the lock but called without it: a handler may then call members such as
            // requests(), which lock the mutex themselves, and a slow handler does not hold up
            // other workers.
            Handler fallback;
            {
                std::lock_guard lock(mutex);
                fallback = this->fallback;
            }
            if (!fallback) {
                res.status = 404;
                return;
            }
            LoopbackResponse response;
            fallback(request, response);
            answer(res, response);
            return;
        }
        switch (route->kind) {
            case Route::Kind::handler: {
                LoopbackResponse response;
                route->handler(request, response);
                answer(res, response);
                return;
            }
            case Route::Kind::hang: {
                std::unique_lock lock(mutex);
                // Holds this worker until stop() sets the flag; the wait gives up the mutex, so
                // other requests go on. The 503 is set only then.
                changed.wait(lock, [this] { return stopping; });
                res.status = 503;
                return;
            }
            case Route::Kind::stream: openStream(std::move(request), *route, res); return;
        }
    }

    // Waits up to `duration` unless the server stops first; false when it stops.
    bool pause(std::chrono::milliseconds duration) {
        // wait_for() returns true when the server is stopping, hence the negation: a full wait
        // gives true.
        std::unique_lock lock(mutex);
        return !changed.wait_for(lock, duration, [this] { return stopping; });
    }

    // Lives on the worker's stack for one run of the producing function, so the function must not
    // keep a reference to it. After an abort or a failed write, every further write() or pause()
    // returns false without touching the connection.
    struct Sink : StreamSink {
        Sink(Impl& impl, httplib::DataSink& sink) : impl(impl), sink(sink) {}
        bool write(std::string_view chunk) override {
            if (aborted || gone) return false;
            if (chunk.empty()) return true;
            if (!sink.write(chunk.data(), chunk.size())) gone = true;
            return !gone;
        }
        bool pause(std::chrono::milliseconds duration) override { return !aborted && !gone && impl.pause(duration); }
        void abort() override { aborted = true; }
        Impl& impl;
        httplib::DataSink& sink;
        bool aborted = false;
        bool gone = false;
    };

    void answer(httplib::Response& res, const LoopbackResponse& response) {
        res.status = response.status;
        std::string contentType = "application/octet-stream";
        for (const auto& [name, value] : response.headers) {
            // For a streamed body the library sets Content-Type itself from the provider's
            // argument; setting it as a header too would send it twice. Without a stream it is a
            // header like the others.
            if (response.stream && text::equalsIgnoringASCIICase(name, "Content-Type")) {
                contentType = value;
            } else {
                res.set_header(name, value);
            }
        }
        if (!response.stream) {
            res.body = response.body;
            return;
        }
        // The library calls this provider after the request handler has returned, when the
        // response object is gone, so the producing function is captured by value.
        res.set_chunked_content_provider(contentType,
                                         [this, produce = response.stream](std::size_t, httplib::DataSink& sink) {
                                             Sink out(*this, sink);
                                             produce(out);
                                             // Returning false makes the library drop the
                                             // connection without the terminating chunk, so the
                                             // client sees a truncated body. done() writes that
                                             // chunk and keeps the provider from being called
                                             // again.
                                             if (out.aborted || out.gone) return false;
                                             sink.done();
                                             return true;
                                         });
    }

    // The writer is shared by the test, the server's lists and the provider, so it lives until the
    // last of them lets go.
    void openStream(LoopbackRequest request, const Route& route, httplib::Response& res) {
        auto writer = std::make_shared<ChunkWriter>(std::move(request));
        {
            std::lock_guard lock(mutex);
            // Checked under the same lock that adds the writer. Either stop() finds the writer in
            // its copy of the list, or this sees the flag and opens nothing; without that, a late
            // stream could keep its worker from ending.
            if (stopping) {
                res.status = 503;
                return;
            }
            // One list hands each writer to a test once; the other keeps it so that stop() can
            // reach it even after it was taken. The head is not sent yet at this point, which is
            // why waitUntilStarted() exists.
            untakenStreams.push_back(writer);
            allStreams.push_back(writer);
            changed.notify_all();
        }
        res.status = route.status;
        std::string contentType = "application/octet-stream";
        for (const auto& [name, value] : route.headers) {
            if (text::equalsIgnoringASCIICase(name, "Content-Type")) {
                contentType = value;
            } else {
                res.set_header(name, value);
            }
        }
        // The library calls this again after each true until done(), so one call sends at most one
        // chunk, and markStarted() repeats without effect.
        res.set_chunked_content_provider(contentType, [writer](std::size_t, httplib::DataSink& sink) {
            writer->markStarted();
            while (true) {
                std::string chunk;
                // The short slice bounds how long a silent stream goes without a look at the
                // client: about every 10 ms the wait case checks the connection.
                switch (writer->take(chunk, std::chrono::milliseconds(10))) {
                    case ChunkWriter::Next::chunk:
                        if (!sink.write(chunk.data(), chunk.size())) {
                            writer->markDisconnected();
                            return false;
                        }
                        writer->markSent();
                        return true;
                    case ChunkWriter::Next::finish:
                        sink.done();
                        writer->markEnded();
                        return true;
                    // Also taken when the server stops.
                    case ChunkWriter::Next::abort: writer->markEnded(); return false;
                    case ChunkWriter::Next::wait:
                        if (!sink.is_writable()) {
                            writer->markDisconnected();
                            return false;
                        }
                        // Leaves only the switch; the loop then asks the writer again.
                        break;
                }
            }
        });
    }
};

LoopbackServer::LoopbackServer(std::size_t workers) : impl_(std::make_unique<Impl>()) {
    // Captures the bare Impl pointer. It stays valid because the destructor calls stop(), which
    // joins the thread, before impl_ is destroyed.
    auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        impl->handle(req, res);
    };
    // One pattern takes every path, so routing and the 404 are decided in handle(). The library
    // passes HEAD to the Get handler with its own method name, so a route for "GET" does not match
    // it.
    const std::string any = ".*";
    impl_->server.Get(any, handler);
    impl_->server.Post(any, handler);
    impl_->server.Put(any, handler);
    impl_->server.Patch(any, handler);
    impl_->server.Delete(any, handler);
    impl_->server.Options(any, handler);
    // A request with neither Content-Length nor Transfer-Encoding has no body (RFC 9112, 6.3), but cpp-httplib
    // reads the body of such a POST, PUT or PATCH until the client closes the connection: "curl -X POST" without
    // data, as the fixture's own routes are called by hand, waited for an answer that never came. Such a request
    // is answered here, before the library waits.
    impl_->server.set_pre_routing_handler([handler](const httplib::Request& req, httplib::Response& res) {
        const bool takesABody = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
        if (!takesABody || req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))
            return httplib::Server::HandlerResponse::Unhandled;
        // Goes through the same recording and routing, with an empty body. Handled then keeps the
        // library from dispatching the request a second time.
        handler(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Enough workers for tests that hold several connections open (streams, never-answering routes).
    impl_->server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    // Without SO_REUSEPORT (which cpp-httplib sets by default) a second server cannot bind a port that one
    // already listens on.
    // TCP_NODELAY (inherited by accepted connections) sends each streamed chunk at once.
    impl_->server.set_socket_options([](int socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::start() { start(0); }

void LoopbackServer::start(int port) {
    // A server that is already running keeps its port, whatever port is asked for.
    if (impl_->thread.joinable()) return;
    if (port == 0) {
        port_ = impl_->server.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("LoopbackServer: cannot bind 127.0.0.1");
    } else {
        if (!impl_->server.bind_to_port("127.0.0.1", port)) throw PortTaken(port);
        port_ = port;
    }
    // listen_after_bind() blocks until the server is stopped. The flag set after it also ends the
    // wait below if the accept loop never gets going.
    impl_->thread = std::thread([impl = impl_.get()] {
        impl->server.listen_after_bind();
        impl->threadDone = true;
    });
    // The socket already listens (connections queue in its backlog); wait until the accept loop runs too.
    while (!impl_->server.is_running() && !impl_->threadDone) std::this_thread::sleep_for(1ms);
}

void LoopbackServer::stop() {
    if (!impl_->thread.joinable()) return;
    std::vector<std::shared_ptr<ChunkWriter>> streams;
    {
        // The flag and the copy of the streams belong under one lock, to match the check in
        // openStream(). The notification releases hanging routes and handlers in pause().
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        streams = impl_->allStreams;
        impl_->changed.notify_all();
    }
    // Done before the server is stopped, because listening ends only when the workers have
    // finished, and a worker in an open stream would not finish by itself. The writers lock their
    // own mutexes, outside the server's.
    for (auto& writer : streams) writer->stop();
    impl_->server.stop();
    // Workers parked on idle keep-alive connections would otherwise wait out the keep-alive time-out.
    while (!impl_->threadDone) {
        // Repeated until the thread is done, since a single pass can miss a connection accepted
        // meanwhile.
        shutDownAcceptedConnections(port_);
        std::this_thread::sleep_for(2ms);
    }
    impl_->thread.join();
}

std::string LoopbackServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::string LoopbackServer::url(std::string_view path) const {
    // Removes one slash only, since baseURL() already ends in one: "/a" and "a" give the same
    // address.
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return baseURL() + std::string(path);
}

void LoopbackServer::route(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    Impl::Route route;
    route.method = std::move(method);
    route.path = std::move(path);
    route.kind = Impl::Route::Kind::handler;
    route.handler = std::move(handler);
    impl_->routes.push_back(std::move(route));
}

void LoopbackServer::route(std::string method, std::string path, int status, std::string body,
                           LoopbackHeaders headers) {
    // The fixed answer becomes an ordinary handler that owns the body and headers and copies them
    // into each response, so the route can answer any number of requests.
    route(std::move(method), std::move(path),
          [status, body = std::move(body), headers = std::move(headers)](const LoopbackRequest&,
                                                                         LoopbackResponse& response) {
              response.status = status;
              response.body = body;
              response.headers = headers;
          });
}

void LoopbackServer::routeStream(std::string method, std::string path, int status, LoopbackHeaders headers) {
    std::lock_guard lock(impl_->mutex);
    Impl::Route route;
    route.method = std::move(method);
    route.path = std::move(path);
    route.kind = Impl::Route::Kind::stream;
    route.status = status;
    route.headers = std::move(headers);
    impl_->routes.push_back(std::move(route));
}

void LoopbackServer::routeHang(std::string method, std::string path) {
    std::lock_guard lock(impl_->mutex);
    Impl::Route route;
    route.method = std::move(method);
    route.path = std::move(path);
    route.kind = Impl::Route::Kind::hang;
    impl_->routes.push_back(std::move(route));
}

void LoopbackServer::fallback(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    // Replaces an earlier fallback; an empty handler brings back the 404.
    impl_->fallback = std::move(handler);
}

std::shared_ptr<ChunkWriter> LoopbackServer::waitForStream(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    if (!impl_->changed.wait_for(lock, timeout, [this] { return !impl_->untakenStreams.empty(); })) return nullptr;
    auto writer = impl_->untakenStreams.front();
    // Taken off the queue, so a second call waits for another stream.
    impl_->untakenStreams.pop_front();
    return writer;
}

std::vector<LoopbackRequest> LoopbackServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    // A copy taken under the lock, which later requests do not change.
    return impl_->received;
}

std::size_t LoopbackServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received.size();
}

bool LoopbackServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    // Counts all requests since the server was made, not since this call: with three received,
    // waiting for 3 returns at once, and the next one needs 4. A request counts on arrival,
    // perhaps before its answer.
    return impl_->changed.wait_for(lock, timeout, [this, count] { return impl_->received.size() >= count; });
}

}  // namespace orvan::testing

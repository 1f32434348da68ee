#include "os/http/HTTPEngine.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/Text.h"
#include "base/URL.h"
#include "base/async/Executor.h"
#include "base/net/LoopbackPeerCheck.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Whole milliseconds for a time-out in seconds; nullopt for "no limit" (zero, negative, NaN, infinite).
std::optional<long> limitMilliseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    double ms = std::ceil(seconds * 1000.0);
    if (ms > 2'000'000'000.0) return std::nullopt;
    return static_cast<long>(std::max(1.0, ms));
}

bool isTokenChar(char c) {
    if (text::isASCIIAlphanumeric(c)) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar); }

bool isFieldValue(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Loopback addresses (every one of 127.0.0.0/8, and ::1) never go through a proxy; the environment's no_proxy list
// is kept.
std::string noProxyList() {
    std::string list = "localhost,127.0.0.0/8,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            list += ",";
            list += value;
            break;
        }
    }
    return list;
}

// libcurl and the libraries under it (TLS, HTTP/2, IDN, ...) are loaded by the first engine thread, with the
// first transfer, rather than at the program's start. Lazily bound: libcurl and most of its libraries are
// linked to bind every symbol as they load anyway (and so keep their tables read-only), while the others
// (Kerberos, GMP, librtmp, nghttp2, ...; about 1,800 of their calls, most of them never made here) bind each
// call the first time it is made instead of all at load; binding them at load would leave their tables
// writable all the same.
struct CurlLibrary {
    std::string failure;  // why it could not be loaded; empty once loaded
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_pause) easy_pause = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;

    CurlLibrary() {
        void* library = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            failure = why != nullptr ? why : "libcurl.so.4 could not be loaded";
            return;
        }
        bool complete = true;
        const auto find = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            complete = complete && function != nullptr;
        };
        find(global_init, "curl_global_init");
        find(easy_init, "curl_easy_init");
        find(easy_setopt, "curl_easy_setopt");
        find(easy_getinfo, "curl_easy_getinfo");
        find(easy_pause, "curl_easy_pause");
        find(easy_strerror, "curl_easy_strerror");
        find(easy_cleanup, "curl_easy_cleanup");
        find(easy_reset, "curl_easy_reset");
        find(slist_append, "curl_slist_append");
        find(slist_free_all, "curl_slist_free_all");
        find(multi_init, "curl_multi_init");
        find(multi_add_handle, "curl_multi_add_handle");
        find(multi_remove_handle, "curl_multi_remove_handle");
        find(multi_perform, "curl_multi_perform");
        find(multi_info_read, "curl_multi_info_read");
        find(multi_poll, "curl_multi_poll");
        find(multi_wakeup, "curl_multi_wakeup");
        find(multi_cleanup, "curl_multi_cleanup");
        if (!complete) {
            failure = "the libcurl.so.4 found is older than 7.68";
            return;
        }
        if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) failure = "libcurl could not initialise";
    }
};

// Loads libcurl once (the first caller waits for it). Blocking.
const CurlLibrary& curlLibrary() {
    static const CurlLibrary* library = new CurlLibrary();  // never unloaded: handles may outlive everything
    return *library;
}

// The calls below go to the loaded library; they are made only once curlLibrary() has loaded it (the engine
// thread loads it before its first transfer, and every handle comes from it). Called qualified (loaded::), so
// that libcurl's own declarations are never picked instead.
namespace loaded {
CURL* curl_easy_init() { return curlLibrary().easy_init(); }
template <class Value>
CURLcode curl_easy_setopt(CURL* easy, CURLoption option, Value value) {
    return curlLibrary().easy_setopt(easy, option, value);
}
template <class Out>
CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, Out out) {
    return curlLibrary().easy_getinfo(easy, info, out);
}
CURLcode curl_easy_pause(CURL* easy, int mask) { return curlLibrary().easy_pause(easy, mask); }
const char* curl_easy_strerror(CURLcode code) { return curlLibrary().easy_strerror(code); }
void curl_easy_cleanup(CURL* easy) { curlLibrary().easy_cleanup(easy); }
void curl_easy_reset(CURL* easy) { curlLibrary().easy_reset(easy); }
curl_slist* curl_slist_append(curl_slist* list, const char* text) { return curlLibrary().slist_append(list, text); }
void curl_slist_free_all(curl_slist* list) { curlLibrary().slist_free_all(list); }
CURLM* curl_multi_init() { return curlLibrary().multi_init(); }
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) { return curlLibrary().multi_add_handle(multi, easy); }
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) { return curlLibrary().multi_remove_handle(multi, easy); }
CURLMcode curl_multi_perform(CURLM* multi, int* running) { return curlLibrary().multi_perform(multi, running); }
CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) { return curlLibrary().multi_info_read(multi, queued); }
CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* extra, unsigned count, int timeoutMs, int* ready) {
    return curlLibrary().multi_poll(multi, extra, count, timeoutMs, ready);
}
CURLMcode curl_multi_wakeup(CURLM* multi) { return curlLibrary().multi_wakeup(multi); }
CURLMcode curl_multi_cleanup(CURLM* multi) { return curlLibrary().multi_cleanup(multi); }
}  // namespace loaded

class Transfer;

struct Command {
    enum class Kind { start, cancel, resume } kind;
    std::shared_ptr<Transfer> transfer;
};

}  // namespace

struct HTTPEngine::State {
    State(std::chrono::milliseconds linger, LoopbackPeerCheck peers)
        : linger(linger), peers(std::make_shared<LoopbackPeerCheck>(std::move(peers))) {}

    const std::chrono::milliseconds linger;  // how long the thread waits for work once no transfer runs
    // Every connection is made, checked and closed through it (engine thread only; the destructor once the
    // thread has ended, as the multi handle closes its connections).
    const std::shared_ptr<LoopbackPeerCheck> peers;
    std::thread thread;
    std::atomic<std::size_t> active{0};

    std::mutex mutex;                // guards the fields below, and keeps `multi` alive while a wake-up is sent
    CURLM* multi = nullptr;          // made by the first engine thread once it has loaded libcurl
    std::condition_variable noCurl;  // wakes an engine thread that could not load libcurl
    std::condition_variable left;    // told when a stopped engine thread is done (hasThread false)
    std::vector<Command> commands;
    bool hasThread = false;  // an engine thread runs and will look at the commands
    bool spinning = false;   // the engine thread watches `commandWaiting` instead of sleeping in the poll
    std::atomic<bool> commandWaiting{false};
    // How long the last transfer took from its start to its end (steady nanoseconds; -1 before the first).
    std::atomic<std::int64_t> lastTransferNanoseconds{-1};

    // Easy handles of ended transfers, reset and kept for the next ones (engine thread only, and the
    // destructor once the thread has ended).
    std::vector<CURL*> idleHandles;
    bool stopping = false;
    bool closed = false;

    // Queues a command and wakes the engine thread, or starts one when none runs (the first command, or the
    // first after the thread ended for want of work); false once the engine has shut down.
    bool post(Command command) {
        std::lock_guard lock(mutex);
        if (closed) return false;
        commands.push_back(std::move(command));
        if (!hasThread) {
            // A thread that ended for want of work has left its loop; joining it does not wait on this lock.
            if (thread.joinable()) thread.join();
            thread = std::thread([this] { run(); });
            hasThread = true;
        } else if (spinning) {
            commandWaiting.store(true, std::memory_order_release);
        } else if (multi != nullptr) {
            // One wake-up per batch: the thread takes every queued command once it wakes.
            if (commands.size() == 1) loaded::curl_multi_wakeup(multi);
        } else {
            noCurl.notify_all();
        }
        return true;
    }

    // Ends the engine for good: the thread is woken to end, and no thread starts again (lock held).
    void stopLocked() {
        stopping = true;
        // No thread runs: nothing is in flight, and a transfer that outlives the engine starts none.
        if (!hasThread) closed = true;
        wakeToStop();
    }

    // The engine thread, closed and done with every transfer, is about to end (shutDown waits for this).
    void leave() {
        std::lock_guard lock(mutex);
        hasThread = false;
        left.notify_all();
    }

    // Wakes the engine thread to end it.
    void wakeToStop() {
        if (multi != nullptr) {
            loaded::curl_multi_wakeup(multi);
        } else {
            noCurl.notify_all();
        }
    }

    void run();
    // Right after the last transfer ended: watches for the next command for a short while instead of going to
    // sleep (a caller sending one request after another then pays no wake-up of this thread). True when a
    // command (or the stop) came.
    bool awaitNextCommand();
    // An easy handle for a transfer: a kept one, reset, or a new one.
    CURL* takeHandle();
    void keepHandle(CURL* easy);
    // Without libcurl: every transfer fails with `failure` until the engine stops.
    void refuseAll(const std::string& failure);
};

namespace {

// When the last transfer of the engine took no longer than this, the next one's answer is expected as soon: the
// executor that starts it may watch for the answer that long instead of sleeping (Executor::expectWorkWithin).
constexpr auto kNearbyAnswer = std::chrono::microseconds(1000);

// Tells the executor starting a transfer that its answer is expected soon when the engine's last transfer was
// that quick (a nearby server), so that its thread may watch for it instead of sleeping.
void expectAnswer(const HTTPEngine::State& engine) {
    const std::int64_t last = engine.lastTransferNanoseconds.load(std::memory_order_relaxed);
    if (last < 0 || std::chrono::nanoseconds(last) > kNearbyAnswer) return;
    if (Executor* here = Executor::current()) here->expectWorkWithin(kNearbyAnswer);
}

class Transfer : public HTTPTransfer, public std::enable_shared_from_this<Transfer> {
public:
    Transfer(std::weak_ptr<HTTPEngine::State> engine, std::shared_ptr<LoopbackPeerCheck> peers, HTTPRequest request,
             std::shared_ptr<HTTPTransferSink> sink, std::size_t receiveBufferBytes)
        : engine_(std::move(engine)),
          peers_(std::move(peers)),
          request_(std::move(request)),
          receiveBufferBytes_(receiveBufferBytes),
          sink_(std::move(sink)) {}

    ~Transfer() override { releaseCurl(nullptr); }

    void start() override {
        if (started_.exchange(true)) return;
        auto engine = engine_.lock();
        startedAt_ = SteadyClock::now();
        if (engine) expectAnswer(*engine);
        if (!engine || !engine->post({Command::Kind::start, shared_from_this()})) {
            complete(std::make_exception_ptr(HTTPError(HTTPError::Kind::cancelled, "the HTTP session shut down")));
        }
    }

    void cancel(std::exception_ptr reason) override {
        {
            std::lock_guard lock(mutex_);
            if (cancelReason_) return;
            cancelReason_ = reason ? reason : std::make_exception_ptr(CancellationError());
        }
        if (auto engine = engine_.lock()) engine->post({Command::Kind::cancel, shared_from_this()});
    }

    void resume() override {
        if (auto engine = engine_.lock()) engine->post({Command::Kind::resume, shared_from_this()});
    }

    std::exception_ptr cancelReason() {
        std::lock_guard lock(mutex_);
        return cancelReason_;
    }

    SteadyClock::time_point startedAt() const { return startedAt_; }

    // ---- engine thread only ----

    CURL* easy() const { return easy_; }

    // Makes the easy handle; returns an error when curl refuses the request.
    std::exception_ptr prepare(CURL* easy) {
        easy_ = easy;
        if (easy_ == nullptr)
            return std::make_exception_ptr(HTTPError(HTTPError::Kind::network, "curl_easy_init failed"));
        errorBuffer_[0] = '\0';
        lastActivity_ = SteadyClock::now();

        bool ok = true;
        auto set = [&](CURLoption option, auto value) {
            ok = ok && loaded::curl_easy_setopt(easy_, option, value) == CURLE_OK;
        };
        set(CURLOPT_PRIVATE, static_cast<void*>(this));
        set(CURLOPT_ERRORBUFFER, errorBuffer_);
        set(CURLOPT_URL, request_.url.c_str());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        set(CURLOPT_TCP_KEEPALIVE, 1L);
        static const std::string noProxy = noProxyList();
        set(CURLOPT_NOPROXY, noProxy.c_str());
        set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        set(CURLOPT_HEADERDATA, static_cast<void*>(this));
        set(CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        set(CURLOPT_WRITEDATA, static_cast<void*>(this));
        if (receiveBufferBytes_ > 0) set(CURLOPT_BUFFERSIZE, static_cast<long>(receiveBufferBytes_));
        // Every socket is made here and connected by curl without waiting on it; one to the loopback carries a
        // request only once the program that took it is known to be this user's. A connection the pool keeps was
        // checked so when it was first used. Sockets are closed through the check, which outlives the pool (curl
        // keeps the close function a connection was made with).
        set(CURLOPT_OPENSOCKETFUNCTION, &Transfer::onOpenSocket);
        set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
        set(CURLOPT_PREREQFUNCTION, &Transfer::beforeRequest);
        set(CURLOPT_PREREQDATA, static_cast<void*>(this));
        set(CURLOPT_CLOSESOCKETFUNCTION, &Transfer::onCloseSocket);
        set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(peers_.get()));

        const std::string& method = request_.method;
        const bool sendsBody =
            !request_.body.empty() || request_.sharedBody || method == "POST" || method == "PUT" || method == "PATCH";
        if (method == "HEAD") {
            set(CURLOPT_NOBODY, 1L);
        } else if (method == "GET" && !sendsBody) {
            set(CURLOPT_HTTPGET, 1L);
        } else {
            if (request_.sharedBody) {
                // Read in place from the shared parts; curl rewinds through the seek callback when it resends.
                set(CURLOPT_POST, 1L);
                set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.sharedBody->size()));
                set(CURLOPT_READFUNCTION, &Transfer::onRead);
                set(CURLOPT_READDATA, static_cast<void*>(this));
                set(CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
                set(CURLOPT_SEEKDATA, static_cast<void*>(this));
            } else if (sendsBody) {
                static const char empty[] = "";
                set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
                set(CURLOPT_POSTFIELDS,
                    request_.body.empty() ? empty : reinterpret_cast<const char*>(request_.body.data()));
            }
            if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
        }

        for (const auto& [name, value] : request_.headers.fields) {
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            appendHeader(line);
        }
        // curl would otherwise add a form content type of its own to a body sent without one.
        if (sendsBody && !request_.headers.contains("Content-Type")) appendHeader("Content-Type:");
        if (headerList_ != nullptr) set(CURLOPT_HTTPHEADER, headerList_);

        // The request's time-out is the longest wait without progress (checked by the engine loop); the
        // whole transfer is bounded only when a limit for it is named.
        if (auto ms = limitMilliseconds(request_.timeoutSeconds)) {
            idleLimit_ = std::chrono::milliseconds(*ms);
            // Bytes going out count as progress too (a large upload before any answer).
            set(CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
            set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
            set(CURLOPT_NOPROGRESS, 0L);
        }
        if (request_.transferTimeoutSeconds) {
            if (auto ms = limitMilliseconds(*request_.transferTimeoutSeconds)) set(CURLOPT_TIMEOUT_MS, *ms);
        }
        if (!ok || headerListFailed_) {
            return std::make_exception_ptr(HTTPError(HTTPError::Kind::network, "the request could not be prepared"));
        }
        return nullptr;
    }

    // When the idle limit runs out, if the transfer has one and is not paused.
    std::optional<SteadyClock::time_point> idleDeadline() const {
        if (!idleLimit_ || paused_) return std::nullopt;
        return lastActivity_ + *idleLimit_;
    }

    // Resumes a transfer its sink paused; curl hands over the held bytes right away.
    void unpause() {
        if (!paused_ || easy_ == nullptr) return;
        paused_ = false;
        lastActivity_ = SteadyClock::now();
        loaded::curl_easy_pause(easy_, CURLPAUSE_CONT);
    }

    std::chrono::milliseconds idleLimit() const { return idleLimit_.value_or(std::chrono::milliseconds(0)); }

    // Completes the transfer: the curl handle must already be out of the multi handle.
    void complete(std::exception_ptr error) {
        releaseCurl(nullptr);
        auto sink = std::move(sink_);
        if (!sink) return;
        if (!error && !headDone_) {
            if (response_.status > 0) {
                deliverHead();
            } else {
                error = std::make_exception_ptr(HTTPError(HTTPError::Kind::notHTTP, "no HTTP response"));
            }
        }
        try {
            sink->complete(std::move(error), response_);
        } catch (...) {}
    }

    // The error for a transfer that curl finished with `code`, or null on success.
    std::exception_ptr outcome(CURLcode code) {
        if (failure_) return failure_;
        if (auto reason = cancelReason()) return reason;
        if (code == CURLE_OK) return nullptr;
        if (peerRefusal_) return peerRefusal_;
        std::string detail = loaded::curl_easy_strerror(code);
        if (errorBuffer_[0] != '\0') detail += ": " + std::string(errorBuffer_);
        switch (code) {
            case CURLE_OPERATION_TIMEDOUT: return std::make_exception_ptr(HTTPError(HTTPError::Kind::timedOut, detail));
            case CURLE_UNSUPPORTED_PROTOCOL:
                return std::make_exception_ptr(HTTPError(HTTPError::Kind::notHTTP, detail));
            default: return std::make_exception_ptr(HTTPError(HTTPError::Kind::network, detail));
        }
    }

    // Takes the easy handle out of the multi handle and gives it to the caller, with the header list freed.
    CURL* detachCurl(CURLM* multi) {
        CURL* easy = std::exchange(easy_, nullptr);
        if (easy != nullptr) loaded::curl_multi_remove_handle(multi, easy);
        releaseCurl(nullptr);
        return easy;
    }

    void releaseCurl(CURLM* multi) {
        if (easy_ != nullptr) {
            if (multi != nullptr) loaded::curl_multi_remove_handle(multi, easy_);
            loaded::curl_easy_cleanup(easy_);
            easy_ = nullptr;
        }
        if (headerList_ != nullptr) {
            loaded::curl_slist_free_all(headerList_);
            headerList_ = nullptr;
        }
    }

private:
    void appendHeader(const std::string& line) {
        curl_slist* next = loaded::curl_slist_append(headerList_, line.c_str());
        if (next == nullptr) {
            headerListFailed_ = true;
            return;
        }
        headerList_ = next;
    }

    void deliverHead() {
        headDone_ = true;
        const char* effective = nullptr;
        if (easy_ != nullptr && loaded::curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
            effective != nullptr) {
            response_.url = effective;
        } else {
            response_.url = request_.url;
        }
        if (!sink_) return;
        try {
            sink_->head(response_);
        } catch (...) {}
    }

    // Makes the socket of each connection (LoopbackPeerCheck): one to the loopback where only another user's
    // program listens is refused before it is made.
    static curl_socket_t onOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
        auto* self = static_cast<Transfer*>(user);
        if (purpose != CURLSOCKTYPE_IPCXN) {
            const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
            return fd < 0 ? CURL_SOCKET_BAD : fd;
        }
        const LoopbackPeerCheck::Socket made =
            self->peers_->open(address->family, address->socktype, address->protocol, &address->addr, address->addrlen);
        if (made.refused) {
            self->refuse(*made.refused);
            return CURL_SOCKET_BAD;
        }
        return made.fd < 0 ? CURL_SOCKET_BAD : made.fd;  // curl says it could not connect, as it would have
    }

    // The connection is made (and reused, for a later request) and nothing of the request is sent yet: one to the
    // loopback goes on only when this user's program accepted it.
    static int beforeRequest(void* user, char*, char*, int peerPort, int localPort) {
        auto* self = static_cast<Transfer*>(user);
        const std::optional<LoopbackPeerCheck::Refusal> refused = self->peers_->beforeSending(localPort, peerPort);
        if (!refused) return CURL_PREREQFUNC_OK;
        self->refuse(*refused);
        return CURL_PREREQFUNC_ABORT;
    }

    // The transfer fails with the refusal. A connection to a port other than the address's own can only be the
    // proxy's (no redirect is followed): that a proxy of another user was refused is logged once per process.
    void refuse(const LoopbackPeerCheck::Refusal& refused) {
        const std::optional<URL> url = URL::parse(request_.url);
        const int port = url ? url->port().value_or(url->scheme() == "https" ? 443 : 80) : 0;
        const bool proxy = refused.port != port;
        peerRefusal_ = std::make_exception_ptr(LoopbackPeerError(refused.port, refused.owner, proxy));
        static std::atomic<bool> told{false};
        if (!proxy || told.exchange(true)) return;
        const std::string owner =
            refused.owner ? "user " + std::to_string(*refused.owner) : "a user that could not be told";
        log::category("http").error(
            "a proxy run by another user on this computer was refused (port %{public}d of the loopback, held by "
            "%{public}s): nothing is sent through it",
            refused.port, owner);
    }

    static int onCloseSocket(void* check, curl_socket_t fd) {
        static_cast<LoopbackPeerCheck*>(check)->closed(fd);
        return 0;
    }

    // Copies the shared body from the read position onward into curl's upload buffer.
    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const std::size_t room = size * count;
        std::size_t written = 0;
        std::size_t skip = self->readOffset_;
        for (const Bytes& part : self->request_.sharedBody->parts) {
            if (written == room) break;
            if (skip >= part.size()) {
                skip -= part.size();
                continue;
            }
            const std::size_t n = std::min(room - written, part.size() - skip);
            std::memcpy(buffer + written, part.data() + skip, n);
            written += n;
            skip = 0;
        }
        self->readOffset_ += written;
        return written;
    }

    static int onSeek(void* user, curl_off_t offset, int origin) {
        auto* self = static_cast<Transfer*>(user);
        const auto total = static_cast<curl_off_t>(self->request_.sharedBody->size());
        curl_off_t target = offset;
        if (origin == SEEK_CUR) target += static_cast<curl_off_t>(self->readOffset_);
        else if (origin == SEEK_END) target += total;
        else if (origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
        if (target < 0 || target > total) return CURL_SEEKFUNC_FAIL;
        self->readOffset_ = static_cast<std::size_t>(target);
        return CURL_SEEKFUNC_OK;
    }

    static std::size_t onHeader(char* buffer, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        self->lastActivity_ = SteadyClock::now();
        std::string_view line(buffer, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

        if (line.substr(0, 5) == "HTTP/") {
            // A new status line starts a new head: a 100 Continue's fields are not the final response's.
            self->response_.headers = {};
            self->response_.status = 0;
            self->inHead_ = true;
            auto space = line.find(' ');
            if (space != std::string_view::npos) {
                std::string_view rest = line.substr(space + 1);
                int status = 0;
                std::size_t digits = 0;
                while (digits < rest.size() && digits < 3 && text::isASCIIDigit(rest[digits])) {
                    status = status * 10 + (rest[digits] - '0');
                    ++digits;
                }
                if (digits == 3) self->response_.status = status;
            }
            return length;
        }
        if (!self->inHead_ || self->headDone_) return length;  // trailers after the body are not read
        if (line.empty()) {
            self->inHead_ = false;
            if (self->response_.status >= 200) self->deliverHead();
            return length;
        }
        auto& fields = self->response_.headers.fields;
        if ((line.front() == ' ' || line.front() == '\t') && !fields.empty()) {
            // An obsolete folded continuation of the previous field.
            fields.back().second += " ";
            fields.back().second += text::trimAscii(line, text::spacesAndTabs);
            return length;
        }
        auto colon = line.find(':');
        if (colon == std::string_view::npos) return length;
        fields.emplace_back(std::string(text::trimAscii(line.substr(0, colon), text::spacesAndTabs)),
                            std::string(text::trimAscii(line.substr(colon + 1), text::spacesAndTabs)));
        return length;
    }

    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
        auto* self = static_cast<Transfer*>(user);
        if (uploaded != self->uploaded_) {
            self->uploaded_ = uploaded;
            self->lastActivity_ = SteadyClock::now();
        }
        return 0;
    }

    static std::size_t onBody(char* buffer, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        self->lastActivity_ = SteadyClock::now();
        if (!self->headDone_) self->deliverHead();
        if (!self->sink_ || length == 0) return length;
        BodyVerdict verdict;
        try {
            verdict = self->sink_->body(reinterpret_cast<const std::uint8_t*>(buffer), length);
        } catch (...) {
            verdict = BodyVerdict::stop(std::current_exception());
        }
        switch (verdict.kind) {
            case BodyVerdict::Kind::take: return length;
            case BodyVerdict::Kind::pause: self->paused_ = true; return CURL_WRITEFUNC_PAUSE;
            case BodyVerdict::Kind::stop: break;
        }
        self->failure_ = verdict.error ? verdict.error : std::make_exception_ptr(CancellationError());
        return 0;  // makes curl end the transfer with a write error
    }

    const std::weak_ptr<HTTPEngine::State> engine_;
    const std::shared_ptr<LoopbackPeerCheck> peers_;
    const HTTPRequest request_;
    const std::size_t receiveBufferBytes_;
    std::shared_ptr<HTTPTransferSink> sink_;

    std::atomic<bool> started_{false};
    SteadyClock::time_point startedAt_{};  // set by start(), before the engine thread sees the transfer
    std::mutex mutex_;
    std::exception_ptr cancelReason_;

    CURL* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    bool headerListFailed_ = false;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    HTTPResponse response_;
    bool inHead_ = false;
    bool headDone_ = false;
    std::exception_ptr failure_;
    std::exception_ptr peerRefusal_;  // a connection to the loopback refused for its peer's owner
    std::optional<std::chrono::milliseconds> idleLimit_;
    SteadyClock::time_point lastActivity_{};
    curl_off_t uploaded_ = 0;
    std::size_t readOffset_ = 0;  // where onRead continues in the shared body
    bool paused_ = false;
};

}  // namespace

void HTTPEngine::State::refuseAll(const std::string& failure) {
    const auto error = [&failure] {
        return std::make_exception_ptr(
            HTTPError(HTTPError::Kind::network, "HTTP is unavailable: " + failure + "; reinstall libcurl4"));
    };
    std::unique_lock lock(mutex);
    for (;;) {
        std::vector<Command> batch;
        batch.swap(commands);
        const bool stop = stopping;
        lock.unlock();
        for (auto& command : batch) {
            if (command.kind == Command::Kind::start) command.transfer->complete(error());
        }
        lock.lock();
        if (stop && commands.empty()) break;
        noCurl.wait(lock, [this] { return stopping || !commands.empty(); });
    }
    closed = true;
    std::vector<Command> late;
    late.swap(commands);
    lock.unlock();
    for (auto& command : late) {
        if (command.kind == Command::Kind::start) command.transfer->complete(error());
    }
    leave();
}

void HTTPEngine::State::run() {
    pthread_setname_np(pthread_self(), "orvan-http");
    if (const CurlLibrary& curl = curlLibrary(); !curl.failure.empty()) {
        refuseAll(curl.failure);
        return;
    }
    // The multi handle (and with it the cache of open connections) outlives the threads: a later thread
    // takes it over.
    if (multi == nullptr) {
        CURLM* made = loaded::curl_multi_init();
        if (made == nullptr) {
            refuseAll("curl_multi_init failed");
            return;
        }
        std::lock_guard lock(mutex);
        multi = made;
    }
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> running;

    bool ended = false;  // a transfer ended in this pass of the loop
    auto finish = [&](const std::shared_ptr<Transfer>& transfer, std::exception_ptr error) {
        running.erase(transfer->easy());
        CURL* easy = transfer->detachCurl(multi);
        ended = true;
        lastTransferNanoseconds.store(
            std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - transfer->startedAt()).count(),
            std::memory_order_relaxed);
        // Counted out only once its waiter has been handed the end: no transfers in flight means every end is
        // on its way to its executor.
        transfer->complete(std::move(error));
        active.store(running.size());
        // The handle is reset for the next transfer once the waiter is on its way.
        keepHandle(easy);
    };

    // Right after a request leaves, the thread watches its sockets for a short while instead of sleeping in
    // the poll: an answer from a nearby server then costs no wake-up of this thread. The thread yields while
    // it watches.
    constexpr auto kReplyWatch = std::chrono::microseconds(400);
    SteadyClock::time_point watchReplyUntil{};

    auto startTransfer = [&](const std::shared_ptr<Transfer>& transfer) {
        if (auto reason = transfer->cancelReason()) {
            transfer->complete(std::move(reason));
            return;
        }
        if (auto error = transfer->prepare(takeHandle())) {
            transfer->complete(std::move(error));
            return;
        }
        if (loaded::curl_multi_add_handle(multi, transfer->easy()) != CURLM_OK) {
            transfer->complete(
                std::make_exception_ptr(HTTPError(HTTPError::Kind::network, "curl refused the transfer")));
            return;
        }
        running.emplace(transfer->easy(), transfer);
        active.store(running.size());
        watchReplyUntil = SteadyClock::now() + kReplyWatch;
    };

    // Since when no transfer has run; the thread ends once that lasts `linger` with no command.
    std::optional<SteadyClock::time_point> idleSince;
    while (true) {
        std::vector<Command> batch;
        bool stop = false;
        {
            std::lock_guard lock(mutex);
            batch.swap(commands);
            commandWaiting.store(false, std::memory_order_relaxed);
            stop = stopping;
        }
        for (auto& command : batch) {
            if (command.kind == Command::Kind::start) {
                startTransfer(command.transfer);
            } else if (CURL* easy = command.transfer->easy(); easy != nullptr && running.count(easy) != 0) {
                if (command.kind == Command::Kind::cancel) {
                    finish(command.transfer, command.transfer->cancelReason());
                } else {
                    command.transfer->unpause();
                }
            }
        }
        batch.clear();  // a transfer ended by its command is let go now, not after the poll below
        if (stop) break;

        int stillRunning = 0;
        loaded::curl_multi_perform(multi, &stillRunning);

        int queued = 0;
        while (CURLMsg* message = loaded::curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto found = running.find(message->easy_handle);
            if (found == running.end()) continue;
            auto transfer = found->second;
            finish(transfer, transfer->outcome(message->data.result));
        }

        // Idle limits: a transfer that received nothing for its limit ends as timed out.
        const auto now = SteadyClock::now();
        // The thread sleeps until data, a command (each wakes the poll), the nearest idle limit or one of curl's
        // own timers (curl_multi_poll waits no longer than those): an open event stream that is quiet does not
        // wake it.
        auto wait = std::chrono::milliseconds(std::chrono::hours(24));
        std::vector<std::shared_ptr<Transfer>> expired;
        for (auto& [easy, transfer] : running) {
            auto deadline = transfer->idleDeadline();
            if (!deadline) continue;
            if (*deadline <= now) {
                expired.push_back(transfer);
            } else {
                auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
                wait = std::min(wait, left);
            }
        }
        for (auto& transfer : expired) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(transfer->idleLimit().count()) / 1000.0);
            finish(transfer, std::make_exception_ptr(HTTPError(HTTPError::Kind::timedOut,
                                                               "no data received for " + std::string(seconds) + " s")));
        }
        if (!expired.empty()) continue;
        if (std::exchange(ended, false) && running.empty() && awaitNextCommand()) continue;

        if (!running.empty()) {
            idleSince.reset();
        } else {
            if (!idleSince) idleSince = now;
            const auto left = *idleSince + linger - now;
            if (left <= SteadyClock::duration::zero()) {
                std::lock_guard lock(mutex);
                if (commands.empty() && !stopping) {
                    // Nothing in flight or queued: the thread ends, and the next command starts another.
                    hasThread = false;
                    return;
                }
                continue;
            }
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(left));
        }

        if (!running.empty() && SteadyClock::now() < watchReplyUntil) {
            int ready = 0;
            loaded::curl_multi_poll(multi, nullptr, 0, 0, &ready);
            if (ready == 0) std::this_thread::yield();
            continue;
        }
        loaded::curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }

    // Shut down: what still runs, or was started after the last look, fails as cancelled by the client.
    auto shutDown = [] {
        return std::make_exception_ptr(HTTPError(HTTPError::Kind::cancelled, "the HTTP session shut down"));
    };
    std::vector<std::shared_ptr<Transfer>> left;
    for (auto& [easy, transfer] : running) left.push_back(transfer);
    for (auto& transfer : left) finish(transfer, shutDown());
    std::vector<Command> late;
    {
        std::lock_guard lock(mutex);
        closed = true;
        late.swap(commands);
    }
    for (auto& command : late) {
        if (command.kind == Command::Kind::start) command.transfer->complete(shutDown());
    }
    leave();
}

bool HTTPEngine::State::awaitNextCommand() {
    // Long enough to cover the awaiting task's resumption and its next request on a busy machine; short enough
    // that a last request costs little. The thread yields while it watches.
    constexpr auto kWatch = std::chrono::microseconds(200);
    {
        std::lock_guard lock(mutex);
        if (!commands.empty() || stopping) return true;
        spinning = true;
    }
    const auto until = SteadyClock::now() + kWatch;
    while (!commandWaiting.load(std::memory_order_acquire) && SteadyClock::now() < until) std::this_thread::yield();
    std::lock_guard lock(mutex);
    spinning = false;
    return !commands.empty() || stopping;
}

CURL* HTTPEngine::State::takeHandle() {
    if (idleHandles.empty()) return loaded::curl_easy_init();
    CURL* easy = idleHandles.back();
    idleHandles.pop_back();
    return easy;
}

void HTTPEngine::State::keepHandle(CURL* easy) {
    if (easy == nullptr) return;
    // A few suffice: transfers that run together each hold their own.
    constexpr std::size_t kKept = 8;
    if (idleHandles.size() >= kKept) {
        loaded::curl_easy_cleanup(easy);
        return;
    }
    loaded::curl_easy_reset(easy);
    idleHandles.push_back(easy);
}

HTTPEngine::HTTPEngine(std::chrono::milliseconds linger, LoopbackPeerCheck peers)
    : state_(std::make_shared<State>(linger, std::move(peers))) {}

HTTPEngine::~HTTPEngine() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopLocked();
    }
    if (state_->thread.joinable()) state_->thread.join();
    for (CURL* easy : state_->idleHandles) loaded::curl_easy_cleanup(easy);
    state_->idleHandles.clear();
    if (state_->multi != nullptr) loaded::curl_multi_cleanup(state_->multi);
    state_->multi = nullptr;
}

std::shared_ptr<HTTPTransfer> HTTPEngine::makeTransfer(HTTPRequest request, std::shared_ptr<HTTPTransferSink> sink,
                                                       Options options) {
    if (!isToken(request.method)) throw HTTPError(HTTPError::Kind::network, "malformed request method");
    if (!isFieldValue(request.url) || request.url.empty()) throw HTTPError(HTTPError::Kind::network, "malformed URL");
    for (const auto& [name, value] : request.headers.fields) {
        if (!isToken(name) || !isFieldValue(value)) throw HTTPError(HTTPError::Kind::network, "malformed header field");
    }
    if (!request.transferTimeoutSeconds) request.transferTimeoutSeconds = options.transferLimitSeconds;
    return std::make_shared<Transfer>(state_, state_->peers, std::move(request), std::move(sink),
                                      options.receiveBufferBytes);
}

bool HTTPEngine::shutDown(std::chrono::milliseconds bound) {
    {
        std::unique_lock lock(state_->mutex);
        state_->stopLocked();
        if (!state_->left.wait_for(lock, bound, [this] { return !state_->hasThread; })) return false;
    }
    // The thread is done and about to end; joined, so that nothing of it (the libraries' clean-up of its
    // thread-local state among it) still runs once this returns. Closed, the engine starts no other meanwhile.
    if (state_->thread.joinable()) state_->thread.join();
    return true;
}

std::size_t HTTPEngine::activeTransfers() const { return state_->active.load(); }

bool HTTPEngine::threadRunning() const {
    std::lock_guard lock(state_->mutex);
    return state_->hasThread;
}

}  // namespace orvan

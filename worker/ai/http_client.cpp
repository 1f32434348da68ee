#include "worker/ai/http_client.h"

#include <sys/socket.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

#include <curl/curl.h>

namespace orvan::worker {

namespace {

void initialise_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    const HttpClient::DataHandler* on_data = nullptr;
    LoopbackPeerCheck* peers = nullptr;
    CURL* curl = nullptr;
    bool stopped = false;
    std::exception_ptr failure;
    std::optional<LoopbackPeerCheck::Refusal> refused;
};

// Every socket of a connection is made here: one to the loopback where only another user's program listens is
// refused before it is made.
curl_socket_t open_socket(void* context, curlsocktype purpose, curl_sockaddr* address) {
    auto* transfer = static_cast<Transfer*>(context);
    if (purpose != CURLSOCKTYPE_IPCXN) {
        const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        return fd < 0 ? CURL_SOCKET_BAD : fd;
    }
    const LoopbackPeerCheck::Socket made =
        transfer->peers->open(address->family, address->socktype, address->protocol, &address->addr, address->addrlen);
    if (made.refused) transfer->refused = made.refused;
    return made.fd < 0 ? CURL_SOCKET_BAD : made.fd;
}

// Connected, nothing sent yet: a connection to the loopback carries the request only when this user's program
// accepted it.
int before_request(void* context, char*, char*, int peer_port, int local_port) {
    auto* transfer = static_cast<Transfer*>(context);
    transfer->refused = transfer->peers->beforeSending(local_port, peer_port);
    return transfer->refused ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

// Through the client's check, which outlives the connections the handle keeps.
int close_socket(void* check, curl_socket_t fd) {
    static_cast<LoopbackPeerCheck*>(check)->closed(fd);
    return 0;
}

size_t write_body(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    try {  // curl's callback, not a task: a failure is kept for the transfer and ends it
        if (!(*transfer->on_data)(status, std::string_view(data, bytes))) {
            transfer->stopped = true;
            return CURL_WRITEFUNC_ERROR;
        }
    } catch (...) {
        transfer->failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

}  // namespace

struct HttpClient::Impl {
    Timeouts timeouts;
    LoopbackPeerCheck peers;
    std::mutex mutex;
    CURL* curl = nullptr;
};

HttpClient::HttpClient(Timeouts timeouts, LoopbackPeerCheck peers) : impl_(std::make_unique<Impl>()) {
    initialise_curl();
    impl_->timeouts = timeouts;
    impl_->peers = std::move(peers);
    impl_->curl = curl_easy_init();
}

HttpClient::~HttpClient() {
    if (impl_->curl) curl_easy_cleanup(impl_->curl);
}

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

HttpResponse HttpClient::send(const HttpRequest& request) {
    HttpResponse response;
    response.status = stream(request, [&](long, std::string_view chunk) {
        if (chunk.size() > kMaxReplyBytes - response.body.size()) throw ReplyTooLargeError(kMaxReplyBytes);
        response.body.append(chunk);
        return true;
    });
    return response;
}

long HttpClient::stream(const HttpRequest& request, const DataHandler& on_data) {
    std::lock_guard lock(impl_->mutex);
    CURL* curl = impl_->curl;
    if (!curl) throw TransportError("HTTP client unavailable");
    // Reset keeps the connection pool, so a reconnect reuses a live connection.
    curl_easy_reset(curl);

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (request.body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    }
    if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || request.body) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // Certificates are checked; an empty proxy turns off every proxy, the environment's included; no .netrc.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(impl_->timeouts.connect.count()));
    // A connection that moves less than one byte per second for the idle time is dropped.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(impl_->timeouts.idle.count()));
    curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, static_cast<long>(impl_->timeouts.idle.count()));

    Transfer transfer;
    transfer.on_data = &on_data;
    transfer.peers = &impl_->peers;
    transfer.curl = curl;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Set again after every reset: no request goes without it. A pooled connection was checked when it was first
    // used.
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, before_request);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, close_socket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &impl_->peers);

    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (transfer.failure) std::rethrow_exception(transfer.failure);
    if (transfer.stopped) return status;
    if (result != CURLE_OK && transfer.refused)
        throw LoopbackPeerRefused(transfer.refused->port, transfer.refused->owner);
    if (result != CURLE_OK) throw TransportError(std::string("HTTP transfer failed: ") + curl_easy_strerror(result));
    return status;
}

}  // namespace orvan::worker

#include "tests/support/PacedBodyServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace orvan::testing {

namespace {

constexpr int kPollSliceMs = 20;  // how often a blocked server thread looks for a stop

// Two periods of the body's bytes: any run of up to one period starts somewhere in the first.
const std::vector<std::uint8_t>& pattern() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> out(2 * PacedBodyServer::kPeriod);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = PacedBodyServer::byteAt(static_cast<std::int64_t>(i));
        return out;
    }();
    return bytes;
}

// Copies the body's bytes from `offset` on into `out`.
void fill(std::int64_t offset, std::uint8_t* out, std::size_t size) {
    const auto& bytes = pattern();
    for (std::size_t done = 0; done < size;) {
        const std::size_t start = static_cast<std::size_t>((offset + static_cast<std::int64_t>(done)) %
                                                           static_cast<std::int64_t>(PacedBodyServer::kPeriod));
        const std::size_t n = std::min(PacedBodyServer::kPeriod, size - done);
        std::memcpy(out + done, bytes.data() + start, n);
        done += n;
    }
}

}  // namespace

bool PacedBodyServer::matches(std::int64_t offset, const std::uint8_t* data, std::size_t size) {
    const auto& bytes = pattern();
    for (std::size_t done = 0; done < size;) {
        const std::size_t start =
            static_cast<std::size_t>((offset + static_cast<std::int64_t>(done)) % static_cast<std::int64_t>(kPeriod));
        const std::size_t n = std::min(kPeriod, size - done);
        if (std::memcmp(data + done, bytes.data() + start, n) != 0) return false;
        done += n;
    }
    return true;
}

PacedBodyServer::PacedBodyServer(std::int64_t bodySize, std::size_t pieceSize, Pace pace)
    : bodySize_(bodySize), pieceSize_(std::max<std::size_t>(pieceSize, 1)), pace_(std::move(pace)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("PacedBodyServer: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

PacedBodyServer::~PacedBodyServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    ::close(listener_);
}

std::string PacedBodyServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::int64_t PacedBodyServer::bytesSent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

std::size_t PacedBodyServer::clientsGone() const {
    std::lock_guard lock(mutex_);
    return gone_;
}

std::size_t PacedBodyServer::connectionsEnded() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

bool PacedBodyServer::waitUntilEnded(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ended_ >= count; });
}

bool PacedBodyServer::waitUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    const auto giveUp = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastSend_ >= quiet) return true;
        if (now >= giveUp) return false;
        changed_.wait_until(lock, std::min(giveUp, lastSend_ + quiet));
    }
}

// Waits for d unless the server stops; returns false when it stops.
bool PacedBodyServer::pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, d, [this] { return stopping_; });
}

void PacedBodyServer::serve() {
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, kPollSliceMs) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        answer(connection);
        ::close(connection);
        {
            std::lock_guard lock(mutex_);
            ++ended_;
        }
        changed_.notify_all();
    }
}

void PacedBodyServer::answer(int connection) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd in{connection, POLLIN, 0};
        if (::poll(&in, 1, 2000) <= 0) return;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(bodySize_) +
        "\r\nConnection: close\r\n\r\n";
    if (::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) return;

    std::vector<std::uint8_t> piece;
    std::int64_t offset = 0;
    for (std::size_t index = 0; offset < bodySize_; ++index) {
        if (pace_ && !pause(pace_(index))) return;
        const auto size = static_cast<std::size_t>(std::min<std::int64_t>(bodySize_ - offset, pieceSize_));
        piece.resize(size);
        fill(offset, piece.data(), size);
        std::size_t done = 0;
        while (done < size) {
            pollfd out{connection, POLLOUT, 0};
            const int polled = ::poll(&out, 1, kPollSliceMs);
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
            }
            if (polled <= 0) continue;
            if ((out.revents & (POLLERR | POLLHUP)) != 0) break;
            const ssize_t n = ::send(connection, piece.data() + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
            {
                std::lock_guard lock(mutex_);
                sent_ += n;
                lastSend_ = std::chrono::steady_clock::now();
            }
            changed_.notify_all();
        }
        if (done < size) {
            std::lock_guard lock(mutex_);
            ++gone_;
            return;
        }
        offset += static_cast<std::int64_t>(size);
    }
}

}  // namespace orvan::testing

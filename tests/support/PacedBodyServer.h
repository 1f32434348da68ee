#pragma once

// A TCP server on 127.0.0.1 that answers every request with a 200 head at once and then a body of generated
// bytes, sent in pieces at a pace the test sets (a byte every 0.1 s, a stall, or as fast as the client takes
// them). It counts the body bytes the sockets took and notices when a client goes away before the end, for
// tests of time-outs, flow control and transfers that must stop early. One connection at a time, each closed
// after its body; runs on a thread of its own.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orvan::testing {

class PacedBodyServer {
public:
    // The wait before body piece `index` (0 for the first).
    using Pace = std::function<std::chrono::milliseconds(std::size_t index)>;

    // `bodySize` bytes in pieces of `pieceSize`; `pace` empty: no waits.
    PacedBodyServer(std::int64_t bodySize, std::size_t pieceSize, Pace pace = {});
    ~PacedBodyServer();
    PacedBodyServer(const PacedBodyServer&) = delete;
    PacedBodyServer& operator=(const PacedBodyServer&) = delete;

    // The bytes of every body repeat with this period (a prime, so that no piece or read size lines up with it).
    static constexpr std::size_t kPeriod = 251;
    // The byte at `offset` of every body.
    static std::uint8_t byteAt(std::int64_t offset) { return static_cast<std::uint8_t>((offset % kPeriod) * 7 + 1); }
    // Whether `size` bytes at `data` are the body's bytes from `offset` on.
    static bool matches(std::int64_t offset, const std::uint8_t* data, std::size_t size);

    // "http://127.0.0.1:<port>/"
    std::string baseURL() const;
    // Body bytes handed to the sockets so far, over every connection.
    std::int64_t bytesSent() const;
    // Connections that ended because the client went away before the whole body was sent.
    std::size_t clientsGone() const;
    // Connections that ended (whole body sent or client gone).
    std::size_t connectionsEnded() const;
    // Waits until `count` connections have ended.
    bool waitUntilEnded(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until no body byte was sent for `quiet`; false when bytes still flow after `timeout`.
    bool waitUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    void serve();
    void answer(int connection);
    bool pause(std::chrono::milliseconds d);

    const std::int64_t bodySize_;
    const std::size_t pieceSize_;
    const Pace pace_;
    int listener_ = -1;
    int port_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::int64_t sent_ = 0;
    std::chrono::steady_clock::time_point lastSend_ = std::chrono::steady_clock::now();
    std::size_t gone_ = 0;
    std::size_t ended_ = 0;
    std::thread thread_;
};

}  // namespace orvan::testing

#pragma once

// A TCP server on 127.0.0.1 that answers every connection with fixed raw bytes, for replies that a
// real HTTP server would never send (interim heads with fields, malformed or non-HTTP answers). It reads
// the request head, writes the reply, and closes the connection. Runs on a thread of its own.

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace orvan::testing {

class RawLoopbackServer {
public:
    explicit RawLoopbackServer(std::string reply);
    ~RawLoopbackServer();
    RawLoopbackServer(const RawLoopbackServer&) = delete;
    RawLoopbackServer& operator=(const RawLoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/"
    std::string baseURL() const;
    // Connections answered so far.
    std::size_t answered() const { return answered_.load(); }

private:
    void serve();

    const std::string reply_;
    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = -1;
    std::atomic<std::size_t> answered_{0};
    std::thread thread_;
};

}  // namespace orvan::testing

#pragma once

// A TCP listener on 127.0.0.1 (or another IPv4 address of the loopback) that another user's program holds: a child
// process takes that user's id before it makes its socket, then accepts every connection and hands each byte it
// receives to this process. Needs the right to change user ids (the tests run as root); started() is false without it.

#include <sys/types.h>

#include <chrono>
#include <string>

namespace orvan::testing {

class OtherUsersListener {
public:
    static constexpr uid_t kNobody = 65534;

    explicit OtherUsersListener(int port, uid_t uid = kNobody, const std::string& address = "127.0.0.1");
    ~OtherUsersListener();  // ends the child and reaps it
    OtherUsersListener(const OtherUsersListener&) = delete;
    OtherUsersListener& operator=(const OtherUsersListener&) = delete;

    // Whether the child listens as `uid`.
    bool started() const { return started_; }
    uid_t uid() const { return uid_; }
    // The connections it accepted and every byte received on them so far, waiting `settle` for what is on its way.
    int accepted(std::chrono::milliseconds settle = std::chrono::milliseconds(200));
    std::string received(std::chrono::milliseconds settle = std::chrono::milliseconds(200));

    // A loopback port that no program listens on now (the system picks it).
    static int freePort();

private:
    void drain(std::chrono::milliseconds settle);

    uid_t uid_;
    pid_t pid_ = -1;
    int output_ = -1;  // what the child reports: "A" per accepted connection, then "D" + one byte received
    bool started_ = false;
    int accepted_ = 0;
    std::string received_;
};

}  // namespace orvan::testing

#include "tests/support/OtherUsersListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <thread>

namespace orvan::testing {

namespace {

// The child's whole life: only system calls (it is forked from a process with threads).
[[noreturn]] void listenAs(uid_t uid, in_addr_t host, int port, int report) {
    const auto say = [report](char what, char byte = 0) {
        const char message[2] = {what, byte};
        (void)!::write(report, message, what == 'D' ? 2 : 1);
    };
    if (::setresuid(uid, uid, uid) != 0) {
        say('E');
        ::_exit(1);
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = host;
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0) {
        say('E');
        ::_exit(1);
    }
    say('L');
    std::array<pollfd, 33> watched{};
    watched[0] = {listener, POLLIN, 0};
    nfds_t count = 1;
    for (;;) {
        if (::poll(watched.data(), count, -1) < 0) continue;
        if ((watched[0].revents & POLLIN) != 0) {
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0 && count < watched.size()) {
                watched[count++] = {connection, POLLIN, 0};
                say('A');
            } else if (connection >= 0) {
                ::close(connection);
            }
        }
        for (nfds_t i = 1; i < count; ++i) {
            if (watched[i].revents == 0) continue;
            std::array<char, 4096> bytes{};
            const ssize_t got = ::read(watched[i].fd, bytes.data(), bytes.size());
            for (ssize_t b = 0; b < got; ++b) say('D', bytes[static_cast<std::size_t>(b)]);
            if (got <= 0) {
                ::close(watched[i].fd);
                watched[i] = watched[--count];
                --i;
            }
        }
    }
}

}  // namespace

OtherUsersListener::OtherUsersListener(int port, uid_t uid, const std::string& address) : uid_(uid) {
    in_addr host{};
    if (::inet_pton(AF_INET, address.c_str(), &host) != 1) return;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(pipe[0]);
        listenAs(uid, host.s_addr, port, pipe[1]);
    }
    ::close(pipe[1]);
    output_ = pipe[0];
    if (pid_ < 0) return;
    char first = 0;
    started_ = ::read(output_, &first, 1) == 1 && first == 'L';
    ::fcntl(output_, F_SETFL, O_NONBLOCK);
}

OtherUsersListener::~OtherUsersListener() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
}

void OtherUsersListener::drain(std::chrono::milliseconds settle) {
    std::this_thread::sleep_for(settle);
    char message[2];
    for (;;) {
        if (::read(output_, message, 1) != 1) return;
        if (message[0] == 'A') ++accepted_;
        if (message[0] == 'D') {
            while (::read(output_, message + 1, 1) != 1) std::this_thread::yield();
            received_ += message[1];
        }
    }
}

int OtherUsersListener::accepted(std::chrono::milliseconds settle) {
    drain(settle);
    return accepted_;
}

std::string OtherUsersListener::received(std::chrono::milliseconds settle) {
    drain(settle);
    return received_;
}

int OtherUsersListener::freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace orvan::testing

#include "base/net/LoopbackPeerCheck.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "base/net/LoopbackListeners.h"

namespace orvan {

namespace {

// Connects `fd` to `address`, waiting at most `limit`. False with errno set when it did not connect.
bool connectWithin(int fd, const sockaddr_storage& address, socklen_t size, std::chrono::milliseconds limit) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0) return true;
    if (errno != EINPROGRESS) return false;
    pollfd waiting{fd, POLLOUT, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(limit.count()));
    if (ready <= 0) {
        errno = ready == 0 ? ETIMEDOUT : errno;
        return false;
    }
    int failure = 0;
    socklen_t length = sizeof failure;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) return false;
    errno = failure;
    return failure == 0;
}

}  // namespace

LoopbackPeerCheck::LoopbackPeerCheck() : LoopbackPeerCheck(&LoopbackListeners::ownerOfPeer) {}

LoopbackPeerCheck::LoopbackPeerCheck(OwnerLookup ownerOf) : ownerOf_(std::move(ownerOf)), user_(::getuid()) {}

std::optional<int> LoopbackPeerCheck::loopbackPort(const sockaddr* address, std::size_t size) {
    if (address == nullptr) return std::nullopt;
    sockaddr_storage copy{};
    std::memcpy(&copy, address, std::min(size, sizeof copy));
    if (copy.ss_family == AF_INET && size >= sizeof(sockaddr_in)) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(copy);
        if ((ntohl(in.sin_addr.s_addr) >> 24) != 127) return std::nullopt;
        return ntohs(in.sin_port);
    }
    if (copy.ss_family == AF_INET6 && size >= sizeof(sockaddr_in6)) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(copy);
        const bool mapped127 = IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr) && in6.sin6_addr.s6_addr[12] == 127;
        if (!IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr) && !mapped127) return std::nullopt;
        return ntohs(in6.sin6_port);
    }
    return std::nullopt;
}

LoopbackPeerCheck::Socket LoopbackPeerCheck::open(int family, int type, int protocol, const sockaddr* address,
                                                  std::size_t size) const {
    Socket made;
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return made;
    const std::optional<int> port = loopbackPort(address, size);
    if (!port) {
        made.fd = fd;
        return made;
    }
    sockaddr_storage target{};
    const auto length = static_cast<socklen_t>(std::min(size, sizeof target));
    std::memcpy(&target, address, length);
    if (!connectWithin(fd, target, length, std::chrono::seconds(2))) {
        ::close(fd);
        return made;  // the client says it could not connect, as it would have
    }
    // An owner that cannot be told is refused as another user's would be.
    const std::optional<uid_t> owner = ownerOf_ ? ownerOf_(fd) : std::nullopt;
    if (owner != user_) {
        ::close(fd);
        made.refused = Refusal{*port, owner};
        return made;
    }
    made.fd = fd;
    made.connected = true;
    return made;
}

}  // namespace orvan

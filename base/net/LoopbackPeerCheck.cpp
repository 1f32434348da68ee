#include "base/net/LoopbackPeerCheck.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/net/LoopbackListeners.h"

namespace orvan {

namespace {

// The port of one end of a socket (its own with getsockname, its peer's with getpeername); nullopt when not told.
std::optional<int> portOf(int fd, int (*end)(int, sockaddr*, socklen_t*)) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (end(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return std::nullopt;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return std::nullopt;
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
                                                  std::size_t size) {
    Socket made;
    const std::optional<int> port = loopbackPort(address, size);
    if (port) {
        // Only other users' programs listen there: refused before the connection is even made. This look-up does
        // not replace the one after the connect (a listener may change in between).
        const std::optional<std::vector<uid_t>> listeners = LoopbackListeners::takingConnectionsTo(address, size);
        if (listeners && !listeners->empty() && std::ranges::find(*listeners, user_) == listeners->end()) {
            made.refused = Refusal{*port, listeners->front()};
            return made;
        }
    }
    made.fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (made.fd < 0) return made;
    // A number closed without closed() and now made again is listed once.
    std::erase(unchecked_, made.fd);
    if (port) unchecked_.push_back(made.fd);
    return made;
}

std::optional<LoopbackPeerCheck::Refusal> LoopbackPeerCheck::beforeSending(int localPort, int peerPort) {
    for (auto at = unchecked_.begin(); at != unchecked_.end(); ++at) {
        const int fd = *at;
        if (portOf(fd, ::getsockname) != localPort || portOf(fd, ::getpeername) != peerPort) continue;
        // An owner that cannot be told is refused as another user's would be; a refused connection stays unchecked,
        // so that no later request uses it either.
        const std::optional<uid_t> owner = ownerOf_ ? ownerOf_(fd) : std::nullopt;
        if (owner != user_) return Refusal{peerPort, owner};
        unchecked_.erase(at);
        return std::nullopt;
    }
    return std::nullopt;  // not to the loopback, or checked when an earlier request used it
}

void LoopbackPeerCheck::closed(int fd) {
    std::erase(unchecked_, fd);
    ::close(fd);
}

}  // namespace orvan

#pragma once

// The rule of this program's HTTP clients for connections to this computer's loopback. Any program of any user may
// listen on a free loopback port (the local backend's, once it stopped), so every connection a client makes to an
// address of the loopback (127.0.0.0/8, ::1, 127.x mapped into IPv6) is connected first and used only once the
// program that accepted it is found to run as this user: one of another user's program, or one whose owner cannot
// be told, is closed before anything is written to it. Connections to other addresses are not checked. The clients
// make every socket of a connection through open(), so no request can go without it, and a connection in their
// pools was checked when it was made.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>

struct sockaddr;

namespace orvan {

class LoopbackPeerCheck {
public:
    // The user whose program accepted the connection of a connected socket; none when that cannot be told. Blocks.
    using OwnerLookup = std::function<std::optional<uid_t>(int connected)>;

    // Over the kernel's socket tables (LoopbackListeners::ownerOfPeer), for this process's user.
    LoopbackPeerCheck();
    // Over another look-up (a test's), for this process's user.
    explicit LoopbackPeerCheck(OwnerLookup ownerOf);

    // A connection refused: the loopback port and the user whose program took it (none: not told).
    struct Refusal {
        int port = 0;
        std::optional<uid_t> owner;
    };

    // The socket of one connection to `address` (of `size` bytes).
    struct Socket {
        int fd = -1;             // -1: none (it could not be made, could not connect, or was refused)
        bool connected = false;  // connected here, to the loopback: the client must not connect it again
        std::optional<Refusal> refused;
    };

    // Makes the socket (close-on-exec). One to the loopback is connected here, waiting at most two seconds (a
    // listener on this computer answers at once or refuses; one whose queue is full answers nothing), and checked.
    // Blocks.
    Socket open(int family, int type, int protocol, const sockaddr* address, std::size_t size) const;

    // The port of an address on this computer's loopback; nullopt for any other address.
    static std::optional<int> loopbackPort(const sockaddr* address, std::size_t size);

private:
    OwnerLookup ownerOf_;
    uid_t user_;
};

}  // namespace orvan

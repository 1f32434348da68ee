#pragma once

// The rule of this program's HTTP clients for connections to this computer's loopback. Any program of any user may
// listen on a free loopback port (the local backend's, once it stopped), so every connection a client makes to an
// address of the loopback (127.0.0.0/8, ::1, 127.x mapped into IPv6) is used only once the program that accepted it
// is found to run as this user: one of another user's program, or one whose owner cannot be told, is refused before
// the request is written to it. Connections to other addresses are not checked. The clients make every socket of
// a connection through open() and connect it themselves, without waiting on it; once it is connected and before
// the request goes out they ask beforeSending(), and they close each socket through closed(). A connection kept in
// their pools was checked when it was first used.
//
// One check belongs to one client and is used by one thread at a time.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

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
        int fd = -1;  // -1: none (it could not be made, or was refused)
        std::optional<Refusal> refused;
    };

    // Makes the socket (close-on-exec), not connected. One to the loopback where only programs of other users listen
    // is refused at once, before anything reaches them; any other to the loopback is checked by beforeSending().
    // Does not wait for any listener.
    Socket open(int family, int type, int protocol, const sockaddr* address, std::size_t size);

    // The connection from local port `localPort` to peer port `peerPort`, connected and about to carry a request:
    // when it is one of open()'s to the loopback that no request has used yet, the program that accepted it is
    // looked up now. A refusal when it is not this user's (the client then sends nothing and gives the connection
    // up); a connection found to be this user's is not looked up again. Blocks briefly (a question to the kernel).
    std::optional<Refusal> beforeSending(int localPort, int peerPort);

    // Closes a socket the client is done with (any socket: those open() made are forgotten first).
    void closed(int fd);

    // The port of an address on this computer's loopback; nullopt for any other address.
    static std::optional<int> loopbackPort(const sockaddr* address, std::size_t size);

private:
    OwnerLookup ownerOf_;
    uid_t user_;
    std::vector<int> unchecked_;  // open()'s sockets to the loopback that no request has used yet
};

}  // namespace orvan

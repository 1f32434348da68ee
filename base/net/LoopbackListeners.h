#pragma once

// Who listens where a connection to this computer's loopback address arrives: the owners (user ids) of the TCP
// sockets in the LISTEN state on a port, as the kernel's socket tables (/proc/net/tcp and /proc/net/tcp6) name
// them. Any program of any user may listen on a free loopback port, so a client that must reach a program of
// its own user checks these owners before it sends anything there.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

struct sockaddr;

namespace orvan {

struct LoopbackListeners {
    // Where the connection goes: 127.0.0.1 only, or also ::1 (a name such as "localhost" may resolve to either).
    enum class Addresses { ipv4, ipv4AndIPv6 };

    // The owners of the listening rows of one table's text (either table's form) that take connections to the
    // loopback address on `port`: a socket bound to that address, to every address (0.0.0.0, ::), or to
    // 127.0.0.1 mapped into IPv6; and with ipv4AndIPv6, one bound to ::1 too. Each owner once, in the order
    // found; lines that are not rows of the table are skipped. Addresses are read in either byte order.
    static std::vector<uid_t> parse(std::string_view table, int port, Addresses addresses);

    // This computer's listeners on the port, IPv4 and IPv6, asked of the kernel's socket monitor (sock_diag, which
    // walks only the listening sockets on the port), else read from both tables and parsed (which walks every
    // socket of the machine, several milliseconds on a large one); nullopt when neither can be read. Blocks (a
    // short exchange with the kernel).
    static std::optional<std::vector<uid_t>> read(int port, Addresses addresses);

    // The owners of this computer's listeners that would take a connection to `address` (of `size` bytes, IPv4 or
    // IPv6, any address of the loopback and its port): a socket bound to that address, to every address of its
    // family, to every IPv6 address, or to the IPv4 address mapped into IPv6. Each owner once; asked of the socket
    // monitor only, nullopt when it cannot be asked or the address is neither IPv4 nor IPv6. Blocks (a short
    // exchange with the kernel, which does not wait for any listener).
    static std::optional<std::vector<uid_t>> takingConnectionsTo(const sockaddr* address, std::size_t size);

    // The owner of the socket at the other end of `connected`, a TCP socket connected to an address of this
    // computer: the user whose program accepted the connection (the listener's owner), asked of the socket
    // monitor, else read from the text tables. Only a socket a program holds counts (one still being set up or
    // in TIME_WAIT is named as user 0's by the kernel); nullopt when none is found or neither can be read. Blocks.
    static std::optional<uid_t> ownerOfPeer(int connected);
    // The owner that one table's text (either table's form) names for the other end of `connected`: the row
    // whose own address is the peer's and whose remote address is `connected`'s, in a state a program holds.
    static std::optional<uid_t> peerOwnerIn(std::string_view table, int connected);
};

}  // namespace orvan

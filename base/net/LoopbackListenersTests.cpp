/*
 * Checks which users are reported as owners of loopback listeners and connections, first from
 * fixed text and then from live sockets. Handmade socket tables go through parse(), where the user
 * ids in the result show which rows were matched. Real listeners on ports the kernel picks are
 * looked up with read(), and the answer is held against parse() over the live /proc/net text.
 * Last, a client connects to a listener in the same process, and the owner of its peer is asked of
 * the kernel, of the live tables and of handmade rows.
 */
#include "base/net/LoopbackListeners.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace orvan {
namespace {

using Addresses = LoopbackListeners::Addresses;

constexpr std::string_view kTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:1F9A 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 41 1 0 100 0 0 10 0\n"
    "   1: 00000000:1F9A 00000000:0000 0A 00000000:00000000 00:00000000 00000000 65534        0 42 1 0 100 0 0 10 0\n"
    "   2: 0100007F:1F9A 0100007F:D2F0 01 00000000:00000000 00:00000000 00000000  2000        0 43 1 0 20 4 30 10 -1\n"
    "   3: 0200007F:1F9A 00000000:0000 0A 00000000:00000000 00:00000000 00000000  3000        0 44 1 0 100 0 0 10 0\n"
    "   4: 0100007F:1F9B 00000000:0000 0A 00000000:00000000 00:00000000 00000000  4000        0 45 1 0 100 0 0 10 0\n"
    "   5: 0100007F:1F9A 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 46 1 0 100 0 0 10 0\n";

// An IPv6 address is four 32-bit words, each turned around by itself: ::1 ends in 01000000, and
// the ffff of a mapped address appears as FFFF0000. The four user ids differ, so the result tells
// exactly which rows were taken.
constexpr std::string_view kTcp6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000000000000:1F9A 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000   101        0 51 1 0 100 0 0 10 0\n"
    "   1: 00000000000000000000000001000000:1F9A 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000   102        0 52 1 0 100 0 0 10 0\n"
    "   2: 0000000000000000FFFF00000100007F:1F9A 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000   103        0 53 1 0 100 0 0 10 0\n"
    "   3: 0000000000000000ffff00000100007f:1f9a 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000   104        0 54 1 0 100 0 0 10 0\n";

TEST(LoopbackListenersTest, TheOwnersOfTheListenersThatTakeLoopbackConnectionsOnThePort) {
    struct Case {
        const char* name;
        std::string_view table;
        int port;
        Addresses addresses;
        // Compared as a list, so order counts: owners come in the order their rows first appear.
        std::vector<uid_t> owners;
    };
    // The row in "the other byte order" has no heading above it and must still be read, so parse()
    // cannot simply drop the first line. The malformed rows break one thing each: a user id that
    // is no number, a missing port, a missing row number (which shifts the fields by one place),
    // an end before the user id, and a port that is not hexadecimal.
    const std::vector<Case> cases = {
        // 127.0.0.1 and 0.0.0.0 on 8090, each owner once; not a connected socket, not 127.0.0.2, not 8091.
        {"ipv4 table", kTcp, 8090, Addresses::ipv4, {1000, 65534}},
        {"another port", kTcp, 8091, Addresses::ipv4, {4000}},
        {"a port nobody holds", kTcp, 8092, Addresses::ipv4, {}},
        // ::, and 127.0.0.1 mapped (either case of hexadecimal); ::1 only when asked.
        {"ipv6 table", kTcp6, 8090, Addresses::ipv4, {101, 103, 104}},
        {"ipv6 table with ::1", kTcp6, 8090, Addresses::ipv4AndIPv6, {101, 102, 103, 104}},
        {"the other byte order",
         "0: 7F000001:1F9A 00000000:0000 0A 00000000:00000000 00:00000000 00000000 7 0 1 1 0 100 0 0 10 0",
         8090,
         Addresses::ipv4,
         {7}},
        {"malformed rows are skipped",
         "0: 0100007F:1F9A 00000000:0000 0A 00000000:00000000 00:00000000 00000000 x 0 1\n"
         "0: 0100007F 00000000:0000 0A 00000000:00000000 00:00000000 00000000 8 0 1\n"
         "0100007F:1F9A 00000000:0000 0A 00000000:00000000 00:00000000 00000000 9 0 1\n"
         "0: 0100007F:1F9A 00000000:0000 0A\n"
         "0: 0100007F:zz 00000000:0000 0A 00000000:00000000 00:00000000 00000000 10 0 1\n",
         8090,
         Addresses::ipv4,
         {}},
        {"empty", "", 8090, Addresses::ipv4, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(LoopbackListeners::parse(c.table, c.port, c.addresses), c.owners) << c.name;
}

TEST(LoopbackListenersTest, AListenerOfThisProcessIsFoundAsThisUsers) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 here, which lets the kernel pick a free one; getsockname() then writes
    // the chosen port into the same struct.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    // Bound but not listening yet: not a listener.
    EXPECT_EQ(LoopbackListeners::read(port, Addresses::ipv4), std::vector<uid_t>{});
    ASSERT_EQ(::listen(fd, 1), 0);
    // The braces matter: they make a list holding one user id, where parentheses would make a list
    // of that many zeros.
    EXPECT_EQ(LoopbackListeners::read(port, Addresses::ipv4), std::vector<uid_t>{::getuid()});
    ::close(fd);
}

// A socket listening on the loopback address of `family` (127.0.0.1 or ::1) at a free port; -1 when this
// machine has no such address.
int listenOnLoopback(int family, int& port) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof v4;
    } else {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        length = sizeof v6;
    }
    // The order is fixed: the port is known only after bind(), and `port` is written only once all
    // three calls succeeded. `length` goes in as the size of the family's struct, which bind()
    // needs, and getsockname() reuses it as its capacity.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                   : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
    // The caller owns the socket and closes it.
    return fd;
}

// Reads to the end of the stream without asking for a size, since files under /proc report none. A
// table that cannot be opened gives an empty string, which parse() turns into no owners.
std::string tableText(const char* path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the kernel's socket monitor answers is what its text tables say, for either family and either question.
TEST(LoopbackListenersTest, TheSocketMonitorNamesTheListenersTheTablesName) {
    for (const int family : {AF_INET, AF_INET6}) {
        int port = 0;
        const int fd = listenOnLoopback(family, port);
        if (fd < 0) {
            ASSERT_EQ(family, AF_INET6) << "no 127.0.0.1 to listen on";
            continue;  // no ::1 here
        }
        for (const Addresses addresses : {Addresses::ipv4, Addresses::ipv4AndIPv6}) {
            std::vector<uid_t> tables = LoopbackListeners::parse(tableText("/proc/net/tcp"), port, addresses);
            for (uid_t uid : LoopbackListeners::parse(tableText("/proc/net/tcp6"), port, addresses))
                if (std::ranges::find(tables, uid) == tables.end()) tables.push_back(uid);
            const bool taken = family == AF_INET || addresses == Addresses::ipv4AndIPv6;
            EXPECT_EQ(tables, taken ? std::vector<uid_t>{::getuid()} : std::vector<uid_t>{}) << family;
            EXPECT_EQ(LoopbackListeners::read(port, addresses), tables) << family;
        }
        ::close(fd);
    }
}

// A socket address as the kernel's tables print it: each 32-bit word as the machine stores it, then the port.
std::string tableAddress(const sockaddr_storage& address) {
    char text[64];
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        std::uint32_t word;
        std::memcpy(&word, &v4.sin_addr, 4);
        std::snprintf(text, sizeof text, "%08X:%04X", word, ntohs(v4.sin_port));
        return text;
    }
    // Any family but AF_INET lands here, so a zeroed sockaddr_storage prints as 32 zeros and port
    // 0000.
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    std::uint32_t words[4];
    std::memcpy(words, &v6.sin6_addr, 16);
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", words[0], words[1], words[2], words[3],
                  ntohs(v6.sin6_port));
    return text;
}

// The other end of a connection is the program that accepted it: found by the socket monitor and in the tables,
// and only while that program holds the socket (rows set up halfway or in TIME_WAIT name user 0 and never count).
TEST(LoopbackListenersTest, ThePeerOfAConnectionIsTheUserWhoseProgramAcceptedIt) {
    for (const int family : {AF_INET, AF_INET6}) {
        int port = 0;
        const int listener = listenOnLoopback(family, port);
        if (listener < 0) continue;  // no ::1 here
        sockaddr_storage server{};
        socklen_t length = sizeof server;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&server), &length);
        const int client = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Returns before accept() is called, because the kernel completes the connection into the
        // listener's queue; one thread can therefore play both ends.
        ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&server), length), 0);
        const int accepted = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(accepted, 0);
        sockaddr_storage mine{};
        socklen_t mineLength = sizeof mine;
        ::getsockname(client, reinterpret_cast<sockaddr*>(&mine), &mineLength);

        EXPECT_EQ(LoopbackListeners::ownerOfPeer(client), ::getuid()) << family;
        const std::string tables = tableText("/proc/net/tcp") + tableText("/proc/net/tcp6");
        EXPECT_EQ(LoopbackListeners::peerOwnerIn(tables, client), ::getuid()) << family;
        EXPECT_EQ(LoopbackListeners::ownerOfPeer(listener), std::nullopt) << "not connected";

        // The accepted socket's row: its local address is the server's and its remote address the
        // client's, the reverse of how `client` sees the connection.
        const auto row = [&](const char* state) {
            return "   7: " + tableAddress(server) + " " + tableAddress(mine) + " " + state +
                   " 00000000:00000000 00:00000000 00000000  4242        0 77 1 0 20 4 30 10 -1\n";
        };
        EXPECT_EQ(LoopbackListeners::peerOwnerIn(row("01"), client), 4242u) << "established";
        // More rows for the listener's address, all held, around this socket's: its connection to another client port
        // and one whose peer is no address; only the row whose peer is this socket names the owner.
        sockaddr_storage elsewhere = mine;
        auto& port16 = family == AF_INET ? reinterpret_cast<sockaddr_in&>(elsewhere).sin_port
                                         : reinterpret_cast<sockaddr_in6&>(elsewhere).sin6_port;
        // Flipping the lowest bit always gives a different port that still fits 16 bits: 54000
        // becomes 54001, and 54001 becomes 54000. `port16` refers into `elsewhere`, so `mine`
        // keeps its port.
        port16 = htons(static_cast<std::uint16_t>(ntohs(port16) ^ 1));
        const std::string another = "   6: " + tableAddress(server) + " " + tableAddress(elsewhere) +
                                    " 01 00000000:00000000 00:00000000 00000000  5151        0 76 1 0 20 4 30 10 -1\n";
        const std::string listening =
            "   8: " + tableAddress(server) + " " + tableAddress(sockaddr_storage{}) +
            " 01 00000000:00000000 00:00000000 00000000  6161        0 78 1 0 20 4 30 10 -1\n";
        // The matching row stands in the middle, so taking the first or the last row for the
        // server's address would give 5151 or 6161.
        EXPECT_EQ(LoopbackListeners::peerOwnerIn(another + row("01") + listening, client), 4242u) << "two rows";
        EXPECT_EQ(LoopbackListeners::peerOwnerIn(another + listening, client), std::nullopt) << "neither is this one's";
        EXPECT_EQ(LoopbackListeners::peerOwnerIn(row("08"), client), 4242u) << "close wait";
        // SYN_RECV, TIME_WAIT, NEW_SYN_RECV and LISTEN. These rows carry user 4242 and the right
        // addresses, so only the state can rule them out.
        for (const char* state : {"03", "06", "0C", "0A"})
            EXPECT_EQ(LoopbackListeners::peerOwnerIn(row(state), client), std::nullopt) << state;
        ::close(accepted);
        ::close(client);
        ::close(listener);
    }
}

}  // namespace
}  // namespace orvan

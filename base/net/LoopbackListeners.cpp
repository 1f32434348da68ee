#include "base/net/LoopbackListeners.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "base/async/BlockingGuard.h"

namespace orvan {

namespace {

constexpr std::string_view kListen = "0A";

// The address forms that take a connection to 127.0.0.1 (and, when asked, to ::1), in the kernel's hexadecimal:
// each 32-bit word as the machine stores it, so both byte orders are listed.
bool takesLoopback(std::string_view address, LoopbackListeners::Addresses addresses) {
    static constexpr std::string_view ipv4[] = {
        "0100007F",
        "7F000001",                          // 127.0.0.1
        "00000000",                          // 0.0.0.0
        "00000000000000000000000000000000",  // ::
        "0000000000000000FFFF00000100007F",
        "00000000000000000000FFFF7F000001",  // ::ffff:127.0.0.1
    };
    static constexpr std::string_view ipv6[] = {
        "00000000000000000000000001000000", "00000000000000000000000000000001",  // ::1
    };
    const auto equal = [address](std::string_view form) {
        return std::ranges::equal(address, form, [](char a, char b) { return std::toupper(a) == b; });
    };
    if (std::ranges::any_of(ipv4, equal)) return true;
    return addresses == LoopbackListeners::Addresses::ipv4AndIPv6 && std::ranges::any_of(ipv6, equal);
}

// The whitespace-separated fields of one line.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) fields.push_back(line.substr(start, at - start));
    }
    return fields;
}

template <class T>
std::optional<T> number(std::string_view text, int base) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The kernel's TCP state number of a listening socket (its tables' "0A").
constexpr unsigned kListenState = 10;

// An address as the kernel's tables print it: each 32-bit word of it as the machine stores it, in hexadecimal.
std::string tableForm(const std::uint32_t* words, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::array<char, 9> word{};
        std::snprintf(word.data(), word.size(), "%08X", static_cast<unsigned>(words[i]));
        text += word.data();
    }
    return text;
}

// Asks the kernel's socket monitor (sock_diag) for one family's TCP sockets in `states` (a mask of state numbers)
// whose local port is `port`, and hands each to `take`. False when the monitor cannot be asked.
template <class Take>
bool askSocketMonitor(int family, std::uint32_t states, int port, Take take) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return false;
    const struct Closed {
        int fd;
        ~Closed() { ::close(fd); }
    } closed{fd};
    struct Request {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.body.sdiag_family = static_cast<std::uint8_t>(family);
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = states;
    request.body.id.idiag_sport = htons(static_cast<std::uint16_t>(port));
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof request)) {
        return false;
    }
    alignas(nlmsghdr) std::array<char, 16384> buffer{};
    for (;;) {
        const ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (received <= 0) return false;
        const auto size = static_cast<std::size_t>(received);
        std::size_t at = 0;
        while (at + sizeof(nlmsghdr) <= size) {
            nlmsghdr header{};
            std::memcpy(&header, buffer.data() + at, sizeof header);
            if (header.nlmsg_len < sizeof header || at + header.nlmsg_len > size) break;
            if (header.nlmsg_type == NLMSG_DONE) return true;
            if (header.nlmsg_type == NLMSG_ERROR) return false;
            if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY && header.nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                inet_diag_msg socket{};
                std::memcpy(&socket, buffer.data() + at + NLMSG_HDRLEN, sizeof socket);
                if (ntohs(socket.id.idiag_sport) == port && (states & (1U << socket.idiag_state)) != 0) take(socket);
            }
            at += NLMSG_ALIGN(header.nlmsg_len);
        }
    }
}

// The owners of one family's listening sockets on `port` that take loopback connections, asked of the socket
// monitor: it walks only the listening sockets on that port, where reading the text tables walks every socket
// of the machine. Nothing when the monitor cannot be asked.
std::optional<std::vector<uid_t>> listenersFromMonitor(int family, int port, LoopbackListeners::Addresses addresses) {
    std::vector<uid_t> owners;
    const bool asked = askSocketMonitor(family, 1U << kListenState, port, [&](const inet_diag_msg& socket) {
        const std::string address = tableForm(socket.id.idiag_src, socket.idiag_family == AF_INET6 ? 4 : 1);
        if (takesLoopback(address, addresses) && std::ranges::find(owners, socket.idiag_uid) == owners.end())
            owners.push_back(socket.idiag_uid);
    });
    if (!asked) return std::nullopt;
    return owners;
}

// The states of a TCP socket that a program holds (a full socket, whose owner the kernel knows): a connection
// still being set up (SYN_RECV, NEW_SYN_RECV) or one in TIME_WAIT is named as owned by user 0 and never counts.
constexpr std::uint32_t kHeldStates = (1U << 1) | (1U << 4) | (1U << 5) | (1U << 8) | (1U << 9) | (1U << 11);
// ESTABLISHED, FIN_WAIT1, FIN_WAIT2, CLOSE_WAIT, LAST_ACK, CLOSING

// An address as sixteen bytes of IPv6 (IPv4 mapped as ::ffff:a.b.c.d), and its port; nullopt for other families.
struct Endpoint {
    std::array<std::uint8_t, 16> address{};
    int port = 0;
    bool operator==(const Endpoint&) const = default;
};

std::optional<Endpoint> endpointOf(const sockaddr_storage& socket) {
    Endpoint endpoint;
    if (socket.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(socket);
        endpoint.address[10] = endpoint.address[11] = 0xff;
        std::memcpy(endpoint.address.data() + 12, &in.sin_addr, 4);
        endpoint.port = ntohs(in.sin_port);
        return endpoint;
    }
    if (socket.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(socket);
        std::memcpy(endpoint.address.data(), &in6.sin6_addr, 16);
        endpoint.port = ntohs(in6.sin6_port);
        return endpoint;
    }
    return std::nullopt;
}

// One side of a socket the monitor names, in the same form.
Endpoint endpointOf(int family, const std::uint32_t* words, std::uint16_t port) {
    Endpoint endpoint;
    if (family == AF_INET) {
        endpoint.address[10] = endpoint.address[11] = 0xff;
        std::memcpy(endpoint.address.data() + 12, words, 4);
    } else {
        std::memcpy(endpoint.address.data(), words, 16);
    }
    endpoint.port = ntohs(port);
    return endpoint;
}

// Whether the kernel's text row's address ("0100007F:1F9A", either table's form) is `endpoint`.
bool rowNames(std::string_view field, const Endpoint& endpoint) {
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) return false;
    const std::optional<int> port = number<int>(field.substr(colon + 1), 16);
    if (!port || *port != endpoint.port) return false;
    const std::string_view hex = field.substr(0, colon);
    std::array<std::uint32_t, 4> words{};
    int count = 0;
    if (hex.size() == 8) {
        count = 1;
    } else if (hex.size() == 32) {
        count = 4;
    } else {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const std::optional<std::uint32_t> word =
            number<std::uint32_t>(hex.substr(static_cast<std::size_t>(i) * 8, 8), 16);
        if (!word) return false;
        words[static_cast<std::size_t>(i)] = *word;  // printed as the machine stores the word
    }
    const Endpoint named =
        endpointOf(count == 1 ? AF_INET : AF_INET6, words.data(), htons(static_cast<std::uint16_t>(*port)));
    return named == endpoint;
}

}  // namespace

std::vector<uid_t> LoopbackListeners::parse(std::string_view table, int port, Addresses addresses) {
    std::vector<uid_t> owners;
    std::size_t start = 0;
    while (start < table.size()) {
        const std::size_t end = std::min(table.find('\n', start), table.size());
        const std::vector<std::string_view> f = fieldsOf(table.substr(start, end - start));
        start = end + 1;
        // "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ..."
        if (f.size() < 10 || !f[0].ends_with(':') || f[3] != kListen) continue;
        const std::size_t colon = f[1].find(':');
        if (colon == std::string_view::npos) continue;
        const std::optional<int> localPort = number<int>(f[1].substr(colon + 1), 16);
        const std::optional<uid_t> uid = number<uid_t>(f[7], 10);
        if (!localPort || *localPort != port || !uid || !takesLoopback(f[1].substr(0, colon), addresses)) continue;
        if (std::ranges::find(owners, *uid) == owners.end()) owners.push_back(*uid);
    }
    return owners;
}

std::optional<std::vector<uid_t>> LoopbackListeners::read(int port, Addresses addresses) {
    assertBlockingAllowed("LoopbackListeners::read");
    std::optional<std::vector<uid_t>> owners;
    for (const int family : {AF_INET, AF_INET6}) {
        const std::optional<std::vector<uid_t>> found = listenersFromMonitor(family, port, addresses);
        if (!found) continue;
        if (!owners) owners.emplace();
        for (uid_t uid : *found)
            if (std::ranges::find(*owners, uid) == owners->end()) owners->push_back(uid);
    }
    if (owners) return owners;
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const std::optional<std::string> text = fileText(path);
        if (!text) continue;
        if (!owners) owners.emplace();
        for (uid_t uid : parse(*text, port, addresses))
            if (std::ranges::find(*owners, uid) == owners->end()) owners->push_back(uid);
    }
    return owners;
}

namespace {

// Both ends of a connected socket: its own address and its peer's.
std::optional<std::pair<Endpoint, Endpoint>> endsOf(int connected) {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localSize = sizeof local;
    socklen_t peerSize = sizeof peer;
    if (::getsockname(connected, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        ::getpeername(connected, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
        return std::nullopt;
    const std::optional<Endpoint> mine = endpointOf(local);
    const std::optional<Endpoint> theirs = endpointOf(peer);
    if (!mine || !theirs) return std::nullopt;
    return std::pair(*mine, *theirs);
}

}  // namespace

std::optional<std::vector<uid_t>> LoopbackListeners::takingConnectionsTo(const sockaddr* address, std::size_t size) {
    assertBlockingAllowed("LoopbackListeners::takingConnectionsTo");
    if (address == nullptr) return std::nullopt;
    sockaddr_storage copy{};
    std::memcpy(&copy, address, std::min(size, sizeof copy));
    const bool complete = (copy.ss_family == AF_INET && size >= sizeof(sockaddr_in)) ||
                          (copy.ss_family == AF_INET6 && size >= sizeof(sockaddr_in6));
    const std::optional<Endpoint> target = complete ? endpointOf(copy) : std::nullopt;
    if (!target) return std::nullopt;
    // IPv4 addresses are held as mapped into IPv6 (::ffff:a.b.c.d): the kernel takes a mapped one as IPv4.
    const auto isMapped = [](const std::array<std::uint8_t, 16>& a) {
        return std::all_of(a.begin(), a.begin() + 10, [](std::uint8_t b) { return b == 0; }) && a[10] == 0xff &&
               a[11] == 0xff;
    };
    const auto takes = [&](const Endpoint& bound) {
        if (bound.address == target->address) return true;
        if (std::ranges::all_of(bound.address, [](std::uint8_t b) { return b == 0; })) return true;  // ::
        // 0.0.0.0 takes every IPv4 address.
        return isMapped(bound.address) && isMapped(target->address) &&
               std::all_of(bound.address.begin() + 12, bound.address.end(), [](std::uint8_t b) { return b == 0; });
    };
    std::vector<uid_t> owners;
    for (const int family : {AF_INET, AF_INET6}) {
        const bool asked = askSocketMonitor(family, 1U << kListenState, target->port, [&](const inet_diag_msg& socket) {
            if (takes(endpointOf(socket.idiag_family, socket.id.idiag_src, socket.id.idiag_sport)) &&
                std::ranges::find(owners, socket.idiag_uid) == owners.end())
                owners.push_back(socket.idiag_uid);
        });
        if (!asked) return std::nullopt;
    }
    return owners;
}

std::optional<uid_t> LoopbackListeners::peerOwnerIn(std::string_view table, int connected) {
    const std::optional<std::pair<Endpoint, Endpoint>> ends = endsOf(connected);
    if (!ends) return std::nullopt;
    const auto& [mine, theirs] = *ends;
    // "sl local_address rem_address st tx:rx tr:when retrnsmt uid ..."
    std::size_t start = 0;
    while (start < table.size()) {
        const std::size_t end = std::min(table.find('\n', start), table.size());
        const std::vector<std::string_view> f = fieldsOf(table.substr(start, end - start));
        start = end + 1;
        if (f.size() < 10 || !f[0].ends_with(':')) continue;
        const std::optional<unsigned> state = number<unsigned>(f[3], 16);
        if (!state || *state >= 32 || (kHeldStates & (1U << *state)) == 0) continue;
        if (!rowNames(f[1], theirs) || !rowNames(f[2], mine)) continue;
        if (const std::optional<uid_t> uid = number<uid_t>(f[7], 10)) return uid;
    }
    return std::nullopt;
}

std::optional<uid_t> LoopbackListeners::ownerOfPeer(int connected) {
    assertBlockingAllowed("LoopbackListeners::ownerOfPeer");
    const std::optional<std::pair<Endpoint, Endpoint>> ends = endsOf(connected);
    if (!ends) return std::nullopt;
    const auto& [mine, theirs] = *ends;
    // The other end: a socket whose own address is the peer's and whose peer is this one, of either family (a
    // program listening on every IPv6 address takes IPv4 connections on sockets of its family). The accepting side
    // becomes a full socket as the last step of the handshake reaches it, which may be a moment after this side's
    // connect() returned: it is looked for a few times.
    bool asked = false;
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::optional<uid_t> owner;
        for (const int family : {AF_INET, AF_INET6}) {
            asked = askSocketMonitor(family, kHeldStates, theirs.port,
                                     [&](const inet_diag_msg& socket) {
                                         const int f = socket.idiag_family;
                                         if (endpointOf(f, socket.id.idiag_src, socket.id.idiag_sport) == theirs &&
                                             endpointOf(f, socket.id.idiag_dst, socket.id.idiag_dport) == mine)
                                             owner = socket.idiag_uid;
                                     }) ||
                    asked;
        }
        if (owner) return owner;
        if (!asked) break;  // the text tables below
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (asked) return std::nullopt;
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const std::optional<std::string> table = fileText(path);
        if (!table) continue;
        if (const std::optional<uid_t> owner = peerOwnerIn(*table, connected)) return owner;
    }
    return std::nullopt;
}

}  // namespace orvan

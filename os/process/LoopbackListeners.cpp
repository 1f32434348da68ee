#include "os/process/LoopbackListeners.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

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

// The owners of one family's listening sockets on `port` that take loopback connections, asked of the kernel's
// socket monitor (sock_diag): it walks only the listening sockets on that port, where reading the text tables
// walks every socket of the machine. Nothing when the monitor cannot be asked.
std::optional<std::vector<uid_t>> askSocketMonitor(int family, int port, LoopbackListeners::Addresses addresses) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return std::nullopt;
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
    request.body.idiag_states = 1U << kListenState;
    request.body.id.idiag_sport = htons(static_cast<std::uint16_t>(port));
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof request)) {
        return std::nullopt;
    }
    std::vector<uid_t> owners;
    alignas(nlmsghdr) std::array<char, 16384> buffer{};
    for (;;) {
        const ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (received <= 0) {
            return std::nullopt;
        }
        const auto size = static_cast<std::size_t>(received);
        std::size_t at = 0;
        while (at + sizeof(nlmsghdr) <= size) {
            nlmsghdr header{};
            std::memcpy(&header, buffer.data() + at, sizeof header);
            if (header.nlmsg_len < sizeof header || at + header.nlmsg_len > size) break;
            if (header.nlmsg_type == NLMSG_DONE) {
                return owners;
            }
            if (header.nlmsg_type == NLMSG_ERROR) {
                return std::nullopt;
            }
            if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY && header.nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                inet_diag_msg socket{};
                std::memcpy(&socket, buffer.data() + at + NLMSG_HDRLEN, sizeof socket);
                const std::string address = tableForm(socket.id.idiag_src, socket.idiag_family == AF_INET6 ? 4 : 1);
                if (socket.idiag_state == kListenState && ntohs(socket.id.idiag_sport) == port &&
                    takesLoopback(address, addresses) && std::ranges::find(owners, socket.idiag_uid) == owners.end())
                    owners.push_back(socket.idiag_uid);
            }
            at += NLMSG_ALIGN(header.nlmsg_len);
        }
    }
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
        const std::optional<std::vector<uid_t>> found = askSocketMonitor(family, port, addresses);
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

}  // namespace orvan

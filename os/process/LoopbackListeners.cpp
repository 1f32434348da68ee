#include "os/process/LoopbackListeners.h"

#include <algorithm>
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

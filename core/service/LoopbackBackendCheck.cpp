/*
 * Settles, from a backend's URL, whether requests may go to a loopback port, and finds and
 * attaches the key for that backend's sign-in pages. The refusal and the key lookup both start
 * from placeOf, so an address it does not accept as loopback gets neither a refusal nor a key.
 * Port owners come through the caller's function, while the key comes from the environment and
 * file system at each call; nothing is cached here.
 */
#include "core/service/LoopbackBackendCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "base/Encoding.h"
#include "os/crypto/Crypto.h"

namespace orvan {

namespace {

constexpr const char* kTitle = "Orvan sent nothing";
constexpr const char* kRemedy = "Start your local backend (scripts/run), then start Orvan again.";

}  // namespace

std::optional<LoopbackBackendCheck::Place> LoopbackBackendCheck::placeOf(const URL& backend) {
    // The host is compared whole, so 127.0.0.1.example.com does not count as loopback.
    const std::string& host = backend.host();
    const bool ipv4 = host == "127.0.0.1";
    const bool both = host == "localhost" || host == "::1";
    if (!ipv4 && !both) return std::nullopt;
    int port = backend.port().value_or(0);
    if (port == 0) port = backend.scheme() == "https" ? 443 : backend.scheme() == "http" ? 80 : 0;
    if (port == 0) return std::nullopt;
    const std::string shown = (host == "::1" ? "[::1]" : host) + ":" + std::to_string(port);
    return Place{port, both ? LoopbackListeners::Addresses::ipv4AndIPv6 : LoopbackListeners::Addresses::ipv4, shown};
}

std::optional<LoopbackBackendCheck::Refusal> LoopbackBackendCheck::refusal(const URL& backend, uid_t me,
                                                                           const Listeners& listeners) {
    const std::optional<Place> place = placeOf(backend);
    if (!place) return std::nullopt;
    // An empty function counts as unknown owners, which leads to a refusal, unlike an empty list.
    const std::optional<std::vector<uid_t>> owners =
        listeners ? listeners(place->port, place->addresses) : std::nullopt;
    const std::string where = place->shown + ", where this build signs in";
    if (!owners) return Refusal{kTitle, "Orvan could not tell who listens on " + where + ". " + kRemedy};
    // A free port takes no request: they fail until the backend runs (scripts/run starts it on a free port too).
    std::string others;
    // With me = 1000 and owners {1000, 0}, others becomes "0"; one foreign owner is enough to
    // refuse.
    for (uid_t uid : *owners)
        if (uid != me) others += (others.empty() ? "" : ", ") + std::to_string(uid);
    if (others.empty()) return std::nullopt;
    return Refusal{kTitle, where + ", is held by another user's program (user id " + others +
                               "), which would read your sign-in and questions. Have it stopped, then start your "
                               "local backend (scripts/run) and Orvan again."};
}

std::optional<std::string> LoopbackBackendCheck::localBackendKey(const URL& backend) {
    const std::optional<Place> place = placeOf(backend);
    if (!place) return std::nullopt;
    std::string path;
    // An empty variable counts as unset. A named file that fails the checks below is final: the
    // runtime directory is not tried after it.
    if (const char* named = std::getenv("ORVAN_LOCAL_BACKEND_KEY_FILE"); named != nullptr && *named != '\0') {
        path = named;
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        path = std::string(runtime) + "/orvan-local-backend-" + std::to_string(place->port) + ".key";
    } else {
        return std::nullopt;
    }
    // O_NOFOLLOW fails on a symbolic link as the last path component, and O_NONBLOCK keeps a FIFO
    // from hanging the open before its type is checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat found {};
    std::array<char, 256> text{};
    ssize_t size = -1;
    // The checks use the open descriptor, so they describe the very file that is read, even if the
    // path is replaced meanwhile. Mode 0640 fails because 0640 & 077 is 040.
    if (::fstat(fd, &found) == 0 && S_ISREG(found.st_mode) && found.st_uid == ::geteuid() && (found.st_mode & 077) == 0)
        size = ::read(fd, text.data(), text.size());
    ::close(fd);
    // A full buffer may mean a cut-off key, so 255 bytes is the longest content accepted.
    if (size <= 0 || static_cast<std::size_t>(size) == text.size()) return std::nullopt;
    std::string key(text.data(), static_cast<std::size_t>(size));
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) key.pop_back();
    if (key.empty()) return std::nullopt;
    return key;
}

URL LoopbackBackendCheck::withLocalBackendKey(const URL& page, const URL& backend, const std::string& key) {
    if (page.scheme() != backend.scheme() || page.host() != backend.host() || page.port() != backend.port() ||
        !page.path().starts_with("/auth/device/"))
        return page;
    // The page's own key, not the run's: the address the browser is started with names only this hand-off.
    const std::string handoff = page.path().substr(std::string_view("/auth/device/").size());
    std::vector<QueryItem> items = page.queryItems();
    items.push_back({"key", base64URLEncode(crypto::hmacSHA256(toBytes(key), toBytes(handoff)))});
    return page.withQueryItems(items);
}

}  // namespace orvan

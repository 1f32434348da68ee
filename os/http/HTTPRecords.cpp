/*
 * Answers look-ups on the transfer records and words the messages of the transfer errors. Header
 * look-up, replacement and removal share one comparison that ignores ASCII case and scan the
 * fields from the front, so repeated names and their order are kept. Each error builds its message
 * once, as it is constructed, and keeps the raw values beside it for code that must act on them.
 */
#include "os/http/HTTPRecords.h"

#include <algorithm>
#include <cstring>

#include "base/Text.h"

namespace orvan {

std::size_t HTTPBodyParts::size() const {
    std::size_t total = 0;
    for (const Bytes& part : parts) total += part.size();
    return total;
}

Bytes HTTPBodyParts::joined() const {
    Bytes all;
    all.reserve(size());
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
    for (const auto& [key, v] : fields) {
        if (text::equalsIgnoringASCIICase(key, name)) return v;
    }
    return std::nullopt;
}

std::vector<std::string> HTTPHeaders::values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [key, v] : fields) {
        if (text::equalsIgnoringASCIICase(key, name)) out.push_back(v);
    }
    return out;
}

void HTTPHeaders::add(std::string name, std::string value) { fields.emplace_back(std::move(name), std::move(value)); }

void HTTPHeaders::set(std::string name, std::string value) {
    // Removal comes first, while `name` still holds its text; the next line moves it away. The new
    // field goes to the end: A:1, B:2 with set("a", "3") becomes B:2, a:3.
    remove(name);
    add(std::move(name), std::move(value));
}

// `name` must not view a string inside `fields`, since erasing moves those strings while the
// comparison still reads it.
void HTTPHeaders::remove(std::string_view name) {
    std::erase_if(fields, [&](const auto& field) { return text::equalsIgnoringASCIICase(field.first, name); });
}

std::string_view toString(HTTPError::Kind kind) {
    switch (kind) {
        case HTTPError::Kind::timedOut: return "timedOut";
        case HTTPError::Kind::network: return "network";
        case HTTPError::Kind::cancelled: return "cancelled";
        case HTTPError::Kind::notHTTP: return "notHTTP";
    }
    return "network";
}

// The base is initialised before the members, so the message copies `detail` before it is moved
// from. An empty detail also drops the colon: "HTTP timedOut".
HTTPError::HTTPError(Kind kind, std::string detail)
    : Error("HTTP " + std::string(toString(kind)) + (detail.empty() ? "" : ": " + detail)),
      kind(kind),
      detail(std::move(detail)) {}

DownloadTooLargeError::DownloadTooLargeError(std::int64_t maxBytes)
    : Error("download larger than " + std::to_string(maxBytes) + " bytes"), maxBytes(maxBytes) {}

namespace {

std::string refusedPeer(int port, std::optional<uid_t> owner, bool proxy) {
    const std::string where = (proxy ? "the proxy at port " : "port ") + std::to_string(port) + " of the loopback";
    if (!owner) return "nothing sent: who holds " + where + " could not be told";
    return "nothing sent: " + where + " is held by user " + std::to_string(*owner) + "'s program";
}

}  // namespace

LoopbackPeerError::LoopbackPeerError(int port, std::optional<uid_t> owner, bool proxy)
    : HTTPError(Kind::network, refusedPeer(port, owner, proxy)), port(port), owner(owner), proxy(proxy) {}

ResponseTooLargeError::ResponseTooLargeError(std::int64_t maxBytes)
    : Error("reply body larger than " + std::to_string(maxBytes) + " bytes"), maxBytes(maxBytes) {}

DownloadFileError::DownloadFileError(std::string operation, int errorNumber)
    : Error("download file " + operation + " failed: " + std::strerror(errorNumber)),
      operation(std::move(operation)),
      errorNumber(errorNumber) {}

std::string HTTPResponse::mediaType() const {
    std::string value = headers.value("Content-Type").value_or("");
    if (const auto semicolon = value.find(';'); semicolon != std::string::npos) value.erase(semicolon);
    const auto notSpace = [](unsigned char c) { return c != ' ' && c != '\t'; };
    value.erase(value.begin(), std::find_if(value.begin(), value.end(), notSpace));
    // base() turns the reverse position into the one just after the last character kept. "
    // Text/HTML ; charset=utf-8" is cut to " Text/HTML ", then trimmed and lowercased to
    // "text/html"; a value of blanks is already empty here.
    value.erase(std::find_if(value.rbegin(), value.rend(), notSpace).base(), value.end());
    return text::asciiLowercased(value);
}

}  // namespace orvan

/*
 * Builds each request from what the earlier replies gave: the node id of the first reply and the
 * document id of the second meet in the last request. `create` takes the title from `title` and
 * the idempotency keys from `key`. The first two replies are read through `decode`, `member` and
 * `plainID`, which all throw the same error, so a reply that does not fit ends the run before the
 * next request goes out.
 */
#include "chat/answers/CanvasFromDocument.h"

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Json.h"
#include "base/Text.h"
#include "base/URL.h"
#include "base/UUID.h"
#include "core/platform/SafePathID.h"
#include "core/service/OrvanAPIError.h"
#include "os/crypto/Crypto.h"

namespace orvan::CanvasFromDocument {

namespace {

// Cuts at the last dot of the last path part and keeps the directories before it. A dot that
// starts that part is no extension: "a/b.md" gives "a/b", while ".env" and "a.b/c" stay whole.
std::string withoutExtension(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot <= start) return std::string(name);
    return std::string(name.substr(0, dot));
}

OrvanAPIError invalidResponse() { return OrvanAPIError(200, "invalid_response", false); }

// A reply read through the depth-guarded reader: malformed or too deeply nested is the service's fault.
nlohmann::json decode(const Bytes& bytes) {
    std::optional<nlohmann::json> reply = tryParseJson(bytes);
    if (!reply) throw invalidResponse();
    return std::move(*reply);
}

// A required string member that is a plain id.
std::string plainID(const nlohmann::json& object, const char* key) {
    // The checks run in this order because `[]` on a const object needs the key to be there.
    if (!object.is_object() || !object.contains(key) || !object[key].is_string()) throw invalidResponse();
    std::string id = object[key].get<std::string>();
    if (!isSafePathID(id)) throw invalidResponse();
    return id;
}

// The result points into `object`, so the caller must hold the parsed reply in a variable for as
// long as it reads the member.
const nlohmann::json& member(const nlohmann::json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_object()) throw invalidResponse();
    return object[key];
}

// Name-based, so the same seed and step give the same key in every run, and the step keeps the
// requests of one run apart.
std::string key(const std::string& seed, const char* step) {
    static const UUID space = UUID::nameBased(UUID::URL, "https://orvan.app/canvas-from-document");
    return UUID::nameBased(space, seed + "\n" + step).lowercase();
}

}  // namespace

std::string title(std::string_view name, const Bytes& data) {
    // The cut at 4,096 bytes can fall inside a character, so the piece is sanitized before it is
    // searched.
    const std::size_t count = std::min<std::size_t>(data.size(), 4096);
    const std::string text = text::sanitizeUTF8(std::string_view(reinterpret_cast<const char*>(data.data()), count));
    std::string heading;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        // Lines are trimmed first, so an indented "  # Trip plan  " counts, while "#   " shrinks
        // to "#" and is passed over.
        const std::string_view line = text::trimAscii(
            std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start),
            text::spacesAndTabs);
        if (line.starts_with("# ")) {
            heading = std::string(text::trimAscii(line.substr(2), text::spacesAndTabs));
            break;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The name steps in only when no heading text was found. A heading of nothing but non-ASCII
    // white space still counts as found here, and after the wider trim below it ends as "Untitled
    // canvas", not as the name.
    std::string chosen = heading.empty() ? withoutExtension(name) : heading;
    chosen = text::trimWhitespace(chosen);
    if (chosen.empty()) chosen = "Untitled canvas";
    return text::graphemePrefix(chosen, 80);
}

Task<std::string> create(AuthorizedBackend backend, std::string name, Bytes data, std::string seed,
                         std::function<void()> refreshLibrary) {
    const std::string canvasTitle = title(name, data);
    const nlohmann::json created =
        decode(co_await backend.request({.method = "POST",
                                         .path = "api/v1/canvases",
                                         .body = nlohmann::json{{"title", canvasTitle}},
                                         .idempotencyKey = "orvan:canvas:create:" + key(seed, "create")}));
    const nlohmann::json& body = member(created, "data");
    const nlohmann::json& canvas = member(body, "canvas");
    if (!canvas.contains("id") || !canvas["id"].is_string()) throw invalidResponse();
    const std::string canvasID = canvas["id"].get<std::string>();
    const std::string nodeID = plainID(member(body, "node"), "id");

    // An empty file goes as one space, so the upload has a size of 1. Size and digest are taken
    // from these final bytes, before they are moved into the upload; `data` must not be read after
    // this line.
    Bytes content = data.empty() ? Bytes{' '} : std::move(data);
    const std::string digest = hexEncode(crypto::sha256(content));
    const nlohmann::json intent =
        decode(co_await backend.request({.method = "POST",
                                         .path = "api/v1/uploads",
                                         .body = nlohmann::json{{"filename", text::graphemePrefix(name, 240)},
                                                                {"size_bytes", content.size()},
                                                                {"mime_type", "text/markdown"},
                                                                {"checksum_sha256", digest}},
                                         .idempotencyKey = "orvan:canvas:upload:" + key(seed, "upload")}));
    const nlohmann::json& intentBody = member(intent, "data");
    // Both ids are checked before a byte is sent: the upload id becomes part of two paths below.
    const std::string uploadID = plainID(intentBody, "upload_id");
    const std::string documentID = plainID(intentBody, "document_id");
    // The bytes go to this upload's content address on the account backend, whatever else the reply names.
    const std::string contentPath = "api/v1/uploads/" + uploadID + "/content";
    co_await backend.upload(contentPath, std::move(content), "text/markdown");
    // This key comes from the upload id, not from the seed, so it belongs to this one upload.
    co_await backend.request({.method = "POST",
                              .path = "api/v1/uploads/" + uploadID + "/complete",
                              .idempotencyKey = "orvan:canvas:upload-complete:" + uploadID});
    co_await backend.request({.method = "POST",
                              .path = "api/v1/nodes/" + nodeID + "/attachments",
                              .body = nlohmann::json{{"document_id", documentID}},
                              .idempotencyKey = "orvan:canvas:attach:" + key(seed, "attach")});
    // Reached only when all five requests came through; an exception in one of them skips the
    // refresh.
    if (refreshLibrary) refreshLibrary();
    co_return canvasID;
}

}  // namespace orvan::CanvasFromDocument

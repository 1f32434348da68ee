/*
 * Forms the clipboard requests of the account platform and turns their replies into values. Calls
 * that return a decoded value build the request and hand its task to decoded(), which awaits it
 * and gives undecodable replies one common error. Reading content, removing and clearing need no
 * decoding and run as small coroutines that own a copy of the client. Each write carries an
 * idempotency key: adding and removing derive it from the item's id, clearing takes it from the
 * caller.
 */
#include "core/platform/PlatformClipboard.h"

#include <memory>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/UUID.h"
#include "core/service/OrvanAPIError.h"
#include "core/service/PathSegment.h"
#include "core/service/ServiceDecoder.h"

namespace orvan {
namespace {

const std::string kItems = "v1/clipboard/items";

// Three fraction digits, so sent times have millisecond precision; bodies, form fields and queries
// all use this form.
std::string dateText(TimePoint time) { return formatRFC3339(time, 3); }

// Depends on nothing but the client's item id, so adding the same item again, as text or image,
// repeats the same key: "a1" gives "orvan:clipboard:a1".
std::string itemKey(const std::string& clientItemID) { return "orvan:clipboard:" + clientItemID; }

template <class Reply>
Task<Reply> decoded(Task<std::pair<Bytes, HTTPResponse>> request) {
    // Awaited outside the try, so errors of the request itself reach the caller unchanged and only
    // decoding failures are replaced below.
    const auto reply = co_await std::move(request);
    std::optional<Reply> value;
    try {
        value.emplace(decodeServiceReply<Reply>(reply.first));
    } catch (const std::exception&) {}
    // Reports 200 without looking at the status received. Thrown after the catch block, so the
    // decoder's own exception is already gone.
    if (!value) throw OrvanAPIError::invalidResponse(200);
    co_return std::move(*value);
}

// Takes the client by value, so the coroutine holds its own copy and does not depend on the
// PlatformClipboard that started it. The bytes are returned as received.
Task<Bytes> readContent(PlatformClient client, std::string id) {
    auto request = client.send(kItems + "/" + pathSegment(id) + "/content", "GET");
    auto reply = co_await std::move(request);
    co_return std::move(reply.first);
}

Task<void> sendRemove(PlatformClient client, std::string id) {
    // The path gets the encoded segment, while the key below uses the id as given. Encoding inside
    // the coroutine makes a refused id fail through the task.
    const std::string segment = pathSegment(id);
    auto request = client.send(kItems + "/" + segment, "DELETE", {.idempotencyKey = "orvan:clipboard:delete:" + id});
    co_await std::move(request);
}

// The key must come from the caller: one built from the device alone would make a later clear look
// like a repeat of an earlier one.
Task<void> sendClear(PlatformClient client, std::string device, std::string key) {
    auto request = client.send(kItems, "DELETE", {.query = {{"device", std::move(device)}}, .idempotencyKey = key});
    co_await std::move(request);
}

void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

// nlohmann::json finds this by argument-dependent lookup. An exception from here becomes
// "invalid_response" in decoded().
void from_json(const nlohmann::json& j, ClipboardUsage& usage) {
    requireJsonObject(j);
    usage.bytes = jsonRequire<std::int64_t>(j, "bytes");
    usage.items = jsonRequire<std::int64_t>(j, "items");
    usage.limitBytes = jsonRequire<std::int64_t>(j, "limit_bytes");
}

Task<ClipboardItem> PlatformClipboard::addText(std::string text, std::string deviceID, std::string clientItemID,
                                               TimePoint copiedAt) const {
    nlohmann::json body = nlohmann::json::object();
    // Copied rather than moved, because the idempotency key still needs the id afterwards.
    body["client_item_id"] = clientItemID;
    body["copied_at"] = dateText(copiedAt);
    body["device_id"] = std::move(deviceID);
    body["kind"] = "text";
    body["text"] = std::move(text);
    return decoded<ClipboardItem>(
        client_.send(kItems, "POST", {.body = std::move(body), .idempotencyKey = itemKey(clientItemID)}));
}

// Matches the type exactly, and whatever is neither JPEG nor HEIC gets the PNG name. The part's
// Content-Type still repeats mimeType.
std::string PlatformClipboard::fileName(const std::string& mimeType) {
    if (mimeType == "image/jpeg") return "clip.jpg";
    if (mimeType == "image/heic") return "clip.heic";
    return "clip.png";
}

// Lays out the multipart body as three pieces to be sent one after another: all text before the
// image, the image, and the closing boundary. The image is moved into its piece, so its bytes are
// not copied into a larger buffer.
HTTPBodyParts PlatformClipboard::imageForm(Bytes image, const std::string& mimeType, std::int64_t width,
                                           std::int64_t height, const std::string& deviceID,
                                           const std::string& clientItemID, TimePoint copiedAt,
                                           const std::string& boundary) {
    Bytes head;
    const std::pair<const char*, std::string> fields[] = {
        {"device_id", deviceID},           {"client_item_id", clientItemID}, {"kind", "image"},
        {"copied_at", dateText(copiedAt)}, {"width", std::to_string(width)}, {"height", std::to_string(height)},
    };
    for (const auto& [name, value] : fields) {
        append(head, "--" + boundary + "\r\n");
        append(head, std::string("Content-Disposition: form-data; name=\"") + name + "\"\r\n\r\n");
        append(head, value);
        append(head, "\r\n");
    }
    append(head, "--" + boundary + "\r\n");
    append(head, "Content-Disposition: form-data; name=\"image\"; filename=\"" + fileName(mimeType) + "\"\r\n");
    // The blank line ends the part's headers; the image bytes follow directly.
    append(head, "Content-Type: " + mimeType + "\r\n\r\n");
    Bytes tail;
    // The leading line break belongs to the boundary, not to the image, and the two final hyphens
    // end the form.
    append(tail, "\r\n--" + boundary + "--\r\n");
    HTTPBodyParts form;
    form.parts.reserve(3);
    form.parts.push_back(std::move(head));
    form.parts.push_back(std::move(image));
    form.parts.push_back(std::move(tail));
    return form;
}

Task<ClipboardItem> PlatformClipboard::addImage(Bytes image, std::string mimeType, std::int64_t width,
                                                std::int64_t height, std::string deviceID, std::string clientItemID,
                                                TimePoint copiedAt) const {
    // Random, so the image bytes are very unlikely to contain it. The form and the Content-Type
    // header must name the same boundary, or the body cannot be split.
    const std::string boundary = "orvan-" + UUID::random().uppercase();
    auto body = std::make_shared<const HTTPBodyParts>(
        imageForm(std::move(image), mimeType, width, height, deviceID, clientItemID, copiedAt, boundary));
    return decoded<ClipboardItem>(client_.send(kItems, "POST",
                                               {.sharedBody = std::move(body),
                                                .contentType = "multipart/form-data; boundary=" + boundary,
                                                .idempotencyKey = itemKey(clientItemID)}));
}

Task<Page<ClipboardItem>> PlatformClipboard::items(std::string device, std::optional<TimePoint> updatedSince,
                                                   std::optional<std::string> cursor, int limit) const {
    // Device and limit are sent in every request; the other two only when given.
    PlatformClient::Query query{{"device", std::move(device)}, {"limit", std::to_string(limit)}};
    if (updatedSince) query.emplace_back("updated_since", dateText(*updatedSince));
    if (cursor) query.emplace_back("cursor", std::move(*cursor));
    return decoded<Page<ClipboardItem>>(client_.send(kItems, "GET", {.query = std::move(query)}));
}

Task<Bytes> PlatformClipboard::content(std::string id) const { return readContent(client_, std::move(id)); }

Task<void> PlatformClipboard::remove(std::string id) const { return sendRemove(client_, std::move(id)); }

Task<void> PlatformClipboard::clear(std::string device, std::string key) const {
    return sendClear(client_, std::move(device), std::move(key));
}

Task<ClipboardUsage> PlatformClipboard::usage() const {
    return decoded<ClipboardUsage>(client_.send("v1/clipboard/usage", "GET"));
}

}  // namespace orvan

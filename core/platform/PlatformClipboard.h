#pragma once

// PlatformClipboard: the client of the account platform's clipboard: add a text or an image, list a page of
// items, fetch an item's content, delete one item, clear one device's items, read the usage. A small value
// around one PlatformClient, made on demand while signed in; it keeps no state between calls. Every call goes
// through PlatformClient::send with a minimum token validity of 60 seconds (shared headers, 30-second
// time-out, one resend after a first 401, one error type). A 2xx reply that does not read as the expected
// record fails with OrvanAPIError {200, "invalid_response", not retryable}.
//
// Item ids always stay one path segment: an empty id, "." or ".." fails with OrvanAPIError {0,
// "invalid_request", not retryable} before anything is sent. Each returned task keeps its own copy of what it
// needs: it may be awaited after the value is gone.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/Time.h"
#include "base/async/Task.h"
#include "core/platform/ClipboardItem.h"
#include "core/platform/Page.h"
#include "core/service/PlatformClient.h"

namespace orvan {

// The account's clipboard usage, {"items", "bytes", "limit_bytes"}, all required integers.
struct ClipboardUsage {
    std::int64_t bytes = 0;
    std::int64_t items = 0;
    std::int64_t limitBytes = 0;

    bool operator==(const ClipboardUsage&) const = default;
};

void from_json(const nlohmann::json& j, ClipboardUsage& usage);

class PlatformClipboard {
public:
    // The largest image (and record) the platform takes, in bytes; shown to people as "20 MB". Callers check
    // it before they send; addImage itself sends whatever it is given.
    static constexpr std::int64_t maximumImageBytes = 20'000'000;

    explicit PlatformClipboard(PlatformClient client) : client_(std::move(client)) {}

    const PlatformClient& client() const noexcept { return client_; }

    // POST "v1/clipboard/items" with {"client_item_id", "copied_at", "device_id", "kind": "text", "text"} and the
    // idempotency key "orvan:clipboard:" + client item id. The date is UTC with milliseconds and "Z".
    Task<ClipboardItem> addText(std::string text, std::string deviceID, std::string clientItemID,
                                TimePoint copiedAt) const;

    // POST "v1/clipboard/items" as multipart form data (boundary "orvan-" + an upper-case UUID, made once per
    // call): the fields device_id, client_item_id, kind "image", copied_at, width, height, then the file part
    // "image" named "clip.jpg" for "image/jpeg", "clip.heic" for "image/heic", else "clip.png", with the media
    // type as given. Same idempotency key as addText.
    Task<ClipboardItem> addImage(Bytes image, std::string mimeType, std::int64_t width, std::int64_t height,
                                 std::string deviceID, std::string clientItemID, TimePoint copiedAt) const;

    // GET "v1/clipboard/items" with "device", "limit", then "updated_since" and "cursor" when given.
    Task<Page<ClipboardItem>> items(std::string device, std::optional<TimePoint> updatedSince,
                                    std::optional<std::string> cursor, int limit) const;

    // GET "v1/clipboard/items/<id>/content": the reply's bytes unchanged.
    Task<Bytes> content(std::string id) const;

    // DELETE "v1/clipboard/items/<id>" with the idempotency key "orvan:clipboard:delete:" + id.
    Task<void> remove(std::string id) const;

    // DELETE "v1/clipboard/items?device=<device>" with the caller's idempotency key (one per clearing).
    Task<void> clear(std::string device, std::string key) const;

    // GET "v1/clipboard/usage".
    Task<ClipboardUsage> usage() const;

    // The multipart body addImage sends, for a given boundary (exposed for the tests of its layout): the fields
    // and the file part's head, the image itself (moved in, never copied), then the closing boundary.
    static HTTPBodyParts imageForm(Bytes image, const std::string& mimeType, std::int64_t width, std::int64_t height,
                                   const std::string& deviceID, const std::string& clientItemID, TimePoint copiedAt,
                                   const std::string& boundary);
    // "clip.jpg", "clip.heic" or "clip.png" by the exact media type.
    static std::string fileName(const std::string& mimeType);

private:
    PlatformClient client_;
};

}  // namespace orvan

#include "core/platform/ClipboardItem.h"

#include "base/Json.h"

namespace orvan {

void from_json(const nlohmann::json& j, ClipboardItem& item) {
    requireJsonObject(j);
    item.id = jsonRequire<std::string>(j, "id");
    item.clientItemID = jsonRequire<std::string>(j, "client_item_id");
    item.kind = jsonRequire<std::string>(j, "kind");
    item.text = jsonOptional<std::string>(j, "text");
    item.preview = jsonOptional<std::string>(j, "preview");
    item.mediaType = jsonOptional<std::string>(j, "media_type");
    item.width = jsonOptional<std::int64_t>(j, "width");
    item.height = jsonOptional<std::int64_t>(j, "height");
    item.sizeBytes = jsonRequire<std::int64_t>(j, "size_bytes");
    item.deviceID = jsonRequire<std::string>(j, "device_id");
    item.devicePlatform = jsonOptional<std::string>(j, "device_platform");
    item.copiedAt = jsonOptional<TimePoint>(j, "copied_at");
    item.createdAt = jsonRequire<TimePoint>(j, "created_at");
}

}  // namespace orvan

#include "core/platform/ClipboardItem.h"

#include <gtest/gtest.h>

#include "base/Json.h"

namespace orvan {
namespace {

nlohmann::json minimalItem() {
    return nlohmann::json::parse(R"({"id":"c1","client_item_id":"ab12","kind":"text","size_bytes":5,
                                     "device_id":"d1","created_at":"2026-03-10T14:30:00Z"})");
}

TEST(ClipboardItem, ReadsEveryMember) {
    const auto item = jsonDecode<ClipboardItem>(nlohmann::json::parse(R"({
        "id":"c2","client_item_id":"ff00","kind":"image","text":null,"preview":"A chart","media_type":"image/png",
        "width":1920,"height":1080,"size_bytes":204800,"device_id":"d2","device_platform":"ios",
        "copied_at":"2026-03-10T14:29:59.250Z","created_at":"2026-03-10T14:30:00Z","pinned":true})"));
    ClipboardItem expected{.id = "c2",
                           .clientItemID = "ff00",
                           .kind = "image",
                           .text = std::nullopt,
                           .preview = "A chart",
                           .mediaType = "image/png",
                           .width = 1920,
                           .height = 1080,
                           .sizeBytes = 204800,
                           .deviceID = "d2",
                           .devicePlatform = "ios",
                           .copiedAt = parseRFC3339("2026-03-10T14:29:59.250Z"),
                           .createdAt = parseRFC3339("2026-03-10T14:30:00Z")};
    EXPECT_EQ(item, expected);

    const auto plain = jsonDecode<ClipboardItem>(minimalItem());
    EXPECT_EQ(plain.text, std::nullopt);
    EXPECT_EQ(plain.width, std::nullopt);
    EXPECT_EQ(plain.copiedAt, std::nullopt);
    EXPECT_EQ(plain.sizeBytes, 5);
}

TEST(ClipboardItem, RefusesFaultyRecords) {
    struct Case {
        const char* key;
        nlohmann::json value;  // null with `remove` drops the key
        bool remove;
    };
    const Case cases[] = {
        {"id", nullptr, true},
        {"client_item_id", nullptr, false},
        {"kind", 1, false},
        {"size_bytes", nullptr, true},
        {"size_bytes", "5", false},
        {"device_id", nullptr, true},
        {"created_at", nullptr, true},
        {"created_at", "2026-03-10 14:30:00", false},
        {"copied_at", "now", false},
        {"width", 1.5, false},
        {"text", 3, false},
    };
    for (const auto& c : cases) {
        auto j = minimalItem();
        if (c.remove) j.erase(c.key);
        else j[c.key] = c.value;
        EXPECT_THROW(jsonDecode<ClipboardItem>(j), JsonError) << c.key << " = " << c.value.dump();
    }
    EXPECT_THROW(jsonDecode<ClipboardItem>(nlohmann::json::array()), JsonError);
}

}  // namespace
}  // namespace orvan

#pragma once

// Page: one page of a platform list, {"items": [...], "next_cursor": "..."}. Read from JSON only, never
// written. "items" is required and must be an array whose every element reads as Item (one element that
// fails fails the page); "next_cursor" is optional, and a missing key and null both mean "last page".
// Other keys are ignored.

#include <optional>
#include <string>
#include <vector>

#include "base/Json.h"

namespace orvan {

template <class Item>
struct Page {
    std::vector<Item> items;
    std::optional<std::string> nextCursor;

    bool operator==(const Page&) const = default;
};

template <class Item>
void from_json(const nlohmann::json& j, Page<Item>& page) {
    page.items = jsonRequire<std::vector<Item>>(j, "items");
    page.nextCursor = jsonOptional<std::string>(j, "next_cursor");
}

}  // namespace orvan

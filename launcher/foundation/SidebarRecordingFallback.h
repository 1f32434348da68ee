#pragma once

#include <set>
#include <string>
#include <vector>

#include "base/Text.h"

namespace orvan {

// The recordings that the account library's own listing does not show.
namespace SidebarRecordingFallback {

// The items whose id (lower-cased) is neither in `listed` nor in `deleted` (both compared lower-cased), in
// their order, duplicates kept.
template <class Item, class IdOf>
std::vector<Item> missing(const std::vector<Item>& items, IdOf id, const std::set<std::string>& listed,
                          const std::set<std::string>& deleted) {
    std::set<std::string> listedLower;
    std::set<std::string> deletedLower;
    for (const auto& each : listed) listedLower.insert(text::lowercased(each, ""));
    for (const auto& each : deleted) deletedLower.insert(text::lowercased(each, ""));
    std::vector<Item> kept;
    for (const auto& item : items) {
        const std::string key = text::lowercased(id(item), "");
        if (!listedLower.contains(key) && !deletedLower.contains(key)) kept.push_back(item);
    }
    return kept;
}

}  // namespace SidebarRecordingFallback

}  // namespace orvan

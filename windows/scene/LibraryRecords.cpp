#include "windows/scene/LibraryRecords.h"

#include <array>

#include <nlohmann/json.hpp>

#include "base/Json.h"

namespace orvan {
namespace {

constexpr std::array<std::string_view, 4> kKinds = {"all", "chats", "canvases", "recordings"};
constexpr std::array<std::string_view, 7> kStatuses = {"all",  "running",  "recording",      "needsAttention",
                                                       "done", "archived", "recentlyDeleted"};
constexpr std::array<std::string_view, 4> kActivities = {"all", "today", "week", "month"};
constexpr std::array<std::string_view, 3> kGroupings = {"date", "type", "none"};
constexpr std::array<std::string_view, 3> kSortings = {"lastActivity", "created", "title"};

template <class E, std::size_t N>
bool readCase(const nlohmann::json& object, const char* key, const std::array<std::string_view, N>& names, E& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return false;
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == it->get_ref<const std::string&>()) {
            out = static_cast<E>(i);
            return true;
        }
    }
    return false;
}

bool readFlag(const nlohmann::json& object, const char* key, bool& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
}

}  // namespace

std::string_view toString(LibraryFilter::Kinds value) noexcept { return kKinds[static_cast<std::size_t>(value)]; }
std::string_view toString(LibraryFilter::Status value) noexcept { return kStatuses[static_cast<std::size_t>(value)]; }
std::string_view toString(LibraryFilter::Activity value) noexcept {
    return kActivities[static_cast<std::size_t>(value)];
}
std::string_view toString(LibraryFilter::Grouping value) noexcept {
    return kGroupings[static_cast<std::size_t>(value)];
}
std::string_view toString(LibraryFilter::Sorting value) noexcept { return kSortings[static_cast<std::size_t>(value)]; }

std::string_view toString(LibraryItem::Kind kind) noexcept {
    switch (kind) {
        case LibraryItem::Kind::chat: return "chat";
        case LibraryItem::Kind::canvas: return "canvas";
        case LibraryItem::Kind::recording: return "recording";
    }
    return "chat";
}

std::string LibraryItem::key() const {
    std::string out(toString(kind));
    out += ':';
    out += id;
    return out;
}

bool LibraryFilter::isUnrefined() const {
    return !publishedOnly && !withFolder && status == Status::all && activity == Activity::all &&
           grouping == Grouping::date && sorting == Sorting::lastActivity;
}

Bytes LibraryFilter::encoded() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["kinds"] = toString(kinds);
    object["publishedOnly"] = publishedOnly;
    object["withFolder"] = withFolder;
    object["status"] = toString(status);
    object["activity"] = toString(activity);
    object["grouping"] = toString(grouping);
    object["sorting"] = toString(sorting);
    return toBytes(object.dump());
}

std::optional<LibraryFilter> LibraryFilter::decode(const Bytes& data) {
    const std::optional<nlohmann::json> object = tryParseJson(data);
    if (!object || !object->is_object()) return std::nullopt;
    LibraryFilter filter;
    const bool read =
        readCase(*object, "kinds", kKinds, filter.kinds) && readFlag(*object, "publishedOnly", filter.publishedOnly) &&
        readFlag(*object, "withFolder", filter.withFolder) && readCase(*object, "status", kStatuses, filter.status) &&
        readCase(*object, "activity", kActivities, filter.activity) &&
        readCase(*object, "grouping", kGroupings, filter.grouping) &&
        readCase(*object, "sorting", kSortings, filter.sorting);
    if (!read) return std::nullopt;
    return filter;
}

}  // namespace orvan

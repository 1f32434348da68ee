/*
 * Keeps the window entries in one vector whose order is the recency order, and turns that vector
 * into JSON bytes and back. Opening or using a window moves its entry to the front, and the
 * choosing methods scan from the front, so the first match is the most recent one. Lookups by id
 * are linear and stop at the first hit, which relies on ids being unique: opened() and restoring()
 * see to that, while the constructor takes its entries as given. Writing goes from entryJson() to
 * placeJson(); reading mirrors it from readEntry() to readPlace().
 */
#include "windows/roster/WindowRoster.h"

#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "base/Json.h"

namespace orvan {
namespace {

using Json = nlohmann::ordered_json;

// The JSON type keeps insertion order, so the order of these assignments is the order of the
// stored keys. An absent optional writes no key, while an empty string is written as "" and so
// stays distinct from it.
Json placeJson(const WindowPlace& place) {
    Json out = Json::object();
    out["section"] = std::string(place.section.key());
    if (place.chat) out["chat"] = *place.chat;
    if (place.canvasRoute) out["canvasRoute"] = *place.canvasRoute;
    if (place.canvas) out["canvas"] = *place.canvas;
    if (place.recording) out["recording"] = *place.recording;
    out["recorder"] = place.recorder;
    return out;
}

Json entryJson(const WindowRoster::Entry& entry) {
    Json out = Json::object();
    out["id"] = entry.id.uppercase();
    out["place"] = placeJson(entry.place);
    if (entry.frame) out["frame"] = *entry.frame;
    out["hidden"] = entry.hidden;
    out["sidebarCollapsed"] = entry.sidebarCollapsed;
    return out;
}

std::optional<std::string> optionalText(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool optionalFlag(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// The section and the recorder flag are required, and a failure in either rejects the whole place.
// The four texts are optional, so a wrong type there loses just that text.
std::optional<WindowPlace> readPlace(const nlohmann::json& object, const WindowSectionList& sections) {
    if (!object.is_object()) return std::nullopt;
    const auto section = object.find("section");
    const auto recorder = object.find("recorder");
    if (section == object.end() || !section->is_string()) return std::nullopt;
    if (recorder == object.end() || !recorder->is_boolean()) return std::nullopt;
    // The type check above has to come first, since get_ref throws when the value is not a string.
    const std::optional<WindowSection> parsed = sections.find(section->get_ref<const std::string&>());
    if (!parsed) return std::nullopt;
    WindowPlace place;
    place.section = *parsed;
    place.chat = optionalText(object, "chat");
    place.canvasRoute = optionalText(object, "canvasRoute");
    place.canvas = optionalText(object, "canvas");
    place.recording = optionalText(object, "recording");
    place.recorder = recorder->get<bool>();
    return place;
}

std::optional<WindowRoster::Entry> readEntry(const nlohmann::json& object, const WindowSectionList& sections) {
    if (!object.is_object()) return std::nullopt;
    const auto id = object.find("id");
    const auto place = object.find("place");
    if (id == object.end() || !id->is_string() || place == object.end()) return std::nullopt;
    auto uuid = UUID::parse(id->get_ref<const std::string&>());
    auto readPlaceValue = readPlace(*place, sections);
    if (!uuid || !readPlaceValue) return std::nullopt;
    WindowRoster::Entry entry;
    entry.id = *uuid;
    entry.place = std::move(*readPlaceValue);
    entry.frame = optionalText(object, "frame");
    entry.hidden = optionalFlag(object, "hidden");
    entry.sidebarCollapsed = optionalFlag(object, "sidebarCollapsed");
    return entry;
}

}  // namespace

std::vector<UUID> WindowRoster::ids() const {
    std::vector<UUID> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(e.id);
    return out;
}

const WindowRoster::Entry* WindowRoster::entry(const UUID& id) const {
    for (const Entry& e : entries_) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

WindowRoster::Entry* WindowRoster::find(const UUID& id) {
    for (Entry& e : entries_) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

void WindowRoster::opened(const UUID& id, WindowPlace place, std::optional<std::string> frame, bool sidebarCollapsed) {
    // Any older entry goes first, so that the id occurs once after the insert.
    closed(id);
    entries_.insert(entries_.begin(), Entry{id, std::move(place), std::move(frame), false, sidebarCollapsed});
}

void WindowRoster::used(const UUID& id) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) return;
    // The entry is moved out before the erase, which invalidates the iterator. With [A, B, C],
    // using C gives [C, A, B].
    Entry entry = std::move(*it);
    entries_.erase(it);
    entry.hidden = false;
    entries_.insert(entries_.begin(), std::move(entry));
}

void WindowRoster::moved(const UUID& id, std::optional<WindowPlace> place, std::optional<std::string> frame,
                         std::optional<bool> sidebarCollapsed) {
    Entry* e = find(id);
    if (e == nullptr) return;
    // An absent argument means "leave as it is", so this method can replace a frame but cannot
    // clear one.
    if (place) e->place = std::move(*place);
    if (frame) e->frame = std::move(*frame);
    if (sidebarCollapsed) e->sidebarCollapsed = *sidebarCollapsed;
}

WindowRoster::Choice WindowRoster::choose(const std::optional<WindowItem>& item, const std::optional<UUID>& key) const {
    if (item) {
        // The hidden flag is not looked at, so the caller may be handed a hidden window.
        for (const Entry& e : entries_) {
            if (e.place.shows(*item)) return Choice::showing(e.id);
        }
    }
    // The key id is checked against the roster, and an unknown one falls through to the front
    // entry.
    if (key && entry(*key) != nullptr) return Choice::use(*key);
    if (entries_.empty()) return Choice::newWindow();
    return Choice::use(entries_.front().id);
}

WindowRoster::Choice WindowRoster::chooseOwnWindow(const WindowItem& item) const {
    for (const Entry& e : entries_) {
        if (e.place.shows(item)) return Choice::showing(e.id);
    }
    return Choice::newWindow();
}

WindowRoster::Closing WindowRoster::closing(const UUID& id) const {
    // The window's own hidden flag plays no part. With A visible and B hidden, closing A gives
    // hide, but closing B gives close, because A remains visible.
    const bool otherVisible =
        std::any_of(entries_.begin(), entries_.end(), [&id](const Entry& e) { return e.id != id && !e.hidden; });
    return otherVisible ? Closing::close : Closing::hide;
}

void WindowRoster::closed(const UUID& id) {
    std::erase_if(entries_, [&id](const Entry& e) { return e.id == id; });
}

void WindowRoster::hid(const UUID& id) {
    if (Entry* e = find(id)) e->hidden = true;
}

std::optional<Bytes> WindowRoster::encoded() const {
    Json windows = Json::array();
    for (const Entry& e : entries_) windows.push_back(entryJson(e));
    Json document = Json::object();
    document["version"] = Saved::currentVersion;
    document["windows"] = std::move(windows);
    // Strings are checked for valid UTF-8 when the document is dumped, not when it is built, so
    // the dump has to be inside the try block.
    try {
        const std::string text = document.dump();
        return Bytes(text.begin(), text.end());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;  // text that is not UTF-8
    }
}

WindowRoster WindowRoster::restoring(const std::optional<Bytes>& data, const WindowSectionList& sections) {
    if (!data) return {};
    const std::optional<nlohmann::json> parsed = tryParseJson(*data);
    if (!parsed || !parsed->is_object()) return {};
    const nlohmann::json& document = *parsed;
    const auto version = document.find("version");
    const auto windows = document.find("windows");
    if (version == document.end() || !version->is_number_integer()) return {};
    // The integer check above comes first, so a version stored as "1" or 1.0 is refused before
    // this comparison.
    if (version->get<std::int64_t>() != Saved::currentVersion) return {};
    if (windows == document.end() || !windows->is_array()) return {};

    std::vector<Entry> entries;
    std::unordered_set<UUID> seen;
    for (const nlohmann::json& item : *windows) {
        auto entry = readEntry(item, sections);
        // The entry is read before its id is recorded, so a damaged entry does not use up the id
        // and a later sound one with the same id is still kept.
        if (!entry || !seen.insert(entry->id).second) continue;
        entries.push_back(std::move(*entry));
    }
    // The emptiness test is needed because all_of is true for an empty range, and front() needs an
    // element. Two hidden entries come back as visible, hidden; if one is already visible, nothing
    // changes.
    if (!entries.empty() && std::all_of(entries.begin(), entries.end(), [](const Entry& e) { return e.hidden; })) {
        entries.front().hidden = false;
    }
    return WindowRoster(std::move(entries));
}

}  // namespace orvan

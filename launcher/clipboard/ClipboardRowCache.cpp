/*
 * Keeps two generations of entries for local records and for cloud items. A reading starts with
 * begin, which makes the current entries the previous ones; local and cloud then go through find,
 * which moves an unchanged entry back or makes a new one. Search answers and weighed texts live
 * inside the entries, so they survive with them. weighedBytes_ must match the weighed texts still
 * held, which is why entries pass through forget before they are dropped or replaced.
 */
#include "launcher/clipboard/ClipboardRowCache.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace orvan {

namespace {

// The branch is chosen at compile time because the two accessors return different pointer types;
// the result is null when the origin holds the other kind.
template <class Value>
const Value* payload(const LauncherClipboardItem::Origin& origin) {
    if constexpr (std::is_same_v<Value, ClipboardRecord>) {
        return origin.localRecord();
    } else {
        return origin.cloudItem();
    }
}

}  // namespace

void ClipboardRowCache::begin() {
    weighedThisReading_ = 0;
    for (Entries* entries : {&local_, &cloud_}) {
        for (const auto& [id, entry] : entries->previous) forget(entry);
        entries->previous = std::move(entries->current);
        // A moved-from map has no guaranteed contents, so it is emptied explicitly before the new
        // reading fills it.
        entries->current.clear();
    }
}

template <class Value, class Title>
const ClipboardRowCache::Entry& ClipboardRowCache::find(Entries& entries, const Value& value, const Title& title) {
    if (auto it = entries.current.find(value.id); it != entries.current.end()) {
        // The same id twice in one reading: the later value wins only when it differs.
        const Value* shared = payload<Value>(it->second.origin);
        if (shared && *shared == value) return it->second;
        forget(it->second);
        it->second =
            Entry{LauncherClipboardItem::Origin{std::make_shared<const Value>(value)}, title(value), std::nullopt};
        return it->second;
    }
    // Extracting moves the whole node, so an unchanged entry keeps its payload, last answer and
    // weighed texts without a copy. A changed one is already out of the map, where the next begin
    // cannot see it, so its bytes are subtracted here.
    if (auto node = entries.previous.extract(value.id)) {
        const Value* shared = payload<Value>(node.mapped().origin);
        if (shared && *shared == value) return entries.current.insert(std::move(node)).position->second;
        forget(node.mapped());
    }
    auto made = entries.current.emplace(
        value.id,
        Entry{LauncherClipboardItem::Origin{std::make_shared<const Value>(value)}, title(value), std::nullopt});
    return made.first->second;
}

const ClipboardRowCache::Entry& ClipboardRowCache::local(const ClipboardRecord& record) {
    return find(local_, record, [](const ClipboardRecord& r) { return r.title(); });
}

const ClipboardRowCache::Entry& ClipboardRowCache::cloud(
    const ClipboardItem& item, const std::function<std::string(const ClipboardItem&)>& title) {
    return find(cloud_, item, title);
}

void ClipboardRowCache::forget(const Entry& entry) {
    if (entry.weighed) weighedBytes_ -= entry.weighed->memoryBytes();
    entry.weighed.reset();
}

const ClipboardSearchTexts* ClipboardRowCache::weighed(const Entry& entry, const text::Collator& collator,
                                                       const std::string& rules, bool titleOnly) {
    const ClipboardRecord* record = entry.origin.localRecord();
    // Texts weighed whole also serve a title-only request, but a record weighed by title alone is
    // weighed again when its text is wanted. A cloud item has only its title, so either form will
    // do.
    if (entry.weighed && entry.weighed->rules == rules && (titleOnly || !entry.weighed->titleOnly || !record)) {
        return entry.weighed.get();
    }
    const bool whole = record && !titleOnly;
    const std::size_t size =
        entry.title.size() + (whole ? record->source.size() + (record->text ? record->text->size() : 0) : 0);
    // The first text of a reading passes whatever its size: one of 300 KiB is weighed, and then
    // even one more byte is refused until begin resets the count.
    if (weighedBytes_ >= weighedBudget || (weighedThisReading_ > 0 && weighedThisReading_ + size > weighedPerReading)) {
        return nullptr;
    }
    weighedThisReading_ += size;
    forget(entry);
    auto made = std::make_shared<ClipboardSearchTexts>(whole ? ClipboardSearchTexts::of(*record, entry.title, collator)
                                                             : ClipboardSearchTexts::of(entry.title, collator));
    weighedBytes_ += made->memoryBytes();
    entry.weighed = std::move(made);
    return entry.weighed.get();
}

bool ClipboardRowCache::titleHolds(
    const LauncherClipboardItem& row, const std::string& query,
    const std::function<bool(const std::string& title, const ClipboardSearchTexts* weighed)>& search,
    const text::Collator& collator, const std::string& rules) {
    Entry* entry = nullptr;
    if (const ClipboardRecord* record = row.origin.localRecord()) {
        const auto it = local_.current.find(record->id);
        if (it != local_.current.end()) entry = &it->second;
    } else if (const ClipboardItem* item = row.origin.cloudItem()) {
        const auto it = cloud_.current.find(item->id);
        if (it != cloud_.current.end()) entry = &it->second;
    }
    // The entry's stored answer belongs to its own title, so a row titled otherwise is searched
    // directly and nothing is stored.
    if (!entry || entry->title != row.title) return search(row.title, nullptr);
    return answer(*entry, query, [&] { return search(row.title, weighed(*entry, collator, rules)); });
}

bool ClipboardRowCache::answer(const Entry& entry, const std::string& key, const std::function<bool()>& search) {
    // One slot per entry: asking "ab", "abc", then "ab" again searches three times. titleHolds
    // shares this slot, so different kinds of search need different keys.
    if (!entry.searched || entry.searched->first != key) entry.searched = {key, search()};
    return entry.searched->second;
}

}  // namespace orvan

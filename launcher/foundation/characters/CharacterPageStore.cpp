/*
 * Serves a catalogue from JSON files, either page by page or built into one in-memory library. The
 * public operations that touch the caches first enter strand_, then call the plain load functions,
 * which rely on that and do no locking of their own. A family request goes from index to page to
 * position, with each level cached as it is read. Shelf searches walk the pages in order and apply
 * the rules in character_search, while library() reads the pages itself and keeps only the
 * finished result.
 */
#include "launcher/foundation/characters/CharacterPageStore.h"

#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/Json.h"
#include "base/async/Cancellation.h"
#include "launcher/foundation/characters/CharacterCatalog.h"

namespace orvan {

namespace {

// The largest data file we ship is well below this; anything larger is not ours.
constexpr std::size_t kMaxDataFileBytes = 32 * 1024 * 1024;

// The key serves both as cache key and as file name without its extension: page 3 ends in
// "-page-3" and is read from the file ending in "-page-3.json".
std::string pageKey(CharacterKind kind, std::int64_t number) {
    return std::string(toString(kind)) + "-page-" + std::to_string(number);
}

}  // namespace

// Found by nlohmann/json through argument-dependent lookup, so it has to stay in the namespace of
// the store.
void from_json(const nlohmann::json& j, CharacterPageStore::Index& index) {
    requireJsonObject(j);
    index.sections = jsonRequire<std::vector<CharacterShelf>>(j, "sections");
    index.glyphs = jsonRequire<CharacterGlyphMap>(j, "glyphs");
    index.count = jsonRequire<std::int64_t>(j, "count");
}

const std::shared_ptr<CharacterPageStore>& CharacterPageStore::shared() {
    // Never destroyed: tasks may still hold the store while the process exits.
    static const auto* store = new std::shared_ptr<CharacterPageStore>(std::make_shared<CharacterPageStore>(6));
    // The 6 is the capacity, the number of pages that loadPage keeps in pages_.
    return *store;
}

std::filesystem::path CharacterPageStore::defaultResourcesFolder() { return CharacterCatalog::resourcesFolder(); }

CharacterPageStore::CharacterPageStore(std::int64_t capacity, std::filesystem::path resources, Executor& executor)
    : capacity_(std::max<std::int64_t>(capacity, 1)), resources_(std::move(resources)), strand_(executor) {}

nlohmann::json CharacterPageStore::readResource(const std::string& name) const {
    std::optional<Bytes> data = readFileIfExists(resources_ / (name + ".json"), kMaxDataFileBytes);
    if (!data) throw CharacterFileMissingError();
    return parseJson(*data);
}

// The index is stored only after it has been read and decoded, so a failure leaves nothing behind
// and the next call tries again.
const CharacterPageStore::Index& CharacterPageStore::loadIndex(CharacterKind kind) {
    if (auto it = indices_.find(kind); it != indices_.end()) return it->second;
    Index index = jsonDecode<Index>(readResource(std::string(toString(kind)) + "-index"));
    return indices_.emplace(kind, std::move(index)).first->second;
}

// Looks in pages_, then in decoded_, and reads the file last. With capacity 2, asking for pages 0,
// 1, 0, 2 leaves 0 and 2 in pages_, since the second request for 0 made 1 the oldest.
const CharacterPageStore::Page& CharacterPageStore::loadPage(std::int64_t number, CharacterKind kind) {
    const std::string key = pageKey(kind, number);
    // Removing the key before adding it keeps it in the list once, so the list's length can be
    // compared with the capacity.
    recency_.erase(std::remove(recency_.begin(), recency_.end(), key), recency_.end());
    recency_.push_back(key);
    if (auto it = pages_.find(key); it != pages_.end()) return *it->second;
    SharedPage page;
    if (auto it = decoded_.find(key); it != decoded_.end()) {
        page = it->second;
    } else {
        page = std::make_shared<const Page>(jsonDecode<Page>(readResource(key)));
        // Dropping a page from pages_ leaves it in decoded_, so it can return without its file
        // being read. This also keeps the returned reference valid after the trimming, until
        // purge().
        decoded_.emplace(key, page);
    }
    pages_.emplace(key, page);
    // The key just asked for is last in recency_, so it is never the one dropped here.
    while (static_cast<std::int64_t>(recency_.size()) > capacity_) {
        pages_.erase(recency_.front());
        recency_.pop_front();
    }
    return *page;
}

CharacterFamily CharacterPageStore::loadFamily(std::int64_t reference, CharacterKind kind) {
    // Checked before the index is loaded, so a negative reference reads no file.
    if (reference < 0) return {};
    const Index& index = loadIndex(kind);
    if (reference >= index.count) return {};
    // Reference 2 * pageSize + 5 is position 5 of page 2.
    const Page& page = loadPage(reference / pageSize, kind);
    const auto position = static_cast<std::size_t>(reference % pageSize);
    // A page shorter than the index promises is outside the data contract: no family.
    if (position >= page.size()) return {};
    return page[position];
}

Task<std::int64_t> CharacterPageStore::cachedPageCount() {
    co_await strand_.enter();
    co_return static_cast<std::int64_t>(pages_.size());
}

Task<std::vector<std::string>> CharacterPageStore::cachedPageKeys() {
    co_await strand_.enter();
    std::vector<std::string> keys;
    for (const std::string& key : recency_) {
        // loadPage lists a key before reading its page, so a failed read can leave a key here with
        // no page behind it. The result runs from least to most recently used.
        if (pages_.count(key) != 0) keys.push_back(key);
    }
    co_return keys;
}

// Indices and finished libraries are kept. A running shelves() call depends on this, as it holds a
// reference into indices_ while it is suspended.
Task<void> CharacterPageStore::purge() {
    co_await strand_.enter();
    pages_.clear();
    recency_.clear();
    decoded_.clear();
}

Task<CharacterPageStore::Index> CharacterPageStore::index(CharacterKind kind) {
    co_await strand_.enter();
    co_return loadIndex(kind);
}

Task<std::vector<CharacterFamily>> CharacterPageStore::page(std::int64_t number, CharacterKind kind) {
    co_await strand_.enter();
    // The caller gets a copy, which later trimming or a purge does not affect. Unlike family(), a
    // number whose file is missing ends in CharacterFileMissingError.
    co_return loadPage(number, kind);
}

Task<std::shared_ptr<const CharacterLibrary>> CharacterPageStore::library(CharacterKind kind) {
    co_await strand_.enter();
    if (auto it = libraries_.find(kind); it != libraries_.end()) co_return it->second;
    auto library = std::make_shared<CharacterLibrary>(kind);
    std::int64_t count = 0;
    if (auto it = indices_.find(kind); it != indices_.end()) {
        count = it->second.count;
        library->setSections(it->second.sections);
        library->setGlyphs(it->second.glyphs);
    } else {
        // Only the library needs this index (the paged operations read it again if asked): it is not kept.
        Index index = jsonDecode<Index>(readResource(std::string(toString(kind)) + "-index"));
        count = index.count;
        library->setSections(std::move(index.sections));
        library->setGlyphs(index.glyphs);
    }
    count = std::max<std::int64_t>(count, 0);
    // Rounds up: 2 * pageSize + 1 families need three pages, and a count of 0 needs none.
    const std::int64_t pageCount = (count + pageSize - 1) / pageSize;
    std::int64_t added = 0;
    for (std::int64_t n = 0; n < pageCount; ++n) {
        // These pages bypass pages_ and decoded_, so building a library does not push out pages in
        // use. They are read in number order because append() hands out references in sequence.
        const Page page = jsonDecode<Page>(readResource(pageKey(kind, n)));
        for (const CharacterFamily& family : page) {
            // The last page may hold more families than the index counts; the surplus is left out.
            if (added == count) break;
            library->append(family);
            ++added;
        }
    }
    library->finish();
    std::shared_ptr<const CharacterLibrary> stored = std::move(library);
    // Stored only once complete, so a failed read partway leaves no partial library for later
    // calls.
    libraries_.emplace(kind, stored);
    co_return stored;
}

Task<CharacterFamily> CharacterPageStore::family(std::int64_t reference, CharacterKind kind) {
    co_await strand_.enter();
    co_return loadFamily(reference, kind);
}

// The query and preferences are taken by value because the coroutine may suspend before using
// them, when the caller's own objects could be gone.
Task<std::optional<CharacterEntry>> CharacterPageStore::entry(std::int64_t reference, CharacterKind kind,
                                                              std::string query, CharacterPreferences preferences) {
    co_await strand_.enter();
    CharacterFamily found = loadFamily(reference, kind);
    co_return character_search::chooseEntry(found, query, preferences);
}

Task<std::vector<CharacterShelf>> CharacterPageStore::shelves(CharacterKind kind, std::string query,
                                                              std::vector<std::string> recent) {
    co_await strand_.enter();
    const CharacterMatcher matcher(query);
    // The index stays in indices_ for the store's life, so this reference holds across the awaits below.
    const Index& index = loadIndex(kind);
    // This needs the index alone, so no page is read.
    if (matcher.matchesEverything()) co_return character_search::withRecentShelf(index.sections, index.glyphs, recent);
    std::unordered_set<std::int64_t> found;
    for (std::int64_t start = 0; start < index.count; start += pageSize) {
        co_await checkCancelled();
        // The page is fetched after one suspension and used up before the next, because a purge in
        // between could free it.
        const Page& page = loadPage(start / pageSize, kind);
        for (std::size_t i = 0; i < page.size(); ++i) {
            // start is the reference of the page's first family, so adding the position gives the
            // family's own reference.
            if (character_search::isHit(page[i], matcher)) found.insert(start + static_cast<std::int64_t>(i));
        }
        // Gives other work a turn after each page, so a long search does not hold everything up.
        co_await yieldNow();
    }
    co_return character_search::withRecentShelf(character_search::matchingShelves(index.sections, found), index.glyphs,
                                                recent);
}

}  // namespace orvan

#pragma once

// The picker's paged character store: per kind an index file and page files of 48 character families,
// read from the resources on demand, with a small cache of recently used pages and, once asked for, the
// whole catalogue of a kind as a CharacterLibrary.
//
// The recency cache decides which pages count as cached; behind it the store keeps every page it has decoded
// (until purge()), so that a page that went out of the cache, as most do during a paged search over a large
// catalogue, is not read and decoded again when it is asked for next. The data files are part of the app and
// do not change while it runs.
//
// A serial executor: every operation enters the store's strand, so its maps are touched one call at a
// time; the paged search suspends after every page so that lookups can run between its pages. The store
// must outlive the tasks that call it (the shared store lives for the whole process).

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Error.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Executor.h"
#include "base/async/Strand.h"
#include "base/async/Task.h"
#include "launcher/foundation/characters/CharacterLibrary.h"

namespace orvan {

// A character data file that is not among the resources: the standard missing-file error (code 4).
class CharacterFileMissingError : public Error {
public:
    static constexpr int noSuchFileCode = 4;
    CharacterFileMissingError() : Error("no such file") {}
    int code() const noexcept { return noSuchFileCode; }
};

class CharacterPageStore {
public:
    static constexpr std::int64_t pageSize = 48;

    // The decoded index file of a kind.
    struct Index {
        std::vector<CharacterShelf> sections;
        CharacterGlyphMap glyphs;
        std::int64_t count = 0;
        bool operator==(const Index&) const = default;
    };

    // The one store of the app, with capacity 6, reading the app's resources.
    static const std::shared_ptr<CharacterPageStore>& shared();

    // capacity: the most pages kept after a page load, at least 1. resources: the folder holding the data
    // files. executor: where the store's strand runs (by default the executor for blocking work: the store
    // reads page files).
    explicit CharacterPageStore(std::int64_t capacity, std::filesystem::path resources = defaultResourcesFolder(),
                                Executor& executor = blockingExecutor());
    CharacterPageStore(const CharacterPageStore&) = delete;
    CharacterPageStore& operator=(const CharacterPageStore&) = delete;

    static std::filesystem::path defaultResourcesFolder();

    std::int64_t capacity() const noexcept { return capacity_; }

    Task<std::int64_t> cachedPageCount();
    // The cached pages' keys, from least to most recently asked for.
    Task<std::vector<std::string>> cachedPageKeys();
    // Empties the page cache; indices and libraries stay.
    Task<void> purge();

    Task<Index> index(CharacterKind kind);
    Task<std::vector<CharacterFamily>> page(std::int64_t number, CharacterKind kind);
    // The whole catalogue of a kind, read once (bypassing the page cache) and kept.
    Task<std::shared_ptr<const CharacterLibrary>> library(CharacterKind kind);
    // The family of a reference; the empty family when it is out of range.
    Task<CharacterFamily> family(std::int64_t reference, CharacterKind kind);
    Task<std::optional<CharacterEntry>> entry(std::int64_t reference, CharacterKind kind, std::string query,
                                              CharacterPreferences preferences);
    // The "Recent" shelf followed by the index's sections narrowed to the families that answer the query,
    // reading the pages one at a time. Fails with CancellationError when its task is cancelled.
    Task<std::vector<CharacterShelf>> shelves(CharacterKind kind, std::string query, std::vector<std::string> recent);

private:
    using Page = std::vector<CharacterFamily>;
    using SharedPage = std::shared_ptr<const Page>;

    // On the strand only.
    const Index& loadIndex(CharacterKind kind);
    const Page& loadPage(std::int64_t number, CharacterKind kind);
    CharacterFamily loadFamily(std::int64_t reference, CharacterKind kind);
    nlohmann::json readResource(const std::string& name) const;

    const std::int64_t capacity_;
    const std::filesystem::path resources_;
    Strand strand_;
    std::map<CharacterKind, Index> indices_;
    std::unordered_map<std::string, SharedPage> pages_;
    std::deque<std::string> recency_;
    // Every page decoded since the last purge, by key; pages_ shares its pages.
    std::unordered_map<std::string, SharedPage> decoded_;
    std::map<CharacterKind, std::shared_ptr<const CharacterLibrary>> libraries_;
};

void from_json(const nlohmann::json& j, CharacterPageStore::Index& index);

}  // namespace orvan

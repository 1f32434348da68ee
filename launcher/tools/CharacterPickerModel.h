#pragma once

// The emoji and symbol picker's state, one model for both tabs: the kind shown, the search text, the grid of
// lines with their More tiles, the keyboard cursor and the entry under it, the recently used characters and
// the preferred skin-tone variants (both in the user defaults). It loads the catalogue through the character
// store, searches away from the main thread (newer searches drop older results) and inserts or copies the
// chosen character into the app the launcher was called over. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Observable.h"
#include "base/async/Async.h"
#include "base/async/TaskScope.h"
#include "launcher/foundation/characters/CharacterLibrary.h"
#include "launcher/foundation/characters/CharacterNavigation.h"
#include "launcher/panel/LauncherNeighbours.h"

namespace orvan {

class CharacterPageStore;
class Clock;
class Executor;
class Pasteboard;
class RunLoop;
class ToolHost;
class UserDefaults;

class CharacterPickerModel final : public LauncherCharacterPicker {
public:
    struct Options {
        ToolHost* host = nullptr;                   // required
        Pasteboard* pasteboard = nullptr;           // required
        UserDefaults* defaults = nullptr;           // required
        RunLoop* loop = nullptr;                    // required: the main loop
        std::shared_ptr<CharacterPageStore> store;  // required
        Executor* search = nullptr;                 // where searches run; default the thread pool
    };

    static constexpr std::string_view variantsKey = "bexil.characters.emoji.variants";
    static constexpr std::string_view widthKey = "bexil.windowWidth";
    static constexpr std::string_view loadFailed = "Couldn’t load characters. Reopen this tab to try again.";
    static constexpr auto debounce = std::chrono::milliseconds(100);

    explicit CharacterPickerModel(Options options);
    ~CharacterPickerModel() override;

    // Told after any shown field changed (kind, query, grid, selection, loading, error, cursor).
    const Observable& changes() const { return changed_; }

    CharacterKind kind() const { return kind_; }
    const std::string& query() const { return query_; }
    const CharacterGrid& grid() const { return grid_; }
    const std::optional<CharacterEntry>& selected() const { return selected_; }
    bool loading() const { return loading_; }
    const std::optional<std::string>& loadError() const { return loadError_; }
    const CharacterNavigation& navigation() const { return navigation_; }
    std::int64_t columns() const { return columns_; }
    const std::vector<std::string>& recent() const { return recent_; }
    const CharacterPreferences& preferredVariants() const { return preferredVariants_; }
    bool libraryInMemory(CharacterKind kind) const { return libraries_.contains(kind); }

    // The recents key of a kind: "bexil.characters.<kind>.recent".
    static std::string recentKey(CharacterKind kind);
    // Characters per line before the view has measured itself, from the panel's saved width.
    static std::int64_t initialColumns(const UserDefaults& defaults);

    // A new showing of a tab: recents and variants read again, the search emptied, the catalogue shown.
    void open(CharacterKind kind);
    // The launcher's tab of that kind was opened.
    void open(Kind kind) override { open(kind == Kind::emoji ? CharacterKind::emoji : CharacterKind::symbol); }
    // The search field's edit.
    void setQuery(std::string text);
    void reload();
    void clearSearch();
    void rebuildGrid();
    void setColumns(std::int64_t columns);
    void syncSelection();
    std::optional<CharacterGrid::Item> currentItem() const;
    std::optional<std::string> selectedLineID() const;
    std::optional<CharacterEntry> entry(std::int64_t reference) const;
    std::vector<CharacterEntry> family(std::int64_t reference) const;
    // The number of members family() gives, without copying them.
    std::size_t familySize(std::int64_t reference) const;
    // Puts the cursor on a tile (a click).
    void moveCursor(std::int64_t row, std::int64_t column);
    void expand(const std::string& section);

    // Return: expands a More tile, inserts the character under the cursor.
    void activate();
    // Command-C: copies the character under the cursor.
    void copyCurrent();
    // Inserts (true) or copies (false) the entry, recording it as recent (and, for emoji, as its family's
    // preferred variant) first.
    void insert(const CharacterEntry& entry, bool intoTarget);

    // The launcher's keys.
    void copyHighlighted() override { copyCurrent(); }
    void insertSelected(bool paste) override;
    void moveHorizontally(int step) override;
    void moveVertically(int step) override;

    // Each line view calls this when it comes on screen; logs how long the opening took, once per open().
    void noteFirstLine();

    // Loads both catalogues into memory once, so that the first opening of a tab reads nothing.
    bool warmingStarted() const { return warming_; }
    void startWarmUp();
    Task<void> warmUp();

private:
    Task<void> search(std::uint64_t revision, CharacterKind kind, std::string query, std::vector<std::string> recent);
    void setSelected(std::optional<CharacterEntry> entry);

    ToolHost& host_;
    Pasteboard& pasteboard_;
    UserDefaults& defaults_;
    RunLoop& loop_;
    std::shared_ptr<CharacterPageStore> store_;
    Executor& search_;
    Observable changed_;

    CharacterKind kind_ = CharacterKind::emoji;
    std::string query_;
    CharacterGrid grid_;
    std::optional<CharacterEntry> selected_;
    bool loading_ = false;
    std::optional<std::string> loadError_;
    std::optional<TaskHandle<void>> searchTask_;
    std::uint64_t revision_ = 0;
    std::map<CharacterKind, std::shared_ptr<const CharacterLibrary>> libraries_;
    bool warming_ = false;
    std::vector<CharacterShelf> shelves_;
    std::set<std::string, std::less<>> expanded_;
    std::int64_t columns_ = 19;
    CharacterNavigation navigation_;
    std::vector<std::string> recent_;
    CharacterPreferences preferredVariants_;
    std::optional<MonotonicTime> openedAt_;
    TaskScope tasks_;  // last: cancelled and waited for first
};

}  // namespace orvan

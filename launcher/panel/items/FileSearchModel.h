#pragma once

// The Files tab's state: the search text, the entries, the highlighted entry, a busy flag and a message line,
// and the list's rows keyed by path. Typed words search the file index by name, typed paths ("/..." or "~...")
// browse a folder, and an empty text shows the files recently opened from the launcher, then recently changed
// ones from the index. Each search starts 0.12 s after the last change of the text; a search that was
// overtaken publishes nothing. With each change of the rows it publishes which were inserted, removed, moved
// or changed; a new highlight changes two rows without comparing the lists. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Observable.h"
#include "base/async/Clock.h"
#include "base/async/Spawn.h"
#include "base/async/TaskScope.h"
#include "launcher/foundation/LocalFileSearch.h"
#include "ui/design/KeyedRows.h"

namespace orvan {

class FileIndex;
class RunLoop;
class UserDefaults;
class Workspace;

namespace FileSearchTexts {
inline constexpr std::string_view recentFiles = "Recent files";
inline constexpr std::string_view searchResults = "Search results";
inline constexpr std::string_view noMatchInFolder = "No matching files in this folder.";
inline constexpr std::string_view cannotReadFolder = "Can\u2019t read this folder: ";
inline constexpr std::string_view indexUnavailable =
    "Search indexing is unavailable. You can still type a folder path.";
inline constexpr std::string_view noIndexedMatches = "No indexed matches. Try a folder path to browse directly.";
inline constexpr std::string_view noRecentFiles = "No recent files yet. Type a name or a path such as ~/workspace/.";
// "Couldn’t open " + name + ". It may have moved or access may be restricted."
std::string cannotOpen(std::string_view name);
}  // namespace FileSearchTexts

class FileSearchModel {
public:
    // One row of the list: an entry, and whether it is the highlighted one.
    struct Row {
        LocalFile file;
        bool highlighted = false;
        bool operator==(const Row&) const = default;
    };

    // What the model needs of the launcher.
    struct Hooks {
        // True when signed in; otherwise the launcher has switched to its sign-in-needed screen.
        std::function<bool()> requireSignIn;
        std::function<void()> hidePanel;
    };

    static constexpr std::string_view recentKey = "bexil.recentFiles";
    static constexpr std::size_t maxRecent = 50;
    static constexpr std::size_t maxRows = 100;
    static constexpr double debounceSeconds = 0.12;

    // `loop` runs the model's tasks (the main loop); `blocking` the folder listings and file reads.
    FileSearchModel(UserDefaults& defaults, FileIndex& index, Workspace& workspace, Hooks hooks, RunLoop& loop,
                    Executor& blocking);
    ~FileSearchModel();

    const std::string& query() const { return query_; }
    // Stores the text; a different text starts a new search.
    void setQuery(std::string query);
    const std::vector<LocalFile>& entries() const { return entries_; }
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);
    // Highlights the entry with that id (LocalFile::id); an id not listed changes nothing.
    void select(const std::string& id);
    bool isSearching() const { return isSearching_; }
    const std::optional<std::string>& message() const { return message_; }

    // Stops any search and starts one for the current text.
    void refresh();
    // Stops any search; the rows stay.
    void cancel();
    std::optional<LocalFile> selectedEntry() const;
    // Moves the highlight, clamped to the rows (0 when there are none).
    void moveSelection(int delta);
    // Shows the highlighted folder (once the listing under way has arrived, when one is).
    void browseSelected();
    // Shows the folder above the browsed one; for a name search, back to the recent files.
    void goToParent();
    // Opens the highlighted entry in its default application and records it among the recent files.
    void openSelected();
    // "Recent files", the browsed folder's display path, or "Search results".
    std::string sectionTitle() const;

    // The list's rows, one per entry, keyed by LocalFile::id; their observers (read rows().lastDiff()) are told
    // before observe()'s.
    const ui::KeyedRows<Row>& rows() const { return rows_; }
    // Notified after the published fields change.
    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) {
        return changes_.observe(std::move(callback));
    }

    // The stored recent paths, most recent first (a stored value that is not a list of texts reads as empty).
    std::vector<std::string> recentPaths() const;

private:
    Task<void> search(std::string text, std::uint64_t generation);
    Task<void> searchIndex(std::string text, std::uint64_t generation);
    Task<void> open(LocalFile entry);
    void recordRecent(const std::string& path);
    // Brings the rows in line with the entries and the highlight, then tells the observers.
    void publishEntries();
    bool current(std::uint64_t generation) const { return generation == generation_; }

    UserDefaults& defaults_;
    FileIndex& index_;
    Workspace& workspace_;
    Hooks hooks_;
    RunLoop& loop_;
    Executor& blocking_;

    std::string query_;
    std::vector<LocalFile> entries_;
    int selectedIndex_ = 0;
    bool isSearching_ = false;
    std::optional<std::string> message_;
    ui::KeyedRows<Row> rows_{[](const Row& row) { return row.file.id(); }};
    std::optional<TaskHandle<void>> work_;
    std::uint64_t generation_ = 0;
    bool pendingBrowse_ = false;
    Observable changes_;
    TaskScope tasks_;
};

}  // namespace orvan

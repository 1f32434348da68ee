/*
 * Turns the query into a list of files with one selected row, and opens or browses that row. A
 * change of query goes through refresh, which cancels the running search, clears the list and
 * spawns a new one; search waits out the debounce, then lists a folder for a path or asks the
 * index for other text. Each search carries the generation it was started with and checks it after
 * every wait, so an outdated one changes nothing. entries_ holds the results, and rows_ repeats
 * them index by index with the highlight added.
 */
#include "launcher/panel/items/FileSearchModel.h"

#include <algorithm>
#include <cstring>

#include "base/Files.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "launcher/panel/items/FileIndex.h"
#include "os/defaults/UserDefaults.h"
#include "os/workspace/Workspace.h"

namespace orvan {
namespace {

// The records of the paths that can still be read, in order, skipping hidden names and paths already
// taken, until `limit` rows are reached (blocking: one status read per path).
std::vector<LocalFile> recordsOf(const std::vector<std::string>& paths, std::vector<std::string> taken,
                                 std::size_t limit, bool skipHidden) {
    // `taken` serves both as the list of paths to skip and as the row count, so rows shown before
    // count towards `limit`: with 5 taken and a limit of 20, at most 15 are returned. Unreadable
    // and hidden paths use up no row.
    std::vector<LocalFile> files;
    for (const std::string& path : paths) {
        if (taken.size() >= limit) break;
        if (std::find(taken.begin(), taken.end(), path) != taken.end()) continue;
        LocalFile file;
        try {
            file = LocalFile(std::filesystem::path(path));
        } catch (const Error&) {
            continue;
        }
        if (skipHidden && !file.name.empty() && file.name.front() == '.') continue;
        taken.push_back(path);
        files.push_back(std::move(file));
    }
    return files;
}

// The system's own text for an error number when there is one, otherwise the exception's message.
std::string describe(const std::exception& error) {
    if (const auto* file = dynamic_cast<const FileError*>(&error); file && file->errorNumber() != 0)
        return std::strerror(file->errorNumber());
    return error.what();
}

}  // namespace

std::string FileSearchTexts::cannotOpen(std::string_view name) {
    return "Couldn\u2019t open " + std::string(name) + ". It may have moved or access may be restricted.";
}

FileSearchModel::FileSearchModel(UserDefaults& defaults, FileIndex& index, Workspace& workspace, Hooks hooks,
                                 RunLoop& loop, Executor& blocking)
    : defaults_(defaults),
      index_(index),
      workspace_(workspace),
      hooks_(std::move(hooks)),
      loop_(loop),
      blocking_(blocking),
      tasks_(loop) {}

FileSearchModel::~FileSearchModel() = default;

// The same text again starts no new search; refresh() does that.
void FileSearchModel::setQuery(std::string query) {
    if (query == query_) return;
    query_ = std::move(query);
    refresh();
}

void FileSearchModel::setSelectedIndex(int index) {
    if (index == selectedIndex_) return;
    // The two rows alone: a long list is not compared for a new highlight.
    const auto highlight = [this](int at, bool on) {
        const auto row = static_cast<std::size_t>(at);
        if (at >= 0 && row < rows_.size()) rows_.replace(row, {rows_[row].file, on});
    };
    highlight(selectedIndex_, false);
    selectedIndex_ = index;
    highlight(selectedIndex_, true);
    changes_.notify();
}

// An unknown id leaves the selection as it is.
void FileSearchModel::select(const std::string& id) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const LocalFile& file) { return file.id() == id; });
    if (found != entries_.end()) setSelectedIndex(static_cast<int>(found - entries_.begin()));
}

void FileSearchModel::publishEntries() {
    std::vector<Row> rows;
    rows.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        rows.push_back({entries_[i], selectedIndex_ >= 0 && static_cast<std::size_t>(selectedIndex_) == i});
    rows_.set(std::move(rows));
    changes_.notify();
}

void FileSearchModel::refresh() {
    // Comes first: it raises the generation the new search is given, and it clears isSearching_,
    // which is set again below.
    cancel();
    // A browse asked for during the previous query must not act on the results of this one.
    pendingBrowse_ = false;
    selectedIndex_ = 0;
    entries_.clear();
    message_.reset();
    isSearching_ = true;
    publishEntries();
    work_ = tasks_.spawn(search(query_, generation_));
}

void FileSearchModel::cancel() {
    // Cancelling alone may come too late for work whose result is already on its way; the new
    // number makes that result outdated.
    ++generation_;
    if (work_) work_->cancel();
    work_.reset();
    // Cleared here because a cancelled search returns without touching the state.
    if (isSearching_) {
        isSearching_ = false;
        changes_.notify();
    }
}

std::optional<LocalFile> FileSearchModel::selectedEntry() const {
    if (selectedIndex_ < 0 || static_cast<std::size_t>(selectedIndex_) >= entries_.size()) return std::nullopt;
    return entries_[static_cast<std::size_t>(selectedIndex_)];
}

void FileSearchModel::moveSelection(int delta) {
    // The upper bound is applied before the lower one, so an empty list gives -1 and then 0. With
    // three entries and index 2, a step of 1 stays at 2.
    int index = std::min(selectedIndex_ + delta, static_cast<int>(entries_.size()) - 1);
    setSelectedIndex(std::max(index, 0));
}

// While a folder is still being listed there is no entry to enter yet, so the wish is kept and
// search() carries it out when the list is there. A selected file leaves the query alone.
void FileSearchModel::browseSelected() {
    if (isSearching_ && LocalFiles::isPath(query_)) {
        pendingBrowse_ = true;
        return;
    }
    const std::optional<LocalFile> entry = selectedEntry();
    if (entry && entry->isDirectory) setQuery(LocalFiles::displayPath(entry->url) + "/");
}

// Text that is not a path goes back to the empty query and its recent files. For a path, a parent
// displayed as /usr gives the query "/usr/".
void FileSearchModel::goToParent() {
    if (!LocalFiles::isPath(query_)) {
        setQuery("");
        return;
    }
    const std::filesystem::path folder = LocalFiles::directoryAndPrefix(query_).first;
    std::string parent = LocalFiles::displayPath(folder.parent_path());
    // The root's parent is the root: no second slash.
    if (parent.empty() || parent.back() != '/') parent += "/";
    setQuery(std::move(parent));
}

// Follows the same three cases as the search: empty, path, other text.
std::string FileSearchModel::sectionTitle() const {
    if (query_.empty()) return std::string(FileSearchTexts::recentFiles);
    if (LocalFiles::isPath(query_)) return LocalFiles::displayPath(LocalFiles::directoryAndPrefix(query_).first);
    return std::string(FileSearchTexts::searchResults);
}

std::vector<std::string> FileSearchModel::recentPaths() const {
    return defaults_.stringArray(recentKey).value_or(std::vector<std::string>{});
}

void FileSearchModel::openSelected() {
    // Without a hook no sign-in is asked for; a hook that returns false stops the opening.
    if (hooks_.requireSignIn && !hooks_.requireSignIn()) return;
    std::optional<LocalFile> entry = selectedEntry();
    if (!entry) return;
    // Spawned beside work_, not in it, so a new query does not cancel an opening under way.
    tasks_.spawn(open(std::move(*entry)));
}

// Only a successful opening is recorded and hides the panel; after a WorkspaceError the panel
// stays, with the message.
Task<void> FileSearchModel::open(LocalFile entry) {
    try {
        co_await workspace_.open(std::filesystem::path(entry.url));
    } catch (const WorkspaceError&) {
        message_ = FileSearchTexts::cannotOpen(entry.name);
        changes_.notify();
        co_return;
    }
    recordRecent(entry.url);
    if (hooks_.hidePanel) hooks_.hidePanel();
}

void FileSearchModel::recordRecent(const std::string& path) {
    std::vector<std::string> paths = recentPaths();
    // Removed before it is put in front, so a path is listed once: a, b, c becomes c, a, b when c
    // is opened. Past maxRecent the oldest paths drop off.
    std::erase(paths, path);
    paths.insert(paths.begin(), path);
    if (paths.size() > maxRecent) paths.resize(maxRecent);
    DefaultsValue::Array stored;
    stored.reserve(paths.size());
    for (std::string& p : paths) stored.emplace_back(std::move(p));
    defaults_.set(recentKey, DefaultsValue(std::move(stored)));
}

Task<void> FileSearchModel::search(std::string text, std::uint64_t generation) {
    try {  // a catch of its own: a cancellation ends the search quietly
        // Each new query cancels this wait, so during quick typing only the last text gets as far
        // as a search.
        co_await sleepFor(loop_.clock(), seconds(debounceSeconds));
    } catch (const CancellationError&) {
        co_return;
    }
    if (!current(generation)) co_return;
    if (!LocalFiles::isPath(text)) {
        co_await searchIndex(std::move(text), generation);
        co_return;
    }

    std::vector<LocalFile> listed;
    std::optional<std::string> failure;
    try {  // a catch of its own: a cancellation ends the search quietly
        listed = co_await offload(blocking_, [text] { return LocalFiles::list(text); });
    } catch (const CancellationError&) {
        co_return;
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!current(generation)) co_return;
    // Must be false before browseSelected() below, which would otherwise just set pendingBrowse_
    // again.
    isSearching_ = false;
    if (failure) {
        message_ = std::string(FileSearchTexts::cannotReadFolder) + *failure;
    } else {
        entries_ = std::move(listed);
        if (entries_.empty()) message_ = std::string(FileSearchTexts::noMatchInFolder);
    }
    publishEntries();
    // Runs last, with entries_ in place. Entering a folder sets a new query, and its refresh
    // cancels this very task. After a failure entries_ is empty and nothing is entered.
    if (pendingBrowse_) {
        pendingBrowse_ = false;
        browseSelected();
    }
}

Task<void> FileSearchModel::searchIndex(std::string text, std::uint64_t generation) {
    // An empty text starts with the files opened from the launcher, most recent first.
    if (text.empty()) {
        std::vector<LocalFile> recent;
        try {  // a catch of its own: a cancellation ends the search quietly
            recent = co_await offload(
                blocking_, [paths = recentPaths()] { return recordsOf(paths, {}, FileSearchModel::maxRows, false); });
        } catch (const CancellationError&) {
            co_return;
        }
        if (!current(generation)) co_return;
        // The recent files appear while the index is still being asked; isSearching_ stays true
        // until that answer is in.
        entries_ = std::move(recent);
        publishEntries();
    }

    std::vector<std::string> paths;
    try {  // a catch of its own: an unavailable index is told apart by its type
        paths = co_await index_.search(SpotlightFileSearch::predicate(text));
    } catch (const CancellationError&) {
        co_return;
    } catch (const FileIndexUnavailable&) {
        if (!current(generation)) co_return;
        isSearching_ = false;
        message_ = std::string(FileSearchTexts::indexUnavailable);
        // The rows are unchanged, so recent files already listed stay beside the message.
        changes_.notify();
        co_return;
    }
    if (!current(generation)) co_return;

    // Keeps recent files from appearing twice and lets them count towards maxRows.
    std::vector<std::string> taken;
    for (const LocalFile& file : entries_) taken.push_back(file.url);
    std::vector<LocalFile> found;
    try {  // a catch of its own: a cancellation ends the search quietly
        found = co_await offload(blocking_, [paths = std::move(paths), taken = std::move(taken)] {
            return recordsOf(paths, taken, FileSearchModel::maxRows, true);
        });
    } catch (const CancellationError&) {
        co_return;
    }
    if (!current(generation)) co_return;
    // Appended behind the recent files, so a selection made meanwhile still points to the same
    // row.
    entries_.insert(entries_.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    isSearching_ = false;
    // A message appears only when neither the recent files nor the index gave a row.
    if (entries_.empty())
        message_ = std::string(query_.empty() ? FileSearchTexts::noRecentFiles : FileSearchTexts::noIndexedMatches);
    publishEntries();
}

}  // namespace orvan

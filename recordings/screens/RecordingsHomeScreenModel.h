#pragma once

// RecordingsHomeScreenModel: what the recordings home list shows, worked out from the recordings controller:
// the subtitle, the controller's notice, the status filter that is on, the People chip of a team
// account, the storage banner, the list's items (keyed rows: the offline card, the week groups with their
// recording rows, the next page's sentinel and the empty line; a row whose recording changes is changed in place)
// and which entry the preview shows. Each part tells its observers only when it changes. It holds the search,
// the filter and the selection, redraws at the moment a row's date text or the week groups next change (it
// follows no clock), and carries out the list's controls: a row's click, its menu, the People menu, the next
// page. No Qt. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "recordings/meeting/MeetingLibraryEntry.h"
#include "recordings/screens/RecordingRowModel.h"
#include "recordings/screens/RecordingsHomeModel.h"
#include "recordings/store/RecordingManifest.h"
#include "ui/design/KeyedRows.h"
#include "ui/design/OrvanPalette.h"
#include "ui/design/OrvanTone.h"

namespace orvan {

class CopyTable;
class MainNavigation;
class RecordingsShown;
class RunLoop;
class StorageReading;

// One recording row: avatar, title over subtitle, state tag, date.
struct HomeRow {
    MeetingLibraryEntry entry;
    std::string initials;
    OrvanColor avatar = OrvanColor::indigo;
    std::string subtitle;
    std::string dateText;
    std::string tagText;
    OrvanTone tagTone = OrvanTone::neutral;
    std::optional<OrvanColor> tagDot;
    bool tagPulse = false;
    bool previewed = false;
    bool operator==(const HomeRow&) const = default;
};

// One item of the list column, under its key: "offline", "group:<title>", "row:<id>", "more", "empty" or
// "empty:search".
struct HomeItem {
    enum class Kind { offline, group, row, empty, more };
    Kind kind = Kind::row;
    std::string key;
    std::string title;   // a group's title, the empty text
    bool first = false;  // the first group: no space above it
    bool scene = false;  // the empty state's woven scene
    HomeRow row;
    // The offline card's recordings, copied again only when one of them changes (a stored recording holds
    // thousands of ranges, and the list is worked out again at every change of any recording).
    std::shared_ptr<const std::vector<RecordingManifest>> offline;
    std::vector<std::pair<UUID, std::int64_t>> offlineRevisions;  // what tells a changed card
    // The tags of its queued recordings that the service took (sent, transcribing, ready…), which change without
    // a new revision.
    std::vector<std::optional<StateTagLook>> offlineTags;
    // The offline card compares by its recordings' revisions, not by their whole manifests.
    bool operator==(const HomeItem& other) const {
        return kind == other.kind && key == other.key && title == other.title && first == other.first &&
               scene == other.scene && row == other.row && offlineRevisions == other.offlineRevisions &&
               offlineTags == other.offlineTags;
    }
};

// The People chip of a team account with a library: its count ("All" for everyone) and its accessibility label.
struct HomePeopleChip {
    bool shown = false;
    std::string count;
    std::string label;
    bool operator==(const HomePeopleChip&) const = default;
};

// The People menu as it opens: the account's recorders, each checked while chosen, and whether the filter can
// be cleared.
struct HomePeopleMenu {
    struct Person {
        std::string name;
        std::string key;
        bool chosen = false;
        bool operator==(const Person&) const = default;
    };
    std::vector<Person> people;
    bool canClear = false;
    bool operator==(const HomePeopleMenu&) const = default;
};

// A row's menu: a recording on the account gets the sidebar's menu of it, one kept only here "Delete from this
// computer…".
struct HomeRowMenu {
    std::optional<MeetingLibraryEntry> account;
    std::optional<UUID> deleteHere;  // the local recording the delete names
    bool operator==(const HomeRowMenu&) const = default;
};

class RecordingsHomeScreenModel {
public:
    struct Options {
        std::shared_ptr<RecordingsShown> shown;
        MainNavigation* navigation = nullptr;
        RunLoop* main = nullptr;  // where the controls' tasks and the date redraws run (none: neither)
        // The status texts as they stand now (none, or none read yet: the keys show).
        std::function<const CopyTable*()> copy;
        StorageReading* storage = nullptr;  // none: no storage banner
        std::string locale = "en_US";
    };

    explicit RecordingsHomeScreenModel(Options options);
    ~RecordingsHomeScreenModel();
    RecordingsHomeScreenModel(const RecordingsHomeScreenModel&) = delete;
    RecordingsHomeScreenModel& operator=(const RecordingsHomeScreenModel&) = delete;

    const ObservableValue<std::string>& subtitle() const { return subtitle_; }
    // The controller's word: why the list is empty while access has ended, else its notice while no dialog is
    // over the section (RecordingsHome::homeNotice); none otherwise. Once the home was shown with a notice while
    // access held, leaving it lets the notice go (it was seen).
    const ObservableValue<std::optional<std::string>>& notice() const { return notice_; }
    const ObservableValue<HomeFilter>& filter() const { return filter_; }
    const ObservableValue<HomePeopleChip>& people() const { return people_; }
    // The storage banner's words while the disk is low; none otherwise.
    const ObservableValue<std::optional<std::string>>& banner() const { return banner_; }
    const ui::KeyedRows<HomeItem>& items() const { return items_; }
    // The entry the preview shows (the selected one, else the first not being recorded); told when it is another.
    const ObservableValue<std::optional<UUID>>& previewed() const { return previewed_; }
    const std::optional<MeetingLibraryEntry>& previewEntry() const { return previewEntry_; }

    // Brings every part in line with the controller now.
    void refresh();

    const std::string& search() const { return search_; }
    void setSearch(std::string search);
    void setFilter(HomeFilter filter);
    // Whether the preview shows beside the list: without it a click opens the recording's page.
    void setPreviewShown(bool shown) { previewShown_ = shown; }
    // The page came on screen (the account's list is read again) or went (what it started is cancelled).
    void setShown(bool shown);

    // A click on the row of `id` (twice: a double click): a recording being made opens the recorder, a double
    // click (or any without the preview) the recording's page; else the row is previewed.
    void click(const UUID& id, bool twice);
    HomeRowMenu rowMenu(const UUID& id) const;
    void deleteHere(const UUID& localID);
    // The People menu: opening it reads the account's recorders again; none without a library.
    std::optional<HomePeopleMenu> openPeopleMenu();
    void choosePerson(const std::string& key, bool chosen);
    void clearPeople();
    // The list built the item at `index` as it came near the visible part. The "more" item coming there asks the
    // service for the next page, unless the page last asked for is still on its way; any other item asks nothing.
    void reached(std::size_t index);

private:
    const HomeItem* rowItem(const UUID& id) const;
    void start(Task<void> task);
    void scheduleDateRedraw(const std::vector<TimePoint>& dates, TimePoint now);

    Options options_;
    std::string search_;
    std::optional<UUID> selected_;
    bool previewShown_ = true;
    std::optional<MeetingLibraryEntry> previewEntry_;
    ObservableValue<std::string> subtitle_;
    ObservableValue<std::optional<std::string>> notice_;
    bool shown_ = false;
    bool askingPage_ = false;  // the next page is on its way (reached)
    ObservableValue<HomeFilter> filter_{HomeFilter::all};
    ObservableValue<HomePeopleChip> people_;
    ObservableValue<std::optional<std::string>> banner_;
    ui::KeyedRows<HomeItem> items_{[](const HomeItem& item) { return item.key; }};
    std::shared_ptr<const std::vector<RecordingManifest>> offlineCopies_;  // the offline card's last recordings
    std::vector<std::pair<UUID, std::int64_t>> offlineCopiesRevisions_;
    ObservableValue<std::optional<UUID>> previewed_;
    // The redraw due when a row's date text or the week groups next change (none without rows).
    std::optional<std::uint64_t> dateRedraw_;
    std::vector<Observable::Subscription> watches_;
    std::unique_ptr<TaskScope> tasks_;  // last: its tasks end before the rest goes
};

}  // namespace orvan

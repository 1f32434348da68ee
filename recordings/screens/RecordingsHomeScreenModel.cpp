/*
 * Keeps the home list up to date by working all of it out again in refresh and publishing the
 * parts through observable values and keyed items. Controller and navigation changes, the search
 * and filter setters, a previewing click and the date timer all end there. Clicks and row menus
 * look their entry up in the items last published, so they act on what the list shows. Requests to
 * the library run as tasks in tasks_, which is replaced when the page goes. Without a main loop
 * neither tasks nor the timer run.
 */
#include "recordings/screens/RecordingsHomeScreenModel.h"

#include <set>

#include "base/async/RunLoop.h"
#include "core/jobs/CopyTable.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/screens/HomeTexts.h"
#include "recordings/screens/RecordingRowModel.h"
#include "recordings/screens/RecordingsReads.h"
#include "recordings/screens/RecordingsScreens.h"
#include "recordings/screens/RowTexts.h"
#include "recordings/screens/StorageReading.h"
#include "windows/scene/MainNavigation.h"

namespace orvan {

RecordingsHomeScreenModel::RecordingsHomeScreenModel(Options options) : options_(std::move(options)) {
    if (options_.main) tasks_ = std::make_unique<TaskScope>(*options_.main);
    // The row dates change at known moments (see scheduleDateRedraw), and a recording's running length comes
    // with its telemetry: the list follows no clock.
    watches_ = options_.shown->follow([this] { refresh(); }, ShowsTime::no);
    watches_.push_back(options_.shown->notice().observe([this] { refresh(); }));
    // The notice depends on whether an overlay is open, so navigation changes call for a refresh
    // too.
    if (options_.navigation) watches_.push_back(options_.navigation->changes().observe([this] { refresh(); }));
    refresh();
}

RecordingsHomeScreenModel::~RecordingsHomeScreenModel() {
    // The posted callback holds a bare `this`, so it must not outlive the model.
    if (dateRedraw_ && options_.main) options_.main->cancel(*dateRedraw_);
}

// Without a main loop there is no scope, and the task is dropped.
void RecordingsHomeScreenModel::start(Task<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
}

void RecordingsHomeScreenModel::setShown(bool shown) {
    const bool wasShown = shown_;
    shown_ = shown;
    if (!shown) {
        RecordingsShown& model = *options_.shown;
        // The notice is let go only if the page was on screen, showed a notice, access still
        // holds, and the controller's notice is still that same one. A newer notice stays until it
        // has been shown, and one that explains ended access stays as well.
        if (wasShown && notice_.get() && (model.grant().get() || model.offlineIdentity().get()) &&
            notice_.get() == model.notice().get())
            model.clearNotice();
        if (options_.main) tasks_ = std::make_unique<TaskScope>(*options_.main);  // the old scope cancels its tasks
        return;
    }
    if (const auto& library = options_.shown->library().get()) start(library->refresh(std::nullopt, false));
}

void RecordingsHomeScreenModel::setSearch(std::string search) {
    search_ = std::move(search);
    refresh();
}

void RecordingsHomeScreenModel::setFilter(HomeFilter filter) {
    filter_.set(filter);
    refresh();
}

void RecordingsHomeScreenModel::refresh() {
    const RecordingsShown& model = *options_.shown;
    // The clock is read once: facts.now serves the row dates, the week groups and the next redraw,
    // so they agree within one refresh.
    const HomeFacts facts =
        homeFacts(model, options_.locale, options_.main ? options_.main->clock().wallNow() : model.now().get());
    subtitle_.set(RecordingsHome::headerSubtitle(facts));
    // Once access has ended the list is empty: the controller's word says why (a capture cut short, the account).
    // While it holds, the word of what was last asked for shows here unless a dialog shows it.
    notice_.set(RecordingsHome::homeNotice(model, options_.navigation && options_.navigation->overlay().has_value()));
    const auto& grant = model.grant().get();
    // The chip needs a team workspace and a library. Otherwise the default chip is published,
    // which is not shown.
    const bool team = grant && grant->account && grant->account->workspaceKind == "team" && facts.hasLibrary;
    HomePeopleChip chip;
    if (team) {
        chip = {.shown = true,
                .count = facts.people ? std::to_string(facts.people->size()) : std::string(HomeTexts::everyone),
                .label = RecordingsHome::peopleLabel(facts.people)};
    }
    people_.set(std::move(chip));
    const CopyTable* table = options_.copy ? options_.copy() : nullptr;
    banner_.set(options_.storage && options_.storage->low() ? std::optional(lowDiskText(table)) : std::nullopt);

    const auto visible = RecordingsHome::visibleEntries(facts, search_, filter_.get());
    const auto offline = RecordingsHome::offlineRecordings(facts.recordings);
    const auto groups = RecordingsHome::groups(visible, offline, facts.now, options_.locale);
    // selected_ is kept even when its entry is filtered out, so the preview returns to it once the
    // entry is visible again.
    previewEntry_ = RecordingsHome::previewEntry(visible, selected_);
    const std::optional<UUID> previewed = previewEntry_ ? std::optional(previewEntry_->id()) : std::nullopt;

    std::vector<HomeItem> items;
    if (!offline.empty()) {
        HomeItem card{.kind = HomeItem::Kind::offline, .key = "offline"};
        for (const RecordingManifest* m : offline) {
            // These id and revision pairs stand for the manifests when cards are compared, so a
            // change to a manifest shows on the card only if its revision changes too.
            card.offlineRevisions.emplace_back(m->id, m->revision);
            card.offlineTags.push_back(takenOfflineTag(model, *m, facts.entries));
        }
        // `offline` points into the controller's list, so the card needs copies of its own. They
        // are shared between refreshes while the pairs match: a recording going from revision 3 to
        // 4, or one joining or leaving, makes a new set.
        if (!offlineCopies_ || offlineCopiesRevisions_ != card.offlineRevisions) {
            std::vector<RecordingManifest> copies;
            copies.reserve(offline.size());
            for (const RecordingManifest* m : offline) copies.push_back(*m);
            offlineCopies_ = std::make_shared<const std::vector<RecordingManifest>>(std::move(copies));
            offlineCopiesRevisions_ = card.offlineRevisions;
        }
        card.offline = offlineCopies_;
        items.push_back(std::move(card));
    }
    bool first = true;
    std::vector<TimePoint> dates;
    for (const HomeGroup& group : groups) {
        items.push_back(
            {.kind = HomeItem::Kind::group, .key = "group:" + group.title, .title = group.title, .first = first});
        first = false;
        for (const MeetingLibraryEntry& entry : group.entries) {
            const RecordingManifest* local = RecordingsReads::localManifest(facts.recordings, entry);
            // at() throws for an id it does not hold, so the facts must carry an elapsed value for
            // each manifest that localManifest can return.
            const double elapsed = local ? facts.elapsed.at(local->id) : 0;
            const StateTagLook look = recordingStateTag(facts.stateOf(entry), elapsed, entry.deliveryPercent,
                                                        local && model.audioWaitsHere(*local));
            // Taken from the entry's own state, as in click and previewEntry, while the tag above
            // uses the effective state.
            const bool live = entry.state == MeetingLibraryEntry::State::recording;
            HomeRow row{.entry = entry,
                        // The avatar's letters are taken as in English whatever the locale of the dates.
                        .initials = initials(entry.title, "en_US"),
                        .avatar = avatarColor(entry.title, live),
                        .subtitle = recordingSubtitle(entry, local),
                        .dateText = rowDateText(entry.date, facts.now, options_.locale),
                        .tagText = look.text(table),
                        .tagTone = look.tone,
                        .tagDot = look.dot,
                        .tagPulse = look.pulse,
                        .previewed = previewed && *previewed == entry.id()};
            dates.push_back(entry.date);
            items.push_back(
                {.kind = HomeItem::Kind::row, .key = "row:" + entry.id().uppercase(), .row = std::move(row)});
        }
    }
    scheduleDateRedraw(dates, facts.now);
    // hasLibrary guards the dereference. The item is added even when no row is visible, so a
    // search without a match can still bring in the next page.
    if (facts.hasLibrary && model.library().get()->hasMore())
        items.push_back({.kind = HomeItem::Kind::more, .key = "more"});
    // Tests `visible`, not `groups`: when all visible entries sit on the offline card there are no
    // groups, yet the list is not empty.
    if (visible.empty()) {
        items.push_back({.kind = HomeItem::Kind::empty,
                         .key = search_.empty() ? "empty" : "empty:search",
                         .title = RecordingsHome::emptyText(search_),
                         .scene = search_.empty()});
    }
    // The keys are gathered first because the items are moved away in the call below.
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const HomeItem& item : items) keys.push_back(item.key);
    items_.set(std::move(items), std::move(keys));
    // Set last, so that an observer told of a new preview finds previewEntry_ and the items
    // already in line with it.
    previewed_.set(previewed);
}

// Keeps at most one redraw pending: each refresh cancels the last one and works out the next from
// the rows it has just built.
void RecordingsHomeScreenModel::scheduleDateRedraw(const std::vector<TimePoint>& dates, TimePoint now) {
    if (!options_.main) return;
    if (dateRedraw_) options_.main->cancel(*dateRedraw_);
    dateRedraw_.reset();
    const std::optional<TimePoint> next = nextRowDateChange(dates, now);
    if (!next) return;
    // The extra millisecond puts the redraw past the change rather than right on it. With the
    // change 1500 ms away it waits 1501 ms.
    dateRedraw_ = options_.main->postAfter(*next - now + std::chrono::milliseconds(1), [this] {
        // Cleared before refresh, which schedules again and would otherwise cancel an id that has
        // already run.
        dateRedraw_.reset();
        refresh();
    });
}

// The pointer leads into items_ and must not be kept across a refresh, which replaces the rows.
const HomeItem* RecordingsHomeScreenModel::rowItem(const UUID& id) const {
    for (const HomeItem& item : items_.rows())
        if (item.kind == HomeItem::Kind::row && item.row.entry.id() == id) return &item;
    return nullptr;
}

void RecordingsHomeScreenModel::click(const UUID& id, bool twice) {
    const HomeItem* item = rowItem(id);
    if (!item) return;
    const MeetingLibraryEntry& entry = item->row.entry;
    MainNavigation* navigation = options_.navigation;
    // Tested first, so a recording in progress opens the recorder on a single click too and never
    // becomes the selection.
    if (entry.state == MeetingLibraryEntry::State::recording) {
        if (navigation) navigation->setPage(MainNavigation::Page::recorder());
    } else if (twice || !previewShown_) {
        if (navigation)
            navigation->setPage(
                MainNavigation::Page::recordingPage(entry.id(), MainNavigation::RecordingTab::transcript));
    } else {
        // The id is copied before refresh, since `entry` belongs to the items that refresh
        // replaces.
        selected_ = entry.id();
        refresh();
    }
}

HomeRowMenu RecordingsHomeScreenModel::rowMenu(const UUID& id) const {
    HomeRowMenu menu;
    const HomeItem* item = rowItem(id);
    if (!item) return menu;
    const MeetingLibraryEntry& entry = item->row.entry;
    // The server id decides: a recording that is both on the account and here gets only the
    // account menu. An id with no row gives an empty menu.
    if (entry.serverID) {
        menu.account = entry;
    } else if (entry.localID) {
        menu.deleteHere = entry.localID;
    }
    return menu;
}

void RecordingsHomeScreenModel::deleteHere(const UUID& localID) {
    // Only opens the overlay for this recording; nothing is deleted here.
    if (options_.navigation) options_.navigation->setOverlay(MainNavigation::Overlay::deleteFromThisMac(localID));
}

std::optional<HomePeopleMenu> RecordingsHomeScreenModel::openPeopleMenu() {
    const auto& library = options_.shown->library().get();
    if (!library) return std::nullopt;
    // The load is not awaited. The menu is filled from the recorders the library holds at this
    // point, and names that arrive later do not change the menu returned.
    start(library->loadRecorders());
    HomePeopleMenu menu;
    const auto& chosen = library->people();
    for (const RecordingPerson& person : library->recorders())
        menu.people.push_back({person.name, person.key(), chosen && chosen->contains(person.key())});
    menu.canClear = chosen.has_value();
    return menu;
}

void RecordingsHomeScreenModel::choosePerson(const std::string& key, bool chosen) {
    const auto& library = options_.shown->library().get();
    if (!library) return;
    // Works on a copy and hands the whole set back. With no filter on, it starts from an empty
    // set, so choosing one person narrows the list from everyone to that person.
    std::set<std::string> people = library->people().value_or(std::set<std::string>{});
    if (chosen) {
        people.insert(key);
    } else {
        people.erase(key);
    }
    start(library->filter(std::move(people)));
}

void RecordingsHomeScreenModel::clearPeople() {
    // None means everyone, which is not the same as an empty set of people.
    if (const auto& library = options_.shown->library().get()) start(library->filter(std::nullopt));
}

void RecordingsHomeScreenModel::reached(std::size_t index) {
    if (askingPage_ || index >= items_.size() || items_[index].kind != HomeItem::Kind::more) return;
    std::shared_ptr<ServerLibrary> library = options_.shown->library().get();
    // Checked before the flag goes up: only the end of a running task lowers it, so raising it
    // without a scope would block later pages.
    if (!library || !tasks_) return;
    askingPage_ = true;
    // The model and the library are passed as parameters, not captured: a coroutine keeps its
    // parameters in its own frame, while captures would go with the temporary lambda at the end of
    // this statement. The shared pointer keeps the library alive while the request runs, even if
    // the controller lets go of it.
    start([](RecordingsHomeScreenModel* self, std::shared_ptr<ServerLibrary> library) -> Task<void> {
        // However the ask ends (answered, failed, or cancelled with the model's tasks), the next one may go.
        struct Asked {
            RecordingsHomeScreenModel* self;
            ~Asked() { self->askingPage_ = false; }
        } asked{self};
        co_await library->refresh(std::nullopt, true);
    }(this, std::move(library)));
}

}  // namespace orvan

/*
 * Keeps the rows of the Recently deleted page in step with the library's deleted list and words
 * each of them. A change in the library runs rebuild, which replaces the rows and so tells their
 * observers, and then notifies changes_ for the header and the empty state. A selection also goes
 * through rebuild but does not notify changes_. Actions on items are handed on to the library, the
 * sidebar state or the open hook; the list here changes only once the library's does.
 */
#include "windows/library/RecentlyDeletedModel.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/LocaleTexts.h"
#include "base/async/RunLoop.h"
#include "windows/library/DeletionTexts.h"
#include "windows/library/LibraryModel.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"

namespace orvan {
namespace {

using Kind = LibraryItem::Kind;

// Adds a plain "s" for any count but one: 0 gives "0 items", 1 gives "1 item". A word with another
// plural does not fit here.
std::string plural(std::int64_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string itemsCount(std::size_t count) { return plural(static_cast<std::int64_t>(count), "item"); }

}  // namespace

// At most one badge: having been published is tested before expired audio. Without restore data
// there is none.
std::optional<std::string> deletedBadge(const LibraryItem& item) {
    if (!item.restores) return std::nullopt;
    if (item.restores->wasPublished.value_or(false)) return "Was published";
    if (item.restores->audio == "expired") return "Transcript only";
    return std::nullopt;
}

std::string deletedDetailLine(const LibraryItem& item, TimePoint now, std::string_view locale) {
    std::vector<std::string> parts{std::string(kindWord(item.kind))};
    if (item.deletedAt) {
        std::string when = "deleted " + dayMonthText(*item.deletedAt, locale);
        // Calendar days, not spans of 24 hours, decide this: an item deleted today or yesterday
        // also shows the time.
        const int days = calendarDaysBefore(*item.deletedAt, now);
        if (days == 0 || days == 1) when += " " + shortTimeText(*item.deletedAt, locale);
        parts.push_back(std::move(when));
    }
    switch (item.kind) {
        case Kind::chat:
            if (item.messageCount) parts.push_back(plural(*item.messageCount, "message"));
            break;
        case Kind::canvas:
            if (item.conversations) parts.push_back(plural(*item.conversations, "conversation"));
            // No visuals are left unsaid, whereas a known count of zero conversations or messages
            // is written out.
            if (item.visuals && *item.visuals >= 1) parts.push_back(plural(*item.visuals, "visual"));
            if (item.restores && item.restores->wasPublished.value_or(false))
                parts.push_back("was published: the edition is down");
            break;
        case Kind::recording: {
            if (!item.restores) break;
            const LibraryItem::Restores& r = *item.restores;
            // With the audio expired, this one sentence replaces the list of what comes back, so
            // the parts below are skipped.
            if (r.audio == "expired") {
                parts.push_back("audio passed its own 30 days: only the transcript comes back");
                break;
            }
            std::vector<std::string> back;
            if (r.audio == "kept") back.push_back("audio");
            if (r.transcript.value_or(false)) back.push_back("transcript");
            if (r.actionResults && *r.actionResults >= 1) back.push_back(plural(*r.actionResults, "action result"));
            // One chat reads "the attached chat", two read "2 attached chats"; zero or an unknown
            // count adds nothing.
            if (r.attachedChats == 1) {
                back.push_back("the attached chat");
            } else if (r.attachedChats && *r.attachedChats >= 2) {
                back.push_back(std::to_string(*r.attachedChats) + " attached chats");
            }
            std::string joined;
            // Joins the parts with commas inside a single part of the line: kept audio, a
            // transcript and two results give "audio, transcript, 2 action results".
            for (const std::string& part : back) joined += (joined.empty() ? "" : ", ") + part;
            if (!joined.empty()) parts.push_back(std::move(joined));
            break;
        }
    }
    return joinedWithDots(parts);
}

std::optional<DaysLeftTag> daysLeftTag(const LibraryItem& item, TimePoint now) {
    if (!item.purgeAt) return std::nullopt;
    const long long days = daysUntil(*item.purgeAt, now);
    // Three days left or fewer turn the tag saffron, four stay neutral. A purge time already past
    // gives a negative number, which is shown as 0.
    return DaysLeftTag{daysLeftText(std::max(days, 0LL)), days < 4 ? OrvanTone::saffron : OrvanTone::neutral};
}

RecentlyDeletedModel::RecentlyDeletedModel(LibraryModel& library, SidebarState& sidebar, MainNavigation& navigation,
                                           Actions actions, std::string locale)
    : library_(library),
      sidebar_(sidebar),
      navigation_(navigation),
      actions_(std::move(actions)),
      locale_(std::move(locale)),
      tasks_(std::make_unique<TaskScope>(*library.options().loop)) {
    // The first rows are built before observing, so a view can read them as soon as the
    // constructor returns.
    rebuild();
    watching_ = library_.changes().observe([this] {
        // The rows come first, so that observers of changes_ already find the new ones.
        rebuild();
        changes_.notify();
    });
}

// Ends a running reload before the other members are destroyed, whatever their order of
// declaration.
RecentlyDeletedModel::~RecentlyDeletedModel() { tasks_.reset(); }

// Runs in the model's own scope and ends with it, unlike restoring and emptying, which are started
// through the library.
void RecentlyDeletedModel::start() { tasks_->spawn(library_.reloadDeleted()); }

void RecentlyDeletedModel::rebuild() {
    const TimePoint now = library_.now();
    const std::vector<LibraryItem>& items = library_.deleted();
    const std::vector<Row>& before = rows_.rows();
    const std::vector<std::string>& beforeKeys = rows_.keys();
    // The words of a row already shown are kept while its item is the same: a restore among a thousand rows
    // formats no dates again. The rows shown are walked in step with the items (a restore or a deletion moves
    // the rest by one place); only a row found elsewhere is looked up by key.
    std::unordered_map<std::string_view, std::size_t> shownAt;
    // Example: with a, b, c, d shown and b restored, a is found at 0, c is found one place further
    // on at 2, and d at 3, all without the map.
    std::size_t walk = 0;
    const auto shown = [&](std::string_view key) -> const Row* {
        for (std::size_t ahead = walk; ahead < std::min(walk + 2, before.size()); ++ahead) {
            if (beforeKeys[ahead] != key) continue;
            walk = ahead + 1;
            return &before[ahead];
        }
        // The map is filled at the first miss only. Its views point into the old keys, which stay
        // in place until rows_.set at the end.
        if (shownAt.empty())
            for (std::size_t i = 0; i < beforeKeys.size(); ++i) shownAt.emplace(beforeKeys[i], i);
        const auto found = shownAt.find(key);
        if (found == shownAt.end()) return nullptr;
        walk = found->second + 1;
        return &before[found->second];
    };
    std::vector<Row> rows;
    std::vector<std::string> keys;
    rows.reserve(items.size());
    keys.reserve(items.size());  // never grows past it, so the views into it below stay valid
    std::unordered_set<std::string_view> seen;
    seen.reserve(items.size());
    for (const LibraryItem& item : items) {
        std::string& key = keys.emplace_back(item.key());
        // Rows are keyed by item: a second copy of one (a service listing it twice) shows once.
        if (!seen.insert(key).second) {
            keys.pop_back();
            continue;
        }
        // The days left and the selection are worked out anew for each row. `first` comes from the
        // rows built so far, so a skipped duplicate cannot take it.
        Row row{item, rows.empty(), {}, {}, daysLeftTag(item, now), selection_ == key};
        if (const Row* was = shown(key); was != nullptr && was->item == item) {
            row.badge = was->badge;
            row.detail = was->detail;
        } else {
            row.badge = deletedBadge(item);
            row.detail = deletedDetailLine(item, now, locale_);
        }
        rows.push_back(std::move(row));
    }
    rows_.set(std::move(rows), std::move(keys));
}

// While the list is loading, an empty list does not yet mean that nothing was deleted.
bool RecentlyDeletedModel::showsEmptyState() const { return library_.deleted().empty() && !library_.loadingDeleted(); }

bool RecentlyDeletedModel::canEmpty() const { return !library_.deleted().empty(); }

std::string RecentlyDeletedModel::countLine() const {
    return itemsCount(library_.deleted().size()) + " · kept 30 days";
}

const std::optional<std::string>& RecentlyDeletedModel::problem() const { return library_.problem(); }

// Looks the key up in the library's current list, so a selected item that has since left it gives
// none and the keys do nothing.
std::optional<LibraryItem> RecentlyDeletedModel::selectedItem() const {
    if (!selection_) return std::nullopt;
    for (const LibraryItem& item : library_.deleted()) {
        if (item.key() == *selection_) return item;
    }
    return std::nullopt;
}

void RecentlyDeletedModel::select(const LibraryItem& item) {
    // The key is copied out before rebuilding, because `item` may be a reference into the very
    // rows that rebuild replaces.
    selection_ = item.key();
    rebuild();
}

void RecentlyDeletedModel::moveSelection(int step) {
    const auto& rows = rows_.rows();
    if (rows.empty()) return;
    const long long count = static_cast<long long>(rows.size());
    // With nothing selected, or a selection that has left the list, a step up starts at the last
    // row and a step down at the first.
    long long target = step < 0 ? count - 1 : 0;
    for (long long i = 0; i < count; ++i) {
        if (selection_ && rows[static_cast<std::size_t>(i)].item.key() == *selection_) {
            target = i + step;
            break;
        }
    }
    // The ends hold instead of wrapping: with three rows, a step down from index 2 gives 3, which
    // is brought back to 2.
    target = std::clamp(target, 0LL, count - 1);
    select(rows[static_cast<std::size_t>(target)].item);
}

void RecentlyDeletedModel::open(const LibraryItem& item) {
    if (actions_.open) actions_.open(item);
}

void RecentlyDeletedModel::restore(const LibraryItem& item) { library_.start(library_.restore(item)); }

// Nothing is deleted here; the request is only placed in the sidebar state.
void RecentlyDeletedModel::deleteNow(const LibraryItem& item) { sidebar_.setDeleting(DeleteRequest{item, true}); }

std::string RecentlyDeletedModel::emptyAllQuestion() const {
    return "Delete all " + itemsCount(library_.deleted().size()) + " for good?";
}

// Does not ask first: the caller must have had emptyAllQuestion confirmed.
void RecentlyDeletedModel::emptyAll() { library_.start(library_.emptyRecentlyDeleted()); }

void RecentlyDeletedModel::backToAll() {
    // Works on a copy with only the status changed, so the filter's other choices survive. It is
    // set before saveFilter, which takes no filter of its own.
    LibraryFilter filter = sidebar_.filter();
    filter.status = LibraryFilter::Status::all;
    sidebar_.setFilter(filter);
    sidebar_.saveFilter();
    navigation_.setSection(MainNavigation::Section::chat);
    navigation_.setOverlay(std::nullopt);
}

}  // namespace orvan

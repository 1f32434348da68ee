/*
 * Publishes one list of clipboard rows with a single selection, drawn from the local history or
 * the account's items, and acts on the selected row. A report from either source leads to
 * notify(), which recomputes the items, replaces the keyed rows and then tells the observers.
 * Moving the selection skips the recomputing and only re-marks the published rows. Actions start
 * from the published rows, not from the sources, and those that must wait for content run as
 * coroutines in the task scope.
 */
#include "launcher/clipboard/LauncherClipboard.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/ByteCountText.h"
#include "base/Collation.h"
#include "base/async/Cancellation.h"
#include "base/async/Clock.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "base/async/ThreadPool.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/clipboard/CloudClipboard.h"
#include "launcher/foundation/BuildStamp.h"

namespace orvan {

LauncherClipboard::LauncherClipboard(Options options)
    : options_(std::move(options)), history_(*options_.history), cloud_(*options_.cloud), tasks_(*options_.loop) {
    // The defaults are filled in before anything can run, so the accessors and coroutines
    // dereference these two pointers without a check. The chat and the clock may stay null and are
    // tested before use.
    if (!options_.work) options_.work = &threadPool();
    if (!options_.images) options_.images = &ClipboardImageCodec::qt();
    watching_.push_back(history_.observe([this] {
        if (!settingQuery_) notify();
    }));
    watching_.push_back(cloud_.observe([this] { notify(); }));
    notify();
}

// The scope is closed while every member is still alive: its coroutines go through this object to
// history_, cloud_ and options_.
LauncherClipboard::~LauncherClipboard() { tasks_.close(); }

TimePoint LauncherClipboard::now() const { return (options_.clock ? *options_.clock : systemClock()).wallNow(); }

void LauncherClipboard::setAllDevices(bool all) {
    allDevices_ = all;
    selectedIndex_ = 0;
    notify();
}

// The index is stored as given, without clamping: with 3 rows, 7 or -1 marks row 0 while
// selectedIndex() still returns the number passed in.
void LauncherClipboard::setSelectedIndex(int index) {
    selectedIndex_ = index;
    // Only the selection moved: the rows published last, with the mark moved.
    std::vector<Row> rows = rows_.rows();
    const std::size_t selected = selectedPosition(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].selected = i == selected;
    rows_.set(std::move(rows));
    changes_.notify();
}

// The person's choice outlives the cloud being off: allDevices_ keeps its value, so the merged
// list returns once the cloud is enabled again.
bool LauncherClipboard::showsAllDevices() const { return cloud_.enabled() && allDevices_; }

std::vector<LauncherClipboardItem> LauncherClipboard::items() const {
    if (showsAllDevices()) {
        // The merged rows are narrowed below by the history's query, matched against titles. The
        // local branch leaves the decision to the history's own visibility instead.
        auto rows = cloud_.launcherItems(history_.records(), &rowCache_);
        const std::string& query = history_.query();
        if (query.empty()) return rows;
        const auto collator = titleCollator();
        const std::string& locale = collator->locale();
        const std::string rules = ClipboardSearchTexts::rulesOf(*collator);
        std::optional<text::Collator::Finder> finder;  // made when a title is new to this search
        const auto search = [&](const std::string& title, const ClipboardSearchTexts* weighed) {
            if (!finder) finder.emplace(*collator, query);
            return weighed ? finder->contains(title, weighed->title) : finder->contains(title);
        };
        // The prefix keeps these answers apart from the "history" ones in the same cache, and the
        // locale is part of the key because the collation decides what matches. Searching "cafe"
        // in en_US gives "title\nen_US\ncafe".
        const std::string searchKey = "title\n" + locale + '\n' + query;
        std::erase_if(rows,
                      [&](const auto& row) { return !rowCache_.titleHolds(row, searchKey, search, *collator, rules); });
        return rows;
    }
    rowCache_.begin();
    const bool cloudOn = cloud_.enabled();
    // The set holds views of the items' ids, not copies, so it serves only while the cloud's items
    // stay unchanged, here until the function returns.
    std::unordered_set<std::string_view> inAccount;
    std::optional<CloudClipboard::Notes> notes;
    if (cloudOn) {
        inAccount.reserve(cloud_.items().size());
        for (const auto& item : cloud_.items()) inAccount.insert(item.clientItemID);
        notes.emplace(cloud_);
    }
    const std::string here(CloudClipboard::thisComputerDevice);
    std::vector<LauncherClipboardItem> rows;
    rows.reserve(history_.records().size());
    auto shows = history_.visibility();
    // An empty key bypasses the cached answers, and each record is then put to the visibility
    // directly.
    const std::string searchKey = shows.key().empty() ? std::string() : "history\n" + shows.key();
    const std::string rules = shows.collator() ? ClipboardSearchTexts::rulesOf(*shows.collator()) : std::string();
    for (const auto& record : history_.records()) {
        // The entry is needed even for a record that ends up hidden, because the cached answer and
        // the weighed texts are looked up through it.
        const ClipboardRowCache::Entry& entry = rowCache_.local(record);
        const bool shown = searchKey.empty() ? shows(record) : ClipboardRowCache::answer(entry, searchKey, [&] {
            return shows(record, shows.collator() ? rowCache_.weighed(entry, *shows.collator(), rules) : nullptr);
        });
        if (!shown) continue;
        // A note appears only while the cloud is on and the account has no item with this record's
        // id as its clientItemID. A record already in the account, or any record with the cloud
        // off, gets none.
        rows.push_back(LauncherClipboardItem{
            .id = "local:" + record.id,
            .origin = entry.origin,
            .title = entry.title,
            .kind = record.kind,
            .device = here,
            .time = record.copiedAt,
            .note = notes && !inAccount.count(record.id) ? std::optional(notes->of(record)) : std::nullopt,
        });
    }
    return rows;
}

// Zero is also the answer for a count of 0, so a caller that indexes with it must rule out an
// empty list first, as selectedItem() does.
std::size_t LauncherClipboard::selectedPosition(std::size_t count) const {
    return selectedIndex_ >= 0 && static_cast<std::size_t>(selectedIndex_) < count
               ? static_cast<std::size_t>(selectedIndex_)
               : 0;
}

// The item is returned as a copy, so it stays valid in removeSelected() even if the removal
// publishes new rows.
std::optional<LauncherClipboardItem> LauncherClipboard::selectedItem() const {
    if (rows_.size() == 0) return std::nullopt;
    return rows_[selectedPosition(rows_.size())].item;
}

// The selection is a position, not an id: with row 2 selected, a new item arriving at the top
// leaves the mark on position 2, which now holds the former row 1.
void LauncherClipboard::notify() {
    std::vector<LauncherClipboardItem> items = this->items();
    const std::size_t selected = selectedPosition(items.size());
    std::vector<Row> rows;
    rows.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) rows.push_back({std::move(items[i]), i == selected});
    rows_.set(std::move(rows));
    changes_.notify();
}

std::optional<std::string> LauncherClipboard::status() const {
    if (cloud_.status()) return cloud_.status();
    return history_.status();
}

// The local count covers the whole history, whatever the query hides. For all devices there is no
// summary until the usage is known.
std::optional<std::string> LauncherClipboard::summary() const {
    if (showsAllDevices()) {
        const auto& usage = cloud_.usage();
        if (!usage) return std::nullopt;
        return byteCountText(usage->bytes) + " of " + byteCountText(usage->limitBytes);
    }
    const auto count = history_.records().size();
    return std::to_string(count) + " item" + (count == 1 ? "" : "s") + " on this computer";
}

void LauncherClipboard::setQuery(std::string query) {
    // The history's own report of the new query waits for this one, which also moves the selection.
    selectedIndex_ = 0;
    // The flag holds back only reports made before history_.setQuery() returns, so it must be
    // cleared before the notify() below.
    settingQuery_ = true;
    history_.setQuery(std::move(query));
    settingQuery_ = false;
    notify();
}

// The id is looked for among the published rows, and an unknown one leaves the selection where it
// is.
void LauncherClipboard::select(const std::string& id) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].item.id == id) {
            setSelectedIndex(static_cast<int>(i));
            return;
        }
    }
}

// Steps stop at the ends: with 5 rows, index 3 and step 4 give 7, clamped to 4. The empty list
// must return early because the upper bound would be -1, below the lower one, which std::clamp
// does not allow.
void LauncherClipboard::moveSelection(int step) {
    const auto count = static_cast<int>(rows_.size());
    if (count == 0) return;
    setSelectedIndex(std::clamp(selectedIndex_ + step, 0, count - 1));
}

void LauncherClipboard::use(const LauncherClipboardItem& item, bool paste) {
    if (const ClipboardRecord* record = item.origin.localRecord()) {
        history_.use(*record, paste);
        return;
    }
    // The coroutine takes its own copy of the cloud item, since the caller's reference may end
    // before the content arrives.
    tasks_.spawn(useCloud(*item.origin.cloudItem(), paste));
}

// The job captures the bytes and the codec pointer rather than this object, so no member is
// touched on the executor. A picture the codec cannot turn into PNG comes back as nullopt.
Task<std::optional<Bytes>> LauncherClipboard::png(Bytes data) {
    auto picture = co_await offload(*options_.work,
                                    [data = std::move(data), images = options_.images] { return images->png(data); });
    if (!picture) co_return std::nullopt;
    co_return std::move(picture->png);
}

// Each failure is reported by the side it belongs to: missing content sets the cloud's status, a
// failed conversion the history's. Whether the bytes are text is decided by item.text being
// present.
Task<void> LauncherClipboard::useCloud(ClipboardItem item, bool paste) {
    auto fetching = cloud_.content(item);
    auto bytes = co_await std::move(fetching);
    if (!bytes) {
        cloud_.setStatus(std::string(CloudClipboard::itemGoneText));
        co_return;
    }
    if (item.text) {
        history_.useContent(std::move(*bytes), true, paste);
        co_return;
    }
    // Other devices send JPEG or HEIC too: what goes onto the clipboard as PNG is PNG.
    auto converting = png(std::move(*bytes));
    auto picture = co_await std::move(converting);
    if (!picture) {
        history_.setStatus(std::string(ClipboardHistoryModel::copyFailedText));
        co_return;
    }
    history_.useContent(std::move(*picture), false, paste);
}

void LauncherClipboard::removeSelected() {
    const auto selected = selectedItem();
    if (!selected) return;
    const auto count = static_cast<int>(rows_.size());
    if (const ClipboardItem* item = selected->origin.cloudItem()) {
        cloud_.remove(*item);
    } else {
        history_.perform(ClipboardHistoryModel::remove(selected->origin.localRecord()->id));
    }
    // The count was taken before the removal, so count - 2 is the last index of the shortened
    // list. Removing the last of 3 rows moves the index from 2 to 1; removing the only row gives
    // -1, raised to 0.
    setSelectedIndex(std::max(0, std::min(selectedIndex_, count - 2)));
}

// The chat opens even when no row is selected. With a row, the choice is announced before anything
// is attached; text is attached at once, while a picture has to be read or fetched first.
void LauncherClipboard::attachSelectedToChat() {
    const auto selected = selectedItem();
    if (!options_.chat) return;
    options_.chat->openChat();
    if (!selected) return;
    options_.chat->noteChosenElsewhere();
    if (const auto& text = selected->origin.text()) {
        options_.chat->attachText(*text, textFileName);
        return;
    }
    if (const ClipboardRecord* record = selected->origin.localRecord()) {
        tasks_.spawn(attachLocal(*record));
    } else {
        tasks_.spawn(attachCloud(*selected->origin.cloudItem()));
    }
}

Task<void> LauncherClipboard::attachLocal(ClipboardRecord record) {
    try {  // a catch of its own: the read and the attaching fail as one
        auto reading = history_.archive().imageData(std::move(record));
        Bytes png = co_await std::move(reading);
        options_.chat->attachPNG(std::move(png));
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // The picture is gone: nothing is attached.
    }
}

// Missing content or a failed conversion ends this quietly, without the statuses useCloud() sets.
Task<void> LauncherClipboard::attachCloud(ClipboardItem item) {
    auto fetching = cloud_.content(std::move(item));
    auto bytes = co_await std::move(fetching);
    if (!bytes) co_return;
    auto converting = png(std::move(*bytes));
    auto picture = co_await std::move(converting);
    if (picture) options_.chat->attachPNG(std::move(*picture));
}

std::optional<LauncherClipboardTab::ItemKind> LauncherClipboard::selectedKind() const {
    const auto selected = selectedItem();
    if (!selected) return std::nullopt;
    return selected->kind == ClipboardRecord::Kind::image ? ItemKind::image : ItemKind::text;
}

void LauncherClipboard::useSelected(bool paste) {
    if (const auto selected = selectedItem()) use(*selected, paste);
}

void LauncherClipboard::open(std::optional<RunningApplication> target, std::optional<FocusSnapshot> focus) {
    history_.prepare(std::move(target), std::move(focus));
    // The searches' collations read their tables for weighing texts now, off the main thread, rather than at
    // the first key typed.
    options_.work->post([titles = titleCollator()] {
        for (const auto& collator : {titles, ClipboardHistoryModel::searchCollator()}) collator->prepare("a");
    });
}

// Secondary strength ignores case but not accents: "CAFE" matches "cafe", not "café". With no
// locale option, the user's locale is read on every call, so a change takes effect at the next
// search.
std::shared_ptr<const text::Collator> LauncherClipboard::titleCollator() const {
    return text::Collator::shared(options_.locale.empty() ? currentLocaleIdentifier() : options_.locale,
                                  {.strength = text::CollationStrength::secondary});
}

}  // namespace orvan

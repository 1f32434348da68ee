#include "windows/views/SidebarLibraryListModel.h"

#include <unordered_set>

#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowScene.h"
#include "windows/views/SidebarItemRowModel.h"
#include "windows/views/SidebarTexts.h"

namespace orvan {

std::string LibraryListContent::title(LibraryFilter::Kinds kinds) {
    switch (kinds) {
        case LibraryFilter::Kinds::all: return SidebarTexts::chatsAndCanvases;
        case LibraryFilter::Kinds::chats: return SidebarTexts::chats;
        case LibraryFilter::Kinds::canvases: return SidebarTexts::canvases;
        case LibraryFilter::Kinds::recordings: return SidebarTexts::recordings;
    }
    return {};
}

LibraryListContent LibraryListContent::make(const SidebarLibrary& library, const std::string& search,
                                            const LibraryFilter& filter, bool capturing) {
    LibraryListContent content;
    content.liveRow =
        capturing && (filter.kinds == LibraryFilter::Kinds::all || filter.kinds == LibraryFilter::Kinds::recordings);
    content.sections = library.sections(search, filter);
    if (content.sections.pinned.empty() && content.sections.sections.empty()) {
        content.emptyUnrefined = filter.isUnrefined();
        if (filter.status == LibraryFilter::Status::recentlyDeleted) content.empty = SidebarTexts::deletedShownOnPage;
        else content.empty = content.emptyUnrefined ? SidebarTexts::nothingHereYet : SidebarTexts::nothingMatches;
    }
    return content;
}

SidebarLibraryListModel::SidebarLibraryListModel(WindowScene& scene, SidebarServices services)
    : scene_(scene), services_(std::move(services)) {
    subscriptions_.push_back(services_.library->changes().observe([this] { refresh(); }));
    subscriptions_.push_back(scene_.sidebar().changes().observe([this] { refresh(); }));
    if (services_.recordings != nullptr) {
        subscriptions_.push_back(services_.recordings->changes().observe([this] { refresh(); }));
        subscriptions_.push_back(services_.recordings->clockTicks().observe([this] { showClock(); }));
    }
    refresh();
}

void SidebarLibraryListModel::setSearch(std::string search) {
    if (search == search_) return;
    search_ = std::move(search);
    refresh();
}

void SidebarLibraryListModel::setJobs(JobGroups jobs) {
    jobs_ = std::move(jobs);
    refresh();
}

void SidebarLibraryListModel::setSeen(bool seen) {
    if (seen == seen_) return;
    seen_ = seen;
    if (seen_ && behind_) showClock();
}

void SidebarLibraryListModel::showClock() {
    if (!seen_) {
        behind_ = true;
        return;
    }
    behind_ = false;
    if (!content_.liveRow) return;  // the filter hides the live row: nothing here shows the clock
    std::optional<SidebarRecordings::Capture> capture = services_.recordings->activeCapture();
    if (!capture) {
        refresh();  // the capture is over: its row goes
        return;
    }
    // The live row is the first, under its own key: no other row is compared or made again.
    LibraryListRow live = rows_[0];
    live.capture = std::move(capture);
    rows_.replace(0, std::move(live));
}

void SidebarLibraryListModel::refresh() {
    behind_ = false;  // the live row reads the clock as it stands
    const LibraryFilter filter = scene_.sidebar().filter();
    const std::optional<SidebarRecordings::Capture> capture =
        services_.recordings != nullptr ? services_.recordings->activeCapture() : std::nullopt;
    content_ = LibraryListContent::make(*services_.library, search_, filter, capture.has_value());
    title_ = LibraryListContent::title(filter.kinds);

    const bool mixed = filter.kinds == LibraryFilter::Kinds::all;
    std::vector<LibraryListRow> rows;
    std::unordered_set<std::string> keys;
    auto add = [&](LibraryListRow row) {
        // An item listed twice is shown once: a key names one row.
        if (!keys.insert(row.key).second) return;
        rows.push_back(std::move(row));
    };
    using Kind = LibraryListRow::Kind;
    if (content_.liveRow) add({.kind = Kind::live, .key = "liveRow", .capture = capture});
    auto addItem = [&](const LibraryItem& item) {
        add({.kind = Kind::item,
             .key = "row:" + item.id,
             .item = item,
             .badge = SidebarItemRowModel::badge(item, jobs_, services_),
             .mixed = mixed});
    };
    auto addCaption = [&](const std::string& text) {
        add({.kind = Kind::caption, .key = "section:" + text, .text = text});
    };
    if (!content_.sections.pinned.empty()) {
        addCaption(SidebarTexts::pinned);
        for (const LibraryItem& item : content_.sections.pinned) addItem(item);
    }
    for (const LibrarySection& section : content_.sections.sections) {
        if (!section.title.empty()) addCaption(section.title);
        for (const LibraryItem& item : section.items) addItem(item);
    }
    if (content_.emptyUnrefined) add({.kind = Kind::picture, .key = "emptyPicture"});
    if (content_.empty) add({.kind = Kind::empty, .key = "emptyText", .text = *content_.empty});
    rows_.set(std::move(rows));
    changes_.notify();
}

}  // namespace orvan

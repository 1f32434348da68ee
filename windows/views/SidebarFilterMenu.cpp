/*
 * Describes the filter menu as a list of entries and carries out what they do. An action goes
 * through saveFilter, which changes a copy of the sidebar's filter, sets it and persists it; the
 * entries hold no filter state of their own. Choosing a status or resetting also moves the
 * navigation where the recently deleted section is involved, and choosing a status may reload the
 * library. selectKind stands outside the class and works from the scene and chats alone.
 */
#include "windows/views/SidebarFilterMenu.h"

#include <array>
#include <utility>

#include "base/async/RunLoop.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowScene.h"

namespace orvan {

namespace {

using Filter = LibraryFilter;

// The filter is read at the time of the change, so an action alters one part and keeps the rest as
// it is now, not as it was when the menu was built. Setting comes before saving, because
// saveFilter() takes no argument and writes what the sidebar holds.
void saveFilter(SidebarState& sidebar, const std::function<void(Filter&)>& change) {
    Filter filter = sidebar.filter();
    change(filter);
    sidebar.setFilter(filter);
    sidebar.saveFilter();
}

// Does nothing in other sections, so a filter change there does not move the user. Otherwise it
// goes to the chat section and clears the overlay.
void leaveRecentlyDeleted(MainNavigation& navigation) {
    if (navigation.section() != MainNavigation::Section::recentlyDeleted) return;
    navigation.setSection(MainNavigation::Section::chat);
    navigation.setOverlay(std::nullopt);
}

MenuEntry toggle(std::string title, bool on, std::function<void()> action) {
    return {MenuEntry::Kind::toggle, std::move(title), on, false, {}, std::move(action), {}};
}

MenuEntry submenu(std::string title, std::vector<MenuEntry> entries) {
    return {MenuEntry::Kind::button, std::move(title), false, false, {}, {}, std::move(entries)};
}

}  // namespace

std::string statusName(LibraryFilter::Status status) {
    switch (status) {
        case Filter::Status::all: return "All";
        case Filter::Status::running: return "Running";
        case Filter::Status::recording: return "Recording";
        case Filter::Status::needsAttention: return "Needs attention";
        case Filter::Status::done: return "Done";
        case Filter::Status::archived: return "Archived";
        case Filter::Status::recentlyDeleted: return "Recently deleted";
    }
    // The switch has no default, so a status without a case ends up here with an empty name.
    return {};
}

SidebarFilterMenu::SidebarFilterMenu(WindowScene& scene, SidebarServices services)
    : scene_(scene), services_(std::move(services)) {}

bool SidebarFilterMenu::accented() const { return !scene_.sidebar().filter().isUnrefined(); }

void SidebarFilterMenu::save(const std::function<void(Filter&)>& change) { saveFilter(scene_.sidebar(), change); }

void SidebarFilterMenu::setKinds(Filter::Kinds kinds) {
    save([&](Filter& f) { f.kinds = kinds; });
}
void SidebarFilterMenu::togglePublishedOnly() {
    save([](Filter& f) { f.publishedOnly = !f.publishedOnly; });
}
void SidebarFilterMenu::toggleWithFolder() {
    save([](Filter& f) { f.withFolder = !f.withFolder; });
}
void SidebarFilterMenu::setActivity(Filter::Activity activity) {
    save([&](Filter& f) { f.activity = activity; });
}
void SidebarFilterMenu::setGrouping(Filter::Grouping grouping) {
    save([&](Filter& f) { f.grouping = grouping; });
}
void SidebarFilterMenu::setSorting(Filter::Sorting sorting) {
    save([&](Filter& f) { f.sorting = sorting; });
}

// The filter is saved first, so the navigation and the reloads start with the new status in place.
// Recently deleted is a section of its own and returns early without a reload; any other status
// leaves that section if it is open. The loop and the library must be set for those.
void SidebarFilterMenu::setStatus(Filter::Status status) {
    save([&](Filter& f) { f.status = status; });
    MainNavigation& navigation = scene_.navigation();
    if (status == Filter::Status::recentlyDeleted) {
        navigation.showRecentlyDeleted();
        return;
    }
    leaveRecentlyDeleted(navigation);
    // Archived chats have a reload of their own, started in addition to the general one below.
    if (status == Filter::Status::archived) spawn(*services_.loop, services_.library->reloadArchivedChats());
    spawn(*services_.loop, services_.library->reload());
}

void SidebarFilterMenu::resetToDefaults() {
    // Assigning a fresh Filter resets all the fields at once, grouping and sorting included.
    save([](Filter& f) { f = Filter{}; });
    leaveRecentlyDeleted(scene_.navigation());
}

std::vector<MenuEntry> SidebarFilterMenu::entries() {
    // One copy serves all the check marks and counts, so they agree with each other. The actions
    // do not use it; they read the filter again when clicked.
    const Filter filter = scene_.sidebar().filter();
    using K = Filter::Kinds;
    std::vector<MenuEntry> type = {
        toggle("All", filter.kinds == K::all, [this] { setKinds(K::all); }),
        toggle("Chats", filter.kinds == K::chats, [this] { selectKind(K::chats, scene_, *services_.chats); }),
        toggle("Canvases", filter.kinds == K::canvases, [this] { setKinds(K::canvases); }),
        toggle("Recordings", filter.kinds == K::recordings, [this] { setKinds(K::recordings); }),
        MenuEntry::divider(),
        toggle("Published only", filter.publishedOnly, [this] { togglePublishedOnly(); }),
        toggle("With a folder", filter.withFolder, [this] { toggleWithFolder(); }),
    };
    std::vector<MenuEntry> status;
    for (const Filter::Status s :
         {Filter::Status::all, Filter::Status::running, Filter::Status::recording, Filter::Status::needsAttention,
          Filter::Status::done, Filter::Status::archived, Filter::Status::recentlyDeleted}) {
        std::string title = statusName(s);
        if (s != Filter::Status::all) {
            // A count is added only when it is not 0, after two spaces: 3 running items give
            // "Running  3", none gives "Running". "All" never carries a count.
            if (const int n = services_.library->count(s, filter); n != 0) title += "  " + std::to_string(n);
        }
        status.push_back(toggle(std::move(title), filter.status == s, [this, s] { setStatus(s); }));
    }
    using A = Filter::Activity;
    std::vector<MenuEntry> activity;
    // The array is a temporary, so v = value copies the choice into the action, which runs long
    // after the loop has ended. The two loops below do the same.
    for (const auto& [title, value] : std::array<std::pair<const char*, A>, 4>{
             {{"All", A::all}, {"Today", A::today}, {"7 days", A::week}, {"30 days", A::month}}})
        activity.push_back(toggle(title, filter.activity == value, [this, v = value] { setActivity(v); }));
    using G = Filter::Grouping;
    std::vector<MenuEntry> grouping;
    for (const auto& [title, value] :
         std::array<std::pair<const char*, G>, 3>{{{"Date", G::date}, {"Type", G::type}, {"None", G::none}}})
        grouping.push_back(toggle(title, filter.grouping == value, [this, v = value] { setGrouping(v); }));
    using S = Filter::Sorting;
    std::vector<MenuEntry> sorting;
    // "Last activity" here is a sort order; the submenu with the same title limits the list to a
    // period.
    for (const auto& [title, value] : std::array<std::pair<const char*, S>, 3>{
             {{"Last activity", S::lastActivity}, {"Created", S::created}, {"Title", S::title}}})
        sorting.push_back(toggle(title, filter.sorting == value, [this, v = value] { setSorting(v); }));

    return {submenu("Type", std::move(type)),
            submenu("Status", std::move(status)),
            submenu("Last activity", std::move(activity)),
            MenuEntry::divider(),
            submenu("Group by", std::move(grouping)),
            submenu("Sort by", std::move(sorting)),
            MenuEntry::divider(),
            {MenuEntry::Kind::button, "Reset to defaults", false, false, {}, [this] { resetToDefaults(); }, {}}};
}

// Beyond saving the kind, this takes the user to a matching place, which setKinds does not do. The
// menu uses it for "Chats" alone, so that choice also starts a new chat.
void selectKind(LibraryFilter::Kinds kinds, WindowScene& scene, SidebarChats& chats) {
    SidebarState& sidebar = scene.sidebar();
    saveFilter(sidebar, [&](Filter& f) { f.kinds = kinds; });
    // The navigation is about to leave recently deleted, so the filter must not stay on it. From
    // that status, choosing chats saves twice and ends with the kind chats and the status all.
    if (sidebar.filter().status == Filter::Status::recentlyDeleted)
        saveFilter(sidebar, [](Filter& f) { f.status = Filter::Status::all; });
    MainNavigation& navigation = scene.navigation();
    switch (kinds) {
        case Filter::Kinds::recordings: navigation.open(MainNavigation::Page::home()); break;
        case Filter::Kinds::canvases: navigation.openCanvas(std::nullopt); break;
        case Filter::Kinds::chats:
            // The section and overlay are set before newChat(), so the chat section is already in
            // front when the chat is made.
            navigation.setSection(MainNavigation::Section::chat);
            navigation.setOverlay(std::nullopt);
            chats.newChat(scene);
            break;
        case Filter::Kinds::all: leaveRecentlyDeleted(navigation); break;
    }
}

}  // namespace orvan

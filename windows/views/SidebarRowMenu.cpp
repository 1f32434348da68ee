/*
 * Builds the menu entries of a library item and carries them out. Entry actions call back into the
 * SidebarRowMenu that made them. Share, publish and export go through the free goTo, which changes
 * the window's navigation at once, while library writes and questions to the recordings service
 * are spawned on the services' loop. The coroutines hold copies of what they need and a weak
 * pointer to the window, so they may finish after the menu or the window is gone.
 */
#include "windows/views/SidebarRowMenu.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "base/Text.h"
#include "base/async/Attempt.h"
#include "base/async/RunLoop.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowScene.h"

namespace orvan {

namespace {

using Kind = LibraryItem::Kind;

// These words are part of the links that itemLink writes, so changing one changes the links people
// copy. A value outside the enum gives an empty word.
std::string_view kindWord(Kind kind) {
    switch (kind) {
        case Kind::chat: return "chat";
        case Kind::canvas: return "canvas";
        case Kind::recording: return "recording";
    }
    return {};
}

// The recording to show: the one made on this machine under its local id, else the library's id; none when
// the id is no UUID.
std::optional<UUID> resolveRecording(const LibraryItem& item, const SidebarServices& services) {
    const auto id = UUID::parse(item.id);
    if (!id) return std::nullopt;
    // Without a recordings service, or when it knows no local recording, the parsed library id is
    // used.
    if (services.recordings != nullptr)
        if (auto local = services.recordings->localRecording(*id)) return local;
    return id;
}

// The braces fill MenuEntry by position, so a field added or moved in that struct shifts these
// values. Entries begin without a shortcut and not destructive; entries() sets those afterwards.
MenuEntry button(std::string title, std::function<void()> action) {
    return {MenuEntry::Kind::button, std::move(title), false, false, {}, std::move(action), {}};
}

// The parameters are taken by value because the caller returns while the task is suspended.
// services.recordings must not be null: chatAbout() checks that before spawning. With no session
// in the answer the window stays as it is.
Task<void> openChatAbout(UUID recording, std::weak_ptr<WindowScene> weakScene, SidebarServices services) {
    const std::optional<std::string> session = co_await services.recordings->chatAbout(recording);
    if (!session) co_return;
    co_await showChatSession(*session, std::move(weakScene), *services.chats);
}

// If the window closes while the copy is being made, the copy stays in the library and is simply
// not shown.
Task<void> duplicateAndShow(LibraryItem item, std::weak_ptr<WindowScene> weakScene, SidebarServices services) {
    const std::optional<std::string> id = co_await services.library->duplicateCanvas(std::move(item));
    if (!id) co_return;
    if (auto scene = weakScene.lock()) scene->navigation().openCanvas(*id);
}

}  // namespace

// The window turns to the chat section before the reload, so the switch does not wait for the
// service. chats is a reference used after the suspension and must outlive the task.
Task<void> showChatSession(std::string sessionID, std::weak_ptr<WindowScene> weakScene, SidebarChats& chats) {
    auto scene = weakScene.lock();
    if (!scene) co_return;
    scene->navigation().setSection(MainNavigation::Section::chat);
    scene->navigation().setOverlay(std::nullopt);
    // Lets go of the window before suspending; a strong pointer held here would keep a closed
    // window alive until the reload ends.
    scene.reset();
    // the chat list keeps its problem; the chat is opened all the same
    co_await failureDropped(chats.reloadSessions());
    if (auto still = weakScene.lock()) chats.openChat(*still, sessionID);
}

std::string itemLink(const LibraryItem& item) { return "orvan://" + std::string(kindWord(item.kind)) + "/" + item.id; }

// The scene is held by reference and must outlive the menu. It must also be owned by a shared_ptr,
// since duplicate() and chatAbout() hand weak_from_this() to their tasks.
SidebarRowMenu::SidebarRowMenu(LibraryItem item, WindowScene& scene, SidebarServices services)
    : item_(std::move(item)), scene_(scene), services_(std::move(services)) {}

// The actions capture this, so the menu must stay alive and at the same address while its entries
// are in use. Labels are fixed here but actions read item_ when they run; after setItem the
// entries need building again for the words to match.
std::vector<MenuEntry> SidebarRowMenu::entries() {
    MenuEntry open = button("Open in new window", [this] { openInNewWindow(); });
    // The key is optional twice: the function may be unset, and it may return no key. It is asked
    // at each build of the entries.
    if (services_.newWindowKey)
        if (auto key = services_.newWindowKey()) open.shortcut = *key;
    std::vector<MenuEntry> out = {
        std::move(open),
        button("Rename", [this] { promptRename(); }),
        button(item_.pinned ? "Unpin" : "Pin", [this] { togglePinned(); }),
        MenuEntry::divider(),
        button("Share\u2026", [this] { share(); }),
        button("Copy link", [this] { copyLink(); }),
    };
    // A kind's own entries join the group of "Share" and "Copy link", ahead of the second divider.
    // A chat adds none.
    if (item_.kind == Kind::canvas) {
        out.push_back(button("Duplicate", [this] { duplicate(); }));
        out.push_back(button("Publish\u2026", [this] { publish(); }));
    } else if (item_.kind == Kind::recording) {
        out.push_back(button("Export\u2026", [this] { exportItem(); }));
        out.push_back(button("Chat about this", [this] { chatAbout(); }));
    }
    out.push_back(MenuEntry::divider());
    out.push_back(button(item_.archived ? "Unarchive" : "Archive", [this] { toggleArchived(); }));
    MenuEntry remove = button("Delete\u2026", [this] { requestDelete(); });
    remove.destructive = true;
    out.push_back(std::move(remove));
    return out;
}

// The qualifier is needed: inside the class the plain name finds the member, not the free
// function.
void SidebarRowMenu::openInNewWindow(std::optional<ScreenPoint> at) { orvan::openInNewWindow(item_, at, services_); }

void SidebarRowMenu::promptRename() {
    if (!services_.askTitle) return;
    // The answer may come after this menu is gone: it keeps what it needs.
    services_.askTitle(
        item_, [item = item_, library = services_.library, loop = services_.loop](std::optional<std::string> answer) {
            if (!answer) return;
            std::string title = std::string(text::trimAscii(*answer));
            // The comparison uses the trimmed answer and the title as it was when the question was
            // asked. "Old " for an item titled "Old" sends nothing, and neither does an answer of
            // blanks.
            if (title.empty() || title == item.title) return;
            spawn(*loop, library->rename(item, std::move(title)));
        });
}

// Sends the wanted state, not a flip: a pinned item sends false. item_ stays unchanged until
// setItem, so running this twice before then sends the same value twice.
void SidebarRowMenu::togglePinned() { spawn(*services_.loop, services_.library->setPinned(item_, !item_.pinned)); }

void SidebarRowMenu::toggleArchived() { spawn(*services_.loop, services_.library->archive(item_, !item_.archived)); }

// The id is not parsed here, so a recording whose id is no UUID still gets its link.
void SidebarRowMenu::copyLink() {
    if (services_.copyText) services_.copyText(itemLink(item_));
}

void SidebarRowMenu::duplicate() {
    spawn(*services_.loop, duplicateAndShow(item_, scene_.weak_from_this(), services_));
}

// Asks with the library's own id, unlike goTo and openInNewWindow, which prefer the local one.
void SidebarRowMenu::chatAbout() {
    const auto id = UUID::parse(item_.id);
    if (!id || services_.recordings == nullptr) return;
    spawn(*services_.loop, openChatAbout(*id, scene_.weak_from_this(), services_));
}

// Deletes nothing itself: it leaves a request with a copy of the item in the window's sidebar
// state.
void SidebarRowMenu::requestDelete() { scene_.sidebar().setDeleting(DeleteRequest{item_, false}); }

void SidebarRowMenu::goTo(ItemAction action) { orvan::goTo(item_, scene_, action, services_); }

void goTo(const LibraryItem& item, WindowScene& scene, ItemAction action, const SidebarServices& services) {
    MainNavigation& navigation = scene.navigation();
    switch (item.kind) {
        case Kind::chat:
            navigation.setSection(MainNavigation::Section::chat);
            navigation.setOverlay(std::nullopt);
            services.chats->openChat(scene, item.id);
            // Of the actions, share alone adds a step for a chat; publish and exportItem just open
            // it. The chat is opened first, so that the sharing request concerns this one.
            if (action == ItemAction::share) services.chats->shareWhenLoaded(scene);
            break;
        case Kind::canvas:
            if (action == ItemAction::open) {
                navigation.openCanvas(item.id);
            } else {
                // Share, publish and export all lead a canvas to the publish route. The overlay is
                // cleared so that no dialog stays on top of it.
                navigation.setOverlay(std::nullopt);
                scene.canvas().showCanvas({{"view", "publish"}, {"canvasId", item.id}, {"step", "select"}});
            }
            break;
        case Kind::recording: {
            const auto id = resolveRecording(item, services);
            // Returns before any navigation, so a bad id leaves the window's page and overlay
            // alone.
            if (!id) return;
            navigation.open(MainNavigation::Page::recordingPage(*id, MainNavigation::RecordingTab::transcript));
            // Any action but open puts the share dialog over the page just opened, under the same
            // resolved id.
            if (action != ItemAction::open) navigation.present(MainNavigation::Overlay::share(*id));
            break;
        }
    }
}

// Describes the new window twice: a WindowItem names what it shows, a WindowPlace says where it
// starts. For the kinds below both come from the same id.
void openInNewWindow(const LibraryItem& item, std::optional<ScreenPoint> at, const SidebarServices& services) {
    if (!services.openOwnWindow) return;
    WindowPlace place;
    switch (item.kind) {
        case Kind::chat:
            place.section = WindowPlace::Section::chat;
            place.chat = item.id;
            services.openOwnWindow(WindowItem::chat(item.id), place, at);
            break;
        case Kind::canvas:
            place.section = WindowPlace::Section::canvas;
            // nlohmann::json sorts object keys by default, so the text for "k1" is
            // {"canvasId":"k1","view":"canvas"}.
            place.canvasRoute = nlohmann::json{{"view", "canvas"}, {"canvasId", item.id}}.dump();
            place.canvas = item.id;
            services.openOwnWindow(WindowItem::canvas(item.id), place, at);
            break;
        case Kind::recording: {
            const auto id = resolveRecording(item, services);
            if (!id) return;
            place.section = WindowPlace::Section::recordings;
            // Both strings use the uppercase form whatever case the library stored, so one
            // recording gives one window item.
            place.recording = id->uppercase();
            services.openOwnWindow(WindowItem::recording(id->uppercase()), place, at);
            break;
        }
    }
}

}  // namespace orvan

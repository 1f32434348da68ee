/*
 * Joins one library model to the account, the windows, the chats and the recording pages, so that
 * they all read the same lists. Calls come in through plugged interfaces and are mostly handed
 * straight to the model; the model reaches back out through callbacks and an adapter over the
 * chats. The account's session drives the contents: a change of identity clears the lists and a
 * new identity loads them. The model has to exist before anything is plugged in, and winding down
 * takes the plugs out before it empties and closes the model.
 */
#include "app/library/LibraryModule.h"

#include "account/session/AuthorizedBackend.h"
#include "account/session/OrvanAccount.h"
#include "app/account/AccountModule.h"
#include "app/chat/ChatTurnsModule.h"
#include "app/chat/ChatsModule.h"
#include "app/chat/LauncherChatTabModule.h"
#include "app/recordings/RecordingsLibrary.h"
#include "app/windows/AppWindows.h"
#include "app/windows/WindowsModule.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatSessions.h"
#include "windows/library/DeleteDialog.h"
#include "windows/library/DeletedItemBanner.h"
#include "windows/library/DeletionTexts.h"
#include "windows/library/LibraryModel.h"
#include "windows/library/RecentlyDeletedView.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"

namespace orvan {
namespace {

// One request under the account's device token; the backend client lives as long as the request.
Task<Bytes> requestOn(std::shared_ptr<OrvanAccount> account, AuthorizedRequest request) {
    // Account and request are by-value parameters, so the coroutine's own frame keeps them alive
    // while the request is suspended. As references they could dangle once the calling lambda had
    // returned.
    const AuthorizedBackend backend = account->authorizedBackend();
    co_return co_await backend.request(std::move(request));
}

}  // namespace

// One object stands behind three interfaces, with two nested adapters for the others. Members are
// destroyed in reverse order of declaration, so the section, the plugs and the account
// subscription go before the library they lead to; keep `library` declared above them.
struct LibraryModule::Impl final : WindowLibrary, AccountLibrary, ChatsLibrary {
    // The chat window's chats and chat models, as the library reaches them.
    struct Chats final : LibraryChats {
        Impl& impl;
        explicit Chats(Impl& i) : impl(i) {}
        std::vector<ChatSessionInfo> sessions() const override { return impl.chats.sessions().sessions(); }
        Task<void> reload() override { return impl.chats.sessions().reload(); }
        std::optional<PlatformChat> platform() const override { return impl.turns.makePlatformChat(); }
        // Moves away from the chat wherever it is showing: if two windows show chat A and a third
        // shows B, the first two get a new chat and the third keeps B.
        void leaveChat(const std::string& sessionID) override {
            for (const auto& scene : impl.windows.windows().registry().openScenes()) {
                ChatModel& model = impl.chats.model(*scene);
                if (model.thread().sessionID == sessionID) model.newChat();
            }
            // The launcher's chat model is not reached through the window registry, so it needs
            // its own check.
            ChatModel& launcher = impl.chatTab.chatModel();
            if (launcher.thread().sessionID == sessionID) launcher.newChat();
        }
        const Observable& changes() const override { return impl.chats.sessions().changes(); }
    };

    // The library as a recording's page reaches it.
    struct RecordingPages final : RecordingsLibrary {
        Impl& impl;
        explicit RecordingPages(Impl& i) : impl(i) {}
        std::vector<UUID> deletedRecordings() const override {
            std::vector<UUID> ids;
            // Ids are text in the library and UUIDs for the pages; a recording whose id does not
            // parse is left out of the answer.
            for (const LibraryItem& item : impl.library->deleted())
                if (item.kind == LibraryItem::Kind::recording)
                    if (const auto id = UUID::parse(item.id)) ids.push_back(*id);
            return ids;
        }
        Observable::Subscription observeChanges(std::function<void()> changed) override {
            return impl.library->changes().observe(std::move(changed));
        }
        QWidget* makeDeletedBanner(const UUID& serverID, const std::string& rule, const std::string& locale,
                                   WindowScene& scene, QWidget* parent) override {
            // An id that does not parse gives an empty optional, which never equals `serverID`, so
            // such items are passed over. Null means the recording is not among the deleted ones
            // and the page has no banner to show.
            for (const LibraryItem& item : impl.library->deleted())
                if (item.kind == LibraryItem::Kind::recording && UUID::parse(item.id) == serverID)
                    return new DeletedItemBanner(item, rule, *impl.library, scene.sidebar(), locale, parent);
            return nullptr;
        }
        void confirmDelete(const UUID& serverID, const std::string& title, WindowScene& scene) override {
            // Deletes nothing itself: it leaves a request in the scene's sidebar state.
            scene.sidebar().setDeleting(DeleteRequest{impl.library->recordingItem(serverID, title), false});
        }
        std::optional<LibraryItem> recordingItem(const UUID& serverID, const std::string& title) const override {
            return impl.library->recordingItem(serverID, title);
        }
    };

    AccountModule& account;
    WindowsModule& windows;
    ChatTurnsModule& turns;
    ChatsModule& chats;
    LauncherChatTabModule& chatTab;
    Options options;
    // The adapters are built while this object is still under construction, which works because
    // their constructors only keep the reference. Their methods use `library`, null until the
    // constructor body makes it, so nothing may call them earlier.
    Chats chatList{*this};
    RecordingPages recordingPages{*this};
    std::unique_ptr<LibraryModel> library;
    std::optional<std::string> signedInAs;  // the account the lists are of
    Observable::Subscription watching;
    Plug windowsPlug;
    Plug accountPlug;
    Plug chatsPlug;
    Plug recordingsPlug;
    Plug section;  // the main windows' Recently deleted section

    Impl(AccountModule& a, WindowsModule& w, ChatTurnsModule& t, ChatsModule& c, LauncherChatTabModule& tab,
         Socket<RecordingsLibrary>& recordingPagesSocket, Options o)
        : account(a), windows(w), turns(t), chats(c), chatTab(tab), options(std::move(o)) {
        LibraryModel::Options made;
        made.loop = &options.loop;
        made.clock = &options.clock;
        // The callbacks look up the account and its session at each call instead of keeping a
        // copy, so the one model goes on working after a sign-out or a change of account.
        made.request = [this](AuthorizedRequest request) { return requestOn(account.account(), std::move(request)); };
        made.signedIn = [this] { return account.account()->session().has_value(); };
        made.deviceID = [this]() -> std::optional<std::string> {
            const auto& session = account.account()->session();
            return session ? session->deviceID : std::nullopt;
        };
        made.chats = &chatList;
        made.recordings = &options.recordings;
        made.openScenes = [this] { return windows.windows().registry().openScenes(); };
        made.locale = options.locale;
        library = std::make_unique<LibraryModel>(std::move(made));
        // Picks up a session that is already there when the module is made. Repeating the call is
        // harmless, since an unchanged identity returns early.
        follow();
        watching = account.account()->observe([this] { follow(); });
        // Plugging in comes after the model is made, because the plugged methods dereference
        // `library` without a check.
        windowsPlug = windows.plugLibrary(*this);
        accountPlug = account.library().plug(*this);
        chatsPlug = chats.plugLibrary(*this);
        recordingsPlug = recordingPagesSocket.plug(recordingPages);
        section = options.sections.add(
            MainNavigation::Section::recentlyDeleted,
            [this](WindowScene& scene, QWidget* parent) { return recentlyDeleted(scene, parent); });
    }

    // A sign-out or another account empties the lists; a sign-in loads them.
    void follow() {
        const auto& session = account.account()->session();
        std::optional<std::string> now;
        // The identity is issuer and subject together: issuer "iss" with subject "42" gives
        // "iss|42". The same subject under another issuer therefore counts as another account.
        if (session) now = session->issuer + "|" + session->subject;
        // Other session changes, such as a new device id for the same person, end here and leave
        // the lists alone. From none to A only refreshes, from A to B clears and then refreshes,
        // and from A to none only clears.
        if (now == signedInAs) return;
        if (signedInAs) library->clear();
        // Set before the refresh, so that a notification arriving during it finds the identity
        // unchanged and does not start over.
        signedInAs = now;
        if (now) library->refresh();
    }

    // WindowLibrary
    LibrarySections sections(std::string_view search, const LibraryFilter& filter) const override {
        return library->sections(search, filter);
    }
    int count(LibraryFilter::Status status, const LibraryFilter& filter) const override {
        return library->count(status, filter);
    }
    Task<void> reload() override { return library->reload(); }
    Task<void> reloadArchivedChats() override { return library->reloadArchivedChats(); }
    Task<void> setPinned(LibraryItem item, bool pinned) override { return library->setPinned(std::move(item), pinned); }
    Task<void> archive(LibraryItem item, bool archived) override { return library->archive(std::move(item), archived); }
    Task<void> rename(LibraryItem item, std::string title) override {
        return library->rename(std::move(item), std::move(title));
    }
    Task<std::optional<std::string>> duplicateCanvas(LibraryItem item) override {
        return library->duplicateCanvas(std::move(item));
    }
    Observable& changes() override { return library->changes(); }
    QDialog* makeDeleteDialog(const DeleteRequest& request, WindowScene& scene, QWidget* parent) override {
        // The dialog's callback holds the scene weakly: if the window has gone by the time it
        // runs, there is no navigation, and the dialog does not keep the scene alive.
        std::weak_ptr<WindowScene> weak = scene.weak_from_this();
        return new DeleteDialog(
            request, *library,
            [weak] {
                if (auto still = weak.lock()) still->navigation().open(MainNavigation::Page::recorder());
            },
            options.locale, parent);
    }
    std::optional<std::string> canvasTitle(const std::string& canvasID) const override {
        // Searches the model's current items only, so a canvas that is not among them gives no
        // title.
        for (const LibraryItem& item : library->items())
            if (item.kind == LibraryItem::Kind::canvas && item.id == canvasID) return item.title;
        return std::nullopt;
    }
    // The windows' Recently deleted section.
    QWidget* recentlyDeleted(WindowScene& scene, QWidget* parent) {
        std::weak_ptr<WindowScene> weak = scene.weak_from_this();
        RecentlyDeletedModel::Actions actions;
        // The scene is held weakly but this object by plain pointer, so the view's actions may run
        // only while the Impl lives.
        actions.open = [this, weak](const LibraryItem& item) {
            if (auto still = weak.lock()) open(item, *still);
        };
        return new RecentlyDeletedView(*library, scene.sidebar(), scene.navigation(), std::move(actions),
                                       options.locale, parent);
    }

    // Shows the item in the scene's window, as a row of its sidebar does.
    void open(const LibraryItem& item, WindowScene& scene) {
        MainNavigation& navigation = scene.navigation();
        switch (item.kind) {
            case LibraryItem::Kind::chat:
                navigation.setSection(MainNavigation::Section::chat);
                // An overlay is separate from the section, so it is cleared as well as the section
                // being switched.
                navigation.setOverlay(std::nullopt);
                windows.chats()->openChat(scene, item.id);
                break;
            case LibraryItem::Kind::canvas: navigation.openCanvas(item.id); break;
            case LibraryItem::Kind::recording: {
                std::optional<UUID> id = UUID::parse(item.id);
                // Without a usable id the window stays on the page it shows.
                if (!id) return;
                // A recording also held on this computer opens under its local id: if the item's
                // id is S and its local manifest has id L, the page opened is L's. Otherwise S is
                // used.
                if (const auto local = library->localManifest(item)) id = local->id;
                navigation.open(MainNavigation::Page::recordingPage(*id, MainNavigation::RecordingTab::transcript));
                break;
            }
        }
    }

    // ChatsLibrary
    // The chat's entry in one of the library's lists (its items, or Recently deleted).
    static std::optional<LibraryItem> chatIn(const std::vector<LibraryItem>& list, const std::string& sessionID) {
        for (const LibraryItem& item : list)
            if (item.kind == LibraryItem::Kind::chat && item.id == sessionID) return item;
        return std::nullopt;
    }
    std::optional<LibraryItem> deletedChat(const std::string& sessionID) const {
        return chatIn(library->deleted(), sessionID);
    }
    bool deleted(const std::string& sessionID) const override { return deletedChat(sessionID).has_value(); }
    void fillMenu(const std::string& sessionID, WindowScene& scene, QMenu& menu) override {
        // Looks the chat up under a default filter, not the one a sidebar has set. If it is not
        // found, the menu is left as it came.
        if (const std::optional<LibraryItem> item = chatIn(library->allItems(LibraryFilter{}), sessionID))
            windows.windows().fillRowMenu(*item, scene, menu);
    }
    QWidget* makeDeletedBanner(const std::string& sessionID, WindowScene& scene, QWidget* parent) override {
        // Returns a copy, which the banner then takes over, so the banner does not depend on the
        // list's entry staying in place.
        std::optional<LibraryItem> item = deletedChat(sessionID);
        if (!item) return nullptr;
        return new DeletedItemBanner(std::move(*item), DeletedBannerTexts::chatRule, *library, scene.sidebar(),
                                     options.locale, parent);
    }

    // AccountLibrary
    void refresh() override { library->refresh(); }
    Task<void> reloadDeleted() override { return library->reloadDeleted(); }
    bool showsRecentlyDeleted() const override { return library->showsRecentlyDeleted(); }
};

// The modules and the references inside the options are kept, not copied, so they must outlive
// this object.
LibraryModule::LibraryModule(AccountModule& account, WindowsModule& windows, ChatTurnsModule& turns, ChatsModule& chats,
                             LauncherChatTabModule& chatTab, Socket<RecordingsLibrary>& recordingPages, Options options)
    : impl_(std::make_unique<Impl>(account, windows, turns, chats, chatTab, recordingPages, std::move(options))) {}

// Defined here because destroying the `unique_ptr` needs the complete Impl, which the header only
// declares.
LibraryModule::~LibraryModule() = default;

LibraryModel& LibraryModule::model() { return *impl_->library; }

// Takes the ways in away first, then empties the model. The account subscription ends before the
// clear, so a late session change cannot call `follow()` and refresh lists that are being shut
// down; closing the model comes last.
void LibraryModule::windDown() {
    impl_->section.reset();
    impl_->recordingsPlug.reset();
    impl_->chatsPlug.reset();
    impl_->windowsPlug.reset();
    impl_->accountPlug.reset();
    impl_->watching.reset();
    impl_->library->clear();
    impl_->library->close();
}

}  // namespace orvan

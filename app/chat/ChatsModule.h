#pragma once

// The chats of the running app: the account's recent chat sessions (which the person stream reports changes
// to), the listener of the one turn hub, and a chat model per main window with its view, plugged into the main
// windows as their chat section. What a window's chat needs of the launcher (its model list, the panel,
// inserting into the last other app) it reads of the launcher; the launcher's context offers, which the
// windows' composers show too, are plugged in by the launcher's chat tab. Main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/launch/ServiceGaps.h"
#include "app/launch/Socket.h"
#include "app/launch/WindowSections.h"
#include "base/Observable.h"
#include "base/async/Task.h"

class QMenu;
class QWidget;

namespace orvan {

class ShareServices;

class AccountModule;
class ChatModel;
class ChatSessions;
class ChatTurnsModule;
class Clock;
class ContextOffers;
class DiscoverModule;
class InsertRoad;
class LauncherModule;
class LinksModule;
class MadeFiles;
class RecordingsChats;
class RunLoop;
class SettingsModule;
class ShortcutsModule;
class UserDefaults;
class WindowScene;
class WindowsModule;
struct ChatTargetApp;
struct RunningApplication;

// The account's library as the windows' chat views read it: which chats lie in Recently deleted, and the strip
// such a chat shows over its thread (with its restore and delete-for-good); and the menu of a listed chat's
// sidebar row, which its header's title and "More" offer.
class ChatsLibrary {
public:
    virtual ~ChatsLibrary() = default;
    virtual bool deleted(const std::string& sessionID) const = 0;
    // Adds the entries of the listed chat's row menu in the scene's window; nothing when it is not listed.
    virtual void fillMenu(const std::string& sessionID, WindowScene& scene, QMenu& menu) = 0;
    // The strip of the deleted chat in the scene's window; none when the chat is not in Recently deleted.
    virtual QWidget* makeDeletedBanner(const std::string& sessionID, WindowScene& scene, QWidget* parent) = 0;
    // Told after each change of the library's lists.
    virtual const Observable& changes() const = 0;
};

class ChatsModule {
public:
    struct Options {
        ServiceGaps& gaps;
        WindowSections& sections;  // where the main windows' chat section is registered
        RunLoop& loop;
        Clock& clock;
        UserDefaults& defaults;
        std::filesystem::path temporaryRoot;  // screen areas are kept under it
        // Where copies of the files answers make are kept ("Chat files" in the app's caches folder).
        std::filesystem::path madeFilesFolder;
        // The destinations answers are sent to; the desktop's when absent (a mail draft where a program takes
        // "mailto:").
        std::function<std::unique_ptr<ShareServices>()> share = {};
    };

    // The chats run their turns on the hub, count time saved and open the model settings (settings), note
    // their uses and show tips (discover), insert and choose models through the launcher, open the desktop's
    // accessibility page (shortcuts), the chat window and the sign-in gate (windows) and app links (links). A
    // recording's action results are shared to the same destinations, through `recordingsShare`, and the
    // new-recording sheet offers the chat list's chats, through `recordingsChats`.
    ChatsModule(AccountModule& account, ChatTurnsModule& turns, ShortcutsModule& shortcuts, DiscoverModule& discover,
                SettingsModule& settings, LauncherModule& launcher, WindowsModule& windows, LinksModule& links,
                Socket<ShareServices>& recordingsShare, Socket<RecordingsChats>& recordingsChats, Options options);
    ~ChatsModule();
    ChatsModule(const ChatsModule&) = delete;
    ChatsModule& operator=(const ChatsModule&) = delete;

    ChatSessions& sessions();
    // Where answers are sent beside copying and inserting (a mail draft, the share sheet).
    ShareServices& shareServices();
    // The files that answers made: their local copies, viewer windows, saving and copying. Reset at sign-out.
    MadeFiles& madeFiles();
    // The chat model of the scene's window.
    ChatModel& model(WindowScene& scene);
    // The launcher's one chat model, over the same chat list and turns.
    std::unique_ptr<ChatModel> makeLauncherModel();
    // The launcher's context offers that the windows' composers show, from now until the plug goes (until
    // then: no offers, "Context" opens an empty popover). The offers outlive the plug.
    [[nodiscard]] Plug plugContextOffers(ContextOffers& offers);
    // The library the windows' chat views ask about deleted chats, from now until the plug goes (until then no
    // chat is deleted). The library outlives the plug.
    [[nodiscard]] Plug plugLibrary(ChatsLibrary& library);

    // Inserting over the launcher's insert road: the text is pasted into the target window (the last other
    // app when it is that window). Without a road an insert fails; one asked in the launcher's chat that could
    // not paste is told where the launcher was.
    static std::function<Task<void>(std::string text, ChatTargetApp app, bool askedInLauncher)> insertThrough(
        std::shared_ptr<InsertRoad> road, std::function<std::optional<RunningApplication>()> lastApp);

    // The chat list stops following the account; its loads and the device read end.
    void windDown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvan

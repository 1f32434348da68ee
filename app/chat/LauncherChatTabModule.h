#pragma once

// The launcher's chat tab in the running app: the launcher's one chat model (over the same chat list and turn
// hub as the windows' chats), the context offers (which the windows' composers show too) and the pickup of
// what was selected or copied, and the tab's model and view that the panel hosts. It answers the app's links
// and scripts into the launcher chat, and hands a chat over to a main window through the window registry. It
// plugs itself into the launcher, the chats and the links when it is made. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/launch/LaunchServices.h"
#include "app/launch/Socket.h"

class QWidget;

namespace orvan {

class AccountModule;
class ChatTurnsModule;
class ChatModel;
class ChatsModule;
class ClipboardModule;
class Clock;
class ContextOffers;
class LauncherChatTab;
class LauncherModule;
class LauncherToolsModule;
class LinksModule;
class RunLoop;
class SettingsModule;
class UserDefaults;
class WindowsModule;

class LauncherChatTabModule final : public LauncherChat {
public:
    struct Options {
        RunLoop& loop;
        Clock& clock;
        UserDefaults& defaults;
    };

    // The tab's chat is one of the chats, on the turn hub; its offers read the launcher's capture, the newest
    // clip (clipboard) and the front app's window titles (the tools' readers); its prompts carry the signed-in
    // person's initial (the account); it opens the account's settings and hands chats to the main windows; the
    // links reach it.
    LauncherChatTabModule(AccountModule& account, ChatsModule& chats, ChatTurnsModule& turns,
                          ClipboardModule& clipboard, SettingsModule& settings, LauncherModule& launcher,
                          LauncherToolsModule& tools, WindowsModule& windows, LinksModule& links, Options options);
    ~LauncherChatTabModule() override;
    LauncherChatTabModule(const LauncherChatTabModule&) = delete;
    LauncherChatTabModule& operator=(const LauncherChatTabModule&) = delete;

    // The tab the panel's keys drive, and its view.
    LauncherChatTab& tab();
    // The launcher's one chat model.
    ChatModel& chatModel();
    QWidget* makeView(QWidget* parent);
    // The context offers of the last other app (the windows' composers show them too).
    ContextOffers& offers();

    // LauncherChat (the app's links).
    void openChat(const std::string& sessionId) override;
    void newChat() override;
    std::optional<std::string> unsentChat() const override;
    void keepChat() override;
    std::string chatDraft() const override;
    std::size_t chatFileCount() const override;
    void setChatDraft(const std::string& text) override;
    void attachCurrentSelection() override;
    void addChatFiles(std::vector<std::filesystem::path> files, std::function<void(bool added)> done) override;
    void showChatNotice(const std::string& text) override;

    // Nothing of the tab's own runs: its turns are the hub's, which stop with the chat turns.
    void windDown() {}

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvan

#pragma once

// What the app's links do in the launcher's chat (orvan://chat/<id>, orvan://chat/new?text=…&attach=selection,
// the share extension's files): open a chat, start a new one, put words in its composer, attach the selection
// of the app the launcher was called over, add files. The app routes its link destinations here (its
// LauncherChat); the link router has shown the panel on the chat tab first. Main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/chat/LauncherChatTabModel.h"

namespace orvan {

class LauncherChatLinks {
public:
    explicit LauncherChatLinks(LauncherChatTabModel& tab) : tab_(tab) {}

    // Loads the chat with that platform id into the launcher's chat.
    void openChat(const std::string& sessionID);
    // A new chat, with the composer focused.
    void newChat();
    // The chat's generation while nothing was sent in it; none once a message went.
    std::optional<std::string> unsentChat() const;
    // The chat a share filled stays when the launcher is shown again before it hid, while nothing is sent in it.
    void keepChat() { tab_.keepChat(); }
    std::string chatDraft() const;
    void setChatDraft(const std::string& text);
    // Refreshes the offers for the last other app and attaches its selection, when there is one.
    void attachCurrentSelection();
    // Adds the files within the chat's limits; `done` runs once they were read (or at once when refused), with
    // whether they are in the chat.
    void addChatFiles(std::vector<std::filesystem::path> files, std::function<void(bool added)> done);
    // Shows the text in the chat's problem line.
    void showChatNotice(const std::string& text);

    // The same attach for another chat model (a main window's "attach the selection" command).
    static void attachCurrentSelection(ContextOffers& offers, const std::optional<RunningApplication>& from,
                                       const std::shared_ptr<ChatContextModel>& chat);

private:
    LauncherChatTabModel& tab_;
};

}  // namespace orvan

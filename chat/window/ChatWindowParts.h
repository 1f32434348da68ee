#pragma once

// The chat view's parts as a main window shows them: the thread header over the chat model (title, context
// line, share), the composer bar with the model picker pill, and the thread's hooks into the last other app.
// The landing's character and the context offers are given by the caller. Main thread only.

#include <functional>
#include <optional>
#include <string>

#include "chat/window/ChatServices.h"
#include "chat/window/ChatView.h"

class QMenu;

namespace orvan {

class AppearanceSettings;
class ChatModel;
class CopyTable;
class MadeFiles;
class OrvanKeyMap;
class ShareServices;

struct ChatWindowEnvironment {
    OrvanKeyMap& keys;
    // The last other application, the one an insert goes to; none when no such app is known.
    std::function<std::optional<ChatTargetApp>()> lastApp;
    // The chat is in Recently deleted (read only); none: never.
    std::function<bool()> deleted;
    // The strip over a deleted chat's thread and what tells of changes to the library's lists: the deleted chats
    // (ChatView::Parts) and the listed ones (the header's menu).
    std::function<QWidget*(QWidget* parent)> deletedBanner;
    const Observable* deletedChanges = nullptr;
    // The chat is listed in the library, and the entries of its sidebar row's menu, which the header offers under
    // its title and behind "More"; none: no menu.
    std::function<bool()> listed;
    std::function<void(QMenu& menu)> menu;
    const CopyTable* copy = nullptr;
    NewChatHero::CharacterFactory character;
    ChatContextOffers* offers = nullptr;
    // The composer's context popover over `chat`, which calls `close` to go; none: "Context" only looks
    // again at the offers.
    std::function<QWidget*(ChatModel& chat, std::function<void()> close)> contextPopover;
    // Where a chat or an answer can be shared besides copying, the link and the insert; none: only those.
    ShareServices* share = nullptr;
    // The share popover of the whole chat; none: the chat's own (SharePopover over `share`).
    std::function<QWidget*(ChatModel& chat, std::function<void()> close)> sharePopover;
    // The files that answers made; none: the thread shows no file cards.
    MadeFiles* madeFiles = nullptr;
    // The reading text size that the thread's answers follow; none: the default size.
    const AppearanceSettings* appearance = nullptr;
};

// The parts of `chat`'s view; `chat` outlives every widget they make.
ChatView::Parts chatWindowParts(ChatModel& chat, ChatWindowEnvironment environment);

}  // namespace orvan

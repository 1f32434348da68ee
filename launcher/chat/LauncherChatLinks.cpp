/*
 * Turns the app's link actions into calls on the launcher's chat tab. It keeps no state of its
 * own: each call goes through the tab to its current chat, context and services, so the tab must
 * outlive this object. Where a person or a share chooses the context, the optional pickup is told
 * as well.
 */
#include "launcher/chat/LauncherChatLinks.h"

#include "chat/window/ChatModel.h"

namespace orvan {

void LauncherChatLinks::openChat(const std::string& sessionID) { tab_.chat().open(sessionID); }

void LauncherChatLinks::newChat() { tab_.startNewChat(); }

std::optional<std::string> LauncherChatLinks::unsentChat() const {
    const ChatModel& chat = tab_.chat();
    if (!chat.isBlank()) return std::nullopt;
    return chat.generation().lowercase();
}

std::string LauncherChatLinks::chatDraft() const { return tab_.chat().draft(); }

void LauncherChatLinks::setChatDraft(const std::string& text) { tab_.chat().setDraft(text); }

void LauncherChatLinks::attachCurrentSelection() {
    attachCurrentSelection(tab_.services().offers, tab_.services().host.lastExternalApplication(), tab_.context());
    // The person chose this context: no automatic chip joins it.
    if (tab_.services().pickup) tab_.services().pickup->markChoseElsewhere(*tab_.context());
}

void LauncherChatLinks::addChatFiles(std::vector<std::filesystem::path> files, std::function<void(bool added)> done) {
    // The files are the chat's context (a share's): the automatic chip leaves, and none joins them.
    if (tab_.services().pickup) tab_.services().pickup->markChoseElsewhere(*tab_.context());
    // The pickup was told before this call, so the automatic chip is given up even when the files
    // are then refused.
    tab_.chat().addFiles(std::move(files), std::move(done));
}

void LauncherChatLinks::showChatNotice(const std::string& text) { tab_.chat().showNotice(text); }

void LauncherChatLinks::attachCurrentSelection(ContextOffers& offers, const std::optional<RunningApplication>& from,
                                               const std::shared_ptr<ChatContextModel>& chat) {
    // The refresh comes first because the loop reads the offers it makes for this app. Without a
    // selection among them nothing is attached and the chat stays as it was.
    offers.refresh(offerAppOf(from));
    for (const auto& offer : offers.offers()) {
        if (offer.kind == ContextOffers::Kind::selection) {
            offers.attach(ContextOffers::Kind::selection, chat);
            return;
        }
    }
}

}  // namespace orvan

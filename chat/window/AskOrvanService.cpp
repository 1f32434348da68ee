/*
 * Brings text selected in another app into a new chat as an attachment. askOrvan() checks and
 * cleans the input at once, then handle() runs as a task that decides between a message, the panel
 * and the chat.
 */
#include "chat/window/AskOrvanService.h"

#include "base/Text.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatServices.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {

AskOrvanService::AskOrvanService(ChatLauncher& launcher, ChatModel& chat, UserDefaults& defaults, Executor& main)
    : launcher_(launcher), chat_(chat), defaults_(defaults), tasks_(main) {}

AskOrvanService::~AskOrvanService() = default;

void AskOrvanService::askOrvan(std::optional<std::string> selection, std::optional<std::string> appName) {
    if (!selection) return;
    std::string text = text::sanitizeUTF8(*selection);
    if (text::trimWhitespace(text).empty()) return;
    // Without a name the attachment is called "Selection from another app.txt".
    std::string name = appName && !appName->empty() ? *appName : "another app";
    tasks_.spawn(handle(std::move(text), std::move(name)));
}

Task<void> AskOrvanService::handle(std::string text, std::string appName) {
    // A setting never stored counts as on.
    if (!defaults_.boolValue(integrationKey).value_or(true)) {
        launcher_.showMessage(std::string(offMessage));
        co_return;
    }
    if (!launcher_.signedIn()) {
        launcher_.showPanel();
        co_return;
    }
    launcher_.openLink(std::string(newChatLink));
    // Cuts between whole visible characters, so none is split.
    chat_.attachSelection(text::graphemePrefix(text, maximumCharacters), "Selection from " + appName + ".txt");
    launcher_.noteUse("services");
}

}  // namespace orvan

#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/launch/AppRecords.h"
#include "base/URL.h"

namespace orvan {

class SharedItemsFolder;

// What the link router opens: the launcher panel and its tabs, the launcher's chat, the settings window,
// the main windows' pages. The running app plugs in each subsystem as it is built.
class LinkDestinations {
public:
    using Action = LinkAction;

    virtual ~LinkDestinations() = default;
    virtual bool signedIn() const = 0;
    virtual std::optional<std::string> platformUserId() const = 0;
    // The account-changed status text of the loaded copy table, when one is loaded.
    virtual std::optional<std::string> accountChangedText() const = 0;
    virtual void activateApp() = 0;
    virtual void showPanel() = 0;
    virtual void showLauncherMessage(const std::string& text) = 0;
    virtual void openTool(std::string_view tool) = 0;
    virtual void openClipboardHistory() = 0;
    virtual void openFilesTab() = 0;
    virtual void openChat(const std::string& sessionId) = 0;
    virtual void newChat() = 0;
    // The launcher chat's conversation while nothing was sent in it: a mark that a new chat changes; none once
    // a message went.
    virtual std::optional<std::string> unsentChat() const = 0;
    // Keeps the conversation (a share filled it) across the launcher's next showings while nothing is sent in it.
    virtual void keepChat() = 0;
    virtual std::string chatDraft() const = 0;
    // The files attached to the chat now.
    virtual std::size_t chatFileCount() const = 0;
    virtual void setChatDraft(const std::string& text) = 0;
    virtual void attachCurrentSelection() = 0;
    // Adds the files to the launcher's chat and calls `done` with whether they are in it now.
    virtual void addChatFiles(std::vector<std::filesystem::path> files, std::function<void(bool added)> done) = 0;
    // A notice in the launcher's chat (its problem line), kept until the person dismisses it or the chat moves on.
    virtual void showChatNotice(const std::string& text) = 0;
    virtual bool shareIntegrationEnabled() const = 0;
    virtual std::vector<Action> actions() const = 0;
    virtual std::optional<std::string> clipboardText() = 0;
    // Puts the action forward in the launcher, with `selectedText` as the captured selection when given;
    // the user runs it.
    virtual void selectAction(const std::string& id, const std::optional<std::string>& selectedText) = 0;
    virtual bool isSettingsPane(std::string_view id) const = 0;
    virtual void showSettings(const std::optional<std::string>& pane) = 0;
    // The id of the local recording whose server id or own id is `id` (canonical UUID text), if any.
    virtual std::optional<std::string> localRecording(const std::string& id) const = 0;
    virtual void openRecording(const std::string& id) = 0;
    virtual void openRecordingsHome() = 0;
    virtual void openCanvas(const std::string& id) = 0;
    virtual void openCanvasHome() = 0;
};

// The app's own links ("orvan://host/path?query"): turns each into a place, and keeps the last link that
// arrived while nobody was signed in until sign-in. Main loop only.
class AppLinks {
public:
    static constexpr std::size_t maximumDraft = 16'000;
    // A longer link is ignored (and never kept for later): the single-copy hand-over carries no more.
    static constexpr std::size_t maximumLinkBytes = 64 * 1024;
    static constexpr std::string_view shareMenuOff =
        "Orvan in the share menu is off \u00B7 turn it on in Settings \u2192 Integrations";
    // A share brought more files than a chat takes: the chat says how many were left out.
    static std::string leftOutNotice(std::int64_t count);
    // The shared files one chat takes; a share that joins a chat fills what is left of them.
    static constexpr std::size_t sharedFilesPerChat = 3;
    // A share whose files could not be put into the chat (it was busy, or moved on while they were read).
    static constexpr std::string_view shareNotTaken =
        "The shared files could not be added to this chat \u00B7 share them again";
    static constexpr std::string_view accountChangedFallback =
        "This belongs to another account \u00B7 switch back to finish it";

    // Receives the web sign-in's callback links ("orvan://auth/...").
    using SignInCallback = std::function<void(const std::string& link)>;

    AppLinks(LinkDestinations& to, SharedItemsFolder& shared, SignInCallback signInCallback = {});
    ~AppLinks();
    AppLinks(const AppLinks&) = delete;
    AppLinks& operator=(const AppLinks&) = delete;

    // Links handed to the app by other programs, in order. Sign-in callbacks go to the sign-in callback, and
    // are ignored without one.
    void open(const std::vector<std::string>& links);
    // A link of the app's own sources or of another device, tagged with the account it belongs to.
    void ensureSameAccount(const std::string& link, const std::optional<std::string>& account);
    // An activity continued from another device (a Handoff offer of the app's windows): true when it was taken
    // (routed through the same-account check); false for another type or without a usable "link".
    bool continueActivity(std::string_view type, const std::map<std::string, std::string>& userInfo);
    // The account became signed in: routes the link put aside, if any.
    void routePendingLink();
    void route(const std::string& link);

    const std::optional<std::string>& pendingLink() const { return pending_; }

private:
    // By scheme and host: not the app's, the web sign-in's, or one the router opens.
    enum class Kind { foreign, signIn, app };
    static Kind kind(const std::string& link);
    // A new-chat link of the share hand-off that names shared files.
    static bool carriesShare(const std::string& link);
    void putAside(const std::string& link);
    // One new-chat link's contents. New chats are filled one after another: the next waits until the files of
    // the one before are in the chat (or refused), so that no share empties the chat another share is filling.
    struct NewChat {
        std::optional<std::string> text;
        bool attachSelection = false;
        bool fromShare = false;
        std::optional<std::string> share;  // the shared item whose files go into the chat
        std::int64_t leftOut = 0;
    };
    void newChat(const std::vector<QueryItem>& query);
    void fillNextChat();
    void fill(NewChat chat);
    void filled();
    void shareFilled();

    LinkDestinations& to_;
    SharedItemsFolder& shared_;
    SignInCallback signInCallback_;
    std::optional<std::string> pending_;
    std::vector<std::string> pendingShares_;  // shares put aside before the pending link, in order
    std::deque<NewChat> waiting_;
    bool filling_ = false;
    // The chat the last share filled, while nothing was sent in it: a share that comes meanwhile joins it
    // rather than emptying it.
    std::optional<std::string> sharedChat_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the answers that come later
};

}  // namespace orvan

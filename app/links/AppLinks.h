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
    // Runs a link's route and brings the app to the front, taking the focus from other programs, with the window
    // the route brought forward.
    virtual void activateWith(const std::function<void()>& route) = 0;
    virtual void showPanel() = 0;
    virtual void showLauncherMessage(const std::string& text) = 0;
    virtual void openTool(std::string_view tool) = 0;
    virtual void openClipboardHistory() = 0;
    virtual void openFilesTab() = 0;
    virtual void openChat(const std::string& sessionId) = 0;
    virtual void newChat() = 0;
    // The number of the launcher panel's current showing (each showing from hidden has a new one); none while
    // it is hidden.
    virtual std::optional<std::uint64_t> launcherShowing() const = 0;
    // The launcher chat's conversation while nothing was sent in it: a mark that a new chat changes; none once
    // a message went.
    virtual std::optional<std::string> unsentChat() const = 0;
    // Keeps the conversation (a share filled it) when the launcher is shown again before it hid, while nothing
    // is sent in it.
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
    // The shared files one chat takes. A share that comes while the launcher shows the unsent chat of earlier
    // shares joins it when its files fit; one that does not fit waits, with its folder, until that showing ends
    // (the chat dismissed or sent and left), then opens its own chat.
    static constexpr std::size_t sharedFilesPerChat = 3;
    // What the chat says of the shared files that are not in it: `waiting` wait for the next chat, `leftOut`
    // never came (the hand-off takes three files a share).
    static std::string sharesNotice(std::size_t waiting, std::int64_t leftOut);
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
    // The account became signed in: routes the link put aside, if any, and opens the chats of the shares that
    // waited.
    void routePendingLink();
    // The account signed out: the shares that wait for the end of a showing wait for the next sign-in instead, as
    // the links put aside do, and open their chat then (the launcher's own sign-in state may come and go while the
    // account stays).
    void accountSignedOut();
    // The launcher's showing ended: shares that wait for its chat open their own.
    void launcherHidden() { fillNextChat(); }
    void route(const std::string& link);

    const std::optional<std::string>& pendingLink() const { return pending_; }

private:
    // By scheme and host: not the app's, the web sign-in's, or one the router opens.
    enum class Kind { foreign, signIn, app };
    static Kind kind(const std::string& link);
    // The shared item a new-chat link of the share hand-off names, if any.
    static std::optional<std::string> shareOf(const std::string& link);
    // The shared items that wait for a chat (put off, being listed or added, or put aside until sign-in).
    std::vector<std::string> waitingShares() const;
    void routeNow(const std::string& link);
    void putAside(const std::string& link);
    // One new-chat link's contents. New chats are filled one after another: the next waits until the files of
    // the one before are in the chat, so that no share empties the chat another share is filling.
    struct NewChat {
        std::uint64_t number = 0;
        std::optional<std::string> text;
        bool attachSelection = false;
        bool fromShare = false;
        std::optional<std::string> share;                         // the shared item whose files go into the chat
        std::optional<std::vector<std::filesystem::path>> files;  // the shared item's, once listed
        std::int64_t leftOut = 0;
        std::optional<std::uint64_t> shownIn;  // the launcher's showing the link was routed in
        // Put off: it waits while the launcher's showing is still `heldIn` (the chat it came to is not dismissed).
        bool held = false;
        std::optional<std::uint64_t> heldIn;
    };
    // The chat shares filled, in the launcher showing it was started in.
    struct SharedChat {
        std::optional<std::string> mark;
        std::optional<std::uint64_t> showing;
    };
    void newChat(const std::vector<QueryItem>& query);
    void listed(std::uint64_t number, std::vector<std::filesystem::path> files);
    bool joins(const NewChat& chat) const;
    bool waits(const NewChat& chat) const;
    // Puts the share off when it would join the chat and does not fit it.
    bool putOff(NewChat& chat);
    void fillNextChat();
    void fill(NewChat chat);
    void shareFilled();
    void filled();
    // Says in the chat how many shared files wait and how many never came, when that changed.
    void tellShares(std::size_t waiting);

    LinkDestinations& to_;
    SharedItemsFolder& shared_;
    SignInCallback signInCallback_;
    std::optional<std::string> pending_;
    std::vector<std::string> pendingShares_;  // shares put aside before the pending link, in order
    std::deque<NewChat> waiting_;
    std::uint64_t numbers_ = 0;
    bool filling_ = false;
    std::optional<std::string> fillingShare_;  // the shared item whose files are being added
    // The chat the last shares filled: a share that comes while the launcher still shows it, unsent, joins it
    // rather than emptying it.
    std::optional<SharedChat> sharedChat_;
    // The launcher's showing the last share's link was routed in: the shares put off before it join its chat.
    std::optional<std::uint64_t> shareShowing_;
    std::int64_t leftOut_ = 0;  // files the hand-off left out of the shares in that chat
    std::string told_;          // the last notice about them
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the answers that come later
};

}  // namespace orvan

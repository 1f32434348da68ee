#include "app/links/AppLinks.h"

#include "app/links/SharedItemsFolder.h"
#include "app/windows/HandoffOffer.h"
#include "base/Encoding.h"
#include "base/Text.h"
#include "base/UUID.h"
#include "core/service/PathSegment.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

std::optional<std::string> queryValue(const std::vector<QueryItem>& items, std::string_view name) {
    for (const QueryItem& item : items) {
        if (item.name == name) return item.value;  // the first wins; no value counts as absent
    }
    return std::nullopt;
}

std::vector<std::string> pathComponents(std::string_view path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            const std::string_view piece = path.substr(start, end - start);
            components.push_back(percentDecode(piece).value_or(std::string(piece)));
        }
        start = end + 1;
    }
    return components;
}

// Case-insensitive comparisons lower-case without a locale's special rules.
std::string lower(std::string_view text) { return text::lowercased(text, "root"); }

std::string_view launcherTool(std::string_view word) {
    if (word == "chat") return "bexil-chat";
    if (word == "apps") return "bexil-apps";
    if (word == "calculator") return "bexil-calculator";
    if (word == "emoji" || word == "emojis") return "bexil-emoji";
    if (word == "symbols") return "bexil-symbols";
    return "quick";
}

}  // namespace

AppLinks::AppLinks(LinkDestinations& to, SharedItemsFolder& shared, SignInCallback signInCallback)
    : to_(to), shared_(shared), signInCallback_(std::move(signInCallback)) {}

AppLinks::~AppLinks() = default;

AppLinks::Kind AppLinks::kind(const std::string& link) {
    const std::size_t colon = link.find(':');
    if (colon == std::string::npos || std::string_view(link).substr(0, colon) != "orvan") return Kind::foreign;
    return lower(rawSchemeAndHost(link).second) == "auth" ? Kind::signIn : Kind::app;
}

void AppLinks::putAside(const std::string& link) {
    if (link.size() > maximumLinkBytes) {
        log::app().info("ignored an app link longer than %{public}u bytes", static_cast<unsigned>(maximumLinkBytes));
        return;
    }
    // The last link waits; a share put aside before it waits too, so that its files still arrive.
    if (pending_ && shareOf(*pending_)) pendingShares_.push_back(*pending_);
    pending_ = link;
    log::app().info("the app link waits for a sign-in");
    to_.showPanel();
}

std::optional<std::string> AppLinks::shareOf(const std::string& link) {
    const auto url = URL::parse(link);
    if (!url || url->host() != "chat") return std::nullopt;
    const std::vector<QueryItem> query = url->queryItems();
    if (queryValue(query, "from") != "share") return std::nullopt;
    return queryValue(query, "share");
}

std::vector<std::string> AppLinks::waitingShares() const {
    std::vector<std::string> shares;
    for (const NewChat& chat : waiting_) {
        if (chat.share) shares.push_back(*chat.share);
    }
    if (fillingShare_) shares.push_back(*fillingShare_);
    for (const std::string& link : pendingShares_) {
        if (auto share = shareOf(link)) shares.push_back(std::move(*share));
    }
    if (pending_) {
        if (auto share = shareOf(*pending_)) shares.push_back(std::move(*share));
    }
    return shares;
}

void AppLinks::open(const std::vector<std::string>& links) {
    for (const std::string& link : links) {
        if (link.size() > maximumLinkBytes) {
            log::app().info("ignored a link longer than %{public}u bytes", static_cast<unsigned>(maximumLinkBytes));
            continue;
        }
        const Kind what = kind(link);
        if (what == Kind::signIn && signInCallback_) {
            signInCallback_(link);  // the web sign-in's, never routed (and never logged: it carries a code)
            continue;
        }
        if (what != Kind::app) {
            log::app().info("ignored a link that is not the app's");
            continue;
        }
        log::app().notice("app link to %{public}s", std::string(rawSchemeAndHost(link).second));
        if (to_.signedIn()) {
            route(link);
        } else {
            putAside(link);
        }
    }
}

void AppLinks::ensureSameAccount(const std::string& link, const std::optional<std::string>& account) {
    if (kind(link) != Kind::app) return;
    if (!to_.signedIn()) {
        putAside(link);
        return;
    }
    const auto userId = to_.platformUserId();
    if (account && userId && *account != *userId) {
        to_.showLauncherMessage(to_.accountChangedText().value_or(std::string(accountChangedFallback)));
        return;
    }
    route(link);
}

void AppLinks::routePendingLink() {
    while (!pendingShares_.empty()) {
        // Each taken off as it goes: the ones after it still count as waiting.
        const std::string share = std::move(pendingShares_.front());
        pendingShares_.erase(pendingShares_.begin());
        route(share);
    }
    if (pending_) {
        const std::string link = std::exchange(pending_, std::nullopt).value();
        route(link);
    }
    fillNextChat();
}

void AppLinks::accountSignedOut() {
    for (NewChat& chat : waiting_) chat.held = false;
}

// What the route brings forward is what comes to the front: the app's activation follows it.
void AppLinks::route(const std::string& link) {
    to_.activateWith([this, &link] { routeNow(link); });
}

void AppLinks::routeNow(const std::string& link) {
    const auto url = URL::parse(link);
    if (!url || url->host().empty()) {
        if (!url) log::app().info("app link that does not parse");
        to_.showPanel();
        return;
    }
    const std::vector<std::string> path = pathComponents(url->path());
    const std::vector<QueryItem> query = url->queryItems();
    const std::string& host = url->host();
    const std::optional<std::string> first = path.empty() ? std::nullopt : std::optional(path.front());

    if (host == "chat") {
        to_.showPanel();
        to_.openTool("bexil-chat");
        if (first && *first != "new") {
            // The id goes into request paths and file names later: it must stay one path segment.
            if (encodedPathSegment(*first)) {
                to_.openChat(*first);
            } else {
                log::app().info("ignored a chat link whose id is not usable");
            }
            return;
        }
        newChat(query);
    } else if (host == "launcher") {
        to_.showPanel();
        if (first == "clipboard") {
            to_.openClipboardHistory();
        } else if (first == "files") {
            to_.openFilesTab();
        } else {
            to_.openTool(first ? launcherTool(*first) : "quick");
        }
    } else if (host == "clipboard") {
        // The clipboard history's own link, the same place as the launcher's clipboard tab word.
        to_.showPanel();
        to_.openClipboardHistory();
    } else if (host == "action") {
        to_.showPanel();
        if (!first) {
            to_.openTool("quick");
            return;
        }
        const std::string code = lower(*first);
        for (const LinkDestinations::Action& action : to_.actions()) {
            if (lower(action.id) == code || (action.alias && lower(*action.alias) == code)) {
                // A link can come from any program or page: it fills in and selects the action, and the
                // user's own key press runs it, so clipboard contents never leave without the user.
                std::optional<std::string> selected;
                if (queryValue(query, "source") == "clipboard") {
                    selected = to_.clipboardText();
                    if (selected && selected->empty()) selected.reset();
                }
                to_.selectAction(action.id, selected);
                return;
            }
        }
        to_.openTool("quick");
    } else if (host == "settings") {
        const bool known = first && to_.isSettingsPane(*first);
        if (first && !known) log::app().info("no settings pane of that name: the settings open as they stand");
        to_.showSettings(known ? first : std::nullopt);
    } else if (host == "recording") {
        const auto uuid = first ? UUID::parse(*first) : std::nullopt;
        if (!uuid) {
            to_.openRecordingsHome();
            return;
        }
        const std::string id = uuid->uppercase();
        to_.openRecording(to_.localRecording(id).value_or(id));
    } else if (host == "canvas") {
        // The id goes into request paths and file names later: without a usable one, the canvas home.
        if (first && encodedPathSegment(*first)) {
            to_.openCanvas(*first);
        } else {
            to_.openCanvasHome();
        }
    } else {
        to_.showPanel();
    }
}

void AppLinks::newChat(const std::vector<QueryItem>& query) {
    const auto share = queryValue(query, "share");
    const bool fromShare = queryValue(query, "from") == "share";
    // Any program can open a link: the switch and the prune apply whenever a share is named, and its files
    // are taken only from a link the share hand-off made.
    if (fromShare || share) {
        std::vector<std::string> keeping = waitingShares();
        if (share) keeping.push_back(*share);
        shared_.prune(keeping);
        if (!to_.shareIntegrationEnabled()) {
            if (share) shared_.remove(*share);
            to_.showLauncherMessage(std::string(shareMenuOff));
            return;
        }
    }
    NewChat chat{.number = ++numbers_,
                 .text = queryValue(query, "text"),
                 .attachSelection = queryValue(query, "attach") == "selection",
                 .fromShare = fromShare,
                 .share = fromShare ? share : std::nullopt,
                 .shownIn = to_.launcherShowing()};
    // The hand-off counts the files it left out beyond the slots; the chat says so once the others are in.
    if (const auto dropped = queryValue(query, "dropped")) {
        const auto count = parseDecimalInteger(*dropped);
        if (count && *count > 0) chat.leftOut = *count;
    }
    const std::optional<std::string> listing = chat.share;
    if (fromShare) shareShowing_ = chat.shownIn;
    waiting_.push_back(std::move(chat));
    if (listing) {
        // Listed off the main loop as it comes, so that the chat can count the files that wait; the answer comes
        // only while the folder lives.
        std::weak_ptr<bool> alive = alive_;
        shared_.files(*listing, [this, alive, number = numbers_](SharedItemsFolder::Files files) {
            if (!alive.expired()) listed(number, std::move(files));
        });
    }
    fillNextChat();
}

void AppLinks::listed(std::uint64_t number, std::vector<std::filesystem::path> files) {
    for (NewChat& chat : waiting_) {
        if (chat.number == number) chat.files = std::move(files);
    }
    fillNextChat();
}

bool AppLinks::joins(const NewChat& chat) const {
    if (!chat.fromShare || !sharedChat_ || !sharedChat_->showing) return false;
    const auto unsent = to_.unsentChat();
    return to_.launcherShowing() == sharedChat_->showing && unsent && unsent == sharedChat_->mark;
}

bool AppLinks::waits(const NewChat& chat) const {
    if (!chat.held) return false;
    // Put off in a showing, it waits for that showing to end, and for the end of each one the person opens before
    // its chat did: the showing is theirs. A share's own link opening the launcher brings the ones before it along.
    const std::optional<std::uint64_t> showing = to_.launcherShowing();
    return showing && (showing == chat.heldIn || showing != shareShowing_);
}

bool AppLinks::putOff(NewChat& chat) {
    const std::size_t held = std::min(to_.chatFileCount(), sharedFilesPerChat);
    if (!joins(chat) || !chat.files || chat.files->size() <= sharedFilesPerChat - held) return false;
    // It does not fit the chat it came to: it waits, with its folder, until that chat is dismissed.
    log::app().notice("share %{public}s: its %{public}u file(s) wait, the chat holds %{public}u",
                      chat.share.value_or(std::string()), static_cast<unsigned>(chat.files->size()),
                      static_cast<unsigned>(held));
    chat.held = true;
    chat.heldIn = to_.launcherShowing();
    return true;
}

void AppLinks::fillNextChat() {
    // Signed out, no chat is filled: what waits keeps its folder for the next sign-in.
    if (filling_ || !to_.signedIn()) return;
    // Shares keep their order: one that waits holds back the shares after it. A new chat of another link goes
    // on past them (they wait for the launcher's showing to end, not for other links).
    bool holding = false;
    std::size_t waiting = 0;  // the files of the shares that wait
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (it->fromShare) {
            if (!holding) {
                if (it->share && !it->files) break;  // still being listed: the ones after wait for it
                holding = waits(*it) || putOff(*it);
            }
            if (holding) {
                if (it->files) waiting += it->files->size();
                continue;
            }
        }
        NewChat chat = std::move(*it);
        waiting_.erase(it);
        filling_ = true;
        fill(std::move(chat));
        return;
    }
    tellShares(waiting);
}

void AppLinks::fill(NewChat chat) {
    // A share that comes while the launcher shows the unsent chat earlier shares filled joins it: all arrive.
    const bool joins = this->joins(chat);
    if (!joins) {
        // A link that waited while the launcher was hidden (a share put off until its chat was dismissed) shows
        // the launcher's chat again.
        if (to_.launcherShowing() != chat.shownIn || !to_.launcherShowing()) {
            to_.activateWith([this] {
                to_.showPanel();
                to_.openTool("bexil-chat");
            });
        }
        to_.newChat();
        if (chat.fromShare) {
            sharedChat_ = SharedChat{.mark = to_.unsentChat(), .showing = to_.launcherShowing()};
            leftOut_ = 0;
            told_.clear();
        } else {
            sharedChat_.reset();
        }
    }
    // A showing of the launcher while the files come (the next link's) keeps this chat.
    if (chat.fromShare) to_.keepChat();
    if (chat.text && !chat.text->empty()) {
        std::string draft = joins ? to_.chatDraft() : std::string();
        if (!draft.empty()) draft += "\n\n";
        to_.setChatDraft(text::graphemePrefix(draft + *chat.text, maximumDraft));
    }
    if (chat.attachSelection) to_.attachCurrentSelection();
    if (!chat.share) {
        if (chat.fromShare) shareFilled();
        filled();
        return;
    }
    const std::string id = *chat.share;
    std::vector<std::filesystem::path> files = chat.files.value_or(std::vector<std::filesystem::path>{});
    if (files.empty()) {
        shared_.remove(id);
        shareFilled();
        filled();
        return;
    }
    const std::size_t count = files.size();
    fillingShare_ = id;
    std::weak_ptr<bool> alive = alive_;
    // The folder goes only once its files are in the chat: until then it is the one copy of them.
    to_.addChatFiles(std::move(files), [this, alive, chat = std::move(chat), count](bool added) mutable {
        if (alive.expired()) return;
        fillingShare_.reset();
        if (added) {
            shared_.remove(chat.share.value_or(std::string()));
            leftOut_ += chat.leftOut;
        } else {
            // The chat was busy or moved on while they were read: the share waits for the next showing's chat.
            log::app().notice("the %{public}u file(s) of share %{public}s are not in the chat; they wait",
                              static_cast<unsigned>(count), chat.share.value_or(std::string()));
            chat.held = true;
            chat.heldIn = to_.launcherShowing();
            waiting_.push_front(std::move(chat));
        }
        shareFilled();
        filled();
    });
}

// The chat holds what shares brought: while the launcher still shows it, its next showings keep it.
void AppLinks::shareFilled() {
    if (sharedChat_ && to_.launcherShowing() == sharedChat_->showing) to_.keepChat();
}

void AppLinks::filled() {
    filling_ = false;
    fillNextChat();
}

void AppLinks::tellShares(std::size_t waiting) {
    if (waiting == 0 && leftOut_ == 0) return;
    std::string text = sharesNotice(waiting, leftOut_);
    if (text == told_) return;
    to_.showChatNotice(text);
    told_ = std::move(text);
}

std::string AppLinks::sharesNotice(std::size_t waiting, std::int64_t leftOut) {
    std::string text = "A chat takes 3 shared files";
    if (waiting > 0) {
        text += " \u00B7 " + std::to_string(waiting) +
                (waiting == 1 ? " more waits for the next chat" : " more wait for the next chat");
    }
    if (leftOut > 0) {
        text += " \u00B7 " + std::to_string(leftOut) + (leftOut == 1 ? " more was left out" : " more were left out");
    }
    return text;
}

bool AppLinks::continueActivity(std::string_view type, const std::map<std::string, std::string>& userInfo) {
    if (type != HandoffOffer::activityType()) return false;
    const auto link = userInfo.find("link");
    if (link == userInfo.end() || !URL::parse(link->second)) return false;
    const auto account = userInfo.find("account");
    ensureSameAccount(link->second,
                      account == userInfo.end() ? std::nullopt : std::optional<std::string>(account->second));
    return true;
}

}  // namespace orvan

/*
 * Owns one DiscoverModel and lends it out through thin adapters, so the chats, the sidebar and the
 * Discover page read the same cards. The constructor registers the page, starts the catalogue's
 * load and then watches the account. From there follow() turns each change of sign-in into a
 * refresh or a reset of the model. Loads run in one task scope, which winding down closes after
 * the sources of new work are let go.
 */
#include "app/discover/DiscoverModule.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "account/session/AuthorizedBackend.h"
#include "account/session/OrvanAccount.h"
#include "app/account/AccountModule.h"
#include "app/keys/LauncherKey.h"
#include "app/shortcuts/ShortcutsModule.h"
#include "base/async/RunLoop.h"
#include "base/async/TaskScope.h"
#include "chat/window/ComposerTips.h"
#include "os/bundle/Bundle.h"
#include "windows/discover/DiscoverModel.h"
#include "windows/discover/DiscoverView.h"
#include "windows/views/SidebarServices.h"

namespace orvan {

namespace {

// Takes its arguments by value: they then live in the coroutine's frame, and the request can
// outlast the call that started it.
Task<Bytes> guidanceRequest(AuthorizedBackend backend, std::string method, std::string path,
                            std::optional<nlohmann::json> body, std::optional<std::string> key) {
    co_return co_await backend.request(AuthorizedRequest{.method = std::move(method),
                                                         .path = std::move(path),
                                                         .query = {},
                                                         .body = std::move(body),
                                                         .idempotencyKey = std::move(key),
                                                         .headers = {}});
}

// The chat's tips: by card id, which is the feature's id.
class ModelChatTips final : public ChatTips {
public:
    explicit ModelChatTips(DiscoverModel& model) : model_(model) {}

    int cardsAbout(const std::string& topic) const override {
        // Counts cards, not mentions: a card that lists the topic twice still adds one.
        return static_cast<int>(std::ranges::count_if(model_.cards(), [&topic](const DiscoverModel::Card& card) {
            return std::ranges::find(card.topics, topic) != card.topics.end();
        }));
    }
    void setShowTips(bool show) override { model_.setShowTips(show); }
    void closeTip(const std::string& cardID) override { model_.dismiss(cardID); }
    std::optional<std::string> firstUseTip(const std::string& feature) const override {
        const std::optional<DiscoverModel::Card> card = model_.firstUseTip(feature);
        if (!card) return std::nullopt;
        return card->id;
    }
    void markShown(const std::string& feature) override { model_.markShown(feature); }

private:
    DiscoverModel& model_;
};

class ModelSidebarDiscover final : public SidebarDiscover {
public:
    explicit ModelSidebarDiscover(DiscoverModel& model) : model_(model) {}
    int newCount() const override { return model_.newCount(); }
    const Observable& changes() const override { return model_.changes(); }

private:
    DiscoverModel& model_;
};

// Before the links plug in, a card's link opens nothing.
class UnpluggedDiscoverLinks final : public DiscoverLinks {
public:
    explicit UnpluggedDiscoverLinks(ServiceGaps& gaps) : gaps_(gaps) {}
    void openAppLink(const std::string&) override { gaps_.name("app links"); }

private:
    ServiceGaps& gaps_;
};

}  // namespace

// The order of the members matters. The options come before the model, which is built from them,
// and the model before the adapters that keep a reference to it. The tasks come last so that they
// are destroyed first, while the model their loads use still exists.
struct DiscoverModule::Impl {
    AccountModule& account;
    ShortcutsModule& shortcuts;
    Options options;
    DiscoverModel model;
    ModelChatTips tips{model};
    ModelSidebarDiscover sidebar{model};
    // Stands before the socket, which is given it as the service to use while nothing is plugged
    // in.
    UnpluggedDiscoverLinks unpluggedLinks{options.gaps};
    Socket<DiscoverLinks> links{unpluggedLinks};
    bool signedIn = false;
    Observable::Subscription watching;
    Plug section;                   // the main windows' Discover section
    TaskScope tasks{options.loop};  // last

    Impl(AccountModule& a, ShortcutsModule& s, Options o)
        : account(a),
          shortcuts(s),
          options(std::move(o)),
          model(DiscoverModel::Options{
              .defaults = options.defaults,
              .clock = options.clock,
              .main = options.loop,
              .request =
                  [account = a.account()](std::string method, std::string path, std::optional<nlohmann::json> body,
                                          std::optional<std::string> key) {
                      // The lambda shares ownership of the account and asks it for its backend at
                      // each request, so a request uses the backend as it is then, not as it was
                      // when the module was made.
                      return guidanceRequest(account->authorizedBackend(), std::move(method), std::move(path),
                                             std::move(body), std::move(key));
                  },
              .catalogue = Bundle::main().resourcesPath() / "discover.json",
              .production = options.production,
              .newKey = {}}) {}

    // The page of a window's Discover section: the cards with the person's launcher key, whose links open in
    // the app.
    QWidget* makeView(QWidget* parent) {
        DiscoverView::Services services{
            .model = model, .launcherKeyChanged = &shortcuts.keys().launcherKeyChanges(), .loop = options.loop};
        // Read anew at each call, so after launcherKeyChanged the view gets the current key;
        // nullopt means that no key is chosen.
        services.launcherKey = [this]() -> std::optional<std::string> {
            const std::optional<Shortcut> key = shortcuts.keys().chosenLauncherKey();
            if (!key) return std::nullopt;
            return LauncherKey::shortcutDisplayText(*key);
        };
        // Goes through the socket at the moment of the click, so a page made before the links
        // plugged in still reaches them afterwards.
        services.openLink = [this](const std::string& link) { links->openAppLink(link); };
        return new DiscoverView(std::move(services), parent);
    }

    // Signed in: the service's guidance is merged in; signed out: it is forgotten.
    void follow() {
        const bool now = account.accountSignedIn();
        // The account can report changes that leave the sign-in as it was. Only a flip goes on, so
        // true followed by true does not fetch the guidance again.
        if (now == signedIn) return;
        signedIn = now;
        if (now) tasks.spawn(model.refresh());
        else model.signedOut();
    }
};

DiscoverModule::DiscoverModule(AccountModule& account, ShortcutsModule& shortcuts, Options options)
    : impl_(std::make_unique<Impl>(account, shortcuts, std::move(options))) {
    Impl& impl = *impl_;
    // The callback keeps a reference to the Impl, which lives on the heap at a fixed address; the
    // plug held in section ties the registration to it.
    impl.section = impl.options.sections.add(MainNavigation::Section::discover,
                                             [&impl](WindowScene&, QWidget* parent) { return impl.makeView(parent); });
    impl.tasks.spawn(impl.model.loadCatalogue());
    // Set before the account is observed, so that follow() compares its first notice with the real
    // state. Left at false in a signed-in app, that notice would pass for a new sign-in.
    impl.signedIn = account.accountSignedIn();
    impl.watching = account.account()->observe([&impl] { impl.follow(); });
    // follow() acts on changes alone, so an account already signed in at launch needs its first
    // refresh from here.
    if (impl.signedIn) impl.tasks.spawn(impl.model.refresh());
}

// Members are destroyed from the last one back, so the subscription would outlive the task scope
// that follow() spawns into. Dropping it first keeps a late notice from reaching a scope that is
// gone.
DiscoverModule::~DiscoverModule() { impl_->watching.reset(); }

void DiscoverModule::windDown() {
    // The scope is closed last: by then no new page can be asked for and no account notice can
    // spawn another refresh.
    impl_->section.reset();
    impl_->watching.reset();
    impl_->tasks.close();
}

DiscoverModel& DiscoverModule::model() { return impl_->model; }
ChatTips& DiscoverModule::chatTips() { return impl_->tips; }
SidebarDiscover& DiscoverModule::sidebar() { return impl_->sidebar; }
void DiscoverModule::noteUse(const std::string& feature) { impl_->model.noteUse(feature); }
Socket<DiscoverLinks>& DiscoverModule::links() { return impl_->links; }

}  // namespace orvan

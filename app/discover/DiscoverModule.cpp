#include "app/shell/DiscoverShell.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "account/session/AuthorizedBackend.h"
#include "account/session/OrvanAccount.h"
#include "app/shell/AccountShell.h"
#include "base/async/RunLoop.h"
#include "base/async/TaskScope.h"
#include "chat/window/ComposerTips.h"
#include "os/bundle/Bundle.h"
#include "windows/discover/DiscoverModel.h"
#include "windows/views/SidebarServices.h"

namespace orvan {

namespace {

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
    Observable& changes() override { return model_.changes(); }

private:
    DiscoverModel& model_;
};

}  // namespace

struct DiscoverShell::Parts {
    Options options;
    DiscoverModel model;
    ModelChatTips tips{model};
    ModelSidebarDiscover sidebar{model};
    bool signedIn = false;
    Observable::Subscription watching;
    TaskScope tasks{options.loop};  // last

    explicit Parts(Options o)
        : options(std::move(o)),
          model(DiscoverModel::Options{.defaults = options.defaults,
                                       .clock = options.clock,
                                       .main = options.loop,
                                       .request =
                                           [account = options.account.account()](std::string method, std::string path,
                                                                                 std::optional<nlohmann::json> body,
                                                                                 std::optional<std::string> key) {
                                               return guidanceRequest(account->authorizedBackend(), std::move(method),
                                                                      std::move(path), std::move(body), std::move(key));
                                           },
                                       .catalogue = Bundle::main().resourcesPath() / "discover.json",
                                       .production = options.production,
                                       .newKey = {}}) {}

    // Signed in: the service's guidance is merged in; signed out: it is forgotten.
    void follow() {
        const bool now = options.account.accountSignedIn();
        if (now == signedIn) return;
        signedIn = now;
        if (now) tasks.spawn(model.refresh());
        else model.signedOut();
    }
};

DiscoverShell::DiscoverShell(Options options) : parts_(std::make_unique<Parts>(std::move(options))) {
    Parts& parts = *parts_;
    parts.tasks.spawn(parts.model.loadCatalogue());
    parts.signedIn = parts.options.account.accountSignedIn();
    parts.watching = parts.options.account.account()->observe([&parts] { parts.follow(); });
    if (parts.signedIn) parts.tasks.spawn(parts.model.refresh());
}

DiscoverShell::~DiscoverShell() { parts_->watching.reset(); }

DiscoverModel& DiscoverShell::model() { return parts_->model; }
ChatTips& DiscoverShell::chatTips() { return parts_->tips; }
SidebarDiscover& DiscoverShell::sidebar() { return parts_->sidebar; }
void DiscoverShell::noteUse(const std::string& feature) { parts_->model.noteUse(feature); }

}  // namespace orvan

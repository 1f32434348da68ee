#include "app/discover/DiscoverModule.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "account/session/AuthorizedBackend.h"
#include "account/session/OrvanAccount.h"
#include "app/account/AccountModule.h"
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

struct DiscoverModule::Impl {
    AccountModule& account;
    Options options;
    DiscoverModel model;
    ModelChatTips tips{model};
    ModelSidebarDiscover sidebar{model};
    bool signedIn = false;
    Observable::Subscription watching;
    TaskScope tasks{options.loop};  // last

    Impl(AccountModule& a, Options o)
        : account(a),
          options(std::move(o)),
          model(DiscoverModel::Options{
              .defaults = options.defaults,
              .clock = options.clock,
              .main = options.loop,
              .request =
                  [account = a.account()](std::string method, std::string path, std::optional<nlohmann::json> body,
                                          std::optional<std::string> key) {
                      return guidanceRequest(account->authorizedBackend(), std::move(method), std::move(path),
                                             std::move(body), std::move(key));
                  },
              .catalogue = Bundle::main().resourcesPath() / "discover.json",
              .production = options.production,
              .newKey = {}}) {}

    // Signed in: the service's guidance is merged in; signed out: it is forgotten.
    void follow() {
        const bool now = account.accountSignedIn();
        if (now == signedIn) return;
        signedIn = now;
        if (now) tasks.spawn(model.refresh());
        else model.signedOut();
    }
};

DiscoverModule::DiscoverModule(AccountModule& account, Options options)
    : impl_(std::make_unique<Impl>(account, std::move(options))) {
    Impl& impl = *impl_;
    impl.tasks.spawn(impl.model.loadCatalogue());
    impl.signedIn = account.accountSignedIn();
    impl.watching = account.account()->observe([&impl] { impl.follow(); });
    if (impl.signedIn) impl.tasks.spawn(impl.model.refresh());
}

DiscoverModule::~DiscoverModule() { impl_->watching.reset(); }

void DiscoverModule::windDown() {
    impl_->watching.reset();
    impl_->tasks.close();
}

DiscoverModel& DiscoverModule::model() { return impl_->model; }
ChatTips& DiscoverModule::chatTips() { return impl_->tips; }
SidebarDiscover& DiscoverModule::sidebar() { return impl_->sidebar; }
void DiscoverModule::noteUse(const std::string& feature) { impl_->model.noteUse(feature); }

}  // namespace orvan

#include "app/shell/FolderWorkShell.h"

#include "account/keychain/KeychainVault.h"
#include "account/session/DeviceTokenHolder.h"
#include "account/session/OrvanAccount.h"
#include "app/shell/AccountShell.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "core/service/PlatformTokenBroker.h"
#include "folders/host/FolderWorkHost.h"
#include "folders/registry/KeychainSecrets.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "os/bundle/Bundle.h"
#include "os/paths/AppPaths.h"

namespace orvan {

FolderWorkShell::FolderWorkShell(Options options) : options_(options) {}

FolderWorkShell::~FolderWorkShell() { changed_.reset(); }

void FolderWorkShell::connect(AccountShell& shell) {
    account_ = shell.account();
    std::weak_ptr<OrvanAccount> weak = account_;
    Clock* clock = &options_.clock;
    FolderWorkHost::Environment environment;
    environment.main = &options_.loop;
    environment.resources = Bundle::main().resourcesPath();
    environment.applicationSupport = options_.paths.applicationSupport();
    environment.origin = account_->backend().baseURL().str();
    environment.transport = account_->backend().transport();
    environment.secrets = [clock]() -> std::shared_ptr<SecretStore> {
        return std::make_shared<KeychainSecrets>(KeychainVault::keychain(*clock),
                                                 std::string(OrvanEnvironment::current().storageSuffix()));
    };
    environment.defaults = &options_.defaults;
    environment.account = [weak]() -> Task<std::pair<std::optional<std::string>, std::optional<std::string>>> {
        std::shared_ptr<OrvanAccount> account = weak.lock();
        if (!account) co_return std::make_pair(std::optional<std::string>(), std::optional<std::string>());
        std::optional<std::string> device = account->session() ? account->session()->deviceID : std::nullopt;
        std::optional<std::string> token = co_await account->holder()->token();
        co_return std::make_pair(std::move(token), std::move(device));
    };
    environment.platformURL = [weak]() -> Task<std::optional<std::string>> {
        std::shared_ptr<OrvanAccount> account = weak.lock();
        if (!account || !account->session()) co_return std::nullopt;
        co_return account->session()->platformAPI.str();
    };
    environment.platformToken = [weak]() -> Task<std::string> {
        std::shared_ptr<OrvanAccount> account = weak.lock();
        if (!account) throw NativeFailure(401, "not_authenticated");
        co_return co_await account->broker()->accessToken(240);
    };
    environment.signedIn = [&shell] { return shell.accountSignedIn(); };
    environment.services.clock = options_.clock;
    host_ = std::make_unique<FolderWorkHost>(std::move(environment));

    signedIn_ = shell.accountSignedIn();
    if (signedIn_) host_->start();
    changed_ = account_->observe([this, &shell] {
        const bool now = shell.accountSignedIn();
        if (now == signedIn_) return;
        signedIn_ = now;
        if (now) {
            host_->start();
        } else {
            host_->stop();
        }
    });
}

void FolderWorkShell::wake() {
    if (host_) spawn(options_.loop, host_->wake());
}

bool FolderWorkShell::folderWorkRunning() const { return host_ && host_->runningWork(); }

Task<void> FolderWorkShell::claimNow() {
    if (host_) return host_->wake();
    return []() -> Task<void> { co_return; }();
}

}  // namespace orvan

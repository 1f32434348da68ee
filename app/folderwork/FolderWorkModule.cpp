#include "app/folderwork/FolderWorkModule.h"

#include "account/keychain/KeychainVault.h"
#include "account/session/DeviceTokenHolder.h"
#include "account/session/OrvanAccount.h"
#include "app/account/AccountModule.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "core/service/PlatformTokenBroker.h"
#include "folders/host/FolderWorkHost.h"
#include "folders/registry/KeychainSecrets.h"
#include "folders/work/WorkerCommand.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "os/bundle/Bundle.h"
#include "os/keychain/KeychainBackend.h"
#include "os/log/Log.h"
#include "os/paths/AppPaths.h"

namespace orvan {

namespace {

std::unique_ptr<FolderWorkHost> makeHost(AccountModule& module, const FolderWorkModule::Options& options) {
    const std::shared_ptr<OrvanAccount>& owner = module.account();
    std::weak_ptr<OrvanAccount> weak = owner;
    Clock* clock = &options.clock;
    FolderWorkHost::Environment environment;
    environment.main = &options.loop;
    environment.resources = Bundle::main().resourcesPath();
#ifdef ORVAN_BUILT_WORKER
    // A build tree's app has no worker in its resources: it runs the worker built beside it.
    if (!WorkerCommand::bundled(*environment.resources)) environment.developmentWorker = ORVAN_BUILT_WORKER;
#endif
    environment.applicationSupport = options.paths.applicationSupport();
    environment.origin = owner->backend().baseURL().str();
    environment.transport = owner->backend().transport();
    environment.secrets = [clock]() -> std::shared_ptr<SecretStore> {
        // The host asks on the main loop, where the desktop's keychain must not be probed (a D-Bus round trip).
        // The account's restore, before any sign-in, has chosen it off the loop; a keychain not chosen yet is
        // none (folder work stays off, and says so).
        if (!systemKeychainBackendMade()) return nullptr;
        return std::make_shared<KeychainSecrets>(KeychainVault::keychain(*clock),
                                                 std::string(OrvanEnvironment::current().storageSuffix()));
    };
    environment.defaults = &options.defaults;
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
    environment.signedIn = [&module] { return module.accountSignedIn(); };
    environment.services.clock = options.clock;
    return std::make_unique<FolderWorkHost>(std::move(environment));
}

}  // namespace

FolderWorkModule::FolderWorkModule(AccountModule& account, Options options)
    : options_(options), host_(makeHost(account, options_)) {
    host_->onFolders = [this](const std::vector<FolderState>&) { foldersChanged_.notify(); };
    signedIn_ = account.accountSignedIn();
    if (signedIn_) host_->start();
    changed_ = account.account()->observe([this, &account] {
        const bool now = account.accountSignedIn();
        if (now == signedIn_) return;
        signedIn_ = now;
        if (now) {
            host_->start();
        } else {
            host_->stop();
        }
    });
    plugged_ = account.folderWorkEvents().plug(*this);
}

FolderWorkModule::~FolderWorkModule() = default;

void FolderWorkModule::windDown() {
    changed_.reset();
    // Folder work ends while the app still lives: a start on its way ends at once, and the supervisor's loop and
    // runs end with the work the quit lets finish (main waits for the runtime to rest). Left running, a reply or
    // a timer resumed them as the process ended, after the objects they use were gone.
    spawn(options_.loop, host_->end());
}

void FolderWorkModule::wake() { spawn(options_.loop, host_->wake()); }

bool FolderWorkModule::folderWorkRunning() const { return host_->runningWork(); }

Task<void> FolderWorkModule::claimNow() { return host_->wake(); }

}  // namespace orvan

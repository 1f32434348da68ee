#pragma once

// Folder work in the running app: the folder work host, started at each sign-in of the account and stopped at
// each sign-out, woken when the service says there is work and when the computer wakes, and asked by quit,
// sign-out and updates whether a folder question runs.

#include <memory>

#include "account/streams/StreamNeighbours.h"
#include "app/launch/LaunchServices.h"
#include "base/Observable.h"

namespace orvan {

class AccountShell;
class AppPaths;
class Clock;
class FolderWorkHost;
class OrvanAccount;
class RunLoop;
class UserDefaults;

class FolderWorkShell final : public FolderWork, public FolderWorkEvents {
public:
    struct Options {
        Clock& clock;
        RunLoop& loop;
        UserDefaults& defaults;
        AppPaths& paths;
    };

    explicit FolderWorkShell(Options options);
    ~FolderWorkShell() override;
    FolderWorkShell(const FolderWorkShell&) = delete;
    FolderWorkShell& operator=(const FolderWorkShell&) = delete;

    // Makes the host over the account (its backend, tokens and session) and follows its sign-ins and sign-outs.
    void connect(AccountShell& account);
    void wake();

    bool folderWorkRunning() const override;
    int localRunning() const override { return 0; }
    Task<void> claimNow() override;

    FolderWorkHost* host() const { return host_.get(); }

private:
    Options options_;
    std::shared_ptr<OrvanAccount> account_;
    std::unique_ptr<FolderWorkHost> host_;
    Observable::Subscription changed_;
    bool signedIn_ = false;
};

}  // namespace orvan

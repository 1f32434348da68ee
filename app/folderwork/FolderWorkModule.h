#pragma once

// Folder work in the running app: the folder work host over the account (its backend, tokens and session),
// started at each sign-in and stopped at each sign-out, woken when the service says there is work (the
// account's event stream) and when the computer wakes, and asked by quit, sign-out and updates whether a
// folder question runs.

#include <memory>

#include "account/streams/StreamNeighbours.h"
#include "app/launch/LaunchServices.h"
#include "app/launch/Socket.h"
#include "base/Observable.h"

namespace orvan {

class AccountModule;
class AppPaths;
class Clock;
class FolderWorkHost;
class RunLoop;
class UserDefaults;

class FolderWorkModule final : public FolderWork, public FolderWorkEvents {
public:
    struct Options {
        Clock& clock;
        RunLoop& loop;
        UserDefaults& defaults;
        AppPaths& paths;
    };

    FolderWorkModule(AccountModule& account, Options options);
    ~FolderWorkModule() override;
    FolderWorkModule(const FolderWorkModule&) = delete;
    FolderWorkModule& operator=(const FolderWorkModule&) = delete;

    void wake();

    bool folderWorkRunning() const override;
    int localRunning() const override { return 0; }
    Task<void> claimNow() override;

    FolderWorkHost& host() const { return *host_; }

    // The host stops following the account; its work ends with it.
    void windDown();

private:
    Options options_;
    std::unique_ptr<FolderWorkHost> host_;
    Observable::Subscription changed_;
    bool signedIn_ = false;
    Plug plugged_;
};

}  // namespace orvan

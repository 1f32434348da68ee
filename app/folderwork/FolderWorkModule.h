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

// This computer's running folder questions, as the activity list counts them (it plugs itself in).
class LocalFolderQuestions {
public:
    virtual ~LocalFolderQuestions() = default;
    virtual int localRunning() const = 0;
};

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
    // The activity list's count; none while the activity list is not made.
    int localRunning() const override { return questions_->localRunning(); }
    Socket<LocalFolderQuestions>& folderQuestions() { return questions_; }
    Task<void> claimNow() override;

    FolderWorkHost& host() const { return *host_; }
    // Told each time the attached folders' list or a folder's state changes (the host's onFolders).
    const Observable& foldersChanged() const { return foldersChanged_; }

    // The host stops following the account; its work ends with it.
    void windDown();

private:
    struct NoQuestions final : LocalFolderQuestions {
        int localRunning() const override { return 0; }
    };

    Options options_;
    NoQuestions noQuestions_;
    Socket<LocalFolderQuestions> questions_{noQuestions_};
    std::unique_ptr<FolderWorkHost> host_;
    Observable foldersChanged_;
    Observable::Subscription changed_;
    bool signedIn_ = false;
    Plug plugged_;
};

}  // namespace orvan

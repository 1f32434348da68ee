#pragma once

// The app's one tips catalogue (the discover model over the catalogue among the app's resources and the
// account backend's guidance) and its faces for the chats (their tips and the uses they note) and the
// windows' sidebars (the count of new tips). The guidance is fetched when the account signs in and forgotten
// when it signs out. Main thread only.

#include <memory>
#include <string>

#include "base/Observable.h"

namespace orvan {

class AccountModule;
class ChatTips;
class Clock;
class DiscoverModel;
class RunLoop;
class SidebarDiscover;
class UserDefaults;

class DiscoverModule {
public:
    struct Options {
        UserDefaults& defaults;
        Clock& clock;
        RunLoop& loop;
        bool production = false;
    };

    DiscoverModule(AccountModule& account, Options options);
    ~DiscoverModule();
    DiscoverModule(const DiscoverModule&) = delete;
    DiscoverModule& operator=(const DiscoverModule&) = delete;

    DiscoverModel& model();
    ChatTips& chatTips();
    SidebarDiscover& sidebar();
    void noteUse(const std::string& feature);

    // Ends the catalogue's and the guidance's loads.
    void windDown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvan

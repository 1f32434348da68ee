#pragma once

// The app's one tips catalogue (the discover model over the catalogue among the app's resources and the
// account backend's guidance) and its faces for the chats (their tips and the uses they note) and the
// windows' sidebars (the count of new tips). The guidance is fetched when the account signs in and forgotten
// when it signs out. Main thread only.

#include <memory>
#include <string>

#include "base/Observable.h"

namespace orvan {

class AccountShell;
class ChatTips;
class Clock;
class DiscoverModel;
class RunLoop;
class SidebarDiscover;
class UserDefaults;

class DiscoverShell {
public:
    struct Options {
        AccountShell& account;
        UserDefaults& defaults;
        Clock& clock;
        RunLoop& loop;
        bool production = false;
    };

    explicit DiscoverShell(Options options);
    ~DiscoverShell();
    DiscoverShell(const DiscoverShell&) = delete;
    DiscoverShell& operator=(const DiscoverShell&) = delete;

    DiscoverModel& model();
    ChatTips& chatTips();
    SidebarDiscover& sidebar();
    void noteUse(const std::string& feature);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace orvan

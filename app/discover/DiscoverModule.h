#pragma once

// The app's one tips catalogue (the discover model over the catalogue among the app's resources and the
// account backend's guidance) and its faces for the chats (their tips and the uses they note), the
// windows' sidebars (the count of new tips) and the main windows' Discover section, which it registers. The
// guidance is fetched when the account signs in and forgotten when it signs out. Main thread only.

#include <memory>
#include <string>

#include "app/launch/ServiceGaps.h"
#include "app/launch/Socket.h"
#include "app/launch/WindowSections.h"
#include "base/Observable.h"

namespace orvan {

class AccountModule;
class ChatTips;
class Clock;
class DiscoverModel;
class RunLoop;
class ShortcutsModule;
class SidebarDiscover;
class UserDefaults;

// The app links as the Discover section opens them: a card's "Try it" link, routed as one from outside for
// whichever account is signed in. The links' module is made later and plugs this in when it is made.
class DiscoverLinks {
public:
    virtual ~DiscoverLinks() = default;
    virtual void openAppLink(const std::string& link) = 0;
};

class DiscoverModule {
public:
    struct Options {
        ServiceGaps& gaps;
        WindowSections& sections;  // where the main windows' Discover section is registered
        UserDefaults& defaults;
        Clock& clock;
        RunLoop& loop;
        bool production = false;
    };

    // The Discover section shows the launcher key the shortcuts hold.
    DiscoverModule(AccountModule& account, ShortcutsModule& shortcuts, Options options);
    ~DiscoverModule();
    DiscoverModule(const DiscoverModule&) = delete;
    DiscoverModule& operator=(const DiscoverModule&) = delete;

    DiscoverModel& model();
    ChatTips& chatTips();
    SidebarDiscover& sidebar();
    void noteUse(const std::string& feature);
    // Where the app links plug in; until they do, a card's link opens nothing.
    Socket<DiscoverLinks>& links();

    // Ends the catalogue's and the guidance's loads.
    void windDown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvan

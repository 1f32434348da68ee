#pragma once

// The Discover page a main window shows for its `discover` section: the header with "Discover" and its menu
// ("Show every tip again"), the introduction with the switch for one-time tips, the tabs, and a grid of cards
// of the selected tab, each naming a feature with its keys and, where the card has a link, a button that opens
// it. Showing the page marks the new cards shown and refreshes the guidance. Main thread only.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/async/TaskScope.h"
#include "ui/qt/Hook.h"
#include "windows/discover/DiscoverModel.h"

namespace orvan {

class Executor;

namespace ui {
class OrvanSegments;
class OrvanSwitch;
}  // namespace ui

class DiscoverView : public QWidget {
public:
    struct Services {
        ui::HookSet hooks;  // before the hooks
        DiscoverModel& model;
        // The launcher key as shown ("Ctrl+Space"); none when no key is chosen.
        ui::Hook<std::optional<std::string>()> launcherKey{hooks, "launcherKey"};
        const Observable* launcherKeyChanged = nullptr;
        // Opens an app link inside the app, as a link from outside would (for whichever account is signed in).
        ui::Hook<void(const std::string&)> openLink{hooks, "openLink"};
        Executor& loop;
    };

    // The card's symbol by its id.
    static std::string_view cardSymbol(std::string_view id);
    // The card's keys as shown: "⌘Space" is the person's launcher key ("None" without one).
    static std::vector<std::string> displayKeys(const DiscoverModel::Card& card,
                                                const std::optional<std::string>& launcherKey);
    // All keys as one text, when one of them is long (over 12 characters) or names a menu; none otherwise.
    static std::optional<std::string> keysAsText(const std::vector<std::string>& keys);
    // The try button's title, when the card has a link that parses; none: no button.
    static std::optional<std::string> tryTitle(const DiscoverModel::Card& card);

    explicit DiscoverView(Services services, QWidget* parent = nullptr);
    ~DiscoverView() override;

    const std::string& tab() const { return tab_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    QWidget* card(const DiscoverModel::Card& card);

    Services services_;
    std::string tab_ = "All";
    QWidget* grid_ = nullptr;
    QWidget* tabsHost_ = nullptr;
    ui::OrvanSwitch* tips_ = nullptr;
    std::vector<Observable::Subscription> subscriptions_;
    bool renderPosted_ = false;
    TaskScope tasks_;  // last: the refresh while shown
};

}  // namespace orvan

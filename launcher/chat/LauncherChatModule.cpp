/*
 * Builds the launcher chat's tab model and its links from one set of options, and makes the tab's
 * view on demand from the same options. The pin button is wired to the launcher state in both
 * directions: a click changes the state, and a change of the state redraws the button.
 */
#include "launcher/chat/LauncherChatModule.h"

#include <QObject>

#include "launcher/chat/LauncherChatView.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/items/LauncherPinButton.h"

namespace orvan {

namespace {

// The tab's services with the files answers made.
LauncherChatTabModel::Services tabServices(const LauncherChatModule::Options& options) {
    // Works on a copy: a files store already set in the tab's services wins, and the module's own
    // only fills the gap.
    LauncherChatTabModel::Services services = options.tab;
    if (!services.madeFiles) services.madeFiles = options.madeFiles;
    return services;
}

}  // namespace

// Members are initialised in the order the header declares them, which matters here: the tab reads
// options_, and links_ keeps a reference to the tab.
LauncherChatModule::LauncherChatModule(Options options)
    : options_(std::move(options)),
      tab_(std::make_unique<LauncherChatTabModel>(tabServices(options_))),
      links_(*tab_) {}

LauncherChatModule::~LauncherChatModule() = default;

QWidget* LauncherChatModule::makeView(QWidget* parent) {
    LauncherChatView::Parts parts;
    parts.madeFiles = options_.madeFiles;
    parts.openAccount = options_.openAccount;
    parts.markdown = options_.markdown;
    parts.signInAction = options_.signInAction;
    parts.appearance = options_.appearance;
    AppState& state = options_.state;
    OrvanKeyMap& keys = options_.tab.keys;
    parts.pinButton = [&state, &keys](QWidget* parent) { return launcherPinButton(state, keys, parent); };
    return new LauncherChatView(*tab_, std::move(parts), parent);
}

namespace {

// Holds a subscription for as long as its parent widget lives.
class Follow : public QObject {
public:
    Follow(Observable::Subscription subscription, QObject* parent)
        : QObject(parent), subscription_(std::move(subscription)) {}

private:
    Observable::Subscription subscription_;
};

}  // namespace

// A click only toggles the state, and the observer then updates the button, so a pin changed
// elsewhere shows here too.
QWidget* launcherPinButton(AppState& state, OrvanKeyMap& keys, QWidget* parent) {
    auto* button = new LauncherPinButton(
        keys, [&state] { state.togglePin(); }, parent);
    button->setObjectName(QStringLiteral("pin"));
    button->setPinned(state.pinned());
    // The button owns the Follow as its child, so the subscription ends with the button and its
    // callback is not left holding a dangling pointer.
    new Follow(state.changes().observe([button, &state] { button->setPinned(state.pinned()); }), button);
    return button;
}

}  // namespace orvan

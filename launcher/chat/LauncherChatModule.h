#pragma once

// The launcher chat as the app holds it: the tab's model over the launcher state (its host), the app's chat
// links, and the tab's view made on demand for the launcher panel's chat mode (with the launcher's pin
// button in its header). The app gives it the launcher's one chat model and the shared stores; the panel's
// key router reaches the tab through `tab()` (a LauncherChatTab). Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "launcher/chat/AppStateChatHost.h"
#include "launcher/chat/LauncherChatLinks.h"
#include "launcher/chat/LauncherChatTabModel.h"
#include "markdown/model/MarkdownRenderModel.h"

class QWidget;

namespace orvan {

class AppearanceSettings;
class AppState;
class MadeFiles;

class LauncherChatModule {
public:
    struct Options {
        // The tab's services: the launcher's one chat model, the shared stores, and its host (the launcher
        // state's, an AppStateChatHost over `state`, which the caller keeps while the module lives).
        LauncherChatTabModel::Services tab;
        AppState& state;  // the pin button follows its pin
        MadeFiles* madeFiles = nullptr;
        std::function<void()> openAccount;
        MarkdownRenderModel::Options markdown;
        std::function<QWidget*(const std::string& refusal, QWidget* parent)> signInAction;
        // The reading text size that the answers follow (none: the default size).
        const AppearanceSettings* appearance = nullptr;
    };

    explicit LauncherChatModule(Options options);
    ~LauncherChatModule();
    LauncherChatModule(const LauncherChatModule&) = delete;
    LauncherChatModule& operator=(const LauncherChatModule&) = delete;

    LauncherChatTabModel& tab() { return *tab_; }
    LauncherChatLinks& links() { return links_; }
    // The chat tab's view (the panel owns it once placed).
    QWidget* makeView(QWidget* parent);

private:
    Options options_;
    std::unique_ptr<LauncherChatTabModel> tab_;
    LauncherChatLinks links_;
};

// The launcher's pin button, following the launcher state's pin.
QWidget* launcherPinButton(AppState& state, OrvanKeyMap& keys, QWidget* parent);

}  // namespace orvan

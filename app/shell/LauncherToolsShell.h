#pragma once

// The launcher tools as the app runs them: the background capture (following the account's sign-in), the
// calculator, the emoji and symbol picker with its catalogue warm-up, and the markup windows. The screen-area
// capture and text snippets are not built yet and say so in the log; the window switcher is started through
// the function given.

#include <functional>
#include <memory>

#include "app/launch/NotYetBuilt.h"
#include "base/Observable.h"

namespace orvan {

class AccountShell;
class FrontAppReaders;
class LauncherToolbox;
class Pasteboard;
class RunLoop;
class UserDefaults;

class LauncherToolsShell final : public LauncherTools {
public:
    struct Options {
        ServiceGaps& gaps;
        RunLoop& loop;
        UserDefaults& defaults;
        AccountShell& account;
        std::function<void()> startWindowSwitcher;  // the window switcher's start
    };

    explicit LauncherToolsShell(Options options);
    ~LauncherToolsShell() override;

    void captureArea() override { unbuilt_.captureArea(); }
    void captureAreaMarkup() override { unbuilt_.captureAreaMarkup(); }
    void loadCaptureTriggers() override { unbuilt_.loadCaptureTriggers(); }
    void startSnippets() override { unbuilt_.startSnippets(); }
    void startWindowSwitcher() override { unbuilt_.startWindowSwitcher(); }
    // Starts the capture and lets it run while the account is signed in.
    void startBackgroundCapture() override;
    void warmCharacterCatalogue() override;

    LauncherToolbox& toolbox() { return *toolbox_; }

private:
    UnbuiltLauncherTools unbuilt_;
    AccountShell& account_;
    std::unique_ptr<Pasteboard> pasteboard_;
    std::unique_ptr<FrontAppReaders> readers_;
    std::unique_ptr<LauncherToolbox> toolbox_;
    Observable::Subscription accountChanged_;
};

}  // namespace orvan

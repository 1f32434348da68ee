#pragma once

// The "Account" window of the running app: the account pane and, a click away ("Usage", "Clipboard", "Actions",
// "Chat", "Models"), the time-saved pane and the settings panes that have no settings window yet, in one plain
// window that stays made once opened. It opens only while
// somebody is signed in; signed out, the request goes to the sign-in gate instead, and a sign-out hides the open
// window. The sign-out button of the pane opens the sign-out dialog. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/views/AccountPaneModel.h"
#include "base/async/TaskScope.h"

class QStackedWidget;
class QWidget;

namespace orvan {

class Clock;
class Executor;
class SignOutDialog;
class SignOutSources;
class UsageModel;
class UsagePaneModel;
class UsagePaneSources;
class UsageSettings;

namespace ui {
class HostWindow;
class OrvanButton;
}  // namespace ui

class AccountWindow {
public:
    struct Options {
        AccountViewSource& account;
        AccountPaneSettings& settings;
        UsageModel& usage;
        UsageSettings& usageSettings;
        UsagePaneSources& usageSources;
        SignOutSources& signOut;
        Clock& clock;
        Executor& loop;
        AccountPortalLinks portal;
        std::function<void(const URL&)> openURL;
        std::function<std::optional<std::string>()> computerName;
        std::string locale;  // an ICU locale id; empty: the system's
        // Signed out: brings the main window with the sign-in gate forward.
        std::function<void()> showSignIn;
        // Makes the clipboard settings pane (until the settings window is built, it is a pane of this window);
        // none: no Clipboard tab.
        std::function<QWidget*()> makeClipboardPane;
        // Makes the Actions pane's view, the window's third pane until the settings window exists; absent: no
        // Actions pane.
        std::function<QWidget*()> makeActionsPane;
        // Make the chat settings pane and the models pane; absent: no such tab.
        std::function<QWidget*()> makeChatPane = {};
        std::function<QWidget*()> makeModelsPane = {};
    };

    enum class Pane { account, usage, clipboard, actions, chat, models };

    explicit AccountWindow(Options options);
    ~AccountWindow();
    AccountWindow(const AccountWindow&) = delete;
    AccountWindow& operator=(const AccountWindow&) = delete;

    // Opens the window on the account pane, or brings the open one forward as it is, and fetches the month of
    // the statistics the account pane sums up; signed out, asks for the sign-in gate instead.
    void show();
    void showPane(Pane pane);
    Pane pane() const { return pane_; }

    // The window once made, else nullptr.
    ui::HostWindow* window() const { return window_.get(); }
    SignOutDialog& signOutDialog() { return *signOutDialog_; }

    static constexpr const char* kTitle = "Account";

private:
    void make();
    void accountChanged();

    Options options_;
    Pane pane_ = Pane::account;
    std::unique_ptr<SignOutDialog> signOutDialog_;
    std::unique_ptr<UsagePaneModel> usagePane_;
    std::unique_ptr<AccountPaneModel> accountPane_;
    std::unique_ptr<ui::HostWindow> window_;
    QStackedWidget* stack_ = nullptr;
    ui::OrvanButton* accountTab_ = nullptr;
    ui::OrvanButton* usageTab_ = nullptr;
    // The optional panes present, each with its tab and its page in the stack.
    struct Optional {
        Pane pane;
        ui::OrvanButton* tab;
        int page;
    };
    std::vector<Optional> optional_;
    Observable::Subscription accountChanges_;
    Observable::Subscription usageChanges_;
    TaskScope tasks_;  // last
};

}  // namespace orvan

// What depends on the desktop, through the app's own wiring against the local backend fixture: the settings'
// switches read what this computer really does, buttons that would open nothing are left out, and a sign-in page
// the desktop cannot open is shown to open by hand.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "account/views/SignInGateView.h"
#include "app/launcher/LauncherModule.h"
#include "app/settings/SettingsModule.h"
#include "app/windows/AppWindows.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/PanelController.h"
#include "launcher/panel/views/MessageCardView.h"
#include "launcher/panel/views/PanelScreens.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "os/pasteboard/Pasteboard.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanSegments.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/SelectableText.h"
#include "ui/design/TextView.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/settings/SettingsNavigation.h"
#include "windows/settings/SettingsWindowController.h"
#include "windows/settings/SettingsWindowView.h"

namespace orvan {
namespace {

using nlohmann::json;

struct DesktopEndToEndTest : testing::LocalBackendAppFixture {
    DesktopEndToEndTest() : LocalBackendAppFixture(json{{"name", "desktop"}}) {}

    // Opens a pane through its link and waits for a part of it.
    QWidget* openPane(const std::string& pane, const char* part) {
        app->links().open({"orvan://settings/" + pane});
        QWidget* found = nullptr;
        driveFor([&] {
            QWidget* window = app->settingsWindow().window();
            found = window == nullptr ? nullptr : window->findChild<QWidget*>(part);
            return found == nullptr;
        });
        return found;
    }
    template <class T = QWidget>
    T* inWindow(const char* name) {
        return app->settingsWindow().window()->findChild<T*>(name);
    }
};

TEST_F(DesktopEndToEndTest, LaunchAtLoginShowsAndWritesTheLoginItem) {
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    // The stored switch says on (its default), but nothing starts the app at login yet: the switch says so.
    ASSERT_TRUE(app->launcher().state().config().launchAtLogin);
    auto* login = static_cast<ui::OrvanSwitch*>(openPane("general", "launchAtLogin"));
    ASSERT_NE(login, nullptr);
    driveFor([&] { return !app->launcher().state().loginItemStatus().has_value(); });
    EXPECT_FALSE(login->isOn());

    const auto lands = [&](LoginItemStatus status) {
        return driveFor([&] { return app->launcher().state().loginItemStatus() != status; });
    };
    login->click();
    ASSERT_TRUE(lands(LoginItemStatus::enabled));
    EXPECT_EQ(loginItem->registerCount(), 1);
    EXPECT_TRUE(login->isOn());
    login->click();
    ASSERT_TRUE(lands(LoginItemStatus::notRegistered));
    EXPECT_EQ(loginItem->unregisterCount(), 1);
    EXPECT_FALSE(login->isOn());

    // Enabled, then removed in the desktop's own startup settings: the pane reads it again when it shows.
    login->click();
    ASSERT_TRUE(lands(LoginItemStatus::enabled));
    loginItem->setStatus(LoginItemStatus::notRegistered);
    app->settings().navigation().setPane(SettingsPane::appearance);
    app->settings().navigation().setPane(SettingsPane::general);
    EXPECT_TRUE(lands(LoginItemStatus::notRegistered));
    EXPECT_FALSE(login->isOn());

    // No update feed on this desktop: the version line alone, no check to start or switch.
    EXPECT_NE(inWindow("updatesRow"), nullptr);
    EXPECT_EQ(inWindow("checkForUpdates"), nullptr);
    EXPECT_EQ(inWindow("automaticChecks"), nullptr);
    EXPECT_EQ(inWindow("installNow"), nullptr);
    // Nor among a main window's commands.
    const auto& entries = app->windows().registry().roster().entries();
    ASSERT_FALSE(entries.empty());
    QWidget* window = app->windows().registry().window(entries.front().id);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->findChild<QAction*>("Settings\u2026"), nullptr);
    EXPECT_EQ(window->findChild<QAction*>("Check for Updates\u2026"), nullptr);
}

// The world's desktop names no desktop whose settings program the app knows, and no program here reads another's
// selection, page or message.
TEST_F(DesktopEndToEndTest, NothingIsOfferedThatThisDesktopLacks) {
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    ASSERT_NE(openPane("integrations", "bringIn"), nullptr);
    for (const char* source : {"finder", "browser", "mail", "services"}) EXPECT_EQ(inWindow(source), nullptr) << source;
    for (const char* source : {"selection", "clipboard", "share"}) EXPECT_NE(inWindow(source), nullptr) << source;
    // Other apps reach Orvan through the launcher's key.
    ASSERT_TRUE(app->shortcuts().keys().chosenLauncherKey());
    EXPECT_NE(inWindow("askFromOtherApps"), nullptr);

    ASSERT_NE(openPane("chat", "accessibility"), nullptr);
    EXPECT_EQ(inWindow("openSettings"), nullptr);
    ASSERT_NE(openPane("switcher", "snippetsCard"), nullptr);
    EXPECT_EQ(inWindow("openAccessibility"), nullptr);
}

// A key pressed into the settings' key recorders is checked against the desktop's own bindings as read off the
// main loop: reading them there runs programs, which would hold the app (and stop a checked build).
TEST_F(DesktopEndToEndTest, RecordedKeysAreCheckedAgainstTheDesktopWithoutReadingItOnTheMainLoop) {
    const Shortcut desktopsKey{'q', Shortcut::command};
    desktopShortcuts.setBindings(std::vector<Shortcut>{desktopsKey});
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    const auto refusal = [&]() -> std::string {
        auto* note = inWindow<ui::TextView>("refusal");
        return note == nullptr ? std::string() : note->text().toStdString();
    };
    const std::string held = "The desktop uses that key. Choose another.";
    // Clicks the recorder, presses Ctrl and the key, and lets the pane show what it made of it.
    const auto press = [&](QPushButton* recorder, Qt::Key key) {
        ASSERT_NE(recorder, nullptr);
        QTest::mouseClick(recorder, Qt::LeftButton);
        QTest::keyClick(recorder, key, Qt::ControlModifier);
        settleUntil([] { return false; }, std::chrono::milliseconds(300));
    };

    auto* enabled = static_cast<ui::OrvanSwitch*>(openPane("switcher", "switcherEnabled"));
    ASSERT_NE(enabled, nullptr);
    QTest::mouseClick(enabled, Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return inWindow("switcherKey") != nullptr; }, std::chrono::seconds(10)));
    press(inWindow<QPushButton>("switcherKey"), Qt::Key_Q);
    EXPECT_EQ(refusal(), held);
    press(inWindow<QPushButton>("switcherKey"), Qt::Key_J);
    EXPECT_EQ(app->shortcuts().keys().shortcuts().shortcut("windowSwitcher"), (Shortcut{'j', Shortcut::command}));

    QWidget* row = openPane("shortcuts", "row:clipboard");
    ASSERT_NE(row, nullptr);
    press(row->findChild<QPushButton*>("key"), Qt::Key_Q);
    EXPECT_EQ(refusal(), held);

    EXPECT_EQ(desktopShortcuts.readsOnLoop.load(), 0);
}

// One person and one set of text sizes, worded one way wherever they show: the Account pane names the person as
// the sidebar does, and the Canvas pane offers the reading text sizes in the Appearance pane's words.
TEST_F(DesktopEndToEndTest, ThePersonAndTheTextSizesAreWordedOneWayEverywhere) {
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    // The part of the pane the window shows (panes shown before stay in the window, hidden).
    const auto shownPart = [&](const std::string& pane, const char* part) -> QWidget* {
        app->links().open({"orvan://settings/" + pane});
        QWidget* found = nullptr;
        driveFor([&] {
            found = nullptr;
            QWidget* window = app->settingsWindow().window();
            if (window != nullptr)
                for (QWidget* candidate : window->findChildren<QWidget*>(part))
                    if (candidate->isVisible()) found = candidate;
            return found == nullptr;
        });
        return found;
    };
    const auto sizes = [&](const std::string& pane) {
        std::vector<std::string> labels;
        if (auto* control = dynamic_cast<ui::OrvanSegments*>(shownPart(pane, "textSize")))
            for (auto* segment : control->segments()) labels.push_back(segment->text().toStdString());
        return labels;
    };
    EXPECT_EQ(sizes("appearance"), (std::vector<std::string>{"Small", "Default", "Large"}));
    EXPECT_EQ(sizes("canvas"), sizes("appearance"));

    auto* named = dynamic_cast<ui::TextView*>(shownPart("account", "displayName"));
    ASSERT_NE(named, nullptr);
    ASSERT_TRUE(settleUntil([&] { return !named->text().isEmpty() && named->text() != "You"; },
                            std::chrono::seconds(5)));
    settleUntil([] { return false; }, std::chrono::milliseconds(300));  // the account's profile has come
    const auto& entries = app->windows().registry().roster().entries();
    ASSERT_FALSE(entries.empty());
    QWidget* window = app->windows().registry().window(entries.front().id);
    ASSERT_NE(window, nullptr);
    auto* sidebarName = window->findChild<ui::TextView*>("profileName");
    ASSERT_NE(sidebarName, nullptr);
    EXPECT_EQ(named->text(), sidebarName->text());
}

// A switcher that is on but does not listen says why (the desktop holds its key, or, as in this world, the
// session gives it no windows): Preview keeps that reason, as the pane showed it before, and does not claim the
// switcher is off.
TEST_F(DesktopEndToEndTest, PreviewKeepsTheSwitchersOwnReasonForNotListening) {
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    auto* enabled = static_cast<ui::OrvanSwitch*>(openPane("switcher", "switcherEnabled"));
    ASSERT_NE(enabled, nullptr);
    if (!enabled->isOn()) QTest::mouseClick(enabled, Qt::LeftButton);
    const auto status = [&]() -> std::string {
        QWidget* row = inWindow("statusRow");
        if (row != nullptr)
            for (QWidget* part : row->findChildren<QWidget*>())
                if (auto* tag = dynamic_cast<ui::OrvanTag*>(part)) return tag->model().text;
        return std::string();
    };
    ASSERT_TRUE(settleUntil([&] { return !status().empty(); }, std::chrono::seconds(10)));
    const std::string reason = status();
    ASSERT_NE(reason, "Enable the switcher and allow Accessibility before previewing.");
    QTest::mouseClick(inWindow<QPushButton>("preview"), Qt::LeftButton);
    settleUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(status(), reason);
}

TEST_F(DesktopEndToEndTest, ASignInPageTheDesktopCannotOpenIsShownToOpenByHand) {
    browserOpensPages = false;
    launch();
    QWidget* gate = nullptr;
    driveFor([&] {
        const auto& entries = app->windows().registry().roster().entries();
        QWidget* window = entries.empty() ? nullptr : app->windows().registry().window(entries.front().id);
        gate = window == nullptr ? nullptr : window->findChild<QWidget*>("signInGate");
        return gate == nullptr;
    });
    ASSERT_NE(gate, nullptr);
    gate->findChild<QPushButton*>("signIn")->click();
    ui::SelectableText* address = nullptr;
    ASSERT_TRUE(driveFor([&] { return (address = gate->findChild<ui::SelectableText*>("address")) == nullptr; }));
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(address->text().toStdString(), opened.back());
    EXPECT_EQ(gate->findChild<QWidget*>("title")->accessibleName(), "Your browser didn\u2019t open");
    gate->findChild<QPushButton*>("copyAddress")->click();
    EXPECT_EQ(app->clipboard().pasteboard().string(), opened.back());

    // The person opens the address by hand: the sign-in it started finishes, and the card goes.
    ASSERT_TRUE(finishSignInInBrowser());
    EXPECT_EQ(app->account().unopenedSignInPage(), std::nullopt);
}

// Signing in from the launcher with no browser: the launcher itself says the page did not open and copies its
// address, where the person pressed Sign in (it showed only in the main window, under the launcher).
TEST_F(DesktopEndToEndTest, ASignInFromTheLauncherThatNoBrowserOpensIsShownToOpenByHandInTheLauncher) {
    browserOpensPages = false;
    launch();
    app->launcher().controller().show();
    loop.runUntilIdle();
    const auto card = [&]() -> MessageCardView* {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == "signedOut" && widget->isVisible()) {
                if (auto* card = dynamic_cast<MessageCardView*>(widget)) return card;
                for (QWidget* part : widget->findChildren<QWidget*>())
                    if (auto* found = dynamic_cast<MessageCardView*>(part)) return found;
            }
        return nullptr;
    };
    ASSERT_TRUE(driveFor([&] { return card() == nullptr; }));
    EXPECT_EQ(card()->content().title, "Sign in with your Orvan Account");
    card()->primaryButton()->click();
    ASSERT_TRUE(settleUntil([&] { return card()->content().title == "Your browser didn\u2019t open"; },
                            std::chrono::seconds(10)));
    ASSERT_FALSE(opened.empty());
    // The address to open by hand, whole however long and unbroken it is: wrapped anywhere, every line on the card.
    auto* address = card()->findChild<ui::SelectableText*>("address");
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(address->isVisible());
    EXPECT_EQ(address->text().toStdString(), opened.back());
    EXPECT_GE(address->height(), address->heightForWidth(address->width()));
    EXPECT_LE(address->geometry().right(), card()->rect().right());
    EXPECT_GE(address->geometry().left(), 0);
    EXPECT_EQ(card()->content().buttonTitle, "Copy address");
    card()->primaryButton()->click();
    EXPECT_EQ(app->clipboard().pasteboard().string(), opened.back());
    EXPECT_EQ(app->account().account()->phase(), AccountPhase::signingIn) << "copying leaves the sign-in waiting";

    // Opened by hand, the sign-in finishes and the launcher leaves the card.
    ASSERT_TRUE(finishSignInInBrowser());
    EXPECT_EQ(app->account().unopenedSignInPage(), std::nullopt);
}

}  // namespace
}  // namespace orvan

// The account's settings through the app's own wiring against the local backend fixture: another device's
// save reaches this computer on the account stream, and the settings load again; the Account pane's month line
// follows the time-saved counts, also the counts an earlier run kept; its credit reads one way in a locale, whether or
// not a web page was shown before it.

#include <gtest/gtest.h>

#include <QWidget>

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "account/session/CachedSession.h"
#include "account/usage/UsageModel.h"
#include "app/links/AppLinks.h"
#include "app/settings/SettingsModule.h"
#include "base/Bytes.h"
#include "core/service/TimeSaved.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedICULocale.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/TextView.h"
#include "windows/settings/SettingsModel.h"
#include "windows/settings/SettingsNavigation.h"
#include "windows/settings/SettingsPane.h"
#include "windows/settings/SettingsWindowController.h"

namespace orvan {
namespace {

using nlohmann::json;

struct SettingsEndToEndTest : testing::LocalBackendAppFixture {
    SettingsEndToEndTest() : LocalBackendAppFixture(json{{"name", "settings"}}) {}
};

TEST_F(SettingsEndToEndTest, AnotherDevicesSaveLoadsTheSettingsAgain) {
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    SettingsModel& settings = app->settings().accountSettings();
    ASSERT_TRUE(driveFor([&] { return !settings.settings().has_value() || settings.loading(); }));
    const std::size_t loads = local.requestsTo("GET", "/api/v1/settings");

    // The account stream reads from where the service stood when it connected: an event published before that
    // never reaches it. The event is published again while no load follows, as another device would save again.
    ASSERT_TRUE(driveFor([&] { return local.requestsTo("GET", "/api/v1/events") == 0; }));
    auto published = std::chrono::steady_clock::time_point{};
    ASSERT_TRUE(driveFor([&] {
        if (std::chrono::steady_clock::now() - published > std::chrono::seconds(5)) {
            local.publishAccountEvent("settings.changed", json{{"revision", 2}});
            published = std::chrono::steady_clock::now();
        }
        return local.requestsTo("GET", "/api/v1/settings") == loads;
    }));
    ASSERT_TRUE(driveFor([&] { return settings.loading(); }));
    EXPECT_TRUE(settings.settings().has_value());
}

// The pane reads the counts when it shows; a use of a feature counted afterwards reaches its month line at once.
TEST_F(SettingsEndToEndTest, TheAccountPanesMonthLineFollowsTheTimeSaved) {
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    app->links().open({"orvan://settings/account"});
    ui::OrvanCardRow* month = nullptr;
    ASSERT_TRUE(driveFor([&] {
        QWidget* window = app->settingsWindow().window();
        month = window == nullptr ? nullptr : window->findChild<ui::OrvanCardRow*>("month");
        return month == nullptr;
    }));
    const std::string before = month->subtitleView()->text().toStdString();
    ASSERT_NE(before.find("usage lines in your Orvan Account"), std::string::npos) << before;

    app->settings().recordTimeSaved(TimeSaved::Event::clipboardPaste());
    const std::string after = month->subtitleView()->text().toStdString();
    EXPECT_NE(after, before);
    EXPECT_EQ(after.rfind(app->settings().usage().summary() + " \u00b7 ", 0), 0u) << after;
}

// The counts a run before this one kept (the statistics were made while the saved session was not yet back):
// choosing the Account pane in an open settings window shows them, as choosing it from outside does.
TEST_F(SettingsEndToEndTest, TheAccountPaneChosenInTheWindowShowsTheCountsKeptBefore) {
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    const std::optional<CachedSession> session = app->account().account()->session();
    ASSERT_TRUE(session.has_value());
    TimeSaved::Ledger kept;
    const auto paste = TimeSaved::count(TimeSaved::Event::clipboardPaste());
    ASSERT_TRUE(paste.has_value());
    kept.record(paste->first, 3, app->settings().usage().today());
    const std::string stored = json(kept).dump();
    defaults->set(UsageModel::storageKey(*session), Bytes(stored.begin(), stored.end()));

    app->settings().showSettings(std::nullopt);
    app->settings().navigation().setPane(SettingsPane::account);
    ui::OrvanCardRow* month = nullptr;
    ASSERT_TRUE(driveFor([&] {
        QWidget* window = app->settingsWindow().window();
        month = window == nullptr ? nullptr : window->findChild<ui::OrvanCardRow*>("month");
        return month == nullptr || month->subtitleView()->text().toStdString().find(" 3 actions") == std::string::npos;
    })) << (month ? month->subtitleView()->text().toStdString() : std::string("no month line"));
}

struct CreditCase {
    const char* lang;
    const char* icuAtStart;  // ICU's default as the process finds it from LANG
    // ICU's default as the web engine leaves it once a web page was shown (the language of its own texts);
    // null: no web page before the pane.
    const char* afterWebPage;
    const char* credit;  // the fixture's wallet: 2500 units at a scale of 100, EUR
};

struct AccountPaneCreditTest : testing::LocalBackendAppFixture, ::testing::WithParamInterface<CreditCase> {
    AccountPaneCreditTest() : LocalBackendAppFixture(json{{"name", "credit"}}) {}
};

// The credit in the person's money locale as the environment gives it, whether or not a web page came before the
// pane; a C session reads it as an English one does.
TEST_P(AccountPaneCreditTest, TheCreditReadsOneWayInALocale) {
    const CreditCase& c = GetParam();
    const testing::ScopedEnv all("LC_ALL", nullptr);
    const testing::ScopedEnv monetary("LC_MONETARY", nullptr);
    const testing::ScopedEnv lang("LANG", c.lang);
    const testing::ScopedICULocale atStart(c.icuAtStart);
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    if (c.afterWebPage != nullptr) testing::ScopedICULocale::set(icu::Locale(c.afterWebPage));
    app->links().open({"orvan://settings/account"});
    ui::OrvanCardRow* credit = nullptr;
    ASSERT_TRUE(driveFor([&] {
        QWidget* window = app->settingsWindow().window();
        credit = window == nullptr ? nullptr : window->findChild<ui::OrvanCardRow*>("creditRow");
        return credit == nullptr ||
               credit->subtitleView()->text().toStdString().find(" available") == std::string::npos;
    })) << (credit ? credit->subtitleView()->text().toStdString() : std::string("no credit row"));
    EXPECT_EQ(credit->subtitleView()->text().toStdString(), std::string(c.credit) + " available");
}

INSTANTIATE_TEST_SUITE_P(Locales, AccountPaneCreditTest,
                         ::testing::Values(CreditCase{"C.UTF-8", "en_US_POSIX", nullptr, "\u20ac25.00"},
                                           CreditCase{"C.UTF-8", "en_US_POSIX", "en", "\u20ac25.00"},
                                           CreditCase{"en_US.UTF-8", "en_US", nullptr, "\u20ac25.00"},
                                           CreditCase{"en_US.UTF-8", "en_US", "en", "\u20ac25.00"},
                                           CreditCase{"de_DE.UTF-8", "de_DE", nullptr, "25,00\u00a0\u20ac"},
                                           CreditCase{"de_DE.UTF-8", "de_DE", "de", "25,00\u00a0\u20ac"},
                                           CreditCase{"fr_FR.UTF-8", "fr_FR", nullptr, "25,00\u00a0\u20ac"},
                                           CreditCase{"fr_FR.UTF-8", "fr_FR", "fr", "25,00\u00a0\u20ac"}),
                         [](const ::testing::TestParamInfo<CreditCase>& info) {
                             std::string name = std::string(info.param.icuAtStart) +
                                                (info.param.afterWebPage ? "_afterAWebPage" : "_noWebPageYet");
                             return name;
                         });

}  // namespace
}  // namespace orvan

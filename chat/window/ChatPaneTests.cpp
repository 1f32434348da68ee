/*
 * Tests the chat pane against a fake settings model, defaults held in memory and a run loop that
 * the test drives by hand. Each test prepares stored values or settings first and then calls
 * make(), because the pane reads its defaults while it is being built. The checks look at what a
 * person would see, finding rows, tags and buttons by object name, and at what reached the
 * defaults or the fake.
 */
#include "chat/window/ChatPane.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include "base/async/RunLoop.h"
#include "chat/answers/testdata/FakeModelSettings.h"
#include "os/defaults/UserDefaults.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

// The pane is declared last so that it is destroyed first, while the loop, settings and defaults
// it refers to still exist. `trusted` is read through a callback, so a test can change it after
// make(), but the pane notices only when it checks again.
struct ChatPaneTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    testing::FakeModelSettings settings;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    bool trusted = false;
    int opened = 0;
    std::unique_ptr<ChatPane> pane;

    // `settingsPage`: the desktop has an accessibility settings page to open.
    void make(bool settingsPage = true) {
        std::function<void()> open;
        if (settingsPage) open = [this] { ++opened; };
        pane = std::make_unique<ChatPane>(
            ChatPane::Services{settings, *defaults, [this] { return trusted; }, std::move(open), loop});
    }
    // The row and its subtitle must exist, as neither lookup is checked for null.
    QString note(const char* row) const {
        return pane->findChild<QWidget*>(row)->findChild<ui::TextView*>("subtitle")->text();
    }
};

// Covers missing values and unusable ones together. The text under the search key is no Bool, so
// search falls back to true, and "fast" is not "ultra", so research shows as Standard.
TEST_F(ChatPaneTest, NothingStoredReadsTheDefaults) {
    defaults->set(ChatPane::searchKey, std::string("yes"));  // not a Bool
    defaults->set(ChatPane::researchKey, std::string("fast"));
    make();
    EXPECT_TRUE(pane->search());
    EXPECT_FALSE(pane->selection());
    EXPECT_EQ(pane->select("research")->label(), "Standard");
    EXPECT_EQ(note("research").toStdString(), ChatPane::researchNote("pro"));
    EXPECT_EQ(pane->select("effort")->label(), "Automatic");
    EXPECT_EQ(pane->select("defaultModel")->label(), "Automatic");
    EXPECT_EQ(note("defaultModel").toStdString(), "Automatic \u00b7 change it per chat in the composer");
    EXPECT_EQ(pane->findChild<ui::OrvanTag*>("trustTag")->model().text, "Not allowed");
}

TEST_F(ChatPaneTest, ChangesAreStoredAtOnce) {
    make();
    // Standard is already shown though nothing is stored; picking it still writes "pro".
    EXPECT_TRUE(pane->select("research")->pick("Standard"));
    EXPECT_EQ(defaults->string(ChatPane::researchKey), "pro");
    pane->select("research")->pick("Deeper");
    EXPECT_EQ(defaults->string(ChatPane::researchKey), "ultra");
    EXPECT_EQ(pane->select("research")->label(), "Deeper");
    pane->select("effort")->pick("Medium");
    EXPECT_EQ(defaults->string(ChatPane::effortKey), "medium");
    EXPECT_EQ(note("effort").toStdString(), "Medium where the model takes an effort");
    pane->select("effort")->pick("Automatic");
    EXPECT_EQ(defaults->string(ChatPane::effortKey), "");  // stored empty, not removed
    // With nothing stored this switch starts off and the search switch starts on, so one click
    // each stores true here and false there.
    pane->findChild<QWidget*>("attachSelection")->findChild<ui::OrvanSwitch*>()->click();
    EXPECT_EQ(defaults->boolValue(ChatPane::attachSelectionKey), true);
    pane->findChild<QWidget*>("search")->findChild<ui::OrvanSwitch*>()->click();
    EXPECT_EQ(defaults->boolValue(ChatPane::searchKey), false);
}

TEST_F(ChatPaneTest, TheDefaultModelGoesThroughTheSettingsModel) {
    auto model = [](std::string id, std::string name, bool callable, bool hidden) {
        PlatformAccount::Model m;
        m.id = std::move(id);
        m.displayName = std::move(name);
        m.kind = "chat";
        m.callable = callable;
        m.hidden = hidden;
        return m;
    };
    // Only "a" may appear in the menu: "h" is callable but hidden, and "n" is visible but not
    // callable.
    settings.library = {model("a", "Alpha", true, false), model("h", "Hidden", true, true),
                        model("n", "Not callable", false, false)};
    OrvanBackend::Settings held;
    // The chosen id is missing from the library, so the label has to fall back to the id itself.
    held.models["chat"] = {"gone", std::nullopt, std::nullopt, std::nullopt};
    settings.held = held;
    make();
    EXPECT_EQ(pane->select("defaultModel")->label(), "gone");
    std::vector<std::string> titles;
    for (const auto& choice : pane->modelChoices()) {
        titles.push_back(choice->title);
        EXPECT_FALSE(choice->checked);  // an id the library lacks checks nothing, Automatic included
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Automatic", "Alpha"}));
    pane->select("defaultModel")->pick("Alpha");
    // The pick only spawns a task, so the loop has to run before the fake has recorded the call.
    loop.runUntilIdle();
    EXPECT_EQ(settings.calls.back(), "choice chat a");
}

TEST_F(ChatPaneTest, ThePermissionIsReadAgainWhenTheAppComesBack) {
    make();
    pane->findChild<QPushButton*>("openSettings")->click();
    EXPECT_EQ(opened, 1);
    trusted = true;
    // Called directly in place of the application's state signal; changing `trusted` alone does
    // not redraw the tag.
    pane->recheckTrust();
    EXPECT_EQ(pane->findChild<ui::OrvanTag*>("trustTag")->model().text, "Allowed");

    // `trusted` is still true, so the new pane shows "Allowed" from its constructor, with no
    // recheck.
    make(false);  // no page to open: no button that does nothing
    EXPECT_EQ(pane->findChild<QPushButton*>("openSettings"), nullptr);
    EXPECT_EQ(pane->findChild<ui::OrvanTag*>("trustTag")->model().text, "Allowed");
}

}  // namespace
}  // namespace orvan

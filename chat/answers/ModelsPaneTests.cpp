/*
 * Drives the models pane against a fake settings object and checks what its named child widgets
 * show. A test fills `settings.library`, calls `make()`, then works a control, or edits the fake
 * and calls `settings.changed.notify()` so that the pane catches up. Requests made by the pane are
 * read back from `settings.calls`, once `loop.runUntilIdle()` has let queued work run.
 */
#include "chat/answers/ModelsPane.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "base/async/RunLoop.h"
#include "ui/design/OrvanSelect.h"
#include "chat/answers/testdata/FakeModelSettings.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

PlatformAccount::Model paneModel(std::string id, std::string name, std::string kind = "chat", bool hidden = false) {
    PlatformAccount::Model m;
    m.id = std::move(id);
    m.displayName = std::move(name);
    m.kind = std::move(kind);
    m.callable = true;
    m.hidden = hidden;
    return m;
}

// Members are destroyed in reverse order, so the pane goes first, while the settings, loop and
// clock it was given still exist.
struct ModelsPaneTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    testing::FakeModelSettings settings;
    std::optional<PlatformModelSpeed> speeds;
    std::unique_ptr<ModelsPane> pane;

    void make() {
        pane = std::make_unique<ModelsPane>(
            ModelsPane::Services{{settings, [this] { return speeds; }, nullptr, clock, "en_US"}, loop});
    }
    template <class W = QWidget>
    W* find(const std::string& name) const {
        // Looks the widget up by object name and type; null when no child matches both.
        return pane->findChild<W*>(QString::fromStdString(name));
    }
    ui::OrvanSelect* select(const std::string& name) const { return dynamic_cast<ui::OrvanSelect*>(find(name)); }
};

TEST_F(ModelsPaneTest, PurposesPickThroughTheSettingsModel) {
    settings.library = {paneModel("c1", "Chat One"), paneModel("i1", "Painter", "image")};
    make();
    EXPECT_EQ(select("select:chat")->label(), "Automatic");
    // `isHidden()` reads the widget's own flag. `isVisible()` would be false for every child here,
    // since the pane itself is not shown yet.
    EXPECT_TRUE(find("unavailable:chat")->isHidden());
    pane->show();
    loop.runUntilIdle();
    EXPECT_EQ(settings.calls, std::vector<std::string>{"refresh"});

    EXPECT_TRUE(select("select:images")->pick("Painter"));
    // A refused pick returns false and leaves no entry in `calls`, as the full list below
    // confirms.
    EXPECT_FALSE(select("select:images")->pick("Chat One"));  // only models of the purpose's kind
    EXPECT_TRUE(select("select:chat")->pick("Automatic"));
    loop.runUntilIdle();
    EXPECT_EQ(settings.calls, (std::vector<std::string>{"refresh", "choice images i1", "choice chat automatic"}));

    OrvanBackend::Settings held;
    // No library model has the id `gone`, so there is no display name to show and the label falls
    // back to the id.
    held.models["chat"] = {"gone", std::nullopt, std::nullopt, "unavailable"};
    settings.held = held;
    settings.changed.notify();
    EXPECT_EQ(select("select:chat")->label(), "gone");
    EXPECT_FALSE(find("unavailable:chat")->isHidden());
}

TEST_F(ModelsPaneTest, ModelRowsFollowTheLibraryInPlace) {
    settings.library = {paneModel("b", "Bravo"), paneModel("a", "Alpha", "chat", true)};
    make();
    EXPECT_EQ(pane->listed(), (std::vector<std::string>{"a", "b"}));
    QWidget* alpha = find("model:a");
    auto* alphaSwitch = find<ui::OrvanSwitch>("switch:a");
    ASSERT_NE(alphaSwitch, nullptr);
    EXPECT_FALSE(alphaSwitch->isOn());
    alphaSwitch->click();
    loop.runUntilIdle();
    EXPECT_EQ(settings.calls.back(), "shown a true");
    EXPECT_FALSE(alphaSwitch->isOn());  // until the library says so

    // Index 1 is still `a`, because the pane sorts its own list and not the library. `hidden`
    // stays true here, so `shown` outweighs it for the switch.
    settings.library[1].shown = true;
    settings.library.push_back(paneModel("c", "Charlie"));
    settings.changed.notify();
    EXPECT_EQ(find("model:a"), alpha);  // kept
    EXPECT_TRUE(alphaSwitch->isOn());
    EXPECT_EQ(pane->listed(), (std::vector<std::string>{"a", "b", "c"}));

    pane->setQuery("zulu");
    EXPECT_TRUE(pane->listed().empty());
    EXPECT_FALSE(find("emptyModels")->isHidden());
    pane->setQuery("");
    EXPECT_TRUE(find("emptyModels")->isHidden());
    EXPECT_TRUE(find("images")->isHidden());  // no image model
}

TEST_F(ModelsPaneTest, ProblemsShowAsANote) {
    make();
    EXPECT_TRUE(find("problem")->isHidden());
    settings.problemText = "Visibility couldn't be changed. Check your connection and try again.";
    settings.changed.notify();
    EXPECT_FALSE(find("problem")->isHidden());
    EXPECT_EQ(find<ui::TextView>("speedNote")->text(), "Prices in your Orvan Account");
}

}  // namespace
}  // namespace orvan

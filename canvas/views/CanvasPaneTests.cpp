/*
 * Drives the settings pane as a person would, by clicking switches and picking choices, then
 * checks the stores behind it and the texts it shows. Each test starts with its own in-memory
 * store and appearance settings on top of it. Panes made by pane() share both, so a second pane
 * reads what the first one stored. Controls are found by their object names, which the pane must
 * therefore keep.
 */
#include "canvas/views/CanvasPane.h"

#include <QApplication>

#include <gtest/gtest.h>

#include "os/defaults/UserDefaults.h"
#include "tests/support/canvas/WebTesting.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSelect.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

class CanvasPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::webReady()) GTEST_SKIP() << "no X server";
    }
    // The callbacks count into the fixture, so the counts run on over all panes of a test.
    std::unique_ptr<CanvasPane> pane() {
        return std::make_unique<CanvasPane>(CanvasPane::Services{.appearance = appearance,
                                                                 .defaults = *defaults,
                                                                 .readFoldersChanged = [this] { ++readChanges; },
                                                                 .folderQuestionsChanged = [this] { ++countChanges; }});
    }
    // Climbs from a control to the nearest row around it, since the subtitle belongs to the row;
    // null when no row holds the control.
    static ui::OrvanCardRow* rowOf(QWidget* control) {
        for (QWidget* up = control->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* row = dynamic_cast<ui::OrvanCardRow*>(up)) return row;
        return nullptr;
    }
    static std::vector<std::string> checked(const std::vector<std::optional<ui::OrvanSelect::Choice>>& choices) {
        std::vector<std::string> out;
        // An entry may be empty in this type, so that is tested before its fields are read.
        for (const auto& choice : choices)
            if (choice && choice->checked) out.push_back(choice->title);
        return out;
    }

    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    // Built from *defaults, so it has to stay declared below it.
    AppearanceSettings appearance{*defaults};
    int readChanges = 0, countChanges = 0;
};

TEST_F(CanvasPaneTest, FolderSettingsAreStoredAndToldToFolderWork) {
    auto view = pane();
    auto* reading = view->findChild<ui::OrvanSwitch*>("readFolders");
    auto* count = view->findChild<ui::OrvanSelect*>("folderQuestions");
    ASSERT_TRUE(reading && count);
    // Nothing stored: reading on, two at once.
    EXPECT_TRUE(reading->isOn());
    EXPECT_EQ(count->label(), "2");
    EXPECT_EQ(checked(count->choices()), std::vector<std::string>{"2"});
    // rfind with start 0 can match only at position 0, so this tests how the text begins and
    // leaves the rest free to change.
    EXPECT_EQ(rowOf(count)->subtitleView()->text().toStdString().rfind("Two run at the same time", 0), 0u);

    ASSERT_TRUE(count->pick("3"));
    EXPECT_EQ(defaults->integer(CanvasPaneModel::folderQuestionsKey), 3);
    EXPECT_EQ(countChanges, 1);
    EXPECT_EQ(rowOf(count)->subtitleView()->text().toStdString().rfind("Three run", 0), 0u);
    reading->click();
    EXPECT_EQ(defaults->boolValue(CanvasPaneModel::readFoldersKey), false);
    EXPECT_EQ(readChanges, 1);
    // The click on one control reached the other through the model, whose change drew the pane
    // again.
    EXPECT_FALSE(count->isEnabled());

    // A number written by other means shows as it is, checks nothing and counts as four.
    defaults->set(CanvasPaneModel::folderQuestionsKey, 7);
    auto again = pane();
    auto* stored = again->findChild<ui::OrvanSelect*>("folderQuestions");
    EXPECT_EQ(stored->label(), "7");
    EXPECT_TRUE(checked(stored->choices()).empty());
    EXPECT_EQ(rowOf(stored)->subtitleView()->text().toStdString().rfind("Four run", 0), 0u);
    // Re-index offers its one choice, which changes nothing.
    auto* reindex = again->findChild<ui::OrvanSelect*>("reindex");
    EXPECT_TRUE(reindex->pick("Manual"));
    // Still one, from the pick of 3: writing 7 straight into the store did not go through the
    // pane.
    EXPECT_EQ(countChanges, 1);
    EXPECT_EQ(readChanges, 1);
}

TEST_F(CanvasPaneTest, VisualsAndSourcesGoToTheAppearanceSettings) {
    auto view = pane();
    auto* visuals = view->findChild<ui::OrvanSelect*>("visuals");
    ASSERT_NE(visuals, nullptr);
    EXPECT_EQ(visuals->label(), "Where useful");
    ASSERT_TRUE(visuals->pick("Never"));
    EXPECT_EQ(appearance.canvasVisuals(), "never");
    // Read from the same pane as before the pick, so it must have redrawn itself.
    EXPECT_EQ(visuals->label(), "Never");
    EXPECT_EQ(rowOf(visuals)->subtitleView()->text(), QString("No diagrams; the answers stay in words"));
    EXPECT_EQ(checked(visuals->choices()), std::vector<std::string>{"Never"});
    view->findChild<ui::OrvanSwitch*>("showSources")->click();
    EXPECT_FALSE(appearance.canvasShowSources());
}

}  // namespace
}  // namespace orvan

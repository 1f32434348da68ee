/*
 * Runs the model over in-memory defaults and real appearance settings, and checks each change on
 * three sides: what was stored, which callback ran and how often observers were told. The
 * fixture's counters stand in for folder work, while a local count in each test stands in for the
 * pane. Exact counts matter, since they catch a notice sent twice as well as one left out.
 */
#include "canvas/model/CanvasPaneModel.h"

#include <gtest/gtest.h>

#include "os/defaults/UserDefaults.h"
#include "ui/design/AppearanceSettings.h"

namespace orvan {
namespace {

class CanvasPaneModelTest : public ::testing::Test {
protected:
    // The model gets references to the fixture's members and callbacks that capture it, so a model
    // must not outlive its test.
    CanvasPaneModel::Services services() {
        return {.appearance = appearance,
                .defaults = *defaults,
                .readFoldersChanged = [this] { ++readChanges; },
                .folderQuestionsChanged = [this] { ++countChanges; }};
    }
    // Gives the titles of all checked choices, so a comparison also catches two checked at once or
    // none.
    static std::vector<std::string> checked(const std::vector<CanvasPaneModel::Choice>& choices) {
        std::vector<std::string> out;
        for (const auto& choice : choices)
            if (choice.checked) out.push_back(choice.title);
        return out;
    }

    // Declared before appearance, which is built from it; swapping the two would dereference a
    // pointer not yet set.
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    AppearanceSettings appearance{*defaults};
    int readChanges = 0, countChanges = 0;
};

// What is stored (or not) decides the number shown, its phrase and the choice checked.
TEST_F(CanvasPaneModelTest, FolderQuestionsReadAsStored) {
    struct Case {
        std::optional<DefaultsValue> stored;
        std::int64_t atOnce;
        const char* phrase;
        std::vector<std::string> checked;
    };
    const Case cases[] = {
        {std::nullopt, 2, "Two run", {"2"}},
        {DefaultsValue(std::int64_t{1}), 1, "One runs", {"1"}},
        {DefaultsValue(std::int64_t{7}), 7, "Four run", {}},  // written by other means: shown as it is
        {DefaultsValue(std::int64_t{0}), 0, "One runs", {}},
        {DefaultsValue(std::string("3")), 2, "Two run", {"2"}},  // no integer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atOnce);
        // The cases share one store, so the case with nothing stored has to remove the key to hold
        // in any order.
        if (c.stored) defaults->set(CanvasPaneModel::folderQuestionsKey, *c.stored);
        else defaults->remove(CanvasPaneModel::folderQuestionsKey);
        CanvasPaneModel model(services());
        EXPECT_EQ(model.atOnce(), c.atOnce);
        EXPECT_EQ(model.folderQuestionsSubtitle(),
                  std::string(c.phrase) + " at the same time; the rest wait for a slot on this computer");
        EXPECT_EQ(checked(model.folderQuestionChoices()), c.checked);
    }
}

TEST_F(CanvasPaneModelTest, FolderSettingsAreStoredToldToFolderWorkAndShown) {
    CanvasPaneModel model(services());
    int shown = 0;
    // Kept in a variable so that the subscription lasts to the end of the test.
    const auto subscription = model.observe([&] { ++shown; });
    EXPECT_TRUE(model.readFolders());

    std::vector<CanvasPaneModel::Choice> choices = model.folderQuestionChoices();
    ASSERT_EQ(choices.size(), 4u);
    // Index 2 is the choice titled "3", as the titles start at 1.
    choices[2].pick();
    EXPECT_EQ(defaults->integer(CanvasPaneModel::folderQuestionsKey), 3);
    EXPECT_EQ(countChanges, 1);
    EXPECT_EQ(model.atOnce(), 3);

    model.setReadFolders(false);
    EXPECT_EQ(defaults->boolValue(CanvasPaneModel::readFoldersKey), false);
    EXPECT_FALSE(model.readFolders());
    EXPECT_EQ(readChanges, 1);
    // One notice for the pick and one for setReadFolders.
    EXPECT_EQ(shown, 2);
}

TEST_F(CanvasPaneModelTest, VisualsSourcesAndTextSizeAreTheAppearanceSettings) {
    CanvasPaneModel model(services());
    int shown = 0;
    const auto subscription = model.observe([&] { ++shown; });
    EXPECT_EQ(model.visualsLabel(), "Where useful");
    EXPECT_EQ(model.visualsSubtitle(), CanvasPaneTexts::usefulSubtitle);
    EXPECT_EQ(checked(model.visualsChoices()), std::vector<std::string>{"Where useful"});

    model.visualsChoices()[1].pick();
    EXPECT_EQ(appearance.canvasVisuals(), "never");
    EXPECT_EQ(model.visualsLabel(), "Never");
    EXPECT_EQ(model.visualsSubtitle(), "No diagrams; the answers stay in words");
    // The choices are built anew here, because a list made before the pick would still have "Where
    // useful" checked.
    EXPECT_EQ(checked(model.visualsChoices()), std::vector<std::string>{"Never"});

    model.setShowSources(false);
    EXPECT_FALSE(appearance.canvasShowSources());
    model.setTextSize("large");
    EXPECT_EQ(model.textSize(), "large");
    // One each for the visuals, the sources and the text size; setters that also notified by
    // themselves would make it 6.
    EXPECT_EQ(shown, 3);
    // A change made elsewhere is shown too.
    appearance.setShowSources(true);
    EXPECT_TRUE(model.showSources());
    // The fourth notice comes from the appearance settings alone, with no setter of the model
    // called.
    EXPECT_EQ(shown, 4);
}

}  // namespace
}  // namespace orvan

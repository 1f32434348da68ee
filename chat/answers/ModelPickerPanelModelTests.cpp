#include "chat/answers/ModelPickerPanelModel.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using ModelPicker::Entry;
using Keys = std::vector<std::string>;

const std::vector<std::string> efforts{"low", "medium", "high"};
const Entry thinkerEntry{"think-1", "Thinker", efforts, true, true, true};
const Entry plainEntry{"plain-1", "Plain", {}, true, false, false};
const Entry writerEntry{"write-1", "Writer", {}, true, false, false};
const Entry hiddenEntry{"hidden-1", "Hidden Eye", {}, false, false, true};

ModelPickerChoice panelChoice(std::optional<std::string> selected,
                              std::vector<Entry> entries = {thinkerEntry, plainEntry, writerEntry, hiddenEntry}) {
    return {std::move(entries), std::move(selected), std::nullopt, std::nullopt, false};
}

struct ModelPickerPanelModelTest : ::testing::Test {
    ModelPickerPanelModel model{panelChoice(std::nullopt)};
    int yoursTold = 0;
    int othersTold = 0;
    int changes = 0;
    std::vector<Observable::Subscription> watching;

    void SetUp() override {
        watching.push_back(model.yours().observe([this] { ++yoursTold; }));
        watching.push_back(model.others().observe([this] { ++othersTold; }));
        watching.push_back(model.changes().observe([this] { ++changes; }));
    }
};

TEST_F(ModelPickerPanelModelTest, ANewChoiceChangesTheRowsOfTheModelsChosenBeforeAndNowAlone) {
    EXPECT_EQ(model.yours().keys(), (Keys{"think-1", "plain-1", "write-1"}));
    EXPECT_EQ(model.others().size(), 0u);

    model.setChoice(panelChoice("plain-1"));
    EXPECT_EQ(model.yours().lastDiff(), (ui::RowDiff{.changed = {1}}));
    EXPECT_TRUE(model.yours()[1].chosen);

    model.setChoice(panelChoice("write-1"));
    EXPECT_EQ(model.yours().lastDiff(), (ui::RowDiff{.changed = {1, 2}}));
    EXPECT_FALSE(model.yours()[1].chosen);
    EXPECT_TRUE(model.yours()[2].chosen);
    EXPECT_EQ(yoursTold, 2);
    EXPECT_EQ(othersTold, 0);

    // The same choice again: nothing is told.
    model.setChoice(panelChoice("write-1"));
    EXPECT_EQ(yoursTold, 2);
    EXPECT_EQ(changes, 2);

    // A model renamed by the platform: its row changes; one taken out of the picker leaves it.
    Entry renamed = thinkerEntry;
    renamed.name = "Thinker 2";
    model.setChoice(panelChoice("write-1", {renamed, writerEntry, hiddenEntry}));
    EXPECT_EQ(model.yours().keys(), (Keys{"think-1", "write-1"}));
    EXPECT_EQ(model.yours().lastDiff(), (ui::RowDiff{.removed = {1}, .changed = {0}}));
}

TEST_F(ModelPickerPanelModelTest, SearchingFillsBothListsAndAModelListedTwiceShowsOnce) {
    model.setQuery("e");
    EXPECT_EQ(model.query(), "e");
    EXPECT_TRUE(model.lists().searching);
    EXPECT_EQ(model.yours().keys(), (Keys{"think-1", "write-1"}));
    EXPECT_EQ(model.yours().lastDiff(), (ui::RowDiff{.removed = {1}}));
    EXPECT_EQ(model.others().keys(), Keys{"hidden-1"});
    EXPECT_EQ(model.others().lastDiff(), (ui::RowDiff{.inserted = {0}}));

    model.setQuery("");
    EXPECT_EQ(model.others().size(), 0u);
    EXPECT_EQ(othersTold, 2);

    model.setChoice(panelChoice(std::nullopt, {thinkerEntry, plainEntry, thinkerEntry}));
    EXPECT_EQ(model.yours().keys(), (Keys{"think-1", "plain-1"}));
    EXPECT_EQ(model.lists().yours.size(), 2u);
}

}  // namespace
}  // namespace orvan

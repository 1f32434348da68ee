#include "chat/answers/ModelsPaneModel.h"

#include <gtest/gtest.h>

#include "base/async/Clock.h"
#include "chat/answers/testdata/FakeModelSettings.h"

namespace orvan {
namespace {

PlatformAccount::Model listed(std::string id, std::string name, std::string kind = "chat") {
    PlatformAccount::Model m;
    m.id = std::move(id);
    m.displayName = std::move(name);
    m.kind = std::move(kind);
    m.callable = true;
    return m;
}

struct ModelsPaneModelTest : ::testing::Test {
    ManualClock clock;
    testing::FakeModelSettings settings;
    std::optional<PlatformModelSpeed> speeds;
    Observable speedsChanged;
    std::vector<ui::RowDiff> modelDiffs;
    std::vector<ui::RowDiff> imageDiffs;
    std::unique_ptr<ModelsPaneModel> model;
    std::vector<Observable::Subscription> watching;

    void make() {
        model = std::make_unique<ModelsPaneModel>(ModelsPaneModel::Services{
            settings, [this] { return speeds; }, &speedsChanged, clock, "en_US"});
        watching.push_back(model->models().observe([this] { modelDiffs.push_back(model->models().lastDiff()); }));
        watching.push_back(model->images().observe([this] { imageDiffs.push_back(model->images().lastDiff()); }));
    }
};

// The rows are the model's: they follow the settings model, keyed by the model's id, each list told only of its
// own changes and a kept model's row changed in place.
TEST_F(ModelsPaneModelTest, RowsFollowTheLibraryByModel) {
    settings.library = {listed("b", "Bravo"), listed("a", "Alpha"), listed("p", "Painter", "image")};
    make();
    EXPECT_EQ(model->models().keys(), (std::vector<std::string>{"a", "b"}));  // by name
    EXPECT_EQ(model->images().keys(), std::vector<std::string>{"p"});

    settings.library[0].hidden = true;  // Bravo out of the picker: its switch turns off
    settings.library.push_back(listed("c", "Charlie"));
    settings.changed.notify();
    EXPECT_EQ(model->models().keys(), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(modelDiffs.size(), 1u);
    EXPECT_EQ(modelDiffs[0].inserted, std::vector<std::size_t>{2});
    EXPECT_EQ(modelDiffs[0].changed, std::vector<std::size_t>{1});
    EXPECT_TRUE(modelDiffs[0].removed.empty());
    EXPECT_TRUE(imageDiffs.empty());  // the image list did not change

    settings.changed.notify();  // nothing new
    EXPECT_EQ(modelDiffs.size(), 1u);
}

// The search text and the order are the model's too: a search narrows the chat rows, an order moves them, and
// a new speed table reaches the rows it measures.
TEST_F(ModelsPaneModelTest, SearchOrderAndSpeedsReachTheRows) {
    settings.library = {listed("a", "Alpha"), listed("b", "Bravo"), listed("p", "Painter", "image")};
    make();
    model->setQuery("brav");
    EXPECT_EQ(model->query(), "brav");
    EXPECT_EQ(model->models().keys(), std::vector<std::string>{"b"});
    EXPECT_EQ(modelDiffs.back().removed, std::vector<std::size_t>{0});
    model->setQuery("brav");  // the same text again
    EXPECT_EQ(modelDiffs.size(), 1u);
    model->setQuery("");
    EXPECT_EQ(model->models().keys(), (std::vector<std::string>{"a", "b"}));

    PlatformModelSpeed table;
    PlatformModelSpeed::Item item;
    item.model = "b";
    item.test = "text";
    item.status = "measured";
    item.tokens_per_second = 80;
    table.items = {item};
    speeds = table;
    const std::size_t before = modelDiffs.size();
    speedsChanged.notify();
    ASSERT_EQ(modelDiffs.size(), before + 1);
    EXPECT_EQ(modelDiffs.back().changed, std::vector<std::size_t>{1});  // Bravo's detail line
    EXPECT_TRUE(modelDiffs.back().moved.empty());
    EXPECT_EQ(model->speeds(), speeds);

    model->setOrder(ModelsPaneRules::Order::speed);
    EXPECT_EQ(model->order(), ModelsPaneRules::Order::speed);
    EXPECT_EQ(model->models().keys(), (std::vector<std::string>{"b", "a"}));  // the measured one first
    EXPECT_FALSE(modelDiffs.back().moved.empty());
}

}  // namespace
}  // namespace orvan

/*
 * Checks the picker's rules against four fixed models, without any widgets. The choice() helper
 * puts the same entries in the same order each time, so a test varies just the selection, effort,
 * automatic model and picture flag. Lists are compared by id through ids(), which also pins their
 * order.
 */
#include "chat/answers/ModelPickerLayout.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using ModelPicker::Entry;
namespace L = ModelPickerLayout;

const std::vector<std::string> standard{"low", "medium", "high"};
// The last three flags are, as the tests below use them: in your picker, new, reads images.
// Thinker has all three and is the one model with efforts.
const Entry thinker{"think-1", "Thinker", standard, true, true, true};
const Entry plain{"plain-1", "Plain", {}, true, false, false};
// Outside the picker but able to read images, so it can turn up under `others` even with pictures;
// Blind differs in that it drops out then.
const Entry hidden{"hidden-1", "Hidden Eye", {}, false, false, true};
const Entry blind{"blind-1", "Blind", {}, false, false, false};

ModelPickerChoice choice(std::optional<std::string> selected, std::optional<std::string> effort,
                         std::optional<Entry> automatic, bool pictures = false) {
    // Filled by position, so the order here must follow the fields of ModelPickerChoice.
    return {{thinker, plain, hidden, blind}, std::move(selected), std::move(effort), std::move(automatic), pictures};
}

TEST(ModelPickerLayout, PillLabel) {
    struct Case {
        ModelPickerChoice choice;
        std::string label;
    };
    // The first three cases keep the effort at "high" and change the automatic model, to show that
    // the model decides whether the effort appears.
    const Case cases[] = {
        {choice(std::nullopt, "high", thinker), "Automatic High"},
        {choice(std::nullopt, "high", plain), "Automatic"},  // Automatic's model takes no efforts
        {choice(std::nullopt, "high", std::nullopt), "Automatic"},
        {choice("think-1", "medium", std::nullopt), "Thinker Medium"},
        {choice("think-1", "extreme", std::nullopt), "Thinker"},  // an effort the model does not list
        {choice("gone-7", "high", std::nullopt), "gone-7"},       // not among the entries: named by its id
    };
    for (const Case& c : cases) EXPECT_EQ(L::pillLabel(c.choice), c.label);
    EXPECT_EQ(L::pillHelp("Ctrl+Shift+M"), "Choose the model Ctrl+Shift+M");
}

std::vector<std::string> ids(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const Entry& entry : entries) out.push_back(entry.id);
    return out;
}

TEST(ModelPickerLayout, ListsHeadersAndReturn) {
    const auto c = choice(std::nullopt, std::nullopt, std::nullopt);
    // Spaces only: treated as empty, no second section.
    auto lists = L::lists(c, " \t ");
    EXPECT_FALSE(lists.searching);
    // Hidden Eye and Blind are missing because an empty query lists the picker's own models.
    EXPECT_EQ(ids(lists.yours), (std::vector<std::string>{"think-1", "plain-1"}));
    EXPECT_TRUE(lists.others.empty());
    EXPECT_EQ(L::yoursHeader(lists), "Your models");
    EXPECT_EQ(L::returnPick(lists), "think-1");

    // A query that matches only models outside the picker.
    lists = L::lists(c, "eye");
    EXPECT_TRUE(lists.searching);
    EXPECT_TRUE(lists.yours.empty());
    EXPECT_EQ(ids(lists.others), std::vector<std::string>{"hidden-1"});
    // While searching the count shows even at zero.
    EXPECT_EQ(L::yoursHeader(lists), "Your models \u00b7 0");
    EXPECT_EQ(L::emptyNote(lists), "None of your models match.");
    EXPECT_EQ(L::returnPick(lists), std::nullopt);

    // Pictures: models that do not read images leave both lists.
    lists = L::lists(choice(std::nullopt, std::nullopt, std::nullopt, true), "i");
    // The letter "i" occurs in all four names, so the picture flag alone does the narrowing: Plain
    // and Blind go.
    EXPECT_EQ(ids(lists.yours), std::vector<std::string>{"think-1"});
    EXPECT_EQ(ids(lists.others), std::vector<std::string>{"hidden-1"});

    EXPECT_EQ(L::emptyNote(L::lists(ModelPickerChoice{}, "")), "No models in your picker yet.");
}

TEST(ModelPickerLayout, AutomaticSwitchAndEffortRow) {
    // The automatic model wins over the first entry, which would give "think-1".
    EXPECT_EQ(L::automaticOffPick(choice(std::nullopt, std::nullopt, plain)), "plain-1");
    EXPECT_EQ(L::automaticOffPick(choice(std::nullopt, std::nullopt, std::nullopt)), "think-1");
    ModelPickerChoice pictures = choice(std::nullopt, std::nullopt, std::nullopt, true);
    // Plain comes first but reads no images, so with pictures the fallback has to skip it.
    pictures.entries = {plain, thinker};
    EXPECT_EQ(L::automaticOffPick(pictures), "think-1");  // the first that reads images
    EXPECT_EQ(L::automaticOffPick(ModelPickerChoice{}), std::nullopt);
    EXPECT_EQ(L::automaticSubtitle(choice(std::nullopt, std::nullopt, thinker)), "Orvan chooses \u00b7 now Thinker");
    EXPECT_EQ(L::automaticSubtitle(choice(std::nullopt, std::nullopt, std::nullopt)), "Orvan chooses the model");

    EXPECT_EQ(L::effortModel(choice(std::nullopt, std::nullopt, thinker)), thinker);
    EXPECT_EQ(L::effortModel(choice(std::nullopt, std::nullopt, plain)), std::nullopt);
    // An unknown id gets an entry without efforts, so the effort row stays away.
    EXPECT_EQ(L::effortModel(choice("gone", std::nullopt, std::nullopt)), std::nullopt);

    // Upper case on purpose: the stored effort must match whatever its case.
    const auto c = choice("think-1", "HIGH", std::nullopt);
    EXPECT_TRUE(L::isChosenEffort(c, "high"));
    EXPECT_EQ(L::effortClick(c, "high"), std::nullopt);  // the chosen one goes back to the default
    EXPECT_EQ(L::effortClick(c, "low"), "low");
    EXPECT_EQ(L::effortTitle("low"), "Low");
    EXPECT_TRUE(L::isChosenRow(c, thinker));
    // A model that Automatic merely stands for is not marked as chosen.
    EXPECT_FALSE(L::isChosenRow(choice(std::nullopt, std::nullopt, thinker), thinker));
    EXPECT_EQ(L::rowAccessibleName(thinker), "Thinker, New");
    EXPECT_EQ(L::addAccessibleName(hidden), "Add Hidden Eye to your models");
}

}  // namespace
}  // namespace orvan

/*
 * Checks the pane's rules directly on small hand-built libraries, settings and speed tables, with
 * no widgets or settings model involved. The builders at the top fill in the plain fields, so a
 * test spells out only what matters to it. The expected strings are the exact texts shown to the
 * person, so a change of wording in the rules has to be made here too.
 */
#include "chat/answers/ModelsPaneRules.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using Rules = ModelsPaneRules;

// The defaults describe a callable, visible chat model with no family, date or explicit `shown`.
PlatformAccount::Model platformModel(std::string id, std::string name, std::string kind = "chat", bool callable = true,
                                     bool hidden = false, std::optional<bool> shown = std::nullopt,
                                     std::optional<std::string> family = std::nullopt,
                                     std::optional<std::string> newSince = std::nullopt) {
    PlatformAccount::Model m;
    m.id = std::move(id);
    m.displayName = std::move(name);
    m.kind = std::move(kind);
    m.callable = callable;
    m.hidden = hidden;
    m.shown = shown;
    m.family = std::move(family);
    m.newSince = std::move(newSince);
    return m;
}

// The braced entries passed in fill ModelChoice by position: choice, resolved, displayName,
// reason.
OrvanBackend::Settings settings(std::map<std::string, OrvanBackend::Settings::ModelChoice> models) {
    OrvanBackend::Settings s;
    s.models = std::move(models);
    return s;
}

// An empty `tps` with the default status makes a row that claims to be measured but carries no
// number.
PlatformModelSpeed::Item speedItem(std::string platformModel, std::string test, bool reasoning,
                                   std::optional<double> tps, std::string status = "measured") {
    PlatformModelSpeed::Item i;
    i.model = std::move(platformModel);
    i.test = std::move(test);
    i.reasoning = reasoning;
    i.tokens_per_second = tps;
    i.status = std::move(status);
    return i;
}

TEST(ModelsPaneRules, OrdersReadExactlyTheirRawValues) {
    EXPECT_EQ(Rules::order("Newest"), Rules::Order::newest);
    // Matching is case-sensitive.
    EXPECT_EQ(Rules::order("newest"), std::nullopt);
    EXPECT_EQ(Rules::rawValue(Rules::Order::speed), "Speed");
}

TEST(ModelsPaneRules, PurposesWithoutSettingsReadAutomatic) {
    const Rules::Models library{platformModel("c1", "Chat One"), platformModel("i1", "Image One", "image"),
                                platformModel("i2", "Hidden image", "image", true, true)};
    EXPECT_EQ(Rules::automaticSubtitle(std::nullopt),
              "Orvan picks a model for each purpose from the visible ones below. The result always names the model: "
              "\u201cAutomatic \u2192 the model\u201d.");
    EXPECT_EQ(Rules::selectLabel(std::nullopt, library, "chat"), "Automatic");
    EXPECT_EQ(Rules::choiceNote(std::nullopt, "chat"), std::nullopt);
    // Index 2 is the images purpose, so these tests depend on the order of the purposes table.
    const auto images = Rules::purposeChoices(std::nullopt, library, Rules::purposes()[2]);
    // Automatic, the separator and "Image One": the chat model is of the wrong kind and the second
    // image model is hidden.
    ASSERT_EQ(images.size(), 3u);
    EXPECT_TRUE(images[0]->checked);
    EXPECT_FALSE(images[1].has_value());
    EXPECT_EQ(images[2]->title, "Image One");
}

TEST(ModelsPaneRules, APurposesLabelNoteAndMenuFollowItsEntry) {
    const Rules::Models library{platformModel("c1", "Chat One"), platformModel("c2", "Chat Two")};
    // One entry for each way a label is found: an id the library lacks, a display name with no
    // choice, and an id the library can name.
    const auto s = settings({{"chat", {"gone-model", std::nullopt, std::nullopt, "unavailable"}},
                             {"quick_actions", {std::nullopt, "c2", "Chat Two", "none_usable"}},
                             {"images", {"c1", std::nullopt, std::nullopt, std::nullopt}}});
    EXPECT_EQ(Rules::selectLabel(s, library, "chat"), "gone-model");
    EXPECT_EQ(Rules::selectLabel(s, library, "quick_actions"), "Chat Two");
    // The library lookup goes by id alone, so a chat model's name appears even for the images
    // purpose.
    EXPECT_EQ(Rules::selectLabel(s, library, "images"), "Chat One");
    EXPECT_EQ(Rules::choiceNote(s, "chat"), "Not available now \u00b7 choose another model, or Automatic");
    EXPECT_TRUE(Rules::unavailable(s, "chat"));
    EXPECT_EQ(Rules::choiceNote(s, "quick_actions"), "No visible model fits \u00b7 show one below");
    EXPECT_FALSE(Rules::unavailable(s, "quick_actions"));
    const auto chat = Rules::purposeChoices(s, library, Rules::purposes()[0]);
    for (const auto& choice : chat) {
        if (choice) EXPECT_FALSE(choice->checked) << choice->title;  // the chosen id is not in the library
    }
}

TEST(ModelsPaneRules, SpeedsPreferTheTestWithoutReasoning) {
    PlatformModelSpeed table;
    // "a" lists its reasoning row first, so taking simply the first row would give 10 rather than
    // 42.
    table.items = {speedItem("a", "text", true, 10), speedItem("a", "text", false, 41.5),
                   speedItem("b", "image_reading", false, 12.5), speedItem("c", "text", false, std::nullopt),
                   speedItem("d", "text", false, 99, "failed")};
    EXPECT_EQ(Rules::speed(platformModel("a", "A"), table), 42);
    EXPECT_EQ(Rules::speed(platformModel("b", "B"), table), 13);  // no text test: the first measurement
    // A measured status without a number gives no speed, and below, a number whose status is
    // "failed" gives none either.
    EXPECT_EQ(Rules::speed(platformModel("c", "C"), table), std::nullopt);
    EXPECT_EQ(Rules::speed(platformModel("d", "D"), table), std::nullopt);
    EXPECT_EQ(Rules::speed(platformModel("a", "A"), std::nullopt), std::nullopt);
    // 1e30 is finite but far too large for a 64-bit integer, so it must give no speed rather than
    // an undefined cast.
    table.items = {speedItem("huge", "text", false, 1e30)};
    EXPECT_EQ(Rules::speed(platformModel("huge", "H"), table), std::nullopt);
}

TEST(ModelsPaneRules, DetailLinesAndProviders) {
    PlatformModelSpeed table;
    table.items = {speedItem("a", "text", false, 87)};
    // The first two families reach the same name by different ways, one from the mapping and one
    // through the fallback that capitalizes the first letter. The accented one checks that a
    // two-byte first character is replaced whole.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {"openai", "OpenAI \u00b7 87 tok/s"},
        {"OpenAI", "OpenAI \u00b7 87 tok/s"},
        {"mistral", "Mistral \u00b7 87 tok/s"},
        {"\u00e9cole", "\u00c9cole \u00b7 87 tok/s"},
        {std::nullopt, "87 tok/s"}};
    for (const auto& [family, line] : cases) {
        EXPECT_EQ(Rules::detailLine(platformModel("a", "A", "chat", true, false, std::nullopt, family), table), line);
    }
    // Neither a family nor a measurement leaves the line empty, with no stray dot.
    EXPECT_EQ(Rules::detailLine(platformModel("b", "B"), table), "");
    EXPECT_EQ(Rules::providerName("gemini"), "Google");
}

TEST(ModelsPaneRules, TheChatListSearchesAndSortsStably) {
    PlatformModelSpeed table;
    // "b" and "c" tie at 50 on purpose, so the speed order below shows whether the sort keeps
    // library order.
    table.items = {speedItem("b", "text", false, 50), speedItem("c", "text", false, 50)};
    const Rules::Models library{
        platformModel("a", "model 10", "chat", true, false, {}, {}, "2025-01-02"), platformModel("b", "Model 9"),
        platformModel("c", "Caf\u00e9 Fast", "chat", true, false, {}, {}, "2025-03-01"),
        platformModel("x", "Not callable", "chat", false), platformModel("i", "Image", "image")};
    auto ids = [](const Rules::Models& list) {
        std::vector<std::string> out;
        for (const auto& m : list) out.push_back(m.id);
        return out;
    };
    // By name, "Model 9" comes before "model 10": the digits compare as numbers and the capital
    // does not matter. Plain byte order would put 10 before 9.
    EXPECT_EQ(ids(Rules::chatList(library, "", Rules::Order::name, table, "en_US")),
              (std::vector<std::string>{"c", "b", "a"}));
    // "c" is from March and "a" from January; "b" has no date and goes last.
    EXPECT_EQ(ids(Rules::chatList(library, "", Rules::Order::newest, table, "en_US")),
              (std::vector<std::string>{"c", "a", "b"}));
    // "a" has no measurement and follows the tied pair, which stays in library order.
    EXPECT_EQ(ids(Rules::chatList(library, "", Rules::Order::speed, table, "en_US")),
              (std::vector<std::string>{"b", "c", "a"}));
    // The query has neither the accent nor the capitals, yet it finds "Café Fast".
    EXPECT_EQ(ids(Rules::chatList(library, "cafe fast", Rules::Order::name, table, "en_US")),
              std::vector<std::string>{"c"});
    // A blank query keeps the three callable chat models; the uncallable one and the image model
    // are out whatever the query.
    EXPECT_EQ(ids(Rules::chatList(library, " \t", Rules::Order::name, table, "en_US")).size(), 3u);
    EXPECT_EQ(Rules::emptyTitle(false, "  "), "No chat model matches");
    EXPECT_EQ(Rules::emptyTitle(true, "x"), "Reading the library\u2026");
    EXPECT_EQ(Rules::emptyTitle(false, ""), "No models to show");
    EXPECT_EQ(ids(Rules::imageList(library)), std::vector<std::string>{"i"});
}

TEST(ModelsPaneRules, AutomaticTagsAndSwitches) {
    // The images entry also resolves to "m" but has an explicit choice, so it must not add
    // "images" to the tag.
    const auto s = settings({{"chat", {std::nullopt, "m", std::nullopt, std::nullopt}},
                             {"quick_actions", {std::nullopt, "m", std::nullopt, std::nullopt}},
                             {"images", {"other", "m", std::nullopt, std::nullopt}}});
    EXPECT_EQ(Rules::automaticTag(s, "m"), "Automatic \u00b7 chat, quick");
    EXPECT_EQ(Rules::automaticTag(s, "n"), std::nullopt);
    // The reverse case: chat is set by hand and images is left on Automatic, so only "images" is
    // named.
    const auto images = settings({{"chat", {"x", "m", std::nullopt, std::nullopt}},
                                  {"images", {std::nullopt, "m", std::nullopt, std::nullopt}}});
    EXPECT_EQ(Rules::automaticTag(images, "m"), "Automatic \u00b7 images");
    EXPECT_FALSE(Rules::chatSwitchOn(platformModel("a", "A", "chat", true, true)));
    // An explicit `shown` beats `hidden`, but in the next check it cannot turn on a model that is
    // not callable.
    EXPECT_TRUE(Rules::chatSwitchOn(platformModel("a", "A", "chat", true, true, true)));
    EXPECT_FALSE(Rules::chatSwitchOn(platformModel("a", "A", "chat", false, false, true)));
    // The image switch looks at `hidden` alone, so the same flags that turn a chat model on leave
    // an image model off.
    EXPECT_FALSE(Rules::imageSwitchOn(platformModel("a", "A", "image", true, true, true)));
}

}  // namespace
}  // namespace orvan

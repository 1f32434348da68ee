/*
 * Pins down how ModelPicker turns a model library into entries, marks them as new, filters and
 * searches them, steps through effort levels and builds a label. Expected entries are written by
 * position, so the order of Entry's fields matters throughout: the fourth says whether the entry
 * is among the person's choices, the fifth whether it is new and the sixth whether it handles
 * pictures. The current time is passed in as an argument, so the results do not depend on when the
 * tests run.
 */
#include "core/platform/ModelPicker.h"

#include <unordered_set>

#include <gtest/gtest.h>

namespace orvan {
namespace {

using ModelPicker::Entry;
using PlatformAccount::Model;

// A fixed time keeps the new mark stable: a newSince of 2025-01-30T00:00:00Z lies two and a half
// days before it.
const TimePoint kPickerNow = parseRFC3339("2025-02-01T12:00:00Z");
// The order is part of the expectation, because cycling steps through the levels in this sequence.
const std::vector<std::string> kAll{"low", "medium", "high"};

// The values fill Model by position, so a change to its field order must be repeated here; family,
// shownByDefault and maxInputTokens stay absent. Braced initializers are evaluated left to right,
// so the name is built from kind before kind is moved away.
Model model(std::string id, std::string kind, bool callable, std::vector<std::string> capabilities = {},
            bool hidden = false, std::optional<bool> shown = std::nullopt,
            std::optional<std::string> newSince = std::nullopt) {
    return Model{std::move(id), "Name " + std::string(kind), std::nullopt, std::move(kind), callable,
                 hidden,        std::move(capabilities),     shown,        std::nullopt,    std::move(newSince),
                 std::nullopt};
}

TEST(ModelPickerTest, EntriesKeepCallableChatModels) {
    const std::vector<Model> library{
        model("a", "chat", true, {"effort", "vision"}, false, std::nullopt, "2025-01-30T00:00:00Z"),
        model("b", "chat", false, {"vision"}),
        model("c", "image", true),
        model("d", "Chat", true),
        model("e", "chat", true, {"Effort", "VISION"}, false, false),
        model("f", "chat", true, {}, true),
    };
    // Library order is kept for a, e and f. The others drop out: b is not callable, c has another
    // kind, and d fails because "Chat" is not exactly "chat".
    const auto entries = ModelPicker::entries(library, kPickerNow);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (Entry{"a", "Name chat", kAll, true, true, true}));
    // Capability names are case-sensitive as well, so "Effort" and "VISION" give no levels and no
    // picture support. A model with shown false, like the hidden f below, still becomes an entry;
    // only its fourth field turns false.
    EXPECT_EQ(entries[1], (Entry{"e", "Name chat", {}, false, false, false}));
    EXPECT_EQ(entries[2], (Entry{"f", "Name chat", {}, false, false, false}));
    EXPECT_TRUE(ModelPicker::entries({}, kPickerNow).empty());

    // The set needs a hash that agrees with equality. The entries e and f differ in nothing but
    // their id and must still count as two.
    std::unordered_set<Entry> set(entries.begin(), entries.end());
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.contains(entries[1]));
}

// The window includes its start and excludes its end: an age of zero is new, an age of exactly 14
// days is not, and a start in the future is not. Text that does not read as a date gives false;
// "2025-1-19" would be about 13 days old if its unpadded month were accepted.
TEST(ModelPickerTest, IsNewWithinFourteenDays) {
    const struct {
        std::optional<std::string> since;
        const char* now;
        bool expected;
    } cases[] = {
        {std::nullopt, "2025-02-01T12:00:00Z", false},
        {"2025-02-01T12:00:00Z", "2025-02-01T12:00:00Z", true},
        {"2025-02-01T12:00:01Z", "2025-02-01T12:00:00Z", false},  // one second in the future
        {"2025-01-18T12:00:00Z", "2025-02-01T12:00:00Z", false},  // exactly 14 days old
        {"2025-01-18T12:00:00.001Z", "2025-02-01T12:00:00Z", true},
        {"2025-01-18T13:00:00+01:00", "2025-02-01T12:00:00Z", false},
        // A plain date counts from midnight UTC.
        {"2025-01-18", "2025-01-31T23:59:59Z", true},
        {"2025-01-18", "2025-02-01T00:00:00Z", false},
        {"2025-01-18", "2025-01-17T23:59:59Z", false},
        {"2025-02-30", "2025-02-01T12:00:00Z", false},
        {"2025-1-19", "2025-02-01T12:00:00Z", false},
        {"soon", "2025-02-01T12:00:00Z", false},
        {"", "2025-02-01T12:00:00Z", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModelPicker::isNew(c.since, parseRFC3339(c.now)), c.expected)
            << c.since.value_or("(none)") << " at " << c.now;
    }
}

TEST(ModelPickerTest, ChoicesAndSearch) {
    const std::vector<Entry> entries{
        {"orvan-crème-1", "Crème Brûlée", kAll, true, false, true},
        {"fast-2", "Fast Two", {}, false, false, false},
        {"vision-pro", "Seer", {}, false, false, true},
        {"plain", "Plain", {}, true, false, false},
    };
    // Without the picture filter the fourth field alone decides, which keeps the first and last
    // entries; with it the sixth field must be true too, which leaves the first.
    EXPECT_EQ(ModelPicker::choices(entries, false), (std::vector<Entry>{entries[0], entries[3]}));
    EXPECT_EQ(ModelPicker::choices(entries, true), (std::vector<Entry>{entries[0]}));

    const auto ids = [](const std::vector<Entry>& list) {
        std::vector<std::string> out;
        for (const auto& entry : list) out.push_back(entry.id);
        return out;
    };
    using Ids = std::vector<std::string>;
    // A blank query matches everything, so it shows the bare split into yours and others.
    // Otherwise each word must occur somewhere, in any order and as a part of a word: "TWO   FAS"
    // finds "Fast Two", and "a" finds the id "orvan-crème-1" in its middle. The picture filter
    // applies to both lists.
    const struct {
        const char* query;
        bool pictures;
        Ids yours, others;
    } cases[] = {
        {"", false, {"orvan-crème-1", "plain"}, {"fast-2", "vision-pro"}},
        {"  \t ", true, {"orvan-crème-1"}, {"vision-pro"}},
        {"TWO   FAS", false, {}, {"fast-2"}},
        {"creme brulee", false, {"orvan-crème-1"}, {}},
        {"Crème", false, {"orvan-crème-1"}, {}},
        {"orvan-creme", false, {}, {}},  // the id keeps its accent, the query loses it
        {"orvan-cr", false, {"orvan-crème-1"}, {}},
        {"pro", false, {}, {"vision-pro"}},
        {"a", true, {"orvan-crème-1"}, {}},
        {"nothing", false, {}, {}},
    };
    for (const auto& c : cases) {
        const auto result = ModelPicker::search(c.query, entries, c.pictures);
        EXPECT_EQ(ids(result.yours), c.yours) << c.query;
        EXPECT_EQ(ids(result.others), c.others) << c.query;
    }
}

TEST(ModelPickerTest, CyclesEffortsAndBuildsLabels) {
    const Entry withEfforts{"m", "Model M", kAll, true, false, false};
    const Entry without{"n", "Model N", {}, true, false, false};
    // No current level starts at the first one, "high" wraps round to "low", and an unlisted level
    // such as "max" also leads to "low". An entry without levels, or no entry, has no next level.
    const struct {
        std::optional<std::string> current;
        std::optional<Entry> entry;
        std::optional<std::string> next;
    } cycles[] = {
        {std::nullopt, withEfforts, "low"},  {"low", withEfforts, "medium"}, {"medium", withEfforts, "high"},
        {"HIGH", withEfforts, "low"},        {"max", withEfforts, "low"},    {"low", without, std::nullopt},
        {"low", std::nullopt, std::nullopt},
    };
    for (const auto& c : cycles) {
        EXPECT_EQ(ModelPicker::nextEffort(c.current, c.entry), c.next) << c.current.value_or("(none)");
    }

    // Without an entry a known level is still appended, in any letter case, while an unknown one
    // is dropped. With an entry the level must be one it supports, so "high" adds nothing to Model
    // N.
    const struct {
        std::optional<Entry> entry;
        std::optional<std::string> effort;
        std::string label;
    } labels[] = {
        {std::nullopt, std::nullopt, "Automatic"},
        {std::nullopt, "high", "Automatic High"},
        {std::nullopt, "hIGH", "Automatic High"},
        {std::nullopt, "max", "Automatic"},
        {withEfforts, "medium", "Model M Medium"},
        {withEfforts, "MEDIUM", "Model M Medium"},
        {withEfforts, "", "Model M"},
        {without, "high", "Model N"},
        {without, std::nullopt, "Model N"},
    };
    for (const auto& c : labels) EXPECT_EQ(ModelPicker::label(c.entry, c.effort), c.label) << c.label;
}

}  // namespace
}  // namespace orvan

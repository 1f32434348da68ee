/*
 * Checks the editor model without Qt, using a fake settings object that records what is saved and
 * a run loop that the tests drive by hand. The cases follow a value from stored seconds to shown
 * text and from typed text back to seconds, and count how often the editor is dismissed.
 */
#include "account/views/EstimatesEditorModel.h"

#include <gtest/gtest.h>

#include "account/views/UsagePaneModel.h"
#include "base/async/RunLoop.h"
#include "tests/support/account/UsageFakes.h"

namespace orvan {
namespace {

// An editor refers to the loop, the settings and the counter, so it must be destroyed before the
// fixture; the tests hold it in a local pointer.
struct EstimatesEditorModelTest : ::testing::Test {
    RunLoop loop;
    testing::FakeUsageSettings settings;
    int dismissed = 0;

    std::unique_ptr<EstimatesEditorModel> make(const TimeSaved::Counts& estimates, std::string locale = "en_US") {
        return std::make_unique<EstimatesEditorModel>(
            estimates, settings, [this] { ++dismissed; }, loop, std::move(locale));
    }
};

TEST_F(EstimatesEditorModelTest, StartsFromDefaultsAndSavesEveryKindOnce) {
    auto editor = make({});
    std::vector<std::string> texts;
    for (const auto& kind : UsagePaneModel::kinds()) texts.push_back(editor->text(kind));
    // Without account estimates the built-in defaults apply: 20 s is 0.333 minutes and shows as
    // "0.33".
    EXPECT_EQ(texts,
              (std::vector<std::string>{"6", "2", "5", "4", "0.5", "0.33", "3", "2", "1", "1", "0.5", "5", "1"}));
    EXPECT_DOUBLE_EQ(editor->minutes("clipboard_paste"), 20.0 / 60.0);

    editor->save();
    editor->save();  // pressed again while the first save runs
    EXPECT_TRUE(editor->saving());
    // Saving is a task on the loop, so its result is checked only once the loop is idle.
    loop.runUntilIdle();
    ASSERT_EQ(settings.saved.size(), 1u);
    std::vector<std::int64_t> seconds;
    for (const auto& kind : UsagePaneModel::kinds()) seconds.push_back(settings.saved[0].at(kind));
    EXPECT_EQ(seconds, (std::vector<std::int64_t>{360, 120, 300, 240, 30, 20, 180, 120, 60, 60, 30, 300, 60}));
    EXPECT_EQ(settings.saved[0].size(), 13u);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(EstimatesEditorModelTest, AccountEstimatesRoundTripAndOwnActionsStayOut) {
    auto editor = make({{"lookup", 45}, {"images", 50}, {"action:x", 30}});
    EXPECT_EQ(editor->text("lookup"), "0.75");
    // 50 / 60 is 0.8333, cut to two digits for display only; the seconds come from the full value.
    EXPECT_EQ(editor->text("images"), "0.83");
    EXPECT_EQ(editor->minutes("action:x"), 0);
    const TimeSaved::Counts seconds = editor->seconds();
    EXPECT_EQ(seconds.at("images"), 50);
    EXPECT_FALSE(seconds.contains("action:x"));
}

TEST_F(EstimatesEditorModelTest, TypedMinutesBecomeWholeSeconds) {
    const struct {
        const char* locale;
        const char* typed;
        std::int64_t seconds;
    } cases[] = {
        {"en_US", "0.33", 20}, {"en_US", "0.01", 1}, {"en_US", "2.5", 150}, {"en_US", " 2.5 ", 150}, {"en_US", "-3", 0},
        {"en_US", "abc", 0},   {"en_US", "", 0},     {"de_DE", "2,5", 150}, {"en_US", "0.0083", 0},
    };
    // 0.01 × 60 is 0.6 and rounds up to 1, while 0.0083 × 60 is 0.498 and rounds down to 0. The
    // German case reads the comma as the decimal sign.
    for (const auto& c : cases) {
        auto editor = make({}, c.locale);
        editor->setText("summarize", c.typed);
        EXPECT_EQ(editor->seconds().at("summarize"), c.seconds) << c.locale << " " << c.typed;
    }
}

TEST_F(EstimatesEditorModelTest, CancelClosesWithoutSending) {
    auto editor = make({});
    editor->setText("reply", "9");
    editor->cancel();
    // Running the loop would let a wrongly spawned save show up in the fake.
    loop.runUntilIdle();
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(settings.saved.empty());
}

}  // namespace
}  // namespace orvan

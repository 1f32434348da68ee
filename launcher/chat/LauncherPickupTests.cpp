/*
 * Checks the pickup rules in three steps: which source a capture yields, how identities tell
 * pieces of context apart, and how the list of used identities is bounded. Two builders make a
 * plain copy and a plain selection against one fixed snapshot time, and the tests change single
 * fields from there. No clock is read, so the age limits can be tested to the second.
 */
#include "launcher/chat/LauncherPickup.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orvan {
namespace {

using PickupKind = LauncherPickup::Kind;
using std::chrono::seconds;

const TimePoint kPickupTaken = TimePoint(seconds(1'800'000'000));

// A copy that is accepted as long as its age is within the limit: it has a change count, is not
// excluded and has no image. Passing nullopt as the text leaves it with nothing to offer.
LauncherPickup::Capture copyCapture(seconds age, std::optional<std::string> text = "copied words") {
    return {.fromSelection = false,
            .text = std::move(text),
            .seenAt = kPickupTaken - age,
            .clipboardChange = 42,
            .app = "Notes",
            .appID = "org.notes",
            .takenAt = kPickupTaken};
}

// Seen 48 hours before the snapshot, far beyond the 300 s allowed for copies, so each selection
// accepted here also shows that age is not checked for selections. It has no change count, which
// only copies need.
LauncherPickup::Capture selectionCapture(std::optional<std::string> text, std::string appID = "org.notes") {
    return {.fromSelection = true,
            .text = std::move(text),
            .seenAt = kPickupTaken - std::chrono::hours(48),
            .app = "Notes",
            .appID = std::move(appID),
            .takenAt = kPickupTaken};
}

TEST(LauncherPickup, ChoosesTheSourceOfACapture) {
    // Blank text beside an image: the image alone must be enough.
    auto image = copyCapture(seconds(10), "   ");
    image.hasImage = true;
    auto area = selectionCapture(std::nullopt);
    area.screenArea = true;
    area.hasImage = true;
    // Marked as a screen area but without an image, so the selection rules decide and its text
    // counts 6 characters.
    auto areaWithoutImage = selectionCapture("picked");
    areaWithoutImage.screenArea = true;
    auto excluded = copyCapture(seconds(1));
    excluded.excluded = true;
    auto uncounted = copyCapture(seconds(1));
    uncounted.clipboardChange.reset();

    struct Case {
        const char* name;
        std::optional<LauncherPickup::Capture> capture;
        bool selection, clipboard;
        std::optional<PickupKind> kind;
        std::size_t characters = 0;
    };
    // The counts are user-perceived characters, not bytes: "héllo" is 5, the space 1, and the
    // thumb with its skin tone 1, which makes 7. The pair at 300 s and 301 s pins the age limit as
    // inclusive.
    const Case cases[] = {
        {"no capture", std::nullopt, true, true, std::nullopt},
        {"copy seen exactly 300 s before", copyCapture(seconds(300)), true, true, PickupKind::copiedText, 12},
        {"copy seen 301 s before", copyCapture(seconds(301)), true, true, std::nullopt},
        {"selection of any age", selectionCapture("héllo 👍🏽"), true, true, PickupKind::selection, 7},
        {"selection switched off", selectionCapture("hello"), false, true, std::nullopt},
        {"clipboard switched off", copyCapture(seconds(1)), true, false, std::nullopt},
        {"blank selection", selectionCapture(" \n\t "), true, true, std::nullopt},
        {"copied image with blank text", image, true, true, PickupKind::copiedImage, 0},
        {"screen area ignores both switches", area, false, false, PickupKind::screenArea, 0},
        {"screen area without image falls through", areaWithoutImage, true, true, PickupKind::selection, 6},
        {"excluded copy", excluded, true, true, std::nullopt},
        {"copy without change count", uncounted, true, true, std::nullopt},
        {"copy without text or image", copyCapture(seconds(1), std::nullopt), true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = LauncherPickup::source(c.capture, c.selection, c.clipboard);
        // ASSERT leaves the test on a mismatch, so the dereferences below are reached only when
        // both sides hold a value.
        ASSERT_EQ(source.has_value(), c.kind.has_value());
        if (!source) continue;
        EXPECT_EQ(source->kind, *c.kind);
        EXPECT_EQ(source->characters, c.characters);
    }
}

TEST(LauncherPickup, IdentitiesNameTheContext) {
    const auto copy = LauncherPickup::source(copyCapture(seconds(5)), true, true);
    EXPECT_EQ(copy->identity, "copy:42");
    EXPECT_EQ(copy->app, "Notes");

    // The same text selected in another app is other context; in the same app it is the same.
    const auto here = LauncherPickup::source(selectionCapture("same text"), true, true);
    const auto again = LauncherPickup::source(selectionCapture("same text"), true, true);
    const auto there = LauncherPickup::source(selectionCapture("same text", "org.editor"), true, true);
    EXPECT_TRUE(here->identity.starts_with("selection:org.notes:"));
    EXPECT_EQ(here->identity, again->identity);
    // Both texts hash alike, so the app id alone makes these identities differ.
    EXPECT_NE(here->identity, there->identity);
    // The selection keeps its surrounding white space: the identity hashes the whole text.
    EXPECT_NE(LauncherPickup::source(selectionCapture(" same text "), true, true)->identity, here->identity);

    auto area = selectionCapture(std::nullopt);
    area.screenArea = area.hasImage = true;
    // 1'700'000'000'250 ms splits into 1700000000 whole seconds and 0.25, which a double holds
    // exactly.
    area.seenAt = TimePoint(std::chrono::milliseconds(1'700'000'000'250));
    EXPECT_EQ(LauncherPickup::source(area, true, true)->identity, "area:1700000000.25");
}

TEST(LauncherPickup, ConsumedListKeepsTheLastSixteenOnce) {
    LauncherPickup rules;
    rules.consume();  // nothing attached: nothing happens
    EXPECT_TRUE(rules.consumed.empty());

    // One more than the limit of 16, so exactly the first identity, "copy:0", is pushed out.
    for (int i = 0; i < 17; ++i) {
        rules.attached = LauncherPickup::Source{PickupKind::copiedText, "copy:" + std::to_string(i), std::nullopt, 1};
        rules.consume();
        EXPECT_FALSE(rules.attached.has_value());
    }
    ASSERT_EQ(rules.consumed.size(), 16u);
    EXPECT_FALSE(rules.isConsumed("copy:0"));  // the oldest may be picked up again
    EXPECT_EQ(rules.consumed.front(), "copy:1");

    // "copy:5" is still in the list: using it again must move it to the end without adding a
    // second entry or pushing another one out.
    rules.attached = LauncherPickup::Source{PickupKind::copiedText, "copy:5", std::nullopt, 1};
    rules.consume();
    EXPECT_EQ(rules.consumed.size(), 16u);
    EXPECT_EQ(rules.consumed.back(), "copy:5");
    EXPECT_EQ(std::count(rules.consumed.begin(), rules.consumed.end(), "copy:5"), 1);
}

}  // namespace
}  // namespace orvan

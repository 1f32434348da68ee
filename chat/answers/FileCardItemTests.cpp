/*
 * Checks the rules of the file rows as plain values, without widgets. One helper builds an item
 * with every button enabled and the tests choose its status, then compare status lines, button
 * titles and row flags with literals. A change of wording in the rules therefore has to be made
 * here too.
 */
#include "chat/answers/FileCardItem.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvan {
namespace {

// Sets both a preview title and opensInCanvas, so all three buttons appear unless a test clears
// them.
FileCardItem item(FileCardItem::Status status) {
    return {.id = "f1",
            .name = "report.md",
            .detail = "Markdown \xC2\xB7 12 KB",
            .symbol = "doc.text",
            .status = std::move(status),
            .preview = "View",
            .opensInCanvas = true};
}

TEST(FileCardItem, StatusLineFollowsTheDownload) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        FileCardItem::Status status;
        std::string text;
        bool dot;
    };
    // 0.427 becomes 42.7 and is cut to 42, while 7.5 and -0.2 are first clamped to 1 and 0. NaN
    // and infinity read the same as no fraction at all.
    const Case cases[] = {
        {FileCardItem::Loading{}, "Downloading\xE2\x80\xA6", true},
        {FileCardItem::Loading{0.0}, "Downloading \xC2\xB7 0%", true},
        {FileCardItem::Loading{0.427}, "Downloading \xC2\xB7 42%", true},
        {FileCardItem::Loading{0.999}, "Downloading \xC2\xB7 99%", true},
        {FileCardItem::Loading{1.0}, "Downloading \xC2\xB7 100%", true},
        {FileCardItem::Loading{7.5}, "Downloading \xC2\xB7 100%", true},
        {FileCardItem::Loading{-0.2}, "Downloading \xC2\xB7 0%", true},
        {FileCardItem::Loading{nan}, "Downloading\xE2\x80\xA6", true},
        {FileCardItem::Loading{inf}, "Downloading\xE2\x80\xA6", true},
        {FileCardItem::Idle{}, "Markdown \xC2\xB7 12 KB", false},
    };
    for (const Case& c : cases) {
        const FileStatusLine line = fileStatusLine(item(c.status));
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.pulsingDot, c.dot);
        EXPECT_EQ(line.maxLines, 1);
    }
    // Compared as a whole struct, since a failure also changes the tone and the line limit, which
    // the loop above expects to be 1.
    const FileStatusLine failed = fileStatusLine(item(FileCardItem::Failed{"The file could not be downloaded."}));
    EXPECT_EQ(failed, (FileStatusLine{"The file could not be downloaded.", false, FileStatusLine::Tone::warning, 2}));
}

// Variants are equal when they hold the same alternative with equal fields, so a progress step or
// another message makes two statuses differ.
TEST(FileCardItem, StatusesCompareByTheirPayload) {
    EXPECT_EQ(FileCardItem::Status(FileCardItem::Loading{}), FileCardItem::Status(FileCardItem::Loading{}));
    EXPECT_NE(FileCardItem::Status(FileCardItem::Loading{}), FileCardItem::Status(FileCardItem::Loading{0.5}));
    EXPECT_EQ(FileCardItem::Status(FileCardItem::Loading{0.5}), FileCardItem::Status(FileCardItem::Loading{0.5}));
    EXPECT_NE(FileCardItem::Status(FileCardItem::Failed{"a"}), FileCardItem::Status(FileCardItem::Failed{"b"}));
    EXPECT_NE(FileCardItem::Status(FileCardItem::Idle{}), FileCardItem::Status(FileCardItem::Loading{}));
}

TEST(FileCardItem, ButtonsAndHairlines) {
    EXPECT_EQ(threadRowButtons(item(FileCardItem::Idle{})),
              (std::vector<std::string>{"View", "Open in canvas", "Save\xE2\x80\xA6"}));
    FileCardItem plain = item(FileCardItem::Idle{});
    plain.preview.reset();
    plain.opensInCanvas = false;
    EXPECT_EQ(threadRowButtons(plain), std::vector<std::string>{"Save\xE2\x80\xA6"});

    // Without items the making row is at the top of the card, so it must have no line above it.
    const auto onlyMaking = threadCardRows({}, "Making chart.png");
    ASSERT_EQ(onlyMaking.size(), 1u);
    EXPECT_TRUE(onlyMaking[0].first);
    EXPECT_FALSE(onlyMaking[0].hairline);

    // Three identical items show that the flags depend on position alone.
    const std::vector<FileCardItem> three(3, plain);
    const auto card = threadCardRows(three, "Making chart.png");
    ASSERT_EQ(card.size(), 4u);
    EXPECT_EQ((std::vector<bool>{card[0].hairline, card[1].hairline, card[2].hairline, card[3].hairline}),
              (std::vector<bool>{false, true, true, true}));

    const auto launcher = launcherFileRows(three, "Making chart.png");
    ASSERT_EQ(launcher.size(), 4u);
    for (const auto& row : launcher) {
        EXPECT_FALSE(row.hairline);
        EXPECT_TRUE(row.compact);
    }
    // Here the making row counts as first although it comes after three items.
    EXPECT_TRUE(launcher[3].first);
}

}  // namespace
}  // namespace orvan

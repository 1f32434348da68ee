/*
 * Builds the chat card, the launcher rows and a lone status line from hand-made items and checks
 * what each one shows. Children are found by object name (fileRow: plus the item's id, fileMaking,
 * save and so on), so those names are part of what the tests hold fixed. Presses are logged as
 * text such as save:b, which proves both the action and the item it was given.
 */
#include "chat/answers/FileCardViews.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include "ui/design/TextView.h"

namespace orvan {
namespace {

// Defaults to an idle item with a preview and a canvas button; a test takes away what it doesn't
// want.
FileCardItem file(std::string id, FileCardItem::Status status = FileCardItem::Idle{}) {
    return {.id = std::move(id),
            .name = "quarterly-report-final-version.md",
            .detail = "Markdown \xC2\xB7 12 KB",
            .symbol = "doc.text",
            .status = std::move(status),
            .preview = "View",
            .opensInCanvas = true};
}

TEST(FileCardViews, TheCardRowsOfferTheirButtonsAndCallWithTheirItem) {
    std::vector<std::string> calls;
    const auto record = [&](const char* what) {
        return [&calls, what](const FileCardItem& item) { calls.push_back(std::string(what) + ":" + item.id); };
    };
    FileCardItem plain = file("b");
    plain.preview.reset();
    plain.opensInCanvas = false;
    ThreadFileCard card({file("a"), plain, file("c")}, "Making chart.png", record("preview"), record("save"),
                        record("canvas"), nullptr);

    auto* first = card.findChild<ThreadFileRow*>("fileRow:a");
    auto* second = card.findChild<ThreadFileRow*>("fileRow:b");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The hairline parts a row from the one above, so the top row has none, while the making row,
    // last of four here, has one.
    EXPECT_FALSE(first->hasHairline());
    EXPECT_TRUE(second->hasHairline());
    EXPECT_FALSE(first->isDraggable());
    EXPECT_TRUE(card.findChild<FileMakingRow*>("fileMaking")->hasHairline());
    EXPECT_EQ(second->findChild<QPushButton*>("preview"), nullptr);
    EXPECT_EQ(second->findChild<QPushButton*>("openInCanvas"), nullptr);
    ASSERT_NE(second->findChild<QPushButton*>("save"), nullptr);

    QTest::mouseClick(first->findChild<QPushButton*>("preview"), Qt::LeftButton);
    first->findChild<QPushButton*>("openInCanvas")->click();
    second->findChild<QPushButton*>("save")->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"preview:a", "canvas:a", "save:b"}));
}

TEST(FileCardViews, LauncherRowsOfferOnlySaveAndCopyAndAreDraggableWhenTheHostAllows) {
    std::vector<std::string> calls;
    // isDraggable only asks whether a drag function is set; no drag starts here, so the QMimeData
    // is never made.
    LauncherFileRows rows(
        {file("a")}, "Making chart.png", [&](const FileCardItem& i) { calls.push_back("save:" + i.id); },
        [&](const FileCardItem& i) { calls.push_back("copy:" + i.id); },
        [](const FileCardItem&) { return new QMimeData; });
    auto* row = rows.findChild<LauncherFileRow*>("fileRow:a");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isDraggable());
    EXPECT_EQ(row->findChild<QPushButton*>("preview"), nullptr);
    EXPECT_EQ(row->findChild<QPushButton*>("openInCanvas"), nullptr);
    row->findChild<QPushButton*>("save")->click();
    row->findChild<QPushButton*>("copy")->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"save:a", "copy:a"}));
    EXPECT_FALSE(rows.findChild<FileMakingRow*>("fileMaking")->hasHairline());
}

TEST(FileCardViews, TheStatusLineFollowsTheItem) {
    FileStatusLineView line(file("a", FileCardItem::Loading{0.427}));
    // 42.7 percent is cut down, not rounded: rounding would give 43%.
    EXPECT_EQ(line.line().text, "Downloading \xC2\xB7 42%");
    line.setItem(file("a", FileCardItem::Failed{"The download failed."}));
    auto* failure = line.findChild<ui::TextView*>("fileFailure");
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->text(), "The download failed.");
    // The view is never shown, so isVisible would be false here; isHidden tells whether the
    // failure line itself is hidden.
    EXPECT_FALSE(failure->isHidden());
}

}  // namespace
}  // namespace orvan

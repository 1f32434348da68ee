/*
 * Takes one pasteboard through its own write, a marked write, a change made directly on
 * QClipboard, and a save and restore. The steps share the application's real clipboard and build
 * on each other, so their order matters, and counter checks compare with a value read just before
 * the step.
 */
#include "ui/qt/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace orvan::ui {
namespace {

TEST(QtPasteboard, CountsEveryChangeAndKeepsMarkersAsEmptyFormats) {
    QtPasteboard pasteboard;
    const std::int64_t start = pasteboard.changeCount();
    pasteboard.setString("hello");
    EXPECT_GT(pasteboard.changeCount(), start);
    EXPECT_EQ(pasteboard.string(), "hello");
    // Text and its marker are one change.
    const std::int64_t afterText = pasteboard.changeCount();
    PasteboardItem marked;
    marked.data[std::string(Pasteboard::textType)] = Bytes{'h', 'e', 'l', 'l', 'o'};
    marked.data["org.nspasteboard.TransientType"] = {};
    pasteboard.writeItems({marked});
    // Both formats travel in one QMimeData, so the counter moves by exactly one.
    EXPECT_EQ(pasteboard.changeCount(), afterText + 1);
    const std::vector<std::string> types = pasteboard.types();
    EXPECT_NE(std::find(types.begin(), types.end(), "org.nspasteboard.TransientType"), types.end());
    // An empty value, not nullopt: the marker is present but carries no bytes.
    EXPECT_EQ(pasteboard.data("org.nspasteboard.TransientType"), Bytes{});
    EXPECT_EQ(pasteboard.string(), "hello");

    const std::int64_t beforeOther = pasteboard.changeCount();
    QGuiApplication::clipboard()->setText("from another program");
    EXPECT_GT(pasteboard.changeCount(), beforeOther);
    EXPECT_EQ(pasteboard.string(), "from another program");

    const std::vector<PasteboardItem> saved = pasteboard.items();
    // Clearing first proves that the text read below comes from the saved items.
    pasteboard.clearContents();
    EXPECT_FALSE(pasteboard.string());
    pasteboard.writeItems(saved);
    EXPECT_EQ(pasteboard.string(), "from another program");
}

}  // namespace
}  // namespace orvan::ui

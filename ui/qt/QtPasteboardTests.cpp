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
    const std::int64_t afterText = pasteboard.changeCount();
    pasteboard.addMarker("org.nspasteboard.TransientType");
    EXPECT_GT(pasteboard.changeCount(), afterText);
    const std::vector<std::string> types = pasteboard.types();
    EXPECT_NE(std::find(types.begin(), types.end(), "org.nspasteboard.TransientType"), types.end());
    EXPECT_EQ(pasteboard.data("org.nspasteboard.TransientType"), Bytes{});
    EXPECT_EQ(pasteboard.string(), "hello");

    const std::int64_t beforeOther = pasteboard.changeCount();
    QGuiApplication::clipboard()->setText("from another program");
    EXPECT_GT(pasteboard.changeCount(), beforeOther);
    EXPECT_EQ(pasteboard.string(), "from another program");

    const std::vector<PasteboardItem> saved = pasteboard.items();
    pasteboard.clearContents();
    EXPECT_FALSE(pasteboard.string());
    pasteboard.writeItems(saved);
    EXPECT_EQ(pasteboard.string(), "from another program");
}

}  // namespace
}  // namespace orvan::ui

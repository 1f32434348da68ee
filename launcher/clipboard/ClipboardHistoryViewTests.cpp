/*
 * Runs the Clipboard tab's view on a staged clipboard, history, cloud list and clock, and checks
 * what its widgets show. The tests put copies or a cloud answer on the stage, act through clicks,
 * keys or the tab's model, and read the result back through the view's accessors. Pictures load on
 * the stage's own loop, which the tests run by hand, while scrolling and layout go through Qt's
 * event queue; a check that depends on either has to come after the matching one was drained. The
 * last test calls the tab's text functions directly, without a view.
 */
#include "launcher/clipboard/ClipboardHistoryView.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "base/Encoding.h"
#include "base/Files.h"
#include "launcher/clipboard/ClipboardTabTexts.h"
#include "tests/support/launcher/ClipboardFakes.h"
#include "ui/design/Indicators.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

class ClipboardHistoryViewTest : public ::testing::Test {
protected:
    // Declared before the stage, which is given its address, so it is destroyed after it.
    orvan::testing::FakeClipboardImages images;
    orvan::testing::ClipboardStage stage{&images};
    int settingsOpened = 0;
    std::unique_ptr<ClipboardHistoryView> view;

    void SetUp() override {
        // The clock moves a minute between copies so that each has its own time. The list is
        // newest first: "latest" is row 0, the picture row 1, "first words" row 2.
        stage.copyText("first words");
        stage.clock.advance(60s);
        stage.copyImage(toBytes("img:picture"));
        stage.clock.advance(60s);
        stage.copyText("latest");
        view = std::make_unique<ClipboardHistoryView>(
            *stage.tab,
            ClipboardViewHost{.openSettings = [this] { ++settingsOpened; }, .showsClipboard = [] { return true; }},
            nullptr, &stage.loop);
        view->resize(1000, 600);
    }
    void TearDown() override {
        // The view holds references to the stage's model and loop, so it goes first; the loop then
        // runs off whatever is still queued while the stage and the images exist.
        view.reset();
        stage.loop.runUntilIdle();
    }
    void settle() {
        // Loop first, Qt second: a picture that arrives on the loop may ask for a repaint or a new
        // layout, which the event queue then carries out.
        stage.loop.runUntilIdle();
        QCoreApplication::processEvents();
    }
};

TEST_F(ClipboardHistoryViewTest, WithTheCloudOffTheTabShowsThisComputerOnly) {
    EXPECT_FALSE(view->banner()->isHidden());
    EXPECT_EQ(view->segment(ClipboardTabTexts::allDevices), nullptr);
    EXPECT_NE(view->segment(ClipboardTabTexts::thisComputer), nullptr);
    EXPECT_EQ(view->eyebrowText()->text(), "ON THIS COMPUTER");
    EXPECT_EQ(view->rowCount(), 3u);
    EXPECT_TRUE(view->row(0)->isSelected());
    EXPECT_EQ(view->subtitleText()->text(), "Text · 1 word");
    EXPECT_EQ(view->storageText()->text(), "Stays on this computer — cloud clipboard is off");
    EXPECT_EQ(view->summaryText()->text(), "3 items on this computer");

    // The picture row: no plain-text paste, and its preview shows the picture.
    QTest::mouseClick(view->row(1), Qt::LeftButton);
    settle();
    EXPECT_TRUE(view->row(1)->isSelected());
    EXPECT_FALSE(view->plainButton()->isEnabled());
    EXPECT_FALSE(view->preview()->showsText());
    EXPECT_TRUE(view->preview()->hasPicture());
    EXPECT_TRUE(view->row(1)->tile()->hasPicture());

    // Copy writes the picture; Return in the field pastes the text row (paste by hand: no target).
    view->copyButton()->click();
    settle();
    // The fake codec's result is told by its prefix: "img:picture" was copied in, and
    // "png:picture" is what goes out under the PNG type.
    EXPECT_EQ(toString(stage.pasteboard.contents()[0].data.at(std::string(Pasteboard::pngType))), "png:picture");
    // Copying moved the picture to the top; the text row is now the second.
    EXPECT_EQ(view->row(0)->item().kind, ClipboardRecord::Kind::image);
    QTest::mouseClick(view->row(1), Qt::LeftButton);
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(toString(stage.pasteboard.contents()[0].data.at(std::string(Pasteboard::textType))), "latest");
    EXPECT_EQ(view->statusText()->text(), QString::fromStdString(std::string(ClipboardHistoryModel::pasteByHandText)));
    // The status line keeps 16 points from either side, as the rest of the tab does.
    view->show();
    settle();
    const QRect line(view->statusText()->mapTo(view.get(), QPoint(0, 0)), view->statusText()->size());
    EXPECT_EQ(line.left(), 16);
    // QRect::right() is the last column inside the rectangle, hence the 1: in a view 1000 wide the
    // line runs from 16 to 983, and 1000 - 1 - 983 = 16.
    EXPECT_EQ(view->width() - 1 - line.right(), 16);
}

// The account's previews are decoded as the history decodes its own copies: a PNG is drawn, an SVG (which
// names a picture on this computer) is not, whatever it is called.
TEST(ClipboardHistoryCloudPicturesTest, APreviewIsDrawnOnlyAsTheRasterPictureItsBytesName) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Written before the stage's loop takes this thread.
    TemporaryDirectory elsewhere;
    const auto local = elsewhere.path() / "local.png";
    // The SVG below links to this file, which really exists, so a missing target cannot be the
    // reason that nothing is drawn.
    writeFileAtomic(local, Bytes(png.begin(), png.end()));
    // Qt's own codec instead of the fake one, since this test is about decoding real bytes.
    orvan::testing::ClipboardStage stage{&ClipboardImageCodec::qt()};
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                            R"(width="4" height="3"><image xlink:href=")" +
                            local.string() + R"(" width="4" height="3"/></svg>)";
    // Both items claim to be image/png, 4 by 3, so that only the bytes of the preview tell them
    // apart.
    const auto item = [](const char* id, const std::string& preview) {
        return std::string(R"({"id":")") + id + R"(","client_item_id":")" + id + R"(","kind":"image","preview":")" +
               preview +
               R"(","media_type":"image/png","width":4,"height":3,"size_bytes":90,"device_id":"phone",)"
               R"("created_at":"2026-12-17T13:00:00Z"})";
    };
    stage.listJSON =
        R"({"items":[)" + item("svg", base64Encode(svg)) + "," +
        item("png", base64Encode(std::string_view(png.constData(), static_cast<std::size_t>(png.size())))) + "]}";
    stage.cloud->setEnabled(true);
    ClipboardHistoryView view(*stage.tab, ClipboardViewHost{.showsClipboard = [] { return true; }}, nullptr,
                              &stage.loop);
    view.resize(1000, 600);
    // Selects a cloud row by its id with the "cloud:" prefix, lets its preview load, and tells
    // whether a picture is held.
    const auto shows = [&](const char* id) {
        stage.tab->select(std::string("cloud:") + id);
        stage.loop.runUntilIdle();
        QCoreApplication::processEvents();
        return view.preview()->hasPicture();
    };
    stage.loop.runUntilIdle();
    EXPECT_FALSE(shows("svg"));
    EXPECT_TRUE(shows("png"));
    // Asked again after the PNG: the preview has to drop the picture of the row shown before, not
    // keep it when the new one yields none.
    EXPECT_FALSE(shows("svg"));
}

TEST_F(ClipboardHistoryViewTest, SearchDeviceFilterAndDeleting) {
    QTest::keyClicks(view->searchField(), "zzz");
    EXPECT_EQ(stage.history->query(), "zzz");
    EXPECT_EQ(view->rowCount(), 0u);
    EXPECT_EQ(view->emptyText()->text(), "Nothing you copied matches.");
    // The view has not been shown, so isVisible() would be false in any case. isVisibleTo() also
    // notices a hidden parent between the button and the view, which isHidden() does not.
    EXPECT_TRUE(view->pasteButton()->isHidden() || !view->pasteButton()->isVisibleTo(view.get()));
    view->searchField()->clear();
    // QLineEdit::clear() emits textChanged but not textEdited; setting the model's query as well
    // makes the search end whichever of them is listened to.
    stage.tab->setQuery("");

    stage.listJSON =
        R"({"items":[{"id":"c1","client_item_id":"x","kind":"text","text":"from the phone","size_bytes":3,)"
        R"("device_id":"phone","created_at":"2026-12-17T13:00:00Z"}]})";
    stage.cloud->setEnabled(true);
    settle();
    EXPECT_TRUE(view->banner()->isHidden());
    ASSERT_NE(view->segment(ClipboardTabTexts::allDevices), nullptr);
    EXPECT_EQ(view->eyebrowText()->text(), "NEWEST FIRST · FROM EVERY DEVICE");
    // Three local copies and the one from the phone.
    EXPECT_EQ(view->rowCount(), 4u);
    stage.tab->select("cloud:c1");
    EXPECT_EQ(view->deleteButton()->text(), "Delete everywhere");
    QTest::mouseClick(view->segment(ClipboardTabTexts::thisComputer), Qt::LeftButton);
    EXPECT_FALSE(stage.tab->allDevices());
    // The filter takes away the selected cloud row, so the selection falls back to a local one and
    // the delete button changes its title with it.
    EXPECT_EQ(view->rowCount(), 3u);
    EXPECT_EQ(view->deleteButton()->text(), "Delete");
    view->deleteButton()->click();
    settle();
    EXPECT_EQ(stage.history->records().size(), 2u);
}

TEST_F(ClipboardHistoryViewTest, ALongListBuildsItsRowsAsTheyComeNearAndKeepsTheirPictures) {
    for (int i = 0; i < 40; ++i) {
        stage.clock.advance(1s);
        stage.copyText("text " + std::to_string(i));
    }
    view->show();
    settle();
    // Newest first: 40 texts, "latest", the picture, "first words".
    ASSERT_EQ(view->rowCount(), 43u);
    EXPECT_NE(view->row(0), nullptr);
    // At 54 points a row, a view 600 high has room for about 11 rows; row 41 starts some 2200
    // points down and is not built.
    EXPECT_EQ(view->row(41), nullptr);

    // Selecting a far row scrolls it into view, built, with its picture.
    stage.tab->setSelectedIndex(41);
    settle();
    ASSERT_NE(view->row(41), nullptr);
    EXPECT_TRUE(view->row(41)->isSelected());
    EXPECT_FALSE(view->row(41)->visibleRegion().isEmpty());
    EXPECT_TRUE(view->row(41)->tile()->hasPicture());
    EXPECT_EQ(view->row(0), nullptr);

    // A new copy goes in at the top: the rows in view keep their widgets and their places on screen.
    EXPECT_GT(view->list()->verticalScrollBar()->value(), 0);
    ClipboardRow* seen = view->row(41);
    // Measured in the viewport, so the scroll offset counts: the place stays the same only if the
    // offset grows by as much as the new top row pushes the others down.
    const auto onScreen = [&](QWidget* row) { return row->mapTo(view->list()->viewport(), QPoint(0, 0)).y(); };
    const int place = onScreen(seen);
    stage.copyText("newest");
    settle();
    // The same widget under a new index: one row was added above it, so 41 became 42.
    EXPECT_EQ(view->row(42), seen);
    EXPECT_EQ(onScreen(seen), place);

    // Back at the top the picture row goes; brought back, it shows its picture at once.
    view->list()->verticalScrollBar()->setValue(0);
    EXPECT_EQ(view->row(42), nullptr);
    stage.tab->setSelectedIndex(42);
    QCoreApplication::processEvents();  // the scroll, without the loop that loads pictures
    ASSERT_NE(view->row(42), nullptr);
    // The row was given up above and no load has run since, so the picture can only come from
    // those the view keeps by row id.
    EXPECT_TRUE(view->row(42)->tile()->hasPicture());
}

TEST(ClipboardTabTextsTest, ChoicesOfTheView) {
    using namespace ClipboardTabTexts;
    EXPECT_EQ(noteTone("Sending…"), OrvanTone::neutral);
    EXPECT_EQ(noteTone("Only on this computer · files are never sent"), OrvanTone::neutral);
    // Same opening words as the note before it, but another tone: the reason after the dot
    // decides.
    EXPECT_EQ(noteTone("Only on this computer · over 20 MB"), OrvanTone::saffron);
    EXPECT_EQ(deviceSymbol("iphone"), "iphone");
    EXPECT_EQ(deviceSymbol("browser"), "globe");
    EXPECT_EQ(deviceSymbol("this computer"), "laptopcomputer");
    EXPECT_EQ(eyebrow(false, false), "On this computer · local history is off");
    EXPECT_EQ(emptyText(false, true), "What you copy on any of your devices appears here.");
    EXPECT_EQ(storageLine(true, std::nullopt), "On all devices · the newest 100 MB are kept");
}

}  // namespace
}  // namespace orvan

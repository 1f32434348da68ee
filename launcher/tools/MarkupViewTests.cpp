/*
 * Drives a real MarkupView through direct calls and simulated mouse and key events, then checks
 * its marks, the pasteboard and the finishing callback. The fixture shows a 300 by 200 picture,
 * and its ManualClock lets a test step past the copy note's delay without waiting. The window
 * tests at the end do without the fixture: they check the size rule and that opening a second
 * window closes the first. A QApplication must exist before the tests run, since they create
 * widgets and pump events.
 */
#include "launcher/tools/MarkupView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/tools/MarkupWindows.h"
#include "launcher/tools/ToolWidgets.h"
#include "os/pasteboard/SimulatedPasteboard.h"

namespace orvan {
namespace {

using Tool = Markup::Tool;

QImage blankImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // QImage leaves the pixels of a new image uninitialised, so the fill is what gives them a
    // defined value.
    image.fill(Qt::white);
    return image;
}

Bytes pngOf(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(data.begin(), data.end());
}

// Bytes that are no PNG give a null image of size 0 by 0, so the size checks in the tests also
// prove that decoding worked.
QImage decodedImage(const Bytes& png) {
    return QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG");
}

class MarkupViewTest : public ::testing::Test {
protected:
    // The order of these members matters: the loop takes the clock, and the view takes the
    // pasteboard and the loop and reports into `finished`. Declared last, the view is built last
    // and destroyed first.
    ManualClock clock;
    RunLoop loop{clock};
    SimulatedPasteboard pasteboard;
    // One entry per call of the view's callback: a PNG for send, nullopt for cancel.
    std::vector<std::optional<Bytes>> finished;
    MarkupView view{blankImage(300, 200), [this](std::optional<Bytes> data) { finished.push_back(std::move(data)); },
                    pasteboard, loop};

    void SetUp() override {
        view.resize(600, 456);
        // A child widget counts as visible only while its window is shown, so the isVisible()
        // checks depend on this call.
        view.show();
        QApplication::processEvents();
    }
    // Finds a button by its object name; an unknown name gives null, which the tests would then
    // dereference.
    QPushButton* button(const QString& name) { return view.findChild<QPushButton*>(name); }
};

TEST_F(MarkupViewTest, DragsMakeMarksThatUndoAndRedoTakeBackAndRestore) {
    EXPECT_FALSE(button("undo")->isEnabled());
    EXPECT_FALSE(button("redo")->isEnabled());
    // While the drag goes on, the mark lives in drawing() and not yet among the shapes.
    view.dragChanged({10, 10}, {40, 40});
    EXPECT_TRUE(view.drawing().has_value());
    EXPECT_TRUE(view.markup().shapes.empty());
    view.dragChanged({10, 10}, {80, 50});
    view.dragEnded({80, 50});
    ASSERT_EQ(view.markup().shapes.size(), 1u);
    // The mark keeps the start and the last position; the earlier (40, 40) was replaced by (80,
    // 50) and leaves no point behind.
    EXPECT_EQ(view.markup().shapes[0].points, (std::vector<MarkupPoint>{{10, 10}, {80, 50}}));
    EXPECT_EQ(view.markup().shapes[0].color, Markup::swatches()[0].color);
    EXPECT_TRUE(button("undo")->isEnabled());
    QTest::mouseClick(button("undo"), Qt::LeftButton);
    EXPECT_FALSE(button("undo")->isEnabled());
    EXPECT_TRUE(button("redo")->isEnabled());
    QTest::mouseClick(button("redo"), Qt::LeftButton);
    EXPECT_EQ(view.markup().shapes.size(), 1u);
}

TEST_F(MarkupViewTest, TheCanvasFitsThePictureAndPinsPointsToItsEdges) {
    QWidget* canvas = view.findChild<QWidget*>("markupCanvas");
    // 600 × 403 canvas: the 300 × 200 picture is scaled up, centred.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(1, canvas->height() / 2));
    // The release lies 40 pixels past the right and bottom edges, so the last point must be pinned
    // to the picture's far corner, (300, 200). Points are in picture coordinates, not canvas
    // pixels.
    const QPoint beyond(canvas->width() + 40, canvas->height() + 40);  // dragged past the picture
    QTest::mouseMove(canvas, beyond);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, beyond);
    ASSERT_EQ(view.markup().shapes.size(), 1u);
    const auto& points = view.markup().shapes[0].points;
    EXPECT_EQ(points.front().x, 0);
    EXPECT_EQ(points.back().x, 300);
    EXPECT_EQ(points.back().y, 200);
}

TEST_F(MarkupViewTest, TextIsPlacedWhereReleasedAndCommittedByTheNextStep) {
    view.selectTool(Tool::text);
    // With the text tool a drag draws nothing; the point of release, here (50, 60), sets the
    // place.
    view.dragChanged({5, 5}, {50, 60});
    EXPECT_FALSE(view.drawing().has_value());
    view.dragEnded({50, 60});
    ASSERT_TRUE(view.typing().has_value());
    auto* field = view.findChild<QLineEdit*>("markupText");
    EXPECT_TRUE(field->isVisible());
    QTest::keyClicks(field, "Look");
    view.selectSwatch(1);        // the pending text takes the new colour
    view.dragEnded({100, 100});  // a second place: the first text is kept
    ASSERT_EQ(view.markup().shapes.size(), 1u);
    EXPECT_EQ(view.markup().shapes[0].text, "Look");
    EXPECT_EQ(view.markup().shapes[0].color, Markup::swatches()[1].color);
    // The mark keeps the place where its typing began, not the (100, 100) of the release that
    // committed it.
    EXPECT_EQ(view.markup().shapes[0].points[0], (MarkupPoint{50, 60}));
    // The release at (100, 100) opened a second, still empty text. Changing the tool ends the
    // typing, and the count stays at 1.
    view.selectTool(Tool::pen);  // a blank text is dropped
    EXPECT_EQ(view.markup().shapes.size(), 1u);
    EXPECT_FALSE(view.typing().has_value());
}

TEST_F(MarkupViewTest, CopyWritesOnlyPNGAndShowsItsNoteForASecondAndAHalf) {
    view.selectTool(Tool::text);
    view.dragEnded({10, 10});
    view.editTyping("pending");
    QTest::mouseClick(button("copy"), Qt::LeftButton);
    EXPECT_EQ(view.markup().shapes.size(), 1u);  // the pending text went in first
    ASSERT_EQ(pasteboard.contents().size(), 1u);
    // One item with one representation: at() below throws if that single type is not PNG.
    ASSERT_EQ(pasteboard.contents()[0].data.size(), 1u);
    const Bytes& png = pasteboard.contents()[0].data.at(std::string(Pasteboard::pngType));
    // The copy has the picture's own size, not the size at which the canvas shows it.
    EXPECT_EQ(decodedImage(png).size(), QSize(300, 200));
    EXPECT_TRUE(view.copied());
    EXPECT_TRUE(view.findChild<ToolLabel*>("copiedNote")->isVisible());
    // Lets the work queued by the click run before the clock moves, so that the delay is counted
    // from the copy.
    loop.runUntilIdle();
    // The note must still show at 1499 ms and be gone at 1500 ms, which pins the limit from both
    // sides.
    loop.advance(std::chrono::milliseconds(1499));
    EXPECT_TRUE(view.copied());
    loop.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(view.copied());
    EXPECT_TRUE(finished.empty());  // the window stays open
}

TEST_F(MarkupViewTest, SendHandsThePictureOnAndCancelHandsNothing) {
    view.dragChanged({0, 0}, {20, 20});
    view.dragEnded({20, 20});
    QTest::mouseClick(button("send"), Qt::LeftButton);
    ASSERT_EQ(finished.size(), 1u);
    ASSERT_TRUE(finished[0].has_value());
    EXPECT_EQ(decodedImage(*finished[0]).size(), QSize(300, 200));
    // The view reports the cancel even after a send, so a second entry is expected here. Finishing
    // once per window is the work of MarkupWindows::present.
    QTest::mouseClick(button("cancel"), Qt::LeftButton);
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_FALSE(finished[1].has_value());
}

TEST(MarkupWindowTest, ContentSizeFollowsTheScreenAndThePicture) {
    EXPECT_EQ(markupContentSize({3840, 2160}, QSizeF(1512, 944)), QSizeF(1152, 704));
    // A small picture gets 520 by 376 whether the screen is known or not, while the large one
    // above stays below the screen's size: 1152 of 1512 wide and 704 of 944 high.
    EXPECT_EQ(markupContentSize({200, 100}, QSizeF(1512, 944)), QSizeF(520, 376));
    EXPECT_EQ(markupContentSize({1, 1}, std::nullopt), QSizeF(520, 376));
}

TEST(MarkupWindowTest, OpeningReplacesTheOpenWindowAndSendDeliversOnce) {
    ManualClock clock;
    RunLoop loop{clock};
    SimulatedPasteboard pasteboard;
    MarkupWindows windows;
    std::vector<Bytes> delivered;
    const MarkupWindowOptions options{
        .windows = &windows, .pasteboard = &pasteboard, .loop = &loop, .deliver = [&](Bytes b) {
            delivered.push_back(std::move(b));
        }};
    // Three bytes that do not decode as a picture open no window and leave the keeper empty.
    EXPECT_EQ(openMarkupWindow(Bytes{1, 2, 3}, options), nullptr);
    EXPECT_EQ(windows.current(), nullptr);

    // QPointer turns null when its widget is deleted, so the checks below can tell a deleted view
    // from one merely closed.
    QPointer<MarkupView> first = openMarkupWindow(pngOf(blankImage(40, 30)), options);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->window()->windowTitle(), "Mark up the area");
    QPointer<MarkupView> second = openMarkupWindow(pngOf(blankImage(1, 1)), options);
    QApplication::processEvents();
    // The replaced window finished with nothing, so `deliver` was not called for it.
    EXPECT_TRUE(delivered.empty());
    EXPECT_FALSE(first);  // closed, and gone
    ASSERT_TRUE(second);
    second->send();
    QApplication::processEvents();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(decodedImage(delivered[0]).size(), QSize(1, 1));
    EXPECT_EQ(windows.current(), nullptr);
    EXPECT_FALSE(second);
}

}  // namespace
}  // namespace orvan

/*
 * Checks the mark model, its rendering into pixels and PNG, and the bookkeeping that ends each
 * markup window once. The model tests drive begin, update and commit by hand as a drag would. The
 * rendering tests read single pixels of small white pictures, so they depend on the exact
 * coordinates and on the stroke width of 3 that a 300 × 200 picture gets. The window test uses a
 * fake window that counts its closes, and needs no screen.
 */
#include "launcher/tools/Markup.h"

#include <gtest/gtest.h>

#include <QImage>

#include "launcher/tools/MarkupRender.h"
#include "launcher/tools/MarkupWindows.h"

namespace orvan {
namespace {

using Tool = Markup::Tool;
const Rgba kRedInk{1, 0, 0, 1};

// An opaque white ground, so an untouched pixel reads exactly 255, 255, 255.
QImage blank(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The format is named, so bytes that are not PNG give a null image and not a picture of another
// kind.
QImage decoded(const Bytes& png) {
    return QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG");
}

// Full red over white passes, and so does an edge pixel covered by more than about half. The
// highlight's wash does not, as its green stays near 166, above the limit of 120.
bool reddish(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 120 && qBlue(pixel) < 120; }

TEST(MarkupTest, SizesFollowThePicturesShorterSide) {
    // 12.5 is 2000 / 160 and 71.43 is 2000 / 28. The same ratios give 1.25 and 7.14 for a shorter
    // side of 200, so the 3 and 16 expected here are lower limits.
    EXPECT_EQ(Markup::lineWidth(300, 200), 3);
    EXPECT_EQ(Markup::textSize(300, 200), 16);
    EXPECT_EQ(Markup::lineWidth(3200, 2000), 12.5);
    EXPECT_NEAR(Markup::textSize(3200, 2000), 71.43, 0.01);
}

TEST(MarkupTest, ToolsHaveFixedNamesAndOrder) {
    EXPECT_EQ(Markup::toolNamed("highlight"), Tool::highlight);
    EXPECT_FALSE(Markup::toolNamed("Highlight").has_value());
    EXPECT_EQ(Markup::displayName(Tool::pen), "Pen");
    EXPECT_EQ(Markup::symbol(Tool::text), "textformat");
    EXPECT_EQ(Markup::swatches()[0].name, "Madder");
    EXPECT_EQ(Markup::swatches()[4].color, (Rgba{0.9529, 0.9294, 0.8863, 1}));
}

TEST(MarkupTest, DragsBuildMarksAndCommitKeepsOnlyRealOnes) {
    // An arrow keeps two points, each update replacing the second, while a pen gains a point with
    // each update.
    Markup::Shape arrow = Markup::begin(Tool::arrow, kRedInk, {1, 1});
    Markup::update(arrow, {1, 1}, {5, 5});
    Markup::update(arrow, {1, 1}, {9, 4});
    EXPECT_EQ(arrow.points, (std::vector<MarkupPoint>{{1, 1}, {9, 4}}));
    Markup::Shape pen = Markup::begin(Tool::pen, kRedInk, {1, 1});
    Markup::update(pen, {1, 1}, {2, 2});
    Markup::update(pen, {1, 1}, {3, 3});
    EXPECT_EQ(pen.points.size(), 3u);

    Markup markup;
    // Text of white space alone and a pen without points are both dropped by commit, while text
    // with something in it keeps its outer spaces.
    markup.commit(Markup::label(kRedInk, {0, 0}, " \t "));
    markup.commit(Markup::Shape{.tool = Tool::pen});
    EXPECT_TRUE(markup.shapes.empty());
    markup.commit(Markup::label(kRedInk, {0, 0}, "  hi  "));
    EXPECT_EQ(markup.shapes.back().text, "  hi  ");
    markup.commit(arrow);
    markup.undo();
    EXPECT_EQ(markup.undone.size(), 1u);
    markup.redo();
    EXPECT_EQ(markup.shapes.back(), arrow);
    markup.undo();
    markup.commit(pen);  // a new mark ends all redo
    EXPECT_TRUE(markup.undone.empty());
    // Redo has nothing left to bring back, so the marks stay at two: the label and the pen.
    markup.redo();
    EXPECT_EQ(markup.shapes.size(), 2u);
    Markup empty;
    empty.undo();
    empty.redo();
    EXPECT_TRUE(empty.shapes.empty() && empty.undone.empty());
}

TEST(MarkupTest, RenderingDrawsEachToolInsideThePictureAtItsOwnSize) {
    const QImage picture = blank(300, 200);
    std::vector<Markup::Shape> shapes;
    Markup::Shape rectangle = Markup::begin(Tool::rectangle, kRedInk, {10, 10});
    Markup::update(rectangle, {10, 10}, {110, 60});
    shapes.push_back(rectangle);
    Markup::Shape thin = Markup::begin(Tool::rectangle, kRedInk, {200, 10});
    Markup::update(thin, {200, 10}, {202, 60});  // narrower than the stroke: nothing
    shapes.push_back(thin);
    Markup::Shape highlight = Markup::begin(Tool::highlight, kRedInk, {150, 120});
    Markup::update(highlight, {150, 120}, {250, 180});
    shapes.push_back(highlight);
    shapes.push_back(Markup::begin(Tool::pen, kRedInk, {40, 150}));  // a click: a dot

    const std::optional<QImage> output = renderMarkup(picture, shapes);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->size(), picture.size());
    EXPECT_EQ(output->format(), QImage::Format_RGBA8888_Premultiplied);
    // The stroke is 3 wide and drawn inward from x = 10, so it covers x 10 to 13: pixel 11 is red,
    // pixel 9 is untouched.
    EXPECT_TRUE(reddish(output->pixel(11, 30)));   // the stroke lies inside the rectangle
    EXPECT_FALSE(reddish(output->pixel(9, 30)));   // and not outside it
    EXPECT_FALSE(reddish(output->pixel(60, 30)));  // the inside stays clear
    EXPECT_EQ(output->pixel(201, 30), qRgb(255, 255, 255));
    // Green comes to 255 × 0.65 = 165.75, and red stays full because both colours have it at 255.
    const QRgb washed = output->pixel(200, 150);  // 35 % red over white
    EXPECT_EQ(qRed(washed), 255);
    EXPECT_NEAR(qGreen(washed), 166, 3);
    EXPECT_TRUE(reddish(output->pixel(40, 150)));
    EXPECT_FALSE(reddish(output->pixel(45, 150)));

    Markup::Shape text = Markup::label(kRedInk, {10, 100}, "Hello");
    const std::optional<QImage> labelled = renderMarkup(picture, {text});
    int red = 0;
    // Counting red pixels in the label's box, not comparing shapes, keeps the test independent of
    // the installed font.
    for (int y = 100; y < 120; ++y)
        for (int x = 10; x < 80; ++x) red += reddish(labelled->pixel(x, y)) ? 1 : 0;
    EXPECT_GT(red, 20);
    for (int x = 0; x < 300; ++x) EXPECT_FALSE(reddish(labelled->pixel(x, 98))) << x;  // its top is at 100
}

TEST(MarkupTest, TheOutputPNGIsTheCaptureItselfWithoutMarks) {
    const QImage picture = blank(3, 2);
    const QImage plain = decoded(markupPNG(picture, {}));
    EXPECT_EQ(plain.size(), QSize(3, 2));
    Markup::Shape arrow = Markup::begin(Tool::arrow, kRedInk, {1, 1});  // zero length: a dot and a head
    const QImage marked = decoded(markupPNG(picture, {arrow}));
    EXPECT_EQ(marked.size(), QSize(3, 2));
    EXPECT_TRUE(reddish(marked.pixel(1, 1)));
    // A null picture cannot be encoded, which shows up as empty bytes.
    EXPECT_TRUE(markupPNG(QImage(), {}).empty());
}

// Notifies from close() as well, as a real window does, so a finish that closes the window also
// sets off the observer and would show a second delivery.
class FakeWindow final : public MarkupWindow {
public:
    void close() override {
        ++closes;
        closing.notify();
    }
    Observable::Subscription observeWillClose(std::function<void()> handler) override {
        return closing.observe(std::move(handler));
    }
    int closes = 0;
    Observable closing;
};

TEST(MarkupWindowsTest, EachWindowFinishesOnceWhicheverWayItEnds) {
    MarkupWindows windows;
    std::vector<std::optional<Bytes>> delivered;
    auto first = std::make_shared<FakeWindow>();
    auto finishFirst = windows.present(first, [&](std::optional<Bytes> data) { delivered.push_back(data); });
    EXPECT_EQ(windows.current(), first);
    finishFirst(Bytes{1, 2});
    EXPECT_EQ(first->closes, 1);
    EXPECT_EQ(windows.current(), nullptr);
    // A second finish is ignored: no new delivery.
    finishFirst(Bytes{3});
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], (Bytes{1, 2}));

    auto second = std::make_shared<FakeWindow>();
    auto finishSecond = windows.present(second, [&](std::optional<Bytes> data) { delivered.push_back(data); });
    // Closing comes first here and delivers none, so the bytes of the later finish are dropped.
    second->close();  // the close button
    finishSecond(Bytes{4});
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_FALSE(delivered[1].has_value());
    EXPECT_EQ(second->closes, 1);

    auto third = std::make_shared<FakeWindow>();
    auto fourth = std::make_shared<FakeWindow>();
    auto finishThird = windows.present(third, [&](std::optional<Bytes> data) { delivered.push_back(data); });
    windows.present(fourth, [&](std::optional<Bytes> data) { delivered.push_back(data); });
    EXPECT_EQ(third->closes, 1);  // replaced: closed, nothing handed on
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_FALSE(delivered[2].has_value());
    EXPECT_EQ(windows.current(), fourth);
    // A finish kept from a replaced window must not close or clear the one that took its place.
    finishThird(Bytes{5});
    EXPECT_EQ(windows.current(), fourth);
    EXPECT_EQ(delivered.size(), 3u);
}

}  // namespace
}  // namespace orvan

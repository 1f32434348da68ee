/*
 * Checks the painting helpers by rendering into images and reading pixels back, and the eliding
 * helper by comparing its text with Qt's. The box cases pair a look with probes, which run through
 * painted and matches so that a failure names the case, the pixel and what it should have shown.
 * The card test draws the corners in two ways under the same clips and demands equal images.
 */
#include "ui/design/Painting.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QString>

#include <string>
#include <vector>

#include "ui/qt/Fonts.h"

namespace orvan::ui {
namespace {

// Boxes are painted at 40 × 30 on a clear image, filled red and lined blue; each probe names what one pixel
// shows. An edge half covered is what a half-point inset (or its lack) gives; a corner's pixel is clear only
// when that corner is round.
const QColor kFill(255, 0, 0);
// Fill and line share no colour channel, so red and blue tell them apart even in a pixel that is
// only partly covered.
const QColor kLine(0, 0, 255);

// What a probe expects of its pixel; the half states mean about half coverage, seen in the alpha.
enum class Shows { clear, fill, line, halfFill, halfLine };

// Coordinates are pixels of the 40 × 30 image, so x runs from 0 to 39 and y from 0 to 29.
struct Probe {
    int x;
    int y;
    Shows shows;
};

std::string describeShows(Shows shows) {
    switch (shows) {
        case Shows::clear: return "clear";
        case Shows::fill: return "fill";
        case Shows::line: return "line";
        case Shows::halfFill: return "half fill";
        case Shows::halfLine: return "half line";
    }
    // Reached only by a value that is none of the enumerators; the switch returns for each of
    // those.
    return {};
}

// Both ends count: near(a, 128, 8) accepts 120 to 136.
bool near(int value, int wanted, int tolerance) { return value >= wanted - tolerance && value <= wanted + tolerance; }

bool matches(QRgb pixel, Shows shows) {
    const int a = qAlpha(pixel);
    switch (shows) {
        case Shows::clear: return a == 0;
        case Shows::fill: return a == 255 && qRed(pixel) == 255 && qBlue(pixel) == 0;
        case Shows::line: return a == 255 && qBlue(pixel) == 255 && qRed(pixel) == 0;
        // An opaque colour over half a clear pixel leaves an alpha of about 128, with some room
        // for the rasteriser's rounding. The colour need only be present, while the other one must
        // be absent altogether.
        case Shows::halfFill: return near(a, 128, 8) && qRed(pixel) > 0 && qBlue(pixel) == 0;
        case Shows::halfLine: return near(a, 128, 8) && qBlue(pixel) > 0 && qRed(pixel) == 0;
    }
    return false;
}

QImage painted(const BoxLook& look) {
    QImage image(40, 30, QImage::Format_ARGB32);
    // A new QImage's pixels are uninitialised, so without this the probes for clear pixels would
    // read leftovers.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintBox(painter, QRectF(0, 0, 40, 30), look);
    return image;
}

// The edge probes at (20, 0) and (0, 15) lie well away from the corners, so they show the effect
// of inset and line width alone. A fill inset by 0.5 starts in the middle of pixel 0 and half
// covers it. A 1-point line centred at 0.5 spans 0 to 1, the whole pixel; centred on the edge
// itself it spans -0.5 to 0.5, and only half of it lands in the image.
TEST(PaintBoxTest, PutsFillLineCornersAndInsetWhereTheLookSays) {
    struct Case {
        std::string name;
        BoxLook look;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"square fill reaches every edge and corner",
         {.fill = kFill},
         {{0, 0, Shows::fill}, {39, 29, Shows::fill}, {20, 0, Shows::fill}}},
        {"round corners leave the corner pixels clear, the edges between them filled",
         {.fill = kFill, .radius = 8},
         {{0, 0, Shows::clear},
          {39, 0, Shows::clear},
          {0, 29, Shows::clear},
          {39, 29, Shows::clear},
          {20, 0, Shows::fill},
          {0, 15, Shows::fill},
          {20, 15, Shows::fill}}},
        {"a half-point inset half covers the edge pixels",
         {.fill = kFill, .inset = 0.5},
         {{20, 0, Shows::halfFill}, {0, 15, Shows::halfFill}, {20, 1, Shows::fill}, {39, 15, Shows::halfFill}}},
        {"a line centred on a half-point inset covers the edge pixels whole",
         {.line = kLine, .inset = 0.5},
         {{20, 0, Shows::line},
          {0, 15, Shows::line},
          {39, 15, Shows::line},
          {20, 29, Shows::line},
          {20, 1, Shows::clear},
          {20, 15, Shows::clear}}},
        {"a line centred on the edge itself half covers the edge pixels",
         {.line = kLine},
         {{20, 0, Shows::halfLine}, {20, 1, Shows::clear}}},
        {"a line inside the edge covers the edge pixels over the fill",
         {.fill = kFill, .line = kLine, .lineInside = true},
         {{20, 0, Shows::line}, {0, 15, Shows::line}, {20, 1, Shows::fill}, {20, 15, Shows::fill}}},
        {"a line inside the edge rounds half a point less, so its straight part starts where the fill's does",
         {.line = kLine, .radius = 8, .lineInside = true},
         {{8, 0, Shows::line}, {0, 8, Shows::line}, {0, 0, Shows::clear}}},
        {"a line inside the edge keeps the inset as well",
         {.fill = kFill, .line = kLine, .inset = 1, .lineInside = true},
         {{20, 0, Shows::clear}, {20, 1, Shows::line}, {20, 2, Shows::fill}}},
        {"a wider line inside the edge is that many pixels deep",
         {.line = kLine, .lineInside = true, .lineWidth = 2},
         {{20, 0, Shows::line}, {20, 1, Shows::line}, {20, 2, Shows::clear}, {1, 15, Shows::line}}},
        {"per-corner radii round only their corners",
         {.fill = kFill, .corners = Corners{.topLeft = 8, .bottomRight = 8}},
         {{0, 0, Shows::clear}, {39, 29, Shows::clear}, {39, 0, Shows::fill}, {0, 29, Shows::fill}}},
        {"corners given override the radius",
         {.fill = kFill, .radius = 8, .corners = Corners::all(0)},
         {{0, 0, Shows::fill}, {39, 29, Shows::fill}}},
        {"a dashed line leaves gaps along the edge",
         {.line = kLine, .inset = 0.5, .dashes = {4, 3}},
         {{2, 0, Shows::line}, {6, 0, Shows::clear}}},
        {"a rounded box's dashes run from its top left corner, where they always have",
         {.line = kLine, .radius = 8, .inset = 0.5, .dashes = {4, 3}},
         {{9, 0, Shows::clear}, {13, 0, Shows::line}, {16, 0, Shows::clear}, {20, 0, Shows::line}}},
    };
    for (const Case& c : cases) {
        const QImage image = painted(c.look);
        for (const Probe& p : c.probes) {
            const QRgb pixel = image.pixel(p.x, p.y);
            // EXPECT rather than ASSERT, so that one run reports every wrong pixel of every case.
            EXPECT_TRUE(matches(pixel, p.shows))
                << c.name << ": (" << p.x << ", " << p.y << ") should show " << describeShows(p.shows) << ", shows rgba("
                << qRed(pixel) << ", " << qGreen(pixel) << ", " << qBlue(pixel) << ", " << qAlpha(pixel) << ")";
        }
    }
}

TEST(PaintBoxTest, LeavesThePaintersPenBrushAndHintsAsTheyWere) {
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A pen and brush unlike anything paintBox sets, so a leftover of its own would be noticed.
    painter.setPen(QPen(Qt::green, 3));
    painter.setBrush(Qt::yellow);
    // Fill with a line inside takes the branch that changes pen and brush twice, the most there is
    // to undo.
    paintBox(painter, QRectF(0, 0, 40, 30), {.fill = kFill, .line = kLine, .radius = 6, .lineInside = true});
    EXPECT_EQ(painter.pen(), QPen(Qt::green, 3));
    EXPECT_EQ(painter.brush(), QBrush(Qt::yellow));
    // Antialiasing is off on a new painter and paintBox turns it on, so this fails if the hint is
    // not restored.
    EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
}

// What elidedRight hands back is what Qt's eliding gives, for texts that fit, that fit only just, that do not,
// and texts it must measure (letters outside Latin-1, a control character).
TEST(ElidedRightTest, GivesWhatQtsElidingGives) {
    // A bold and a regular font, one of them at a fractional size, so the comparison does not rest
    // on one set of metrics.
    for (const QFont& font : {ui::font(14, QFont::DemiBold), ui::font(12.5)}) {
        const QFontMetricsF metrics(font);
        // The plain Latin-1 texts may take the unmeasured way when the width is ample; the
        // ideographs and the tab must go to Qt at every width. The empty text has a natural width
        // of 0.
        for (const QString& text : {QStringLiteral("Application"), QStringLiteral("Atlas Tool 1"),
                                    QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"),
                                    QStringLiteral("Caf\u00e9 \u00dcber \u00c6sir"), QStringLiteral("\u6f22\u5b57 app"),
                                    QStringLiteral("tab\there"), QString()}) {
            const double natural = metrics.horizontalAdvance(text);
            // Widths below the natural one force eliding of any text that has a width. At the
            // natural width or a point more the text fits, though the bound by the widest advance
            // may not see it; the ample widths give that bound a chance to hold.
            for (const double width : {0.0, natural / 2, natural, natural + 1, natural * 3, 800.0}) {
                EXPECT_EQ(elidedRight(metrics, text, width), metrics.elidedText(text, Qt::ElideRight, width))
                    << text.toStdString() << " at " << width;
            }
        }
    }
}

// A card's corner squares drawn from the small card cornerCard gives show the pixels the whole card drawn
// clipped to them shows, for wide and tall cards, whole and fractional radii and a see-through line.
TEST(CardPiecesTest, ACornerDrawnFromItsSmallCardHasTheWholeCardsPixels) {
    struct Case {
        QSize size;
        double radius;
    };
    // The radii give corner squares of 15, 12 and 13 pixels and small cards of 32, 26 and 28. The
    // last card is only 40 high, so its small card is not much smaller than the whole.
    for (const Case& c : {Case{{1000, 460}, 14}, Case{{300, 2000}, 10.5}, Case{{61, 40}, 12}}) {
        const std::optional<CardPieces> pieces = cardPieces(c.size, c.radius);
        // Ends the test here when there are no pieces, since they are dereferenced below.
        ASSERT_TRUE(pieces);
        // The see-through line lets the fill beneath it count as well: a different overlap of the
        // two would change the pixels.
        const BoxLook look{.fill = QColor(250, 248, 244), .line = QColor(20, 30, 60, 90), .radius = c.radius,
                           .inset = 0.5};
        QImage whole(c.size, QImage::Format_ARGB32_Premultiplied);
        QImage cut(c.size, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        cut.fill(Qt::transparent);
        QPainter onWhole(&whole);
        QPainter onCut(&cut);
        for (const QRect& square : pieces->corners) {
            onWhole.save();
            // Both painters get the same clip, so the images can differ only through the box that
            // is drawn.
            onWhole.setClipRect(square);
            paintBox(onWhole, QRectF(QPointF(0, 0), QSizeF(c.size)), look);
            onWhole.restore();
            onCut.save();
            onCut.setClipRect(square);
            paintBox(onCut, QRectF(cornerCard(c.size, square)), look);
            onCut.restore();
        }
        // Both painters finish before their images are compared.
        onWhole.end();
        onCut.end();
        EXPECT_EQ(cut, whole) << c.size.width() << "x" << c.size.height() << " radius " << c.radius;
        // Guards against two images that are equal because both are blank: the outermost pixel
        // lies outside the arc, the square's innermost one in the fill.
        EXPECT_NE(whole.pixel(0, 0), whole.pixel(pieces->corners[0].right(), pieces->corners[0].bottom()))
            << "the corner is drawn";
    }
}

}  // namespace
}  // namespace orvan::ui

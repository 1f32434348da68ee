/*
 * Checks symbol drawing by looking at the pixels and the log records it leaves. The unknown name
 * relies on the set of logged names, which lasts as long as the process, so nothing may ask for
 * that name earlier in the same run.
 */
#include "ui/qt/Symbols.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "os/log/LogCapture.h"

namespace orvan::ui {
namespace {

TEST(SymbolsTest, KnownSymbolsDrawInTheirTintAndUnknownOnesDrawNothingAndLogOnce) {
    const QPixmap pixmap = symbolPixmap("info.circle", 14, QColor(201, 66, 58), 2);
    ASSERT_FALSE(pixmap.isNull());
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Only fully covered pixels are compared: at soft edges the premultiplied colour is
            // rounded and may differ a little from the tint.
            if (c.alpha() == 255) {
                ++inked;
                EXPECT_EQ(c.rgb(), QColor(201, 66, 58).rgb());
            }
        }
    // Without this, an empty pixmap would pass the loop above.
    EXPECT_GT(inked, 20);

    ScopedLogCapture logs;
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        drawSymbol(painter, "no.such.symbol", QRectF(0, 0, 40, 40), 14, Qt::black);
        drawSymbol(painter, "no.such.symbol", QRectF(0, 0, 40, 40), 14, Qt::black);
    }
    EXPECT_EQ(canvas, [] {
        QImage blank(40, 40, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }());
    EXPECT_EQ(logs->records().size(), 1u);
    EXPECT_TRUE(hasSymbol("doc.on.doc"));
}

// "app" (an older copy of the app in a list) draws a window with its title bar, not an empty square that
// would read as an unticked check box.
TEST(SymbolsTest, TheAppSymbolHasMoreThanAnOutline) {
    const QImage image = symbolPixmap("app", 24, Qt::black, 1).toImage().convertToFormat(QImage::Format_ARGB32);
    int inside = 0;
    // At 24 points the image is 29 pixels a side, so this looks at rows 7 to 13 and columns 9 to
    // 18, clear of the outer edge.
    for (int y = image.height() / 4; y < image.height() / 2; ++y)
        for (int x = image.width() / 3; x < image.width() * 2 / 3; ++x) inside += image.pixelColor(x, y).alpha() > 128;
    EXPECT_GT(inside, 0);
}

}  // namespace
}  // namespace orvan::ui

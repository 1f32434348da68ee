/*
 * Checks the tray image's geometry, size, colours and opacity by drawing it off screen and reading
 * single pixels back. The helpers below turn positions in points into device pixels and palette
 * colours into comparable values, so the expectations are written in the units of MenuBarIcon's
 * own constants. Count widths are measured with the same font call in the test, because they
 * depend on the fonts installed.
 */
#include "windows/views/MenuBarIcon.h"

#include <QFontMetricsF>
#include <QIcon>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan {
namespace {

TEST(MenuBarIcon, TheDiamondTouchesEachSideInTheMiddleAndLeavesTheCornersEmpty) {
    // Place (1, 2) lies just outside: |1 - 4| + |2 - 4| = 5, one more than the limit of 4. The
    // sort check compares rows first and columns second, as std::pair does.
    const auto& places = MenuBarIcon::diamond();
    auto has = [&](int i, int j) { return std::find(places.begin(), places.end(), std::pair{i, j}) != places.end(); };
    EXPECT_TRUE(has(0, 4) && has(8, 4) && has(4, 0) && has(4, 8) && has(4, 4));
    EXPECT_FALSE(has(0, 0) || has(0, 8) || has(8, 0) || has(8, 8) || has(1, 2));
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
}

TEST(MenuBarIcon, SizeAndDescriptionFollowTheCount) {
    const MenuBarIcon idle = menuBarIcon(false, false, 0);
    EXPECT_EQ(idle.width(), 16);
    EXPECT_EQ(idle.height(), 16);
    EXPECT_EQ(idle.accessibilityDescription(), "Orvan");
    EXPECT_TRUE(idle.countText().isEmpty());
    // A negative number counts as no running jobs, so the image keeps the bare mark's width.
    EXPECT_EQ(menuBarIcon(false, false, -3).width(), 16);

    const MenuBarIcon busy = menuBarIcon(false, false, 12);
    const double digits = QFontMetricsF(ui::monoFont(12, QFont::DemiBold)).horizontalAdvance("12");
    // 16 for the mark, 4 for the gap, then the digits' width rounded up: digits 14.4 points wide
    // would give 16 + 4 + 15 = 35.
    EXPECT_EQ(busy.width(), 16 + 4 + std::ceil(digits));
    EXPECT_EQ(busy.accessibilityDescription(), "Orvan, 12 running");
    EXPECT_EQ(busy.countText(), "12");
    const QImage image = busy.render(2, Appearance::dark);
    EXPECT_EQ(image.width(), static_cast<int>(std::ceil(busy.width() * 2)));
    EXPECT_EQ(image.height(), 32);
}

// The colour at a point given in points.
QRgb pixelAt(const QImage& image, double x, double y) {
    // The cast cuts off the fraction: at ratio 4, 8.15 points become 32.6 and so pixel 32. The
    // point has to lie inside the image.
    const double r = image.devicePixelRatio();
    return image.pixel(static_cast<int>(x * r), static_cast<int>(y * r));
}
QRgb rgba(OrvanColor color, Appearance appearance) { return ui::color(color, appearance).rgba(); }

TEST(MenuBarIcon, RecordingPutsARedDotInTheMiddleAndStopsBeingATemplate) {
    // Dot j starts at unit * j and is cell wide, so its centre is half a cell further: 1.78 * 4 +
    // 2.08 / 2 is about 8.15 points.
    const double middle = MenuBarIcon::unit * 4 + MenuBarIcon::cell / 2;
    const double aSquare = MenuBarIcon::unit * 0 + MenuBarIcon::cell / 2;  // row 4, column 0
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        const MenuBarIcon plain = menuBarIcon(false, false, 0);
        EXPECT_TRUE(plain.isTemplate());
        const QImage p = plain.render(4, appearance);
        EXPECT_EQ(pixelAt(p, middle, middle), rgba(OrvanColor::textPrimary, appearance));
        EXPECT_EQ(qAlpha(pixelAt(p, 0.5, 0.5)), 0);  // a corner of the grid
        EXPECT_EQ(pixelAt(p, aSquare, middle), rgba(OrvanColor::textPrimary, appearance));

        const MenuBarIcon recording = menuBarIcon(true, false, 0);
        EXPECT_FALSE(recording.isTemplate());
        const QImage r = recording.render(4, appearance);
        EXPECT_EQ(pixelAt(r, middle, middle), rgba(OrvanColor::madder, appearance));
        // Only the centre changes colour; an outer dot keeps the text colour while recording.
        EXPECT_EQ(pixelAt(r, aSquare, middle), rgba(OrvanColor::textPrimary, appearance));
    }
}

TEST(MenuBarIcon, DimmedDrawsMarkAndCountAtHalfOpacity) {
    const double middle = MenuBarIcon::unit * 4 + MenuBarIcon::cell / 2;
    // Takes the strongest alpha from column fromX to the right edge, since antialiased digits have
    // no pixel known in advance to be solid.
    auto maxAlphaOfCount = [](const QImage& image, double fromX) {
        int alpha = 0;
        for (int x = static_cast<int>(fromX * image.devicePixelRatio()); x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y) alpha = std::max(alpha, image.pixelColor(x, y).alpha());
        return alpha;
    };
    const QImage full = menuBarIcon(false, false, 7).render(2, Appearance::light);
    // Dots are 1.17 units wide at a pitch of one unit, so neighbours overlap. Halving each dot by
    // itself would leave about 191 of 255 where two meet.
    const QImage dim = menuBarIcon(false, true, 7).render(2, Appearance::light);
    EXPECT_EQ(qAlpha(pixelAt(full, middle, middle)), 255);
    EXPECT_NEAR(qAlpha(pixelAt(dim, middle, middle)), 128, 1);
    // 20 points is the mark's 16 plus the gap of 4, where the digits begin.
    EXPECT_EQ(maxAlphaOfCount(full, 20), 255);
    EXPECT_NEAR(maxAlphaOfCount(dim, 20), 128, 1);
    // Where the dots overlap the mark is no darker: nowhere in it is more than half opaque.
    EXPECT_LE(maxAlphaOfCount(dim, 0), 129);
}

TEST(MenuBarIcon, TheTrayIconHoldsEverySizeAtOneAndTwoTimes) {
    // A height of 32 can come from the 32 image at 1x or the 16 image at 2x.
    const QIcon icon = menuBarIcon(true, false, 3).icon(Appearance::dark);
    const auto sizes = icon.availableSizes();
    for (const int h : {16, 22, 24, 32, 44, 64})
        EXPECT_TRUE(std::any_of(sizes.begin(), sizes.end(), [h](const QSize& s) { return s.height() == h; })) << h;
}

}  // namespace
}  // namespace orvan

// Texts shaped ahead draw the pixels QPainter::drawText draws, for the rows' fonts and wherever a row puts them.
#include "launcher/panel/items/ShapedTexts.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "launcher/panel/items/LauncherItemListView.h"
#include "ui/qt/Fonts.h"

namespace orvan {
namespace {

// Runs the event loop until the queue is empty. Shaping happens in zero-delay timer turns posted
// by prepare(), so without this nothing is ever shaped in a test. The bound of 1000 passes turns a
// queue that never drains into a failed expectation instead of a hang.
void finishPreparing() {
    for (int i = 0; i < 1000 && ShapedTexts::preparing(); ++i) QCoreApplication::processEvents();
}

QImage drawn(const std::function<void(QPainter&)>& draw) {
    QImage image(QSize(420, 48), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A colour other than the painter's default black, so that glyph runs drawn without the
    // painter's pen would differ in the pixels.
    painter.setPen(QColor(30, 40, 200));
    draw(painter);
    return image;
}

class ShapedTextsTest : public ::testing::Test {
protected:
    // The store is one static for the whole process: a text kept by an earlier test would
    // otherwise count as prepared here. A timer still pending from before does nothing, because
    // forget() also clears turnPosted, which its callback checks.
    void SetUp() override { ShapedTexts::forget(); }
    void TearDown() override { ShapedTexts::forget(); }
};

TEST_F(ShapedTextsTest, APreparedTextDrawsTheSamePixelsAsDrawText) {
    const QFont fonts[] = {ui::font(14, QFont::DemiBold), ui::font(12.5), ui::font(11, QFont::Bold)};
    const std::vector<QString> texts = {"Atlas Tool 1", "Application", "Wij fi ffl AV Ta.", "Écran — ünïcode",
                                        "Quartz Tool 2"};
    // Mostly fractional baselines: draw() places the runs at the baseline less the line's ascent,
    // and an error in that sum, or a rounding drawText does not make, shows in the antialiased
    // edges.
    const QPointF places[] = {{56, 20.5}, {56.25, 21}, {68.6, 17.33}, {3.8, 30.01}};
    // Three fonts of five texts queue 15 entries, fewer than the 24 of one turn.
    for (const QFont& font : fonts) ShapedTexts::prepare(font, texts);
    EXPECT_TRUE(ShapedTexts::preparing()) << "shaped on the event loop, not in the call";
    finishPreparing();
    for (const QFont& font : fonts) {
        for (const QString& text : texts) {
            // Needed before the comparison: draw() falls back to drawText for a text that is not
            // kept, and the images would then match without any kept shaping being used.
            ASSERT_TRUE(ShapedTexts::prepared(font, text)) << text.toStdString();
            for (const QPointF& at : places) {
                const QImage shaped = drawn([&](QPainter& p) { ShapedTexts::draw(p, font, at, text); });
                const QImage plain = drawn([&](QPainter& p) {
                    p.setFont(font);
                    p.drawText(at, text);
                });
                EXPECT_EQ(shaped, plain) << text.toStdString() << " in " << font.key().toStdString() << " at "
                                         << at.x() << "," << at.y();
            }
        }
    }
}

// A list longer than one turn shapes (a desktop's hundred applications) is shaped whole over the turns after it.
TEST_F(ShapedTextsTest, AListLongerThanATurnIsShapedWholeOverTheNextTurns) {
    const QFont font = ui::font(14, QFont::DemiBold);
    std::vector<QString> texts;
    // At 24 a turn, 100 texts take five turns (four of 24, then 4), so this passes only if turn()
    // posts the next one while texts wait.
    for (int i = 0; i < 100; ++i) texts.push_back(QString("Application %1").arg(i));
    ShapedTexts::prepare(font, texts);
    finishPreparing();
    EXPECT_FALSE(ShapedTexts::preparing());
    for (const QString& text : texts) EXPECT_TRUE(ShapedTexts::prepared(font, text)) << text.toStdString();
}

TEST_F(ShapedTextsTest, ATextPreparedInOneFontIsDrawnInAnotherFromScratch) {
    const QFont prepared = ui::font(14, QFont::DemiBold);
    const QFont other = ui::font(18);
    ShapedTexts::prepare(prepared, {"Harbor Tool 1"});
    finishPreparing();
    EXPECT_FALSE(ShapedTexts::prepared(other, "Harbor Tool 1"));
    // Here the font has an entry but the text is not in it, the other way for a lookup to miss.
    EXPECT_FALSE(ShapedTexts::prepared(prepared, "Harbor Tool 2"));
    const QImage drawnOther = drawn([&](QPainter& p) { ShapedTexts::draw(p, other, {10, 30}, "Harbor Tool 1"); });
    const QImage plainOther = drawn([&](QPainter& p) {
        p.setFont(other);
        p.drawText(QPointF(10, 30), "Harbor Tool 1");
    });
    const QImage drawnPrepared =
        drawn([&](QPainter& p) { ShapedTexts::draw(p, prepared, {10, 30}, "Harbor Tool 1"); });
    EXPECT_EQ(drawnOther, plainOther);
    // Shows that the two fonts paint differently, so the equality above could not hold had the
    // other font's runs been drawn.
    EXPECT_NE(drawnOther, drawnPrepared);
}

TEST_F(ShapedTextsTest, ADeviceOfAnotherResolutionDrawsItsOwnSize) {
    const QFont font = ui::font(14, QFont::DemiBold);
    ShapedTexts::prepare(font, {"Lantern Tool 1"});
    finishPreparing();
    // With font and text both kept, only the device's resolution can send draw() to drawText
    // below.
    ASSERT_TRUE(ShapedTexts::prepared(font, "Lantern Tool 1"));
    const auto onFine = [](const std::function<void(QPainter&)>& draw) {
        QImage image(QSize(420, 64), QImage::Format_ARGB32_Premultiplied);
        // 7559 dots a metre × 0.0254 is 191.9986, which rounds to 192; draw() looks for an entry
        // of that resolution, while prepare() kept the text at layoutDpi().
        image.setDotsPerMeterX(7559);  // 192 dots an inch: the font's points are twice the pixels
        image.setDotsPerMeterY(7559);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        draw(painter);
        return image;
    };
    const QImage shaped = onFine([&](QPainter& p) { ShapedTexts::draw(p, font, {8, 40}, "Lantern Tool 1"); });
    const QImage plain = onFine([&](QPainter& p) {
        p.setFont(font);
        p.drawText(QPointF(8, 40), "Lantern Tool 1");
    });
    EXPECT_EQ(shaped, plain);
}

TEST_F(ShapedTextsTest, AnApplicationRowDrawsTheSamePixelsWithItsTextsPrepared) {
    InstalledApplication app;
    app.url = "/usr/share/applications/atlas.desktop";
    app.name = "Atlas Tool 1";
    const auto picture = [&](bool highlighted) {
        LauncherItemRow row(LauncherItem{app}, 0, highlighted);
        row.resize(460, static_cast<int>(LauncherItemRow::kHeight));
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        row.render(&image);
        return image;
    };
    // Both reference pictures have to be drawn before the name is prepared, while the row still
    // draws it through drawText.
    const QImage plain = picture(false);
    const QImage plainHighlighted = picture(true);
    LauncherItemRow::prepareApplicationTexts({app.name});
    // Preparing only queues the name; it is shaped once the event loop runs.
    EXPECT_FALSE(LauncherItemRow::applicationTextsPrepared(app.name));
    finishPreparing();
    ASSERT_TRUE(LauncherItemRow::applicationTextsPrepared(app.name));
    EXPECT_EQ(picture(false), plain);
    // The kept runs hold no pen, so one shaping serves both states of the row.
    EXPECT_EQ(picture(true), plainHighlighted);
}

}  // namespace
}  // namespace orvan

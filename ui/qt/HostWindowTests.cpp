/*
 * Takes one window through present, close and present again, checking its position each time and
 * that its view survives.
 */
#include "ui/qt/HostWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvan::ui {
namespace {

TEST(HostWindowTest, PresentsCentredAndSurvivesBeingClosed) {
    HostWindow host(new QLabel("Permissions"), "Permissions");
    host.content()->setFixedSize(300, 200);
    host.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    const QPoint offCentre = host.frameGeometry().center() - screenCentre;
    // Centres are whole pixels, so halving an odd size rounds; two pixels of slack absorb that.
    EXPECT_LE(std::abs(offCentre.x()), 2);
    EXPECT_LE(std::abs(offCentre.y()), 2);
    // A QPointer turns null when its widget is destroyed, so the check after closing can detect a
    // deletion without touching freed memory.
    QPointer<QWidget> content = host.content();
    host.close();
    EXPECT_FALSE(host.isVisible());
    ASSERT_FALSE(content.isNull());  // kept for the next time
    host.move(10, 10);
    host.present();  // shown again where it was, not centred anew
    EXPECT_TRUE(host.isVisible());
    EXPECT_EQ(host.pos(), QPoint(10, 10));
}

}  // namespace
}  // namespace orvan::ui

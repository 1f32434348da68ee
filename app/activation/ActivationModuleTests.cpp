#include "app/activation/ActivationModule.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"

namespace orvan {
namespace {

// A part shown before it had a parent is met as a window; once placed in another window it is not the window to
// bring forward (under X11 that asked the part for a native window, and the whole window around it became native).
TEST(ActivationModuleTest, APartShownBeforeItWasPlacedIsNotTheWindowBroughtForward) {
    ManualClock clock;
    RunLoop loop{clock};
    ui::SimulatedWindowActivation desktop;
    ActivationModule activation({loop, desktop});

    auto main = std::make_unique<QWidget>();
    main->setObjectName("main");
    main->show();
    auto* part = new QWidget;
    part->setObjectName("part");
    part->show();  // a window of its own for a moment
    auto* layout = new QVBoxLayout(main.get());
    layout->addWidget(part);
    part->show();
    ASSERT_FALSE(part->isWindow());

    EXPECT_EQ(activation.frontWindow(), main.get());
    activation.activateApp();
    loop.runUntilIdle();
    ASSERT_EQ(desktop.calls().size(), 1u);
    EXPECT_EQ(desktop.calls()[0].window, "main");
    EXPECT_FALSE(part->testAttribute(Qt::WA_NativeWindow));
}

// What a route shows or raises is what is activated, whatever the window system reports made active meanwhile;
// once it is hidden before the activation is made, nothing is brought forward in its place.
TEST(ActivationModuleTest, TheWindowARouteBroughtForwardIsTheOneActivated) {
    ManualClock clock;
    RunLoop loop{clock};
    ui::SimulatedWindowActivation desktop;
    ActivationModule activation({loop, desktop});
    QWidget first;
    first.setObjectName("first");
    QWidget second;
    second.setObjectName("second");
    first.show();
    second.show();

    activation.activateWhat([&] { first.raise(); });
    QEvent late(QEvent::WindowActivate);  // the desktop's answer to an earlier request, come late
    QApplication::sendEvent(&second, &late);
    loop.runUntilIdle();
    ASSERT_EQ(desktop.calls().size(), 1u);
    EXPECT_EQ(desktop.calls()[0].window, "first");
    // The same answer arriving while the route still runs, after it raised its window.
    activation.activateWhat([&] {
        first.raise();
        QEvent during(QEvent::WindowActivate);
        QApplication::sendEvent(&second, &during);
    });
    loop.runUntilIdle();
    ASSERT_EQ(desktop.calls().size(), 2u);
    EXPECT_EQ(desktop.calls()[1].window, "first");

    activation.activateWhat([&] { second.raise(); });
    second.hide();
    loop.runUntilIdle();
    EXPECT_EQ(desktop.calls().size(), 2u);

    QEvent met(QEvent::WindowActivate);
    QApplication::sendEvent(&first, &met);
    activation.activateWhat([] {});  // a route that brought nothing forward: the window met last
    loop.runUntilIdle();
    ASSERT_EQ(desktop.calls().size(), 3u);
    EXPECT_EQ(desktop.calls()[2].window, "first");
}

}  // namespace
}  // namespace orvan

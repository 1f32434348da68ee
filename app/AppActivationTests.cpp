/*
 * Emits Qt's state signal by hand, so no real window has to gain or lose focus.
 */
#include "app/AppActivation.h"

#include <QGuiApplication>
#include <QObject>

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(AppActivationTest, CallsBackOnEachReturnWhileTheContextLives) {
    int calls = 0;
    auto context = std::make_unique<QObject>();
    onAppActivated(context.get(), [&] { ++calls; });
    for (Qt::ApplicationState state :
         {Qt::ApplicationInactive, Qt::ApplicationActive, Qt::ApplicationInactive, Qt::ApplicationActive}) {
        Q_EMIT qGuiApp->applicationStateChanged(state);
    }
    // Two of the four states are active, hence two calls; destroying the context then keeps the
    // count at 2.
    EXPECT_EQ(calls, 2);
    context.reset();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace orvan

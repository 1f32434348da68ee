/*
 * Feeds the application made-up state changes and quit events and checks which callbacks run, in
 * which order, and that they stop once the context is destroyed.
 */
#include "app/launch/AppActivation.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(AppActivationTest, CallsBackOnEachReturnWhileTheContextLives) {
    int calls = 0;
    auto context = std::make_unique<QObject>();
    onAppActivated(context.get(), [&] { ++calls; });
    for (Qt::ApplicationState state :
         {Qt::ApplicationInactive, Qt::ApplicationActive, Qt::ApplicationInactive, Qt::ApplicationActive}) {
        // Emitting the signal directly needs no real window. Two of the four states are active, so
        // two calls are expected.
        Q_EMIT qGuiApp->applicationStateChanged(state);
    }
    EXPECT_EQ(calls, 2);
    context.reset();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(calls, 2);
}

// Stands in for the application's own handling of a quit: it notes the event and returns true,
// which ends delivery there.
class Swallow final : public QObject {
public:
    explicit Swallow(std::function<void()> quit) : quit_(std::move(quit)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Quit) return false;
        quit_();
        return true;
    }

private:
    std::function<void()> quit_;
};

TEST(AppActivationTest, AQuitRequestIsSeenBeforeTheWindowsCloseAndOnlyWhileTheContextLives) {
    std::vector<std::string> seen;
    // Filters run newest first: this one, installed before the watch, keeps the request from the
    // application itself (which would close the test's windows).
    Swallow swallow([&] { seen.push_back("closing windows"); });
    qGuiApp->installEventFilter(&swallow);
    auto context = std::make_unique<QObject>();
    onAppQuitting(context.get(), [&] { seen.push_back("quitting"); });
    // An event of another type must reach neither callback.
    QEvent other(QEvent::User);
    QCoreApplication::sendEvent(qGuiApp, &other);
    EXPECT_TRUE(seen.empty());
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qGuiApp, &quit);
    EXPECT_EQ(seen, (std::vector<std::string>{"quitting", "closing windows"}));
    context.reset();
    // With the context gone only the swallowing filter answers, which adds one more "closing
    // windows" and no "quitting".
    QCoreApplication::sendEvent(qGuiApp, &quit);
    EXPECT_EQ(seen, (std::vector<std::string>{"quitting", "closing windows", "closing windows"}));
}

}  // namespace
}  // namespace orvan

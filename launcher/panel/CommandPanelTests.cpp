#include "launcher/panel/CommandPanel.h"
#include "launcher/panel/KeyboardPrimer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "os/log/LogCapture.h"
#include "tests/support/launcher/PanelFakes.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {
namespace {

using Mode = AppState::Mode;

class CommandPanelTest : public testing::LauncherPanelTest {
protected:
    void SetUp() override {
        make();
        auto* content = new QWidget();
        field = new QLineEdit(content);
        field->setObjectName("query");
        panel = std::make_unique<CommandPanel>(content, *state, keys);
    }
    void TearDown() override { panel.reset(); }

    std::shared_ptr<UserDefaults> keyDefaults = UserDefaults::inMemory();
    OrvanKeyMap keys{*keyDefaults};
    QLineEdit* field = nullptr;
    std::unique_ptr<CommandPanel> panel;
};

TEST_F(CommandPanelTest, IsAFramelessToolWindowAboveOthersThatAQuittingAppCanClose) {
    QWidget& window = panel->widget();
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.windowTitle(), "Orvan");
    EXPECT_EQ(window.minimumSize(), QSize(640, 480));
    int closes = 0;
    panel->onCloseRequested = [&] { ++closes; };
    panel->makeKeyAndOrderFront();
    EXPECT_TRUE(panel->isVisible());
    // The app's own close (all windows close when it quits) goes through, or the quit would stop; the window
    // stays for the next showing. (A close by the window manager is refused and left to the controller.)
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(panel->exists());
    EXPECT_EQ(closes, 0);
    panel->makeKeyAndOrderFront();
    panel->setFrame({10, 20, 800, 600});
    EXPECT_EQ(panel->frame(), (PanelRect{10, 20, 800, 600}));
    panel->setAlpha(0.5);
    EXPECT_NEAR(panel->alpha(), 0.5, 0.01);
    panel->orderOut();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(CommandPanelTest, KeysReachTheRouterBeforeTheFocusedViewAndReturnIsLogged) {
    ScopedLogCapture log;
    panel->makeKeyAndOrderFront();
    QApplication::setActiveWindow(&panel->widget());
    field->setFocus();
    state->setMode(Mode::calculator);
    QTest::keyClick(field, Qt::Key_7);
    ASSERT_EQ(calculator.calls.size(), 1u);
    EXPECT_EQ(calculator.calls.front(), "press 7");
    EXPECT_EQ(field->text(), "");  // the router took it
    state->setMode(Mode::actions);
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(field->text(), "a");  // not a launcher key: the field gets it
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(log->containsText("launcher keyDown Return"));
    EXPECT_TRUE(log->containsText("launcher keyUp Return"));
}

TEST_F(CommandPanelTest, AReleaseInThePresssPlaceAndTimeIsLoggedToo) {
    ScopedLogCapture log;
    panel->makeKeyAndOrderFront();
    QApplication::setActiveWindow(&panel->widget());
    field->setFocus();
    // A release made where the press was, with the press's time, as an optimised build's event loop may make it.
    std::optional<QKeyEvent> event;
    event.emplace(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    event->setTimestamp(42);
    QApplication::sendEvent(field, &*event);
    event.reset();
    event.emplace(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    event->setTimestamp(42);
    QApplication::sendEvent(field, &*event);
    EXPECT_TRUE(log->containsText("launcher keyDown Return"));
    EXPECT_TRUE(log->containsText("launcher keyUp Return"));
}

TEST_F(CommandPanelTest, AnOpenPopoverHasTheKeysBeforeThePanel) {
    panel->makeKeyAndOrderFront();
    QApplication::setActiveWindow(&panel->widget());
    field->setFocus();
    state->setMode(Mode::actions);
    state->setQuery("kept");
    QWidget popover(&panel->widget(), Qt::Popup);
    popover.show();
    ASSERT_EQ(QApplication::activePopupWidget(), &popover);
    QTest::keyClick(&popover, Qt::Key_Escape);
    EXPECT_EQ(state->query(), "kept");  // the panel's Escape did not run
    EXPECT_FALSE(popover.isVisible());  // the popover's did
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(state->query(), "");  // with the popover closed, the panel's Escape clears the query
}

TEST_F(CommandPanelTest, CopyInAResultCopiesTheFieldsSelection) {
    panel->makeKeyAndOrderFront();
    QApplication::setActiveWindow(&panel->widget());
    field->setText("selected part");
    field->setFocus();
    field->selectAll();
    state->setMode(Mode::result);
    stage().result("whole");
    EXPECT_TRUE(panel->route(Shortcut{'c', Shortcut::command}));
    EXPECT_FALSE(pasteboard.string());  // the field's own copy went to the system clipboard, not the launcher's
}

TEST_F(CommandPanelTest, AnActivationWithATextFieldFocusedPrimesTheKeyboardUntilItOnceWent) {
    std::vector<std::pair<QWidget*, std::uint32_t>> sent;
    bool goes = false;
    panel->primeKeyboard = [&](QWidget& window, std::uint32_t time) {
        sent.emplace_back(&window, time);
        return goes;
    };
    auto* button = new QPushButton("button", field->parentWidget());
    button->setFocusPolicy(Qt::StrongFocus);
    button->setFocus();
    panel->setActivationTime(1234);
    QWidget& window = panel->widget();
    const auto settle = [] { QTest::qWait(CommandPanel::primeKeyboardDelayMs * 3); };
    const auto activateAgain = [&] {
        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(&window);
        settle();
    };
    panel->makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    settle();
    EXPECT_TRUE(sent.empty()) << "a button takes no text: Qt's compose table is read only for a text field's key";
    field->setFocus();
    activateAgain();  // no keyboard to send on: tried again at the next activation
    activateAgain();
    goes = true;
    activateAgain();
    activateAgain();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent.back().first, &window);
    EXPECT_EQ(sent.back().second, 1234u);  // the launcher key's time, as the person's next key would carry
}

TEST_F(CommandPanelTest, TheKeyWithoutSymbolReachesNoWidgetAndTheNextKeysDo) {
    panel->makeKeyAndOrderFront();
    QApplication::setActiveWindow(&panel->widget());
    field->setFocus();
    struct Seen : QObject {
        std::vector<QEvent::Type> types;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) types.push_back(event->type());
            return false;
        }
    } seen;
    field->installEventFilter(&seen);
    const auto send = [&](QEvent::Type type, int key, quint32 code, const QString& text = {}) {
        QKeyEvent event(type, key, Qt::NoModifier, code, 0, 0, text);
        QApplication::sendEvent(field, &event);
    };
    swallowKeyWithoutSymbol(250);
    send(QEvent::KeyPress, Qt::Key_A, 250, "a");  // a key with a symbol on that code is not the one sent
    send(QEvent::KeyPress, 0, 250);
    send(QEvent::KeyRelease, 0, 250);
    send(QEvent::KeyPress, 0, 250);  // after the release: through again
    EXPECT_EQ(seen.types, (std::vector<QEvent::Type>{QEvent::KeyPress, QEvent::KeyPress}));
    EXPECT_EQ(field->text(), "a");
}

}  // namespace
}  // namespace orvan

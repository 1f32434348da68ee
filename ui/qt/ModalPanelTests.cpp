// A confirmation's panel on Qt's offscreen platform: a dialog window over the window it asks for, modal to it,
// with no window buttons; without a window, modal to the whole app.
#include "ui/qt/ModalPanel.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace orvan::ui {
namespace {

TEST(ModalPanel, IsADialogOverItsWindowWithoutWindowButtons) {
    QWidget window;
    auto* inside = new QWidget(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (QWidget* over : {static_cast<QWidget*>(inside), static_cast<QWidget*>(nullptr)}) {
        SCOPED_TRACE(over != nullptr ? "over a window" : "over nothing");
        auto panel = std::make_unique<QWidget>();
        makeModalPanel(*panel, over, "Quit Orvan?");
        EXPECT_EQ(panel->windowType(), Qt::Dialog);
        for (const Qt::WindowType button : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                            Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint})
            EXPECT_FALSE(panel->windowFlags().testFlag(button)) << button;
        EXPECT_EQ(panel->windowTitle(), "Quit Orvan?");
        ASSERT_NE(panel->windowHandle(), nullptr);
        EXPECT_EQ(panel->windowHandle()->transientParent(), over != nullptr ? window.windowHandle() : nullptr);
        EXPECT_EQ(panel->windowModality(), over != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        // Showing it keeps what it was made: the flags and the window it stands over.
        EXPECT_EQ(panel->windowType(), Qt::Dialog);
        EXPECT_EQ(panel->windowHandle()->transientParent(), over != nullptr ? window.windowHandle() : nullptr);
    }
}

}  // namespace
}  // namespace orvan::ui

/*
 * Checks that copied text reaches the clipboard and that choosing files opens a dialog and returns
 * at once, with the result coming later through the callback.
 */
#include "chat/window/QtChatDesktop.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QTest>

#include <gtest/gtest.h>

#include "base/async/RunLoop.h"
#include "ui/qt/PortalScreenshot.h"

namespace orvan {
namespace {

TEST(QtChatDesktopTest, CopiesAndAsksForFilesWithoutBlocking) {
    // No bus connection was opened under the name "none", so no portal can answer and the chooser
    // is Qt's own dialog, which the test can find and close.
    ui::PortalScreenshot screenshot(QDBusConnection("none"));
    QtChatDesktop desktop({{}, {}, screenshot, "/tmp", nullptr, nullptr, QDBusConnection("none")});

    desktop.copyText("answer");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "answer");

    std::optional<std::vector<std::filesystem::path>> chosen;
    desktop.chooseFiles("Add files: up to 3 per chat, and up to 4 images per message.",
                        [&](std::vector<std::filesystem::path> files) { chosen = std::move(files); });
    QFileDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "chooseFiles") dialog = qobject_cast<QFileDialog*>(widget);
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->windowTitle(), "Add files");
    EXPECT_FALSE(chosen);  // open() returned at once
    // Cancelling must still call back, with an empty list, so a caller is not left waiting.
    dialog->reject();
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->empty());
}

}  // namespace
}  // namespace orvan

/*
 * Carries out the chat's requests to the desktop through the clipboard, the file chooser and the
 * screenshot portal. The callbacks in `parts_` are optional, and each is tested before its call
 * because calling an empty std::function throws. Choosing files reports through `done`, while a
 * screen area is awaited as a coroutine.
 */
#include "chat/window/QtChatDesktop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

#include "base/async/Continuation.h"
#include "base/async/Offload.h"
#include "chat/window/ScreenAreaFolder.h"
#include "ui/qt/FileChooser.h"
#include "ui/qt/PortalScreenshot.h"

namespace orvan {

QtChatDesktop::QtChatDesktop(Parts parts) : parts_(std::move(parts)) {}

void QtChatDesktop::copyText(std::string text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

bool QtChatDesktop::accessibilityTrusted() const {
    return parts_.accessibilityTrusted && parts_.accessibilityTrusted();
}

Task<bool> QtChatDesktop::recheckAccessibility() {
    if (!parts_.recheckAccessibility) co_return accessibilityTrusted();
    co_return co_await parts_.recheckAccessibility();
}

void QtChatDesktop::openAccessibilitySettings() {
    if (parts_.openAccessibility) parts_.openAccessibility();
}

void QtChatDesktop::chooseFiles(std::string message, std::function<void(std::vector<std::filesystem::path>)> done) {
    ui::FileChoice choice;
    // The desktop's chooser shows no message line: its title is the message's lead ("Add files"), not the
    // whole sentence of limits.
    const std::size_t colon = message.find(':');
    // "Add files: up to 3 per chat" gives "Add files". Without a colon find() returns npos, and
    // substr() then keeps the whole message.
    choice.title = QString::fromStdString(message.substr(0, colon));
    choice.multiple = true;
    choice.parent = parts_.window ? parts_.window() : nullptr;
    choice.objectName = QStringLiteral("chooseFiles");
    ui::chooseFile(std::move(choice), std::move(done), parts_.files);
}

Task<std::optional<std::filesystem::path>> QtChatDesktop::captureScreenArea() {
    ui::PortalScreenshot& screenshot = parts_.screenshot;
    // Copied into the coroutine's own frame before the first suspension, so nothing after it reads
    // this object.
    const std::filesystem::path root = parts_.temporaryRoot;
    auto captured = co_await withContinuation<std::optional<std::filesystem::path>>(
        [&screenshot](Continuation<std::optional<std::filesystem::path>> c) {
            screenshot.take([c](std::optional<std::filesystem::path> file) mutable { c.resume(std::move(file)); });
        });
    if (!captured) co_return std::nullopt;
    // The file work runs off the main loop. The lambda owns copies of both paths and shares
    // nothing with the coroutine.
    co_return co_await offload([file = *captured, root] { return keepScreenArea(file, root); });
}

}  // namespace orvan

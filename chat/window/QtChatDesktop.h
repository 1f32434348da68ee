#pragma once

#include <QDBusConnection>

// The chat's desktop on Linux: the clipboard, the last answer of the accessibility probe (the probe itself
// asks the display server, so it runs off the main loop), Qt's file chooser (the desktop portal's chooser where
// the platform theme uses one) and screen areas through the desktop portal's interactive screenshot, kept in a
// private folder of this user's temporary folder. Main thread only; needs the Qt application.

#include <filesystem>
#include <functional>

#include "chat/window/ChatServices.h"

class QWidget;

namespace orvan {

namespace ui {
class PortalScreenshot;
}

class QtChatDesktop : public ChatDesktop {
public:
    struct Parts {
        // The probe's last answer, read without blocking; none: not trusted.
        std::function<bool()> accessibilityTrusted;
        // Asks the probe again off the main loop and keeps its answer; none: the last answer stands.
        std::function<Task<bool>()> recheckAccessibility;
        ui::PortalScreenshot& screenshot;
        std::filesystem::path temporaryRoot;      // AppPaths::temporary()
        std::function<QWidget*()> window;         // the window a chooser belongs to, or nullptr
        std::function<void()> openAccessibility;  // the desktop's accessibility settings
        // The bus of the desktop portal's file chooser; Qt's dialog when no portal answers on it.
        QDBusConnection files = QDBusConnection::sessionBus();
    };

    explicit QtChatDesktop(Parts parts);

    void copyText(std::string text) override;
    bool accessibilityTrusted() const override;
    Task<bool> recheckAccessibility() override;
    void openAccessibilitySettings() override;
    void chooseFiles(std::string message, std::function<void(std::vector<std::filesystem::path>)> done) override;
    Task<std::optional<std::filesystem::path>> captureScreenArea() override;

private:
    Parts parts_;
};

}  // namespace orvan

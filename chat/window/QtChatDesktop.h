#pragma once

// The chat's desktop on Linux: the clipboard, the accessibility check of the permissions probe, Qt's file
// chooser (the desktop portal's chooser where the platform theme uses one) and screen areas through the
// desktop portal's interactive screenshot, kept in a private folder of this user's temporary folder.
// Main thread only; needs the Qt application.

#include <filesystem>
#include <functional>

#include "chat/window/ChatServices.h"

class QWidget;

namespace orvan {

class PermissionsProbe;

namespace ui {
class PortalScreenshot;
}

class QtChatDesktop : public ChatDesktop {
public:
    struct Parts {
        PermissionsProbe& permissions;
        ui::PortalScreenshot& screenshot;
        std::filesystem::path temporaryRoot;      // AppPaths::temporary()
        std::function<QWidget*()> window;         // the window a chooser belongs to, or nullptr
        std::function<void()> openAccessibility;  // the desktop's accessibility settings
    };

    explicit QtChatDesktop(Parts parts);

    void copyText(std::string text) override;
    bool accessibilityTrusted() const override;
    void openAccessibilitySettings() override;
    void chooseFiles(std::string message, std::function<void(std::vector<std::filesystem::path>)> done) override;
    Task<std::optional<std::filesystem::path>> captureScreenArea() override;

private:
    Parts parts_;
};

}  // namespace orvan
